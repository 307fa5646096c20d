#include "controls_fixture.h"
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <SDL2/SDL.h>
#include "support/gui/main_loop.h"
#include "support/gui/window.h"
#include "support/gui/window_manager.h"
#include "support/gui/mouse.h"
#include "support/graphics/framebuffer.h"

static int frames, dialog_runs;
static std::string order;

static void dialog()
{
	dialog_runs++;
	order += "d";
}

// Asks to quit in the first frame: the request is read in the second frame,
// which must still run to the end
static void frame()
{
	frames++;
	order += "f";
	static int on = 1;
	window_register(0, (window_func_t) dialog, NULL, &on, 0, rect(xy(0., 0.), xy(0., 0.)));
	if (frames == 1)
	{
		SDL_Event e = {};
		e.type = SDL_QUIT;
		SDL_PushEvent(&e);
	}
}

TEST(MainLoop, QuitRequestFinishesItsFrameAndEndsTheLoopForGood)
{
	setenv("SDL_VIDEODRIVER", "dummy", 0);
	fbs = framebuffer_t{};
	fb = &fbs;
	main_loop_params_t p = {"test", frame, 0, 0, 0, xyi(0, 0)};
	ks_sdl_standard_main_loop(p);
	EXPECT_EQ(frames, 2);
	EXPECT_EQ(order, "fdfd") << "the window manager runs after the frame function, also in the last frame";
	ks_sdl_standard_main_loop(p);
	EXPECT_EQ(frames, 2) << "no frame after the quit request";

	window_manager();	// forgets the dialog
	window_manager_free();
	sdl_quit_actions();
	free_raster(&fbs.r);
	fbs = framebuffer_t{};
	free(mouse.ctrl_id);
	mouse.ctrl_id = NULL;
}

struct InteropOptions : ControlsFixture
{
	void TearDown() override
	{
		window_manager_free();
		ControlsFixture::TearDown();
	}
};

TEST_F(InteropOptions, WindowDrawsUnderTheManager)
{
	int on = 1;
	double before = frame_light();
	step(xy(0., 0.));
	window_register(1, (window_func_t) dialog_cl_gl_interop_options, NULL, &on, 0, rect(xy(NAN, NAN), xy(NAN, NAN)));
	window_manager();
	EXPECT_GT(frame_light(), before);
	EXPECT_EQ(on, 1);
}

// The test pattern's square steps through a 3 x 3 grid, one cell per frame:
// consecutive frames differ, and the picture repeats every 9 frames
TEST_F(InteropOptions, TestPatternWalksANineFrameCycle)
{
	int on = 1;
	std::vector<std::vector<lrgb_t>> frames;
	for (int i = 0; i < 10; i++)
	{
		screen_blank();
		step(xy(0., 0.));
		window_register(1, (window_func_t) dialog_cl_gl_interop_options, NULL, &on, 0, rect(xy(NAN, NAN), xy(NAN, NAN)));
		window_manager();
		frames.emplace_back(fb->r.l, fb->r.l + (size_t) fb->w * fb->h);
	}
	auto same = [&](int a, int b) { return memcmp(frames[a].data(), frames[b].data(), frames[a].size() * sizeof(lrgb_t)) == 0; };
	for (int i = 1; i < 9; i++)
		EXPECT_FALSE(same(i - 1, i)) << "frame " << i << " moved the square";
	EXPECT_TRUE(same(0, 9)) << "back at the first cell after 9 frames";
}

// Between frames the loop sleeps in the event queue: a wake from another
// thread ends the sleep with one event of its own, however often it was
// asked for, and with nothing queued a look finds nothing
TEST(MainLoop, WakeFromAnotherThreadEndsTheWait)
{
	ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_EVENTS), 0) << SDL_GetError();
	SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
	EXPECT_EQ(main_loop_wait(0), 0) << "nothing queued";

	std::thread t([] {
		main_loop_wake();
		main_loop_wake();	// not queued twice
	});
	// far longer than any run takes, so that only a lost wake fails here
	EXPECT_EQ(main_loop_wait(60000), 1);
	t.join();
	SDL_Event e;
	int wakes = 0, others = 0;
	while (SDL_PollEvent(&e))
		(main_loop_is_wake_event(&e) ? wakes : others)++;
	EXPECT_EQ(wakes, 1);
	EXPECT_EQ(others, 0);
	SDL_Event quit{};
	quit.type = SDL_QUIT;
	EXPECT_EQ(main_loop_is_wake_event(&quit), 0);

	// once taken, a new wake is queued again
	main_loop_wake();
	EXPECT_EQ(main_loop_wait(60000), 1);
	SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
	SDL_QuitSubSystem(SDL_INIT_EVENTS);
}
