/*
 * Turns mouse input and the shared focus pointer cur_textedit into a cursor and a selection, draws
 * the text and returns the event waiting in return_flag. ctrl_textedit keeps a fixed order: Tab
 * chain, click, focus, drawing, then selection, because the drawing turns a click into a cursor
 * offset. Zoomable boxes draw through zoomable_textbox, which keeps its scroll in text units, from
 * 0 down to a negative limit that scroll_bar enforces.
 */
#include "support/gui/textbox.h"
#include "support/gui/knob.h"
#include "support/gui/mouse.h"
#include "support/graphics/drawing_dispatch.h"
#include "support/gui/invisible_button.h"
#include "support/gui/ctrl_id.h"
#include "support/gui/drag.h"
#include "support/graphics/framebuffer.h"
#include "support/graphics/blending.h"
#include "support/graphics/drawpolygon.h"
#include "support/graphics/drawqueue.h"
#include "support/vector_type/draw_string.h"
#include "support/vector_type/fit_string.h"
#include "support/text/unicode_bidi.h"
#include "support/general/wrappers.h"
#include <cmath>
#include <cstdlib>
#include <cstring>

// A smooth bend instead of a straight ramp. The added constant is sqrt(1.25) / 2, which cancels
// the first term at 0 pixels; 24 pixels give about 0.81.
double textbox_intensity_ramp(double px)
{
	double s = px / 24.;
	double f = (s - sqrt((s - 1.) * (s - 1.) + 0.25)) / 2. + 0.5590169943749475;
	return f < 1. ? f : 1.;
}

static int te_len(const textedit_t *te) { return te->string ? (int) strlen(te->string) : 0; }

// Two values that differ by fewer than 1000 units in the last place count as equal,
// so that rounding in the text drawing doesn't scroll the view every frame
static int nearly_equal(double a, double b)
{
	if (a == b)
		return 1;
	// The tolerance follows the size of a: near 100 it is about 1.4e-11, while at 0 nearly any
	// difference counts as a move.
	double ulp = fabs(nextafter(a, INFINITY) - a);
	return fabs(a - b) < 1000. * ulp;
}

static double clampd(double v, double lo, double hi) { return v < lo ? lo : v > hi ? hi : v; }

// One scroll bar of the zoomable box. track in world units (sorted), along 1 for
// vertical, 0 horizontal; visible and total in text units; *scroll runs from 0
// (start of the text) to -(total - visible). Returns 1 while the thumb is dragged.
static int scroll_bar(textedit_t *te, ctrl_drag_state_t *d, rect_t track, int vertical, double visible, double total, double *scroll, lrgb_t colour, double f)
{
	double range = total - visible;	// > 0 here
	double tlen = vertical ? track.p1.y - track.p0.y : track.p1.x - track.p0.x;
	double twid = vertical ? track.p1.x - track.p0.x : track.p1.y - track.p0.y;
	// The thumb covers the same share of the track as the view does of the text. With 30 of 120
	// units visible on a track of 200, it is 50 long, and a scroll of -45 out of -90 puts its
	// centre at mid-track.
	double thumb = tlen * visible / total;
	*scroll = clampd(*scroll, -range, 0.);

	// Thumb centre from the scroll: the top (left) end for 0, the far end for -range
	auto thumb_centre = [&](double sc) {
		double t = -sc / range;
		if (vertical)
			return xy((track.p0.x + track.p1.x) / 2., track.p1.y - thumb / 2. - (tlen - thumb) * t);
		return xy(track.p0.x + thumb / 2. + (tlen - thumb) * t, (track.p0.y + track.p1.y) / 2.);
	};

	ctrl_button_state_t tstate{};
	xy_t c = thumb_centre(*scroll);
	if (ctrl_button_invis(&tstate, track)) {
		// Paging: towards the text's start when the click is before the thumb
		xy_t u = view_mouse().u;
		if (vertical)
			*scroll += u.y > c.y ? visible : -visible;
		else
			*scroll += u.x > c.x ? -visible : visible;
		*scroll = clampd(*scroll, -range, 0.);
		c = thumb_centre(*scroll);
	}

	d->freedom = vertical ? xy(0., 1.) : xy(1., 0.);
	// Outside a drag the thumb follows the scroll, which the wheel, paging or the cursor may have
	// changed. During a drag the position belongs to the drag, and the scroll follows it.
	if (d->drag_on == 0)
		d->pos = c;
	ctrl_drag_set_dim(d, vertical ? xy(twid, thumb) : xy(thumb, twid));
	int dragged = ctrl_draggable(d);
	// Keep the thumb inside the track and derive the scroll from where it is
	xy_t p = d->pos;
	if (vertical)
		p.y = clampd(p.y, track.p0.y + thumb / 2., track.p1.y - thumb / 2.);
	else
		p.x = clampd(p.x, track.p0.x + thumb / 2., track.p1.x - thumb / 2.);
	// An untouched thumb leaves the scroll alone, so it doesn't pick up rounding from a trip
	// through the thumb position each frame.
	if (dragged || p.x != d->pos.x || p.y != d->pos.y) {
		d->pos = p;
		double t = tlen - thumb > 0. ? (vertical ? (track.p1.y - thumb / 2. - p.y) : (p.x - track.p0.x - thumb / 2.)) / (tlen - thumb) : 0.;
		*scroll = clampd(-t * range, -range, 0.);
	}
	// The press that starts a drag takes the focus away, so the box claims it back here.
	if (dragged)
		cur_textedit = te;

	rect_t tb = make_rect_centred(d->pos, d->dim);
	rect_t tbs = sort_rect(to_screen_coord_rect(zc, tb));
	draw_rect(tbs, drawing_thickness, colour, cur_blend, f);
	// Two short grip lines across the middle of the thumb
	xy_t m = to_screen_coord_xy(d->pos, zc);
	double w = (vertical ? tbs.p1.x - tbs.p0.x : tbs.p1.y - tbs.p0.y) * 0.3;
	for (int i = -1; i <= 1; i += 2) {
		double o = i * w * 0.25;
		if (vertical)
			draw_line_thin(xy(m.x - w, m.y + o), xy(m.x + w, m.y + o), drawing_thickness, colour, blend_add, 0.75 * f);
		else
			draw_line_thin(xy(m.x + o, m.y - w), xy(m.x + o, m.y + w), drawing_thickness, colour, blend_add, 0.75 * f);
	}
	return dragged;
}

