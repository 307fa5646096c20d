// keyboard_map_test.cpp: each key of the map sets its own slot and no other;
// presses do nothing while a text box has the focus or, for letters, with Ctrl
// held; releases clear the held states whatever has the focus.
#include "app/graphics/image_flags.h"
#include "app/gui/frame/keyboard_map.h"
#include "app/gui/key_flags.h"
#include "app/sound/playback.h"
#include "app/graphics/tools.h"
#include <gtest/gtest.h>
#include <functional>
#include <string>
#include <vector>

namespace {

// The event starts zeroed, so fields not given here, such as repeat, stay 0; a test that needs one
// sets it on the returned copy.
SDL_Event key_event(Uint32 type, SDL_Keycode sym, Uint16 mod = 0)
{
	SDL_Event e{};
	e.type = type;
	e.key.keysym.sym = sym;
	e.key.keysym.mod = mod;
	return e;
}

// Pairs a name with a reader, so that plain ints and atomics living in different structs can be
// compared in one loop. The name is also the text that expected results are written in.
struct slot_t {
	const char *name;
	std::function<int()> read;
};

// Every slot the map may touch, read as an int
std::vector<slot_t> all_slots()
{
	// The order here fixes the order of names in the expected strings: r gives "reopen_req=1
	// open_file_req=1", not the reverse. A slot added here must also be reset in clear_slots, or a
	// value left by one case shows up in the next.
	return {
		{"mouse_function", [] { return tools.mouse_function; }},
		{"mac_redraw", [] { return mac_redraw; }},
		{"slow_mouse", [] { return tools.slow_mouse; }},
		{"play_backwards", [] { return play_keys.play_backwards.load(); }},
		{"loop_held", [] { return play_keys.loop_held.load(); }},
		{"pause_after_loop_toggle_req", [] { return key.pause_after_loop_toggle_req.load(); }},
		{"play_toggle_req", [] { return key.play_toggle_req.load(); }},
		{"copy_req", [] { return key.copy_req.load(); }},
		{"defaults_req", [] { return key.defaults_req.load(); }},
		{"erase_mask_req", [] { return key.erase_mask_req.load(); }},
		{"force_held", [] { return key.force_held.load(); }},
		{"merge_down_req", [] { return key.merge_down_req.load(); }},
		{"suspend_toggle_req", [] { return key.suspend_toggle_req.load(); }},
		{"new_layer_req", [] { return key.new_layer_req.load(); }},
		{"open_window_open", [] { return key.open_window_open.load(); }},
		{"reopen_req", [] { return key.reopen_req.load(); }},
		{"open_file_req", [] { return key.open_file_req.load(); }},
		{"save_format_open", [] { return key.save_format_open.load(); }},
		{"layer_off_toggle_req", [] { return key.layer_off_toggle_req.load(); }},
		{"undo_req", [] { return key.undo_req.load(); }},
		{"view_layer_toggle_req", [] { return key.view_layer_toggle_req.load(); }},
		{"view_group_toggle_req", [] { return key.view_group_toggle_req.load(); }},
		{"delete_layer_req", [] { return key.delete_layer_req.load(); }},
		{"zoom_steps", [] { return key.zoom_steps.load(); }},
		{"pan_held", [] { return key.pan_held.load(); }},
		{"step_forward_held", [] { return key.step_forward_held.load(); }},
		{"step_back_held", [] { return key.step_back_held.load(); }},
		{"go_to_start_req", [] { return key.go_to_start_req.load(); }},
		{"go_to_end_req", [] { return key.go_to_end_req.load(); }},
		{"ctrl_held", [] { return key.ctrl_held.load(); }},
		{"shift_held", [] { return image_flags.shift_held.load(); }},
	};
}

void clear_slots()
{
	// These share one atomic type, so a list of pointers can reset them together; the slots of
	// play_keys and tools, and mac_redraw, follow one by one.
	for (auto *a : {&key.pause_after_loop_toggle_req, &key.play_toggle_req, &key.copy_req, &key.defaults_req,
		&key.erase_mask_req, &key.force_held, &key.merge_down_req, &key.suspend_toggle_req, &key.new_layer_req,
		&key.open_window_open, &key.reopen_req, &key.open_file_req, &key.save_format_open,
		&key.layer_off_toggle_req, &key.undo_req, &key.view_layer_toggle_req, &key.view_group_toggle_req,
		&key.delete_layer_req, &key.zoom_steps, &key.pan_held, &key.step_forward_held, &key.step_back_held,
		&key.go_to_start_req, &key.go_to_end_req, &key.ctrl_held, &image_flags.shift_held})
		*a = 0;
	play_keys.play_backwards = 0;
	play_keys.loop_held = 0;
	tools.mouse_function = TOOL_RECTANGLE;	// Esc's effect shows as 0
	mac_redraw = 0;
	tools.slow_mouse = 0;
}

// The slots whose values differ from the cleared state, as "name=value"
std::string changed_slots()
{
	std::string out;
	for (const slot_t &s : all_slots())
	{
		// The resting value must match what clear_slots stores. If the two differed,
		// mouse_function would be reported as changed in each case, even for a key that does
		// nothing.
		int v = s.read(), rest = std::string(s.name) == "mouse_function" ? TOOL_RECTANGLE : 0;
		if (v != rest)
			out += std::string(out.empty() ? "" : " ") + s.name + "=" + std::to_string(v);
	}
	return out;
}

// One table row serves three tests, each deriving its own expectation from want. The comparison is
// on the whole string, so a key that sets an extra slot fails just as one that misses its own.
struct press_case_t {
	const char *name;
	SDL_Keycode sym;
	int shift;		// shift_held before the press
	const char *want;	// the slots changed, in all_slots() order
};

// Rows with shift 1 list shift_held=1 because the test sets it beforehand and the press must leave
// it alone. The rows with an empty want check that keys outside the map change nothing.
const press_case_t press_cases[] = {
	{"Escape", SDLK_ESCAPE, 0, "mouse_function=0 mac_redraw=1"},
	{"Space", SDLK_SPACE, 0, "play_toggle_req=1"},
	{"Shift+Space", SDLK_SPACE, 1, "pause_after_loop_toggle_req=1 shift_held=1"},
	{"b", SDLK_b, 0, "play_backwards=1"},
	{"c", SDLK_c, 0, "copy_req=1"},
	{"d", SDLK_d, 0, "defaults_req=1"},
	{"e", SDLK_e, 0, "erase_mask_req=1"},
	{"f", SDLK_f, 0, "force_held=1"},
	{"h", SDLK_h, 0, "slow_mouse=1"},
	{"j", SDLK_j, 0, "merge_down_req=1"},
	{"k", SDLK_k, 0, "suspend_toggle_req=1"},
	{"l", SDLK_l, 0, "loop_held=1"},
	{"n", SDLK_n, 0, "new_layer_req=1"},
	{"o", SDLK_o, 0, "open_window_open=1"},
	{"r", SDLK_r, 0, "reopen_req=1 open_file_req=1"},
	{"s", SDLK_s, 0, "save_format_open=1"},
	{"t", SDLK_t, 0, "layer_off_toggle_req=1"},
	{"u", SDLK_u, 0, "undo_req=1"},
	{"v", SDLK_v, 0, "view_layer_toggle_req=1"},
	{"Shift+v", SDLK_v, 1, "view_group_toggle_req=1 shift_held=1"},
	{"Delete", SDLK_DELETE, 0, "delete_layer_req=1"},
	{"Page Up", SDLK_PAGEUP, 0, "zoom_steps=1"},
	{"Page Down", SDLK_PAGEDOWN, 0, "zoom_steps=-1"},
	{"End", SDLK_END, 0, "pan_held=1"},
	{"Right", SDLK_RIGHT, 0, "step_forward_held=1"},
	{"Left", SDLK_LEFT, 0, "step_back_held=1"},
	{"Down", SDLK_DOWN, 0, "go_to_start_req=1"},
	{"Up", SDLK_UP, 0, "go_to_end_req=1"},
	{"left Ctrl", SDLK_LCTRL, 0, "ctrl_held=1"},
	{"right Ctrl", SDLK_RCTRL, 0, "ctrl_held=1"},
	{"left Shift", SDLK_LSHIFT, 0, "shift_held=1"},
	{"right Shift", SDLK_RSHIFT, 0, "shift_held=1"},
	{"a (not in the map)", SDLK_a, 0, ""},
	{"F3 (the console's own)", SDLK_F3, 0, ""},
	{"Return", SDLK_RETURN, 0, ""},
};

// SDL's letter keycodes are the consecutive lowercase ASCII values, so a range test is enough;
// Space, Delete, arrows and modifier keys fall outside it.
bool is_letter(SDL_Keycode k) { return k >= SDLK_a && k <= SDLK_z; }

}	// namespace

