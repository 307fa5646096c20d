/*
 * Checks general numeric helpers: wrapping and clamping, integer division and remainders, primes
 * and bit lengths, the erf family, and lookup in sorted point arrays. Most tests run a table of
 * inputs and expected results through one or more functions, with the edge cases as rows of the
 * same table. Where a table can't cover enough, a loop compares against an independent
 * computation, such as fmod for wrapping or a direct index for interpolation.
 */
#include <gtest/gtest.h>
#include <cmath>
#include <cfloat>
#include <climits>
#include "support/math/functions.h"

TEST(Functions, RangeWrap)
{
	// Both ends of the range are legal results, so 360 and 0 each stay as they are. Further out,
	// whole ranges are taken off or added: 1085 - 3 * 360 = 5, and -1.75 + 2 * 1 = 0.25.
	struct { double x, min, max, expect; } table[] = {
		{370, 0, 360, 10}, {-10, 0, 360, 350}, {360, 0, 360, 360}, {0, 0, 360, 0},
		{720, 0, 360, 360},	// from above: lands on max, as subtracting would
		{-360, 0, 360, 0},	// from below: lands on min, as adding would
		{1085, 0, 360, 5}, {-1.75, -0.5, 0.5, 0.25}, {3.5, 1, 2, 1.5},
	};
	for (auto &c : table)
		EXPECT_DOUBLE_EQ(rangewrap(c.x, c.min, c.max), c.expect) << c.x << " in " << c.min << ".." << c.max;

	// Typed numbers reach this: nothing may hang, and the result stays in range
	double far[] = {1e300, -1e300, DBL_MAX, -DBL_MAX, 1e17 + 3};
	for (double x : far)
	{
		double r = rangewrap(x, 0, 360);
		EXPECT_GE(r, 0) << x;
		EXPECT_LE(r, 360) << x;
		// fmod keeps the sign of x, so a negative remainder is raised by 360, while a positive
		// exact multiple gives 360 instead of 0.
		EXPECT_EQ(r, fmod(x, 360) + (x < 0 && fmod(x, 360) != 0 ? 360 : 0) + (x > 0 && fmod(x, 360) == 0 ? 360 : 0)) << x;
	}
	EXPECT_TRUE(std::isnan(rangewrap(NAN, 0, 360)));
	EXPECT_TRUE(std::isnan(rangewrap(INFINITY, 0, 360)));
	EXPECT_TRUE(std::isnan(rangewrap(-INFINITY, 0, 360)));
	// An empty or reversed range has no valid result and gives NaN.
	EXPECT_TRUE(std::isnan(rangewrap(5, 3, 3)));
	EXPECT_TRUE(std::isnan(rangewrap(5, 4, 3)));
	// The width of this range overflows to infinity, so a value already inside must come back
	// without going through it.
	EXPECT_EQ(rangewrap(0, -DBL_MAX, DBL_MAX), 0);
}

