/*
 * Hand-built SDL events go straight into the mouse, keyboard and file-drop handlers, and the tests
 * read the state left in the globals mouse, zc and dropfile. Tests about button and key states
 * wrap the events in frame(), because a state ages from one frame to the next; the others call the
 * handlers directly. The drop and clipboard tests use no fixture and free the strings they get
 * back.
 */
#include "input_fixture.h"
#include "support/gui/events.h"
#include <cstring>

static SDL_Event button_event(int type, int button, int clicks = 1)
{
	SDL_Event e{};
	e.type = type;
	e.button.button = button;
	e.button.clicks = clicks;
	return e;
}

static SDL_Event motion(int dx, int dy)
{
	SDL_Event e{};
	e.type = SDL_MOUSEMOTION;
	e.motion.xrel = dx;
	e.motion.yrel = dy;
	return e;
}

static SDL_Event key_event(int type, int scancode, int repeat = 0)
{
	SDL_Event e{};
	e.type = type;
	e.key.keysym.scancode = (SDL_Scancode) scancode;
	e.key.repeat = repeat;
	return e;
}

TEST_F(InputFixture, SdlClickWithinOneFrame)
{
	// The release arrives in the same frame as the press, so it is held back: lmb reads 2 now and
	// -2 in the next frame.
	frame([] {
		sdl_mouse_event_proc(&mouse, &zc, button_event(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 2));
		sdl_mouse_event_proc(&mouse, &zc, button_event(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, 2));
	});
	EXPECT_EQ(mouse.lmb, 2);
	EXPECT_EQ(mouse.clicks, 2);
	frame();
	EXPECT_EQ(mouse.lmb, -2);
	frame([] {
		sdl_mouse_event_proc(&mouse, &zc, button_event(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_RIGHT, 0));
	});
	EXPECT_EQ(mouse.rmb, 2);
	EXPECT_EQ(mouse.clicks, 2) << "a press without a count keeps clicks";
}

TEST_F(InputFixture, SdlMotionAndDiscardJump)
{
	struct Case { const char *name; int discard, dx, dy; double expect_x; };
	// A pending discard swallows one large motion whole: 30, -10 leaves d.x at 0, while 20, 19 is
	// small enough to count. Either way the flag is cleared, so the same motion sent again adds
	// its full dx, giving 0 + 30 = 30 in the second case.
	const Case cases[] = {
		{"plain", 0, 50, 0, 50.},
		{"jump after warp", 1, 30, -10, 0.},
		{"small after warp", 1, 20, 19, 20.},
	};
	for (const Case &c : cases)
	{
		mouse.d = xy(0., 0.);
		mouse.discard_jump = c.discard;
		sdl_mouse_event_proc(&mouse, &zc, motion(c.dx, c.dy));
		EXPECT_EQ(mouse.d.x, c.expect_x) << c.name;
		EXPECT_EQ(mouse.discard_jump, 0) << c.name;
		sdl_mouse_event_proc(&mouse, &zc, motion(c.dx, c.dy));
		EXPECT_EQ(mouse.d.x, c.expect_x + c.dx) << c.name << ": only once";
	}
}

TEST_F(InputFixture, SdlWindowAndWheel)
{
	SDL_Event e{};
	e.type = SDL_WINDOWEVENT;
	e.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
	sdl_mouse_event_proc(&mouse, &zc, e);
	EXPECT_EQ(mouse.window_focus, -2);
	e.window.event = SDL_WINDOWEVENT_MINIMIZED;
	sdl_mouse_event_proc(&mouse, &zc, e);
	EXPECT_EQ(mouse.minimised, 2);

	SDL_Event w{};
	w.type = SDL_MOUSEWHEEL;
	w.wheel.y = 1;
	sdl_mouse_event_proc(&mouse, &zc, w);
	EXPECT_EQ(zc.zoom, 1.) << "outside zoom mode the wheel only counts";
	mouse.zoom_mode = 1;
	// After this event two notches are counted but the zoom has changed once, by a factor of
	// sqrt(2), because the first came before zoom_mode was set.
	sdl_mouse_event_proc(&mouse, &zc, w);
	EXPECT_EQ(mouse.wheel, 2);
	EXPECT_DOUBLE_EQ(zc.zoom, sqrt(2.));
}

