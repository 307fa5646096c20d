// distance.h: Euclidean distances in 2D and 3D.
// The _d_ forms measure one vector, the others the difference of two points;
// the forms ending in 2 return the square and take no root.
#pragma once
#include "support/general/xyz.h"

double hypot_xy(xy_t a, xy_t b);
double hypot_xy2(xy_t a, xy_t b);
double hypot_d_xy(xy_t d);
double hypot_d_xy2(xy_t d);
double hypot_xyz(xyz_t a, xyz_t b);
double hypot_xyz2(xyz_t a, xyz_t b);
double hypot_d_xyz(xyz_t d);
double hypot_d_xyz2(xyz_t d);
int fphypot(int x, int y);	// integer sqrt(x^2 + y^2) by isqrt_d1i, saturated to INT32_MAX
xy_t set_new_distance_from_point(xy_t p, xy_t c, double ratio);	// p moved along the ray from c to ratio times its distance