TEST(Functions, LimitsAndRounding)
{
	// NaN comes out as the lower limit, so it doesn't spread further.
	EXPECT_EQ(rangelimit(NAN, 0, 1), 0);
	EXPECT_EQ(rangelimit(5, 2, 1), 1);	// min > max gives max
	EXPECT_EQ(rangelimitf(-3.f, 0.f, 1.f), 0.f);
	EXPECT_EQ(rangelimit_i32(9, 0, 5), 5);

	// The quotient rounds towards plus infinity: -7 / 2 = -3.5 gives -3. The remainder is never
	// negative, whatever the signs: -7 = -4 * 2 + 1 gives 1, and -1 mod -5 gives 4. A zero divisor
	// gives 0 for both.
	struct { int a, b, ceil, mod; } cases[] = {
		{7, 2, 4, 1}, {-7, 2, -3, 1}, {6, 2, 3, 0}, {-1, 5, 0, 4}, {-1, -5, 0, 4}, {5, 0, 0, 0}, {7, -1, -7, 0},
		{INT_MIN, -1, INT_MAX, 0},	// the one quotient that doesn't fit an int: no trap
	};
	for (auto &c : cases)
	{
		EXPECT_EQ(idiv_ceil(c.a, c.b), c.ceil) << c.a << "/" << c.b;
		EXPECT_EQ(modulo_euclidian(c.a, c.b), c.mod) << c.a << " mod " << c.b;
	}
	EXPECT_EQ(ceil_rshift(8, 2), 2);
	EXPECT_EQ(ceil_rshift(9, 2), 3);
	// -9 / 4 = -2.25 rounds up to -2; a bare arithmetic shift would give -3.
	EXPECT_EQ(ceil_rshift(-9, 2), -2);

	double m;
	// The power of ten is returned and the signed mantissa goes through the pointer: -4321 =
	// -4.321 * 10^3.
	EXPECT_EQ(normalised_notation_split(-4321, &m), 3);
	EXPECT_NEAR(m, -4.321, 1e-12);
	// The two arguments act as the ends of an interval: -3 to 2 contains 0, so the smallest
	// magnitude is 0. With equal signs the end nearer zero is returned, sign kept.
	EXPECT_EQ(fabs_min(-3, 2), 0);
	EXPECT_EQ(fabs_min(0, 2), 0);
	EXPECT_EQ(fabs_min(-3, -2), -2);
	EXPECT_EQ(fabs_min(2, 2), 2);
	EXPECT_EQ(fabs_max(-3, 2), -3);
	EXPECT_EQ(fast_abs(-2.5), 2.5);
	// -0. compares equal to 0., so only the sign bit shows whether it was cleared.
	EXPECT_FALSE(std::signbit(fast_abs(-0.)));
	EXPECT_EQ(fast_absf(-1.5f), 1.5f);
}

TEST(Functions, PrimesAndBitLengths)
{
	// next_prime returns n itself when n is prime. Below 2, nothing is prime and both other
	// functions give 2. 102 = 2 * 3 * 17 shows that the largest factor is wanted, not the first
	// found.
	struct { int n, prime, next, largest; } cases[] = {
		{0, 0, 2, 2}, {1, 0, 2, 2}, {2, 1, 2, 2}, {3, 1, 3, 3}, {4, 0, 5, 2}, {25, 0, 29, 5},
		{1024, 0, 1031, 2}, {102, 0, 103, 17}, {97, 1, 97, 97}, {-5, 0, 2, 2},
		{2147483647, 1, 2147483647, 2147483647},	// the largest int prime: its divisor squared overflows an int
		{2147117569, 0, 2147117617, 46337},	// 46337 squared, near INT_MAX
	};
	for (auto &c : cases)
	{
		EXPECT_EQ(is_prime(c.n), c.prime) << c.n;
		EXPECT_EQ(next_prime(c.n), c.next) << c.n;
		EXPECT_EQ(find_largest_prime_factor(c.n), c.largest) << c.n;
	}

	// The length is the position of the highest set bit plus one, and 0 for 0: 511 needs 9 bits,
	// 512 needs 10.
	struct { uint64 x; int len; } bits[] = {
		{0, 0}, {1, 1}, {2, 2}, {511, 9}, {512, 10}, {(1ULL << 20) - 1, 20}, {1ULL << 31, 32},
		{(1ULL << 53) - 1, 53}, {1ULL << 53, 54}, {~0ULL, 64},
	};
	for (auto &c : bits)
		EXPECT_EQ(log2_ffo64(c.x), c.len) << c.x;
	for (int i = 0; i < 64; i++)
	{
		EXPECT_EQ(log2_ffo64(1ULL << i), i + 1) << i;
		// All ones below bit i + 1. Past 53 bits such a number would round up to the next power of
		// two as a double and count one bit too many. At i = 63 the shift gives 0 and the
		// subtraction wraps to all ones, length 64.
		EXPECT_EQ(log2_ffo64((2ULL << i) - 1), i + 1) << i;
	}
}

