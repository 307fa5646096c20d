/*
 * Tests the editing model behind the text box without drawing it: undo, UTF-8 steps, selection,
 * special keys, clipboard, searches and the Tab chain. Keys go through the mouse and keyboard
 * state for one frame, then textedit_add with a null text applies them; typed text goes to
 * textedit_add directly. The clock is the fixture's fake one, so the tests decide which keystrokes
 * form one undo step. Focus and chain are global pointers, set up before and cleared after each
 * test.
 */
#include "input_fixture.h"
#include <string>
#include <vector>
#include <SDL2/SDL.h>
#include "support/gui/textedit.h"

// Keys are pressed by scancode for one frame; the letter shortcuts are looked
// up by name, which needs the video subsystem's key map (dummy driver)
struct TextEditModel : InputFixture
{
	textedit_t te{};
	void SetUp() override
	{
		InputFixture::SetUp();
		// The last argument 0 keeps a driver that is already set in the environment.
		setenv("SDL_VIDEODRIVER", "dummy", 0);
		ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
		textedit_init(&te, 1);
		cur_textedit = &te;
	}
	void TearDown() override
	{
		textedit_free(&te);
		// Some tests put local edits into the chain, and te is about to go too, so no pointer may
		// stay behind.
		cur_textedit = prev_textedit = next_textedit = NULL;
		SDL_QuitSubSystem(SDL_INIT_VIDEO);
		InputFixture::TearDown();
	}
	// One frame with the keys held down (modifiers first), then the editing keys applied
	void keys(std::vector<int> down)
	{
		frame([&] { for (int sc : down) keyboard_scancode_event(&mouse, sc, 1, 0); });
		// A null text types nothing and only lets the edit act on the keys now down.
		textedit_add(&te, NULL);
		// Without this second frame the keys would still be down in the next call, and its
		// shortcuts would see the wrong modifiers.
		frame([&] { for (int sc : down) keyboard_scancode_event(&mouse, sc, -1, 0); });
	}
	void type(const char *s) { textedit_add(&te, s); }
	std::string text() const { return te.string ? te.string : ""; }
	int sc(const char *name) { return get_scancode_by_key_name(name); }
};

static const int CTRL = SDL_SCANCODE_LCTRL, SHIFT = SDL_SCANCODE_LSHIFT;

TEST_F(TextEditModel, FastTypingIsOneUndoStep)
{
	for (const char *c : {"a", "b", "c"}) {
		type(c);
		fake.now += 100;
	}
	// With the 100 ms added after "c", the pause before "d" is 1100 ms, against 100 ms between the
	// other letters, so "d" gets an undo step of its own.
	fake.now += 1000;
	type("d");
	ASSERT_EQ(text(), "abcd");

	// The steps run in order on one edit, each starting from the text the last one left. At either
	// end of the history the text has to stay as it is.
	struct Step { const char *name; std::vector<int> keys; const char *text; } steps[] = {
		{"undo the pause's step", {CTRL, sc("z")}, "abc"},
		{"undo the burst", {CTRL, sc("z")}, ""},
		{"undo at the oldest step", {CTRL, sc("z")}, ""},
		{"redo with Shift", {CTRL, SHIFT, sc("z")}, "abc"},
		{"redo with Y", {CTRL, sc("y")}, "abcd"},
		{"redo at the newest step", {CTRL, sc("y")}, "abcd"},
	};
	for (auto &s : steps) {
		keys(s.keys);
		EXPECT_EQ(text(), s.text) << s.name;
		EXPECT_EQ(te.cursor, (int) strlen(s.text)) << s.name;
	}
	// Typing after an undo drops the undone steps once a step is taken
	keys({CTRL, sc("z")});
	ASSERT_EQ(text(), "abc");
	type("x");
	// The 600 ms set "y" apart from "x", so the undo below removes "y" alone.
	fake.now += 600;
	type("y");
	keys({CTRL, sc("z")});
	EXPECT_EQ(text(), "abcx");
	keys({CTRL, sc("y")});
	EXPECT_EQ(text(), "abcxy");
	keys({CTRL, sc("y")});
	EXPECT_EQ(text(), "abcxy") << "the undone \"abcd\" must be gone";
}

