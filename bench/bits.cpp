// Reading consecutive 9- to 12-bit fields, most significant bit first, as the
// TIFF LZW decoder does: get_bits_in_stream (stateless, one call per field)
// beside a plain 64-bit bit-buffer reader written here, over the same stream,
// reporting fields per second for both and their time ratio.
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <vector>
#include "support/fileio/bits.h"
#include "bench/bench_clock.h"

static const size_t FIELDS = 10000000;

// The width grows as an LZW code table fills: 9 bits, then 10, 11, 12, and again
static inline int field_width(size_t i) { return 9 + (int) ((i >> 12) & 3); }

static const std::vector<uint8> &stream()
{
	static std::vector<uint8> s;
	if (s.empty())
	{
		s.resize(FIELDS * 12 / 8 + 8);
		size_t pos = 0;
		uint32 r = 1;
		for (size_t i = 0; i < FIELDS; i++)
		{
			int w = field_width(i);
			r = r * 1664525 + 1013904223;
			set_bits_in_stream(s.data(), pos, w, r >> 8);
			pos += w;
		}
	}
	return s;
}

static uint64 read_with_get_bits(const uint8 *s)
{
	uint64 sum = 0;
	size_t pos = 0;
	for (size_t i = 0; i < FIELDS; i++)
	{
		int w = field_width(i);
		sum += get_bits_in_stream(s, pos, w);
		pos += w;
	}
	return sum;
}

// The floor: bytes shifted into a 64-bit buffer as needed, fields taken off its top
static uint64 read_with_bit_buffer(const uint8 *s)
{
	uint64 sum = 0, buf = 0;
	int count = 0;
	for (size_t i = 0; i < FIELDS; i++)
	{
		int w = field_width(i);
		while (count < w)
		{
			buf = buf << 8 | *s++;
			count += 8;
		}
		count -= w;
		sum += (buf >> count) & ((1ULL << w) - 1);
	}
	return sum;
}

static void BM_get_bits_in_stream(benchmark::State &state)
{
	const uint8 *s = stream().data();
	double t_op = 0., t_floor = 0.;
	for (auto _ : state)
	{
		double t0 = bench_now_s();
		uint64 a = read_with_get_bits(s);
		double t1 = bench_now_s();
		uint64 b = read_with_bit_buffer(s);
		double t2 = bench_now_s();
		benchmark::DoNotOptimize(a);
		benchmark::DoNotOptimize(b);
		if (a != b)
			state.SkipWithError("the two readers disagree");
		t_op += t1 - t0;
		t_floor += t2 - t1;
		state.SetIterationTime(t1 - t0);
	}
	double n = state.iterations();
	state.counters["fields_per_s"] = FIELDS * n / t_op;
	state.counters["floor_fields_per_s"] = FIELDS * n / t_floor;
	state.counters["ratio"] = t_op / t_floor;
}
BENCHMARK(BM_get_bits_in_stream)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

BENCHMARK_MAIN();
