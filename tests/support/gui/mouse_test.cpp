#include "input_fixture.h"
#include "support/gui/ctrl_id.h"
#include "support/gui/events.h"
#include <SDL2/SDL.h>
#include <vector>

// Button edges over several frames: each case lists the events (+1 press,
// -1 release) per frame and the state expected after each frame
TEST(MouseButton, EdgesAcrossFrames)
{
	struct Case { const char *name; std::vector<std::vector<int>> events; std::vector<int> states; };
	const Case cases[] = {
		{"press", {{1}, {}, {}}, {2, 1, 1}},
		{"press+release in one frame", {{1, -1}, {}, {}}, {2, -2, -1}},
		{"release+press in one frame", {{1}, {-1, 1}, {}, {}}, {2, -2, 2, 1}},
		{"press while pressed", {{1, 1}, {1}}, {2, 1}},
		{"release while up", {{-1}, {}}, {-1, -1}},
		{"press, release, press: one edge queued", {{1, -1, 1, -1}, {}}, {2, -2}},
	};
	for (const Case &c : cases)
	{
		int s = -1;
		mouse_button_queue_t q{};
		for (size_t f = 0; f < c.events.size(); f++)
		{
			flag_update_mouse_button(&s, &q);
			for (int dir : c.events[f])
				mouse_button_event(&s, &q, dir);
			EXPECT_EQ(s, c.states[f]) << c.name << ", frame " << f;
		}
	}
}

TEST(MouseButton, FocusClickClearedOnlyByRelease)
{
	int s = -1;
	mouse_button_queue_t q{0, 1};
	mouse_button_event(&s, &q, 1);
	EXPECT_EQ(q.focus_click, 1);
	mouse_button_event(&s, &q, -1);	// queued: state stays 2
	EXPECT_EQ(q.focus_click, 1);
	flag_update_mouse_button(&s, &q);
	EXPECT_EQ(s, -2);
	mouse_button_event(&s, &q, -1);
	EXPECT_EQ(q.focus_click, 0);
}

TEST_F(InputFixture, InitialState)
{
	mouse_t m = init_mouse();
	EXPECT_EQ(m.lmb, -1);
	EXPECT_EQ(m.mmb, -1);
	EXPECT_EQ(m.rmb, -1);
	EXPECT_EQ(m.zoom_control_enabled, 1);
	EXPECT_EQ(m.window_focus, 0);
	ASSERT_NE(m.ctrl_id, nullptr);
	EXPECT_EQ(m.ctrl_id->found, 0);
	EXPECT_EQ(m.ctrl_id->current.type, 0);
	free(m.ctrl_id);
}

TEST_F(InputFixture, PositionFromPollingAndWorld)
{
	fake.win = recti_t{xyi(100, 50), xyi(1099, 649)};
	fake.x = 100 + 499;
	fake.y = 50 + 299;
	frame();
	EXPECT_EQ(mouse.a.x, 499.);
	EXPECT_EQ(mouse.a.y, 299.);
	EXPECT_NEAR(mouse.u.x, -0.5 / (600. / 18.), 1e-12);
	EXPECT_NEAR(mouse.u.y, 0.5 / (600. / 18.), 1e-12);
	EXPECT_EQ(mouse.u_frame.x, mouse.u.x);

	fake.x += 10;
	frame();
	EXPECT_NEAR(mouse.u_prev.x, mouse.u.x - 10. / (600. / 18.), 1e-12);
}

TEST_F(InputFixture, InWindowEdgesAndBorder)
{
	fake.x = 999;	// on the border: inside
	frame();
	EXPECT_EQ(mouse.in_window, 1);
	fake.x = 1000;
	frame();
	EXPECT_EQ(mouse.in_window, -2);
	frame();
	EXPECT_EQ(mouse.in_window, -1);
	fake.x = 0;
	frame();
	EXPECT_EQ(mouse.in_window, 2);
}

