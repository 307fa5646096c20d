#include "support/geometry/misc.h"
#include "support/geometry/distance.h"
#include "support/geometry/intersection.h"

#include <cmath>

// Each corner weighs by the length of the side opposite it.
xy_t triangle_find_incentre(triangle_t t)
{
	double la = hypot_xy(t.b, t.c), lb = hypot_xy(t.a, t.c), lc = hypot_xy(t.a, t.b);
	double sum = la + lb + lc;
	return xy_t{(t.a.x * la + t.b.x * lb + t.c.x * lc) / sum, (t.a.y * la + t.b.y * lb + t.c.y * lc) / sum};
}

double triangle_find_incircle_radius(triangle_t t)
{
	return point_line_distance(t.a, t.b, triangle_find_incentre(t));
}

// Scaling about the incentre by (r + d) / r moves every side's distance from
// it from r to r + d. A degenerate triangle (r = 0) comes back unchanged.
triangle_t triangle_dilate(triangle_t t, double d)
{
	xy_t ic = triangle_find_incentre(t);
	double r = point_line_distance(t.a, t.b, ic);
	if (!(r > 0.))
		return t;
	double k = (r + d) / r;
	xy_t *v[3] = {&t.a, &t.b, &t.c};
	for (xy_t *p : v)
		*p = xy_t{ic.x + (p->x - ic.x) * k, ic.y + (p->y - ic.y) * k};
	return t;
}

// The trapezoid rule over the edges, starting with the closing edge
double polygon_signed_area(const xy_t *p, int n)
{
	double sum = 0.;
	for (int i = 0; i < n; i++) {
		xy_t prev = p[i == 0 ? n - 1 : i - 1];
		sum += (prev.y + p[i].y) * (p[i].x - prev.x);
	}
	return 0.5 * sum;
}

// 0.13185 x is close to atan(x)/(2 pi) on [-1, 1]; beyond, the complement is used
double subtriangle_angle_approx(double u, double v)
{
	if (v == 0.)
		return NAN;
	if (fabs(u) <= fabs(v))
		return 0.13185 * u / v;
	return 0.25 * copysign(1., v / u) - 0.13185 * v / u;
}

double calc_sharp_subtriangle_pixel_weight(xy_t p0, xy_t p1)
{
	xy_t d = sub_xy(p1, p0);
	double e = d.x * p0.y - d.y * p0.x;
	if (e == 0.)	// the origin is on the edge's line: it subtends no angle, rather than NaN
		return 0.;
	return subtriangle_angle_approx(d.x * p1.x + d.y * p1.y, e) - subtriangle_angle_approx(d.x * p0.x + d.y * p0.y, e);
}

double calc_sharp_polygon_pixel_weight(const xy_t *p, int n, xy_t pixel)
{
	double w = 0.;
	for (int i = 0; i < n; i++)
		w += calc_sharp_subtriangle_pixel_weight(sub_xy(p[i == 0 ? n - 1 : i - 1], pixel), sub_xy(p[i], pixel));
	return w;
}