// The Scale knob's end, which textedit_free reaches through its seam
static void free_scale_knob(knob_t *k)
{
	// The knob holds a text edit of its own, which must be released while the knob's memory still
	// exists.
	textedit_free(&k->edit);
	free(k);
}

static void zoomable_textbox(textedit_t *te, lrgb_t colour, rect_t box, double f)
{
	box = sort_rect(box);
	double W = box.p1.x - box.p0.x, H = box.p1.y - box.p0.y;
	// Width of the margin that holds the knob and scroll bars: a box of 800 by 300 gets min(37.5,
	// 33.3) = 33.3.
	double k = fmin(fmin(W, H) / 8., fmax(W, H) / 24.);
	rect_t area = rect(xy(box.p0.x + k, box.p0.y + k), xy(box.p1.x - k, box.p1.y - k));

	if (te->scale_knob == NULL) {
		textedit_free_scale_knob = free_scale_knob;
		te->scale_knob = (knob_t *) wrcalloc(1, sizeof(knob_t));
		*te->scale_knob = make_knob("Scale", te->default_view_scale, knobf_log, 72., 720., "%.2f");
		te->view_scale = te->default_view_scale;
	}
	if (!(te->view_scale > 0.))	// a knob can show minus infinity or NaN; a scale must be positive
		te->view_scale = te->default_view_scale > 0. ? te->default_view_scale : 72.;
	ctrl_knob(&te->view_scale, te->scale_knob, colour, make_rect_centred(xy(box.p1.x - k / 2., box.p0.y + k / 2.), xy(0.75 * k, 0.75 * k)));
	if (!(te->view_scale > 0.))
		te->view_scale = 72.;

	double s = (W - 2. * k) / te->view_scale;	// world units per text unit
	int nlines = 1;
	double maxw = find_string_maxwidth_and_nlines(font, te->string, te->draw_mode, &nlines, 1);
	double text_h = 10. * nlines;
	double vw = te->view_scale, vh = (H - 2. * k) / s;

	const mouse_t &m = view_mouse();
	// One wheel unit moves three lines of 10 units. The result may pass either end here;
	// scroll_bar clamps it, or it becomes 0 when the text fits.
	if (m.wheel && m.zoom_mode == 0 && check_point_within_box(m.u, box))
		te->scroll_y += 30. * m.wheel;

	if (vh < text_h) {
		rect_t track = rect(xy(box.p1.x - 5. * k / 6., box.p0.y + k), xy(box.p1.x - k / 6., box.p1.y - k / 6.));
		scroll_bar(te, &te->vscroll_drag, track, 1, vh, text_h, &te->scroll_y, colour, f);
	} else
		te->scroll_y = 0.;
	// The 4 extra units are a margin of 2 on each side, matching the 2 in the origin below.
	if (vw < maxw + 4.) {
		rect_t track = rect(xy(box.p0.x + k / 6., box.p0.y + k / 6.), xy(box.p1.x - k, box.p0.y + 5. * k / 6.));
		scroll_bar(te, &te->hscroll_drag, track, 0, vw, maxw + 4., &te->scroll_x, colour, f);
	} else
		te->scroll_x = 0.;

	xy_t origin = xy(area.p0.x + (2. + te->scroll_x) * s, area.p1.y - (8. + te->scroll_y) * s);
	// Text running past the area is covered with black. The bracket groups the two, so that black
	// stays out of what is already drawn around the box.
	drawq_bracket_open();
	draw_string_full(font, te->string, colour, te->draw_mode, -1, bidi_dir_ltr, to_screen_coord_xy(origin, zc), xy(0., 0.),
		s * zc.scrscale, f, drawing_thickness, 0.2, 0.01, 0, NULL);
	draw_black_rect_inverted(sort_rect(to_screen_coord_rect(zc, area)), drawing_thickness, 1.);
	drawq_bracket_close(DQB_ADD);

	// Keep the cursor in view, with margins, once it has moved
	if (!nearly_equal(te->cursor_pos.x, te->cursor_pos_prev.x) || !nearly_equal(te->cursor_pos.y, te->cursor_pos_prev.y)) {
		// Positions are in text units, y growing downwards. With a view 100 high, no scroll and a
		// cursor at y 120, the scroll becomes 100 - 10 - 120 = -30, which shows 30 to 130. The
		// text is already drawn, so this takes effect on the next run.
		xy_t c = te->cursor_pos;
		if (c.y < -te->scroll_y) te->scroll_y = -c.y;
		if (c.x - 16. < -te->scroll_x) te->scroll_x = 16. - c.x;
		if (c.y + 10. > vh - te->scroll_y) te->scroll_y = vh - 10. - c.y;
		if (c.x + 16. > vw - te->scroll_x) te->scroll_x = vw - 16. - c.x;
	}
}

