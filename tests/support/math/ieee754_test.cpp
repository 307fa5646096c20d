/*
 * Checks bit-level floating-point helpers and fast SSE estimates of reciprocals and roots. The
 * first tests compare exactly, since reading fields, stepping by ulps and taking fractional parts
 * of these inputs involve no rounding. The last one uses relative tolerances that tighten with the
 * number of refinement steps, and then leaves the float range, where the double versions must be
 * nearly exact.
 */
#include <gtest/gtest.h>
#include <cfloat>
#include "support/math/ieee754.h"
#include "support/math/cpu_functions.h"

TEST(Ieee754, BitsAndFields)
{
	EXPECT_EQ(double_as_u64(1.0), 0x3FF0000000000000ULL);
	EXPECT_EQ(u32_as_float(0x40490fdbu), 3.14159274f);
	// The exponent comes without its bias: 8 = 2^3, and 0.375 = 1.5 * 2^-2.
	EXPECT_EQ(float_get_exponent(8.f), 3);
	EXPECT_EQ(double_get_exponent(0.375), -2);
	// The implied leading 1 isn't included: 1.5 leaves only the top one of the 23 stored bits,
	// 1.75 the top two of 52.
	EXPECT_EQ(float_get_mantissa(1.5f), 0x400000);
	EXPECT_EQ(double_get_mantissa(1.75), 0xC000000000000LL);
	// Only the sign of the second argument counts, that of negative zero included; its size is
	// ignored.
	EXPECT_EQ(sign_multiply(3, -0.0), -3.);
	EXPECT_EQ(sign_multiply(-3, -2), 3.);
	EXPECT_EQ(sign_multiplyf(3.f, 1.f), 3.f);
	EXPECT_EQ(xor_double(-2., 0.), -2.);
	// -0.f has only its sign bit set, so the xor flips the sign and nothing else.
	EXPECT_EQ(xor_float(-2.f, -0.f), 2.f);
	EXPECT_TRUE(std::isnan(u64_as_double(double_as_u64(NAN))));
}

TEST(Ieee754, Ulps)
{
	double above1 = std::nextafter(1., 2.);
	EXPECT_EQ(double_diff_ulp(above1, 1.), 1);
	EXPECT_EQ(double_diff_ulp(1., above1), -1);
	EXPECT_EQ(double_add_ulp(1., 1), above1);
	EXPECT_EQ(double_add_ulp(above1, -1), 1.);

	// A step too small to change the sum still moves x to its neighbour in the direction of the
	// step. 1 + 1e-30 rounds back to 1, so the next double is returned; a zero step must not move.
	struct { const char *name; double x, inc, want; } cases[] = {
		{"tiny step up from 1", 1., 1e-30, above1},
		{"tiny step up from -1 goes toward zero", -1., 1e-30, std::nextafter(-1., 0.)},
		{"step down from 1e300", 1e300, -1., std::nextafter(1e300, 0.)},
		{"normal sum", 1., 0.5, 1.5},
		{"zero step", 1., 0., 1.},
	};
	for (auto &c : cases)
		EXPECT_EQ(double_increment_minulp(c.x, c.inc), c.want) << c.name;
}

