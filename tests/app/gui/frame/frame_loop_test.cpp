// frame_loop_test.cpp: the frame loop without a display: the quit paths (the
// window's close request from the event queue, and the Quit button clicked
// within one frame), clicks that come faster than frames, which events count
// as the user's input, the in-window menu after Escape, and the pixel GUI's
// layout offered every frame.
#include "app/gui/frame/frame_loop.h"
#include "app/gui/control_panel.h"
#include "app/gui/key_flags.h"
#include "app/gui/menus/menu_drawing.h"
#include "app/gui/menus/menu_native.h"
#include "app/gui/menus/menu_table.h"
#include "app/gui/panel/panel_mouse.h"
#include "app/graphics/window_screen.h"
#include "app/io/command_flags.h"
#include "app/graphics/tools.h"
#include "app/gui/menus/menu_bar.h"
#include "../headless_screen.h"
#include "../menu_fixture.h"
#include "support/graphics/blending.h"
#include "support/gui/invisible_button.h"
#include "support/gui/layout.h"
#include "support/gui/mouse.h"
#include "support/general/time.h"
#include <SDL2/SDL.h>
#include <gtest/gtest.h>
#include <cstring>
#include <new>
#include <vector>

TEST(FrameLoop, CloseRequestSetsQuit)
{
	ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS), 0) << SDL_GetError();	// the dummy driver in the tests
	frame_state_t f;
	frame_state_init(&f, 1);
	cmd_flags.quit = 0;
	SDL_Event e{};
	e.type = SDL_QUIT;
	ASSERT_EQ(SDL_PushEvent(&e), 1);
	frame_input(&f, NULL);
	EXPECT_EQ(cmd_flags.quit, 1);
	cmd_flags.quit = 0;
	SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
}

TEST(FrameLoop, EventFilterKeepsEventsAndEndsTheProcessOnQuit)
{
	SDL_Event motion = {};
	motion.type = SDL_MOUSEMOTION;
	EXPECT_EQ(eventFilter(&motion), 1);
	SDL_Event quit = {};
	quit.type = SDL_QUIT;
	// a child forked from this process would leave at exit the picture
	// folders earlier tests made (panel_fixture.h), and the leak check
	// would give it another status: the child starts afresh instead
	GTEST_FLAG_SET(death_test_style, "threadsafe");
	EXPECT_EXIT(eventFilter(&quit), testing::ExitedWithCode(0), "");
}

namespace {

// Frames as the loop runs them, on a 1000 x 600 memory frame buffer: the
// events pushed into SDL's queue (the dummy video driver), frame_input, what
// the test draws, and the button state the drawing keeps for the next frame.
// The polled pointer rests at (900, 500), away from everything clicked.
struct Loop {
	headless_screen_t screen;
	frame_state_t f;
	Loop()
	{
		EXPECT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS), 0) << SDL_GetError();
		headless_screen_begin(&screen);
		headless_pointer = xyi(900, 500);
		frame_state_init(&f, 1);
		f.first_frame = 0;
		new (&key) key_flags_t{};
		new (&cmd_flags) command_flags_t{};
	}
	~Loop()
	{
		SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
		headless_screen_end(&screen);
		SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
		new (&key) key_flags_t{};
		new (&cmd_flags) command_flags_t{};
	}
	void button(int x, int y, int down)
	{
		SDL_Event e{};
		e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
		e.button.button = SDL_BUTTON_LEFT;
		e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
		e.button.clicks = 1;
		e.button.x = x, e.button.y = y;
		ASSERT_EQ(SDL_PushEvent(&e), 1);
	}
	// a press and a release at (x, y), both before the next frame
	void click(int x, int y) { button(x, y, 1); button(x, y, 0); }
	void key_press(SDL_Keycode k, Uint16 mod = KMOD_NONE)
	{
		SDL_Event e{};
		e.type = SDL_KEYDOWN;
		e.key.keysym.sym = k;
		e.key.keysym.mod = mod;
		ASSERT_EQ(SDL_PushEvent(&e), 1);
		e.type = SDL_KEYUP;
		ASSERT_EQ(SDL_PushEvent(&e), 1);
	}
	// frame_input, then draw(), then what draw_frame keeps
	template <class F> void frame(F draw)
	{
		f.prev_fine_mode = f.fine_mode;
		frame_input(&f, NULL);
		draw();
		f.buttons_were_down = mouse.lmb > 0 || mouse.mmb > 0 || mouse.rmb > 0;
	}
	void frame() { frame([] {}); }
};

} // namespace

