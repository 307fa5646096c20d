#include "support/gui/knob.h"
#include "support/text/parse.h"
#include "support/gui/textbox.h"
#include "support/gui/mouse.h"
#include "support/gui/keyboard.h"
#include "support/gui/ctrl_id.h"
#include "support/gui/invisible_button.h"
#include "support/gui/layout.h"
#include "support/gui/layout_geometry.h"
#include "support/graphics/drawing_dispatch.h"
#include "support/graphics/framebuffer.h"
#include "support/graphics/blending.h"
#include "support/graphics/drawpolygon.h"
#include "support/vector_type/fit_string.h"
#include "support/interpreter/expression.h"
#include "support/math/functions.h"
#include "support/general/wrappers.h"
#include <cstdio>
#include <cmath>
#include <cstdlib>
#include <cstring>

const char *const knob_func_name[] = {"linear", "log", "recip", "dboff", "logoff", "tan"};
knob_func_t knob_func_array[] = {knobf_linear, knobf_log, knobf_recip, knobf_dboff, knobf_logoff, knobf_tan};
const int knob_func_count = 6;

knob_t make_knob(const char *main_label, double default_value, knob_func_t knob_func, double min, double max, const char *fmt_str)
{
	knob_t k = {};
	k.main_label = (char *) main_label;
	k.default_value = default_value;
	k.knob_func = knob_func;
	k.min = min;
	k.max = max;
	k.fmt_str = (char *) fmt_str;
	k.edit.max_scale = 1e30;
	return k;
}

void free_knob(knob_t *knob)
{
	if (knob == NULL)
		return;
	textedit_free(&knob->edit);
	memset(knob, 0, sizeof(*knob));
}

knob_func_t knob_func_name_to_ptr(const char *name)
{
	if (name == NULL || name[0] == '\0')
		return NULL;
	for (int i = 0; i < knob_func_count; i++)
		if (strcmp(name, knob_func_name[i]) == 0)
			return knob_func_array[i];
	return NULL;
}

const char *knob_func_ptr_to_name(knob_func_t f)
{
	for (int i = 0; i < knob_func_count; i++)
		if (f == knob_func_array[i])
			return knob_func_name[i];
	return NULL;
}

int handle_knobf_edge_cases(knob_func_t f, double *v, int to_pos, double min, double max)
{
	if (to_pos) {
		if (*v == min) {
			if (f == knobf_dboff)	// min is not the bottom of a dboff dial
				return 0;
			*v = 0.;
			return 1;
		}
		if (*v == max) {
			*v = 1.;
			return 1;
		}
	} else {
		if (*v == 0.) {
			if (f == knobf_dboff)
				return 0;
			*v = min;
			return 1;
		}
		if (*v == 1.) {
			*v = max;
			return 1;
		}
	}
	return 0;
}

static double clampd(double v, double lo, double hi) { return v < lo ? lo : v > hi ? hi : v; }

double knobf_linear(double v, double min, double max, double *, int to_pos)
{
	if (handle_knobf_edge_cases(knobf_linear, &v, to_pos, min, max))
		return v;
	if (to_pos)
		return (v - min) / (max - min);
	return min + (max - min) * v;
}

double knobf_log(double v, double min, double max, double *, int to_pos)
{
	if (handle_knobf_edge_cases(knobf_log, &v, to_pos, min, max))
		return v;
	double lmin = log(min), lmax = log(max);
	if (to_pos) {
		double lv = log(v);
		if (lv == lmin) return 0.;
		if (lv == lmax) return 1.;
		return (lv - lmin) / (lmax - lmin);
	}
	return exp(lmin + (lmax - lmin) * v);
}

double knobf_recip(double v, double min, double max, double *, int to_pos)
{
	if (handle_knobf_edge_cases(knobf_recip, &v, to_pos, min, max))
		return v;
	double rmin = 1. / min, rmax = 1. / max;
	if (to_pos) {
		double rv = 1. / v;
		if (rv == rmin) return 0.;
		if (rv == rmax) return 1.;
		return (rv - rmin) / (rmax - rmin);
	}
	return 1. / (rmin + (rmax - rmin) * v);
}

// 10^(x/20) as a power of 2, so that whole-dB steps round the same everywhere
static double db_amp(double x) { return exp2(x * 0.16609640474436813); }

double knobf_dboff(double v, double min, double max, double *, int to_pos)
{
	// The dial is even in dB of (amplitude + the amplitude of min), so it reaches
	// down to silence at position 0 while far above min it reads as plain dB
	double amin = db_amp(min);
	double L = 20. * log10(db_amp(max) + amin);
	if (to_pos) {
		if (v == max)
			return 1.;
		double d = 20. * log10(db_amp(v) + amin);
		if (d == min) return 0.;
		if (d == L) return 1.;
		return (d - min) / (L - min);
	}
	if (v == 1.)
		return max;
	double m = v == 0. ? min : min + (L - min) * v;
	return 20. * log10(db_amp(m) - amin);
}

