// xyz.h: the small vector value types and their per-component arithmetic.
// xy_t (doubles) carries world coordinates, sizes and offsets; xyi_t (int32)
// pixel positions and dimensions; xyf_t is the float twin of xy_t; xyz_t a 3D
// vector; xyz_matrix_t a 3x3 matrix stored as three xyz_t rows.
// Everything is passed and returned by value; an all-zero value is the zero
// vector. A function's suffix names its type: add_xy, mul_xyi, min_xyz.
// Nothing here allocates, fails or prints.
// NaN components: is0_ and equal_ answer 0 for them, isnan_ answers 1, sign_
// gives NaN back, and min_/max_ follow fmin/fmax (the number wins over NaN).
// inv_xyi gives 0 for a zero component (instead of an undefined conversion).
// The double-double vector xyq_t lives in xyq.h.
#pragma once
#include <cmath>
#include "support/general/int_types.h"
#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

struct xy_t { double x, y; };
struct xyf_t { float x, y; };
struct xyz_t { double x, y, z; };
struct xyi_t { int32 x, y; };
struct xyz_matrix_t { xyz_t x, y, z; };	// rows

// Constructors and splats
static inline xy_t xy(double x, double y) { return xy_t{x, y}; }
static inline xyf_t xyf(float x, float y) { return xyf_t{x, y}; }
static inline xyz_t xyz(double x, double y, double z) { return xyz_t{x, y, z}; }
static inline xyi_t xyi(int32 x, int32 y) { return xyi_t{x, y}; }
static inline xyz_matrix_t matrix_xyz(xyz_t x, xyz_t y, xyz_t z) { return xyz_matrix_t{x, y, z}; }
static inline xy_t set_xy(double v) { return xy_t{v, v}; }
static inline xyf_t set_xyf(float v) { return xyf_t{v, v}; }
static inline xyz_t set_xyz(double v) { return xyz_t{v, v, v}; }
static inline xyi_t set_xyi(int32 v) { return xyi_t{v, v}; }

// Conversions
static inline void xy_to_v(xy_t v, double *x, double *y) { *x = v.x; *y = v.y; }
static inline void xyz_to_v(xyz_t v, double *x, double *y, double *z) { *x = v.x; *y = v.y; *z = v.z; }
static inline void xyi_to_v(xyi_t v, int32 *x, int32 *y) { *x = v.x; *y = v.y; }
static inline xy_t xyf_to_xy(xyf_t v) { return xy_t{v.x, v.y}; }
static inline xyf_t xy_to_xyf(xy_t v) { return xyf_t{(float) v.x, (float) v.y}; }
static inline xy_t xyz_to_xy(xyz_t v) { return xy_t{v.x, v.y}; }
static inline xyz_t xy_to_xyz(xy_t v) { return xyz_t{v.x, v.y, 0.}; }
static inline xyz_t xyi_to_xyz(xyi_t v) { return xyz_t{(double) v.x, (double) v.y, 0.}; }
static inline xy_t xyi_to_xy(xyi_t v) { return xy_t{(double) v.x, (double) v.y}; }
static inline xyi_t xy_to_xyi(xy_t v) { return xyi_t{(int32) v.x, (int32) v.y}; }	// truncates toward zero

