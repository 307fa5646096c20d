/*
 * Folds key events into one state per scancode and answers questions about it.
 * keyboard_pre_event_proc has to run before a frame's events, since it ages fresh presses to held
 * and applies the releases put off from the frame before. The queries read the global mouse
 * record.
 */
#include "support/gui/keyboard.h"
#include "support/gui/mouse.h"
#include "support/general/wrappers.h"
#include <SDL2/SDL.h>

void keyboard_button_event(int *state, int *pending, int dir, int repeat)
{
	// A release in the frame of the press waits for the next frame, so the
	// press is not lost
	if (*state * dir <= -2)
	{
		*pending = dir;
		return;
	}
	*state = dir > 0 ? 2 + (repeat ? 1 : 0) : 0;
}

void flag_update_keyboard_button(int *state, int *pending)
{
	// Ageing comes first: a key at 2 with -1 pending goes to 1, then to 0.
	if (*state >= 2)
		*state = 1;
	if (*pending)
	{
		*state = *pending == 1 ? 2 : 0;
		*pending = 0;
	}
}

void keyboard_pre_event_proc(mouse_t *m)
{
	for (int i = 0; i < KEY_STATE_COUNT; i++)
		flag_update_keyboard_button(&m->key_state[i], &m->key_pending[i]);
}

void keyboard_scancode_event(mouse_t *m, int scancode, int dir, int repeat)
{
	if (scancode <= 0 || scancode >= KEY_STATE_COUNT)
		return;
	keyboard_button_event(&m->key_state[scancode], &m->key_pending[scancode], dir, repeat);
}

// Two states can mix: 2 on one side and 1 on the other give 3, so test only for non-zero.
static int key_or(int a, int b) { return mouse.key_state[a] | mouse.key_state[b]; }

int get_kb_shift() { return key_or(225, 229); }
int get_kb_ctrl() { return key_or(224, 228); }
int get_kb_alt() { return key_or(226, 230); }
int get_kb_guikey() { return key_or(227, 231); }
int get_kb_shortcut() { return get_kb_ctrl(); }
int get_kb_enter() { return mouse.key_state[40] | mouse.key_state[88] | mouse.key_state[158]; }

int get_kb_all_mods()
{
	return (get_kb_ctrl() > 0) + (get_kb_shift() > 0) + (get_kb_alt() > 0) + (get_kb_guikey() > 0);
}

int get_scancode_by_key_name(const char *name)
{
	return SDL_GetScancodeFromKey(SDL_GetKeyFromName(name));
}

int get_key_state_by_name(const char *name)
{
	int sc = get_scancode_by_key_name(name);
	if (sc <= 0 || sc >= KEY_STATE_COUNT)
	{
		wrfprintf(stderr, "Key by the name \"%s\" not found.\n", name);
		// -1 is non-zero too, so compare the result with a state value such as 2.
		return -1;
	}
	return mouse.key_state[sc];
}
