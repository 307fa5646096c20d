// Convolving a 1024 x 512 layer by another, cold (nothing cached: two forward
// transforms, one backward) beside the three bare FFTW in-place complex 2D
// transforms of the padded size (2048 x 1024) it cannot do without, two
// forward and one backward ("fftw_2d_x3_ms", "ratio"); and cached (the result
// found by the pixels' hashes) beside one such transform ("fftw_2d_ms").
// Reports the times and the ratios.
#include <benchmark/benchmark.h>
#include <fftw3.h>
#include <cstdlib>
#include <cstring>
#include "app/graphics/compositing.h"
#include "app/graphics/layer_convolution.h"
#include "app/app_init.h"
#include "support/math/dsp.h"
#include "support/memory/alloc.h"
#include "bench/bench_clock.h"

static const int W = 1024, H = 512;

struct BenchImages {
	float **src, **dst, **work;
	xyi_t padded;
	fftwf_complex *buf;
	fftwf_plan plan, back;	// forward and backward, in place in buf
	BenchImages()
	{
		app_init();
		src = calloc_2d_contig_t(float, H, W);
		dst = calloc_2d_contig_t(float, H, W);
		work = calloc_2d_contig_t(float, H, W);
		unsigned r = 1;
		for (size_t i = 0; i < (size_t) W * H; i++)
		{
			r = r * 1664525 + 1013904223;
			dst[0][i] = (float) (r >> 8) / 16777216.f;
			src[0][i] = (r >> 28) == 0 ? dst[0][i] : 0.f;
		}
		padded = calc_2D_fast_convolution_dim(xyi_t{W, H}, xyi_t{W, H});
		size_t n = (size_t) padded.x * padded.y;
		buf = fftwf_alloc_complex(n);
		plan = fftwf_plan_dft_2d(padded.y, padded.x, buf, buf, FFTW_FORWARD, FFTW_ESTIMATE);
		back = fftwf_plan_dft_2d(padded.y, padded.x, buf, buf, FFTW_BACKWARD, FFTW_ESTIMATE);
		for (size_t i = 0; i < n; i++)
			buf[i][0] = buf[i][1] = 0.f;
	}
	double bare_fft()
	{
		double t0 = bench_now_s();
		fftwf_execute(plan);
		benchmark::ClobberMemory();
		return bench_now_s() - t0;
	}
	// The transforms of a cold convolution: both layers forward, the product back.
	// Zeros in, zeros out, so the three never drift into denormals
	double three_ffts()
	{
		double t0 = bench_now_s();
		fftwf_execute(plan);
		fftwf_execute(plan);
		fftwf_execute(back);
		benchmark::ClobberMemory();
		return bench_now_s() - t0;
	}
	double conv()
	{
		memcpy(work[0], dst[0], (size_t) W * H * sizeof(float));
		double t0 = bench_now_s();
		blend_two_layers(src, work, W, H, W / 2, H / 2, BLEND_CONV, 1);
		benchmark::ClobberMemory();
		return bench_now_s() - t0;
	}
};

static BenchImages &images()
{
	static BenchImages b;
	return b;
}

// t_fft the floor's time over all iterations, reported as floor_name
static void report(benchmark::State &state, double t_op, double t_fft, const char *name, const char *floor_name)
{
	double it = state.iterations();
	state.counters[name] = t_op / it * 1e3;
	state.counters[floor_name] = t_fft / it * 1e3;
	state.counters["ratio"] = t_op / t_fft;
}

static void BM_conv_cold(benchmark::State &state)
{
	BenchImages &b = images();
	b.conv();	// makes the plan once; a plan is kept for the run
	double t_op = 0., t_fft = 0.;
	for (auto _ : state)
	{
		conv_cache_purge_unused();
		conv_cache_purge_unused();
		double t = b.conv();
		t_op += t;
		t_fft += b.three_ffts();
		state.SetIterationTime(t);
	}
	report(state, t_op, t_fft, "conv_cold_ms", "fftw_2d_x3_ms");
}
BENCHMARK(BM_conv_cold)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

static void BM_conv_cached(benchmark::State &state)
{
	BenchImages &b = images();
	b.conv();
	double t_op = 0., t_fft = 0.;
	for (auto _ : state)
	{
		double t = b.conv();
		conv_cache_purge_unused();	// what a compositing pass does after it
		t_op += t;
		t_fft += b.bare_fft();
		state.SetIterationTime(t);
	}
	report(state, t_op, t_fft, "conv_cached_ms", "fftw_2d_ms");
}
BENCHMARK(BM_conv_cached)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30);

BENCHMARK_MAIN();
