/*
 * Checks signal-processing helpers: FFT size selection, sums and RMS levels, decibel conversion,
 * window and kernel shapes, and a finite-width erf step. Expected values come from hand-worked
 * numbers, from a second route to the same result (a brute-force search, a discrete kernel, a long
 * double closed form), or from limits the functions must reach. The tests share no state, and two
 * file-local helpers, smooth5 and short_erf_ref, serve as the references. Exact comparison is used
 * where the result must be free of rounding, tolerances elsewhere.
 */
#include <gtest/gtest.h>
#include <cmath>
#include <climits>
#include <vector>
#include "support/math/dsp.h"

// Divides out 2, 3 and 5 until none goes in; what is left is 1 only if n had no other prime
// factor. For 60: 15 after the 2s, 5 after the 3, then 1. Values below 1 are refused first, as 0
// would stay divisible by 2 forever.
static bool smooth5(long long n)
{
	if (n < 1)
		return false;
	for (int f : {2, 3, 5})
		while (n % f == 0)
			n /= f;
	return n == 1;
}

TEST(Dsp, NextFastFftSize)
{
	// Anything below 60, negatives included, gets 60. Results aren't always the nearest 5-smooth
	// number: 81 is 3^4 yet gives 100.
	struct { int n, want; } cases[] = {
		{INT_MIN, 60}, {-5, 60}, {0, 60}, {1, 60}, {60, 60}, {61, 64}, {81, 100}, {97, 100},
		{6635520, 6635520}, {6635521, 6718464},
		{2125764000, 2125764000}, {2125764001, 2125764001}, {INT_MAX, INT_MAX},	// no larger 5-smooth int: n itself
	};
	for (auto &c : cases)
		EXPECT_EQ(next_fast_fft_size(c.n), c.want) << c.n;

	// Every result is >= n and 5-smooth; past the table it is the first 5-smooth number
	for (int n = 1; n < 7000000; n += (n < 100000 ? 1 : 997)) {
		// Only the bound and the smoothness are checked here, since sizes such as 81 skip over
		// nearer candidates.
		int s = next_fast_fft_size(n);
		ASSERT_GE(s, n) << n;
		ASSERT_TRUE(smooth5(s)) << n;
	}
	// From 6635521 on the result must be minimal, so a plain upward search gives the exact answer,
	// and next_composite must agree with it.
	for (int n = 6635521; n < 9000000; n += 7919) {
		long long brute = n;
		while (!smooth5(brute))
			brute++;
		ASSERT_EQ(next_fast_fft_size(n), brute) << n;
		ASSERT_EQ(next_composite(n), brute) << n;
	}

	// Each axis needs room for the full convolution, a + b - 1. For y, 50 + 11 - 1 = 60 is kept as
	// is, where 61 would go up to 64; for x, 130 goes up to 135 = 27 * 5.
	xyi_t d = calc_2D_fast_convolution_dim(xyi(100, 50), xyi(31, 11));
	EXPECT_EQ(d.x, 135);
	EXPECT_EQ(d.y, 60);
	// The result is the factor left once 2, 3 and 5 are divided out, so 1 means 5-smooth: 56 = 8 *
	// 7 leaves 7.
	EXPECT_EQ(is_composite(7 * 8), 7);
	EXPECT_EQ(is_composite(1), 1);
	EXPECT_EQ(is_composite(0), 0);
	EXPECT_EQ(next_composite(0), 1);
	EXPECT_EQ(next_composite(7), 8);
}

TEST(Dsp, SumsAndLevels)
{
	double d[] = {1, -2, 3, 4};
	float f[] = {1, -2, 3, 4};
	EXPECT_EQ(array_sum(d, 4), 6.);
	EXPECT_EQ(array_sumf(f, 4), 6.f);
	// 1 + 4 + 9 + 16 = 30, and the mean over 4 values gives the 7.5 under the roots below.
	EXPECT_EQ(array_sum_sq(d, 4), 30.);
	EXPECT_EQ(array_sum_sqf(f, 4), 30.f);
	EXPECT_DOUBLE_EQ(root_mean_square(d, 4), sqrt(7.5));
	EXPECT_NEAR(root_mean_squaref(f, 4), sqrtf(7.5f), 1e-6);

	float zero[16] = {0};
	EXPECT_EQ(root_mean_squaref(zero, 16), 0.f);
	EXPECT_EQ(root_mean_squaref_chan(zero, 8, 1, 2), 0.f);

	float inter[] = {1, 10, -1, 20, 1, 30};	// 3 stereo frames
	EXPECT_NEAR(root_mean_squaref_chan(inter, 3, 0, 2), 1.f, 1e-6);
	// Arguments are frame count, channel, then channel count: channel 1 is 10, 20, 30, so (100 +
	// 400 + 900) / 3.
	EXPECT_NEAR(root_mean_squaref_chan(inter, 3, 1, 2), sqrtf(1400.f / 3.f), 1e-4);
}

TEST(Dsp, Decibels)
{
	// Amplitude scale, 10^(dB/20): 20 dB is a factor of 10, not 100.
	EXPECT_NEAR(db_to_vol(-6), 0.501187, 1e-6);
	EXPECT_DOUBLE_EQ(db_to_vol(20), 10.);
	for (double x : {-120., -6., 0., 3., 40.})
		EXPECT_NEAR(vol_to_db(db_to_vol(x)), x, 1e-12) << x;
}

