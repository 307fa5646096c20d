// keyboard_map.cpp: see keyboard_map.h
#include "app/graphics/image_flags.h"
#include "app/graphics/tools.h"
#include "app/gui/frame/keyboard_map.h"
#include "app/gui/key_flags.h"
#include "app/gui/menus/menu_native.h"
#include "app/sound/playback.h"

// A plain letter's request or state; 0 when the letter is not in the map
static int letter_press(SDL_Keycode k)
{
	switch (k)
	{
	case SDLK_b: play_keys.play_backwards = 1; return 1;
	case SDLK_c: key.copy_req = 1; return 1;
	case SDLK_d: key.defaults_req = 1; return 1;
	case SDLK_e: key.erase_mask_req = 1; return 1;
	case SDLK_f: key.force_held = 1; return 1;
	case SDLK_h: tool_set_slow_mouse(1); return 1;
	case SDLK_j: key.merge_down_req = 1; return 1;
	case SDLK_k: key.suspend_toggle_req = 1; return 1;
	case SDLK_l: play_keys.loop_held = 1; return 1;
	case SDLK_n: key.new_layer_req = 1; return 1;
	case SDLK_o: key.open_window_open = 1; return 1;
	case SDLK_r:
		key.reopen_req = 1;
		key.open_file_req = 1;
		return 1;
	case SDLK_s: key.save_format_open = 1; return 1;
	case SDLK_t: key.layer_off_toggle_req = 1; return 1;
	case SDLK_u: key.undo_req = 1; return 1;
	case SDLK_v:
		if (image_flags.shift_held)
			key.view_group_toggle_req = 1;
		else
			key.view_layer_toggle_req = 1;
		return 1;
	}
	return 0;
}

static int key_press(SDL_Keycode k, int ctrl_down)
{
	switch (k)
	{
	case SDLK_ESCAPE:
		tool_select(TOOL_CURSOR);
		mac_redraw_request();	// the redraw closes an open menu too
		return 1;
	case SDLK_SPACE:
		if (image_flags.shift_held)
			key.pause_after_loop_toggle_req = 1;
		else
			key.play_toggle_req = 1;
		return 1;
	case SDLK_DELETE: key.delete_layer_req = 1; return 1;
	case SDLK_PAGEUP: key.zoom_steps += 1; return 1;
	case SDLK_PAGEDOWN: key.zoom_steps -= 1; return 1;
	case SDLK_END: key.pan_held = 1; return 1;
	case SDLK_RIGHT: key.step_forward_held = 1; return 1;
	case SDLK_LEFT: key.step_back_held = 1; return 1;
	case SDLK_DOWN: key.go_to_start_req = 1; return 1;
	case SDLK_UP: key.go_to_end_req = 1; return 1;
	case SDLK_LCTRL: case SDLK_RCTRL: key.ctrl_held = 1; return 1;
	case SDLK_LSHIFT: case SDLK_RSHIFT: image_flags.shift_held = 1; return 1;
	}
	// Ctrl with a letter is a menu shortcut, not the letter's request: the
	// entry whose key equivalent it is acts, as choosing it does. A native
	// menu bar takes its key equivalents before the window sees the key; the
	// Linux build has none, so they are routed here, and Ctrl+N doesn't also
	// add a layer as "n" does
	if (ctrl_down)
		return menu_native_key((int) k);
	return letter_press(k);
}

static int key_release(SDL_Keycode k)
{
	switch (k)
	{
	case SDLK_b: play_keys.play_backwards = 0; return 1;
	case SDLK_f: key.force_held = 0; return 1;
	case SDLK_h: tool_set_slow_mouse(0); return 1;
	case SDLK_l: play_keys.loop_held = 0; return 1;
	case SDLK_END: key.pan_held = 0; return 1;
	case SDLK_RIGHT: key.step_forward_held = 0; return 1;
	case SDLK_LEFT: key.step_back_held = 0; return 1;
	case SDLK_LCTRL: case SDLK_RCTRL: key.ctrl_held = 0; return 1;
	case SDLK_LSHIFT: case SDLK_RSHIFT: image_flags.shift_held = 0; return 1;
	}
	return 0;
}

int keyboard_map_event(const SDL_Event *e, int keys_taken)
{
	if (e == NULL)
		return 0;
	if (e->type == SDL_KEYUP)
		return key_release(e->key.keysym.sym);
	if (e->type != SDL_KEYDOWN || keys_taken)
		return 0;
	int ctrl_down = (e->key.keysym.mod & KMOD_CTRL) != 0 || key.ctrl_held;
	return key_press(e->key.keysym.sym, ctrl_down);
}
