// view.h: the view, mapping world units to window pixels.
// At zoom 1 the smaller side of the window spans 18 world units, whatever the
// window size. World y points up; pixel y points down with a pixel's centre
// at its integer coordinates. The view centre is kept in double-double
// (offset_uq) so that deep zooms stay exact; offset_u is its high part.
//
//	zc = init_zoom(&mouse, drawing_thickness);	// graphics/framebuffer.h; mouse is gui/mouse.h
//	calc_screen_limits(&zc);			// after every change of zoom, centre or window size
//
// The view is per thread (zc, declared in graphics/framebuffer.h); the GUI
// uses the main thread's and drives it with the zoom controls of gui/zoom.h.
#pragma once
#include "support/general/xyz.h"
#include "support/math/xyq.h"
#include "support/geometry/rect.h"

struct mouse_t;		// mouse and keyboard state of the GUI toolkit (gui/mouse.h)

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
