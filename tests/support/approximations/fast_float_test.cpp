/*
 * Measures the fast logarithm, exponential, root, sRGB, Gaussian, error function and arctangent
 * against library functions or a reference formula. The sweeps keep the worst error found and hold
 * it to a tolerance; separate checks then cover segment ends, values outside the domain,
 * infinities and NaN. Random inputs come from fixed seeds, so a failure can be repeated.
 */
#include <gtest/gtest.h>
#include <cmath>
#include <cfloat>
#include <cstring>
#include <random>
#include "support/approximations/fast_float.h"
#include "support/approximations/approx_tables.h"
#include "support/math/dsp.h"

static const double special_d[] = {0., -0., -1., -1e-300, 1e-310, INFINITY, -INFINITY, NAN, DBL_MAX, -DBL_MAX, DBL_MIN};
// Besides zeros, a subnormal and infinities, these are the floats right next to 3 on both sides
// and just past 4, with both signs, to catch a range check that is off by one step.
static const float special_f[] = {0.f, -0.f, -1.f, 1e-40f, INFINITY, -INFINITY, NAN, FLT_MAX, -FLT_MAX, 3.0000002f, -3.0000002f, 4.0000005f, -4.0000005f, 2.9999998f, -2.9999998f, 1e-30f};

static double srgb_ref(double x)
{
	return x <= 0.0031308 ? 12.92 * x : 1.055 * pow(x, 1 / 2.4) - 0.055;
}

TEST(FastFloat, LogExpSqrtSweeps)
{
	std::mt19937_64 rng(1);
	std::uniform_real_distribution<double> mant(1., 2.);
	double wl = 0, we = 0, ws = 0;
	for (int i = 0; i < 300000; i++) {
		// Exponents run from -1020 to 1019, so x stays a normal number; the cast to int comes
		// before the subtraction, which would otherwise wrap around in unsigned arithmetic.
		double x = ldexp(mant(rng), (int) (rng() % 2040) - 1020);
		// The logarithm's error is absolute because log2 passes through 0 at x = 1; the root and
		// the exponential span hundreds of decades, so theirs is relative.
		wl = fmax(wl, fabs(fastlog2(x) - log2(x)));
		ws = fmax(ws, fabs(fastsqrt(x) / sqrt(x) - 1));
		// This range keeps 2^e finite and above the subnormals, where a relative error still means
		// something.
		double e = std::uniform_real_distribution<double>(-1022, 1023.99)(rng);
		we = fmax(we, fabs(fastexp2(e) / exp2(e) - 1));
	}
	EXPECT_LE(wl, 9e-9);
	EXPECT_LE(we, 7e-9);
	EXPECT_LE(ws, 1e-9);

	EXPECT_NEAR(fastlog2(1.), 0., 9e-9);
	EXPECT_NEAR(fastlog2(1024.), 10., 9e-9);
	EXPECT_NEAR(fastexp2(0.5) / M_SQRT2, 1., 7e-9);
	EXPECT_NEAR(fastexp2(-3.25) / exp2(-3.25), 1., 7e-9);
	EXPECT_NEAR(fastsqrt(2.) / M_SQRT2, 1., 1e-9);
	EXPECT_NEAR(fastsqrt(8.) / (2 * M_SQRT2), 1., 1e-9);
	// the fraction of a tiny negative x rounds to 1: still the last segment, still 2^x
	EXPECT_NEAR(fastexp2(-1e-17), 1., 7e-9);
	EXPECT_NEAR(fastexp2(nextafter(3., 0.)), 8., 8 * 7e-9);
	EXPECT_NEAR(fastpow(9., 0.5), 3., 3e-8);

	// Outside the domains: the library's answers, and no stray table reads
	for (double x : special_d) {
		double l = fastlog2(x), s = fastsqrt(x), e = fastexp2(x);
		// Three ways to pass: both are NaN, the error is within tolerance, or both are equal. The
		// last is needed because infinity minus infinity, and 0 / 0 in the two lines below, give
		// NaN and fail the tolerance test.
		EXPECT_TRUE((std::isnan(l) && std::isnan(log2(x))) || fabs(l - log2(x)) <= 9e-9 || l == log2(x)) << x;
		EXPECT_TRUE((std::isnan(s) && std::isnan(sqrt(x))) || fabs(s / sqrt(x) - 1) <= 1e-9 || s == sqrt(x)) << x;
		EXPECT_TRUE((std::isnan(e) && std::isnan(exp2(x))) || fabs(e / exp2(x) - 1) <= 7e-9 || e == exp2(x)) << x;
	}
}

