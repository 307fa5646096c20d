// keyboard.h: the per-frame keyboard state, by SDL scancode.
// The key events of a frame are folded into mouse.key_state (gui/mouse.h):
// 2 went down in this frame, 3 auto-repeated in this frame, 1 held, 0 up.
// A key-up arriving in the same frame as its key-down is deferred to the next
// frame (key_pending) so the press is seen for one frame.
//
//	mouse_pre_event_proc(&mouse); keyboard_pre_event_proc(&mouse);
//	... SDL events -> keyboard_button_event(&m->key_state[sc], &m->key_pending[sc], dir, repeat)
//	if (get_kb_shortcut() && get_key_state_by_name("z") == 2) undo();
//
// On this platform the shortcut modifier (Command on a Mac) is Ctrl.
#pragma once

struct mouse_t;

#define KEY_STATE_COUNT 512

void keyboard_button_event(int *state, int *pending, int dir, int repeat);	// dir 1 down, -1 up
void flag_update_keyboard_button(int *state, int *pending);	// frame-start step of one key
void keyboard_pre_event_proc(mouse_t *m);			// frame-start step of every key
// Applies a key event by scancode; scancodes outside 1 to 511 are ignored
void keyboard_scancode_event(mouse_t *m, int scancode, int dir, int repeat);

// Left state OR right state of the global mouse record, non-zero while either is down
int get_kb_shift();
int get_kb_ctrl();
int get_kb_alt();
int get_kb_guikey();
int get_kb_shortcut();	// the shortcut modifier: Ctrl here
int get_kb_enter();	// Return, keypad Enter and the second Return
int get_kb_all_mods();	// modifier kinds held, 0 to 4

int get_scancode_by_key_name(const char *name);
int get_key_state_by_name(const char *name);	// -1 with a message for an unknown name