double knobf_logoff(double v, double min, double max, double *arg, int to_pos)
{
	if (handle_knobf_edge_cases(knobf_logoff, &v, to_pos, min, max))
		return v;
	double o = arg ? arg[0] : 0.;
	double lmin = log(min + o), lmax = log(max + o);
	if (to_pos)
		return (log(v + o) - lmin) / (lmax - lmin);
	return clampd(exp(lmin + (lmax - lmin) * v) - o, min, max);
}

double knobf_tan(double v, double min, double max, double *arg, int to_pos)
{
	if (handle_knobf_edge_cases(knobf_tan, &v, to_pos, min, max))
		return v;
	// a scale of 0 (no argument given) would divide by zero and fold every
	// value onto one end of the dial: it counts as 1
	double c = arg && arg[0] != 0. ? arg[0] : 1.;
	double amin = atan(min / c), amax = atan(max / c);
	if (to_pos)
		return (atan(v / c) - amin) / (amax - amin);
	return clampd(c * tan(amin + (amax - amin) * v), min, max);
}

knob_mouse_t proc_mouse_knob_ctrl(rect_t box, const mouse_t &mouse)
{
	knob_mouse_t k{};
	if (check_ctrl_id(0, xy(0., 0.), 0., box, mouse) == 0 || check_point_within_box(mouse.u_at_press, box) == 0)
		return k;
	if (mouse.clicks == 2) {
		k.double_clicked = mouse.lmb >= 2;
		return k;
	}
	if (mouse.lmb > 0) {
		k.vert_delta = -mouse.d.y;
		if (mouse.mod_shift)
			k.vert_delta = mouse.mod_ctrl ? -mouse.d.y / 8192. : -mouse.d.y / 32.;
		k.held = 1;
		k.pressed = mouse.lmb == 2;
	} else if (mouse.lmb == -2)
		k.released = 1;
	k.right_clicked = mouse.rmb == 2;
	return k;
}

// The dial's built-in layout, in the square from (-1, -1) to (1, 1) (element
// 0): the typing box (10), the value text (11), the main label (20; 21 for a
// circular knob, inside its full circle) and the unit label (30; 31 circular).
// An anchor of 0;6 centres a box on its position, 1 puts it left of and below it.
static const char *const knob_layout_lines[] = {
	"elem 0", "type none", "pos\t0\t0", "dim\t2", "off\t0;6", "",
	"elem 10", "type none", "pos\t0\t0", "dim\t1;6\t0;8", "off\t0;6", "",
	"elem 11", "type none", "pos\t0\t0", "dim\t1;5\t0;9", "off\t0;6", "",
	"elem 20", "type none", "pos\t0\t-0;10", "dim\t1;2\t0;6", "off\t0;6", "",
	"elem 21", "type none", "pos\t0\t-0;6;4", "dim\t0;10\t0;4", "off\t0;6", "",
	"elem 30", "type none", "pos\t0\t-0;3;6", "dim\t1;6\t0;2;6", "off\t0;6\t1", "",
	"elem 31", "type none", "pos\t0;10\t-0;3;6", "dim\t0;5\t0;2;6", "off\t1", "",
};

// ctrl_knob's layout, shared by every knob: parsed on the first call, then
// fitted into each knob's box in turn by its offset and scale
static gui_layout_t layout;

// The layout's square fitted into box, centred and uniformly scaled
static void fit_knob_layout(rect_t box)
{
	double scale = 1.;
	layout.offset = fit_into_area(&scale, 0., box, rect(xy(-1., -1.), xy(1., 1.)));
	layout.scale = scale;
	make_gui_layout(&layout, knob_layout_lines, sizeof(knob_layout_lines) / sizeof(*knob_layout_lines), NULL);
}

rect_t knob_elem_box(int id, rect_t box)
{
	fit_knob_layout(box);
	return gui_layout_elem_comp_area_os(&layout, id, xy(0., 0.));
}

static double knob_limit(knob_t *knob, double val)
{
	if (knob->circular)
		return rangewrap(val, knob->min, knob->max);
	if (val > knob->max)
		val = knob->max;
	// A dboff knob goes down to minus infinity dB
	if (knob->knob_func != knobf_dboff && val < knob->min)
		val = knob->min;
	return val;
}

