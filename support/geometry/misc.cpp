#include "support/geometry/misc.h"
#include "support/geometry/distance.h"
#include "support/geometry/intersection.h"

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
