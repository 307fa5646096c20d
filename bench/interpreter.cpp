// Evaluating typed values with ksip_expression_interp_double, which converts,
// compiles, runs and frees on every call, beside its floor: strtod of the same
// text, the least any number reader can cost. Reports calls per second and the
// ratio to strtod. ("1:30" and "C4+50" are not expressions: they fail at once,
// and the callers that accept them read them as a time or a note first.)
#include <benchmark/benchmark.h>
#include <cstdlib>
#include "support/interpreter/expression.h"

static const char *const typed[] = {"440", "1:30", "C4+50", "2^(1/12)*3"};

static void BM_interp_double(benchmark::State &state)
{
	const char *text = typed[state.range(0)];
	state.SetLabel(text);
	for (auto _ : state)
		benchmark::DoNotOptimize(ksip_expression_interp_double(text, NULL));
	state.counters["calls/s"] = benchmark::Counter(state.iterations(), benchmark::Counter::kIsRate);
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
