#include <gtest/gtest.h>
#include <cmath>
#include "support/geometry/misc.h"
#include "support/geometry/intersection.h"

TEST(Triangle, IncircleAndDilation)
{
	triangle_t t = triangle(xy_t{0, 0}, xy_t{1, 0}, xy_t{0, 1});
	EXPECT_NEAR(triangle_find_incircle_radius(t), 1. - sqrt(2.) / 2., 1e-15);

	triangle_t same = triangle_dilate(t, 0.);
	EXPECT_DOUBLE_EQ(same.b.x, 1.);
	EXPECT_DOUBLE_EQ(same.c.y, 1.);

	// every side moves by exactly d, outward and inward
	for (double d : {0.25, -0.1}) {
		triangle_t g = triangle_dilate(t, d);
		xy_t ic = triangle_find_incentre(t);
		double r = triangle_find_incircle_radius(t);
		EXPECT_NEAR(point_line_distance(g.a, g.b, ic), r + d, 1e-12) << d;
		EXPECT_NEAR(point_line_distance(g.b, g.c, ic), r + d, 1e-12) << d;
		EXPECT_NEAR(point_line_distance(g.c, g.a, ic), r + d, 1e-12) << d;
	}

	// a flat triangle has no incircle and stays as it is
	triangle_t flat = triangle(xy_t{0, 0}, xy_t{1, 0}, xy_t{2, 0});
	EXPECT_DOUBLE_EQ(triangle_dilate(flat, 1.).c.x, 2.);
}
