// frame_idle_test.cpp: a window where nothing happens costs nothing. Frames
// drawn over a document after its playback was paused present nothing once
// they settle (the pointer resting over the image, with and without a tool's
// crosshair); the loop sleeps long between frames only while nothing moves or
// is awaited, and a load alone has a few frames a second; and what a present
// sends is only the part of the screen that changed (screen_damage).
#include "../../app_fixture.h"
#include "../headless_screen.h"
#include "app/gui/frame/frame_drawing.h"
#include "app/gui/frame/frame_loop.h"
#include "app/gui/control_panel.h"
#include "app/graphics/image_flags.h"
#include "app/graphics/image_view.h"
#include "app/graphics/window_screen.h"
#include "app/gui/menus/menu_native.h"
#include "app/gui/menus/menu_table.h"
#include "app/graphics/tools.h"
#include "support/general/time.h"
#include "support/gui/main_loop.h"
#include "support/gui/mouse.h"
#include "support/gui/textedit.h"
#include <SDL2/SDL.h>
#include <atomic>
#include <new>
#include <vector>

namespace {

// A 65 x 10 document shown in a 64 x 100 view at (120, top) of a 1000 x 600
// window without a panel or a menu bar, drawn and presented as the loop does
struct ShownDoc {
	enum { W = 1000, H = 600, VW = 64, VH = 100 };
	headless_screen_t screen;
	AppDoc d;
	std::vector<uint8> display, gui, window;
	int saved_w = SCRN_W, saved_h = SCRN_H, saved_bar = MENU_BAR_H, saved_crop[4] = {image_view.crop_x, image_view.crop_y, image_view.crop_w, image_view.crop_h};
	uint8 *saved_sfb0 = sfb0, *saved_sfb1 = sfb1;
	panel_control_t *saved_ctrl = ctrl;
	int screen_dirty = 0, flip_needed = 0, buttons_were_down = 0;

	ShownDoc()
	{
		headless_screen_begin(&screen);
		new (&key) key_flags_t{};
		d.run("Dimensions 65 px x 10 px");
		d.s.length = 65000;
		SCRN_W = W;
		SCRN_H = H;
		MENU_BAR_H = 0;
		ctrl = NULL;
		image_view.crop_x = image_view.crop_y = 0;
		image_view.crop_w = 65;
		image_view.crop_h = 10;
		display.assign((size_t) VW * VH * 4, 30);
		gui.assign((size_t) W * H * 4, 90);
		window.assign((size_t) W * H * 4, 0);
		sfb0 = gui.data();
		sfb1 = window.data();
		d.img.display = display.data();
		d.img.display_w = VW;
		d.img.display_h = VH;
		d.img.screen_x = 120;
		d.img.screen_y = image_view.WAVEFORM_H + 47;
		d.img.screen = sfb0;
		tools.mouse_function = TOOL_CURSOR;
	}
	~ShownDoc()
	{
		d.img.display = NULL;
		d.img.screen = NULL;
		sfb0 = saved_sfb0;
		sfb1 = saved_sfb1;
		ctrl = saved_ctrl;
		SCRN_W = saved_w;
		SCRN_H = saved_h;
		MENU_BAR_H = saved_bar;
		image_view.crop_x = saved_crop[0];
		image_view.crop_y = saved_crop[1];
		image_view.crop_w = saved_crop[2];
		image_view.crop_h = saved_crop[3];
		tools.mouse_function = TOOL_CURSOR;
		new (&key) key_flags_t{};
		headless_screen_end(&screen);
	}
	// one frame's drawing and presentation; 1 when it presented
	int frame() { return draw_frame(&d.s, &screen_dirty, &flip_needed, 0, &buttons_were_down); }
	int frames(int n)
	{
		int presented = 0;
		for (int i = 0; i < n; i++)
			presented += frame();
		return presented;
	}
};

} // namespace

