// The view's resamplers on a 1990 x 1000 crop shown in the 1740 x 753 view of
// a 1920 x 1080 window, smooth (tent filter) and nearest, grey: the kernels
// of app/gui/view/view_resample.h (bands on all cores, a pixel's channels in one
// SSE2 vector) beside the plain loops they replaced, one output pixel at a
// time on one thread, which give the same bytes. "ms", "plain_ms" and
// "speedup" (plain over kernels, measured in the same run) are reported, and
// "threads", the cores the kernels may use.
#include <benchmark/benchmark.h>
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>
#include "app/gui/view/image_display.h"
#include "app/gui/view/view_resample.h"
#include "support/general/parallel_rows.h"
#include "support/approximations/fast_float.h"
#include "bench/bench_clock.h"

namespace {

// Feeds one crop of repeatable noise to a kernel and to its plain counterpart, times each, and
// compares their output byte by byte. The plain side scales by the crop's maximum, turns values
// into grey bytes through a square root, and resamples either with precomputed tent weights or by
// picking one source pixel. A single differing byte stops the benchmark with an error, so the
// plain arithmetic and the kernels have to change together.
const int W = 1990, H = 1000, VIEW_W = 1740, VIEW_H = 753;

// The row pointers point into the object's own data, so it is handed out by reference and not
// copied.
struct Crop {
	std::vector<float> data = std::vector<float>((size_t) W * H);
	std::vector<float *> rows = std::vector<float *>(H);
	Crop()
	{
		unsigned r = 1;
		for (size_t i = 0; i < data.size(); i++)
		{
			// Unsigned wraparound with a fixed seed gives the same pixels on each run; the top 24
			// bits over 2^24 fit a float exactly and stay below 1.
			r = r * 1664525 + 1013904223;
			data[i] = (float) (r >> 8) / 16777216.f;
		}
		for (int y = 0; y < H; y++)
			rows[y] = &data[(size_t) y * W];
	}
};

Crop &crop()
{
	static Crop c;
	return c;
}

//==== The plain loops ====

uint8 plain_byte(float v)
{
	// Clamps before the cast, since converting an out-of-range float is undefined; NaN fails both
	// tests and gives 0. The cast truncates, so callers add their own rounding.
	return v >= 255.f ? 255 : v > 0.f ? (uint8) v : 0;
}

float plain_inv_max(float **rows, int w, int h)
{
	float m = 0.f;
	for (int y = 0; y < h; y++)
		for (int x = 0; x < w; x++)
			m = std::max(m, rows[y][x]);
	// A crop with nothing above 0 gets a factor of 0 and comes out black, avoiding a division by
	// zero.
	return m > 0.f ? 1.f / m : 0.f;
}

void plain_grey(float v, float inv, uint8 *o)
{
	float x = std::max(v, 0.f) * inv;
	// Zero and denormals skip the root. For x = 0.36 the root is about 0.6, and 255 * 0.6 + 0.5
	// truncates to 153.
	float s = x < FLT_MIN ? 0.f : (float) fastsqrt(x);
	o[0] = o[1] = o[2] = plain_byte(255.f * s + 0.5f);
	o[3] = 0;
}

// Weights of all output positions lie end to end: position i owns count[i] of them from offset[i],
// applied to source pixels from first[i] on.
struct axis_t {
	std::vector<int> first, count;
	std::vector<float> weight, sum;
	std::vector<size_t> offset;
};

axis_t plain_axis(int n, int dn, double step)
{
	axis_t a;
	// The tent's half-width is at least one source pixel, so enlarging still blends neighbours.
	const double b = std::max(step, 1.);
	for (int i = 0; i < dn; i++)
	{
		const double c = i * step;
		// k1 is exclusive. Across the width the step is about 1.143, so i = 1 takes k = 0 to 2
		// with weights of about 0, 0.875 and 0.25.
		int k0 = std::max(0, (int) ceil(c - b)), k1 = std::min(n, (int) ceil(c + b));
		a.first.push_back(k0);
		a.count.push_back(std::max(0, k1 - k0));
		a.offset.push_back(a.weight.size());
		float sum = 0.f;
		for (int k = k0; k < k1; k++)
		{
			a.weight.push_back((float) (1. - fabs(k - c) / b));
			sum += a.weight.back();
		}
		a.sum.push_back(sum);
	}
	return a;
}

void plain_smooth(float **rows, uint8 *out)
{
	const float inv = plain_inv_max(rows, W, H);
	// The grey bytes are made first and the filter averages those, so the blending happens after
	// the square root.
	std::vector<uint8> block((size_t) W * H * 4);
	for (int y = 0; y < H; y++)
		for (int x = 0; x < W; x++)
			plain_grey(rows[y][x], inv, &block[((size_t) y * W + x) * 4]);
	// The last output column, 1739, falls at about 1987.9, still inside the 1990 source columns.
	const double ax = (double) (W - 1) / VIEW_W, ay = (double) (H - 1) / VIEW_H;
	const axis_t X = plain_axis(W, VIEW_W, ax), Y = plain_axis(H, VIEW_H, ay);
	std::vector<float> acc((size_t) VIEW_W * 3);
	for (int y = 0; y < VIEW_H; y++)
	{
		std::fill(acc.begin(), acc.end(), 0.f);
		for (int i = 0; i < Y.count[y]; i++)
		{
			const int k = Y.first[y] + i;
			const float wy = Y.weight[Y.offset[y] + i];
			for (int x = 0; x < VIEW_W; x++)
				for (int j = 0; j < X.count[x]; j++)
				{
					const float wgt = wy * X.weight[X.offset[x] + j];
					for (int c = 0; c < 3; c++)
						acc[(size_t) x * 3 + c] += wgt * (float) block[((size_t) k * W + X.first[x] + j) * 4 + c];
				}
		}
		for (int x = 0; x < VIEW_W; x++)
		{
			// The weights are products of a row and a column weight, so their total is the product
			// of the two sums; dividing by it also evens out tents cut off at the borders.
			const float sum = Y.sum[y] * X.sum[x];
			uint8 *o = &out[((size_t) y * VIEW_W + x) * 4];
			// The small addition keeps an average such as 199.9999, short of 200 only by float
			// rounding, from truncating to 199.
			for (int c = 0; c < 3; c++)
				o[c] = plain_byte((sum > 0.f ? acc[(size_t) x * 3 + c] / sum : 0.f) + 1e-3f);
			o[3] = 0;
		}
	}
}

void plain_nearest(float **rows, uint8 *out)
{
	const float inv = plain_inv_max(rows, W, H);
	std::vector<int> col(VIEW_W);
	// Adding 0.5 before truncating rounds to the nearest column: x = 3 falls at 3.43 and takes 3,
	// x = 4 at 4.57 takes 5, so column 4 is skipped.
	for (int x = 0; x < VIEW_W; x++)
		col[x] = std::min(W - 1, (int) ((double) x * (W - 1) / VIEW_W + 0.5));
	for (int y = 0; y < VIEW_H; y++)
	{
		const int r = std::min(H - 1, (int) ((double) y * (H - 1) / VIEW_H + 0.5));
		for (int x = 0; x < VIEW_W; x++)
			plain_grey(rows[r][col[x]], inv, &out[((size_t) y * VIEW_W + x) * 4]);
	}
}

// Runs the kernels and the plain loops in turn each iteration; aborts when they differ
template <typename Kernel, typename Plain>
void against_plain(benchmark::State &state, Kernel kernel, Plain plain)
{
	std::vector<uint8> want((size_t) VIEW_W * VIEW_H * 4);
	double t_kernel = 0, t_plain = 0;
	for (auto _ : state)
	{
		double t0 = bench_now_s();
		uint8 *got = kernel(crop().rows.data());
		double t1 = bench_now_s();
		plain(crop().rows.data(), want.data());
		double t2 = bench_now_s();
		// A null result counts as a difference. The comparison includes the fourth byte of each
		// pixel, which the plain loops set to 0.
		const bool same = got && memcmp(got, want.data(), want.size()) == 0;
		// Released before the check so that the error path frees it too.
		free(got);
		if (!same)
		{
			state.SkipWithError("the kernels and the plain loops differ");
			return;
		}
		t_kernel += t1 - t0;
		t_plain += t2 - t1;
		state.SetIterationTime(t1 - t0);
	}
	state.counters["ms"] = 1e3 * t_kernel / state.iterations();
	state.counters["plain_ms"] = 1e3 * t_plain / state.iterations();
	state.counters["speedup"] = t_plain / t_kernel;
	state.counters["threads"] = parallel_thread_count();
}

void BM_view_smooth(benchmark::State &state)
{
	against_plain(state, [](float **rows) { return resize_image(rows, NULL, W, H, VIEW_W, VIEW_H); }, plain_smooth);
}

void BM_view_nearest(benchmark::State &state)
{
	against_plain(state, [](float **rows) { return resize_image_nearest(rows, NULL, W, H, VIEW_W, VIEW_H); },
		plain_nearest);
}

}	// namespace

// The two seconds count kernel time alone, as set by hand, so the plain loops make the actual run
// longer.
BENCHMARK(BM_view_smooth)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_view_nearest)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK_MAIN();
