/*
 * Compares integer approximations with 128-bit products or floating-point library functions. The
 * tests of the approximations first pin chosen arguments, then sweep many more and bound the
 * error, either per sample or as the worst seen. Results are scaled integers: logarithms carry 26
 * fractional bits, cosines and Gaussians 30, and a full turn is 2^32. Random operands come from
 * generators with fixed seeds, so a failure repeats on the next run.
 */
#include <gtest/gtest.h>
#include <cmath>
#include <climits>
#include <random>
#include "support/approximations/fixed_point.h"

// Arguments no per-pixel function may read outside its table for
static const int32 extreme_args[] = {INT32_MIN, INT32_MIN + 1, -0x40001, -0x40000, -0x3FFFF, -1, 0, 1, 0x3FFFF, 0x40000, 0x40001, INT32_MAX};

TEST(FixedPoint, BitLengthAndAbs)
{
	struct { uint32 x; int want; } cases[] = {
		{0, 0}, {1, 1}, {1023, 10}, {1024, 11}, {0x1FFFFF, 21}, {0x200000, 22}, {0xFFFFFFFF, 32}, {0x80000000, 32},
	};
	for (auto &c : cases)
		EXPECT_EQ(log2_ffo32(c.x), c.want) << c.x;
	// The result is a bit length, one more than the floor of the logarithm: 2^40 needs 41 bits.
	EXPECT_EQ(log2_ffo64(1ull << 40), 41);
	EXPECT_EQ(fastabs(-5), 5);
	// INT32_MIN has no positive counterpart in 32 bits, so it must come back unchanged.
	EXPECT_EQ(fastabs(INT32_MIN), INT32_MIN);
	EXPECT_EQ(fastabs64(INT64_MIN), INT64_MIN);
	EXPECT_EQ(fastabs64(-7), 7);
}

TEST(FixedPoint, WideMultiplies)
{
	std::mt19937_64 rng(7);
	for (int i = 0; i < 20000; i++) {
		uint64 a = rng(), b = rng();
		// Shifting every third operand by 0 to 63 bits brings in short values, which uniform
		// 64-bit numbers almost never give.
		if (i % 3 == 0)
			a >>= rng() % 64;
		uint64 hi, lo;
		unsigned __int128 p = (unsigned __int128) a * b;
		EXPECT_EQ(umul64wide(a, b, &hi, &lo), (uint64) (p >> 64));
		ASSERT_EQ(hi, (uint64) (p >> 64));
		ASSERT_EQ(lo, (uint64) p);

		// The same bits read as signed numbers, so negative operands and their sign corrections in
		// the high half are covered too.
		int64 sa = (int64) a, sb = (int64) b, shi;
		__int128 sp = (__int128) sa * sb;
		mul64wide(sa, sb, &shi, &lo);
		ASSERT_EQ(shi, (int64) (sp >> 64));
		ASSERT_EQ(lo, (uint64) sp);
		int sh = (int) (rng() % 64);
		// The cast keeps the low 64 bits of the shifted product, so mulshift must agree even where
		// the full result doesn't fit.
		ASSERT_EQ(mulshift(sa, sb, sh), (int64) (sp >> sh)) << sh;
	}
}

TEST(FixedPoint, Isqrt)
{
	// These pin the approximation and not the true root: 260 * 260 has the root 260 but yields
	// 259.
	struct { uint64 x; uint32 want; } cases[] = {
		{0, 0}, {1, 1}, {3, 1}, {4, 2}, {65536, 256}, {1ull << 62, 1u << 31}, {260 * 260, 259}, {UINT64_MAX, 4294967287u},
	};
	for (auto &c : cases)
		EXPECT_EQ(isqrt_d1i(c.x), c.want) << c.x;

	std::mt19937_64 rng(3);
	for (int i = 0; i < 200000; i++) {
		// Every value below 70000 is tried, then random ones of widely varying bit length.
		uint64 x = i < 70000 ? (uint64) i : rng() >> (rng() % 64);
		long double s = sqrtl((long double) x);
		uint32 r = isqrt_d1i(x);
		ASSERT_LE(fabsl(r - s), s * 5e-7L + 1) << x;	// truncation, then the interpolation's error
	}
}

