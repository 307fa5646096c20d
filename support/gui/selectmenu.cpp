/*
 * Splits the menu into a control step and a label step that share the state record and the row
 * geometry of selectmenu_rect. ctrl_selectmenu copies open to shown, handles clicks on the box and
 * rows, and draws the frame, the darkened list and the hover fill. draw_selectmenu_entry then puts
 * the labels on top, going by shown and sel_id, so the control has to run first.
 */
#include "support/gui/selectmenu.h"
#include <cmath>
#include "support/graphics/framebuffer.h"
#include "support/graphics/drawpolygon.h"
#include "support/graphics/drawing_dispatch.h"
#include "support/gui/mouse.h"
#include "support/gui/zoom.h"
#include "support/gui/invisible_button.h"
#include "support/gui/drawing_elements.h"
#include "support/graphics/colour_spaces.h"

// The dark blue under a hovered entry
static const lrgb_t selectmenu_hover_col = make_colour_hsl_cw_l(1, 0, 0.16, 0.73, 0.11, 220., 0.5, 0.08);

rect_t selectmenu_rect(int i, rect_t box)
{
	box = sort_rect(box);
	xy_t d = get_rect_dim(box);
	double h = d.y, m = fmin(d.x, d.y);
	// With a box from (0, 0) to (100, 24), m is 24 and yb is -1: row 0 spans y -25 to -1, row 1
	// -49 to -25, and i = -3 gives -73 to -1.
	double yb = box.p0.y - m / 24.;	// a small gap under the box
	if (i >= 0)
		return rect(xy(box.p0.x, yb - (i + 1) * h), xy(box.p1.x, yb - i * h));
	return rect(xy(box.p0.x, yb + i * h), xy(box.p1.x, yb));
}

int ctrl_selectmenu(ctrl_selectmenu_state_t *state, lrgb_t colour, rect_t box)
{
	int ret = 0;
	// Latched before any click is handled, so list and labels agree for the whole frame.
	state->shown = state->open;

	ctrl_button_state_t bs;
	ctrl_button_invis(&bs, box);
	if (bs.too_small)
		return 0;
	if (bs.out_of_screen && state->shown == 0)
		return 0;

	// Off screen a press can't land on the box; the open list may still be visible
	if (bs.released)
		state->open = !state->open;

	box = sort_rect(box);
	double m = rect_min_side(box);
	double in = intensity_scaling(m * zc.scrscale, 24.);
	draw_rect(to_screen_coord_rect(zc, box), drawing_thickness, colour, cur_blend, in);
	draw_label("\U000F0100", colour, 1, rect(sub_xy(box.p1, set_xy(m)), box.p1));

	state->hover_id = -1;
	int count = state->count < 0 ? 0 : state->count;
	// A press on the box counts as inside: closing the menu on it would make the release open it
	// again.
	int any_hover = bs.hovered;
	if (state->shown)
	{
		rect_t list = selectmenu_rect(-count, box);	// row 0 for no entries
		rect_t ls = to_screen_coord_rect(zc, list);
		draw_black_rect(ls, drawing_thickness, 1.);
		draw_rect(ls, drawing_thickness, colour, cur_blend, in);

		for (int i = 0; i < count; i++)
		{
			rect_t row = selectmenu_rect(i, box);
			ctrl_button_state_t rs;
			if (ctrl_button_invis(&rs, row))
			{
				state->sel_id = i;
				state->open = 0;
				ret = 1;
			}
			if (rs.hovered)
			{
				any_hover = 1;
				state->hover_id = i;
				draw_rect_full(to_screen_coord_rect(zc, row), drawing_thickness, selectmenu_hover_col, cur_blend, 1.);
			}
		}
	}

	// A press anywhere else closes the menu
	if (any_hover == 0 && bs.held == 0 && view_mouse().lmb == 2)
		state->open = 0;

	return ret;
}

void draw_selectmenu_entry(ctrl_selectmenu_state_t *state, lrgb_t colour, int index, const char *label, rect_t box)
{
	box = sort_rect(box);
	xy_t d = get_rect_dim(box);
	double h = d.y, m = fmin(d.x, d.y);

	if (index == state->sel_id)
	{
		// Leaves 0.2 * m free above and below, and m at the right for the arrow.
		double yc = 0.5 * (box.p0.y + box.p1.y), hh = 0.5 * (h - 0.4 * m);
		draw_label(label, colour, 0, rect(xy(box.p0.x + 0.30000000000000004 * m, yc - hh), xy(box.p1.x - m, yc + hh)));
	}

	if (state->shown == 0)
		return;

	rect_t row = selectmenu_rect(index, box);
	if (index == state->sel_id)
		draw_label("\u2714", colour, 1, make_rect_centred(xy(row.p0.x + 0.5 * m, row.p0.y + 0.5 * m), set_xy(0.75 * m)));

	// Starts m from the left, selected or not, so the labels line up beside the check mark's
	// square.
	double yc = 0.5 * (row.p0.y + row.p1.y), hh = 0.5 * (fabs(row.p1.y - row.p0.y) - 0.4 * m);
	draw_label(label, colour, 0, rect(xy(row.p0.x + m, yc - hh), xy(row.p1.x - 0.30000000000000004 * m, yc + hh)));
}
