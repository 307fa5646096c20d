// modal_input.h: dropping the input that reached the program's window while a
// modal box (an alert, a question, a file dialog) held the program. Such a box
// blocks the main loop; what was typed or clicked in the window meanwhile
// would otherwise be taken all at once after the box closes: key presses and
// releases of one frame cancel out (a typed Return is lost), the text typed
// runs together (two console lines become one), and a click on a menu acts
// long after it was made. That input is not taken instead.
//
//	modal_input_t before = modal_input_before();	// just before the box
//	SDL_ShowSimpleMessageBox(...);
//	modal_input_drop(&before);			// just after it
//
// Dropped: key presses, typed and composed text, button presses and the wheel.
// A release is kept only for a key or button that was already held when the
// box came up, so nothing stays held that the user let go; a button pressed
// and released while the box was up is dropped whole. Pointer motion and every
// other event are kept. Both calls do nothing when SDL's events aren't started.
// Main thread only.
#pragma once
#include <SDL2/SDL.h>

struct modal_input_t
{
	Uint8 keys_held[SDL_NUM_SCANCODES];	// keys down when the box came up (SDL's key state)
	Uint32 buttons_held;	// mouse buttons down then, SDL_BUTTON() bits
};

modal_input_t modal_input_before();
void modal_input_drop(const modal_input_t *before);
