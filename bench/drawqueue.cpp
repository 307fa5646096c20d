// A scene of a few thousand lines and boxes on a 1920x1080 screen, drawn
// directly into the 16-bit frame and converted to sRGB bytes, beside the
// same scene through the draw queue: the entries written on the main thread,
// then the CPU renderer's whole frame. The floor of both is a memcpy of the
// screen's sRGB bytes. Queue figures: queue_ms is the main thread's share
// (what the renderer thread overlaps with the next frame), render_ms the rest.
#include <benchmark/benchmark.h>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>
#include "support/graphics/framebuffer.h"
#include "support/graphics/drawqueue.h"
#include "support/graphics/drawqueue/drawqueue_soft.h"
#include "support/graphics/srgb.h"
#include "support/graphics/data_cl.h"
#include "support/graphics/drawing_dispatch.h"
#include "bench/queue_scene.h"

static const int W = 1920, H = 1080;

static void memcpy_floor(std::vector<uint8> &a, std::vector<uint8> &b, double *t)
{
	double t0 = bench_now_s();
	memcpy(b.data(), a.data(), a.size());
	benchmark::DoNotOptimize(b.data());
	*t += bench_now_s() - t0;
}

static void BM_DirectScene(benchmark::State &state)
{
	framebuffer_t *f = init_framebuffer(xyi(W, H), xyi(0, 0), IMAGE_USE_LRGB);
	fb = f;
	fb->r.srgb = (srgb_t *) calloc((size_t) W * H, 4);
	std::vector<uint8> a((size_t) W * H * 4, 1), b(a.size());
	double t_draw = 0., t_floor = 0.;
	for (auto _ : state)
	{
		double t0 = bench_now_s();
		screen_blank();
		queue_scene(W, H);
		convert_lrgb_to_srgb(0);
		t_draw += bench_now_s() - t0;
		memcpy_floor(a, b, &t_floor);
	}
	double it = (double) state.iterations();
	state.counters["draw_ms"] = t_draw / it * 1e3;
	state.counters["memcpy_ms"] = t_floor / it * 1e3;
	state.counters["draw_per_memcpy"] = t_draw / t_floor;
	free(fb->r.srgb);
	fb->r.srgb = NULL;
	free_raster(&f->r);
	free(f);
	fb = &fbs;
}
BENCHMARK(BM_DirectScene)->Unit(benchmark::kMillisecond);

static void BM_QueueScene(benchmark::State &state)
{
	framebuffer_t *f = init_framebuffer(xyi(W, H), xyi(0, 0), IMAGE_USE_SRGB);
	fb = f;
	fb->use_drawq = 2;
	drawq_alloc();
	std::vector<uint8> a((size_t) W * H * 4, 1), b(a.size());
	double t_queue = 0., t_all = 0., t_floor = 0.;
	for (auto _ : state)
	{
		double t0 = bench_now_s();
		queue_scene(W, H);
		drawq_run();
		double t1 = bench_now_s();
		drawq_soft_finish();
		double t2 = bench_now_s();
		t_queue += t1 - t0;
		t_all += t2 - t0;
		memcpy_floor(a, b, &t_floor);
	}
	double it = (double) state.iterations();
	state.counters["queue_ms"] = t_queue / it * 1e3;
	state.counters["frame_ms"] = t_all / it * 1e3;
	state.counters["memcpy_ms"] = t_floor / it * 1e3;
	state.counters["frame_per_memcpy"] = t_all / t_floor;
	drawq_soft_quit();
	drawq_free();
	data_cl_free();
	free_raster(&f->r);
	free(f);
	fb = &fbs;
}
BENCHMARK(BM_QueueScene)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
