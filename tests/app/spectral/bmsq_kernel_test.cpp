// The Blackman-square kernel: its shape, the three taps summing to 1.5, and
// interpolation that never reads past the table.
#include <gtest/gtest.h>
#include <cmath>
#include <vector>
#include "app/spectral/bmsq_kernel.h"

namespace {
const double tap_sum = 3 * 0.500009954;	// three times the series' constant term
}

TEST(BmsqKernel, Shape)
{
	float *t = bmsq_lut();
	ASSERT_NE(t, nullptr);
	EXPECT_EQ(bmsq_lut(), t) << "built once";
	EXPECT_EQ(lut, t);
	EXPECT_NEAR(t[0], 0., 1e-4);
	EXPECT_NEAR(t[BMSQ_LUT_STEPS], 0., 1e-4);
	EXPECT_EQ(t[BMSQ_LUT_STEPS + 1], 0.f);
	EXPECT_NEAR(t[BMSQ_LUT_STEPS / 2], 1.32, 0.01);
	for (int i = 1; i < BMSQ_LUT_STEPS / 2; i++)
		ASSERT_LE(t[i - 1], t[i] + 1e-6) << "rising to the centre at " << i;
}

TEST(BmsqKernel, ThreeTapsSumTo1_5)
{
	for (double t = 0; t <= 1.; t += 1. / 4096.) {
		double sum = bmsq_kernel(t) + bmsq_kernel(t + 1) + bmsq_kernel(t + 2);
		ASSERT_NEAR(sum, tap_sum, 2e-6) << "offset " << t;
	}
}

TEST(BmsqKernel, ConstantRowInterpolatesTo1_5Times)
{
	struct { int in, out; } cases[] = {
		{3, 10}, {10, 1000}, {100, 7}, {400, 400}, {441, 17640}, {17640, 441}, {1000, 999},
	};
	for (auto &c : cases) {
		std::vector<float> in(c.in, 2.f), out(c.out, 0.f);
		blackman_square_interpolation(in.data(), out.data(), c.in, c.out);
		// away from the ends, where taps fall outside the input
		double ratio = (double) c.in / c.out;
		for (int i = 0; i < c.out; i++) {
			double pos = i * ratio;
			if (pos < 1.5 || pos > c.in - 1.5)
				continue;
			ASSERT_NEAR(out[i], 2. * tap_sum, 1e-5) << c.in << " -> " << c.out << " at " << i;
		}
	}
}

TEST(BmsqKernel, AddsToTheOutputAndFollowsTheInput)
{
	// A ramp stays a ramp (the kernel is symmetric about its centre), added to what is there
	int n = 50, m = 200;
	std::vector<float> in(n), out(m, 1.f);
	for (int j = 0; j < n; j++)
		in[j] = j;
	blackman_square_interpolation(in.data(), out.data(), n, m);
	for (int i = 8; i < m - 8; i++) {
		// output i sits at input position c = i n/m, where the kernel is
		// centred; three taps weigh a ramp to within a few hundredths of a sample
		double c = (double) i * n / m;
		ASSERT_NEAR(out[i], 1. + tap_sum * c, 0.1) << i;
	}

	// nothing for no output
	blackman_square_interpolation(in.data(), out.data(), n, 0);
}

TEST(BmsqKernel, LargeCountsStayInsideTheTable)
{
	// Output positions just below powers of two, where rounding in single
	// precision pushed the tap index past the table's end; ASan watches the reads.
	struct { int in, out; } cases[] = {
		{1 << 22, (1 << 22) + 3}, {3000017, 3000001}, {1 << 20, 3 << 20},
	};
	for (auto &c : cases) {
		std::vector<float> in(c.in, 1.f), out(c.out, 0.f);
		blackman_square_interpolation(in.data(), out.data(), c.in, c.out);
		double ratio = (double) c.in / c.out;
		int bad = 0;
		for (int i = 0; i < c.out; i++) {
			double pos = i * ratio;
			if (pos >= 1.5 && pos <= c.in - 1.5 && fabs(out[i] - tap_sum) > 1e-4)
				bad++;
		}
		EXPECT_EQ(bad, 0) << c.in << " -> " << c.out;
	}
}
