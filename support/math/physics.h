// physics.h: point masses in 2D and 3D under inverse-square attraction.
// Sum the pull of every other body into an acceleration, then take one
// semi-implicit Euler step (velocity first, then position with the new velocity):
//	xy_t acc = xy(0., 0.);
//	for (each other body o) add_body_force_xy(&acc, pos, o, k);
//	physical_integration_xy(&pos, &vel, acc, dt);
// Coincident points give an infinite or NaN acceleration.
#pragma once
#include "support/general/xyz.h"

xy_t add_body_force_xy(xy_t *acc, xy_t pos, xy_t other, double k);	// *acc += k/d^2 toward other; returns *acc
xyz_t add_body_force_xyz(xyz_t *acc, xyz_t pos, xyz_t other, double k);
xy_t physical_integration_xy(xy_t *pos, xy_t *vel, xy_t acc, double dt);	// returns the new *pos
xyz_t physical_integration_xyz(xyz_t *pos, xyz_t *vel, xyz_t acc, double dt);
