// The CPU drawing primitives on a 1920x1080 16-bit frame, each timed beside
// its floor in the same iterations: the plain loop that calls the same blend
// function on as many pixels as the primitive touched. The ratio is the cost
// of the primitive's own maths and footprint per blended pixel.
#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdlib>
#include <vector>
#include "support/graphics/framebuffer.h"
#include "support/graphics/drawline.h"
#include "support/graphics/drawrect.h"
#include "support/graphics/drawpolygon.h"
#include "bench/bench_clock.h"

static const int W = 1920, H = 1080;
static const lrgb_t grey = {16384, 16384, 16384, 32768};

static long blend_calls;
static void blend_counting(lrgb_t *bg, lrgb_t fg, int i)
{
	(void) bg;
	(void) fg;
	(void) i;
	blend_calls++;
}

// Times draw() against the plain loop over as many pixels as draw() blends
template <typename F> static void run_beside_floor(benchmark::State &state, F draw)
{
	framebuffer_t *f = init_framebuffer(xyi(W, H), xyi(0, 0), IMAGE_USE_LRGB);
	fb = f;
	blend_calls = 0;
	draw(blend_counting);
	const long n = blend_calls;
	double t_draw = 0., t_floor = 0.;
	for (auto _ : state)
	{
		double t0 = bench_now_s();
		draw(blend_add);
		double t1 = bench_now_s();
		lrgb_t *l = fb->r.l;
		for (long i = 0; i < n; i++)
			blend_add(&l[i % ((long) W * H)], grey, 20000);
		benchmark::DoNotOptimize(l);
		double t2 = bench_now_s();
		t_draw += t1 - t0;
		t_floor += t2 - t1;
	}
	double it = (double) state.iterations();
	state.counters["pixels"] = (double) n;
	state.counters["draw_ms"] = t_draw / it * 1e3;
	state.counters["loop_ms"] = t_floor / it * 1e3;
	state.counters["draw_per_loop"] = t_draw / t_floor;
	free_raster(&f->r);
	free(f);
	fb = &fbs;
}

// 2000 thin lines of 300 pixels in every direction, the GUI's line radius
static void BM_line_thin_lrgb(benchmark::State &state)
{
	run_beside_floor(state, [](blend_func_t bf)
	{
		for (int i = 0; i < 2000; i++)
		{
			double a = i * 2.399963, cx = 200 + (i * 37) % 1500, cy = 150 + (i * 91) % 800;
			draw_line_thin_lrgb(xy(cx, cy), xy(cx + 300. * cos(a), cy + 300. * sin(a)), 0.8, grey, bf, 1.);
		}
	});
}
BENCHMARK(BM_line_thin_lrgb)->Unit(benchmark::kMillisecond);

// A box over most of the frame: its inside costs one blend call per pixel
static void BM_rect_full_lrgb_large(benchmark::State &state)
{
	run_beside_floor(state, [](blend_func_t bf) { draw_rect_full_lrgb(rect(xy(10.5, 10.5), xy(1900.5, 1060.5)), 1., grey, bf, 1.); });
}
BENCHMARK(BM_rect_full_lrgb_large)->Unit(benchmark::kMillisecond);

// Many small soft boxes, mostly edge
static void BM_rect_full_lrgb_small(benchmark::State &state)
{
	run_beside_floor(state, [](blend_func_t bf)
	{
		for (int i = 0; i < 5000; i++)
		{
			double x = (i * 37) % 1880, y = (i * 53) % 1040;
			draw_rect_full_lrgb(rect(xy(x, y), xy(x + 20.3, y + 12.7)), 1., grey, bf, 1.);
		}
	});
}
BENCHMARK(BM_rect_full_lrgb_small)->Unit(benchmark::kMillisecond);

// Discs and rings of a knob's or handle's size
static void BM_circle_lrgb(benchmark::State &state)
{
	run_beside_floor(state, [](blend_func_t bf)
	{
		for (int i = 0; i < 2000; i++)
		{
			double x = 40 + (i * 37) % 1840, y = 40 + (i * 53) % 1000;
			draw_circle_lrgb(i & 1, grey, bf, xy(x, y), 15., 1., 1.);
		}
	});
}
BENCHMARK(BM_circle_lrgb)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