TEST(FastFloat, Srgb)
{
	double worst = 0;
	// through the bit patterns of [0, 1], every octave and every segment boundary region
	for (uint32_t u = 0; u <= 0x3F800000u; u += 211) {
		float x;
		// Stepping through bit patterns gives each octave the same share, about 39,700 samples,
		// where even steps in x would hardly touch the small values. The last pattern, 0x3F800000,
		// is 1.0f.
		memcpy(&x, &u, 4);
		worst = fmax(worst, fabs(fast_lsrgbf(x) - srgb_ref(x)));
	}
	EXPECT_LE(worst, 1.5e-5);
	EXPECT_EQ(fast_lsrgbf(0.001f), 12.92f * 0.001f);
	EXPECT_EQ(fast_lsrgbf(-0.5f), 0.f);
	EXPECT_EQ(fast_lsrgbf(2.f), fast_lsrgbf(1.f));
	EXPECT_NEAR(fast_lsrgbf(1.f), 1.f, 1.5e-5);
	EXPECT_EQ(fast_lsrgbf(NAN), fast_lsrgbf(1.f));
	EXPECT_EQ(fast_lsrgbf(INFINITY), fast_lsrgbf(1.f));
	EXPECT_EQ(fast_lsrgbf(-INFINITY), 0.f);
}

TEST(FastFloat, GaussianAndErfr)
{
	// The ranges run past the point where the functions flatten out, so the error of cutting to 0
	// or 1 is measured as well. At 4.5 the Gaussian is only about 1.6e-9.
	struct { const char *name; float (*f)(float); double (*ref)(double); double lo, hi, tol; } funcs[] = {
		{"fastgaussianf_d0", fastgaussianf_d0, [](double x) { return exp(-x * x); }, -3.5, 3.5, 1.7e-3},
		{"fastgaussianf_d1", fastgaussianf_d1, [](double x) { return exp(-x * x); }, -4.5, 4.5, 3.1e-5},
		{"fasterfrf_d0", fasterfrf_d0, [](double x) { return (1 + erf(x)) / 2; }, -3.5, 3.5, 2.21e-3},	// half a step times the slope: 2.204e-3
		{"fasterfrf_d1", fasterfrf_d1, [](double x) { return (1 + erf(x)) / 2; }, -4.5, 4.5, 3.1e-5},
	};
	for (auto &f : funcs) {
		double worst = 0;
		for (int i = 0; i <= 400000; i++) {
			float x = (float) (f.lo + (f.hi - f.lo) * i / 400000);
			worst = fmax(worst, fabs(f.f(x) - f.ref(x)));
		}
		EXPECT_LE(worst, f.tol) << f.name;
		for (float x : special_f) {
			float r = f.f(x);
			// A NaN result fails this too, as it compares false with both bounds; the small excess
			// over 1 leaves room for the approximation error.
			EXPECT_TRUE(r >= 0.f && r <= 1.00002f) << f.name << " of " << x;	// NaN goes to a bound too
		}
	}
	EXPECT_EQ(fastgaussianf_d1(4.5f), 0.f);
	EXPECT_EQ(fasterfrf_d1(4.5f), 1.f);
	EXPECT_NEAR(fasterfrf_d1(0.f), 0.5f, 3e-5);
	// The scalar Gaussian takes NaN to 0, unlike the vector one, which gives its value at 4.
	EXPECT_EQ(fastgaussianf_d0(NAN), 0.f);
	EXPECT_EQ(fasterfrf_d1(NAN), 0.f);
}

TEST(FastFloat, Atan2)
{
	std::mt19937_64 rng(2);
	double worst = 0;
	for (int i = 0; i < 200000; i++) {
		double th = std::uniform_real_distribution<double>(-M_PI, M_PI)(rng);
		double r = ldexp(1., (int) (rng() % 46) + 24);	// radii of 2^24 to 2^70
		double x = r * cos(th), y = r * sin(th);
		// Angles just either side of the cut at pi count as neighbours: 3.1415 against -3.1415
		// differs by 6.283, which the remainder brings down to about -0.0002.
		worst = fmax(worst, fabs(remainder(fastatan2(y, x) - atan2(y, x), 2 * M_PI)));
	}
	EXPECT_LE(worst, 1e-7);	// fpatan2_d2's error and the rounding of the arguments to integers
	EXPECT_NEAR(fastatan2(1e20, 1e10), M_PI / 2, 1e-7);	// huge arguments keep their ratio
	EXPECT_NEAR(fastatan2(-1e300, -1e300), -3 * M_PI / 4, 1e-7);
	EXPECT_NEAR(fastatan2(INFINITY, 1), M_PI / 2, 1e-7);
	EXPECT_EQ(fastatan2(0.3, 0.4), 0.);	// rounds to (0, 0): callers scale small arguments up
	EXPECT_TRUE(std::isnan(fastatan2(NAN, 1)));
}

