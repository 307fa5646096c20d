// The frame of a spray stroke in a 1920 x 1080 window: the frame loop's call
// of paint_point (one dab of radius 30 px queued), the queue's consumer
// painting it, and the stroke's redraw of the view (composite of two layers of
// 2000 x 1000, the crop resampled to the 1740 x 753 view by nearest neighbour
// and blitted into the screen buffer). The floor beside it is a copy of the
// whole screen buffer (8.3 MB), the least a frame that shows the image costs;
// "ms_per_frame" and "ratio_to_floor" are reported, and the frame's parts:
// the dab ("dab_ms") and the composite ("composite_ms"); the rest is the
// resampling and the blit. At 60 fps a frame has 16.7 ms.
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <cstring>
#include <vector>
#include "app/gui/panel/spray_strokes.h"
#include "app/gui/view/image_display.h"
#include "app/io/command_flags.h"
#include "app/graphics/image_flags.h"
#include "app/graphics/compositing.h"
#include "app/graphics/image_state.h"
#include "app/graphics/painting.h"
#include "app/graphics/image_view.h"
#include "app/graphics/window_screen.h"
#include "app/sound/sound_state.h"
#include "support/memory/alloc.h"
#include "bench/bench_clock.h"

namespace {

const int W = 2000, H = 1000, SCREEN_W = 1920, SCREEN_H = 1080;

struct FrameDoc {
	image_state_t img{};
	sound_state_t s{};
	std::vector<uint8_t> screen = std::vector<uint8_t>((size_t) SCREEN_W * SCREEN_H * 4);
	FrameDoc()
	{
		image_state_init(&img);
		s.img = &img;
		s.fmin = 20.f;
		s.fmax = 20480.f;
		s.logbase = 2.f;
		s.pps = 100.f;
		s.block_w = 400;
		new_dimensions(&img, W, H, 1);
		for (int layer = 0; layer < 2; layer++)
		{
			int k = layer_insert(&img);
			layer_defaults(&img);
			img.layers[k].data = calloc_2d_contig_t(float, H, W);
			unsigned r = 1 + layer;
			for (size_t i = 0; i < (size_t) W * H; i++)
			{
				r = r * 1664525 + 1013904223;
				img.layers[k].data[0][i] = (float) (r >> 8) / 16777216.f;
			}
		}
		SCRN_W = SCREEN_W;
		SCRN_H = SCREEN_H;
		sfb0 = screen.data();
		img.screen = sfb0;
		int redraw = 0;
		img.redraw_flag = &redraw;
		// the panel's layout of a 1920 x 1080 window
		img.screen_x = 120;
		img.screen_y = image_view.WAVEFORM_H + 47;
		img.display_w = SCREEN_W - 180;
		img.display_h = SCREEN_H - img.screen_y - 280;
		change_zoom_mv(&img, 1, 1, W * .5f, H * .5f);
		cmd_flags.archive_loading = 1;	// the stroke's lines are not written to a history file
	}
};

void BM_painting_frame(benchmark::State &state)
{
	static FrameDoc d;
	static int frame_flag = 0;
	d.img.redraw_flag = &frame_flag;
	std::vector<uint8_t> copy(d.screen.size());
	double t_frame = 0., t_floor = 0., t_paint = 0., t_comp = 0.;
	int n = 0;
	image_flags.stroke_active = 1;
	for (auto _ : state)
	{
		float x = 300.f + (float) (n % 1200), y = 300.f + (float) (n % 300);
		double t0 = bench_now_s();
		paint_point(d.screen.data(), &d.s, 0, PAINT_WHITE, n == 0, x, y, 30.f, 0.5f);
		paint_queue_wait_idle();
		double ta = bench_now_s();
		process_layers(&d.s);
		double tb = bench_now_s();
		d.img.needs_processing = 0;
		image_redraw(&d.s, 1);
		double t1 = bench_now_s();
		t_paint += ta - t0;
		t_comp += tb - ta;
		memcpy(copy.data(), d.screen.data(), d.screen.size());
		benchmark::ClobberMemory();
		double t2 = bench_now_s();
		t_frame += t1 - t0;
		t_floor += t2 - t1;
		state.SetIterationTime(t1 - t0);
		n++;
	}
	image_flags.stroke_active = 0;
	state.counters["ms_per_frame"] = 1e3 * t_frame / n;
	state.counters["floor_ms"] = 1e3 * t_floor / n;
	state.counters["dab_ms"] = 1e3 * t_paint / n;
	state.counters["composite_ms"] = 1e3 * t_comp / n;
	state.counters["ratio_to_floor"] = t_frame / t_floor;
}

} // namespace

BENCHMARK(BM_painting_frame)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK_MAIN();