// Playing, then paused half way: the bar stays, and frames that change
// nothing present nothing, wherever the pointer rests and whatever the tool
TEST(FrameIdle, PausedPlaybackPresentsNothing)
{
	struct { const char *name; int tool, x, y; } cases[] = {
		{"Cursor tool, pointer over the image", TOOL_CURSOR, 150, image_view.WAVEFORM_H + 47 + 40},
		{"Dark Spray, its crosshair over the image", TOOL_DARK_SPRAY, 150, image_view.WAVEFORM_H + 47 + 40},
		{"pointer beside the image", TOOL_CURSOR, 700, 400},
	};
	for (auto &c : cases)
	{
		ShownDoc v;
		tools.mouse_function = c.tool;
		image_view.mouse_ax = c.x;
		image_view.mouse_ay = c.y;
		v.d.s.paused = 0;
		int moved = 0;
		for (int pos = 1000; pos < 30000; pos += 1000)
		{
			v.d.s.play_pos = pos;
			moved += v.frame();
		}
		EXPECT_GT(moved, 10) << c.name << ": the bar moved while playing";
		v.d.s.paused = 1;
		v.frames(2);	// the last move shown
		EXPECT_EQ(v.frames(100), 0) << c.name;
		// the bar is still shown, in its place
		const int bar = (int) (65. * 29000 / 65000 + 0.5);	// the last position played
		EXPECT_EQ(*(uint32 *) &v.window[((size_t) (v.d.img.screen_y + 50) * ShownDoc::W + 120 + bar) * 4], 0xFFFFFFFFu) << c.name;
	}
	image_view.mouse_ax = image_view.mouse_ay = 0;
}

// A frame with nothing of its own to show, over v's document paused with the
// refresh its Open asked for done
static frame_state_t quiet_frame(ShownDoc &v)
{
	frame_state_t f;
	frame_state_init(&f, 1);
	f.settle_until = 0.;
	f.screen_dirty = f.flip_needed = 0;
	v.d.s.paused = 1;
	v.d.s.img->refresh = 0;
	return f;
}

// A frame's state set as a case asks, and the wait frame_wait_ms must give
struct WaitCase {
	const char *name;
	void (*set)(frame_state_t *, sound_state_t *);
	int wait;
};

// The loop sleeps long after a frame only while nothing moves and nothing is
// awaited; anything that moves keeps the frame rate
TEST(FrameIdle, WaitsLongOnlyWhenNothingMoves)
{
	ShownDoc v;
	const double now = 1000.;
	const frame_state_t base = quiet_frame(v);
	const WaitCase cases[] = {
		{"nothing happens", [](frame_state_t *, sound_state_t *) {}, FRAME_IDLE_WAIT_MS},
		{"the window settles", [](frame_state_t *f, sound_state_t *) { f->settle_until = 1000.5; }, FRAME_PERIOD_MS},
		{"an event came just now", [](frame_state_t *f, sound_state_t *) { f->active_until = 1000.1; }, FRAME_PERIOD_MS},
		{"an event came a while ago", [](frame_state_t *f, sound_state_t *) { f->active_until = 999.; }, FRAME_IDLE_WAIT_MS},
		{"playing", [](frame_state_t *, sound_state_t *s) { s->paused = 0; }, FRAME_PERIOD_MS},
		{"held while synthesis restarts", [](frame_state_t *, sound_state_t *s) { s->paused = 2; }, FRAME_PERIOD_MS},
		{"left button held", [](frame_state_t *, sound_state_t *) { mouse.lmb = 1; }, FRAME_PERIOD_MS},
		{"a knob turned", [](frame_state_t *f, sound_state_t *) { f->interaction_mode = 2; }, FRAME_PERIOD_MS},
		{"Right arrow held", [](frame_state_t *, sound_state_t *) { key.step_forward_held = 1; }, FRAME_PERIOD_MS},
		{"a stroke being painted", [](frame_state_t *, sound_state_t *) { image_flags.paint_queue_busy = 1; }, FRAME_PERIOD_MS},
		{"a redraw asked for", [](frame_state_t *, sound_state_t *) { image_flags.redraw_req = 1; }, FRAME_PERIOD_MS},
		{"a refresh of the image", [](frame_state_t *, sound_state_t *s) { s->img->refresh = 1; }, FRAME_PERIOD_MS},
		{"a block being synthesised", [](frame_state_t *, sound_state_t *s) { s->worker_block[0] = 3; }, FRAME_PERIOD_MS},
		{"the noise bank rebuilt", [](frame_state_t *, sound_state_t *s) { s->noise_bank_rebuilding = 1; }, FRAME_PERIOD_MS},
	};
	// two synthesis worker slots, as sound_init makes them, both idle
	std::atomic<int> slots[2] = {-1, -1};
	std::atomic<int> *saved_slots = v.d.s.worker_block;
	const int saved_count = v.d.s.worker_count;
	v.d.s.worker_block = slots;
	v.d.s.worker_count = 2;
	for (auto &c : cases)
	{
		frame_state_t f = base;
		c.set(&f, &v.d.s);
		EXPECT_EQ(frame_wait_ms(&f, &v.d.s, now, now), c.wait) << c.name;
		// a frame that took 10 ms leaves the rest of its period
		int rest = c.wait == FRAME_PERIOD_MS ? FRAME_PERIOD_MS - 10 : FRAME_IDLE_WAIT_MS;
		EXPECT_EQ(frame_wait_ms(&f, &v.d.s, now - 0.010, now), rest) << c.name << ", a 10 ms frame";
		v.d.s.paused = 1;
		v.d.s.img->refresh = 0;
		v.d.s.worker_block[0] = -1;
		v.d.s.noise_bank_rebuilding = 0;
		mouse.lmb = -1;
		new (&key) key_flags_t{};
		image_flags.paint_queue_busy = 0;
		image_flags.redraw_req = 0;
	}
	v.d.s.worker_block = saved_slots;
	v.d.s.worker_count = saved_count;
	// no document: only the frame's own state counts
	frame_state_t f = base;
	EXPECT_EQ(frame_wait_ms(&f, NULL, now, now), FRAME_IDLE_WAIT_MS);
	f.present_again = 1;
	EXPECT_EQ(frame_wait_ms(&f, NULL, now, now + 1.), 0) << "a frame longer than its period: the next at once";
}

