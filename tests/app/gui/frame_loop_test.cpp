// frame_loop_test.cpp: the frame loop's quit paths without a display: the
// window's close request from the event queue, and the Quit button, which
// acts only on a release over it after a press that began over it.
#include "app/gui/frame_loop.h"
#include "app/gui/control_panel.h"
#include "app/io/command_flags.h"
#include "support/gui/mouse.h"
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

TEST(FrameLoop, CloseRequestSetsQuit)
{
	ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS), 0) << SDL_GetError();	// the dummy driver in the tests
	frame_state_t f;
	frame_state_init(&f, 1);
	cmd_flags.quit = 0;
	SDL_Event e{};
	e.type = SDL_QUIT;
	ASSERT_EQ(SDL_PushEvent(&e), 1);
	frame_input(&f);
	EXPECT_EQ(cmd_flags.quit, 1);
	cmd_flags.quit = 0;
	SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
}

TEST(FrameLoop, QuitButtonActsOnAReleaseOverIt)
{
	static panel_control_t controls[PANEL_CONTROL_COUNT];
	panel_control_t *saved = ctrl;
	ctrl = controls;
	panel_control_t &q = controls[CTRL_QUIT];
	q.x = 500; q.y = 2; q.w = 54; q.h = 56; q.centre_x = 27; q.centre_y = 28; q.hit_radius = 25;
	const double in_x = 527, in_y = 30, out_x = 400, out_y = 300;

	// each step: pointer position and left button state of a frame
	struct step_t { double x, y; int lmb; int frame, quit; };
	struct { const char *name; std::vector<step_t> steps; } cases[] = {
		{"click on it", {{in_x, in_y, 2, 1, 0}, {in_x, in_y, 1, 1, 0}, {in_x, in_y, -2, 0, 1}}},
		{"press on it, release away", {{in_x, in_y, 2, 1, 0}, {out_x, out_y, 1, 0, 0}, {out_x, out_y, -2, 0, 0}}},
		{"press away, release on it", {{out_x, out_y, 2, 0, 0}, {in_x, in_y, 1, 0, 0}, {in_x, in_y, -2, 0, 0}}},
		{"leave and come back", {{in_x, in_y, 2, 1, 0}, {out_x, out_y, 1, 0, 0}, {in_x + 10, in_y + 10, 1, 1, 0}, {in_x, in_y, -2, 0, 1}}},
		{"just over the edge", {{in_x + 26, in_y, 2, 0, 0}, {in_x + 26, in_y, -2, 0, 0}}},
	};
	for (auto &c : cases)
	{
		frame_state_t f;
		frame_state_init(&f, 1);
		cmd_flags.quit = 0;
		q.frame = 0;
		int n = 0;
		for (const step_t &s : c.steps)
		{
			mouse.a = xy(s.x, s.y);
			mouse.lmb = s.lmb;
			frame_panel_buttons(&f);
			EXPECT_EQ(q.frame, s.frame) << c.name << ", frame " << n;
			EXPECT_EQ(cmd_flags.quit, s.quit) << c.name << ", frame " << n;
			n++;
		}
	}
	cmd_flags.quit = 0;
	mouse.lmb = -1;
	ctrl = saved;
}

TEST(FrameLoop, EventFilterKeepsEventsAndEndsTheProcessOnQuit)
{
	SDL_Event motion = {};
	motion.type = SDL_MOUSEMOTION;
	EXPECT_EQ(eventFilter(&motion), 1);
	SDL_Event quit = {};
	quit.type = SDL_QUIT;
	EXPECT_EXIT(eventFilter(&quit), testing::ExitedWithCode(0), "");
}
