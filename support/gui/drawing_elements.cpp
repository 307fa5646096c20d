/*
 * Turns boxes given in world units into text, grids, frames and bars on screen, and does the
 * arithmetic of regular cell grids. A world box is typically measured in pixels through
 * zc.scrscale, given up when too small to see, converted to screen coordinates and drawn at an
 * intensity that fades small things out. The bar graph relies on dialog_enclosing_frame both for
 * its frame and to learn whether it is in view. The view zc, font, drawing_thickness and cur_blend
 * are shared state that has to be set up before drawing; the cell grid functions use none of it.
 */
#include "support/gui/drawing_elements.h"
#include <cmath>
#include <climits>
#include "support/graphics/framebuffer.h"
#include "support/graphics/colour.h"
#include "support/graphics/drawpolygon.h"
#include "support/graphics/drawing_dispatch.h"
#include "support/gui/mouse.h"
#include "support/gui/zoom.h"
#include "support/gui/invisible_button.h"

#include "support/graphics/colour_spaces.h"
#include "support/vector_type/vector_font.h"
#include "support/vector_type/draw_string.h"
#include "support/vector_type/fit_string.h"

// The blue-grey of hue 220 degrees, saturation 0.19 and weighted lightness 0.4;
// the application may set another at start-up
lrgb_t gui_col_def = make_colour_hsl_l(1, 0, 220., 0.19, 0.4);

void draw_label_intensity(const char *label, lrgb_t colour, int flags, double intensity, rect_t box)
{
	if (label == NULL || !(intensity > 0.))
		return;
	draw_string_bestfit(font, label, colour, flags, 0., 1e30 * zc.scrscale, intensity, drawing_thickness, to_screen_coord_rect(zc, box));
}

void draw_label(const char *label, lrgb_t colour, int flags, rect_t box)
{
	double m = rect_min_side(box) * zc.scrscale;
	// Written as a negated comparison so that a NaN size is rejected along with sizes under one
	// pixel.
	if (!(m >= 1.))
		return;
	draw_label_intensity(label, colour, flags, intensity_scaling(m, 24.), box);
}

void draw_text_block(const char *text, lrgb_t colour, int flags, double threshold, rect_t box)
{
	double m = rect_min_side(box) * zc.scrscale;
	if (text == NULL || !(m >= 1.))
		return;
	draw_string_fixed_thresh(font, text, colour, flags, NULL, threshold, 1e30 * zc.scrscale, intensity_scaling(m, 24.), drawing_thickness, to_screen_coord_rect(zc, box));
}

void draw_text_at_scale(const char *text, lrgb_t colour, int flags, double units_across, rect_t box)
{
	if (text == NULL)
		return;
	rect_t sb = sort_rect(to_screen_coord_rect(zc, box));
	// Pixels per text unit: a box 300 pixels wide with units_across 100 gives 3. A units_across of
	// zero makes this infinite or NaN, which the next test turns away.
	double s = (sb.p1.x - sb.p0.x) / units_across;
	if (!(s > 0.) || !std::isfinite(s))
		return;
	// Screen y grows downwards: the box's top edge is the smaller y
	draw_string_full(font, text, colour, flags, -1, 2, xy(sb.p0.x, sb.p0.y + 8. * s), xy(0., 0.), s, intensity_scaling(s, 3.), drawing_thickness, 0.2, 0.01, 0, NULL);
}

