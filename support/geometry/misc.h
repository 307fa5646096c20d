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
