// modal_input_test.cpp: the input that reached the window while a modal box
// was up is not taken afterwards, except the releases of what was held before.
#include "support/platform/modal_input.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <vector>

namespace {

struct Events {
	Events() { EXPECT_EQ(SDL_Init(SDL_INIT_EVENTS), 0) << SDL_GetError(); SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT); }
	~Events() { SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT); SDL_QuitSubSystem(SDL_INIT_EVENTS); }
};

SDL_Event key(Uint32 type, SDL_Scancode sc)
{
	SDL_Event e = {};
	e.type = type;
	e.key.keysym.scancode = sc;
	e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
	return e;
}

SDL_Event button(Uint32 type, Uint8 b)
{
	SDL_Event e = {};
	e.type = type;
	e.button.button = b;
	e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
	return e;
}

SDL_Event text(const char *s)
{
	SDL_Event e = {};
	e.type = SDL_TEXTINPUT;
	snprintf(e.text.text, sizeof e.text.text, "%s", s);
	return e;
}

SDL_Event plain(Uint32 type)
{
	SDL_Event e = {};
	e.type = type;
	return e;
}

} // namespace

TEST(ModalInput, WhatCameWhileTheBoxWasUpIsNotTaken)
{
	Events events;
	// Return and the right button were held when the box came up
	modal_input_t before = {};
	before.keys_held[SDL_SCANCODE_RETURN] = 1;
	before.buttons_held = SDL_BUTTON_RMASK;
	struct { SDL_Event e; bool kept; const char *what; } cases[] = {
		{ text("first line"), false, "text typed" },
		{ key(SDL_KEYDOWN, SDL_SCANCODE_RETURN), false, "Return pressed again" },
		{ key(SDL_KEYUP, SDL_SCANCODE_RETURN), true, "Return held before, let go" },
		{ key(SDL_KEYUP, SDL_SCANCODE_RETURN), false, "Return let go a second time" },
		{ key(SDL_KEYDOWN, SDL_SCANCODE_A), false, "a key pressed" },
		{ key(SDL_KEYUP, SDL_SCANCODE_A), false, "and let go" },
		{ text("second line"), false, "more text" },
		{ button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT), false, "a click on a menu" },
		{ button(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT), false, "its release" },
		{ button(SDL_MOUSEBUTTONUP, SDL_BUTTON_RIGHT), true, "the right button held before, let go" },
		{ plain(SDL_MOUSEMOTION), true, "the pointer moving" },
		{ plain(SDL_MOUSEWHEEL), false, "the wheel" },
		{ plain(SDL_TEXTEDITING), false, "text being composed" },
		{ plain(SDL_USEREVENT), true, "an event of the program's own" },
	};
	for (auto &c : cases)
		ASSERT_EQ(SDL_PushEvent(&c.e), 1) << c.what << ": " << SDL_GetError();
	modal_input_drop(&before);

	std::vector<Uint32> want;
	for (auto &c : cases)
		if (c.kept)
			want.push_back(c.e.type);
	std::vector<Uint32> got;
	SDL_Event e;
	while (SDL_PollEvent(&e))
		got.push_back(e.type);
	// the kept events, in whatever order they were put back
	std::sort(want.begin(), want.end());
	std::sort(got.begin(), got.end());
	EXPECT_EQ(got, want);
}

// Taken around a box, the state is SDL's own; with nothing queued nothing changes
TEST(ModalInput, NothingQueuedNothingChanges)
{
	Events events;
	modal_input_t before = modal_input_before();
	EXPECT_EQ(before.buttons_held, 0u);
	modal_input_drop(&before);
	EXPECT_EQ(SDL_PollEvent(NULL), 0);
	modal_input_drop(NULL);
}
