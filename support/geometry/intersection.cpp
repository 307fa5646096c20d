// intersection.cpp: see the header.
#include "support/geometry/intersection.h"

#include <cmath>

// Crossings, distances, overlaps and clipping are computed in plain double arithmetic, with no
// state kept between calls. Cross products locate crossings and measure areas, while dot products
// give squared lengths and projections. The circle-box tests sort their box first, but
// line_rect_clip relies on p0 already being the minimum corner.
static inline double cross_xy(xy_t p, xy_t q) { return p.x * q.y - p.y * q.x; }
static inline double dot_xy(xy_t p, xy_t q) { return p.x * q.x + p.y * q.y; }

xy_t line_line_intersection(xy_t a1, xy_t a2, xy_t b1, xy_t b2)
{
	// D is the cross product of the two directions, so it is 0 for parallel lines. For (0,0)-(2,2)
	// and (0,2)-(2,0), D = -8, ca = 0 and cb = -4, which gives (1, 1).
	double D = (a1.x - a2.x) * (b1.y - b2.y) - (a1.y - a2.y) * (b1.x - b2.x);
	double ca = cross_xy(a1, a2), cb = cross_xy(b1, b2);
	xy_t da = sub_xy(a1, a2), db = sub_xy(b1, b2);
	return xy((ca * db.x - cb * da.x) / D, (ca * db.y - cb * da.y) / D);
}

double pos_on_line(xy_t a1, xy_t a2, xy_t p)
{
	xy_t d = sub_xy(a2, a1);
	return dot_xy(sub_xy(p, a1), d) / dot_xy(d, d);
}

xy_t point_on_line_closest_to_origin(xy_t a1, xy_t a2)
{
	xy_t d = sub_xy(a1, a2);
	double k = cross_xy(a1, a2) / dot_xy(d, d);
	return xy(k * (a2.y - a1.y), k * (a1.x - a2.x));
}

double point_line_distance(xy_t a1, xy_t a2, xy_t p)
{
	return sqrt(point_line_distance2(a1, a2, p));
}

double point_line_distance2(xy_t a1, xy_t a2, xy_t p)
{
	// Twice the signed area of the triangle a1, a2, p; dividing its square by the squared base
	// leaves the squared height. For (0,0), (4,0) and p = (1,3), n = 12 and the result is 144 / 16
	// = 9.
	double n = (a2.y - p.y) * (a1.x - p.x) - (a1.y - p.y) * (a2.x - p.x);
	xy_t d = sub_xy(a1, a2);
	return n * n / dot_xy(d, d);
}

int check_line_collision(xy_t a1, xy_t a2, xy_t b1, xy_t b2, double *u, int exclusive)
{
	if (equal_xy(a1, a2) || equal_xy(b1, b2))
		return 0;
	xy_t P = line_line_intersection(a1, a2, b1, b2);	// inf or NaN when parallel: every test below fails
	xy_t da = sub_xy(a2, a1), db = sub_xy(b2, b1);
	double ua = dot_xy(sub_xy(P, a1), da) / dot_xy(da, da);
	double ub = dot_xy(sub_xy(P, b1), db) / dot_xy(db, db);
	// Written even when the answer is 0, but left untouched by the early return for a segment of
	// no length.
	if (u)
		*u = ua;
	if (exclusive)
		return ua > 0. && ua < 1. && ub > 0. && ub < 1.;
	return ua >= 0. && ua <= 1. && ub >= 0. && ub <= 1.;
}

int check_point_within_circle(xy_t p, xy_t c, double r)
{
	xy_t d = sub_xy(p, c);
	return dot_xy(d, d) <= r * r;
}

double angular_radius_of_circle(xy_t c, double r, xy_t p)
{
	xy_t d = sub_xy(p, c);
	double l = sqrt(dot_xy(d, d));
	if (r <= l)
		return asin(r / l);
	return M_PI;
}

