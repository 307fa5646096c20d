// The image view and the waveform strip of a 1920 x 1080 window: a 1990 x 1000
// composite shown in the 1740 x 753 view by the tent filter (the display of a
// crop of up to 1999 columns when nothing moves) and by nearest neighbour (the
// display during strokes and drags), and the waveform strip of the same image
// at the view's width. The floor beside each is a copy of the view's bytes
// (5.2 MB), the least any redraw costs; "ms" and "ratio_to_floor" are reported.
#include <benchmark/benchmark.h>
#include <cstring>
#include <vector>
#include "app/gui/view/image_display.h"
#include "app/gui/view/waveform_strip.h"
#include "app/graphics/image_state.h"
#include "app/graphics/image_view.h"
#include "app/graphics/window_screen.h"
#include "app/sound/sound_state.h"
#include "bench/bench_clock.h"

namespace {

const int W = 1990, H = 1000, VIEW_W = 1740, VIEW_H = 753;	// under 2000 columns: smooth when asked

struct ViewDoc {
	image_state_t img{};
	sound_state_t s{};
	std::vector<uint8_t> screen = std::vector<uint8_t>((size_t) 1920 * 1080 * 4);
	std::vector<uint8_t> rainbow_px = std::vector<uint8_t>(8 * 4, 128);
	int flag = 0;
	ViewDoc()
	{
		image_state_init(&img);
		s.img = &img;
		s.fmin = 20.f;
		s.fmax = 20480.f;
		s.logbase = 2.f;
		s.pps = 100.f;
		new_dimensions(&img, W, H, 1);
		unsigned r = 1;
		for (size_t i = 0; i < (size_t) W * H; i++)
		{
			r = r * 1664525 + 1013904223;
			img.composite[0][i] = (float) (r >> 8) / 16777216.f;
		}
		img.gradient = 0;
		SCRN_W = 1920;
		SCRN_H = 1080;
		img.screen = screen.data();
		img.redraw_flag = &flag;
		img.screen_x = 120;
		img.screen_y = 102;
		img.display_w = VIEW_W;
		img.display_h = VIEW_H;
		rainbow.pic = rainbow_px.data();
		rainbow.pic_w = 8;
		rainbow.pic_h = 1;
		change_zoom_mv(&img, 1, 1, W * .5f, H * .5f);
	}
};

ViewDoc &doc()
{
	static ViewDoc d;
	return d;
}

// Runs work() and the floor each iteration and reports both
template <typename Work>
void against_floor(benchmark::State &state, Work work)
{
	std::vector<uint8_t> a((size_t) VIEW_W * VIEW_H * 4, 1), b(a.size());
	double t_work = 0, t_floor = 0;
	for (auto _ : state)
	{
		double t0 = bench_now_s();
		work();
		double t1 = bench_now_s();
		memcpy(b.data(), a.data(), a.size());
		benchmark::DoNotOptimize(b.data());
		double t2 = bench_now_s();
		t_work += t1 - t0;
		t_floor += t2 - t1;
		state.SetIterationTime(t1 - t0);
	}
	state.counters["ms"] = t_work / state.iterations() * 1e3;
	state.counters["floor_ms"] = t_floor / state.iterations() * 1e3;
	state.counters["ratio_to_floor"] = t_work / t_floor;
}

void BM_redraw_smooth(benchmark::State &state)
{
	against_floor(state, [] { image_redraw(&doc().s, 0); });
}

void BM_redraw_nearest(benchmark::State &state)
{
	against_floor(state, [] { image_redraw(&doc().s, 1); });
}

void BM_waveform_strip(benchmark::State &state)
{
	against_floor(state, [] { waveform_gen(&doc().s, VIEW_W, image_view.WAVEFORM_H); });
}

}	// namespace

BENCHMARK(BM_redraw_smooth)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_redraw_nearest)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_waveform_strip)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
