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
#include "support/libraries/data_cl.h"
#include "support/graphics/drawing_dispatch.h"

static const int W = 1920, H = 1080;

static double now_s()
{
	return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// 3000 lines of GUI-like lengths and 1000 boxes, from a fixed seed
static void scene()
{
	uint32 s = 12345;
	auto rnd = [&s]() { s = s * 1664525u + 1013904223u; return (s >> 8) * (1. / 16777216.); };
	const lrgb_t c = {9000, 11000, 14000, 32768};
	for (int i = 0; i < 3000; i++)
	{
		xy_t p = xy(rnd() * W, rnd() * H);
		double a = rnd() * 6.2832, l = 5. + rnd() * 60.;
		draw_line_thin(p, xy(p.x + l * cos(a), p.y + l * sin(a)), 0.8, c, blend_add, 1.);
	}
	for (int i = 0; i < 1000; i++)
	{
		xy_t p = xy(rnd() * W, rnd() * H);
		draw_rect_full(rect(p, xy(p.x + 4. + rnd() * 80., p.y + 4. + rnd() * 30.)), 0.8, c, blend_add, 0.5);
	}
}

static void memcpy_floor(std::vector<uint8> &a, std::vector<uint8> &b, double *t)
{
	double t0 = now_s();
	memcpy(b.data(), a.data(), a.size());
	benchmark::DoNotOptimize(b.data());
	*t += now_s() - t0;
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
		double t0 = now_s();
		screen_blank();
		scene();
		convert_lrgb_to_srgb(0);
		t_draw += now_s() - t0;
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
		double t0 = now_s();
		scene();
		drawq_run();
		double t1 = now_s();
		drawq_soft_finish();
		double t2 = now_s();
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