// A toolkit button (a dialog's) clicked faster than the frames come, the
// pointer moved onto it within the same frame: each click acts once
TEST(FrameLoop, ClicksBetweenTwoFramesEachAct)
{
	struct Case { const char *name; std::vector<xyi_t> clicks; int acted; } cases[] = {
		{"one click", {xyi(300, 200)}, 1},
		{"three clicks", {xyi(300, 200), xyi(300, 200), xyi(301, 201)}, 3},
		{"a click beside it, then one on it", {xyi(100, 200), xyi(300, 200)}, 1},
		{"a click beside it", {xyi(100, 200)}, 0},
	};
	for (const Case &c : cases)
	{
		Loop loop;
		rect_t box = make_rect_centred(to_world_coord_xy(xy(300, 200), zc), xy(1., 1.));	// 33 pixels wide
		int acted = 0;
		auto draw = [&] { acted += ctrl_button_invis(NULL, box); };
		loop.frame(draw);
		loop.frame(draw);
		for (xyi_t p : c.clicks)
			loop.click(p.x, p.y);
		for (int i = 0; i < 12; i++)
			loop.frame(draw);
		EXPECT_EQ(acted, c.acted) << c.name;
		EXPECT_EQ(mouse.lmb, -1) << c.name;
		EXPECT_EQ(mouse.a.x, 900.) << c.name << ": back to the pointer once the clicks are seen";
	}
}

// What the window system sends (the window shown, the pointer found where
// it is when the window appears under it) keeps the frames coming for a
// moment; only the user's input counts as input, which a load's slower frames
// give way to
TEST(FrameLoop, OnlyTheUsersInputCountsAsInput)
{
	struct ev_t { Uint32 type; int x, y; };
	struct Case { const char *name; std::vector<ev_t> events; int input; } cases[] = {
		{"the window shown", {{SDL_WINDOWEVENT, 0, 0}}, 0},
		{"the pointer found where it is", {{SDL_MOUSEMOTION, 400, 300}}, 0},
		{"the pointer found, then still there", {{SDL_MOUSEMOTION, 400, 300}, {SDL_MOUSEMOTION, 400, 300}}, 0},
		{"the pointer found, then moved", {{SDL_MOUSEMOTION, 400, 300}, {SDL_MOUSEMOTION, 401, 300}}, 1},
		{"a key pressed", {{SDL_KEYDOWN, 0, 0}}, 1},
		{"a button pressed", {{SDL_MOUSEBUTTONDOWN, 400, 300}}, 1},
		{"the wheel turned", {{SDL_MOUSEWHEEL, 0, 0}}, 1},
	};
	for (const Case &c : cases)
	{
		Loop loop;
		for (const ev_t &v : c.events)
		{
			SDL_Event e{};
			e.type = v.type;
			if (v.type == SDL_WINDOWEVENT)
				e.window.event = SDL_WINDOWEVENT_SHOWN;
			if (v.type == SDL_MOUSEMOTION)
				e.motion.x = v.x, e.motion.y = v.y;
			if (v.type == SDL_MOUSEBUTTONDOWN)
				e.button.button = SDL_BUTTON_LEFT, e.button.state = SDL_PRESSED, e.button.clicks = 1, e.button.x = v.x, e.button.y = v.y;
			if (v.type == SDL_KEYDOWN)
				e.key.keysym.sym = SDLK_z;
			if (v.type == SDL_MOUSEWHEEL)
				e.wheel.y = 1;
			ASSERT_EQ(SDL_PushEvent(&e), 1) << c.name;
		}
		const double before = get_time_hr();
		loop.frame();
		EXPECT_GT(loop.f.active_until, before) << c.name << ": frames come for a moment after any event";
		EXPECT_EQ(loop.f.input_until > before, c.input == 1) << c.name;
		loop.button(400, 300, 0);	// nothing held into the next case
		loop.frame();
	}
}