TEST(Dsp, WindowsAndKernels)
{
	for (double f : {0., 1., 1e-300, 440.})
		EXPECT_EQ(sinc(0, f), 1.) << f;
	EXPECT_EQ(sinc(3, 0), 1.);	// 0/0 avoided
	// The angle is 2 pi f x, so x = 0.25 at f = 1 gives sin(pi/2) / (pi/2), and x = 0.5 lands on
	// the first zero.
	EXPECT_NEAR(sinc(0.25, 1), 1. / (M_PI / 2), 1e-15);
	EXPECT_NEAR(sinc(0.5, 1), 0., 1e-15);

	EXPECT_EQ(blackman(2, 2), 0.);
	EXPECT_EQ(blackman(-3, 2), 0.);
	EXPECT_DOUBLE_EQ(blackman(0, 2), 1.);

	EXPECT_EQ(short_gaussian_window(1, 1, 2), 0.);
	EXPECT_DOUBLE_EQ(short_gaussian_window(0, 1, 2), 1.);
	EXPECT_DOUBLE_EQ(short_gaussian_window(0.5, 1, 1e-5), 0.5625);	// limit form (1 - a^2)^2
	// narrow gaussians approach the limit smoothly, without cancellation noise
	EXPECT_NEAR(short_gaussian_window(0.5, 1, 2e-4), 0.5625, 1e-7);
	// The gaussian has its edge value g subtracted and is divided by 1 - g, which makes it 0 at
	// the edge and 1 at the centre, then squared. With s = 2, d^2 is 2, g is e^-2 and the value at
	// half width starts from e^-0.5.
	double s = 2., d = s / sqrt(2.), g = exp(-d * d), v = (exp(-0.25 * d * d) - g) / (1 - g);
	EXPECT_NEAR(short_gaussian_window(0.5, 1, s), v * v, 1e-15);

	EXPECT_EQ(cumulative_squared_parabola(1), 1.);
	EXPECT_EQ(cumulative_squared_parabola(5), 1.);
	EXPECT_EQ(cumulative_squared_parabola(-5), -1.);
	EXPECT_EQ(cumulative_cubed_parabola(1), 1.);
	EXPECT_EQ(cumulative_cubed_parabola(-2), -1.);
	EXPECT_EQ(cumulative_cubed_parabola(0), 0.);

	EXPECT_EQ(ramp_kernel(0), 0.25);
	// Checked at whole n only, where the continuous kernel must meet the discrete one: 0 at even n
	// other than 0, negative at odd n.
	for (int n = -7; n <= 7; n++)
		EXPECT_NEAR(ramp_kernel(n), ramp_kernel_discrete(n), 1e-15) << n;
	EXPECT_EQ(ramp_kernel_discrete(4), 0.);
	EXPECT_DOUBLE_EQ(ramp_kernel_discrete(1), -1. / (M_PI * M_PI));
}

// The step as written in closed form, in long double: a reference where its
// cancellation and overflow are out of reach
static double short_erf_ref(double x, double w)
{
	// Clamping x to [-w, w] makes num equal den at the right edge and -den at the left, so the
	// step runs from -1 to 1 and stays flat outside.
	long double a = fminl(fmaxl(x, -w), w), W = w;
	long double E = expl(W * W / 2), P = 1.7724538509055160273L * E, Q = 1.4142135623730950488L * E;
	long double num = 2.8284271247461900976L * a + P * (Q * erfl(a) - 4 * erfl(0.70710678118654752440L * a));
	long double den = 2.8284271247461900976L * W + P * (Q * erfl(W) - 4 * erfl(0.70710678118654752440L * W));
	return (double) (num / den);
}

TEST(Dsp, ShortErf)
{
	// Widths just below, at and just above 1 must be equally accurate. The 0.05 case is looser
	// because the reference's terms cancel to first order for small w: 2.83a + 2.83a - 5.66a.
	struct { double w, tol; } widths[] = {
		{0.05, 1e-9}, {0.3, 1e-13}, {0.999, 1e-13}, {1., 1e-13}, {1.001, 1e-13}, {2.5, 1e-13}, {8., 1e-13}, {25., 1e-13},
	};
	for (auto &c : widths) {
		EXPECT_EQ(short_erf(c.w, c.w), 1.) << c.w;
		EXPECT_EQ(short_erf(2 * c.w, c.w), 1.) << c.w;
		EXPECT_EQ(short_erf(-2 * c.w, c.w), -1.) << c.w;
		EXPECT_EQ(short_erf(0, c.w), 0.) << c.w;
		for (int i = -20; i <= 20; i++) {
			double x = c.w * i / 20.;
			EXPECT_NEAR(short_erf(x, c.w), short_erf_ref(x, c.w), c.tol) << "w " << c.w << " x " << x;
			// Odd symmetry must hold to the last bit, not just within the tolerance.
			EXPECT_EQ(short_erf(-x, c.w), -short_erf(x, c.w)) << "w " << c.w << " x " << x;
		}
	}
	// Wide steps stay finite where e^(w^2/2) overflows; narrow ones reach the
	// integral of the squared parabola
	EXPECT_NEAR(short_erf(1, 60), erf(1.), 1e-15);
	// e^(w^2/2) is e^20000 here, so a direct quotient would be infinity over infinity.
	EXPECT_FALSE(std::isnan(short_erf(100, 200)));
	for (double u : {-0.9, -0.3, 0.1, 0.5, 0.99})
		EXPECT_NEAR(short_erf(u * 1e-6, 1e-6), cumulative_squared_parabola(u), 1e-12) << u;
	// Zero width turns the step into a jump, without dividing 0 by 0.
	EXPECT_EQ(short_erf(0.5, 0), 1.);
	EXPECT_TRUE(std::isnan(short_erf(NAN, 1)));
}