// A file loading with nothing else going on: its progress window is drawn
// and presented a few times a second, settling window, lingering presents
// and all; whatever else wants frames, the user's input first, has the
// frame rate back
TEST(FrameIdle, ALoadAloneShowsAFewFramesASecond)
{
	ShownDoc v;
	const double now = 1000.;
	const frame_state_t base = quiet_frame(v);
	const WaitCase cases[] = {
		{"the load alone", [](frame_state_t *, sound_state_t *) {}, FRAME_LOAD_PERIOD_MS},
		{"the window settling", [](frame_state_t *f, sound_state_t *) { f->settle_until = 1000.5; }, FRAME_LOAD_PERIOD_MS},
		{"a frame presented just now", [](frame_state_t *f, sound_state_t *) { f->active_until = 1000.1; }, FRAME_LOAD_PERIOD_MS},
		{"the pointer moved just now", [](frame_state_t *f, sound_state_t *) { f->active_until = f->input_until = 1000.1; }, FRAME_PERIOD_MS},
		{"the pointer moved a while ago", [](frame_state_t *f, sound_state_t *) { f->active_until = f->input_until = 999.; }, FRAME_LOAD_PERIOD_MS},
		{"left button held", [](frame_state_t *, sound_state_t *) { mouse.lmb = 1; }, FRAME_PERIOD_MS},
		{"the whole window to redraw", [](frame_state_t *f, sound_state_t *) { f->screen_dirty = 1; }, FRAME_PERIOD_MS},
		{"the document playing", [](frame_state_t *, sound_state_t *s) { s->paused = 0; }, FRAME_PERIOD_MS},
		{"a redraw asked for", [](frame_state_t *, sound_state_t *) { image_flags.redraw_req = 1; }, FRAME_PERIOD_MS},
		{"the command line's file to open", [](frame_state_t *f, sound_state_t *) { f->argv_state = -1; }, FRAME_PERIOD_MS},
	};
	v.d.s.load.done.store(1);	// a result waiting to be taken in: the load is pending
	for (auto &c : cases)
	{
		frame_state_t f = base;
		c.set(&f, &v.d.s);
		EXPECT_EQ(frame_wait_ms(&f, &v.d.s, now, now), c.wait) << c.name;
		EXPECT_EQ(frame_wait_ms(&f, &v.d.s, now - 0.010, now), c.wait - 10) << c.name << ", a 10 ms frame";
		EXPECT_EQ(frame_wait_ms(&f, &v.d.s, now - 1., now), 0) << c.name << ", a frame longer than the period";
		v.d.s.paused = 1;
		mouse.lmb = -1;
		image_flags.redraw_req = 0;
	}
	v.d.s.load.done.store(0);
	// the load taken in: what the window does after it has the frame rate
	frame_state_t f = base;
	f.active_until = 1000.1;
	EXPECT_EQ(frame_wait_ms(&f, &v.d.s, now, now), FRAME_PERIOD_MS);
}

