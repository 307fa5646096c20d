// The pixel panel redrawn whole into a 1920x1080 screen buffer (background,
// image frame, the 34 sprites and every text, as after a resize or a redraw
// request), timed beside its floor in the same iterations: a memcpy of the
// same 1920x1080x4 bytes, which the presentation does every frame anyway.
// Also the common frame where one knob turned. Uses the resource pictures of
// the source tree's gfx/ folder.
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>
#include "app/font/bitmap_font.h"
#include "app/graphics/image_state.h"
#include "app/gui/control_panel.h"
#include "app/gui/panel/panel_layout.h"
#include "app/gui/frame/frame_drawing.h"
#include "app/gui/key_flags.h"
#include "app/io/file_loading.h"
#include "app/graphics/window_screen.h"
#include "bench/bench_clock.h"

static const int W = 1920, H = 1080;

// The panel built once from the source tree's pictures and laid out for W x H
static bool panel_ready()
{
	static int ready = -1;
	if (ready >= 0)
		return ready;
	std::string root = __FILE__;
	root = root.substr(0, root.rfind('/')) + "/..";
	ready = 0;
	if (chdir(root.c_str()) != 0 || access("gfx/knob_anim.png", R_OK) != 0)
		return false;
	palette.pic = load_image_mv("gfx/palette.png", &palette.pic_w, &palette.pic_h, 0);
	font_load(&futura12, "gfx/font/font12.png", "gfx/font/font12_limits.png", -5);
	font_load(&futura24, "gfx/font/font24.png", "gfx/font/font24_limits.png", -11);
	SCRN_W = W;
	SCRN_H = H;
	sfb0 = (uint8_t *) calloc((size_t) W * H, 4);
	key.several_layers = 1;
	ctrl = control_text_init(&text, &futura12, &futura24);
	after_res_change(ctrl, text, NULL);
	ready = 1;
	return true;
}

template <typename F> static void run_beside_memcpy(benchmark::State &state, F draw)
{
	if (!panel_ready())
	{
		state.SkipWithError("no gfx/ pictures beside the sources");
		return;
	}
	std::vector<uint8_t> copy((size_t) W * H * 4);
	double t_draw = 0., t_copy = 0.;
	for (auto _ : state)
	{
		double t0 = bench_now_s();
		draw();
		benchmark::DoNotOptimize(sfb0);
		double t1 = bench_now_s();
		memcpy(copy.data(), sfb0, copy.size());
		benchmark::DoNotOptimize(copy.data());
		double t2 = bench_now_s();
		t_draw += t1 - t0;
		t_copy += t2 - t1;
	}
	double it = (double) state.iterations();
	state.counters["draw_ms"] = t_draw / it * 1e3;
	state.counters["memcpy_ms"] = t_copy / it * 1e3;
	state.counters["draw_per_memcpy"] = t_draw / t_copy;
}

static void BM_panel_full_redraw(benchmark::State &state)
{
	run_beside_memcpy(state, []
	{
		int screen_dirty = 1, flip_needed = 0;
		draw_screen(sfb0, NULL, &screen_dirty, &flip_needed);
	});
}
BENCHMARK(BM_panel_full_redraw)->Unit(benchmark::kMillisecond);

// One knob turned by a frame, its value text changed: its base, sprite and texts only
static void BM_panel_one_knob_turned(benchmark::State &state)
{
	run_beside_memcpy(state, []
	{
		panel_control_t *k = &ctrl[CTRL_GAMMA];
		k->frame = k->frame == 96 ? 97 : 96;
		snprintf(k->texts[KNOB_VALUE_SLOT].text, TEXT_SLOT_BYTES, "%s", k->frame == 96 ? "1 : 1" : "1 : 1.0");
		int screen_dirty = 0, flip_needed = 0;
		draw_screen(sfb0, NULL, &screen_dirty, &flip_needed);
	});
}
BENCHMARK(BM_panel_one_knob_turned)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
