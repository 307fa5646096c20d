// drawrect.h: axis-aligned rectangles with soft edges, drawn straight into the
// frame buffer's 16-bit plane.
// The box (corners in any order) is convolved with a separable gaussian blur
// of the given radius: each axis contributes erfr((c - c0)/r) - erfr((c - c1)/r),
// so an edge pixel reads half and pixels 4 radii inside every edge read full.
// Callers use the dispatchers draw_rect_full and draw_black_rect (graphics/drawing_dispatch.h):
//
//	draw_rect_full(rect(xy(10, 10), xy(40, 40)), drawing_thickness, colour, blend_add, 1.);
//	draw_black_rect(box, 2., 0.5);	// halves what is under box
//
// No pixel farther than 4 radii outside the box is touched. A large box costs
// one blend call per pixel inside and no table lookup there.
#pragma once
#include "support/geometry/rect.h"
#include "support/graphics/raster.h"
#include "support/graphics/blending.h"

// Into fb's plane l through bf, once per touched pixel, rows top to bottom
void draw_rect_full_lrgb(rect_t box, double radius, lrgb_t colour, blend_func_t bf, double intensity);