void draw_unit_grid_level(lrgb_t colour, xy_t offset, double scale, double level)
{
	double step = scale * level;
	double step_px = step * zc.scrscale;
	// Below 7 pixels the lines would crowd together. Steps larger than one world unit are also
	// dropped once they span over 100000 pixels; smaller steps have no upper limit.
	if (!(step_px >= 7.) || (step > 1. && step_px > 100000.))
		return;

	// Fades a level in as the view zooms: 0.2 at 7 pixels, 0.5 at 10, full from 15. The next step
	// dims it further where the line is thicker than a hundredth of the step, so dense lines do
	// not fill the area.
	double in = step_px < 15. ? 0.1 * step_px - 0.5 : 1.;
	if (0.01 * step_px < drawing_thickness)
		in *= 0.01 * step_px / drawing_thickness;

	rect_t area = sort_rect(zc.corners_margin);
	// Whole steps from the offset, counted in integers: far from the origin a
	// step can be too small to change a double index
	double k0 = ceil((area.p0.x - offset.x) / step), k1 = floor((area.p1.x - offset.x) / step);
	// With an area from 0.3 to 3.7, offset 0 and step 1, k0 is 1 and k1 is 3, so lines fall at 1,
	// 2 and 3. When no line falls inside, k1 - k0 is negative and the loop does not run. The cap
	// bounds the work per axis.
	for (int i = 0; i <= k1 - k0 && i < 100000; i++)
	{
		double x = offset.x + (k0 + i) * step;
		draw_line_thin(to_screen_coord_xy(xy(x, area.p0.y), zc), to_screen_coord_xy(xy(x, area.p1.y), zc), drawing_thickness, colour, cur_blend, in);
	}
	k0 = ceil((area.p0.y - offset.y) / step), k1 = floor((area.p1.y - offset.y) / step);
	for (int i = 0; i <= k1 - k0 && i < 100000; i++)
	{
		double y = offset.y + (k0 + i) * step;
		draw_line_thin(to_screen_coord_xy(xy(area.p0.x, y), zc), to_screen_coord_xy(xy(area.p1.x, y), zc), drawing_thickness, colour, cur_blend, in);
	}
}

void draw_unit_grid_col(lrgb_t colour, xy_t offset, double scale)
{
	// The fractions are 1/12, 1/144 and 1/1728. At 100 pixels per unit the 1/12 level has steps of
	// 8.3 pixels and gets a third of the intensity before the thickness reduction, while 1/144 is
	// too dense and is skipped.
	static const double level[] = {1000000., 1000., 1., 0.08333333333333333, 0.006944444444444444, 0.0005787037037037037};
	for (double l : level)
		draw_unit_grid_level(colour, offset, scale, l);
}

void draw_unit_grid_decimal(lrgb_t colour, xy_t offset, double scale)
{
	static const double level[] = {1000000., 1000., 1., 0.1, 0.01, 0.001, 1e-6};
	for (double l : level)
		draw_unit_grid_level(colour, offset, scale, l);
}

int dialog_enclosing_frame(const char *label, lrgb_t colour, xy_t offset, double scale, double margin, rect_t box)
{
	// The margin is added before scaling, so it is in layout units and grows with the layout.
	rect_t frame = rect_add_margin(box, set_xy(margin));
	frame.p0 = add_xy(mul_xy(frame.p0, set_xy(scale)), offset);
	frame.p1 = add_xy(mul_xy(frame.p1, set_xy(scale)), offset);
	if (check_box_box_intersection(frame, zc.corners_margin) == 0)
		return 1;
	display_dialog_enclosing_frame(label, colour, scale * zc.scrscale, to_screen_coord_rect(zc, frame));
	return 0;
}

void display_dialog_enclosing_frame(const char *label, lrgb_t colour, double unit_px, rect_t screen_box)
{
	double f = intensity_scaling(rect_max_side(screen_box), 32.);
	draw_rect(screen_box, drawing_thickness, colour, cur_blend, f);
	if (label == NULL)
		return;
	// The label gives way as the layout becomes readable: about 0.98 of f at half a pixel per
	// unit, one half at 0.75, and about 0.02 at one pixel per unit.
	double fade = f * (0.5 + 0.5 * erf(4.5 - 6. * unit_px));
	if (!(fade > 0.))
		return;
	rect_t lb = rect_size_mul(screen_box, set_xy(0.8888888888888888));
	draw_string_bestfit(font, label, colour, 1, 0., 1e30, fade, drawing_thickness, lb);
}