TEST_F(InputFixture, PollRepairsButtonsOutsideWindow)
{
	// Left button pressed inside, released outside the window: no event
	frame([] { mouse_button_event(&mouse.lmb, &mouse.lmb_queue, 1); });
	fake.x = 2000;
	fake.mask = 0;
	frame();
	EXPECT_EQ(mouse.lmb, -2);
	frame();
	EXPECT_EQ(mouse.lmb, -1);

	// A poll-seen press while the focus is gained in this frame is a focus click
	fake.mask = 1;
	frame([] { mouse_window_state_event(&mouse.window_focus, 0); });
	frame([] { mouse_window_state_event(&mouse.window_focus, 1); });
	EXPECT_EQ(mouse.window_focus, 2);
	EXPECT_EQ(mouse.lmb, -1);
	EXPECT_EQ(mouse.lmb_queue.focus_click, 1);
	frame();
	EXPECT_EQ(mouse.lmb, -1) << "the focus click is never reported";
	fake.mask = 0;
	frame();
	EXPECT_EQ(mouse.lmb_queue.focus_click, 1) << "only a transition to -2 clears it";
	fake.x = 10;	// back inside: events drive the button
	frame([] { mouse_button_event(&mouse.lmb, &mouse.lmb_queue, 1); });
	EXPECT_EQ(mouse.lmb, 2);
	frame([] { mouse_button_event(&mouse.lmb, &mouse.lmb_queue, -1); });
	EXPECT_EQ(mouse.lmb, -2);
	EXPECT_EQ(mouse.lmb_queue.focus_click, 0);
}

TEST_F(InputFixture, MiddleButtonPolledInsideToo)
{
	fake.mask = 2;
	frame();
	EXPECT_EQ(mouse.mmb, 2);
	fake.mask = 0;
	frame();
	EXPECT_EQ(mouse.mmb, -2);
}

TEST_F(InputFixture, PressPositionValidity)
{
	frame([] { mouse_button_event(&mouse.lmb, &mouse.lmb_queue, 1); });
	EXPECT_EQ(mouse.u_at_press.x, mouse.u.x);
	frame([] { mouse_button_event(&mouse.lmb, &mouse.lmb_queue, -1); });

	// The pointer entered the window in this frame
	mouse.in_window = -1;
	frame([] { mouse_button_event(&mouse.rmb, &mouse.rmb_queue, 1); });
	EXPECT_EQ(mouse.in_window, 2);
	EXPECT_EQ(mouse.u_at_press.x, MOUSE_POS_INVALID);
	EXPECT_EQ(mouse.u_at_press.y, MOUSE_POS_INVALID);
	frame([] { mouse_button_event(&mouse.rmb, &mouse.rmb_queue, -1); });

	// The focus was gained in this frame
	frame([] { mouse_button_event(&mouse.lmb, &mouse.lmb_queue, 1); });
	EXPECT_NE(mouse.u_at_press.x, MOUSE_POS_INVALID);
	frame([] { mouse_window_state_event(&mouse.window_focus, 0); });
	frame([] { mouse_window_state_event(&mouse.window_focus, 1); });
	EXPECT_EQ(mouse.u_at_press.x, MOUSE_POS_INVALID);
}

TEST_F(InputFixture, WarpIfMove)
{
	mouse.warp_if_move = 1;
	mouse.show_cursor = 1;
	frame();
	EXPECT_EQ(mouse.warp, 0);
	EXPECT_EQ(mouse.show_cursor, 1) << "no movement: the cursor stays as the application set it";
	frame([] { mouse.d = xy(3., 0.); });
	EXPECT_EQ(mouse.warp, 1);
	EXPECT_EQ(mouse.show_cursor, -1);
	EXPECT_EQ(mouse.discard_jump, 1);
	mouse.discard_jump = 0;
	xy_t held = mouse.a;
	fake.x += 50;
	frame();
	EXPECT_EQ(mouse.a.x, held.x) << "a is not polled while warping";
	mouse.warp_if_move = 0;
	frame();
	EXPECT_EQ(mouse.warp, 0);
	frame();
	EXPECT_EQ(mouse.discard_jump, 1);
}

