// rotation.cpp: see the header.
#include "support/geometry/rotation.h"

#include <cmath>

// cs must have length 1, because any other length scales the point as well as turning it. With p =
// (1, 0) and cs = (0, 1), a quarter turn, the result is (0, 1).
xy_t rotate_xy2_pre(xy_t p, xy_t cs)
{
	return xy(cs.x * p.x - cs.y * p.y, cs.x * p.y + cs.y * p.x);
}

xy_t rotate_xy2(xy_t p, double th)
{
	return rotate_xy2_pre(p, xy(cos(th), sin(th)));
}

xy_t rotate_xy2_pre_around_point(xy_t p, xy_t c, xy_t cs)
{
	return add_xy(c, rotate_xy2_pre(sub_xy(p, c), cs));
}

xyz_t rotate_z_pre(xyz_t p, double cos_th, double sin_th)
{
	return xyz(cos_th * p.x - sin_th * p.y, cos_th * p.y + sin_th * p.x, p.z);
}

xyz_t rotate_xy(xyz_t p, double th)
{
	return rotate_z_pre(p, cos(th), sin(th));
}

xyz_t rotate_x_pre(xyz_t p, double cos_th, double sin_th)
{
	return xyz(p.x, cos_th * p.y - sin_th * p.z, cos_th * p.z + sin_th * p.y);
}

// The minus sign sits in the z row here, because a positive angle turns z toward x: (0, 0, 1) with
// cosine 0 and sine 1 gives (1, 0, 0).
xyz_t rotate_y_pre(xyz_t p, double cos_th, double sin_th)
{
	return xyz(cos_th * p.x + sin_th * p.z, p.y, cos_th * p.z - sin_th * p.x);
}

xyz_t rotate_zxy_pre(xyz_t p, xyz_t cosines, xyz_t sines)
{
	// Turns about different axes do not commute, so each step must take the previous step's output
	// in this order to agree with rotation_matrix_zxy.
	p = rotate_z_pre(p, cosines.z, sines.z);
	p = rotate_x_pre(p, cosines.x, sines.x);
	return rotate_y_pre(p, cosines.y, sines.y);
}

xyz_t rotate_zxy(xyz_t p, xyz_t angles)
{
	return rotate_zxy_pre(p, xyz(cos(angles.x), cos(angles.y), cos(angles.z)), xyz(sin(angles.x), sin(angles.y), sin(angles.z)));
}

// The matrix applied last (about y) stands leftmost, so M p = Ry (Rx (Rz p)).
xyz_matrix_t rotation_matrix_zxy(xyz_t angles)
{
	double cx = cos(angles.x), sx = sin(angles.x);
	double cy = cos(angles.y), sy = sin(angles.y);
	double cz = cos(angles.z), sz = sin(angles.z);
	// Each xyz is one row, with the same coefficients that rotate_z_pre applies to x, y and z.
	xyz_matrix_t rz = matrix_xyz(xyz(cz, -sz, 0.), xyz(sz, cz, 0.), xyz(0., 0., 1.));
	xyz_matrix_t rx = matrix_xyz(xyz(1., 0., 0.), xyz(0., cx, -sx), xyz(0., sx, cx));
	xyz_matrix_t ry = matrix_xyz(xyz(cy, 0., sy), xyz(0., 1., 0.), xyz(-sy, 0., cy));
	xyz_matrix_t m = matrix_xyz(xyz(1., 0., 0.), xyz(0., 1., 0.), xyz(0., 0., 1.));
	m = matrices_mul(m, ry);
	m = matrices_mul(m, rx);
	return matrices_mul(m, rz);
}

xyz_t rotate_pt_matrix(xyz_t p, xyz_matrix_t m)
{
	return xyz(dot_xyz_rows(m.x, p), dot_xyz_rows(m.y, p), dot_xyz_rows(m.z, p));
}

// Swapping a and b negates the result, and parallel inputs give zero.
xyz_t cross_product_xyz(xyz_t a, xyz_t b)
{
	return xyz(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}