void draw_rangebox(const char *label, lrgb_t colour, rect_t box)
{
	if (check_box_box_intersection(box, zc.corners_margin) == 0 || !(rect_max_side(box) * zc.scrscale >= 0.1))
		return;
	rect_t sb = to_screen_coord_rect(zc, box);
	draw_rect_full(sb, drawing_thickness, colour, cur_blend, 0.013888888888888888);
	draw_rect(sb, drawing_thickness, colour, cur_blend, 0.4930555555555556);
	xy_t c = get_rect_centre(box), d = get_rect_dim(box);
	// The label gets 5/6 of the box's width and 11/12 of its height, centred.
	rect_t lb = make_rect_centred(c, xy(2. * 0.4166666666666667 * d.x, 2. * 0.4583333333333333 * d.y));
	draw_label_intensity(label, colour, 1, 0.9861111111111112, lb);
}

graph_bar_result_t draw_graph_data_bar(float *values, float *shown_values, int count, const char *value_fmt, int autoscale,
	double vmin, double vmax, double bar_width, rect_t area, lrgb_t colour)
{
	graph_bar_result_t res{};
	res.first = 0;
	res.last = -1;
	res.hover_index = -1;
	res.hover_pos = NAN;
	// An empty range or a flat area has no scale: nothing is drawn, as off screen
	xy_t ad = get_rect_dim(area);
	if (values == NULL || count < 1 || !(vmax > vmin) || !(ad.x > 0.) || !(ad.y > 0.))
		return res;

	double u = 3. / 144.;	// the text unit
	// Gives the content the same proportions as the area, so a single scale serves both axes. An
	// area of 4 by 2 with 8 bars gives h = 4, hence content of 8 by 4.
	double h = ad.y * count / ad.x;
	double vs = 1. / (vmax - vmin);
	// Bars are centred on integers, hence the half unit at either side. Vertically the value zero
	// sits at the graph origin: a range of -5 to 5 puts it halfway up.
	rect_t content = rect(xy(-0.5, vmin * vs * h), xy(count - 0.5, vmin * vs * h + h));
	res.offset = fit_into_area(&res.scale, 12., area, content);

	const mouse_t &m = view_mouse();
	res.hover_pos = (m.u.x - res.offset.x) / res.scale;
	double hi = nearbyint(res.hover_pos);
	// The range is checked before the cast, so a far-off pointer or a NaN gives -1. Only the
	// horizontal position counts; the pointer may be above or below the bar.
	res.hover_index = hi >= 0. && hi < count ? (int) hi : -1;

	// A grey of 9/144, as the dozenal 0;0;9
	lrgb_t frame_col = {2048, 2048, 2048, 32768};
	if (dialog_enclosing_frame(NULL, frame_col, res.offset, res.scale, 12., content))
	{
		res.first = 0;
		res.last = -1;
		res.hover_pos = NAN;
		res.hover_index = -1;
		return res;
	}

	// Content units per unit of value. Autoscale stretches it so that the largest value reaches
	// the height of vmax: with vmax 10 and a largest value of 5 it doubles.
	double k = vs * h;
	if (autoscale)
	{
		double vmaxd = vmin;
		for (int i = 0; i < count; i++)
			if (values[i] > vmaxd)
				vmaxd = values[i];
		if (vmaxd > 0.)	// all values at or below a zero vmin: keep the plain scale
			k = k * vmax / vmaxd;
	}

	rect_t view = sort_rect(zc.corners);
	int first_set = 0;
	double text_px = u * res.scale * zc.scrscale;
	for (int i = 0; i < count; i++)
	{
		double x0 = res.offset.x + (i - bar_width * 0.5) * res.scale, x1 = res.offset.x + (i + bar_width * 0.5) * res.scale;
		if (x1 < view.p0.x || x0 > view.p1.x)
			continue;
		if (!first_set)
		{
			res.first = i;
			first_set = 1;
		}
		// Recorded before the size test below, so first and last span the bars within the view
		// horizontally, even those too thin to fill.
		res.last = i;

		double v = values[i];
		if (!autoscale && v > vmax)
			v = vmax;
		double y1 = res.offset.y + v * k * res.scale;
		rect_t bar = rect(xy(x0, res.offset.y), xy(x1, y1));
		xy_t bd = mul_xy(get_rect_dim(bar), set_xy(zc.scrscale));
		// A bar of value zero has no height and is not filled, but its numbers are still printed.
		if (bd.y > 2. || bd.x * bd.y > 0.04)
			draw_rect_full(to_screen_coord_rect(zc, bar), drawing_thickness, colour, cur_blend, 1.);

		if (text_px > 0.5)
		{
			double xc = res.offset.x + i * res.scale, tu = u * res.scale;
			print_to_screen(colour, 1, "%d", xc, res.offset.y - 10. * tu, tu, 1., i);
			// The number printed is the value before clamping to vmax. It is passed as a double,
			// so value_fmt needs one floating-point conversion such as %g.
			double shown = shown_values ? shown_values[i] : values[i];
			double ty = v >= 0. ? y1 + 4. * tu : y1 - 10. * tu;
			if (value_fmt)
				print_to_screen(colour, 1, value_fmt, xc, ty, tu, 1., shown);
		}
	}
	return res;
}