TEST_F(InputFixture, CursorWarpSkipsInvalidPressPosition)
{
	mouse.warp = 1;
	mouse.warp_if_move = 1;
	mouse.u_at_press = xy(MOUSE_POS_INVALID, MOUSE_POS_INVALID);
	mousecursor_logic_and_draw();
	EXPECT_EQ(fake.warps, 0);
	EXPECT_EQ(fake.relative, 1);
	mouse.u_at_press = xy(0., 0.);
	mousecursor_logic_and_draw();
	EXPECT_EQ(fake.warps, 1);
	EXPECT_EQ(fake.warp_x, 500);	// nearbyint(499.5), ties to even
	EXPECT_EQ(fake.warp_y, 300);
}

TEST_F(InputFixture, CursorInZoomMode)
{
	mouse.zoom_mode = 1;
	frame();
	mouse.show_cursor = 1;
	mousecursor_logic_and_draw();
	EXPECT_EQ(fake.relative, 1);
	EXPECT_EQ(mouse.show_cursor, 0) << "the drawn arrow replaces the system cursor";
	EXPECT_EQ(fake.cursor, 0);
	EXPECT_EQ(fake.warps, 1);
	EXPECT_EQ(fake.warp_x, 500);	// the view centre
	EXPECT_EQ(fake.warp_y, 300);

	mouse.zoom_mode = 0;
	frame();
	mouse.show_cursor = 1;
	mousecursor_logic_and_draw();
	EXPECT_EQ(fake.relative, 0);
	EXPECT_EQ(fake.cursor, 1);
}

// A click counts where it happened even when the pointer has moved on by the
// time the frame reads it; the frames after it follow the pointer again
TEST_F(InputFixture, ButtonEventGivesTheFramesPosition)
{
	fake.x = 700;
	fake.y = 400;
	frame([] {
		SDL_Event e = {};
		e.type = SDL_MOUSEBUTTONDOWN;
		e.button.button = SDL_BUTTON_LEFT;
		e.button.x = 120;
		e.button.y = 80;
		sdl_mouse_event_proc(&mouse, &zc, e);
		e.button.x = 300;	// a second event of the frame does not move it
		e.type = SDL_MOUSEBUTTONUP;
		sdl_mouse_event_proc(&mouse, &zc, e);
	});
	EXPECT_EQ(mouse.a.x, 120.);
	EXPECT_EQ(mouse.a.y, 80.);
	EXPECT_EQ(mouse.lmb, 2);
	frame();
	EXPECT_EQ(mouse.a.x, 700.);
	EXPECT_EQ(mouse.a.y, 400.);
}

// Button events held back between two frames reach the frames after one at a
// time, each where it happened, in order; a press where no frame has shown
// the pointer yet first gets a frame with the pointer there and no edge. The
// pointer rests at (500, 300) before and after each case.
TEST_F(InputFixture, HeldEdgesOneAFrameWhereTheyHappened)
{
	struct edge_t { int button, dir, x, y; };
	struct seen_t { int lmb, rmb, x, y; };
	struct Case { const char *name; std::vector<edge_t> edges; std::vector<seen_t> frames; };
	const Case cases[] = {
		{"a click where the pointer is", {{0, 1, 500, 300}, {0, -1, 500, 300}},
			{{2, -1, 500, 300}, {-2, -1, 500, 300}, {-1, -1, 500, 300}}},
		{"a click elsewhere: the pointer shown there first", {{0, 1, 120, 80}, {0, -1, 120, 80}},
			{{-1, -1, 120, 80}, {2, -1, 120, 80}, {-2, -1, 120, 80}, {-1, -1, 500, 300}}},
		{"three clicks", {{0, 1, 500, 300}, {0, -1, 500, 300}, {0, 1, 500, 300}, {0, -1, 500, 300}, {0, 1, 500, 300}, {0, -1, 500, 300}},
			{{2, -1, 500, 300}, {-2, -1, 500, 300}, {2, -1, 500, 300}, {-2, -1, 500, 300}, {2, -1, 500, 300}, {-2, -1, 500, 300}, {-1, -1, 500, 300}}},
		{"a drag: the release where it happened", {{0, 1, 500, 300}, {0, -1, 700, 100}},
			{{2, -1, 500, 300}, {-2, -1, 700, 100}, {-1, -1, 500, 300}}},
		{"left and right interleaved, in order", {{0, 1, 500, 300}, {2, 1, 500, 300}, {0, -1, 500, 300}, {2, -1, 500, 300}},
			{{2, -1, 500, 300}, {1, 2, 500, 300}, {-2, 1, 500, 300}, {-1, -2, 500, 300}, {-1, -1, 500, 300}}},
	};
	for (const Case &c : cases)
	{
		mouse_edge_queue_t q{};
		frame();
		ASSERT_EQ(mouse.a.x, 500.) << c.name;
		for (const edge_t &e : c.edges)
			ASSERT_EQ(mouse_edge_push(&q, mouse_edge_t{e.button, e.dir, xy(e.x, e.y), 1, 0}), 1) << c.name;
		for (size_t f = 0; f < c.frames.size(); f++)
		{
			frame([&] { mouse_edge_frame(&q, &mouse); });
			const seen_t &s = c.frames[f];
			EXPECT_EQ(mouse.lmb, s.lmb) << c.name << ", frame " << f;
			EXPECT_EQ(mouse.rmb, s.rmb) << c.name << ", frame " << f;
			EXPECT_EQ(mouse.a.x, s.x) << c.name << ", frame " << f;
			EXPECT_EQ(mouse.a.y, s.y) << c.name << ", frame " << f;
		}
		EXPECT_EQ(q.count, 0) << c.name;
	}
}

