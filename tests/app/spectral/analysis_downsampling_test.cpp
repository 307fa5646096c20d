// analysis_downsampling_test.cpp: blackman_downsampling, which sums each
// segment between two output centres once, against the window evaluated output
// by output (blackman_downsample_direct, which it runs for as many outputs as
// inputs or more) over ratios from just above 1 to thousands, the clipped ends, one
// and two outputs, and envelopes with tones, noise, an impulse, a step, zeros,
// subnormals and NaN.
#include <gtest/gtest.h>
#include "app/spectral/analysis.h"
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

// The inputs, made for n values: positive as an envelope is
enum { TONES, NOISE, IMPULSE, STEP, ZEROS, SUBNORMAL, INPUT_KINDS };
const char *const input_name[INPUT_KINDS] = {"tones", "noise", "impulse", "step", "zeros", "subnormal"};

std::vector<float> make_input(int kind, int n)
{
	std::vector<float> x(n, 0.f);
	unsigned r = 7;
	for (int j = 0; j < n; j++) {
		r = r * 1664525u + 1013904223u;
		float noise = fabsf((r >> 8) * (1.f / 8388608.f) - 1.f);
		switch (kind) {
		case TONES: x[j] = fabsf(sinf(j * 0.0113f)) * fabsf(sinf(j * 0.71f + 0.2f)) + 1e-3f; break;
		case NOISE: x[j] = noise; break;
		case IMPULSE: x[j] = j == n / 3 ? 5.f : 0.f; break;
		case STEP: x[j] = j >= n / 2 ? 2.f : 0.25f; break;
		case SUBNORMAL: x[j] = noise * 1e-39f; break;
		default: break;
		}
	}
	return x;
}

// The largest difference of got from want relative to want, or where want is
// below a millionth of the largest input in its window (the rounding of taps
// of weight 0 or nearly, whose true result is 0) to that millionth, or below
// the smallest normal float (whose steps are coarser) to that
double worst_relative(const float *x, int in, const float *got, const float *want, int out, int *at)
{
	double a = (double) in / out, worst = 0.;
	for (int i = 0; i < out; i++) {
		int j0 = std::max(0, (int) ceil((i - 1) * a)), j1 = std::min(in - 1, (int) floor((i + 1) * a));
		double scale = 0.;
		for (int j = j0; j <= j1; j++)
			scale = std::max(scale, (double) fabsf(x[j]));
		double d = fabs((double) got[i] - want[i]);
		double e = d / std::max({fabs((double) want[i]), 1e-6 * scale, (double) FLT_MIN});
		if (!(e <= worst)) {
			worst = e;
			*at = i;
		}
	}
	return worst;
}
}

TEST(BlackmanDownsampling, MatchesTheWindowEvaluatedAtEveryOutput)
{
	struct { int in, out; } cases[] = {
		{21600, 18000},	// 1.2: segments of one and two taps
		{18001, 18000},	// just above 1
		{2, 1}, {3, 2}, {1000, 1}, {1000, 2}, {5, 4},	// one or two outputs, a window or two of taps
		{54000, 18000},	// a whole ratio: every centre on a tap
		{90000, 18000},	// 5, and blocks of taps ending inside segments
		{59999, 20000}, {60007, 20000}, {100003, 2000},	// ratios a little under and over whole
		{257, 256}, {511, 255}, {700001, 233},	// segments across the blocks of taps
		{14561, 2000}, {22001, 2000}, {31000, 2000},	// 7.3, 11 and 15.5: up to 16 taps summed without a loop
		{33001, 2000},	// 16.5, just past them
		{50000, 7}, {60000, 20}, {10000, 3},	// thousands of taps a segment
		{100, 100}, {50, 120},	// as many outputs or more
	};
	double largest = 0.;
	for (auto &c : cases)
		for (int kind = 0; kind < INPUT_KINDS; kind++) {
			std::vector<float> x = make_input(kind, c.in), want(c.out);
			blackman_downsample_direct(x.data(), c.in, want.data(), c.out);
			float *got = blackman_downsampling(x.data(), c.in, c.out);
			ASSERT_NE(got, nullptr);
			int at = -1;
			double worst = worst_relative(x.data(), c.in, got, want.data(), c.out, &at);
			EXPECT_LT(worst, 1e-6) << c.in << " -> " << c.out << ", " << input_name[kind] << ": at " << at << " "
				<< got[at] << " for " << want[at];
			largest = std::max(largest, worst);
			free(got);
		}
	printf("largest relative difference from the reference: %.3g\n", largest);
}

// A NaN spreads to exactly the outputs whose windows hold it, even where it is
// the tap of weight 0 on a window's end
TEST(BlackmanDownsampling, NaNReachesTheSameOutputs)
{
	struct { int in, out, nan_at; } cases[] = {
		{54000, 18000, 300},	// on a centre two outputs on: weight 0 in both neighbours' windows
		{54000, 18000, 301}, {21600, 18000, 600}, {21600, 18000, 601}, {1000, 1, 999}, {1000, 2, 0}, {1000, 2, 500},
		{90000, 18000, 256}, {100003, 2000, 100002},
	};
	for (auto &c : cases) {
		std::vector<float> x = make_input(NOISE, c.in), want(c.out);
		x[c.nan_at] = NAN;
		blackman_downsample_direct(x.data(), c.in, want.data(), c.out);
		float *got = blackman_downsampling(x.data(), c.in, c.out);
		int nans = 0;
		for (int i = 0; i < c.out; i++) {
			ASSERT_EQ(std::isnan(got[i]), std::isnan(want[i])) << c.in << " -> " << c.out << ", NaN at " << c.nan_at << ": output " << i;
			nans += std::isnan(want[i]);
		}
		EXPECT_GE(nans, 1) << c.in << " -> " << c.out;
		free(got);
	}
}
