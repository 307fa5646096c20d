// text_caret.cpp: selection boxes, the caret and click placement in drawn text.
#include "support/vector_type/text_caret.h"
#include <cmath>
#include <cfloat>
#include "support/general/time.h"
#include "support/graphics/blending.h"
#include "support/graphics/colour.h"
#include "support/graphics/drawing_dispatch.h"
#include "support/vector_type/textedit_record.h"
#include "support/vector_type/draw_string.h"

lrgb_t text_sel_col = {0, 0, 0, 0};
double text_closest[text_closest_count] = {FLT_MAX, FLT_MAX, FLT_MAX};

// The selection as read at the last character of depth 0; a nested run keeps it
static int sel_start, sel_stop;

void reset_text_closest(double *closest)
{
	for (int i = 0; i < text_closest_count; i++)
		closest[i] = FLT_MAX;
}

void check_closest_cursor(double *closest, int index, int *out, double x, double y, double scale, double target_x, double target_y)
{
	if (fabs(y - target_y) <= 5. * scale && fabs(x - target_x) < *closest)
	{
		*closest = fabs(x - target_x);
		*out = index;
	}
}

void cursor_processing(vector_font_t *font, const char *string, uint32_t cp, int index, int cursor_offset, int depth, xy_t pos, xy_t pen,
	double scale, double dx, double dy, double thickness, int mode, int direction, int nested, double *closest)
{
	textedit_t *te = cur_textedit;
	if (te == NULL || te->string == NULL || string == NULL || closest == NULL)
		return;
	int p = index + (int) (string - te->string);
	double s = direction < 0 ? -1. : 1.;

	if (depth == 0)
	{
		sel_start = te->sel0 < te->sel1 ? te->sel0 : te->sel1;
		sel_stop = te->sel0 < te->sel1 ? te->sel1 : te->sel0;
	}
	if (sel_start < sel_stop && p >= sel_stop)
		sel_start = sel_stop = 0;

	if (cp && !nested && sel_start <= p && p < sel_stop)
	{
		if (text_sel_col.r == 0 && text_sel_col.g == 0 && text_sel_col.b == 0 && text_sel_col.a == 0)
			text_sel_col = lrgb_t{108, 918, 3277, 32768};
		double x0 = pos.x + pen.x - 0.75 * scale * s;
		double x1 = x0 + s * glyph_width(font, cp, mode, pen.x, scale);
		double y0 = pos.y + pen.y + 2. * scale;
		draw_rect_full(rect(xy(x0, y0), xy(x1, y0 - 10. * scale)), thickness, text_sel_col, cur_blend, 1.);
	}

	if (index == cursor_offset && te->click_flag == 0)
	{
		if (te->read_only == 0)
			draw_textedit_cursor(direction, pos.x + pen.x, pos.y + pen.y, scale, thickness);
		te->cursor_pos = xy(pen.x / scale, pen.y / scale);
	}

	if (te->click_flag)
		check_closest_cursor(&closest[text_closest_click], p, &te->cursor, pen.x, pen.y, scale, dx, dy);

	// The lines above and below the caret of the previous frame
	double cx = pen.x - s * 0.75 * scale, cy = pen.y - 3. * scale;
	xy_t prev = te->cursor_pos_prev;
	check_closest_cursor(&closest[text_closest_up], p, &te->up_target, cx, cy + 10. * scale, scale, prev.x * scale, prev.y * scale);
	check_closest_cursor(&closest[text_closest_down], p, &te->down_target, cx, cy - 10. * scale, scale, prev.x * scale, prev.y * scale);
}

caret_pulse_t caret_pulse;

void draw_textedit_cursor(int direction, double x, double y, double scale, double thickness)
{
	// One pulse every 0.75 s; a slow frame slows the pulse instead of jumping it
	caret_pulse_t &c = caret_pulse;
	uint32 now = get_time_ms();
	double elapsed = c.started ? (double) (uint32) (now - c.last_ms) * 1e-3 : 0.;
	c.started = 1;
	c.last_ms = now;
	if (elapsed > 0.1)
		elapsed = 0.1;
	c.phase += elapsed * 4. / 3.;
	c.phase -= floor(c.phase);

	// Two strokes from the middle of the capitals: the gap g opens as the reach
	// h grows, from a closed bar 6 units tall to a 9-unit bar with a 3-unit gap
	double u = 2. * c.phase - 1.;
	double g = (1.5 - 1.5 * u * u) * scale;
	double h = (4.5 - 1.5 * u * u) * scale;
	double xc = direction >= 0 ? x - 0.75 * scale : x + 0.75 * scale;
	double yc = y - 3. * scale;
	lrgb_t colour = direction >= 1 ? make_colour_lin(0., 0.5, 0., 0.) : make_colour_lin(1., 0.125, 0., 0.);

	draw_line_thin(xy(xc, yc + g), xy(xc, yc + h), thickness, colour, cur_blend, 1.);
	draw_line_thin(xy(xc, yc - g), xy(xc, yc - h), thickness, colour, cur_blend, 1.);
}
