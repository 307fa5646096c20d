// Compositing a 2000 x 1000 document of 8 layers in mixed pixel modes and two
// groups, beside a memcpy of one image's bytes (the floor of one pass over a
// layer); and the live copy by column beside the same memcpy. Reports the time of
// one composite, the time per blend pass against memcpy, and the transpose ratio.
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <cstring>
#include "app/graphics/compositing.h"
#include "app/graphics/image_state.h"
#include "app/sound/sound_state.h"
#include "app/sound/sound_flags.h"
#include "support/memory/alloc.h"
#include "bench/bench_clock.h"

static const int W = 2000, H = 1000;

struct BenchDoc {
	image_state_t img{};
	sound_state_t s{};
	int blends = 0;		// layer and group passes of one composite
	BenchDoc()
	{
		image_state_init(&img);
		s.img = &img;
		new_dimensions(&img, W, H, 1);
		// group 0: six layers; a multiplying separator; group 1: two layers
		int modes[] = { BLEND_ADD, BLEND_MUL, BLEND_MAX, BLEND_SUB, BLEND_DIFF, BLEND_MIN, -1, BLEND_ADD, BLEND_RDIV };
		unsigned r = 1;
		for (int m : modes)
		{
			int k = layer_insert(&img);
			layer_t *l = &img.layers[k];
			if (m >= 0)
			{
				l->data = calloc_2d_contig_t(float, H, W);
				for (size_t i = 0; i < (size_t) W * H; i++)
				{
					r = r * 1664525 + 1013904223;
					l->data[0][i] = (float) (r >> 8) / 16777216.f;
				}
				blends++;
			}
			layer_defaults(&img);
			l->mode = m >= 0 ? m : BLEND_MUL;
		}
		blends += 2;
	}
	~BenchDoc()
	{
		free_image(&img, 1);
		free(img.layers);
	}
};

static double memcpy_time(float *dst, const float *src, size_t n)
{
	double t0 = bench_now_s();
	memcpy(dst, src, n * sizeof(float));
	benchmark::ClobberMemory();
	return bench_now_s() - t0;
}

static void BM_process_layers(benchmark::State &state)
{
	static BenchDoc d;
	synthesis_set_live(0);
	size_t n = (size_t) W * H;
	float *a = (float *) malloc(n * sizeof(float)), *b = (float *) malloc(n * sizeof(float));
	memcpy(a, d.img.layers[0].data[0], n * sizeof(float));
	memcpy(b, a, n * sizeof(float));
	double t_op = 0., t_floor = 0.;
	for (auto _ : state)
	{
		double t0 = bench_now_s();
		process_layers(&d.s);
		double t1 = bench_now_s();
		t_op += t1 - t0;
		t_floor += memcpy_time(b, a, n);
		state.SetIterationTime(t1 - t0);
	}
	double it = state.iterations();
	state.counters["composite_ms"] = t_op / it * 1e3;
	state.counters["memcpy_ms"] = t_floor / it * 1e3;
	state.counters["ratio_per_pass"] = t_op / (t_floor * d.blends);
	free(a);
	free(b);
}
BENCHMARK(BM_process_layers)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30);

static void BM_transpose(benchmark::State &state)
{
	float **src = calloc_2d_contig_t(float, H, W), **dst = calloc_2d_contig_t(float, W, H);
	size_t n = (size_t) W * H;
	for (size_t i = 0; i < n; i++)
		src[0][i] = (float) i;
	float *b = (float *) malloc(n * sizeof(float));
	double t_op = 0., t_floor = 0.;
	for (auto _ : state)
	{
		double t0 = bench_now_s();
		transpose_image(src, dst, W, H);
		benchmark::ClobberMemory();
		double t1 = bench_now_s();
		t_op += t1 - t0;
		t_floor += memcpy_time(b, src[0], n);
		state.SetIterationTime(t1 - t0);
	}
	double it = state.iterations();
	state.counters["transpose_ms"] = t_op / it * 1e3;
	state.counters["memcpy_ms"] = t_floor / it * 1e3;
	state.counters["ratio"] = t_op / t_floor;
	free(b);
	free_2d((void **) src, 1);
	free_2d((void **) dst, 1);
}
BENCHMARK(BM_transpose)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30);

BENCHMARK_MAIN();