TEST_F(TextEditModel, UndoBeforeAnyStepAndClockWrap)
{
	// This edit has no undo list yet; undo and redo must leave it untouched and allocate nothing.
	textedit_t fresh{};
	textundo_undo(&fresh);
	textundo_redo(&fresh);
	EXPECT_EQ(fresh.string, nullptr);
	EXPECT_EQ(fresh.undo_states, nullptr);

	// A clock that wraps past 2^32 still separates bursts
	fake.now = 0xFFFFFF00u;
	type("a");
	// In unsigned 32-bit arithmetic 0x200 - 0xFFFFFF00 is 0x300, or 768 ms, long enough for a new
	// step. Comparing the two times directly would see the clock run backwards.
	fake.now = 0x200;	// 0x300 ms later
	type("b");
	keys({CTRL, sc("z")});
	EXPECT_EQ(text(), "a");
}

TEST_F(TextEditModel, Utf8BackspaceLeftDelete)
{
	type("x\xE2\x82\xAC");	// x and the euro sign (3 bytes)
	// Backspace has to remove all three bytes of the last character, which leaves the cursor at 1.
	keys({SDL_SCANCODE_BACKSPACE});
	EXPECT_EQ(text(), "x");
	EXPECT_EQ(te.cursor, 1);

	textedit_clear_then_set_new_text(&te, "ab\xC3\xA9");	// é takes two bytes
	// The text has 4 bytes and the cursor is at its end; one step left crosses both bytes of the
	// last character.
	keys({SDL_SCANCODE_LEFT});
	EXPECT_EQ(te.cursor, 2);
	keys({SDL_SCANCODE_DELETE});
	EXPECT_EQ(text(), "ab");
	// The edits above may have set the flag, so it is cleared to show that the next key reports
	// nothing.
	te.return_flag = 0;
	keys({SDL_SCANCODE_DELETE});	// at the end: nothing, and no change reported
	EXPECT_EQ(text(), "ab");
	EXPECT_EQ(te.return_flag, 0);
	keys({SDL_SCANCODE_HOME});
	keys({SDL_SCANCODE_BACKSPACE});	// at 0: the same
	EXPECT_EQ(text(), "ab");
	EXPECT_EQ(te.cursor, 0);
	EXPECT_EQ(te.return_flag, 0);
	keys({SDL_SCANCODE_RIGHT});
	EXPECT_EQ(te.cursor, 1);

	// A stray continuation byte is deleted alone
	textedit_clear_then_set_new_text(&te, "\x82z");
	// Setting a text puts the cursor at its end, where Delete would find nothing.
	te.cursor = 0;
	keys({SDL_SCANCODE_DELETE});
	EXPECT_EQ(text(), "z");
}

TEST_F(TextEditModel, ShiftSelectionThenTyping)
{
	type("hello");
	keys({SHIFT, SDL_SCANCODE_LEFT});
	keys({SHIFT, SDL_SCANCODE_LEFT});
	// sel0 is the end that stays and sel1 the one that moves with the cursor, so sel0 may be the
	// larger.
	EXPECT_EQ(te.sel0, 5);
	EXPECT_EQ(te.sel1, 3);
	// The selection covers "lo", bytes 3 and 4, and "p" takes its place.
	type("p");
	EXPECT_EQ(text(), "help");
	EXPECT_EQ(te.cursor, 4);
	EXPECT_EQ(te.sel0, te.sel1);

	// With a modifier held, Backspace and Return do nothing
	keys({SHIFT, SDL_SCANCODE_BACKSPACE});
	keys({SHIFT, SDL_SCANCODE_RETURN});
	EXPECT_EQ(text(), "help");
	EXPECT_EQ(cur_textedit, &te);

	// Ctrl+A then Backspace empties it
	keys({CTRL, sc("a")});
	EXPECT_EQ(te.sel1, 4);
	keys({SDL_SCANCODE_BACKSPACE});
	EXPECT_EQ(text(), "");
}