int check_box_circle_intersection(xy_t c, double r, rect_t box)
{
	rect_t b = sort_rect(box);
	int cx = c.x < b.p0.x ? -1 : c.x > b.p1.x ? 1 : 0;
	int cy = c.y < b.p0.y ? -1 : c.y > b.p1.y ? 1 : 0;
	// The centre lies within the box on both axes. NaN also lands here, since its comparisons are
	// all false, hence the explicit test.
	if (cx == 0 && cy == 0)
		return !isnan_xy(c) && !isnan_rect(b);
	if (cx == 0)
		return (cy < 0 ? b.p0.y - c.y : c.y - b.p1.y) <= r;
	if (cy == 0)
		return (cx < 0 ? b.p0.x - c.x : c.x - b.p1.x) <= r;
	xy_t corner = xy(cx < 0 ? b.p0.x : b.p1.x, cy < 0 ? b.p0.y : b.p1.y);
	xy_t d = sub_xy(corner, c);
	return dot_xy(d, d) <= r * r;
}

int check_box_wholly_inside_circle(xy_t c, double r, rect_t box)
{
	rect_t b = sort_rect(box);
	xy_t mid = get_rect_centre(b);
	// On each axis the farthest edge is the one across the middle from c.
	xy_t far = xy(c.x < mid.x ? b.p1.x : b.p0.x, c.y < mid.y ? b.p1.y : b.p0.y);
	xy_t d = sub_xy(far, c);
	return dot_xy(d, d) < r * r;
}

// Moves p onto the edges of box that it lies beyond, along the line through q
static void clip_end(xy_t *p, xy_t q, rect_t box)
{
	if (p->x < box.p0.x) {
		// With equal x the segment is vertical and the division would be by zero, so y stays as it
		// is.
		if (p->x != q.x)
			p->y = q.y + (p->y - q.y) * (box.p0.x - q.x) / (p->x - q.x);
		p->x = box.p0.x;
	}
	if (p->x > box.p1.x) {
		if (p->x != q.x)
			p->y = q.y + (p->y - q.y) * (box.p1.x - q.x) / (p->x - q.x);
		p->x = box.p1.x;
	}
	if (p->y < box.p0.y) {
		if (p->y != q.y)
			p->x = q.x + (p->x - q.x) * (box.p0.y - q.y) / (p->y - q.y);
		p->y = box.p0.y;
	}
	if (p->y > box.p1.y) {
		if (p->y != q.y)
			p->x = q.x + (p->x - q.x) * (box.p1.y - q.y) / (p->y - q.y);
		p->y = box.p1.y;
	}
	// A segment that misses the box can be pushed past a corner by the y edges
	// after the x edges; clamping keeps both ends on the box whatever the segment,
	// and changes nothing (beyond rounding) for a segment that crosses it
	p->x = fmin(fmax(p->x, box.p0.x), box.p1.x);
	p->y = fmin(fmax(p->y, box.p0.y), box.p1.y);
}

void line_rect_clip(xy_t *l1, xy_t *l2, rect_t box)
{
	clip_end(l1, *l2, box);
	// l1 has already moved, but for a crossing segment it still lies on the same line.
	clip_end(l2, *l1, box);
}

void border_clip(xy_t *l1, xy_t *l2, xy_t dim, double margin)
{
	line_rect_clip(l1, l2, rect(set_xy(-margin), add_xy(dim, set_xy(margin))));
}

int plane_line_clip_far_z(xyz_t *p1, xyz_t *p2, double z)
{
	if (p1->z < z && p2->z < z)
		return 0;
	// At most one end is below here, so the other has z at or above the plane and the division
	// cannot be by zero.
	xyz_t *below = p1->z < z ? p1 : p2->z < z ? p2 : NULL, *above = below == p1 ? p2 : p1;
	if (below) {
		double t = (z - above->z) / (below->z - above->z);
		below->x = above->x + (below->x - above->x) * t;
		below->y = above->y + (below->y - above->y) * t;
		below->z = z;
	}
	return 1;
}