TEST(KeyboardMap, EachKeySetsItsSlot)
{
	for (const press_case_t &c : press_cases)
	{
		clear_slots();
		// Must come after clear_slots, which zeroes shift_held; the other way round, Shift+v would
		// act as plain v.
		image_flags.shift_held = c.shift;
		SDL_Event e = key_event(SDL_KEYDOWN, c.sym);
		// The second argument says whether a text box has the focus; 0 lets the press act.
		keyboard_map_event(&e, 0);
		EXPECT_EQ(changed_slots(), c.want) << c.name;
	}
	// The slots are globals shared with other tests in the process, so nothing pressed may stay
	// behind. The tool is left at TOOL_RECTANGLE, not at its value from before the test.
	clear_slots();
}

TEST(KeyboardMap, RepeatedPressesActAgain)
{
	clear_slots();
	SDL_Event e = key_event(SDL_KEYDOWN, SDLK_PAGEUP);
	// Marks the event as the keyboard's auto-repeat. zoom_steps is a running count, not a flag, so
	// three such events give 1 + 1 + 1 = 3.
	e.key.repeat = 1;
	for (int i = 0; i < 3; i++)
		keyboard_map_event(&e, 0);
	EXPECT_EQ(key.zoom_steps, 3);
	clear_slots();
}

