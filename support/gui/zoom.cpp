#include "support/gui/zoom.h"
#include "support/graphics/framebuffer.h"
#include "support/gui/mouse.h"
#include "support/gui/input_seam.h"
#include "support/math/double_double_arithmetic.h"
#include "support/gui/layout_controls.h"
#include <cmath>

static double clamp_zoom(double z)
{
	if (!(z >= ZOOM_MIN))	// also a NaN
		return z != z ? 1. : ZOOM_MIN;
	return z > ZOOM_MAX ? ZOOM_MAX : z;
}

void zoom_scale_by_halfsteps(zoom_t *zc, double halfsteps)
{
	// In floating point: halfsteps / 2 in integers would make a single
	// wheel step (1 / 2 = 0) do nothing
	zc->zoom = clamp_zoom(zc->zoom * exp2(halfsteps * 0.5));
}

// After a zoom or pan step: the pointer's world position follows the new
// mapping and a press in progress sees no jump
static void zoom_update_mouse(zoom_t *zc)
{
	if (zc->mouse == NULL)
		return;
	zc->mouse->u = to_world_coord_xy(zc->mouse->a, *zc);
	zc->mouse->u_at_press = zc->mouse->u;
}

void zoom_toggle(zoom_t *zc, int *zoom_flag)
{
	*zoom_flag ^= 1;
	if (*zoom_flag == 0)
	{
		int x = fb->w / 2, y = fb->h / 2;
		gui_input_seam.set_relative_mode(0);
		gui_input_seam.warp_in_window(x, y);
		if (zc->mouse)
		{
			zc->mouse->a = xy(x, y);
			zc->mouse->u = to_world_coord_xy(zc->mouse->a, *zc);
		}
	}
	calc_screen_limits(zc);
}

void zoom_reset(zoom_t *zc, int *zoom_flag)
{
	zc->zoom = 1.;
	zc->offset_u = xy(0., 0.);
	zc->offset_uq = xy_to_xyq(xy(0., 0.));
	zc->last_press_ms = 0;
	zc->changed = 1;
	if (*zoom_flag == 1)
		zoom_toggle(zc, zoom_flag);
	else
		calc_screen_limits(zc);
}

void zoom_wheel(zoom_t *zc, int enabled, int steps)
{
	if (!enabled)
		return;
	zoom_scale_by_halfsteps(zc, steps);
	calc_screen_limits(zc);
}

void toggle_guizoom(zoom_t *zc, int restore)
{
	static double stored_zoomscale = 1.;
	static xyq_t stored_offset_uq{};

	if (restore == 0)
	{
		stored_zoomscale = zc->zoom;
		stored_offset_uq = zc->offset_uq;
		zc->zoom = 1.;
		zc->offset_uq = xy_to_xyq(xy(0., 0.));
	}
	else
	{
		zc->zoom = stored_zoomscale;
		zc->offset_uq = stored_offset_uq;
	}
	calc_screen_limits(zc);
}

void change_zoom(xy_t centre, double zoom)
{
	if (centre.x == centre.x && centre.y == centre.y)
		zc.offset_uq = xy_to_xyq(centre);
	if (zoom == zoom)
		zc.zoom = clamp_zoom(zoom);
	calc_screen_limits(&zc);
}

void change_zoom_and_turn_off_zoom_mode(xy_t centre, double zoom)
{
	zc.last_press_ms = (int) gui_input_seam.now_ms();
	if (mouse.zoom_mode)
		zoom_key_released(&zc, &mouse.zoom_mode, 1);
	change_zoom(centre, zoom);
}

void zoom_key_released(zoom_t *zc, int *zoom_flag, int mode)
{
	// The clock wraps every 49.7 days: compare unsigned differences
	uint32 elapsed = elapsed_ms(gui_input_seam.now_ms(), (uint32) zc->last_press_ms);

	if (mode == 2)
	{
		if (elapsed > 500 && zc->last_press_ms != 0)
			zoom_reset(zc, zoom_flag);
	}
	else if (mode == 1)
	{
		if (zc->last_press_ms != 0 && (*zoom_flag == 0 || elapsed <= 500))
			zoom_toggle(zc, zoom_flag);
	}
}

