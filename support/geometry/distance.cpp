// distance.cpp: see the header.
#include "support/geometry/distance.h"
#include "support/approximations/fixed_point.h"

#include <cmath>
#include <cstdint>

double hypot_d_xy2(xy_t d) { return d.x * d.x + d.y * d.y; }
double hypot_d_xy(xy_t d) { return sqrt(hypot_d_xy2(d)); }
double hypot_xy2(xy_t a, xy_t b) { return hypot_d_xy2(sub_xy(a, b)); }
double hypot_xy(xy_t a, xy_t b) { return hypot_d_xy(sub_xy(a, b)); }
double hypot_d_xyz2(xyz_t d) { return d.x * d.x + d.y * d.y + d.z * d.z; }
double hypot_d_xyz(xyz_t d) { return sqrt(hypot_d_xyz2(d)); }
double hypot_xyz2(xyz_t a, xyz_t b) { return hypot_d_xyz2(sub_xyz(a, b)); }
double hypot_xyz(xyz_t a, xyz_t b) { return hypot_d_xyz(sub_xyz(a, b)); }

int fphypot(int x, int y)
{
	// the sum fits in 64 bits for any two ints; its root may not fit in an int
	uint32 r = isqrt_d1i((uint64) ((int64) x * x) + (uint64) ((int64) y * y));
	return r > INT32_MAX ? INT32_MAX : (int) r;
}

xy_t set_new_distance_from_point(xy_t p, xy_t c, double ratio)
{
	return add_xy(c, mul_xy(set_xy(ratio), sub_xy(p, c)));
}
