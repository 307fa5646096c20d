// physics.cpp: see the header.
#include "support/math/physics.h"

#include <cmath>

// (other - pos) has length d, so scaling it by k/d^3 gives magnitude k/d^2
xy_t add_body_force_xy(xy_t *acc, xy_t pos, xy_t other, double k)
{
	xy_t d = sub_xy(other, pos);
	double dist = sqrt(d.x * d.x + d.y * d.y);
	// With k = 8 and other 2 away along x, f = 8/8 = 1 and the pull added is (2, 0), which is
	// 8/2^2.
	double f = k / (dist * dist * dist);
	*acc = add_xy(*acc, xy(d.x * f, d.y * f));
	return *acc;
}

xyz_t add_body_force_xyz(xyz_t *acc, xyz_t pos, xyz_t other, double k)
{
	xyz_t d = sub_xyz(other, pos);
	double dist = sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
	double f = k / (dist * dist * dist);
	*acc = add_xyz(*acc, xyz(d.x * f, d.y * f, d.z * f));
	return *acc;
}

// From pos 0, vel 1, acc 2 and dt 0.5, vel becomes 2 and pos 1; the old velocity would give 0.5.
xy_t physical_integration_xy(xy_t *pos, xy_t *vel, xy_t acc, double dt)
{
	*vel = add_xy(*vel, xy(acc.x * dt, acc.y * dt));
	*pos = add_xy(*pos, xy(vel->x * dt, vel->y * dt));
	return *pos;
}

// With several bodies, sum every acceleration before moving one, or later sums mix old and new
// positions.
xyz_t physical_integration_xyz(xyz_t *pos, xyz_t *vel, xyz_t acc, double dt)
{
	*vel = add_xyz(*vel, xyz(acc.x * dt, acc.y * dt, acc.z * dt));
	*pos = add_xyz(*pos, xyz(vel->x * dt, vel->y * dt, vel->z * dt));
	return *pos;
}