TEST(Ieee754, FractionalParts)
{
	// The positive form is x - floor(x), so -2.25 gives 0.75, while the signed double form keeps
	// the sign and gives -0.25. The float column is separate because signedf returns 0.75 there:
	// the two aren't interchangeable for negative input.
	struct { double x, positive, sign; float signedf; } cases[] = {
		{-2.25, 0.75, -0.25, 0.75f},
		{2.25, 0.25, 0.25, 0.25f},
		{0., 0., 0., 0.f},
		{-1., 0., 0., 0.f},
		{1e6 + 0.5, 0.5, 0.5, 0.5f},
	};
	for (auto &c : cases) {
		EXPECT_EQ(get_fractional_part_positive(c.x), c.positive) << c.x;
		EXPECT_EQ(get_fractional_part_positivef((float) c.x), (float) c.positive) << c.x;
		EXPECT_EQ(get_fractional_part_signed(c.x), c.sign) << c.x;
		EXPECT_EQ(get_fractional_part_signedf((float) c.x), c.signedf) << c.x;
	}
	EXPECT_EQ(get_fractional_part_signedf(3e9f), 0.f);	// beyond 2^31: still in [0, 1)
	xy_t f = get_fractional_part_positive_xy(xy(-0.25, 3.5));
	EXPECT_TRUE(f.x == 0.75 && f.y == 0.5);
	// _mm_store_pd needs a 16-byte aligned address. _mm_setr_pd puts its first argument in the low
	// half, hence v[0].
	alignas(16) double v[2];
	_mm_store_pd(v, _mm_get_fractional_part_positive(_mm_setr_pd(-2.25, 7.125)));
	EXPECT_TRUE(v[0] == 0.75 && v[1] == 0.125);

	// Scaled by 2^15, so 1 gives 32768, one more than a signed 16-bit integer holds.
	EXPECT_EQ(float_to_fixedpoint_15(1.f), 32768);
	EXPECT_EQ(float_to_fixedpoint_15(0.5f), 16384);
	EXPECT_EQ(float_to_fixedpoint_15(0.f), 0);
}

// The estimates differ between processor makers, so they are checked within the
// accuracy each refinement promises.
TEST(CpuFunctions, EstimatesWithinTolerance)
{
	const float xs[] = {1e-30f, 0.001f, 0.5f, 1.f, 2.f, 3.f, 1000.f, 123456.f, 1e30f};
	for (float x : xs) {
		// Tolerances are scaled by the exact value, as the inputs span 60 decades. A Newton step
		// roughly squares the relative error: 4e-4 drops below 1e-6, and a second step reaches
		// about 1e-13.
		EXPECT_NEAR(sse_rcpf_raw(x), 1.f / x, (1.f / x) * 4e-4f) << x;
		EXPECT_NEAR(sse_rsqrtf_raw(x), 1.f / sqrtf(x), (1.f / sqrtf(x)) * 4e-4f) << x;
		EXPECT_NEAR(sse_rcpf_newton1(x), 1.f / x, (1.f / x) * 1e-6f) << x;
		EXPECT_NEAR(sse_rsqrtf_newton1(x), 1.f / sqrtf(x), (1.f / sqrtf(x)) * 1e-6f) << x;
		EXPECT_NEAR(sse_sqrtf_raw(x), sqrtf(x), sqrtf(x) * 1e-6f) << x;
		double d = x;
		EXPECT_NEAR(sse_rsqrt_newton1(d), 1. / sqrt(d), (1. / sqrt(d)) * 1e-6) << x;
		EXPECT_NEAR(sse_rsqrt_newton2(d), 1. / sqrt(d), (1. / sqrt(d)) * 1e-13) << x;
		EXPECT_NEAR(sse_sqrt_halley(d), sqrt(d), sqrt(d) * 1e-10) << x;
	}
	// A root computed as x times 1/sqrt(x) would give 0 * infinity, NaN, at this input.
	EXPECT_EQ(sse_sqrtf_raw(0.f), 0.f);
	EXPECT_EQ(sse_sqrt_halley(0.), 0.);

	// doubles beyond the float range fall back to the exact functions
	struct { double x; } far[] = {{1e-300}, {1e300}, {1e-40}};
	// As floats, 1e-300 becomes 0, 1e300 infinity, and 1e-40 a subnormal with few bits left. The
	// tolerance is therefore that of the exact functions, not of the estimates.
	for (auto &c : far) {
		EXPECT_NEAR(sse_sqrt_halley(c.x), sqrt(c.x), sqrt(c.x) * 1e-15) << c.x;
		EXPECT_NEAR(sse_rsqrt_newton2(c.x), 1. / sqrt(c.x), (1. / sqrt(c.x)) * 1e-15) << c.x;
	}
}