TEST(FastFloat, ExpLimited)
{
	double worst = 0;
	for (double x = -13; x <= 0; x += 1e-4)
		worst = fmax(worst, fabs(fastexp_limited(x) - exp(x)));
	EXPECT_LE(worst, 9e-5);
	EXPECT_NEAR(fastexp_limited(-1.), exp(-1.), 9e-5);
	// exp(-13) is about 2.3e-6, well under the tolerance, so returning exactly 0 from here down is
	// accurate enough.
	EXPECT_EQ(fastexp_limited(-13.), 0.);
	EXPECT_EQ(fastexp_limited(-14.), 0.);
	EXPECT_EQ(fastexp_limited(NAN), 0.);
	EXPECT_EQ(fastexp_limited(-INFINITY), 0.);
	EXPECT_NEAR(fastexp_limited(nextafter(-13., 0.)), exp(-13.), 9e-5);	// 2 - x rounds to 15: last segment

	testing::internal::CaptureStderr();
	EXPECT_TRUE(std::isnan(fastexp_limited(1.)));
	EXPECT_TRUE(std::isnan(fastexp_limited(INFINITY)));
	EXPECT_TRUE(std::isnan(fastexp_limited(3.)));
	std::string err = testing::internal::GetCapturedStderr();
	// Three calls with positive arguments leave a single line, so the message must not be repeated
	// for each call.
	EXPECT_EQ(err, "fastexp_limited() doesn't take positive values\n");
}

TEST(FastFloat, ShortErf)
{
	struct { double w, tol; } widths[] = {
		{1e-4, 1e-8}, {1e-3, 1e-8}, {0.01, 1e-8}, {0.3, 1e-8}, {1, 1e-8}, {1.5, 1e-8}, {4, 1e-8}, {10, 1e-8}, {20, 1e-8}, {300, 1e-8},
	};
	for (auto &c : widths) {
		double worst = 0;
		for (int i = -1000; i <= 1000; i++) {
			double x = c.w * i / 1000.;
			double got = fastshort_erf(x, c.w);
			worst = fmax(worst, fabs(got - short_erf(x, c.w)));
			// Oddness is held exactly, not within a tolerance: both signs have to give the same
			// bits apart from the sign.
			ASSERT_EQ(fastshort_erf(-x, c.w), -got) << c.w << " " << x;
		}
		EXPECT_LE(worst, c.tol) << "w " << c.w;
		EXPECT_EQ(fastshort_erf(c.w, c.w), 1.);
		EXPECT_EQ(fastshort_erf(-c.w, c.w), -1.);
		EXPECT_EQ(fastshort_erf(3 * c.w, c.w), 1.);
		// The last double inside the width, asked for twice: the answer must repeat exactly and
		// can't be NaN, which never equals itself.
		EXPECT_EQ(fastshort_erf(nextafter(c.w, 0.), c.w), fastshort_erf(nextafter(c.w, 0.), c.w));
	}
	EXPECT_TRUE(std::isnan(fastshort_erf(NAN, 2)));
	EXPECT_EQ(fastshort_erf(1, 0), 1.);	// no width: the plain step, no table
	EXPECT_EQ(fastshort_erf(1, INFINITY), short_erf(1, INFINITY));
	fastshort_erf(0.5, 1e12);	// very wide: a bounded table, no hang

	// A segment holds degree + 1 coefficients, lowest power first. Segment 1 of degree 2 therefore
	// starts at the fourth entry: 4 + 5 * 2 + 6 * 4 = 38. Degrees 7 and -1 are refused with NaN.
	double lut[] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
	EXPECT_TRUE(std::isnan(polynomial_from_lut(lut, 0, 7, 1.)));
	EXPECT_TRUE(std::isnan(polynomial_from_lut(lut, 0, -1, 1.)));
	EXPECT_EQ(polynomial_from_lut(lut, 1, 2, 2.), 4 + 5 * 2 + 6 * 4);
	float lutf[] = {1, 2, 3, 4};
	EXPECT_EQ(polynomial_from_lutf(lutf, 1, 1, 2.f), 3 + 4 * 2);
	EXPECT_TRUE(std::isnan(polynomial_from_lutf(lutf, 0, 9, 1.f)));
}
