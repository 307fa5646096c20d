/*
 * Checks intersections and distances of lines, circles against boxes, and the clipping of segments
 * to a box or a depth plane. Most cases use coordinates with a result that can be worked out by
 * hand, including touching and degenerate shapes. Box clipping is also compared on many random
 * segments with an independent parametric clipper defined here. The clipping functions change
 * their endpoints in place, so the tests pass copies or set the points again.
 */
#include <gtest/gtest.h>
#include <cmath>
#include <climits>
#include <random>
#include "support/geometry/intersection.h"
#include "support/geometry/distance.h"

TEST(Lines, IntersectionsAndDistances)
{
	xy_t p = line_line_intersection(xy(0, 0), xy(2, 2), xy(0, 2), xy(2, 0));
	EXPECT_DOUBLE_EQ(p.x, 1);
	EXPECT_DOUBLE_EQ(p.y, 1);
	// Parallel lines have no crossing, and this shows up as a non-finite point instead of a return
	// code.
	EXPECT_FALSE(isfinite_xy(line_line_intersection(xy(0, 0), xy(1, 1), xy(0, 1), xy(1, 2))));
	// The point is projected on the line first: its height of 5 is ignored and 1 / 4 remains.
	EXPECT_DOUBLE_EQ(pos_on_line(xy(0, 0), xy(4, 0), xy(1, 5)), 0.25);
	xy_t o = point_on_line_closest_to_origin(xy(0, 2), xy(2, 0));
	EXPECT_DOUBLE_EQ(o.x, 1);
	EXPECT_DOUBLE_EQ(o.y, 1);
	EXPECT_DOUBLE_EQ(point_line_distance(xy(0, 0), xy(4, 0), xy(1, -3)), 3);
	EXPECT_DOUBLE_EQ(point_line_distance2(xy(0, 0), xy(4, 0), xy(1, -3)), 9);

	// The last argument of the call decides whether contact at a segment's end counts: 0 accepts
	// it and 1 rejects it. Parallel segments give 0 in both modes, even when they overlap on the
	// same line.
	struct { const char *name; xy_t a1, a2, b1, b2; int inclusive, exclusive; } cases[] = {
		{"crossing", xy(0, 0), xy(2, 2), xy(0, 2), xy(2, 0), 1, 1},
		{"meeting at an end", xy(0, 0), xy(1, 1), xy(1, 1), xy(2, 0), 1, 0},
		{"T at an end", xy(0, 0), xy(2, 0), xy(1, 0), xy(1, 1), 1, 0},
		{"apart", xy(0, 0), xy(1, 0), xy(0, 1), xy(1, 2), 0, 0},
		{"collinear overlapping", xy(0, 0), xy(2, 0), xy(1, 0), xy(3, 0), 0, 0},
		{"parallel", xy(0, 0), xy(2, 0), xy(0, 1), xy(2, 1), 0, 0},
		{"degenerate", xy(1, 1), xy(1, 1), xy(0, 2), xy(2, 0), 0, 0},
		{"lines cross outside", xy(0, 0), xy(1, 1), xy(3, 0), xy(4, -1), 0, 0},
	};
	for (auto &c : cases) {
		double u = -7;
		EXPECT_EQ(check_line_collision(c.a1, c.a2, c.b1, c.b2, &u, 0), c.inclusive) << c.name;
		EXPECT_EQ(check_line_collision(c.a1, c.a2, c.b1, c.b2, &u, 1), c.exclusive) << c.name;
	}
	double u = -7;
	check_line_collision(xy(0, 0), xy(0, 0), xy(0, 2), xy(2, 0), &u, 0);
	EXPECT_EQ(u, -7.);	// untouched for a degenerate segment
	// The crossing is at (1, 1), a quarter of the way along the first segment, so u is the
	// position on that segment.
	check_line_collision(xy(0, 0), xy(4, 4), xy(0, 2), xy(2, 0), &u, 0);
	EXPECT_DOUBLE_EQ(u, 0.25);

	EXPECT_DOUBLE_EQ(hypot_xy(xy(1, 1), xy(4, 5)), 5);
	EXPECT_DOUBLE_EQ(hypot_xy2(xy(1, 1), xy(4, 5)), 25);
	EXPECT_DOUBLE_EQ(hypot_d_xyz(xyz(2, 3, 6)), 7);
	EXPECT_DOUBLE_EQ(hypot_xyz2(xyz(0, 0, 0), xyz(2, 3, 6)), 49);
	EXPECT_EQ(fphypot(3, 4), 5);
	EXPECT_NEAR(fphypot(-30000, 40000), 50000, 1);	// isqrt_d1i truncates an approximation
	EXPECT_EQ(fphypot(INT_MIN, INT_MIN), INT_MAX);	// 3.04e9 saturates
	// The last argument acts as a factor on the offset from the second point: 1 + (3 - 1) * 2.5 =
	// 6. Taken as a plain distance it would give 3.5.
	xy_t m = set_new_distance_from_point(xy(3, 1), xy(1, 1), 2.5);
	EXPECT_DOUBLE_EQ(m.x, 6);
	EXPECT_DOUBLE_EQ(m.y, 1);
}

