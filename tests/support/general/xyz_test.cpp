/*
 * Pins the exact results of small vector helpers, with integer and double operations in separate
 * tables of got and want values. The calls run while a table is being initialised, and the loop
 * after it then compares whole vectors and prints the name of a failing row. Separate tests cover
 * in-place minmax, comparison by units in the last place (ulps), float division within a relative
 * tolerance, and matrix products.
 */
#include <gtest/gtest.h>
#include <cstring>
#include "support/general/xyz.h"

// Gives the adjacent double above x, one ulp away.
static double next_up(double x) { return std::nextafter(x, INFINITY); }

TEST(Xyz, IntegerRounding)
{
	// Division truncates towards zero while rshift floors, so -7 / 2 gives -3 but -5 >> 1 gives -3
	// from -2.5. The row near INT32_MAX rules out adding divisor - 1 in 32 bits, which would
	// overflow before dividing.
	struct { const char *name; xyi_t got, want; } cases[] = {
		{"xy_to_xyi truncates", xy_to_xyi(xy(2.9, -2.9)), xyi(2, -2)},
		{"div_xyi truncates", div_xyi(xyi(7, -7), xyi(2, 2)), xyi(3, -3)},
		{"div_round_up_xyi", div_round_up_xyi(xyi(7, 8), xyi(4, 4)), xyi(2, 2)},
		{"div_round_up_xyi near INT32_MAX", div_round_up_xyi(xyi(INT32_MAX, 1), xyi(2, 1)), xyi(1073741824, 1)},
		{"ceil_rshift_xyi", ceil_rshift_xyi(xyi(5, -5), 1), xyi(3, -2)},
		{"ceil_rshift_xyi exact", ceil_rshift_xyi(xyi(8, -8), 2), xyi(2, -2)},
		{"rshift_xyi keeps sign", rshift_xyi(xyi(-5, 5), 1), xyi(-3, 2)},
		{"lshift_xyi", lshift_xyi(xyi(3, -1), 4), xyi(48, -16)},
		{"inv_xyi", inv_xyi(xyi(1, -1)), xyi(1, -1)},
		{"inv_xyi large and zero", inv_xyi(xyi(5, 0)), xyi(0, 0)},
		{"and_xyi", and_xyi(xyi(0x1234, -1), 0xff), xyi(0x34, 0xff)},
		{"cmp_ge_xyi", cmp_ge_xyi(xyi(3, 1), xyi(3, 2)), xyi(1, 0)},
		{"mad_xyi", mad_xyi(xyi(2, 3), xyi(4, 5), xyi(1, -1)), xyi(9, 14)},
		{"add_xyi wraps", add_xyi(xyi(INT32_MAX, 0), xyi(1, 0)), xyi(INT32_MIN, 0)},
		{"min_xyi", min_xyi(xyi(1, 5), xyi(3, 2)), xyi(1, 2)},
		{"neg_xyi", neg_xyi(xyi(4, -7)), xyi(-4, 7)},
	};
	for (auto &c : cases)
		EXPECT_TRUE(equal_xyi(c.got, c.want)) << c.name << ": got " << c.got.x << "," << c.got.y;
	EXPECT_EQ(mul_x_by_y_xyi(xyi(640, 480)), 307200);
}

TEST(Xyz, DoubleOperations)
{
	// A zero divisor must give 0 in its own component and leave the other one alone: (1, 1) / (0,
	// 2) is (0, 0.5).
	struct { const char *name; xy_t got, want; } cases[] = {
		{"div_xy_0", div_xy_0(xy(1, 1), xy(0, 2)), xy(0, 0.5)},
		{"swap_xy", swap_xy(xy(1, 2)), xy(2, 1)},
		{"neg_x", neg_x(xy(1, 2)), xy(-1, 2)},
		{"neg_y", neg_y(xy(1, 2)), xy(1, -2)},
		{"sign_xy", sign_xy(xy(-3, 0)), xy(-1, 0)},
		{"mad_xy", mad_xy(xy(2, 3), xy(4, 5), xy(0.5, -1)), xy(8.5, 14)},
		{"min_xy ignores NaN", min_xy(xy(NAN, 1), xy(2, 3)), xy(2, 1)},
		{"func2_xy", func2_xy(xy(2, 3), xy(3, 2), pow), xy(8, 9)},
		{"xyz_to_xy", xyz_to_xy(xyz(1, 2, 3)), xy(1, 2)},
		{"xyf_to_xy", xyf_to_xy(xyf(0.5f, -2.f)), xy(0.5, -2)},
	};
	for (auto &c : cases)
		EXPECT_TRUE(equal_xy(c.got, c.want)) << c.name << ": got " << c.got.x << "," << c.got.y;

	EXPECT_EQ(get_xyz_index(xyz(1, 2, 3), 2), 3.);
	// An index outside 0 to 2 reads as 0, on both sides of the range.
	EXPECT_EQ(get_xyz_index(xyz(1, 2, 3), 3), 0.);
	EXPECT_EQ(get_xyz_index(xyz(1, 2, 3), -1), 0.);
	EXPECT_EQ(max_of_xyz(xyz(1, 7, 3)), 7.);
	EXPECT_TRUE(isnan_xy(xy(0, NAN)));
	EXPECT_FALSE(isfinite_xyz(xyz(0, 1, INFINITY)));
	EXPECT_FALSE(is0_xy(xy(NAN, 0)));
	// NaN differs from itself, so rows in the table above cannot use a NaN as their wanted value.
	EXPECT_FALSE(equal_xy(xy(NAN, 0), xy(NAN, 0)));
}