TEST_F(TextEditModel, TabReturnEscapeSingleAndMultiLine)
{
	// Return reports 1 in both modes, but only the single-line edit gives up the focus; the
	// multi-line one replaces the selected "b" with a line feed. Tab reports 3 and a direction
	// when it leaves the edit, and 4 when it inserts a tab.
	struct Case { const char *name; int multiline; int key; const char *text; int flag, tab_dir; bool keeps_focus; } cases[] = {
		{"Tab single-line", 0, SDL_SCANCODE_TAB, "abc", 3, 1, true},
		{"Tab multi-line", 1, SDL_SCANCODE_TAB, "a\tc", 4, 0, true},
		{"Return single-line", 0, SDL_SCANCODE_RETURN, "abc", 1, 0, false},
		{"Return multi-line", 1, SDL_SCANCODE_RETURN, "a\nc", 1, 0, true},
		{"keypad Enter multi-line", 1, SDL_SCANCODE_KP_ENTER, "a\nc", 1, 0, true},
		{"Escape", 1, SDL_SCANCODE_ESCAPE, "abc", 0, 0, false},
	};
	for (auto &c : cases) {
		textedit_clear_then_set_new_text(&te, "abc");
		te.multiline = c.multiline;
		te.sel0 = 1; te.sel1 = 2;	// "b" selected
		// The case before may have left a flag, a direction or a lost focus, so all three are set
		// again.
		te.return_flag = te.tab_dir = 0;
		cur_textedit = &te;
		keys({c.key});
		EXPECT_EQ(text(), c.text) << c.name;
		EXPECT_EQ(te.return_flag, c.flag) << c.name;
		EXPECT_EQ(te.tab_dir, c.tab_dir) << c.name;
		EXPECT_EQ(cur_textedit == &te, c.keeps_focus) << c.name;
	}
	textedit_clear_then_set_new_text(&te, "abc");
	te.multiline = 0;
	// Shift reverses the direction but not the report, which stays 3.
	keys({SHIFT, SDL_SCANCODE_TAB});
	EXPECT_EQ(te.tab_dir, -1);
	EXPECT_EQ(te.return_flag, 3);
}

TEST_F(TextEditModel, ClipboardCopyCutPaste)
{
	// The pair \r\n counts as one line break: it becomes a space in a single-line edit and a line
	// feed in a multi-line one.
	struct Case { const char *name; int multiline; const char *clip; const char *text; } cases[] = {
		{"two lines into one line", 0, "one\r\ntwo", "xone twoy"},
		{"two lines into a multi-line edit", 1, "one\r\ntwo", "xone\ntwoy"},
	};
	for (auto &c : cases) {
		textedit_clear_then_set_new_text(&te, "xy");
		te.multiline = c.multiline;
		te.cursor = 1;
		ASSERT_EQ(SDL_SetClipboardText(c.clip), 0) << SDL_GetError();
		keys({CTRL, sc("v")});
		EXPECT_EQ(text(), c.text) << c.name;
		// The paste goes between "x" and "y", so the cursor ends just before the final "y".
		EXPECT_EQ(te.cursor, (int) strlen(c.text) - 1) << c.name;
	}

	textedit_clear_then_set_new_text(&te, "cut me");
	// The selection runs backwards, from 4 to 0, and has to cut the same bytes as one from 0 to 4.
	te.sel0 = 4; te.sel1 = 0;
	keys({CTRL, sc("x")});
	EXPECT_EQ(text(), "me");
	char *clip = SDL_GetClipboardText();
	EXPECT_STREQ(clip, "cut ");
	// SDL allocated this string, so SDL has to free it.
	SDL_free(clip);
}

TEST_F(TextEditModel, ReadOnlyCopiesButNeverChanges)
{
	textedit_clear_then_set_new_text(&te, "fixed");
	te.read_only = 1;
	SDL_SetClipboardText("pasted");
	keys({CTRL, sc("a")});
	EXPECT_EQ(te.sel0, 0);
	EXPECT_EQ(te.sel1, 5);
	// On a read-only edit, cutting still copies the selection but leaves the text in place.
	keys({CTRL, sc("x")});
	char *clip = SDL_GetClipboardText();
	EXPECT_STREQ(clip, "fixed");
	SDL_free(clip);
	type("typed");
	for (std::vector<int> k : std::vector<std::vector<int>>{{CTRL, sc("v")}, {SDL_SCANCODE_BACKSPACE}, {SDL_SCANCODE_DELETE}, {CTRL, sc("z")}, {SDL_SCANCODE_TAB}})
		keys(k);
	EXPECT_EQ(text(), "fixed");
	EXPECT_EQ(te.return_flag, 0);
}