// The click that gives the window the focus comes at once, where it is, and
// only gives the focus; while the pointer is held no frame is spent showing
// it elsewhere; a press keeps its click count
TEST_F(InputFixture, HeldEdgesWithFocusWarpAndClickCount)
{
	mouse_edge_queue_t q{};
	frame();
	mouse.window_focus = -1;
	mouse_edge_push(&q, mouse_edge_t{0, 1, xy(120, 80), 1, 0});
	frame([&] { mouse_window_state_event(&mouse.window_focus, 1); mouse_edge_frame(&q, &mouse); });
	EXPECT_EQ(mouse.lmb, 2);
	EXPECT_EQ(mouse.u_at_press.x, MOUSE_POS_INVALID) << "the focus click counts for no control";
	mouse_edge_push(&q, mouse_edge_t{0, -1, xy(120, 80), 0, 0});
	frame([&] { mouse_edge_frame(&q, &mouse); });
	EXPECT_EQ(mouse.lmb, -2);

	mouse.warp = 1;
	mouse.warp_if_move = 1;
	mouse_edge_push(&q, mouse_edge_t{2, 1, xy(300, 200), 2, 0});
	frame([&] { mouse_edge_frame(&q, &mouse); });
	EXPECT_EQ(mouse.rmb, 2) << "no frame to show a held pointer elsewhere";
	EXPECT_EQ(mouse.clicks, 2);
	mouse.warp = mouse.warp_if_move = 0;
}

// A full queue refuses presses first: every press kept is followed by its
// release, so no button stays down, and every kept click is seen
TEST_F(InputFixture, FullEdgeQueueNeverLeavesAButtonDown)
{
	mouse_edge_queue_t q{};
	int kept = 0;
	for (int i = 0; i < MOUSE_EDGE_QUEUE_SIZE; i++)
	{
		kept += mouse_edge_push(&q, mouse_edge_t{0, 1, xy(500, 300), 1, 0});
		mouse_edge_push(&q, mouse_edge_t{0, -1, xy(500, 300), 0, 0});
	}
	EXPECT_EQ(q.count, MOUSE_EDGE_QUEUE_SIZE);
	EXPECT_GE(kept, MOUSE_EDGE_QUEUE_SIZE / 2 - 2);
	int presses = 0;
	for (int f = 0; f < 2 * MOUSE_EDGE_QUEUE_SIZE && q.count; f++)
	{
		frame([&] { mouse_edge_frame(&q, &mouse); });
		presses += mouse.lmb == 2;
	}
	frame();
	EXPECT_EQ(presses, kept);
	EXPECT_EQ(mouse.lmb, -1);
}