int ctrl_knob(double *v, knob_t *knob, lrgb_t colour, rect_t box)
{
	static double v_downonce = NAN, t_rate = 0.;
	if (knob == NULL || knob->knob_func == NULL)
		return 0;

	fit_knob_layout(box);
	double m = fmin(fabs(box.p1.x - box.p0.x), fabs(box.p1.y - box.p0.y));
	double px = m * zc.scrscale;

	double val = v ? *v : NAN;
	if (std::isnan(val))
		val = knob->default_value;
	val = knob_limit(knob, val);
	if (v)
		*v = val;

	if (!(px >= 1.))
		return 0;
	if (check_box_box_intersection(rect_size_mul(box, xy(1.2, 1.2)), zc.corners_margin) == 0)
		return 0;

	mouse_t &ms = view_mouse();
	knob_mouse_t k{};
	double delta = 0.;
	int set = 0;
	if (ms.window_focus > 0) {
		k = proc_mouse_knob_ctrl(box, ms);
		if (k.pressed) {
			t_rate = 0.;
			v_downonce = val;
		}
		delta = k.vert_delta * 0.0011574074074074073;	// 864 pixels turn the dial from end to end
		if (k.held && (get_kb_alt() || ms.mod_alt)) {
			t_rate += k.vert_delta * 8.037551440329217e-06;
			delta = t_rate;
		}
		if (k.right_clicked && knob->edit_open == 0) {
			knob->edit_open = 1;
			// the fewest digits, up to ten, that give the value back; a value
			// that is a float's (most callers keep floats) is given back as that
			// float, whose tenth digit is noise (2.99 is 2.99000001 to ten digits)
			char s[64];
			const int is_float = (double) (float) val == val;
			for (int digits = 1; digits <= 10; digits++) {
				snprintf(s, sizeof s, "%.*g", digits, val);
				double back = strtod(s, NULL);
				if (is_float ? (float) back == (float) val : back == val)
					break;
			}
			textedit_set_new_text(&knob->edit, s);
			knob->edit.frame_intensity = 0.125;
			cur_textedit = &knob->edit;
		}
		if (k.held) {
			ms.warp_if_move = 1;
			ms.pan_lock = 1;
		}
		if (k.released || k.double_clicked) {
			ms.warp_if_move = ms.pan_lock = 0;
			if (k.double_clicked) {
				val = knob->default_value;
				set = 1;
			}
		}
	} else
		ms.warp_if_move = ms.pan_lock = 0;

	double pos = knob->knob_func(val, knob->min, knob->max, knob->arg, 1) + delta;
	pos = knob->circular ? rangewrap(pos, 0., 1.) : fmin(fmax(pos, 0.), 1.);
	if (delta != 0.)
		val = knob->knob_func(pos, knob->min, knob->max, knob->arg, 0);

	double f = textbox_intensity_ramp(px);
	char text[64];
	snprintf(text, sizeof text, knob->fmt_str ? knob->fmt_str : "%.2f", val);

	double max_scale = 0.03 * m * zc.scrscale;
	if (knob->edit_open) {
		int r = ctrl_textedit(&knob->edit, colour, gui_layout_elem_comp_area_os(&layout, 10, xy(0., 0.)));
		if (r >= 1 && r <= 3) {
			double typed = ksip_expression_interp_double(knob->edit.string, NULL);
			// a duration may be typed as the time scale writes it (4"500, 1:30)
			if (std::isnan(typed))
				typed = parse_time_text(knob->edit.string);
			val = std::isnan(typed) ? knob->default_value : typed;
			val = knob_limit(knob, val);
			knob->edit_open = 0;
			cur_textedit = NULL;
			set = 1;
		}
	} else
		draw_string_bestfit(font, text, colour, 9, 0., max_scale, f, drawing_thickness,
			sort_rect(to_screen_coord_rect(zc, gui_layout_elem_comp_area_os(&layout, 11, xy(0., 0.)))));

	draw_string_bestfit(font, knob->main_label, colour, 1, 0., max_scale, f, drawing_thickness,
		sort_rect(to_screen_coord_rect(zc, gui_layout_elem_comp_area_os(&layout, knob->circular ? 21 : 20, xy(0., 0.)))));
	draw_string_bestfit(font, knob->unit_label, colour, 1, 0., max_scale, f, drawing_thickness,
		sort_rect(to_screen_coord_rect(zc, gui_layout_elem_comp_area_os(&layout, knob->circular ? 31 : 30, xy(0., 0.)))));

	xy_t c = xy((box.p0.x + box.p1.x) / 2., (box.p0.y + box.p1.y) / 2.);
	xy_t cs = to_screen_coord_xy(c, zc);
	if (knob->circular)
		draw_circle_arc(colour, cur_blend, cs, xy(px / 2., px / 2.), 0., 1., drawing_thickness, f / 2.);
	else
		draw_circle_arc(colour, cur_blend, cs, xy(px / 2., px / 2.), -0.375, 0.375, drawing_thickness, f / 2.);

	double th = knob->circular ? -2. * M_PI * pos : 3. * M_PI / 4. - 1.5 * M_PI * pos;
	xy_t dir = xy(-sin(th), cos(th));
	draw_line_thin(to_screen_coord_xy(xy(c.x + dir.x * m / 2., c.y + dir.y * m / 2.), zc),
		to_screen_coord_xy(xy(c.x + dir.x * 0.4 * m, c.y + dir.y * 0.4 * m), zc), drawing_thickness, colour, cur_blend, 2. * f);

	if (v)
		*v = val;
	if (set || (k.released && val != v_downonce))
		return 1;
	if (k.held && delta != 0.)
		return 2;
	return 0;
}
