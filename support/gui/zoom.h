// zoom.h: the view, mapping world units to window pixels.
// At zoom 1 the smaller side of the window spans 18 world units, whatever the
// window size. World y points up; pixel y points down with a pixel's centre
// at its integer coordinates. The view centre is kept in double-double
// (offset_uq) so that deep zooms stay exact; offset_u is its high part.
//
//	zc = init_zoom(&mouse, drawing_thickness);	// graphics/framebuffer.h
//	calc_screen_limits(&zc);			// after every change of zoom, centre or window size
//
// The view is per thread (zc, declared in graphics/framebuffer.h); the GUI
// uses the main thread's.
#pragma once
#include "support/general/xyz.h"
#include "support/general/xyq.h"
#include "support/geometry/rect.h"

struct mouse_t;	// mouse and keyboard state of the GUI toolkit

struct zoom_t
{
	double zoom;		// 1.0 = the smaller window side spans 18 world units
	// Derived by calc_screen_limits from zoom, offset_uq, drawing_thickness and fb's w, h:
	double scrscale;	// pixels per world unit = base_scale * zoom
	double iscrscale;	// 1 / scrscale
	double base_scale;	// pixels per world unit at zoom 1 = min(w, h) / 18
	xy_t limit_u;		// half the window in world units at zoom 1
	xy_t margin_u;		// 4 line thicknesses in world units
	xy_t offset_u;		// world position of the window centre, the high parts of offset_uq
	xyq_t offset_uq;	// the master copy of the centre
	rect_t corners;		// the visible world rectangle, p0 the minimum
	rect_t corners_margin;	// corners grown by margin_u
	// State of the GUI toolkit's zoom controls
	int last_press_ms;	// time of the last zoom-key press, 0 = none pending
	int changed;		// cleared at the start of every frame by the mouse processing
	int overlay;		// 1 while the zoom overlay is shown
	mouse_t *mouse;		// the mouse that drives this view
	double drawing_thickness;	// thickness of GUI lines in pixels
};

// Recomputes the derived fields and fb's clip rectangle. A window with a zero
// side leaves the derived fields as they were (they would be infinite or NaN).
void calc_screen_limits(zoom_t *zc);

// World <-> window pixel mapping with the window size of fb
double to_screen_coord_x(double x, zoom_t zc);
double to_screen_coord_y(double y, zoom_t zc);
double to_world_coord_x(double x, zoom_t zc);
double to_world_coord_y(double y, zoom_t zc);
xy_t to_screen_coord_xy(xy_t p, zoom_t zc);
xy_t to_world_coord_xy(xy_t p, zoom_t zc);
rect_t to_world_coord_rect(zoom_t zc, rect_t r);	// corner order kept
rect_t to_screen_coord_rect(zoom_t zc, rect_t r);	// corner order kept

// Placements that keep their screen position and size at any zoom, on the thread's zc
xy_t pinned_os_to_world_os(xy_t pinned_offset, double pinned_scale, double *world_scale);
xy_t world_os_to_pinned_os(xy_t world_offset, double world_scale, double *pinned_scale);

// Zoom factors are kept within these so that scales never reach 0 or infinity
#define ZOOM_MIN 1e-150
#define ZOOM_MAX 1e150

void zoom_toggle(zoom_t *zc, int *zoom_flag);	// switches zoom mode (the view follows the mouse)
void zoom_reset(zoom_t *zc, int *zoom_flag);	// zoom 1, centre 0, leaves zoom mode
void zoom_wheel(zoom_t *zc, int enabled, int steps);	// zoom times 2^(steps/2)
void toggle_guizoom(zoom_t *zc, int restore);	// 0 saves and goes to zoom 1, centre 0; else restores
void change_zoom(xy_t centre, double zoom);	// NaN keeps the centre or the zoom
void change_zoom_and_turn_off_zoom_mode(xy_t centre, double zoom);
// The Alt-key zoom and pan keys, once per frame
void zoom_keyboard_control(zoom_t *zc, int *zoom_flag);
// Middle button: mode 1 on release (short click toggles zoom mode), mode 2 while held (long press resets)
void zoom_key_released(zoom_t *zc, int *zoom_flag, int mode);
// The on-screen pan and zoom buttons while overlay is set; once per frame
// from mousecursor_logic_and_draw, nothing while the window is minimised
void zoom_overlay_control(zoom_t *zc);
// Multiplies the zoom by 2^(halfsteps/2), clamped
void zoom_scale_by_halfsteps(zoom_t *zc, double halfsteps);