// Pan amount of a key: a press moves 1, an auto-repeat 0.25
static double pan_key(int state)
{
	return state == 2 ? 1. : state == 3 ? 0.25 : 0.;
}

void zoom_keyboard_control(zoom_t *zc, int *zoom_flag)
{
	mouse_t *m = zc->mouse;
	if (m == NULL || m->zoom_control_enabled == 0)
		return;
	const int *k = m->key_state;
	if ((k[226] | k[230]) == 0)	// an Alt key
		return;

	if (k[29] == 2)		// Z
	{
		if (k[225] | k[229])
			zoom_reset(zc, zoom_flag);
		else if (k[224] | k[228])
			zc->overlay ^= 1;
		else
			zoom_toggle(zc, zoom_flag);
	}

	double dx = pan_key(k[7]) - pan_key(k[4]);	// D, A
	double dy = pan_key(k[26]) - pan_key(k[22]);	// W, S
	double dz = k[8] == 2 ? 1. : k[20] == 2 ? -1. : 0.;	// E, Q

	if (dz != 0. || dx != 0. || dy != 0.)
	{
		double z0 = zc->zoom;
		zoom_scale_by_halfsteps(zc, dz);
		zc->offset_uq.x = add_qq(zc->offset_uq.x, ddouble(dx * 4. / z0));
		zc->offset_uq.y = add_qq(zc->offset_uq.y, ddouble(dy * 4. / z0));
		calc_screen_limits(zc);
		zoom_update_mouse(zc);
	}
}

// The on-screen pan and zoom buttons, shown while overlay is set (Alt+Ctrl+Z).
// The layout sits at the view centre at the scale 1 / zoom, so the buttons
// keep their place and size on screen at any zoom.
void zoom_overlay_control(zoom_t *zc)
{
	static gui_layout_t layout;
	static const char *const lines[] = {
		"v 1\t1;3", "",
		"elem 10", "type button", "label \xe2\x87\xa7", "pos\t0\t3", "dim\tv1", "off\t0;6", "",
		"elem 11", "type button", "label \xe2\x87\xa9", "pos\t0\t-3", "dim\tv1", "off\t0;6", "",
		"elem 12", "type button", "label \xe2\x87\xa6", "pos\t-3\t0", "dim\tv1", "off\t0;6", "",
		"elem 13", "type button", "label \xe2\x87\xa8", "pos\t3\t0", "dim\tv1", "off\t0;6", "",
		"elem 20", "type button", "label -", "pos\t-2\t3", "dim\tv1", "off\t0;6", "",
		"elem 21", "type button", "label +", "pos\t2\t3", "dim\tv1", "off\t0;6", "",
	};
	mouse_t *m = zc->mouse ? zc->mouse : &mouse;

	if (m->minimised > 0 || (zc->overlay & 0xFF) == 0)
		return;

	layout.offset = zc->offset_u;
	layout.scale = 1. / zc->zoom;
	make_gui_layout(&layout, lines, sizeof(lines) / sizeof(*lines), "Zoom control overlay");

	double dx = 0., dy = 0., dz = 0.;
	if (ctrl_button_fromlayout_offset(&layout, 10, xy(0., 0.)))
		dy += 1.;
	if (ctrl_button_fromlayout_offset(&layout, 11, xy(0., 0.)))
		dy -= 1.;
	if (ctrl_button_fromlayout_offset(&layout, 12, xy(0., 0.)))
		dx -= 1.;
	if (ctrl_button_fromlayout_offset(&layout, 13, xy(0., 0.)))
		dx += 1.;
	if (ctrl_button_fromlayout_offset(&layout, 20, xy(0., 0.)))
		dz = -1.;
	if (ctrl_button_fromlayout_offset(&layout, 21, xy(0., 0.)))
		dz = 1.;

	if (dz != 0. || dx != 0. || dy != 0.)
	{
		double z0 = zc->zoom;
		double step = (5. / 3.) / z0;	// 5/54 of the smaller window side
		zc->offset_uq.x = add_qq(zc->offset_uq.x, ddouble(dx * step));
		zc->offset_uq.y = add_qq(zc->offset_uq.y, ddouble(dy * step));
		zoom_scale_by_halfsteps(zc, dz);
		calc_screen_limits(zc);
		zoom_update_mouse(zc);
	}
}