TEST(Functions, ErfFamily)
{
	EXPECT_DOUBLE_EQ(erfinv(erf(0.5)), 0.5);
	EXPECT_EQ(erfinv(0), 0);
	// The ends, where the true inverse is infinite, give NaN.
	EXPECT_TRUE(std::isnan(erfinv(1)));
	EXPECT_TRUE(std::isnan(erfinv(-1)));
	EXPECT_TRUE(std::isnan(erfinv(NAN)));
	for (double x : {-0.999999, -0.9, -0.3, 0.01, 0.7, 0.99, 0.9999})
		EXPECT_NEAR(erf(erfinv(x)), x, 1e-12) << x;
	EXPECT_DOUBLE_EQ(erfr(0), 0.5);
	// The right side is Simpson's rule over [2, 3], with weights 1, 4, 1 over 6; its own error
	// sets the loose tolerance.
	EXPECT_NEAR(integral_of_erfr(3) - integral_of_erfr(2), (erfr(2) + 4 * erfr(2.5) + erfr(3)) / 6, 1e-3);
	EXPECT_DOUBLE_EQ(gaussian(1), exp(-1));
	EXPECT_NEAR(gamma_dist(2, 2, 1), 2 * exp(-2), 1e-15);
	// Angles are in turns: 0.25 is a quarter circle.
	EXPECT_NEAR(cos_tr(0.25), 0, 1e-15);
	EXPECT_NEAR(sin_tr(0.25), 1, 1e-15);
	EXPECT_EQ(mix(2, 4, 0.25), 2.5);
}

TEST(Functions, PointArrays)
{
	// Points are sorted by x with a gap from 2 to 4. At x = 3 interpolation gives the midpoint of
	// 0 and 4, while the latest value stays 0. Outside the array both hold the end values.
	xy_t a[] = {{0, 10}, {1, 20}, {2, 0}, {4, 4}, {5, 5}};
	size_t n = 5;
	struct { double x, interp, latest; } cases[] = {
		{-1, 10, 10}, {0, 10, 10}, {0.5, 15, 10}, {1, 20, 20}, {1.5, 10, 20}, {3, 2, 0},
		{4, 4, 4}, {4.5, 4.5, 4}, {5, 5, 5}, {9, 5, 5},
	};
	for (auto &c : cases)
	{
		EXPECT_DOUBLE_EQ(get_interpolated_xy_array_value(a, n, c.x), c.interp) << c.x;
		EXPECT_DOUBLE_EQ(get_latest_xy_array_value(a, n, c.x), c.latest) << c.x;
	}
	// This variant gives NaN at the end points themselves, not only beyond them.
	EXPECT_TRUE(std::isnan(get_interpolated_xy_array_value_nan(a, n, 0)));
	EXPECT_TRUE(std::isnan(get_interpolated_xy_array_value_nan(a, n, 5)));
	EXPECT_DOUBLE_EQ(get_interpolated_xy_array_value_nan(a, n, 0.5), 15);
	EXPECT_EQ(get_interpolated_xy_array_value(a, 1, 100), 10);
	EXPECT_EQ(get_interpolated_xy_array_value(a, 1, -100), 10);
	EXPECT_TRUE(std::isnan(get_interpolated_xy_array_value(NULL, 3, 1)));
	EXPECT_TRUE(std::isnan(get_latest_xy_array_value(a, 0, 1)));

	// Every size, every probe: the search agrees with a straight scan
	xy_t b[40];
	for (int i = 0; i < 40; i++)
		b[i] = xy(i * 2, i * i);
	for (size_t size = 2; size <= 40; size++)
		for (double x = 0.5; x < size * 2 - 2; x += 1)
		{
			// Points lie 2 apart and x is always a whole number plus a half, so x never hits a
			// point and x / 2 truncates to the point on its left.
			size_t k = (size_t) (x / 2);
			double expect = b[k].y + (b[k+1].y - b[k].y) * (x - b[k].x) / 2;
			EXPECT_DOUBLE_EQ(get_interpolated_xy_array_value(b, size, x), expect) << size << " " << x;
		}

	double v[] = {1, 5, 3, 5};
	// 5 is stored twice; the first index wins.
	EXPECT_EQ(find_closest_entry_double(v, 4, 4.9), 1);
	EXPECT_EQ(find_closest_entry_double(v, 4, 2), 0);	// tie: the first
	EXPECT_EQ(find_closest_entry_double(v, 0, 2), -1);
}