TEST(Circles, BoxTests)
{
	// The corners are given in reverse on purpose; the box tests must accept them in this order.
	rect_t box = rect(xy(1, 1), xy(0, 0));
	double r = 1;
	xy_t corner_out = xy(1 + sqrt(0.5), 1 + sqrt(0.5));	// distance 1 from the corner (1, 1), to rounding
	struct { const char *name; xy_t c; double r; int want; } cases[] = {
		{"centre inside", xy(0.5, 0.5), 0.01, 1},
		{"above, touching", xy(0.5, 2), 1, 1},
		{"above, short", xy(0.5, 2.001), 1, 0},
		{"left, touching", xy(-1, 0.5), 1, 1},
		{"right, short", xy(2.5, 0.5), 1, 0},
		{"corner, exactly r", xy(4, 5), 5, 1},	// corner (1, 1), distance 5
		{"corner, r + 1e-9", xy(4, 5), 5 - 1e-9, 0},
		{"NaN centre", xy(NAN, 0.5), 1, 0},
	};
	for (auto &c : cases)
		EXPECT_EQ(check_box_circle_intersection(c.c, c.r, box), c.want) << c.name;
	// The corner distance is 1 only up to rounding, hence the small addition to r.
	EXPECT_EQ(check_box_circle_intersection(corner_out, r + 1e-12, box), 1);

	EXPECT_EQ(check_box_wholly_inside_circle(xy(0, 0), 5, rect(xy(3, 4), xy(0, 0))), 0);	// farthest corner on the circle
	EXPECT_EQ(check_box_wholly_inside_circle(xy(0, 0), 5.0001, rect(xy(3, 4), xy(0, 0))), 1);
	// The centre sits on a corner of the box, so the opposite corner at distance 5 decides.
	EXPECT_EQ(check_box_wholly_inside_circle(xy(3, 4), 5.0001, rect(xy(3, 4), xy(0, 0))), 1);
	// A point on the circle counts as within it, unlike the box test above, which needs a radius
	// beyond the farthest corner.
	EXPECT_EQ(check_point_within_circle(xy(3, 4), xy(0, 0), 5), 1);
	EXPECT_EQ(check_point_within_circle(xy(3, 4.0001), xy(0, 0), 5), 0);

	// From the circle's own centre the angular radius is defined as pi; from distance 4 it is
	// asin(2 / 4) = pi / 6.
	EXPECT_EQ(angular_radius_of_circle(xy(1, 1), 2, xy(1, 1)), M_PI);
	EXPECT_NEAR(angular_radius_of_circle(xy(1, 1), 2, xy(5, 1)), M_PI / 6, 1e-15);
}

// Liang-Barsky: the part of the segment inside the box, as parameters t0 <= t1
static bool reference_clip(xy_t a, xy_t b, rect_t box, xy_t *ca, xy_t *cb)
{
	double t0 = 0, t1 = 1, d[2] = {b.x - a.x, b.y - a.y}, p0[2] = {a.x, a.y};
	double lo[2] = {box.p0.x, box.p0.y}, hi[2] = {box.p1.x, box.p1.y};
	for (int k = 0; k < 2; k++) {
		// A segment parallel to this pair of sides would divide by zero below; it is either
		// outside them altogether or not limited by them.
		if (d[k] == 0) {
			if (p0[k] < lo[k] || p0[k] > hi[k])
				return false;
			continue;
		}
		double ta = (lo[k] - p0[k]) / d[k], tb = (hi[k] - p0[k]) / d[k];
		// With a negative direction the segment meets the high side first, so the two parameters
		// trade places.
		if (ta > tb)
			std::swap(ta, tb);
		t0 = fmax(t0, ta);
		t1 = fmin(t1, tb);
	}
	// The entry lies after the exit, so the segment misses the box; ca and cb are then left unset.
	if (t0 > t1)
		return false;
	*ca = xy(a.x + t0 * d[0], a.y + t0 * d[1]);
	*cb = xy(a.x + t1 * d[0], a.y + t1 * d[1]);
	return true;
}

