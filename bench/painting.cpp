// One spray dab of radius 50 px with 8 harmonics on a 2000 x 1000 layer (10
// octaves, 100 rows an octave), beside the plain loop that blends a constant into
// the same pixel rectangles (the floor: the dab's pixel work without its bell).
// 20 dabs a frame keep 60 fps while one dab stays within about 1 ms.
#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdlib>
#include "app/graphics/painting.h"
#include "app/graphics/image_state.h"
#include "app/sound/sound_state.h"
#include "support/memory/alloc.h"
#include "bench/bench_clock.h"

static const int W = 2000, H = 1000;

struct BenchDoc {
	image_state_t img{};
	sound_state_t s{};
	BenchDoc()
	{
		image_state_init(&img);
		s.img = &img;
		s.fmin = 20.f;
		s.fmax = 20480.f;
		s.logbase = 2.f;
		s.block_w = 400;
		new_dimensions(&img, W, H, 1);
		int k = layer_insert(&img);
		layer_defaults(&img);
		img.layers[k].data = calloc_2d_contig_t(float, H, W);
		unsigned r = 1;
		for (size_t i = 0; i < (size_t) W * H; i++)
		{
			r = r * 1664525 + 1013904223;
			img.layers[k].data[0][i] = (float) (r >> 8) / 16777216.f;
		}
	}
	~BenchDoc()
	{
		free_image(&img, 1);
		free(img.layers);
	}
};

// The rectangles the dab and its partials cover, blended with a constant
static void plain_loop(float **data, float x, float y, float r, int harm)
{
	for (int k = 1; k <= harm; k++)
	{
		float rk = r / sqrtf((float) k), yk = y - 100.f * log2f((float) k);
		for (int py = (int) (yk - rk); py <= yk + rk; py++)
			for (int px = (int) (x - rk); px <= x + rk; px++)
				data[py][px] = 0.99f * data[py][px] + 0.01f;
	}
}

static void BM_spray_dab(benchmark::State &state)
{
	static BenchDoc d;
	float **data = d.img.layers[0].data;
	double t_op = 0., t_floor = 0.;
	for (auto _ : state)
	{
		double t0 = bench_now_s();
		paint_point_abs(NULL, &d.s, 8, 0, PAINT_WHITE, 1, 1000.f, 800.f, 50.f, 50.f, 0.01f);
		benchmark::ClobberMemory();
		double t1 = bench_now_s();
		plain_loop(data, 1000.f, 800.f, 50.f, 8);
		benchmark::ClobberMemory();
		double t2 = bench_now_s();
		t_op += t1 - t0;
		t_floor += t2 - t1;
		state.SetIterationTime(t1 - t0);
	}
	double it = state.iterations();
	state.counters["dab_ms"] = t_op / it * 1e3;
	state.counters["loop_ms"] = t_floor / it * 1e3;
	state.counters["ratio"] = t_op / t_floor;
}
BENCHMARK(BM_spray_dab)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(2000);

BENCHMARK_MAIN();
