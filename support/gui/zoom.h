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
