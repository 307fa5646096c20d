/*
 * Checks the pull between bodies and the time step that turns acceleration into motion, in two and
 * three dimensions.
 */
#include <gtest/gtest.h>
#include <cmath>
#include "support/math/physics.h"

TEST(Physics, InverseSquarePull)
{
	// Starts nonzero to show that the pull is added to the acceleration already there.
	xy_t acc = xy(1., 0.);
	xy_t r = add_body_force_xy(&acc, xy(0., 0.), xy(0., 2.), 8.);	// 8 / 2^2 = 2 toward +y
	EXPECT_DOUBLE_EQ(acc.x, 1.);
	EXPECT_DOUBLE_EQ(acc.y, 2.);
	EXPECT_EQ(r.y, acc.y);

	xyz_t a3 = xyz(0., 0., 0.);
	add_body_force_xyz(&a3, xyz(1., 1., 1.), xyz(1., 1., -2.), 9.);	// 9 / 3^2 = 1 toward -z
	EXPECT_DOUBLE_EQ(a3.z, -1.);
	EXPECT_EQ(a3.x, 0.);
}

TEST(Physics, SemiImplicitEulerStep)
{
	xy_t pos = xy(1., 2.), vel = xy(3., -1.);
	physical_integration_xy(&pos, &vel, xy(0., 0.), 0.5);
	EXPECT_DOUBLE_EQ(pos.x, 2.5);
	EXPECT_DOUBLE_EQ(pos.y, 1.5);

	// the position moves with the velocity already updated by this step's acceleration
	xyz_t p = xyz(0., 0., 0.), v = xyz(1., 0., 0.);
	// Velocity first: 1 + 2 * 0.5 = 2, then position 2 * 0.5 = 1. Moving with the old velocity
	// would give 0.5.
	xyz_t r = physical_integration_xyz(&p, &v, xyz(2., 0., 4.), 0.5);
	EXPECT_DOUBLE_EQ(v.x, 2.);
	EXPECT_DOUBLE_EQ(v.z, 2.);
	EXPECT_DOUBLE_EQ(p.x, 1.);
	EXPECT_DOUBLE_EQ(p.z, 1.);
	EXPECT_EQ(r.x, p.x);
}
