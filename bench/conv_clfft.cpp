// A 2048x1024 complex 2D transform pair (forward, then backward), the layer
// convolution's work per spectrum, through clFFT on the OpenCL device beside
// FFTW on the CPU, in one program; per_fftw is the ratio. The device copies
// (upload and read-back) are part of clFFT's time, as in the convolution. On
// PoCL the device is the same cores. Without an OpenCL device the clFFT
// benchmark skips.
#include <benchmark/benchmark.h>
#include <vector>
#include "app/graphics/conv_fft.h"
#include "app/graphics/layer_convolution.h"
#include "bench/bench_clock.h"

static const xyi_t N = {2048, 1024};
static double fftw_ms = 0.;

static std::vector<float> input()
{
	std::vector<float> v((size_t) N.x * N.y * 2);
	for (size_t i = 0; i < v.size(); i++)
		v[i] = (float) ((i * 2654435761u) % 1000) * 1e-3f;
	return v;
}

static void BM_FftwTransformPair(benchmark::State &state)
{
	std::vector<float> v = input();
	cfft_plan_t p = {};
	fft2d_device_or_cpu(NULL, NULL, &p, v.data(), N, 0);	// planning, outside the timing
	double t = 0.;
	for (auto _ : state)
	{
		double t0 = bench_now_s();
		fft2d_device_or_cpu(NULL, NULL, &p, v.data(), N, 0);
		fft2d_device_or_cpu(NULL, NULL, &p, v.data(), N, 1);
		benchmark::DoNotOptimize(v.data());
		t += bench_now_s() - t0;
	}
	fftw_ms = t / state.iterations() * 1e3;
	state.counters["pair_ms"] = fftw_ms;
	cfft_plan_free(&p);
}
BENCHMARK(BM_FftwTransformPair)->Unit(benchmark::kMillisecond);

static void BM_ClfftTransformPair(benchmark::State &state)
{
	if (init_opencl() != 0)
	{
		state.SkipWithError("no OpenCL device");
		return;
	}
	std::vector<float> v = input();
	clfft_plan_2d_t p = {};
	if (clfft_2d(&clctx, &p, v.data(), N, 0) != 0)	// plan, kernels and first run, outside the timing
	{
		state.SkipWithError("clFFT failed");
		return;
	}
	double t = 0.;
	for (auto _ : state)
	{
		double t0 = bench_now_s();
		clfft_2d(&clctx, &p, v.data(), N, 0);
		clfft_2d(&clctx, &p, v.data(), N, 1);
		benchmark::DoNotOptimize(v.data());
		t += bench_now_s() - t0;
	}
	double ms = t / state.iterations() * 1e3;
	state.counters["pair_ms"] = ms;
	if (fftw_ms > 0.)
		state.counters["per_fftw"] = ms / fftw_ms;
	clfft_free_plan(&p);
	clfft_setup(0);
}
BENCHMARK(BM_ClfftTransformPair)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