// The Quit button of the panel takes a click that comes within one frame
TEST(FrameLoop, QuitButtonTakesAClickWithinOneFrame)
{
	static panel_control_t controls[PANEL_CONTROL_COUNT];
	panel_control_t *saved = ctrl;
	ctrl = controls;
	for (auto &c : controls)
		c.type = PANEL_PICTURE, c.x = c.y = -1000;
	panel_control_t &q = controls[CTRL_QUIT];
	q = panel_control_t{};
	q.type = PANEL_PUSH_BUTTON;
	q.x = 500; q.y = 2; q.w = 54; q.h = 56; q.centre_x = 27; q.centre_y = 28; q.hit_radius = 25;
	{
		Loop loop;
		int quits = 0;
		// the panel's mouse work of frame_work
		auto draw = [&] {
			panel_interaction_mode(&loop.f);
			panel_mouse_work(&loop.f, NULL);
			panel_release_work(&loop.f, NULL);
			loop.f.prev_interaction_mode = loop.f.interaction_mode;
			quits += cmd_flags.quit.exchange(0);
		};
		loop.frame(draw);
		loop.click(527, 30 + MENU_BAR_H);
		for (int i = 0; i < 6; i++)
			loop.frame(draw);
		EXPECT_EQ(quits, 1);
		EXPECT_EQ(q.frame, 0);
	}
	ctrl = saved;
}

namespace {

// The menu bar on the block font over the loop, its drop-down's boxes set as
// presenting the window sets them
struct BarLoop : Loop {
	BlockFont font;
	bitmap_font_t saved16 = futura16;
	int saved_w = SCRN_W, saved_h = SCRN_H;
	std::vector<uint8> window;
	BarLoop()
	{
		futura16 = font.f;
		menu_bar.menu = menu_init(&menu_bar.menu_count, font.f);
		menu_bar.menu_opened = menu_bar.menu_hover = -1;
		SCRN_W = 1000, SCRN_H = 600 - MENU_BAR_H;
		window.assign((size_t) 1000 * 600 * 4, 0);
		tools.mouse_function = TOOL_CURSOR;
	}
	~BarLoop()
	{
		free_menu_table(menu_bar.menu);
		menu_bar.menu = NULL;
		mac_menu_init(NULL);
		menu_bar.menu_opened = menu_bar.menu_hover = -1;
		menu_bar.changed = 0;
		futura16 = saved16;
		MENU_BAR_H = 0;
		SCRN_W = saved_w, SCRN_H = saved_h;
		tools.mouse_function = TOOL_CURSOR;
	}
	// a whole frame but the drawing, then the bar drawn as presented
	void frame()
	{
		Loop::frame([&] { frame_work(&f, NULL); });
		draw_menu(window.data(), menu_bar.menu, menu_bar.menu_count, menu_bar.menu_opened, menu_bar.menu_hover, font.f);
	}
	void frames(int n) { for (int i = 0; i < n; i++) frame(); }
	// window pixels of menu k's title and of its entry labelled label (drawn open)
	xyi_t title(int k) { return xyi(menu_bar.menu[k].x + 10, MENU_BAR_H / 2); }
	xyi_t entry(int k, const char *label)
	{
		for (int j = 0; j < menu_bar.menu[k].entry_count; j++)
			if (strcmp(menu_bar.menu[k].entries[j].label, label) == 0 && menu_bar.menu[k].entries[j].box_w > 0)
			{
				const menu_entry_t &e = menu_bar.menu[k].entries[j];
				return xyi(e.box_x + 10, e.box_y + MENU_BAR_H + e.box_h / 2);
			}
		ADD_FAILURE() << "no drawn entry \"" << label << "\" in menu " << k;
		return xyi(-1, -1);
	}
	void click(xyi_t p) { Loop::click(p.x, p.y); }
};

const int TOOLS = 5;

} // namespace

