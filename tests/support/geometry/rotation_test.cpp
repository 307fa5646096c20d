/*
 * Checks the rotation helpers on quarter turns, whose results can be read off the axes, and on one
 * arbitrary rotation done both step by step and through a matrix, which must agree. Turning about
 * a centre and the cross product are checked on small numbers.
 */
#include <gtest/gtest.h>
#include <cmath>
#include "support/geometry/rotation.h"

TEST(Rotation, QuarterTurnsFollowTheAxisConvention)
{
	double q = M_PI / 2.;
	xy_t p = rotate_xy2(xy(1., 0.), q);
	// The cosine of M_PI / 2. comes out near 6e-17 rather than 0, hence the tolerance.
	EXPECT_NEAR(p.x, 0., 1e-15);
	EXPECT_NEAR(p.y, 1., 1e-15);

	// x toward y about z, y toward z about x, z toward x about y
	struct { xyz_t angles, p, expected; const char *what; } cases[] = {
		{{0, 0, q}, {1, 0, 0}, {0, 1, 0}, "about z"},
		{{q, 0, 0}, {0, 1, 0}, {0, 0, 1}, "about x"},
		{{0, q, 0}, {0, 0, 1}, {1, 0, 0}, "about y"},
		{{q, 0, q}, {1, 0, 0}, {0, 0, 1}, "z first, then x"},
	};
	for (auto &c : cases)
	{
		xyz_t r = rotate_zxy(c.p, c.angles);
		EXPECT_NEAR(r.x, c.expected.x, 1e-15) << c.what;
		EXPECT_NEAR(r.y, c.expected.y, 1e-15) << c.what;
		EXPECT_NEAR(r.z, c.expected.z, 1e-15) << c.what;
	}
}

TEST(Rotation, MatrixMatchesTheStepByStepRotation)
{
	xyz_t angles = xyz(0.3, -1.1, 2.4), p = xyz(1.5, -0.25, 0.75);
	xyz_t a = rotate_zxy(p, angles);
	xyz_t b = rotate_pt_matrix(p, rotation_matrix_zxy(angles));
	EXPECT_NEAR(a.x, b.x, 1e-14);
	EXPECT_NEAR(a.y, b.y, 1e-14);
	EXPECT_NEAR(a.z, b.z, 1e-14);
	// a rotation keeps the length
	EXPECT_NEAR(a.x * a.x + a.y * a.y + a.z * a.z, p.x * p.x + p.y * p.y + p.z * p.z, 1e-14);
}

TEST(Rotation, AroundAPointAndCrossProduct)
{
	// Taking off the centre (2, 1) leaves (1, 0); the quarter turn makes that (0, 1), and adding
	// the centre back gives (2, 2).
	xy_t r = rotate_xy2_pre_around_point(xy(3., 1.), xy(2., 1.), xy(0., 1.));	// cosine 0, sine 1: a quarter turn
	EXPECT_NEAR(r.x, 2., 1e-15);
	EXPECT_NEAR(r.y, 2., 1e-15);

	xyz_t z = cross_product_xyz(xyz(1, 0, 0), xyz(0, 1, 0));
	EXPECT_EQ(z.x, 0.);
	EXPECT_EQ(z.y, 0.);
	EXPECT_EQ(z.z, 1.);
	xyz_t c = cross_product_xyz(xyz(1, 2, 3), xyz(4, 5, 6));
	EXPECT_EQ(c.x, -3.);
	EXPECT_EQ(c.y, 6.);
	EXPECT_EQ(c.z, -3.);
}