TEST(FixedPoint, Division)
{
	EXPECT_NEAR((double) fpdiv_d2(1, 3, 30), 1073741824. / 3, 1073741824. / 3 * 2.1e-8);
	EXPECT_EQ(fpdiv_d2(5, -7, 30), fpdiv_d2(-5, 7, 30));
	EXPECT_LT(fpdiv_d2(5, -7, 30), 0);
	EXPECT_EQ(fpdiv_d2(1, 0, 30), INT64_MAX);	// no table read with a zero divisor
	EXPECT_EQ(fpdiv_d2(-1, 0, 30), INT64_MIN);
	EXPECT_EQ(fpdiv_d2(0, 0, 30), 0);

	std::mt19937 rng(11);
	for (int i = 0; i < 200000; i++) {
		// The arithmetic shift keeps the sign while it spreads the magnitudes from 1 to 31 bits.
		int32 a = (int32) rng() >> (rng() % 31), b = (int32) rng() >> (rng() % 31);
		if (i < 8)
			b = (int32[]) {INT32_MIN, INT32_MAX, 1, -1, 2, 3, INT32_MIN + 1, 1 << 30}[i];
		if (b == 0)
			continue;
		int fb = (int) (rng() % 31);
		long double exact = ldexpl((long double) a / b, fb);
		long double got = fpdiv_d2(a, b, fb);
		// The relative term alone would be too strict for small quotients, where dropping the
		// fraction can cost up to one unit.
		ASSERT_LE(fabsl(got - exact), fabsl(exact) * 2.1e-8L + 1) << a << " / " << b << " fb " << fb;
	}
}

TEST(FixedPoint, LogExpPow)
{
	EXPECT_EQ(fplog2_d1i(1), 0);
	// With 26 fractional bits, log2(1024) = 10 is stored as 10 << 26.
	EXPECT_EQ(fplog2_d1i(1024), 10 << 26);
	EXPECT_EQ(fpexp2_d1i(10 << 26), 1024u);
	EXPECT_EQ(fpexp2_d1i(-1), 0u);
	EXPECT_EQ(fpexp2_d1i(INT32_MIN), 0u);
	fplog2_d1i(0);	// outside the domain, but inside the table

	// The step is 1 below 1000 and about a thousandth of x above, so small values are tried
	// exhaustively and each octave gets hundreds of samples.
	for (uint32 x = 1; x < 0x80000000u; x += 1 + x / 1000) {
		double got = fplog2_d1i(x) / 67108864.;
		ASSERT_NEAR(got, log2((double) x), 8e-7) << x;	// linear steps of 1/1024 of an octave
	}
	// The last sample is 0x7FFE7FFE; the next sum, 0x7FFF7FFF, still fits in int32, so the counter
	// ends the loop without overflowing.
	for (int32 x = 0; x < 0x7FFF0000; x += 0x10001) {
		double exact = exp2(x / 67108864.), got = fpexp2_d1i(x);
		ASSERT_LE(fabs(got - exact), exact * 1e-7 + 1) << x;
	}
	fpexp2_d1i(INT32_MAX);
	// (4.0)^0.5 and (2.25)^0.5 with 16 fractional bits
	EXPECT_NEAR(fppow(4 << 16, 1 << 25, 16), 2 << 16, 2);
	// 147456 is 2.25 * 65536, and the exponent has 26 fractional bits, so 1 << 25 means 0.5.
	EXPECT_NEAR(fppow(147456, 1 << 25, 16), 1.5 * 65536, 2);
	EXPECT_NEAR(fppow(1 << 16, 3 << 26, 16), 1 << 16, 2);
}

TEST(FixedPoint, Cosines)
{
	struct { uint32 a; int32 want; int32 tol; } cases[] = {
		{0, 1 << 30, 200}, {1u << 30, 0, 200}, {1u << 31, -(1 << 30), 200}, {3u << 30, 0, 200}, {UINT32_MAX, 1 << 30, 200},
	};
	for (auto &c : cases) {
		EXPECT_NEAR(fpcos_d2(c.a), c.want, c.tol) << c.a;
		EXPECT_NEAR(fpcos_d1i(c.a), c.want, c.tol * 30) << c.a;
	}
	// cos 0 is exactly one in both: a horizontal line's direction is exact
	EXPECT_EQ(fpcos_d2(0), 1 << 30);
	EXPECT_EQ(fpcos_d1i(0), 1 << 30);
	double worst2 = 0, worst1 = 0;
	// The counter is 64 bits wide because a 32-bit one would wrap before reaching 2^32 and loop
	// forever.
	for (uint64 a = 0; a < (1ull << 32); a += 4099) {
		double ref = cos(2 * M_PI * a / 4294967296.);
		worst2 = fmax(worst2, fabs(fpcos_d2((uint32) a) / 1073741824. - ref));
		worst1 = fmax(worst1, fabs(fpcos_d1i((uint32) a) / 1073741824. - ref));
	}
	EXPECT_LE(worst2, 1.5e-7);
	EXPECT_LE(worst1, 5e-6);
}

