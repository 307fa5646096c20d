// Presenting a frame in direct mode at 1920x1080 with vsync off: the linear
// frame converted into the locked streaming texture, copied by the renderer,
// presented and blanked. Beside it the floor, a memcpy of the frame's linear
// plane (8 bytes per pixel), and the ratio flip / memcpy; then the
// conversion and the blanking alone, to show where the time goes.
// Runs on whatever SDL video driver is set (SDL_VIDEODRIVER=dummy works).
#include <benchmark/benchmark.h>
#include <cstring>
#include <vector>
#include "support/graphics/framebuffer.h"
#include "support/gui/window.h"
#include "support/gui/zoom.h"
#include "support/graphics/screen.h"
#include "bench/bench_clock.h"

static void BM_flip_fb_direct_1080p(benchmark::State &state)
{
	sdl_graphics_init_full("bench", xyi(1920, 1080), 0, 0);
	if (fb->window == NULL || fb->texture == NULL)
	{
		state.SkipWithError("no window or texture");
		return;
	}
	if (fb->renderer)
		SDL_RenderSetVSync(fb->renderer, 0);
	zc = init_zoom(NULL, 0.8);
	calc_screen_limits(&zc);
	size_t n = (size_t) fb->w * fb->h;
	std::vector<lrgb_t> src(n, lrgb_t{20000, 30000, 40000, 32768}), dst(n);

	double t_flip = 0., t_copy = 0.;
	for (auto _ : state)
	{
		memcpy(fb->r.l, src.data(), n * sizeof(lrgb_t));	// a drawn frame (untimed)
		double t0 = bench_now_s();
		sdl_flip_fb();
		double t1 = bench_now_s();
		memcpy(dst.data(), src.data(), n * sizeof(lrgb_t));
		benchmark::DoNotOptimize(dst.data());
		double t2 = bench_now_s();
		t_flip += t1 - t0;
		t_copy += t2 - t1;
		state.SetIterationTime(t1 - t0);
	}
	double it = (double) state.iterations();
	// The stages alone: conversion into a plain buffer and blanking
	std::vector<srgb_t> plain(n);
	double t_conv = 0., t_blank = 0.;
	for (int i = 0; i < 30; i++)
	{
		memcpy(fb->r.l, src.data(), n * sizeof(lrgb_t));
		fb->r.srgb = plain.data();
		fb->srgb_pitch = 0;
		double t0 = bench_now_s();
		convert_linear_rgb_to_srgb(0);
		double t1 = bench_now_s();
		screen_blank();
		double t2 = bench_now_s();
		fb->r.srgb = NULL;
		t_conv += t1 - t0;
		t_blank += t2 - t1;
	}
	state.counters["convert_ms"] = t_conv / 30. * 1e3;
	state.counters["blank_ms"] = t_blank / 30. * 1e3;
	state.counters["flip_ms"] = t_flip / it * 1e3;
	state.counters["memcpy_ms"] = t_copy / it * 1e3;
	state.counters["flip_per_memcpy"] = t_flip / t_copy;
	sdl_quit_actions();
}
BENCHMARK(BM_flip_fb_direct_1080p)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(1.);

BENCHMARK_MAIN();
