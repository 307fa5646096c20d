// analysis_downsampling_test.cpp: blackman_downsampling, which sums each
// segment between two output centres once, against the window evaluated output
// by output (reference_downsample below, the former implementation, kept here
// verbatim) over ratios from just above 1 to thousands, the clipped ends, one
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

void reference_downsample(const float *in, int in_count, float *out, int out_count)
{
	const double a = (double) in_count / out_count, step = M_PI / a;
	const double cs = cos(step), sn = sin(step), cs4 = cos(4. * step), sn4 = sin(4. * step);

	// The window's phase pi t0 at the first tap of output i is that of output
	// i - 1 plus pi k / a - pi, k the taps between their first taps: floor(a)
	// or one more. So a rotation carries it from output to output in place of
	// a cosine and a sine each, worked out afresh every ANCHOR outputs (and
	// for any other k, at the clipped ends) so that rounding cannot build up.
	enum { ANCHOR = 64 };
	const int kf = (int) floor(a);
	const double rot_c[2] = {cos(M_PI * kf / a), cos(M_PI * (kf + 1) / a)};
	const double rot_s[2] = {sin(M_PI * kf / a), sin(M_PI * (kf + 1) / a)};
	double prev_c = 1., prev_s = 0.;
	int prev_j0 = 0;

	for (int i = 0; i < out_count; i++) {
		double b = i * a;
		int j0 = (int) ceil(b - a), j1 = (int) floor(b + a);
		if (j0 < 0)
			j0 = 0;
		if (j1 > in_count - 1)
			j1 = in_count - 1;

		// The window 0.42 - 0.5 cos(pi t) + 0.08 cos(2 pi t), t = (j - b + a)/a,
		// with cos and sin of pi t carried from tap to tap by a rotation. One
		// rotation chain would wait on itself at every tap, so four lanes take
		// every fourth tap each, rotating by four steps.
		double c[4], s[4], sum[4] = {}, wsum[4] = {};
		int k = j0 - prev_j0;
		if (i % ANCHOR != 0 && (k == kf || k == kf + 1)) {
			double rc = rot_c[k - kf], rs = rot_s[k - kf];
			c[0] = -(prev_c * rc - prev_s * rs);
			s[0] = -(prev_s * rc + prev_c * rs);
		} else {
			double t0 = (j0 - b + a) / a;
			c[0] = cos(M_PI * t0);
			s[0] = sin(M_PI * t0);
		}
		prev_c = c[0];
		prev_s = s[0];
		prev_j0 = j0;
		for (int l = 1; l < 4; l++) {
			c[l] = c[l - 1] * cs - s[l - 1] * sn;
			s[l] = s[l - 1] * cs + c[l - 1] * sn;
		}
		int j = j0;
		for (; j + 3 <= j1; j += 4)
			for (int l = 0; l < 4; l++) {
				double g = 0.42 - 0.5 * c[l] + 0.08 * (2. * c[l] * c[l] - 1.);
				sum[l] += g * in[j + l];
				wsum[l] += g;
				double c2 = c[l] * cs4 - s[l] * sn4;
				s[l] = s[l] * cs4 + c[l] * sn4;
				c[l] = c2;
			}
		for (int l = 0; j + l <= j1; l++) {	// the last taps: lane l stands at j + l
			double g = 0.42 - 0.5 * c[l] + 0.08 * (2. * c[l] * c[l] - 1.);
			sum[l] += g * in[j + l];
			wsum[l] += g;
		}
		double total = (sum[0] + sum[1]) + (sum[2] + sum[3]), weight = (wsum[0] + wsum[1]) + (wsum[2] + wsum[3]);
		out[i] = weight > 0. ? total / weight : 0.;
	}
}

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
			reference_downsample(x.data(), c.in, want.data(), c.out);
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
		reference_downsample(x.data(), c.in, want.data(), c.out);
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
