// keyboard_map.h: the editor's keys: each key press or release of SDL's event
// queue becomes a slot of `key` (app/gui/key_flags.h), the tool selection, or
// a held-key state of playback (play_keys, app/sound/playback.h).
//
//	while (SDL_PollEvent(&e)) {
//		... the toolkit's own event procedures first ...
//		keyboard_map_event(&e, cur_textedit != NULL);
//	}
//
// The map reads the key symbol (the layout's key code, not the scancode), so
// "u" is the key that types a "u". Presses act only while no text box has the
// keyboard focus and no modal window holds it, and letters not with Ctrl
// held: those belong to the text box and to the menus' shortcuts, and the
// modal window's keys to nobody. Releases always act, so that a held state
// (Shift, Ctrl, "b", "f", "h", "l", End, the arrows) never stays on when the
// focus moved between press and release. A key repeated by the system acts
// again. Esc takes the Cursor tool and has the whole window redrawn, which
// closes an open menu; floating windows close by their own buttons. With a
// text box focused the box takes Esc and gives the focus up.
// Main thread.
#pragma once
#include <SDL2/SDL.h>

// Acts on one event; keys_taken is 1 while a text box has the keyboard focus
// or a modal window holds the keyboard: presses don't act then, releases do.
// Returns 1 when the event was a key this map knows and it acted.
int keyboard_map_event(const SDL_Event *e, int keys_taken);
