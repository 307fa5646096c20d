// The compressed texture codec on a 1024 x 1024 float picture: encoding (with
// the default parameters) and decoding, each beside a memcpy of the same
// picture's float pixels (the floor: touching the picture once). Times and
// ratios are printed as counters.
#include <benchmark/benchmark.h>
#include <cmath>
#include <cstring>
#include <vector>
#include "support/graphics/texture_compression.h"
#include "bench/bench_clock.h"

// Times the codec by summing clock reads around each call, with the result freed outside the timed
// span and a memcpy of the same picture timed straight after it. Both benchmarks keep their
// picture and copy buffer across iterations, so setup stays out of the figures, and both hand
// their two totals to one reporting step.
static const xyi_t DIM = xyi(1024, 1024);

static raster_t make_picture()
{
	raster_t r = make_raster(NULL, DIM, xyi(0, 0), IMAGE_USE_FRGB);
	// The first two channels vary smoothly and the third jumps from pixel to pixel: at x = 5, y =
	// 3 it is 6 / 64, about 0.094. All stay within 0 to 1.
	for (int y = 0; y < DIM.y; y++)
		for (int x = 0; x < DIM.x; x++)
			r.f[(size_t) y * DIM.x + x] = frgb_t{0.5f + 0.45f * sinf(x * 0.013f + y * 0.002f), 0.4f + 0.3f * cosf(y * 0.021f),
				((x ^ y) & 63) / 64.f, 1.f};
	return r;
}

static double time_memcpy(const raster_t &r, std::vector<frgb_t> &copy)
{
	double t0 = bench_now_s();
	memcpy(copy.data(), r.f, copy.size() * sizeof(frgb_t));
	// Makes the compiler treat the copied bytes as used, so the memcpy can't be dropped as dead.
	benchmark::ClobberMemory();
	return bench_now_s() - t0;
}

static void report(benchmark::State &state, const char *name, double t_op, double t_floor)
{
	double it = state.iterations();
	state.counters[name] = t_op / it * 1e3;
	state.counters["memcpy_ms"] = t_floor / it * 1e3;
	// Both totals cover the same iterations, so the count cancels out here.
	state.counters["ratio"] = t_op / t_floor;
	// Ten iterations taking 0.1 s in total give 1048576 * 10 / 0.1 * 1e-6, about 105.
	state.counters["Mpix_per_s"] = (double) DIM.x * DIM.y * it / t_op * 1e-6;
}

static void BM_texture_encode(benchmark::State &state)
{
	raster_t r = make_picture();
	std::vector<frgb_t> copy((size_t) DIM.x * DIM.y);
	double t_op = 0., t_floor = 0.;
	for (auto _ : state)
	{
		double t0 = bench_now_s();
		raster_t t = frgb_to_compressed_texture(r, NULL);
		benchmark::DoNotOptimize(t.buf);
		double t1 = bench_now_s();
		free_raster(&t);
		t_op += t1 - t0;
		t_floor += time_memcpy(r, copy);
		// Under UseManualTime this is the time reported, which keeps the memcpy and the freeing
		// out of it.
		state.SetIterationTime(t1 - t0);
	}
	report(state, "encode_ms", t_op, t_floor);
	free_raster(&r);
}
BENCHMARK(BM_texture_encode)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

static void BM_texture_decode(benchmark::State &state)
{
	raster_t r = make_picture();
	// Encoded once before the loop, so that decoding alone is timed.
	raster_t t = frgb_to_compressed_texture(r, NULL);
	std::vector<frgb_t> copy((size_t) DIM.x * DIM.y);
	double t_op = 0., t_floor = 0.;
	for (auto _ : state)
	{
		double t0 = bench_now_s();
		raster_t d = compressed_texture_to_frgb(t);
		benchmark::DoNotOptimize(d.f);
		double t1 = bench_now_s();
		free_raster(&d);
		t_op += t1 - t0;
		t_floor += time_memcpy(r, copy);
		state.SetIterationTime(t1 - t0);
	}
	report(state, "decode_ms", t_op, t_floor);
	state.counters["bytes"] = (double) t.buf_size;
	free_raster(&t);
	free_raster(&r);
}
BENCHMARK(BM_texture_decode)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

BENCHMARK_MAIN();
