#include "support/gui/button.h"
#include <cmath>
#include "support/graphics/framebuffer.h"
#include "support/graphics/drawpolygon.h"
#include "support/graphics/drawing_dispatch.h"
#include "support/gui/zoom.h"
#include "support/gui/invisible_button.h"
#include "support/gui/drawing_elements.h"

// The common beginning: the mouse record, 0 when the control isn't handled
static int button_begin(ctrl_button_state_t *s, rect_t box)
{
	ctrl_button_invis(s, box);
	return !(s->too_small || s->out_of_screen);
}

// Over the control with no button held on it
static int button_hover(const ctrl_button_state_t &s)
{
	return s.hovered && !s.held;
}

ctrl_button_state_t ctrl_button_chamf_state(const char *label, lrgb_t colour, rect_t box)
{
	ctrl_button_state_t s{};
	if (!button_begin(&s, box))
		return s;

	box = sort_rect(box);
	xy_t d = get_rect_dim(box);
	double m = fmin(d.x, d.y);
	double in = intensity_scaling(m * zc.scrscale, 48.);

	draw_rect_chamfer(to_screen_coord_rect(zc, box), drawing_thickness, colour, cur_blend, 0.5 * in, 1. / 12.);
	if (button_hover(s))
		draw_rect_chamfer(to_screen_coord_rect(zc, rect_add_margin(box, set_xy(-m / 24.))), drawing_thickness, colour, cur_blend, 0.5 * in, 1. / 16.);

	// Two thirds of the height, side margins of the larger of h/6 and w/10
	double hw = (d.x - 2. * fmax(d.y / 6., d.x / 10.)) * 0.5;
	double hh = 0.33333333333333337 * d.y;
	xy_t c = get_rect_centre(box);
	rect_t lb = rect(xy(c.x - hw, c.y - hh), xy(c.x + hw, c.y + hh));
	draw_label_intensity(label, colour, 1, in, lb);
	return s;
}

int ctrl_button_chamf(const char *label, lrgb_t colour, rect_t box)
{
	return ctrl_button_chamf_state(label, colour, box).released;
}

// The box the glyph and the label of a checkbox or radio button fit into:
// the control's height, its width less 0.4 m, centred
static rect_t checkbox_inner_box(rect_t box, double m)
{
	xy_t c = get_rect_centre(box), d = get_rect_dim(box);
	return make_rect_centred(c, xy(d.x - 0.4 * m, d.y));
}

static void checkbox_toggle(int *state)
{
	if (state)
		*state = (*state & 1) ? 0 : 1;
}

// The checkbox and its pin form; glyphs is the text of the box glyph(s), label may be NULL
static void draw_checkbox(const ctrl_button_state_t &s, const char *glyphs, const char *label, lrgb_t colour, rect_t box)
{
	box = sort_rect(box);
	double m = rect_min_side(box);
	double in = intensity_scaling(m * zc.scrscale, 24.);

	if (button_hover(s))
		draw_rect(to_screen_coord_rect(zc, box), drawing_thickness, colour, cur_blend, 0.25 * in);

	rect_t inner = checkbox_inner_box(box, m);
	draw_label_intensity(glyphs, colour, 0, in, inner);
	if (label)
	{
		inner.p0.x += 0.9500000000000001 * m;
		draw_label_intensity(label, colour, 0, in, inner);
	}
}

int ctrl_checkbox(int *state, const char *label, lrgb_t colour, rect_t box)
{
	ctrl_button_state_t s{};
	if (!button_begin(&s, box))
		return 0;

	if (s.released)
		checkbox_toggle(state);

	int v = state ? *state : 0;
	const char *glyph = v == 1 ? "\u2611" : v == 0 ? "\u2610" : "\U000F2612";
	draw_checkbox(s, glyph, label, colour, box);
	return s.released;
}

ctrl_button_state_t ctrl_checkbox_pin(int *state, lrgb_t colour, rect_t box)
{
	ctrl_button_state_t s{};
	if (!button_begin(&s, box))
		return s;

	if (s.released)
		checkbox_toggle(state);

	int v = state ? *state : 0;
	draw_checkbox(s, v ? "\u2611\u00A0\U0001F4CC" : "\u2610\u00A0\U0001F4CC", NULL, colour, box);
	return s;
}

int ctrl_radio(int selected, const char *label, lrgb_t colour, rect_t box)
{
	ctrl_button_state_t s{};
	if (!button_begin(&s, box))
		return 0;

	rect_t sb = sort_rect(box);
	double m = rect_min_side(sb);
	double m_px = m * zc.scrscale;
	double in = intensity_scaling(m_px, 24.);

	if (button_hover(s))
		draw_rect(to_screen_coord_rect(zc, sb), drawing_thickness, colour, cur_blend, 0.25 * in);

	// From the lower left corner: a box given with another first corner would
	// put the circle outside itself, away from the label
	xy_t centre = to_screen_coord_xy(add_xy(sb.p0, set_xy(0.5 * m)), zc);
	draw_circle(1, colour, cur_blend, centre, 0.3 * m_px, drawing_thickness, in);
	if (selected)
		draw_circle(0, colour, cur_blend, centre, 0.17500000000000002 * m_px, drawing_thickness, 1.);

	if (label)
	{
		rect_t inner = checkbox_inner_box(sb, m);
		inner.p0.x += 0.9500000000000001 * m;
		draw_label_intensity(label, colour, 0, in, inner);
	}
	return s.released;
}