// Two clicks within one frame, on a title and then on an entry of its menu,
// choose the entry
TEST(FrameLoop, MenuChosenByClicksWithinOneFrame)
{
	BarLoop b;
	b.frames(2);
	b.click(b.title(TOOLS));
	b.frames(4);
	ASSERT_EQ(menu_bar.menu_opened, TOOLS);
	xyi_t move = b.entry(TOOLS, "Move Tool");
	b.click(b.title(TOOLS));	// closes it
	b.click(b.title(TOOLS));	// opens it again
	b.click(move);
	b.frames(10);
	EXPECT_EQ(tools.mouse_function, TOOL_MOVE) << "Move Tool chosen";
	EXPECT_EQ(menu_bar.menu_opened, -1);
}

// After a key closes the open menu (Escape, or a menu's shortcut) it is
// closed for good: a click on a title opens a menu, a click on an entry
// chooses it, and a click outside closes it
TEST(FrameLoop, AKeyClosesTheMenuForGood)
{
	struct Case { const char *name; SDL_Keycode key; Uint16 mod; } cases[] = {
		{"Escape", SDLK_ESCAPE, KMOD_NONE},
		{"Ctrl+D, the Defaults shortcut", SDLK_d, KMOD_LCTRL},
	};
	for (const Case &c : cases)
	{
		BarLoop b;
		b.frames(2);
		b.click(b.title(TOOLS));
		b.frames(4);
		ASSERT_EQ(menu_bar.menu_opened, TOOLS) << c.name;
		xyi_t move = b.entry(TOOLS, "Move Tool"), elsewhere = xyi(700, 400);
		b.key_press(c.key, c.mod);
		b.frames(2);
		EXPECT_EQ(menu_bar.menu_opened, -1) << c.name << ": no menu drawn open after the key";

		b.click(b.title(TOOLS));
		b.frames(4);
		EXPECT_EQ(menu_bar.menu_opened, TOOLS) << c.name << ": a click on the title opens it";
		b.click(move);
		b.frames(4);
		EXPECT_EQ(tools.mouse_function, TOOL_MOVE) << c.name << ": a click on the entry chooses it";
		EXPECT_EQ(menu_bar.menu_opened, -1) << c.name;

		b.click(b.title(TOOLS));
		b.frames(4);
		b.key_press(c.key, c.mod);
		b.frames(2);
		b.click(b.title(TOOLS));
		b.frames(4);
		ASSERT_EQ(menu_bar.menu_opened, TOOLS) << c.name;
		b.click(elsewhere);
		b.frames(4);
		EXPECT_EQ(menu_bar.menu_opened, -1) << c.name << ": a click outside closes it";
	}
}

// Every frame lays the pixel GUI out in the toolkit's layouts: the layout
// "Master interface" is offered to the layout registry by the frame's work,
// with no document as with one, and none is offered without the frame
TEST(FrameLoop, EveryFrameLaysOutTheMasterInterface)
{
	auto offered = [] {
		for (int i = 0; i < layout_reg.count; i++)
			if (strcmp(layout_reg.entries[i].name, "Master interface") == 0)
				return true;
		return false;
	};
	Loop loop;
	loop.frame([&] { frame_work(&loop.f, NULL); });	// a layout is parsed the first time, then offered
	gui_layout_registry_reset();
	EXPECT_FALSE(offered());
	loop.frame([&] { frame_work(&loop.f, NULL); });
	EXPECT_TRUE(offered()) << layout_reg.count << " layouts offered";
	gui_layout_registry_reset();
}

// The GUI's drawing blends with blend_add at the start of every frame,
// whatever a window drawn in the frame before left in cur_blend
TEST(FrameLoop, EveryFrameGoesBackToAdditiveBlending)
{
	Loop loop;
	for (blend_func_t left : {blend_sub, blend_alphablendfg, blend_add})
	{
		cur_blend = left;
		loop.frame([&] { frame_work(&loop.f, NULL); });
		EXPECT_EQ(cur_blend, (blend_func_t) blend_add);
	}
}