// Between frames the loop sleeps out the rest of a frame period whatever
// comes meanwhile (a stroke's pointer motion and its view's redraws came
// faster than the window can show them), while a long wait, idle or a load's,
// ends at the first event or wake
TEST(FrameIdle, APeriodIsSleptOutAndALongWaitEndsAtAnEvent)
{
	ShownDoc v;
	ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_EVENTS), 0) << SDL_GetError();
	const frame_state_t base = quiet_frame(v);
	SDL_Event motion{};
	motion.type = SDL_MOUSEMOTION;
	struct { const char *name; int busy; } cases[] = {
		{"left button held", 1},
		{"nothing happens", 0},
	};
	for (auto &c : cases)
	{
		frame_state_t f = base;
		mouse.lmb = c.busy ? 1 : -1;
		SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
		main_loop_wake();
		ASSERT_EQ(SDL_PushEvent(&motion), 1);
		const double start = get_time_hr();
		frame_pause(&f, &v.d.s, start);
		const double ms = (get_time_hr() - start) * 1000.;
		if (c.busy)
			EXPECT_GE(ms, FRAME_PERIOD_MS - 1) << c.name << ": the period slept out";
		else
			EXPECT_LT(ms, FRAME_IDLE_WAIT_MS / 2) << c.name << ": the wait ended at the event";
		EXPECT_TRUE(SDL_HasEvent(SDL_MOUSEMOTION)) << c.name << ": the event is the next frame's";
	}
	mouse.lmb = -1;
	SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
	SDL_QuitSubSystem(SDL_INIT_EVENTS);
}

// What differs between two screens, in bands of rows
TEST(FrameIdle, DamageIsWhatChanged)
{
	enum { W = 200, H = 120 };
	struct change_t { int x0, y0, x1, y1; };
	struct { const char *name; std::vector<change_t> changes; std::vector<change_t> rects; int max; } cases[] = {
		{"nothing", {}, {}, 8},
		{"a play bar column", {{57, 10, 57, 109}}, {{57, 10, 57, 109}}, 8},
		{"the bar moved by one", {{57, 10, 58, 109}}, {{57, 10, 58, 109}}, 8},
		{"one pixel in a corner", {{199, 119, 199, 119}}, {{199, 119, 199, 119}}, 8},
		{"a knob and a text far below", {{20, 5, 40, 25}, {150, 100, 190, 110}}, {{20, 5, 40, 25}, {150, 100, 190, 110}}, 8},
		{"two close together make one band", {{20, 5, 40, 25}, {100, 30, 110, 32}}, {{20, 5, 110, 32}}, 8},
		{"more bands than allowed join the last", {{0, 0, 1, 1}, {10, 40, 11, 41}, {20, 80, 21, 81}}, {{0, 0, 1, 1}, {10, 40, 21, 81}}, 2},
		{"a whole row", {{0, 60, 199, 60}}, {{0, 60, 199, 60}}, 8},
	};
	for (auto &c : cases)
	{
		std::vector<uint8> a((size_t) W * H * 4, 9), b = a;
		for (const change_t &ch : c.changes)
			for (int y = ch.y0; y <= ch.y1; y++)
				for (int x = ch.x0; x <= ch.x1; x++)
					a[((size_t) y * W + x) * 4 + 1] = 200;
		recti_t rects[8];
		int n = screen_damage(a.data(), b.data(), W, H, rects, c.max);
		ASSERT_EQ(n, (int) c.rects.size()) << c.name;
		for (int i = 0; i < n; i++)
		{
			const change_t &w = c.rects[i];
			EXPECT_EQ(rects[i].p0.x, w.x0) << c.name << ", band " << i;
			EXPECT_EQ(rects[i].p0.y, w.y0) << c.name << ", band " << i;
			EXPECT_EQ(rects[i].p1.x, w.x1) << c.name << ", band " << i;
			EXPECT_EQ(rects[i].p1.y, w.y1) << c.name << ", band " << i;
		}
	}
}

// Presenting twice: the second present sends only what changed and leaves
// the copy that is shown equal to the screen
TEST(FrameIdle, APresentCopiesWhatChanged)
{
	ShownDoc v;
	v.screen_dirty = 1;
	ASSERT_EQ(present_frame(NULL, &v.screen_dirty, &v.flip_needed, 0), 1);
	EXPECT_EQ(v.window, v.gui);
	for (int y = 200; y < 300; y++)
		v.gui[((size_t) y * ShownDoc::W + 333) * 4] = 250;
	v.flip_needed = 1;
	ASSERT_EQ(present_frame(NULL, &v.screen_dirty, &v.flip_needed, 0), 1);
	EXPECT_EQ(v.window, v.gui);
	EXPECT_EQ(present_frame(NULL, &v.screen_dirty, &v.flip_needed, 0), 0) << "nothing asked for: nothing presented";
}
