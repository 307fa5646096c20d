// drawing_dispatch.h: the drawing dispatchers that GUI and text code call, the focus
// (depth) blur they apply, and the small line functions built on them.
// Each dispatcher draws nothing while fb->discard is set, widens its radius by
// the focus blur of focus_ksg, then picks the variant for the frame buffer:
// the 16-bit plane through the blend function given, or the float plane
// (fb->r.use_frgb) through blend_add_limit_fl where a float variant exists.
// In a queue mode (fb->use_drawq 2) the dispatchers write draw-queue entries
// instead (graphics/drawqueue.h), which the CPU renderer draws at the next flip;
// with fb->use_dqnq set as well, those that have a ring record write it into
// the no-queue ring (graphics/drawqueue/drawqueue_ring.h), whose replay
// thread appends the same entries.
//
//	draw_line_thin(p1, p2, drawing_thickness, colour, cur_blend, 1.);
//	draw_triangle_thin(t, drawing_thickness, colour, cur_blend, 1.);
//
// Coordinates are window pixels, y down; world points go through
// to_screen_coord_xy (graphics/view.h) first. Main thread, or any thread drawing
// into its own fb; focus_ksg is a plain global nothing in the program changes.
#pragma once
#include "support/general/xyz.h"
#include "support/geometry/rect.h"
#include "support/graphics/raster.h"
#include "support/graphics/blending.h"

// Depth of field of drawing; only focal_depth, blur_factor and depth are read
struct focus_param_t
{
	double unused0;		// 0.8
	double focal_depth;	// the depth that is sharp, 0.8
	double unused2;		// 0
	double blur_factor;	// blur radius in pixels per unit of inverse-depth difference, 6
	double unused4;		// 1
	double depth;		// depth of what is drawn; 0 switches the blur off
	double unused6;		// 0
};

extern focus_param_t focus_ksg;

// The radius widened by the focus blur of f; *intensity (when not NULL) times
// the old over the new radius, a second time when square is set
double drawing_focus_adjust(focus_param_t f, double radius, double *intensity, int square);

// Dispatchers
void draw_line_thin(xy_t p1, xy_t p2, double radius, lrgb_t colour, blend_func_t bf, double intensity);
void draw_rect_full(rect_t box, double radius, lrgb_t colour, blend_func_t bf, double intensity);
// Darkens towards black over the box: intensity 1 makes it black and opaque
void draw_black_rect(rect_t box, double radius, double intensity);
// Darkens outside the box; drawn only through the draw queue
void draw_black_rect_inverted(rect_t box, double radius, double intensity);
// A gaussian spot (graphics/drawpolygon.h); focus blur keeps its total light
void draw_point(lrgb_t colour, blend_func_t bf, xy_t p, double radius, double intensity);
// A convex polygon, clockwise on screen (graphics/drawpolygon.h): the 16-bit
// plane adds it, the queue takes 3 or 4 corners, a float frame draws nothing
void draw_polygon(xy_t *p, int count, lrgb_t colour, double radius, double intensity);
// mode 0 a filled disc, mode 1 a ring (graphics/drawpolygon.h)
void draw_circle(int mode, lrgb_t colour, blend_func_t bf, xy_t centre, double circle_radius, double blur_radius, double intensity);

// Lines built on the dispatcher
// The segment clipped to the box box0 (smaller corner) .. box1 (larger) first
void draw_line_thin_rectclip(xy_t p1, xy_t p2, xy_t box0, xy_t box1, double radius, lrgb_t colour, blend_func_t bf, double intensity);
// Only the part between the fractions start and end of the segment; nothing unless end > start
void draw_line_thin_short(xy_t p1, xy_t p2, double start, double end, double radius, lrgb_t colour, blend_func_t bf, double intensity);
// The outline as three lines, a -> c, a -> b, b -> c
void draw_triangle_thin(triangle_t t, double radius, lrgb_t colour, blend_func_t bf, double intensity);