void draw_titled_roundrect_frame(lrgb_t colour, blend_func_t bf, xy_t pos, double blur, xy_t cells, xy_t cell_size)
{
	// The frame ends up 3.5 pixels smaller than its cells in both directions. For pos (100, 100),
	// 10 by 5 cells of 24 pixels, it runs from (89.25, 86.25) to (325.75, 202.75), so frames
	// placed whole cells apart keep a gap.
	xy_t p0 = sub_xy(add_xy(pos, xy(-0.5, -3.5)), mul_xy(sub_xy(cell_size, set_xy(3.5)), set_xy(0.5)));
	xy_t p1 = sub_xy(add_xy(p0, mul_xy(cells, cell_size)), set_xy(3.5));
	rect_t inner = rect(add_xy(p0, xy(1., 17.5)), sub_xy(p1, xy(1., 1.)));
	draw_roundrect_frame(rect(p0, p1), inner, 9., 8., blur, 1., colour, bf);
}

rect_t make_title_rect(double y, double height, rect_t box)
{
	return rect(xy(fmin(box.p0.x, box.p1.x), y), xy(fmax(box.p0.x, box.p1.x), y + height));
}

xy_t get_grid_position(int index, xyi_t dims, int row_major, xy_t origin, xy_t cell)
{
	int col, row;
	if (row_major)
	{
		// Only the dimension along the running direction matters, and zero is taken as 1 to avoid
		// dividing by zero. Index 7 with 3 columns lands in column 1, row 2; column by column with
		// 3 rows it lands in column 2, row 1.
		int n = dims.x ? dims.x : 1;
		col = index % n;
		row = index / n;
	}
	else
	{
		int n = dims.y ? dims.y : 1;
		col = index / n;
		row = index % n;
	}
	return add_xy(origin, mul_xy(xy(col, row), cell));
}

rect_t get_grid_cell_rect(xyi_t pos, xy_t origin, xy_t cell)
{
	xy_t p0 = add_xy(origin, mul_xy(xyi_to_xy(pos), cell));
	return rect(p0, add_xy(p0, cell));
}

// floor, with everything outside the int range (and NaN) as INT_MIN
static int32 grid_index(double v)
{
	v = floor(v);
	// Converting an out-of-range double to int is undefined in C++, so the test has to come before
	// the cast. The negated form also catches NaN, such as 0/0 from a cell of zero size.
	if (!(v >= (double) INT_MIN && v <= (double) INT_MAX))
		return INT_MIN;
	return (int32) v;
}

xyi_t get_grid_index_at_point(xy_t p, xy_t origin, xy_t cell)
{
	return xyi(grid_index((p.x - origin.x) / cell.x), grid_index((p.y - origin.y) / cell.y));
}

recti_t get_grid_index_rect(xy_t origin, xy_t cell, rect_t r)
{
	xy_t ic = inv_xy(cell);
	// The corners are converted one by one without sorting, and an edge on a cell border counts to
	// the higher cell: 0 to 20 with cells of 10 gives indexes 0 to 2, not 0 to 1.
	return recti(xyi(grid_index((r.p0.x - origin.x) * ic.x), grid_index((r.p0.y - origin.y) * ic.y)),
		xyi(grid_index((r.p1.x - origin.x) * ic.x), grid_index((r.p1.y - origin.y) * ic.y)));
}
