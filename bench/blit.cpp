// Scaled float blits into a 1920 x 1080 image: a 960 x 540 picture magnified
// twice (one channel through row pointers, as a picture is scaled into a
// layer, and four channels contiguous, as into the float frame), and a
// 3840 x 2160 one halved, each beside a memcpy of the 1920 x 1080 output (the
// floor: writing the result once). Ratios are printed as counters.
#include <benchmark/benchmark.h>
#include <cmath>
#include <cstring>
#include <vector>
#include "support/graphics/blit.h"
#include "bench/bench_clock.h"

static const xyi_t OUT = xyi(1920, 1080);

struct image_t
{
	std::vector<float> px;
	std::vector<float *> rows;
	xyi_t dim;
	int ch;
	image_t(xyi_t d, int c) : px((size_t) d.x * d.y * c), rows(d.y), dim(d), ch(c)
	{
		for (size_t i = 0; i < px.size(); i++)
			px[i] = 0.5f + 0.5f * sinf(i * 0.0013f);
		for (int y = 0; y < d.y; y++)
			rows[y] = &px[(size_t) y * d.x * c];
	}
};

// args: channels, source width, 1 = row pointers
static void BM_blit_scale_float(benchmark::State &state)
{
	int ch = state.range(0), sw = state.range(1), two_d = state.range(2);
	image_t src(xyi(sw, sw * 9 / 16), ch), dst(OUT, ch);
	std::vector<float> copy(dst.px.size());
	double scale = (double) OUT.x / sw, off = 0.5 * scale - 0.5;	// edges coincide
	double t_op = 0., t_floor = 0.;
	for (auto _ : state)
	{
		double t0 = bench_now_s();
		if (two_d)
			blit_scale_float(dst.rows.data(), OUT, src.rows.data(), src.dim, ch, get_pixel_address_2d, scale, scale, off, off);
		else
			blit_scale_float(dst.px.data(), OUT, src.px.data(), src.dim, ch, get_pixel_address_contig, scale, scale, off, off);
		benchmark::ClobberMemory();
		double t1 = bench_now_s();
		memcpy(copy.data(), dst.px.data(), copy.size() * sizeof(float));
		benchmark::ClobberMemory();
		double t2 = bench_now_s();
		t_op += t1 - t0;
		t_floor += t2 - t1;
		state.SetIterationTime(t1 - t0);
	}
	double it = state.iterations();
	state.counters["blit_ms"] = t_op / it * 1e3;
	state.counters["memcpy_ms"] = t_floor / it * 1e3;
	state.counters["ratio"] = t_op / t_floor;
}
BENCHMARK(BM_blit_scale_float)->ArgNames({"ch", "src_w", "rows"})
	->Args({1, 960, 1})->Args({4, 960, 0})->Args({1, 3840, 1})
	->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

BENCHMARK_MAIN();