int ctrl_textedit(textedit_t *te, lrgb_t colour, rect_t box)
{
	if (te == NULL)
		return 0;
	double px = fmin(fabs(box.p1.x - box.p0.x), fabs(box.p1.y - box.p0.y)) * zc.scrscale;

	if (te->string == NULL)
		textedit_init(te, 1);
	if (te->max_scale == 0.)
		te->max_scale = 1e30;

	// Runs before the size test, so a box too small to draw still takes part in the Tab chain.
	textedit_prev_next_logic(te);

	if (!(px >= 1.))
		return 0;

	const mouse_t &m = view_mouse();
	ctrl_button_state_t l{};
	int len = te_len(te);
	if (m.window_focus > 0) {
		l = proc_mouse_rect_ctrl_lrmb(box, m)[0];
		te->click_flag = 0;
		if (l.pressed_inside && m.lmb > 0) {
			te->click = m.a;
			te->click_flag = 1;
		}
		if (l.pressed) {
			cur_textedit = te;
			// The cursor still has its place from before this click. Pinning an empty selection
			// there lets Shift+click extend from the old cursor once the drawing has moved it.
			if (te->sel0 == te->sel1)
				te->sel0 = te->sel1 = te->cursor;
			if (m.mod_shift == 0) {
				if (m.clicks == 3) {
					te->sel0 = textedit_find_prev_linebreak(te);
					te->sel1 = textedit_find_next_linebreak(te);
				} else if (m.clicks == 2) {
					te->sel0 = textedit_find_prev_wordstart(te);
					te->sel1 = textedit_find_next_wordend(te);
				} else if (m.clicks == 1)
					te->sel0 = te->sel1 = 0;
			}
		}
	} else
		te->click_flag = 0;

	if (te == cur_textedit) {
		// focus is still 0 only when the box has just gained the focus, so a second click in a
		// focused box places the cursor instead of selecting everything again.
		if (te->focus == 0 && te->multiline == 0 && te->no_autoselect == 0) {
			te->sel0 = 0;
			te->sel1 = te->cursor = len;
			te->autoselected = 1;
		}
		te->focus = 1;
	}
	if (l.released && te->autoselected)
		te->cursor = te->sel1;
	if (te != cur_textedit && te->focus) {
		// Return also drops the focus, but has already set its own code, which must not become 2.
		if (te->return_flag == 0)
			te->return_flag = 2;
		te->focus = 0;
	}

	// Start values for the drawing: without a line above or below, Up goes to the start of the
	// text and Down to its end.
	te->up_target = 0;
	te->down_target = len;
	te->cursor_pos_prev = te->cursor_pos;

	double f = textbox_intensity_ramp(px);
	if (te->zoomable)
		zoomable_textbox(te, colour, box, f);
	else
		draw_string_bestfit_asis(font, te->string, colour, te->draw_mode, NULL, 1. / 12., 0.1 * px * te->max_scale, f,
			drawing_thickness, sort_rect(to_screen_coord_rect(zc, box)));

	if (te->frame_intensity > 0.)
		draw_rect(sort_rect(to_screen_coord_rect(zc, box)), drawing_thickness, colour, cur_blend, te->frame_intensity * f);

	// Must follow the drawing, which has moved the cursor to the click. A press sets both ends and
	// holding the button moves sel1 alone; a fresh autoselection is left whole until the release.
	if (m.clicks == 1 && te->autoselected == 0) {
		if (l.pressed && m.mod_shift == 0)
			te->sel0 = te->cursor;
		if (m.lmb > 0 && l.pressed_inside)
			te->sel1 = te->cursor;
	}
	if (l.released)
		te->autoselected = 0;

	prev_textedit = te;
	int r = te->return_flag;
	te->return_flag = 0;
	return r;
}
