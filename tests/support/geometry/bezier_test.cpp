/*
 * Builds cubic Bezier segments through a list of points and checks their control points, then
 * evaluates the curve by x. Evaluation depends on solving x(t) = x inside a segment, so the solver
 * is also checked by putting its t back into the cubic. The last test covers signed polygon area
 * and the weight of a pixel against a polygon.
 */
#include <gtest/gtest.h>
#include <cmath>
#include <cstdlib>
#include "support/geometry/bezier.h"
#include "support/geometry/misc.h"

static void expect_xy(xy_t got, xy_t want)
{
	EXPECT_NEAR(got.x, want.x, 1e-15);
	EXPECT_NEAR(got.y, want.y, 1e-15);
}

TEST(Bezier, TwoPointsMakeAStraightLine)
{
	xy_t pts[] = {{0, 0}, {3, 3}};
	// The array and its allocated size are handed over by address and used again by later calls;
	// the test frees the array once at the end.
	bezier_seg_t *s = NULL;
	size_t as = 0;
	ASSERT_EQ(xy_array_to_bezier_seg_array(pts, 2, &s, &as), 1);
	expect_xy(s[0].p1, xy(1, 1));
	expect_xy(s[0].p2, xy(2, 2));
	EXPECT_NEAR(bezier_seg_array_eval_x(s, 1, 1.5), 1.5, 1e-15);
	EXPECT_EQ(xy_array_to_bezier_seg_array(pts, 1, &s, &as), 0);
	free(s);
}

TEST(Bezier, ThreePointsAndEvaluation)
{
	// The first three points are evenly spaced in x; the fourth, 2 further on instead of 1, makes
	// the spacing uneven.
	xy_t pts[] = {{0, 0}, {1, 1}, {2, 0}, {4, 2}};
	bezier_seg_t *s = NULL;
	size_t as = 0;
	ASSERT_EQ(xy_array_to_bezier_seg_array(pts, 3, &s, &as), 2);
	// The slope at the middle point follows its neighbours, (0 - 0) / (2 - 0) = 0, so the control
	// points on both sides of it keep y = 1.
	expect_xy(s[0].p2, xy(2. / 3., 1));
	expect_xy(s[1].p1, xy(4. / 3., 1));
	// There is no extrapolation: x outside 0 to 2 gives NaN.
	EXPECT_TRUE(std::isnan(bezier_seg_array_eval_x(s, 2, -0.1)));
	EXPECT_TRUE(std::isnan(bezier_seg_array_eval_x(s, 2, 2.1)));
	EXPECT_NEAR(bezier_seg_array_eval_x(s, 2, 1.), 1., 1e-15);
	// uneven spacing: x(t) is no longer linear, the solved t must still land on x
	ASSERT_EQ(xy_array_to_bezier_seg_array(pts, 4, &s, &as), 3);
	for (int i = 0; i < 3; i++)
		for (double x : {0.1, 0.5, 0.9}) {
			const bezier_seg_t &g = s[i];
			// Here x is a fraction of the segment's width and X the actual coordinate. The solved
			// t goes through the Bernstein form below, which must return X.
			double X = g.p0.x + x * (g.p3.x - g.p0.x), t = bezier_seg_x_to_t(X, g), u = 1 - t;
			double xt = u * u * u * g.p0.x + 3 * u * u * t * g.p1.x + 3 * u * t * t * g.p2.x + t * t * t * g.p3.x;
			EXPECT_NEAR(xt, X, 1e-12) << i << " " << x;
		}
	EXPECT_NEAR(bezier_seg_array_eval_x(s, 3, 2.), 0., 1e-15);
	bezier_seg_array_flatten_slopes(s, 3);
	// Flattening gives each control point the y of its nearest end, so the slope is zero at both
	// ends.
	EXPECT_EQ(s[1].p1.y, s[1].p0.y);
	EXPECT_EQ(s[1].p2.y, s[1].p3.y);
	free(s);
}

TEST(Bezier, NoSegmentsOrNoWidthGiveNaN)
{
	EXPECT_TRUE(std::isnan(bezier_seg_array_eval_x(NULL, 0, 1.)));
	bezier_seg_t flat = {{1, 0}, {1, 0}, {1, 1}, {1, 1}};
	EXPECT_TRUE(std::isnan(bezier_seg_array_eval_x(&flat, 1, 1.)));
	EXPECT_TRUE(std::isnan(bezier_seg_x_to_t(1., flat)));
}

TEST(PolygonWeight, AreaAnglesAndCoverage)
{
	xy_t ccw[] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
	// With y pointing up these corners run counter-clockwise, and that order counts as negative
	// area.
	EXPECT_EQ(polygon_signed_area(ccw, 4), -1.);
	EXPECT_EQ(polygon_signed_area(ccw, 0), 0.);
	EXPECT_EQ(subtriangle_angle_approx(1, 1), 0.13185);
	EXPECT_TRUE(std::isnan(subtriangle_angle_approx(1, 0)));
	xy_t sq[] = {{-2, -2}, {2, -2}, {2, 2}, {-2, 2}};
	// The pixel is at least 1.7 from every edge, so its weight is nearly 1; fabs drops the sign
	// that comes from the winding order.
	EXPECT_NEAR(fabs(calc_sharp_polygon_pixel_weight(sq, 4, xy(0.3, -0.2))), 1., 0.02);
	EXPECT_NEAR(calc_sharp_polygon_pixel_weight(sq, 4, xy(10, 3)), 0., 1e-12);
	// a pixel on the line of an edge, outside the polygon, is still outside
	EXPECT_NEAR(calc_sharp_polygon_pixel_weight(sq, 4, xy(5, 2)), 0., 1e-12);
	EXPECT_EQ(calc_sharp_polygon_pixel_weight(sq, 0, xy(0, 0)), 0.);
}
