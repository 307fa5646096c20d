// bezier.cpp: see the header.
#include "support/geometry/bezier.h"
#include "support/memory/alloc.h"
#include "support/memory/comparison.h"

#include <cmath>

// Turns a row of points into cubic Bezier segments that join with matching slopes, and evaluates
// the resulting curve as y for a given x. Building puts control points at thirds of each x span.
// Evaluation finds the segment by its starting x, solves x(t) for t, then computes y at that t.
// NAN marks an x with no answer.
xy_t interpolate_xy(xy_t a, xy_t b, double t)
{
	return xy(a.x + t * (b.x - a.x), a.y + t * (b.y - a.y));
}

// A control point a third of the x distance from P towards x_to, along slope s
static xy_t tangent_control(xy_t P, double x_to, double s)
{
	// dx is signed, so one slope serves both sides: P = (3, 1), x_to = 0, s = 2 gives dx = -1 and
	// the control point (2, -1).
	double dx = (x_to - P.x) / 3.;
	return xy(P.x + dx, P.y + dx * s);
}

int xy_array_to_bezier_seg_array(const xy_t *pts, int n, bezier_seg_t **segs, size_t *alloc)
{
	if (n < 2)
		return 0;
	int count = n - 1;
	*alloc = alloc_enough2((void **) segs, count, *alloc, sizeof(bezier_seg_t), 1.);
	// A failed growth keeps the old block, so the capacity tells whether all segments fit.
	if (*alloc < (size_t) count)
		return 0;
	bezier_seg_t *s = *segs;
	for (int i = 0; i < count; i++) {
		s[i].p0 = pts[i];
		s[i].p3 = pts[i + 1];
	}
	if (count == 1) {
		s[0].p1 = interpolate_xy(s[0].p0, s[0].p3, 1. / 3.);
		s[0].p2 = interpolate_xy(s[0].p3, s[0].p0, 1. / 3.);
		return count;
	}
	for (int j = 1; j <= n - 2; j++) {
		double slope = (pts[j + 1].y - pts[j - 1].y) / (pts[j + 1].x - pts[j - 1].x);
		s[j - 1].p2 = tangent_control(pts[j], pts[j - 1].x, slope);
		s[j].p1 = tangent_control(pts[j], pts[j + 1].x, slope);
	}
	// the free ends aim at the inner control point
	s[0].p1 = interpolate_xy(s[0].p0, s[0].p2, 0.5);
	s[count - 1].p2 = interpolate_xy(s[count - 1].p1, s[count - 1].p3, 0.5);
	return count;
}

void bezier_seg_array_flatten_slopes(bezier_seg_t *s, int count)
{
	for (int i = 0; i < count; i++) {
		// Level handles give zero slope at both ends and keep y between the end values; x(t) is
		// unchanged.
		s[i].p1.y = s[i].p0.y;
		s[i].p2.y = s[i].p3.y;
	}
}

int cmp_bezier_seg_by_x(const double *x, const bezier_seg_t *s)
{
	return *x > s->p0.x ? 1 : *x < s->p0.x ? -1 : 0;
}

static int near_ulps(double a, double b, uint64 ulps)
{
	return ordered_ulp_distance(a, b) <= ulps;
}

// x(t) normalised to [0, 1] over the segment
static double bezier_norm_x(double t, double X1, double X2)
{
	double u = 1. - t;
	return t * t * t + 3. * t * u * u * X1 + 3. * t * t * u * X2;
}

double bezier_seg_x_to_t(double x, bezier_seg_t s)
{
	double X0 = s.p0.x, X3 = s.p3.x, w = X3 - X0;
	if (w == 0. || std::isnan(w))	// x does not vary along the segment
		return NAN;
	double t0 = (x - X0) / w;
	// With controls at the thirds, x(t) is linear and t0 is already the answer.
	if (near_ulps(s.p1.x, X0 + w / 3., 10) && near_ulps(s.p2.x, X3 - w / 3., 10))
		return t0;
	double X1 = (s.p1.x - X0) / w, X2 = (s.p2.x - X0) / w;
	double tlo = 0., xlo = 0., thi = 1., xhi = 1., prev = 0.5, t = t0;
	for (int r = 0; r < 50; r++) {
		// False position: t is where the chord between the bracket ends reaches t0. The loop stops
		// once v repeats, or after 50 rounds.
		t = tlo + (thi - tlo) * (t0 - xlo) / (xhi - xlo);
		double v = bezier_norm_x(t, X1, X2);
		if (v == prev)
			break;
		prev = v;
		if (v < t0) {
			tlo = t;
			xlo = v;
		} else if (v > t0) {
			thi = t;
			xhi = v;
		} else
			break;
	}
	return t;
}

static int cmp_seg_key(const void *key, const void *elem)
{
	return cmp_bezier_seg_by_x((const double *) key, (const bezier_seg_t *) elem);
}

double bezier_seg_array_eval_x(const bezier_seg_t *s, int count, double x)
{
	// A NaN x would compare equal to every segment, so it is turned away before the search.
	if (count < 1 || std::isnan(x))
		return NAN;
	size_t i = array_find_index_by_cmp(&x, s, count, sizeof(bezier_seg_t), cmp_seg_key);
	const bezier_seg_t *g = &s[i];
	if (x < g->p0.x || x > g->p3.x)
		return NAN;
	if (!(g->p3.x > g->p0.x))	// no width: x alone cannot pick a point on it
		return NAN;
	double t = bezier_seg_x_to_t(x, *g), u = 1. - t;
	return u * u * u * g->p0.y + 3. * u * u * t * g->p1.y + 3. * u * t * t * g->p2.y + t * t * t * g->p3.y;
}
