// Evaluating typed values with ksip_expression_interp_double, which converts,
// compiles, runs and frees on every call, beside its floor: strtod of the same
// text, the least any number reader can cost. Each text reports calls per
// second and "ratio_to_strtod", its time per call over strtod's for the same
// text, measured in the same run. A plain number takes a short path (about
// 1.2x strtod) and "1:30" is refused at once (about 5x), but "C4+50", though
// not an expression either, goes through the whole conversion and compilation
// before it fails: about 1000x strtod, as much as "2^(1/12)*3" (about 450x)
// that works. The callers that accept times and notes read them first and
// hand the interpreter only what is left.
#include <benchmark/benchmark.h>
#include <cstdlib>
#include "support/interpreter/expression.h"
#include "bench/bench_clock.h"

static const char *const typed[] = {"440", "1:30", "C4+50", "2^(1/12)*3"};

// Seconds per strtod call of text, over enough calls for the clock
static double strtod_seconds(const char *text)
{
	const int calls = 200000;
	double t0 = bench_now_s(), sum = 0.;
	for (int i = 0; i < calls; i++)
	{
		sum += strtod(text, NULL);
		benchmark::DoNotOptimize(sum);
	}
	return (bench_now_s() - t0) / calls;
}

static void BM_interp_double(benchmark::State &state)
{
	const char *text = typed[state.range(0)];
	state.SetLabel(text);
	double t0 = bench_now_s();
	for (auto _ : state)
		benchmark::DoNotOptimize(ksip_expression_interp_double(text, NULL));
	double per_call = (bench_now_s() - t0) / state.iterations();
	state.counters["calls/s"] = benchmark::Counter(state.iterations(), benchmark::Counter::kIsRate);
	state.counters["ratio_to_strtod"] = per_call / strtod_seconds(text);
}
BENCHMARK(BM_interp_double)->DenseRange(0, 3);

static void BM_strtod_floor(benchmark::State &state)
{
	const char *text = typed[state.range(0)];
	state.SetLabel(text);
	for (auto _ : state)
		benchmark::DoNotOptimize(strtod(text, NULL));
	state.counters["calls/s"] = benchmark::Counter(state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_strtod_floor)->DenseRange(0, 3);

BENCHMARK_MAIN();