// Tests, each 0 or 1
static inline int is0_xy(xy_t v) { return v.x == 0. && v.y == 0.; }
static inline int is0_xyz(xyz_t v) { return v.x == 0. && v.y == 0. && v.z == 0.; }
static inline int is0_xyi(xyi_t v) { return v.x == 0 && v.y == 0; }
static inline int equal_xy(xy_t a, xy_t b) { return a.x == b.x && a.y == b.y; }
static inline int equal_xyz(xyz_t a, xyz_t b) { return a.x == b.x && a.y == b.y && a.z == b.z; }
static inline int equal_xyi(xyi_t a, xyi_t b) { return a.x == b.x && a.y == b.y; }
static inline int isnan_xy(xy_t v) { return std::isnan(v.x) || std::isnan(v.y); }
static inline int isnan_xyz(xyz_t v) { return std::isnan(v.x) || std::isnan(v.y) || std::isnan(v.z); }
static inline int isfinite_xy(xy_t v) { return std::isfinite(v.x) && std::isfinite(v.y); }
static inline int isfinite_xyz(xyz_t v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// Distance in ulps between two doubles, of any signs: each bit pattern is mapped
// to an unsigned number that grows with the value (-0 and +0 both land on 2^63),
// and the difference is taken in unsigned arithmetic, so 1.0 and -1.0 are far apart.
// The result saturates at INT64_MAX.
static inline uint64 ordered_ulp_distance(double a, double b)
{
	uint64 ua, ub;
	__builtin_memcpy(&ua, &a, 8);
	__builtin_memcpy(&ub, &b, 8);
	ua = (ua >> 63) ? 0x8000000000000000ULL - (ua & 0x7FFFFFFFFFFFFFFFULL) : ua + 0x8000000000000000ULL;
	ub = (ub >> 63) ? 0x8000000000000000ULL - (ub & 0x7FFFFFFFFFFFFFFFULL) : ub + 0x8000000000000000ULL;
	return ua > ub ? ua - ub : ub - ua;
}

// 1 when both components are less than max_diff ulps apart
static inline int equal_ulp_xy(xy_t a, xy_t b, int64 max_diff)
{
	uint64 dx = ordered_ulp_distance(a.x, b.x), dy = ordered_ulp_distance(a.y, b.y);
	uint64 d = dx > dy ? dx : dy;
	return max_diff > 0 && d < (uint64) max_diff;
}

static inline xyi_t cmp_ge_xyi(xyi_t a, xyi_t b) { return xyi_t{a.x >= b.x, a.y >= b.y}; }

// Per-component arithmetic
static inline xy_t add_xy(xy_t a, xy_t b) { return xy_t{a.x + b.x, a.y + b.y}; }
static inline xyf_t add_xyf(xyf_t a, xyf_t b) { return xyf_t{a.x + b.x, a.y + b.y}; }
static inline xyz_t add_xyz(xyz_t a, xyz_t b) { return xyz_t{a.x + b.x, a.y + b.y, a.z + b.z}; }
static inline xyi_t add_xyi(xyi_t a, xyi_t b) { return xyi_t{(int32) ((uint32) a.x + (uint32) b.x), (int32) ((uint32) a.y + (uint32) b.y)}; }	// wraps

static inline xy_t sub_xy(xy_t a, xy_t b) { return xy_t{a.x - b.x, a.y - b.y}; }
static inline xyf_t sub_xyf(xyf_t a, xyf_t b) { return xyf_t{a.x - b.x, a.y - b.y}; }
static inline xyz_t sub_xyz(xyz_t a, xyz_t b) { return xyz_t{a.x - b.x, a.y - b.y, a.z - b.z}; }
static inline xyi_t sub_xyi(xyi_t a, xyi_t b) { return xyi_t{(int32) ((uint32) a.x - (uint32) b.x), (int32) ((uint32) a.y - (uint32) b.y)}; }

static inline xy_t mul_xy(xy_t a, xy_t b) { return xy_t{a.x * b.x, a.y * b.y}; }
static inline xyf_t mul_xyf(xyf_t a, xyf_t b) { return xyf_t{a.x * b.x, a.y * b.y}; }
static inline xyz_t mul_xyz(xyz_t a, xyz_t b) { return xyz_t{a.x * b.x, a.y * b.y, a.z * b.z}; }
static inline xyi_t mul_xyi(xyi_t a, xyi_t b) { return xyi_t{(int32) ((uint32) a.x * (uint32) b.x), (int32) ((uint32) a.y * (uint32) b.y)}; }

static inline xy_t div_xy(xy_t a, xy_t b) { return xy_t{a.x / b.x, a.y / b.y}; }
static inline xyz_t div_xyz(xyz_t a, xyz_t b) { return xyz_t{a.x / b.x, a.y / b.y, a.z / b.z}; }
static inline xyi_t div_xyi(xyi_t a, xyi_t b) { return xyi_t{a.x / b.x, a.y / b.y}; }	// truncates toward zero
static inline xy_t div_xy_0(xy_t a, xy_t b) { return xy_t{b.x == 0. ? 0. : a.x / b.x, b.y == 0. ? 0. : a.y / b.y}; }
static inline xyi_t div_round_up_xyi(xyi_t a, xyi_t b) { return xyi_t{(int32) (((int64) a.x + b.x - 1) / b.x), (int32) (((int64) a.y + b.y - 1) / b.y)}; }	// (a + b - 1) / b without overflow in the sum

// Single-precision division through the reciprocal estimate and one Newton step;
// may differ from a/b in the last bits
static inline float div_f_rcp_newton(float a, float b)
{
#if defined(__x86_64__) || defined(__i386__)
	float r = _mm_cvtss_f32(_mm_rcp_ss(_mm_set_ss(b)));
#else
	float r = 1.f / b;
#endif
	float q0 = a * r;
	return q0 + (a - b * q0) * r;
}
static inline xyf_t div_xyf(xyf_t a, xyf_t b) { return xyf_t{div_f_rcp_newton(a.x, b.x), div_f_rcp_newton(a.y, b.y)}; }

static inline xy_t neg_xy(xy_t v) { return xy_t{-v.x, -v.y}; }
static inline xyz_t neg_xyz(xyz_t v) { return xyz_t{-v.x, -v.y, -v.z}; }
static inline xyi_t neg_xyi(xyi_t v) { return xyi_t{(int32) (0u - (uint32) v.x), (int32) (0u - (uint32) v.y)}; }

static inline xy_t inv_xy(xy_t v) { return xy_t{1. / v.x, 1. / v.y}; }
static inline xyz_t inv_xyz(xyz_t v) { return xyz_t{1. / v.x, 1. / v.y, 1. / v.z}; }
static inline int32 inv_i32_trunc(int32 v) { return (v == 1 || v == -1) ? v : 0; }	// 1.0/v truncated; 0 for v = 0
static inline xyi_t inv_xyi(xyi_t v) { return xyi_t{inv_i32_trunc(v.x), inv_i32_trunc(v.y)}; }

static inline xy_t abs_xy(xy_t v) { return xy_t{std::fabs(v.x), std::fabs(v.y)}; }
static inline xyf_t abs_xyf(xyf_t v) { return xyf_t{std::fabs(v.x), std::fabs(v.y)}; }
static inline xyz_t abs_xyz(xyz_t v) { return xyz_t{std::fabs(v.x), std::fabs(v.y), std::fabs(v.z)}; }

static inline double sign_d_xyz(double v) { return v > 0. ? 1. : v < 0. ? -1. : v == 0. ? 0. : v; }
static inline xy_t sign_xy(xy_t v) { return xy_t{sign_d_xyz(v.x), sign_d_xyz(v.y)}; }
static inline xyz_t sign_xyz(xyz_t v) { return xyz_t{sign_d_xyz(v.x), sign_d_xyz(v.y), sign_d_xyz(v.z)}; }

static inline xy_t min_xy(xy_t a, xy_t b) { return xy_t{std::fmin(a.x, b.x), std::fmin(a.y, b.y)}; }
static inline xy_t max_xy(xy_t a, xy_t b) { return xy_t{std::fmax(a.x, b.x), std::fmax(a.y, b.y)}; }
static inline xyz_t min_xyz(xyz_t a, xyz_t b) { return xyz_t{std::fmin(a.x, b.x), std::fmin(a.y, b.y), std::fmin(a.z, b.z)}; }
static inline xyz_t max_xyz(xyz_t a, xyz_t b) { return xyz_t{std::fmax(a.x, b.x), std::fmax(a.y, b.y), std::fmax(a.z, b.z)}; }
static inline xyi_t min_xyi(xyi_t a, xyi_t b) { return xyi_t{a.x < b.x ? a.x : b.x, a.y < b.y ? a.y : b.y}; }
static inline xyi_t max_xyi(xyi_t a, xyi_t b) { return xyi_t{a.x > b.x ? a.x : b.x, a.y > b.y ? a.y : b.y}; }

// a * b + c, a product then a sum (never fused)
static inline xy_t mad_xy(xy_t a, xy_t b, xy_t c) { return add_xy(mul_xy(a, b), c); }
static inline xyz_t mad_xyz(xyz_t a, xyz_t b, xyz_t c) { return add_xyz(mul_xyz(a, b), c); }
static inline xyi_t mad_xyi(xyi_t a, xyi_t b, xyi_t c) { return add_xyi(mul_xyi(a, b), c); }

// A scalar function applied to each component
static inline xy_t func1_xy(xy_t v, double (*f)(double)) { return xy_t{f(v.x), f(v.y)}; }
static inline xyf_t func1_xyf(xyf_t v, float (*f)(float)) { return xyf_t{f(v.x), f(v.y)}; }
static inline xyz_t func1_xyz(xyz_t v, double (*f)(double)) { return xyz_t{f(v.x), f(v.y), f(v.z)}; }
static inline xyi_t func1_xyi(xyi_t v, int32 (*f)(int32)) { return xyi_t{f(v.x), f(v.y)}; }
static inline xy_t func2_xy(xy_t a, xy_t b, double (*f)(double, double)) { return xy_t{f(a.x, b.x), f(a.y, b.y)}; }
static inline xyz_t func2_xyz(xyz_t a, xyz_t b, double (*f)(double, double)) { return xyz_t{f(a.x, b.x), f(a.y, b.y), f(a.z, b.z)}; }
static inline xyi_t func2_xyi(xyi_t a, xyi_t b, int32 (*f)(int32, int32)) { return xyi_t{f(a.x, b.x), f(a.y, b.y)}; }
static inline xy_t func3_xy(xy_t a, xy_t b, xy_t c, double (*f)(double, double, double)) { return xy_t{f(a.x, b.x, c.x), f(a.y, b.y, c.y)}; }
static inline xyz_t func3_xyz(xyz_t a, xyz_t b, xyz_t c, double (*f)(double, double, double)) { return xyz_t{f(a.x, b.x, c.x), f(a.y, b.y, c.y), f(a.z, b.z, c.z)}; }
static inline xyi_t func3_xyi(xyi_t a, xyi_t b, xyi_t c, int32 (*f)(int32, int32, int32)) { return xyi_t{f(a.x, b.x, c.x), f(a.y, b.y, c.y)}; }

// Single components
static inline xy_t neg_x(xy_t v) { return xy_t{-v.x, v.y}; }
static inline xy_t neg_y(xy_t v) { return xy_t{v.x, -v.y}; }
static inline xyz_t neg_x_xyz(xyz_t v) { return xyz_t{-v.x, v.y, v.z}; }
static inline xyz_t neg_y_xyz(xyz_t v) { return xyz_t{v.x, -v.y, v.z}; }
static inline xyz_t neg_z_xyz(xyz_t v) { return xyz_t{v.x, v.y, -v.z}; }

// Shifts by n in 0..31; rshift keeps the sign, ceil_rshift rounds toward +infinity
static inline xyi_t lshift_xyi(xyi_t v, int n) { return xyi_t{(int32) ((uint32) v.x << n), (int32) ((uint32) v.y << n)}; }
static inline xyi_t rshift_xyi(xyi_t v, int n) { return xyi_t{v.x >> n, v.y >> n}; }
static inline int32 ceil_rshift_i32(int32 c, int n) { return (c >> n) + ((c & (int32) ((1u << n) - 1u)) != 0); }
static inline xyi_t ceil_rshift_xyi(xyi_t v, int n) { return xyi_t{ceil_rshift_i32(v.x, n), ceil_rshift_i32(v.y, n)}; }
static inline xyi_t and_xyi(xyi_t v, int mask) { return xyi_t{v.x & mask, v.y & mask}; }

static inline double min_of_xy(xy_t v) { return std::fmin(v.x, v.y); }
static inline double max_of_xy(xy_t v) { return std::fmax(v.x, v.y); }
static inline double min_of_xyz(xyz_t v) { return std::fmin(std::fmin(v.x, v.y), v.z); }
static inline double max_of_xyz(xyz_t v) { return std::fmax(std::fmax(v.x, v.y), v.z); }
static inline int32 min_of_xyi(xyi_t v) { return v.x < v.y ? v.x : v.y; }
static inline int32 max_of_xyi(xyi_t v) { return v.x > v.y ? v.x : v.y; }
static inline double mul_x_by_y_xy(xy_t v) { return v.x * v.y; }
static inline int32 mul_x_by_y_xyi(xyi_t v) { return (int32) ((uint32) v.x * (uint32) v.y); }	// pixel count of a dimension, int32 product
static inline double div_x_by_y_xy(xy_t v) { return v.x / v.y; }
static inline double div_y_by_x_xy(xy_t v) { return v.y / v.x; }
static inline xy_t swap_xy(xy_t v) { return xy_t{v.y, v.x}; }
static inline double get_xyz_index(xyz_t v, int i) { return i == 0 ? v.x : i == 1 ? v.y : i == 2 ? v.z : 0.; }	// 0 for any other i

// Through pointers: afterwards a holds the per-component minima and b the maxima
static inline void minmax_double(double *a, double *b)
{
	if (*a > *b) { double t = *a; *a = *b; *b = t; }
}
static inline void minmax_i32(int32 *a, int32 *b)
{
	if (*a > *b) { int32 t = *a; *a = *b; *b = t; }
}
static inline void minmax_xy(xy_t *a, xy_t *b) { minmax_double(&a->x, &b->x); minmax_double(&a->y, &b->y); }
static inline void minmax_xyz(xyz_t *a, xyz_t *b) { minmax_double(&a->x, &b->x); minmax_double(&a->y, &b->y); minmax_double(&a->z, &b->z); }
static inline void minmax_xyi(xyi_t *a, xyi_t *b) { minmax_i32(&a->x, &b->x); minmax_i32(&a->y, &b->y); }

// Matrices as three rows: product a x b, and {v . m.x, v . m.y, v . m.z}
static inline double dot_xyz_rows(xyz_t a, xyz_t b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
static inline xyz_t matrix_mul(xyz_t v, xyz_matrix_t m) { return xyz_t{dot_xyz_rows(v, m.x), dot_xyz_rows(v, m.y), dot_xyz_rows(v, m.z)}; }
static inline xyz_matrix_t matrices_mul(xyz_matrix_t a, xyz_matrix_t b)
{
	xyz_t bc0 = xyz(b.x.x, b.y.x, b.z.x), bc1 = xyz(b.x.y, b.y.y, b.z.y), bc2 = xyz(b.x.z, b.y.z, b.z.z);	// columns of b
	xyz_matrix_t r;
	r.x = xyz(dot_xyz_rows(a.x, bc0), dot_xyz_rows(a.x, bc1), dot_xyz_rows(a.x, bc2));
	r.y = xyz(dot_xyz_rows(a.y, bc0), dot_xyz_rows(a.y, bc1), dot_xyz_rows(a.y, bc2));
	r.z = xyz(dot_xyz_rows(a.z, bc0), dot_xyz_rows(a.z, bc1), dot_xyz_rows(a.z, bc2));
	return r;
}