TEST(FixedPoint, Atan2)
{
	EXPECT_EQ(fpatan2_d2(0, 0), 0);
	struct { int32 y, x; double want; } cases[] = {
		{1, 1, 1 << 29}, {-1, -1, -3. * (1 << 29)}, {0, 1, 0}, {1, 0, 1 << 30}, {0, -1, -2147483648.}, {-1, 0, -(1 << 30)},
		{INT32_MAX, INT32_MAX, 1 << 29}, {INT32_MIN, INT32_MIN, -3. * (1 << 29)}, {INT32_MIN, 0, -(1 << 30)}, {0, INT32_MIN, -2147483648.},
	};
	for (auto &c : cases) {
		double got = fpatan2_d2(c.y, c.x);
		// Adding one and a half turns before fmod puts a zero difference at mid-range. For got
		// 2147483647 and want -2147483648 the sum is 10737418239, fmod leaves 2147483647 and d is
		// -1, not nearly a full turn.
		double d = fmod(got - c.want + 6442450944., 4294967296.) - 2147483648.;	// modulo a full turn
		EXPECT_LE(fabs(d), 40) << c.y << ", " << c.x;
	}

	std::mt19937 rng(5);
	double worst = 0;
	for (int i = 0; i < 300000; i++) {
		int32 x = (int32) rng() >> (rng() % 20), y = (int32) rng() >> (rng() % 20);
		if (x == 0 && y == 0)
			continue;
		double got = fpatan2_d2(y, x) * M_PI / 2147483648., ref = atan2((double) y, (double) x);
		// Angles just either side of pi differ by almost 2 pi, and remainder folds that back to
		// the small true error.
		double d = remainder(got - ref, 2 * M_PI);
		worst = fmax(worst, fabs(d));
	}
	EXPECT_LE(worst, 5e-8);
}

TEST(FixedPoint, GaussianAndErf)
{
	EXPECT_EQ(fpgauss_d0(0), 1 << 30);
	EXPECT_EQ(fpgauss_d1i(0), 1 << 30);
	EXPECT_EQ(fpgauss_d0(0x40000), 0);
	EXPECT_EQ(fperfr_d0(0), 1 << 29);
	EXPECT_EQ(fperfr_d1i(0x40000), 1 << 30);
	EXPECT_EQ(fperfr_d1i(-0x40000), 0);

	struct { const char *name; int32 (*f)(int32); double (*ref)(double); double tol; } funcs[] = {
		{"fpgauss_d1i", fpgauss_d1i, [](double x) { return exp(-x * x); }, 7e-5},
		{"fpgauss_d0", fpgauss_d0, [](double x) { return exp(-x * x); }, 3.5e-3},
		{"fpgauss_d0_nocheck", fpgauss_d0_nocheck, [](double x) { return exp(-x * x); }, 3.5e-3},
		{"fperfr_d1i", fperfr_d1i, [](double x) { return (1 + erf(x)) / 2; }, 7e-5},
		{"fperfr_d0", fperfr_d0, [](double x) { return (1 + erf(x)) / 2; }, 4.5e-3},
	};
	for (auto &f : funcs) {
		double worst = 0;
		// Arguments have 16 fractional bits, so this runs from -5 to 5, past the ends of the curve
		// at 4 (0x40000).
		for (int32 x = -0x50000; x <= 0x50000; x += 7) {
			// The unchecked variant is compared with the curve only inside -4 to 4.
			if (f.f == fpgauss_d0_nocheck && abs(x) >= 0x40000)
				continue;
			worst = fmax(worst, fabs(f.f(x) / 1073741824. - f.ref(x / 65536.)));
		}
		EXPECT_LE(worst, f.tol) << f.name;
		for (int32 x : extreme_args)
			f.f(x);	// in bounds whatever the argument (checked by the sanitizers)
	}
	EXPECT_EQ(fpgauss_d0_nocheck(INT32_MAX), 0);
}