TEST(KeyboardMap, NoPressActsWithTheTextFocus)
{
	for (const press_case_t &c : press_cases)
	{
		clear_slots();
		image_flags.shift_held = c.shift;
		SDL_Event e = key_event(SDL_KEYDOWN, c.sym);
		keyboard_map_event(&e, 1);
		// Only the preset Shift may show. The Shift and Ctrl keys have shift 0 in the table, so
		// their own presses too must leave nothing while the text has the focus.
		std::string want = c.shift ? "shift_held=1" : "";
		EXPECT_EQ(changed_slots(), want) << c.name << " typed into a text box";
	}
	clear_slots();
}

TEST(KeyboardMap, LettersDoNotActWithCtrl)
{
	// Ctrl known from the key's modifiers or from the held state: a letter is
	// then a menu shortcut; the other keys still act
	for (int by_state = 0; by_state < 2; by_state++)
		for (const press_case_t &c : press_cases)
		{
			// Shift rows are left out because this loop never sets shift_held, so their expected
			// text could not match. The Ctrl keys are left out of the held-state pass because
			// ctrl_held is already 1 before the press and is zeroed after it.
			if (c.shift || (by_state && (c.sym == SDLK_LCTRL || c.sym == SDLK_RCTRL)))
				continue;
			clear_slots();
			// Each pass gives only one sign of Ctrl: the first puts it in the modifiers with
			// ctrl_held at 0, the second leaves the modifiers empty and sets ctrl_held. Either
			// alone must silence the letters.
			SDL_Event e = key_event(SDL_KEYDOWN, c.sym, by_state ? 0 : KMOD_LCTRL);
			key.ctrl_held = by_state;
			keyboard_map_event(&e, 0);
			key.ctrl_held = 0;	// the state set here, not by the key
			std::string want = is_letter(c.sym) ? "" : c.want;
			// In the modifier pass a Ctrl key's own ctrl_held=1 has just been zeroed above, so the
			// table's text no longer applies; what remains checked is that no other slot changed.
			if (!by_state && (c.sym == SDLK_LCTRL || c.sym == SDLK_RCTRL))
				want = "";
			EXPECT_EQ(changed_slots(), want) << "Ctrl+" << c.name << (by_state ? " (held state)" : " (modifier)");
		}
	clear_slots();
}

TEST(KeyboardMap, ReleasesClearHeldStatesWhateverHasTheFocus)
{
	// Keys whose effect lasts while they are down. A key added to the map with such a state
	// belongs here as well as in press_cases.
	struct { const char *name; SDL_Keycode sym; } held[] = {
		{"b", SDLK_b}, {"f", SDLK_f}, {"h", SDLK_h}, {"l", SDLK_l}, {"End", SDLK_END},
		{"Right", SDLK_RIGHT}, {"Left", SDLK_LEFT}, {"left Ctrl", SDLK_LCTRL}, {"right Ctrl", SDLK_RCTRL},
		{"left Shift", SDLK_LSHIFT}, {"right Shift", SDLK_RSHIFT},
	};
	for (int focus = 0; focus < 2; focus++)
		for (auto &c : held)
		{
			clear_slots();
			SDL_Event down = key_event(SDL_KEYDOWN, c.sym), up = key_event(SDL_KEYUP, c.sym);
			// The press is always sent without the focus, since with it nothing would be set and
			// there would be nothing to release.
			keyboard_map_event(&down, 0);
			// Without this check a key that never set its slot would pass the release test for
			// nothing.
			ASSERT_NE(changed_slots(), "") << c.name << " pressed";
			// With focus 1 this is a key pressed over the view and let go after a text box took
			// the focus; ignoring that release would leave the state stuck on.
			keyboard_map_event(&up, focus);
			EXPECT_EQ(changed_slots(), "") << c.name << " released" << (focus ? " with the text focus" : "");
		}
	// a release of a request key leaves its request for the frame loop
	clear_slots();
	SDL_Event down = key_event(SDL_KEYDOWN, SDLK_u), up = key_event(SDL_KEYUP, SDLK_u);
	keyboard_map_event(&down, 0);
	keyboard_map_event(&up, 0);
	// If the release cleared the request, a quick tap with both events handled before the flag is
	// read would be lost.
	EXPECT_EQ(key.undo_req, 1);
	clear_slots();
}