TEST(Clipping, SegmentToBoxAgainstParametricClipper)
{
	// The fixed seed makes the sequence repeatable, and a failing i identifies the segment.
	std::mt19937_64 rng(4);
	std::uniform_real_distribution<double> d(-3, 4);
	rect_t box = rect(xy(0, 0), xy(2, 1));
	int compared = 0;
	for (int i = 0; i < 100000; i++) {
		xy_t a = xy(d(rng), d(rng)), b = xy(d(rng), d(rng));
		if (i % 10 == 0)
			b.x = a.x;	// vertical
		if (i % 10 == 1)
			b.y = a.y;	// horizontal
		xy_t ra, rb, l1 = a, l2 = b;
		line_rect_clip(&l1, &l2, box);
		// whatever the segment, both ends end inside the box or on its border
		ASSERT_TRUE(check_point_within_box(l1, rect_add_margin(box, set_xy(1e-9))) && check_point_within_box(l2, rect_add_margin(box, set_xy(1e-9))));
		// Segments that miss the box, or barely touch it, have no well-defined clipped part to
		// compare; for them the bounds check above is enough. The miss must be tested first, since
		// ra and rb are not set in that case.
		if (!reference_clip(a, b, box, &ra, &rb) || hypot_xy(ra, rb) < 1e-6)
			continue;
		compared++;
		ASSERT_NEAR(l1.x, ra.x, 1e-9) << i;
		ASSERT_NEAR(l1.y, ra.y, 1e-9) << i;
		ASSERT_NEAR(l2.x, rb.x, 1e-9) << i;
		ASSERT_NEAR(l2.y, rb.y, 1e-9) << i;
	}
	// Guards against the loop passing because nearly every segment was skipped.
	EXPECT_GT(compared, 10000);

	xy_t l1 = xy(0.5, 0.2), l2 = xy(1.5, 0.8);
	line_rect_clip(&l1, &l2, box);
	EXPECT_TRUE(equal_xy(l1, xy(0.5, 0.2)) && equal_xy(l2, xy(1.5, 0.8)));	// inside: unchanged
	l1 = xy(0.7, 0.5), l2 = xy(0.7, 3);
	line_rect_clip(&l1, &l2, box);
	EXPECT_TRUE(equal_xy(l2, xy(0.7, 1)));	// vertical across the top: only y changes

	l1 = xy(-5, 5), l2 = xy(15, 5);
	// The box is 0 to 10 widened by 1 on every side, so x is cut at -1 and 11.
	border_clip(&l1, &l2, xy(10, 10), 1);
	EXPECT_TRUE(equal_xy(l1, xy(-1, 5)) && equal_xy(l2, xy(11, 5)));
}

TEST(Clipping, FarPlane)
{
	xyz_t p1 = xyz(0, 0, 1), p2 = xyz(2, 4, 3);
	EXPECT_EQ(plane_line_clip_far_z(&p1, &p2, 0), 1);
	EXPECT_TRUE(equal_xyz(p1, xyz(0, 0, 1)) && equal_xyz(p2, xyz(2, 4, 3)));
	// The part with z of at least 2 is kept. p1 moves halfway, (2 - 1) / (3 - 1) = 0.5, to (1, 2,
	// 2).
	EXPECT_EQ(plane_line_clip_far_z(&p1, &p2, 2), 1);
	EXPECT_TRUE(equal_xyz(p1, xyz(1, 2, 2)));
	EXPECT_TRUE(equal_xyz(p2, xyz(2, 4, 3)));
	// Now the second end is the one below the plane, so p2 moves and p1 would stay.
	p1 = xyz(0, 0, 5), p2 = xyz(4, 0, 1);
	EXPECT_EQ(plane_line_clip_far_z(&p1, &p2, 3), 1);
	EXPECT_TRUE(equal_xyz(p2, xyz(2, 0, 3)));
	// With both ends below the plane the call returns 0 and p1 keeps its value.
	p1 = xyz(0, 0, -1), p2 = xyz(1, 1, -2);
	EXPECT_EQ(plane_line_clip_far_z(&p1, &p2, 0), 0);
	EXPECT_TRUE(equal_xyz(p1, xyz(0, 0, -1)));
}