TEST_F(InputFixture, SdlKeys)
{
	frame([] {
		sdl_keyboard_event_proc(&mouse, key_event(SDL_KEYDOWN, SDL_SCANCODE_A));
		sdl_keyboard_event_proc(&mouse, key_event(SDL_KEYUP, SDL_SCANCODE_A));
		sdl_keyboard_event_proc(&mouse, key_event(SDL_KEYDOWN, 600));	// out of range: ignored
	});
	EXPECT_EQ(mouse.key_state[SDL_SCANCODE_A], 2);
	frame();
	EXPECT_EQ(mouse.key_state[SDL_SCANCODE_A], 0);
}

static SDL_Event drop(const char *path)
{
	SDL_Event e{};
	e.type = SDL_DROPFILE;
	// The path in a real SDL drop event is a heap string that the receiver has to free, so the
	// literal is copied with SDL's allocator.
	e.drop.file = SDL_strdup(path);
	return e;
}

TEST(DropFiles, CountPopAndReuse)
{
	EXPECT_EQ(dropfile_get_count(), 0) << "safe before any event";
	EXPECT_EQ(dropfile_pop_first(), nullptr);

	for (const char *p : {"/a.wav", "/b.flac", "/c.png"})
		dropfile_event_proc(drop(p));
	EXPECT_EQ(dropfile_get_count(), 3);
	for (const char *expect : {"/a.wav", "/b.flac"})
	{
		char *p = dropfile_pop_first();
		ASSERT_NE(p, nullptr);
		EXPECT_STREQ(p, expect);
		free(p);
	}
	EXPECT_EQ(dropfile_get_count(), 1);
	char *p = dropfile_pop_first();
	EXPECT_STREQ(p, "/c.png");
	free(p);
	// Emptying the list puts last back to -1, so the next drop lands in slot 0.
	EXPECT_EQ(dropfile.last, -1);
	dropfile_event_proc(drop("/d.wav"));
	EXPECT_EQ(dropfile.last, 0) << "slots are reused from 0";
	p = dropfile_pop_first();
	EXPECT_STREQ(p, "/d.wav");
	free(p);

	SDL_Event other{};
	other.type = SDL_MOUSEMOTION;
	dropfile_event_proc(other);
	EXPECT_EQ(dropfile_get_count(), 0);
}

TEST(Clipboard, DosLineEnds)
{
	struct Case { const char *in, *out; };
	// Only a \r directly before a \n goes: \r\r\n loses its second \r and keeps the first, and a
	// lone or trailing \r stays.
	const Case cases[] = {
		{"a\r\nb", "a\nb"},
		{"a\rb", "a\rb"},
		{"\r\n\r\n", "\n\n"},
		{"\r\r\n", "\r\n"},
		{"x\r", "x\r"},
		{"", ""},
	};
	for (const Case &c : cases)
	{
		char *s = strdup(c.in);
		EXPECT_STREQ(convert_dos_line_ends(s), c.out) << "input length " << strlen(c.in);
		free(s);
	}
	EXPECT_EQ(convert_dos_line_ends(NULL), nullptr);
}

TEST(Clipboard, ThroughSdl)
{
	// The 0 keeps a driver already set in the environment; otherwise the dummy driver lets the
	// test run without a display.
	setenv("SDL_VIDEODRIVER", "dummy", 0);
	ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
	SDL_SetClipboardText("a\r\nb");
	char *s = sdl_get_clipboard_dos_conv();
	ASSERT_NE(s, nullptr);
	EXPECT_STREQ(s, "a\nb");
	free(s);
	SDL_QuitSubSystem(SDL_INIT_VIDEO);
}
