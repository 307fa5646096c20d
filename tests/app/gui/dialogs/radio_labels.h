// radio_labels.h: whether a layout's radio buttons draw their labels on one
// line at the full height of their boxes, so that the radios of a group, whose
// boxes are equally high, show their labels at one size. A label too long for
// its box's width is drawn smaller, or wrapped into small lines, beside its
// neighbours.
//
//	font = make_font_from_zball(builtin_font_zball, builtin_font_zball_size);
//	for (radio_small_t r : radios_drawn_small(&layout)) ADD_FAILURE() << layout.elem[r.id].label;
#pragma once
#include "support/gui/layout.h"
#include "support/vector_type/fit_string.h"
#include "support/vector_type/vector_font.h"
#include <cmath>
#include <vector>

struct radio_small_t { int id; double width, needed; };	// the box's width and the one it would need

// The radios whose label would not fit on one line at its box's full height.
// ctrl_radio draws the label in the box less 0.4 of its smaller side, less the
// circle's 0.95 of it; a line of text at scale s is 10 s high.
static inline std::vector<radio_small_t> radios_drawn_small(const gui_layout_t *l)
{
	std::vector<radio_small_t> small;
	for (int id = 0; id < (int) l->elem_as; id++)
	{
		const layout_elem_t &e = l->elem[id];
		if (e.type != layout_type_radio || e.label == NULL)
			continue;
		xy_t d = e.dim_vid >= 0 && e.dim_vid < l->value_as ? xy(l->value[e.dim_vid].x, l->value[e.dim_vid].y) : e.dim;
		double m = fmin(fabs(d.x), fabs(d.y));
		double inner_w = fabs(d.x) - 0.4 * m - 0.95 * m, scale = fabs(d.y) / 10.;
		word_stats_t ws = make_word_stats(font, e.label, 0);
		if (ws.full_length * scale > inner_w)
			small.push_back({id, fabs(d.x), ws.full_length * scale + 1.35 * m});
		free_word_stats(ws);
	}
	return small;
}
