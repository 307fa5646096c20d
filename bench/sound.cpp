// The output limiter on one buffer of 1024 stereo frames of loud material (every
// sample takes the gain path), beside a plain copy of the buffer; the ratio to
// the buffer period at 44.1 kHz is reported as "period_frac".
#include <benchmark/benchmark.h>
#include <cstring>
#include <random>
#include <vector>
#include "app/sound/limiter.h"

static void BM_limiter_1024(benchmark::State &st)
{
	std::vector<float> src(2048), buf(2048);
	std::mt19937 rng(1);
	std::uniform_real_distribution<float> d(-2.f, 2.f);
	for (auto &v : src)
		v = d(rng);
	limiter_state_t lim = {};
	limiter_set_defaults(&lim);
	for (auto _ : st)
	{
		memcpy(buf.data(), src.data(), buf.size() * sizeof(float));
		smooth_limiter(buf.data(), 2, 1024, &lim, 44100.);
		benchmark::DoNotOptimize(buf.data());
	}
	st.counters["period_frac"] = benchmark::Counter(1024. / 44100., benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_limiter_1024);

static void BM_copy_1024(benchmark::State &st)
{
	std::vector<float> src(2048, 0.5f), buf(2048);
	for (auto _ : st)
	{
		memcpy(buf.data(), src.data(), buf.size() * sizeof(float));
		benchmark::DoNotOptimize(buf.data());
	}
}
BENCHMARK(BM_copy_1024);

BENCHMARK_MAIN();