TEST_F(TextEditModel, LineAndWordSearch)
{
	// Line searches give the position after the previous line feed and that of the next one, or 0
	// and the text length if there is none. In "one two  three", position 8 lies between the two
	// spaces: the word before starts at 4, the next at 9, and the word end stays at 8.
	struct Case { const char *text; int cursor; int prev_line, next_line, prev_word, next_word, word_end; } cases[] = {
		{"\nabc", 3, 1, 4, 1, 4, 4},	// Home on the second line stays on it
		{"ab\ncd", 5, 3, 5, 3, 5, 5},
		{"ab\ncd", 1, 0, 2, 0, 3, 2},
		{" ab", 3, 0, 3, 1, 3, 3},
		{"one two  three", 8, 0, 14, 4, 9, 8},
		{"", 0, 0, 0, 0, 0, 0},
	};
	for (auto &c : cases) {
		textedit_clear_then_set_new_text(&te, c.text);
		te.cursor = c.cursor;
		EXPECT_EQ(textedit_find_prev_linebreak(&te), c.prev_line) << c.text << " @" << c.cursor;
		EXPECT_EQ(textedit_find_next_linebreak(&te), c.next_line) << c.text << " @" << c.cursor;
		EXPECT_EQ(textedit_find_prev_wordstart(&te), c.prev_word) << c.text << " @" << c.cursor;
		EXPECT_EQ(textedit_find_next_wordstart(&te), c.next_word) << c.text << " @" << c.cursor;
		EXPECT_EQ(textedit_find_next_wordend(&te), c.word_end) << c.text << " @" << c.cursor;
	}
	textedit_clear_then_set_new_text(&te, "\nabc");
	te.cursor = 3;
	keys({SDL_SCANCODE_HOME});
	EXPECT_EQ(te.cursor, 1);
	// Only the line feed lies before position 1, so with no earlier word the cursor goes to the
	// start of the text.
	keys({CTRL, SDL_SCANCODE_LEFT});
	EXPECT_EQ(te.cursor, 0);
}

TEST_F(TextEditModel, SettingTextAndOutOfRangePositions)
{
	type("old");
	// This way of setting the text can be undone, as the next key shows; the clearing one further
	// down drops the undo list.
	textedit_set_new_text(&te, "new text");
	EXPECT_EQ(text(), "new text");
	EXPECT_EQ(te.cursor, 8);
	keys({CTRL, sc("z")});
	EXPECT_EQ(text(), "old");

	textedit_clear_then_set_new_text(&te, NULL);
	EXPECT_EQ(text(), "");
	EXPECT_EQ(te.undo_states, nullptr);
	EXPECT_EQ(te.undo_count, 0);

	// Positions past the end (a stale Down target, a shortened read-only text) stay inside
	textedit_clear_then_set_new_text(&te, "abc");
	te.down_target = 40;
	keys({SDL_SCANCODE_DOWN});
	EXPECT_EQ(te.cursor, 3);
	// Clamped to the length 3, the selection runs from 3 to 1 and covers "bc", which "z" replaces.
	te.cursor = 50; te.sel0 = 60; te.sel1 = 1;
	type("z");
	EXPECT_EQ(text(), "az");

	// A zeroed edit works from the first key
	textedit_t zero{};
	textedit_add(&zero, "hi");
	EXPECT_EQ(std::string(zero.string), "hi");
	textedit_free(&zero);
	textedit_add(NULL, "nothing");
}

TEST_F(TextEditModel, TabWalksTheChainInDrawingOrder)
{
	textedit_t e[3]{};
	const char *texts[] = {"first", "second", "third"};
	for (int i = 0; i < 3; i++)
		textedit_clear_then_set_new_text(&e[i], texts[i]);
	// Stands in for one frame of three boxes. Each edit becomes prev_textedit after its turn, so
	// the next one knows its neighbour for Shift+Tab.
	auto run_frame = [&] { for (auto &x : e) { textedit_prev_next_logic(&x); prev_textedit = &x; } };
	cur_textedit = &e[0];
	// A first frame without Tab builds the chain and leaves the third edit as the previous one,
	// which the backward wrap relies on.
	run_frame();
	// The third step wraps forward from the last edit to the first, the fourth wraps back again.
	struct Step { int dir; int focused; } steps[] = {{1, 1}, {1, 2}, {1, 0}, {-1, 2}, {-1, 1}};
	for (auto &s : steps) {
		cur_textedit->tab_dir = s.dir;
		// One frame has to be enough, even when the edit that gets the focus had its turn earlier
		// in it.
		run_frame();
		ASSERT_EQ(cur_textedit, &e[s.focused]) << "dir " << s.dir << " to " << s.focused;
		EXPECT_EQ(cur_textedit->sel0, 0);
		EXPECT_EQ(cur_textedit->sel1, (int) strlen(texts[s.focused]));
		EXPECT_EQ(cur_textedit->focus, 1);
	}
	// Freeing the focused edit drops the focus and its place in the chain
	textedit_t *was = cur_textedit;
	for (auto &x : e)
		textedit_free(&x);
	EXPECT_EQ(cur_textedit, nullptr);
	EXPECT_NE(prev_textedit, was);
	EXPECT_NE(next_textedit, was);
}
