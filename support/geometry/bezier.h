// bezier.h: a smooth curve y(x) through points, made of cubic Bezier segments.
// The points must be in ascending x, so the curve is a function of x; each
// segment's end (p3) is the next one's start (p0). Interior tangents follow the
// chord between the neighbouring points, and the control points lie a third of
// the way in x towards each neighbour.
//
//	bezier_seg_t *segs = NULL; size_t as = 0;
//	int count = xy_array_to_bezier_seg_array(pts, n, &segs, &as);
//	double y = bezier_seg_array_eval_x(segs, count, x);	// NaN outside the points
//	free(segs);
#pragma once
#include <cstddef>
#include "support/general/xyz.h"

struct bezier_seg_t {
	xy_t p0, p1, p2, p3;	// start, first control, second control, end
};

int xy_array_to_bezier_seg_array(const xy_t *pts, int n, bezier_seg_t **segs, size_t *alloc);	// n - 1 segments into *segs (grown); 0 when n < 2
void bezier_seg_array_flatten_slopes(bezier_seg_t *s, int count);	// every tangent made horizontal
int cmp_bezier_seg_by_x(const double *x, const bezier_seg_t *s);	// 1, -1, 0 as *x is above, below, at s->p0.x
double bezier_seg_x_to_t(double x, bezier_seg_t s);	// the t in [0, 1] where the segment's x is x
double bezier_seg_array_eval_x(const bezier_seg_t *s, int count, double x);	// y at x; NaN outside, for no segments or a segment of no width
xy_t interpolate_xy(xy_t a, xy_t b, double t);	// a + t (b - a)
