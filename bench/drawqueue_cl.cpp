// The queue scene of bench_drawqueue (3000 lines, 1000 boxes, 1920x1080)
// rendered by the OpenCL draw queue, beside the CPU renderer of the queue and
// direct drawing, in one program so that the ratios are measured together.
// OpenCL frame: the entries written, the upload and kernel, and the read-back
// of the picture into a streaming-texture-sized buffer (what the flip does
// without GL sharing). On PoCL the kernel runs on the same cores as the rest.
// Without an OpenCL device the OpenCL benchmark reports an error and skips.
#include <benchmark/benchmark.h>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>
#include "support/graphics/framebuffer.h"
#include "support/graphics/drawqueue.h"
#include "support/graphics/drawqueue_cl.h"
#include "support/graphics/drawqueue/drawqueue_soft.h"
#include "support/graphics/srgb.h"
#include "support/graphics/data_cl.h"
#include "support/opencl/opencl_context.h"
#include "support/graphics/framebuffer_cl.h"
#include "support/graphics/drawing_dispatch.h"
#include "bench/queue_scene.h"

static const int W = 1920, H = 1080;

// One frame's time of each mode, in ms, kept for the ratios of the last benchmark
static double direct_ms = 0., cpu_queue_ms = 0.;

static void BM_DirectScene(benchmark::State &state)
{
	framebuffer_t *f = init_framebuffer(xyi(W, H), xyi(0, 0), IMAGE_USE_LRGB);
	fb = f;
	fb->r.srgb = (srgb_t *) calloc((size_t) W * H, 4);
	double t = 0.;
	for (auto _ : state)
	{
		double t0 = bench_now_s();
		screen_blank();
		queue_scene(W, H);
		convert_lrgb_to_srgb(0);
		t += bench_now_s() - t0;
	}
	direct_ms = t / state.iterations() * 1e3;
	state.counters["frame_ms"] = direct_ms;
	free(fb->r.srgb);
	fb->r.srgb = NULL;
	free_raster(&f->r);
	free(f);
	fb = &fbs;
}
BENCHMARK(BM_DirectScene)->Unit(benchmark::kMillisecond);

static void BM_CpuQueueScene(benchmark::State &state)
{
	framebuffer_t *f = init_framebuffer(xyi(W, H), xyi(0, 0), IMAGE_USE_SRGB);
	fb = f;
	fb->use_drawq = 2;
	drawq_alloc();
	double t = 0.;
	for (auto _ : state)
	{
		double t0 = bench_now_s();
		queue_scene(W, H);
		drawq_run();
		drawq_soft_finish();
		t += bench_now_s() - t0;
	}
	cpu_queue_ms = t / state.iterations() * 1e3;
	state.counters["frame_ms"] = cpu_queue_ms;
	drawq_soft_quit();
	drawq_free();
	data_cl_free();
	free_raster(&f->r);
	free(f);
	fb = &fbs;
}
BENCHMARK(BM_CpuQueueScene)->Unit(benchmark::kMillisecond);

static void BM_OpenClQueueScene(benchmark::State &state)
{
	framebuffer_t *f = init_framebuffer(xyi(W, H), xyi(W, H), IMAGE_USE_SRGB);
	fb = f;
	fb->use_drawq = 1;
	fb->srgb_order = 2;
	if (init_fb_cl() != 0)
	{
		state.SkipWithError("no OpenCL device");
		free_raster(&f->r);
		free(f);
		fb = &fbs;
		return;
	}
	drawq_alloc();
	std::vector<uint8> pixels((size_t) W * H * 4);
	// The kernel's build (or cache load) belongs to start-up, not to a frame
	queue_scene(W, H);
	drawq_run();
	drawq_cl_read_frame(pixels.data(), W * 4, xyi(W, H));
	double t = 0., t_queue = 0.;
	for (auto _ : state)
	{
		double t0 = bench_now_s();
		queue_scene(W, H);
		drawq_run();
		double t1 = bench_now_s();
		drawq_cl_read_frame(pixels.data(), W * 4, xyi(W, H));
		t += bench_now_s() - t0;
		t_queue += t1 - t0;
	}
	double ms = t / state.iterations() * 1e3;
	state.counters["frame_ms"] = ms;
	state.counters["queue_ms"] = t_queue / state.iterations() * 1e3;
	if (cpu_queue_ms > 0.)
		state.counters["per_cpu_queue"] = ms / cpu_queue_ms;
	if (direct_ms > 0.)
		state.counters["per_direct"] = ms / direct_ms;
	drawq_free();
	data_cl_free();
	deinit_fb_cl();
	free_raster(&f->r);
	free(f);
	fb = &fbs;
}
BENCHMARK(BM_OpenClQueueScene)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
