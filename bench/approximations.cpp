// The per-pixel approximations beside the C library functions they replace,
// over the same inputs, each reporting its time per item, the library's, and
// the speedup (library time / approximation time):
// - fixed-point gaussian, erfr, isqrt and atan2 against exp(-x*x), erf, sqrt and
//   atan2 on 16M in-range inputs (isqrt's "speedup" is below 1: it is kept for
//   integer-only results, not speed, as its header says);
// - _mm_frgb_to_srgb over a 1920x1080 float RGBA frame against powf;
// - the turn cosines d2 to d5 against std::cos, with their measured maximum error.
#include <benchmark/benchmark.h>
#include <cmath>
#include <vector>
#include <random>
#include "support/approximations/fixed_point.h"
#include "support/approximations/fast_cos.h"
#include "support/approximations/simd.h"
#include "bench/bench_clock.h"

static const size_t N = 1 << 24;

// Inputs in 16.16 within +-4 (gaussian, erfr), 64-bit squares (isqrt) and coordinate pairs (atan2)
static const std::vector<int32> &fixed_inputs()
{
	static std::vector<int32> v;
	if (v.empty()) {
		std::mt19937 rng(1);
		v.resize(N);
		for (auto &x : v)
			x = (int32) (rng() % 0x80000) - 0x40000;
	}
	return v;
}

// Runs fast() and floor() over the same inputs each iteration and reports both
template <typename Fast, typename Floor>
static void run_pair(benchmark::State &state, size_t n, Fast fast, Floor floor)
{
	double t_fast = 0, t_floor = 0;
	for (auto _ : state) {
		double t0 = bench_now_s();
		benchmark::DoNotOptimize(fast());
		double t1 = bench_now_s();
		benchmark::DoNotOptimize(floor());
		double t2 = bench_now_s();
		t_fast += t1 - t0;
		t_floor += t2 - t1;
		state.SetIterationTime(t1 - t0);
	}
	double it = (double) state.iterations() * n;
	state.counters["ns_per_item"] = t_fast / it * 1e9;
	state.counters["libm_ns_per_item"] = t_floor / it * 1e9;
	state.counters["speedup"] = t_floor / t_fast;
}

static void BM_fpgauss_d1i_vs_exp(benchmark::State &state)
{
	const std::vector<int32> &x = fixed_inputs();
	run_pair(state, N,
		[&] { int64 s = 0; for (size_t i = 0; i < N; i++) s += fpgauss_d1i(x[i]); return s; },
		[&] { double s = 0; for (size_t i = 0; i < N; i++) { double d = x[i] * (1. / 65536); s += exp(-d * d); } return s; });
}

static void BM_fperfr_d1i_vs_erf(benchmark::State &state)
{
	const std::vector<int32> &x = fixed_inputs();
	run_pair(state, N,
		[&] { int64 s = 0; for (size_t i = 0; i < N; i++) s += fperfr_d1i(x[i]); return s; },
		[&] { double s = 0; for (size_t i = 0; i < N; i++) s += erf(x[i] * (1. / 65536)); return s; });
}

static void BM_isqrt_d1i_vs_sqrt(benchmark::State &state)
{
	const std::vector<int32> &x = fixed_inputs();
	run_pair(state, N,
		[&] { uint64 s = 0; for (size_t i = 0; i < N; i++) s += isqrt_d1i((uint64) ((int64) x[i] * x[i]) << 16); return s; },
		[&] { double s = 0; for (size_t i = 0; i < N; i++) s += sqrt((double) ((uint64) ((int64) x[i] * x[i]) << 16)); return s; });
}

static void BM_fpatan2_d2_vs_atan2(benchmark::State &state)
{
	const std::vector<int32> &x = fixed_inputs();
	run_pair(state, N - 1,
		[&] { int64 s = 0; for (size_t i = 0; i + 1 < N; i++) s += fpatan2_d2(x[i], x[i + 1]); return s; },
		[&] { double s = 0; for (size_t i = 0; i + 1 < N; i++) s += atan2((double) x[i], (double) x[i + 1]); return s; });
}

static float srgb_powf(float x)
{
	x = fminf(fmaxf(x, 0.f), 1.f);
	return x <= 0.0031308f ? 12.92f * x : 1.055f * powf(x, 1.f / 2.4f) - 0.055f;
}

static void BM_frgb_to_srgb_frame_vs_powf(benchmark::State &state)
{
	const size_t n = 1920 * 1080 * 4;
	static std::vector<float> in(n), out(n);
	std::mt19937 rng(2);
	for (auto &v : in)
		v = std::uniform_real_distribution<float>(0.f, 1.f)(rng);
	run_pair(state, n,
		[&] { for (size_t i = 0; i < n; i += 4) _mm_storeu_ps(&out[i], _mm_frgb_to_srgb(_mm_loadu_ps(&in[i]))); return out[n / 2]; },
		[&] { for (size_t i = 0; i < n; i++) out[i] = srgb_powf(in[i]); return out[n / 2]; });
}

template <double (*F)(double)>
static void BM_fastcos_vs_cos(benchmark::State &state)
{
	const size_t n = 1 << 22;
	static std::vector<double> t;
	if (t.empty()) {
		std::mt19937_64 rng(3);
		t.resize(n);
		for (auto &v : t)
			v = std::uniform_real_distribution<double>(-4., 4.)(rng);
	}
	double worst = 0;
	for (int i = 0; i < 1 << 20; i++) {
		double x = i / 1048576.;
		worst = fmax(worst, fabs(F(x) - (double) cosl(6.28318530717958647692528676655900577L * x)));
	}
	run_pair(state, n,
		[&] { double s = 0; for (size_t i = 0; i < n; i++) s += F(t[i]); return s; },
		[&] { double s = 0; for (size_t i = 0; i < n; i++) s += std::cos(t[i] * 6.283185307179586); return s; });
	state.counters["max_error"] = worst;
}

BENCHMARK(BM_fpgauss_d1i_vs_exp)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_fperfr_d1i_vs_erf)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_isqrt_d1i_vs_sqrt)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_fpatan2_d2_vs_atan2)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_frgb_to_srgb_frame_vs_powf)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_fastcos_vs_cos, fastcos_tr_d2)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_fastcos_vs_cos, fastcos_tr_d3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_fastcos_vs_cos, fastcos_tr_d4)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_fastcos_vs_cos, fastcos_tr_d5)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
