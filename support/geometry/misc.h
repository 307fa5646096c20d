// misc.h: triangle centres and their dilation.
// A triangle grows (or shrinks, for a negative distance) about its incentre so
// that every side moves by the same distance: the mouse cursor's arrow is
// drawn as its own triangle shrunk by one pixel.
#pragma once
#include "support/general/xyz.h"
#include "support/geometry/rect.h"

xy_t triangle_find_incentre(triangle_t t);	// the centre of the inscribed circle
double triangle_find_incircle_radius(triangle_t t);	// radius of the inscribed circle
triangle_t triangle_dilate(triangle_t t, double d);	// each side moved outward by d (inward for d < 0)

// Polygons as n vertices, the last joined back to the first
double polygon_signed_area(const xy_t *p, int n);	// positive clockwise (y up), negative counter-clockwise; 0 for n < 1
double subtriangle_angle_approx(double u, double v);	// about atan(u/v) in turns; NaN for v = 0
double calc_sharp_subtriangle_pixel_weight(xy_t p0, xy_t p1);	// the approximate angle the edge subtends at the origin, in turns
double calc_sharp_polygon_pixel_weight(const xy_t *p, int n, xy_t pixel);	// about +-1 inside (by winding), 0 outside