TEST(Xyz, MinmaxThroughPointers)
{
	// The components are ordered independently: a takes both minima and b both maxima, so x is
	// exchanged here while y stays.
	xy_t a = xy(3, 1), b = xy(2, 4);
	minmax_xy(&a, &b);
	EXPECT_TRUE(equal_xy(a, xy(2, 1)) && equal_xy(b, xy(3, 4)));
	xyi_t ai = xyi(5, -1), bi = xyi(1, 0);
	minmax_xyi(&ai, &bi);
	EXPECT_TRUE(equal_xyi(ai, xyi(1, -1)) && equal_xyi(bi, xyi(5, 0)));
}

TEST(Xyz, EqualUlp)
{
	// The limit is strict: a distance of 1 ulp needs max_diff 2, and max_diff 0 rejects even
	// identical values. The literal 4.9e-324 is the smallest positive double, so it and its
	// negative are 2 ulps apart with zero between them, which passes at 3 and fails at 2.
	struct { const char *name; double a, b; int64 max_diff; int want; } cases[] = {
		{"same", 1., 1., 1, 1},
		{"one ulp apart, below 2", 1., next_up(1.), 2, 1},
		{"one ulp apart, not below 1", 1., next_up(1.), 1, 0},
		{"opposite signs are far apart", 1., -1., (int64) 1 << 62, 0},
		{"opposite signs, 2 ulps across zero", -4.9e-324, 4.9e-324, INT64_MAX, 1},
		{"-0 and +0 equal", -0., 0., 1, 1},
		{"tiny values across zero", -4.9e-324, 4.9e-324, 3, 1},
		{"tiny values across zero, too far", -4.9e-324, 4.9e-324, 2, 0},
		{"negative neighbours", -1., std::nextafter(-1., 0.), 2, 1},
		{"max_diff 0 never equal", 1., 1., 0, 0},
	};
	for (auto &c : cases) {
		// The other component is 0 on both sides, so the result depends on one axis at a time.
		EXPECT_EQ(equal_ulp_xy(xy(c.a, 0), xy(c.b, 0), c.max_diff), c.want) << c.name << " in x";
		EXPECT_EQ(equal_ulp_xy(xy(0, c.a), xy(0, c.b), c.max_diff), c.want) << c.name << " in y";
	}
}

TEST(Xyz, DivXyfNearExact)
{
	struct { float a, b; } cases[] = {{1.f, 3.f}, {-7.f, 0.1f}, {1e30f, 7e-3f}, {5.f, -1e-20f}};
	for (auto &c : cases) {
		xyf_t q = div_xyf(xyf(c.a, c.a), xyf(c.b, 1.f));
		// The tolerance scales with the quotient because the results range from about 0.33 to
		// 1e32.
		EXPECT_NEAR(q.x, c.a / c.b, std::fabs(c.a / c.b) * 1e-6) << c.a << " / " << c.b;
		EXPECT_NEAR(q.y, c.a, std::fabs(c.a) * 1e-6) << c.a << " / 1";
	}
}

TEST(Xyz, Matrices)
{
	xyz_matrix_t a = matrix_xyz(xyz(1, 2, 3), xyz(4, 5, 6), xyz(7, 8, 10));
	xyz_matrix_t id = matrix_xyz(xyz(1, 0, 0), xyz(0, 1, 0), xyz(0, 0, 1));
	xyz_matrix_t p = matrices_mul(a, id);
	EXPECT_TRUE(equal_xyz(p.x, a.x) && equal_xyz(p.y, a.y) && equal_xyz(p.z, a.z));
	xyz_matrix_t b = matrix_xyz(xyz(0, 1, 0), xyz(0, 0, 1), xyz(1, 0, 0));	// moves columns
	p = matrices_mul(a, b);
	// row 0 of a x b: (1*0+2*0+3*1, 1*1+..., ...) = (3, 1, 2)
	EXPECT_TRUE(equal_xyz(p.x, xyz(3, 1, 2)));
	// Each component is a row of a dotted with the vector: 1+2+3, 4+5+6, 7+8+10. Using columns
	// would give (12, 15, 19).
	EXPECT_TRUE(equal_xyz(matrix_mul(xyz(1, 1, 1), a), xyz(6, 15, 25)));
}
