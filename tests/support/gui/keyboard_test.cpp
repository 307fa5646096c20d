/*
 * Checks how key states change from frame to frame, first on a bare state and pending pair, then
 * through the mouse's key_state table and the queries on it. A state reads 2 in the frame of the
 * press, 1 while held, 3 on an auto-repeat and 0 when up. Each frame ages the states before
 * applying its events, or a new press would lose its 2 at once.
 */
#include "input_fixture.h"
#include <vector>
#include <SDL2/SDL.h>

// Key event sequences over frames: (dir, repeat) pairs per frame
TEST(Keyboard, StatesAcrossFrames)
{
	struct Ev { int dir, repeat; };
	struct Case { const char *name; std::vector<std::vector<Ev>> events; std::vector<int> states; };
	const Case cases[] = {
		{"down, held", {{{1, 0}}, {}, {}}, {2, 1, 1}},
		{"down+up in one frame", {{{1, 0}, {-1, 0}}, {}}, {2, 0}},
		{"down+up+down in one frame: release still applies", {{{1, 0}, {-1, 0}, {1, 0}}, {}, {}}, {2, 0, 0}},
		{"auto-repeat", {{{1, 0}}, {{1, 1}}, {}}, {2, 3, 1}},
		{"repeat then up in one frame", {{{1, 0}}, {{1, 1}, {-1, 0}}, {}}, {2, 3, 0}},
		{"up in a later frame", {{{1, 0}}, {}, {{-1, 0}}}, {2, 1, 0}},
	};
	for (const Case &c : cases)
	{
		int s = 0, p = 0;
		for (size_t f = 0; f < c.events.size(); f++)
		{
			// With down and up in one frame, the press sets s to 2 and the release waits in p
			// until this call, at the start of the next frame, turns s to 0.
			flag_update_keyboard_button(&s, &p);
			for (Ev e : c.events[f])
				keyboard_button_event(&s, &p, e.dir, e.repeat);
			EXPECT_EQ(s, c.states[f]) << c.name << ", frame " << f;
		}
	}
}

TEST(Keyboard, PendingPressFromFrameStart)
{
	int s = 0, p = 1;
	flag_update_keyboard_button(&s, &p);
	EXPECT_EQ(s, 2);
	EXPECT_EQ(p, 0);
}

TEST_F(InputFixture, ModifiersAndQueries)
{
	struct Case { const char *name; std::vector<int> down; int mods, shift, ctrl, enter; };
	// mods counts kinds of modifier, not keys: left and right shift (225, 229) give 1, while shift
	// with a command key (225, 231) gives 2.
	const Case cases[] = {
		{"none", {}, 0, 0, 0, 0},
		{"both shifts", {225, 229}, 1, 1, 0, 0},
		{"shift and command", {225, 231}, 2, 1, 0, 0},
		{"right ctrl, alt", {228, 226}, 2, 0, 1, 0},
		{"all four", {224, 225, 226, 227}, 4, 1, 1, 0},
		{"keypad enter", {88}, 0, 0, 0, 1},
		{"second return", {158}, 0, 0, 0, 1},
	};
	for (const Case &c : cases)
	{
		// The assignment below overwrites the whole struct, so the old ctrl_id has to be freed
		// first.
		free(mouse.ctrl_id);
		mouse = init_mouse();
		frame([&] { for (int sc : c.down) keyboard_scancode_event(&mouse, sc, 1, 0); });
		frame();	// held: state 1
		EXPECT_EQ(get_kb_all_mods(), c.mods) << c.name;
		EXPECT_EQ(get_kb_shift() != 0, c.shift != 0) << c.name;
		EXPECT_EQ(get_kb_ctrl() != 0, c.ctrl != 0) << c.name;
		EXPECT_EQ(get_kb_shortcut(), get_kb_ctrl()) << c.name;
		EXPECT_EQ(get_kb_enter() != 0, c.enter != 0) << c.name;
	}
}

TEST_F(InputFixture, InvalidScancodesIgnored)
{
	for (int sc : {0, -1, 512, 100000})
		keyboard_scancode_event(&mouse, sc, 1, 0);
	for (int i = 0; i < KEY_STATE_COUNT; i++)
		ASSERT_EQ(mouse.key_state[i], 0) << i;
}

TEST_F(InputFixture, KeyByName)
{
	// The key map comes with the video subsystem
	setenv("SDL_VIDEODRIVER", "dummy", 0);
	ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
	frame([] { keyboard_scancode_event(&mouse, 29, 1, 0); });	// the key in the Z position
	// The keyboard layout decides which scancode carries z, so the state is compared at the
	// scancode returned here and not at 29.
	int sc = get_scancode_by_key_name("z");
	ASSERT_GT(sc, 0);
	EXPECT_EQ(get_key_state_by_name("z"), mouse.key_state[sc]);
	testing::internal::CaptureStderr();
	// -1 tells an unknown name from a key that is up, which reads 0.
	EXPECT_EQ(get_key_state_by_name("no such key"), -1);
	EXPECT_NE(testing::internal::GetCapturedStderr().find("Key by the name \"no such key\" not found."), std::string::npos);
	SDL_QuitSubSystem(SDL_INIT_VIDEO);
}
