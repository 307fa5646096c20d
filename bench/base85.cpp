// Base85 data lines of 2.5M floats (a 2500 x 1000 image): writing through
// fprint_base85 into a memory stream and reading through read_base85, each
// beside a memcpy of the same 12.5 MB of text. Reported: MB/s of text and the
// ratio of the memcpy time to the coder's time (memcpy = 1).
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstring>
#include <cstdint>
#include <vector>
#include "app/io/base85.h"
#include "bench/bench_clock.h"

static const int W = 2500, H = 1000;

struct Data {
	std::vector<float> v;
	std::vector<float *> rows;
	std::vector<char> text;		// header and data line
	Data() : v((size_t) W * H), rows(H), text((size_t) W * H * 5 + 64)
	{
		uint32_t x = 1;
		for (auto &f : v)
		{
			x = x * 1664525u + 1013904223u;
			memcpy(&f, &x, 4);
		}
		for (int y = 0; y < H; y++)
			rows[y] = &v[(size_t) y * W];
	}
};

static Data &data()
{
	static Data d;
	return d;
}

static double memcpy_time(size_t n)
{
	static std::vector<char> a(n, 'a'), b(n);
	double t0 = bench_now_s();
	memcpy(b.data(), a.data(), n);
	benchmark::DoNotOptimize(b.data());
	return bench_now_s() - t0;
}

static void BM_base85_encode(benchmark::State &state)
{
	Data &d = data();
	size_t n = (size_t) W * H * 5;
	double t = 0, tf = 0;
	for (auto _ : state)
	{
		FILE *f = fmemopen(d.text.data(), d.text.size(), "w");
		double t0 = bench_now_s();
		fprint_base85(f, d.rows.data(), H, W);
		fclose(f);
		t += bench_now_s() - t0;
		tf += memcpy_time(n);
	}
	state.counters["MB/s"] = n * state.iterations() / t / 1e6;
	state.counters["memcpy/coder"] = tf / t;
}

static void BM_base85_decode(benchmark::State &state)
{
	Data &d = data();
	size_t n = (size_t) W * H * 5;
	FILE *f = fmemopen(d.text.data(), d.text.size(), "w");
	fprint_base85(f, d.rows.data(), H, W);
	fclose(f);
	const char *line = strchr(d.text.data(), '\n') + 1;
	std::vector<float> out((size_t) W * H);
	std::vector<float *> orows(H);
	for (int y = 0; y < H; y++)
		orows[y] = &out[(size_t) y * W];
	double t = 0, tf = 0;
	for (auto _ : state)
	{
		double t0 = bench_now_s();
		read_base85(line, orows.data(), H, W);
		benchmark::DoNotOptimize(out.data());
		t += bench_now_s() - t0;
		tf += memcpy_time(n);
	}
	state.counters["MB/s"] = n * state.iterations() / t / 1e6;
	state.counters["memcpy/coder"] = tf / t;
}

BENCHMARK(BM_base85_encode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_base85_decode)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
