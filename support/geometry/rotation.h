// rotation.h: turning 2D and 3D points, the matching 3x3 matrix and the cross product.
// Angles are in radians. A positive angle turns x toward y about z, y toward z
// about x and z toward x about y. A precomputed 2D rotation is an xy_t holding
// (cos th, sin th); the three-axis rotations take the cosines and sines of the
// angles about x, y and z as two xyz_t. rotate_zxy turns about z, then x, then y,
// and rotation_matrix_zxy gives the matrix that does the same in one product:
//	xyz_matrix_t m = rotation_matrix_zxy(angles);
//	xyz_t q = rotate_pt_matrix(p, m);	// the same as rotate_zxy(p, angles)
#pragma once
#include "support/general/xyz.h"

// 2D
xy_t rotate_xy2(xy_t p, double th);
xy_t rotate_xy2_pre(xy_t p, xy_t cs);	// cs = (cos th, sin th)
xy_t rotate_xy2_pre_around_point(xy_t p, xy_t c, xy_t cs);	// about the centre c

// 3D about one axis
xyz_t rotate_xy(xyz_t p, double th);	// about z; z unchanged
xyz_t rotate_z_pre(xyz_t p, double cos_th, double sin_th);
xyz_t rotate_x_pre(xyz_t p, double cos_th, double sin_th);
xyz_t rotate_y_pre(xyz_t p, double cos_th, double sin_th);

// 3D about the three axes, z first, then x, then y
xyz_t rotate_zxy(xyz_t p, xyz_t angles);
xyz_t rotate_zxy_pre(xyz_t p, xyz_t cosines, xyz_t sines);
xyz_matrix_t rotation_matrix_zxy(xyz_t angles);
xyz_t rotate_pt_matrix(xyz_t p, xyz_matrix_t m);	// m . p, m's rows dotted with p

xyz_t cross_product_xyz(xyz_t a, xyz_t b);
