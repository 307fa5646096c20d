// modal_input.cpp: the input taken while a modal box was up, dropped (see
// modal_input.h).
#include "support/platform/modal_input.h"
#include <cstring>

modal_input_t modal_input_before()
{
	modal_input_t m;
	memset(&m, 0, sizeof m);
	if (!SDL_WasInit(SDL_INIT_EVENTS))
		return m;
	int n = 0;
	const Uint8 *k = SDL_GetKeyboardState(&n);
	if (k)
		memcpy(m.keys_held, k, n < SDL_NUM_SCANCODES ? n : SDL_NUM_SCANCODES);
	m.buttons_held = SDL_GetMouseState(NULL, NULL);
	return m;
}

// Whether an input event is kept; held is the state before the box, each
// release kept clearing its key or button
static bool keep(const SDL_Event &e, modal_input_t *held)
{
	switch (e.type)
	{
		case SDL_KEYUP:
		{
			int sc = e.key.keysym.scancode;
			if (sc < 0 || sc >= SDL_NUM_SCANCODES || !held->keys_held[sc])
				return false;
			held->keys_held[sc] = 0;
			return true;
		}
		case SDL_MOUSEBUTTONUP:
		{
			Uint32 bit = e.button.button >= 1 && e.button.button <= 32 ? SDL_BUTTON(e.button.button) : 0;
			if ((held->buttons_held & bit) == 0)
				return false;
			held->buttons_held &= ~bit;
			return true;
		}
		case SDL_MOUSEMOTION:
		case SDL_KEYMAPCHANGED:
			return true;
		default:	// presses, text, the wheel
			return false;
	}
}

void modal_input_drop(const modal_input_t *before)
{
	if (before == NULL || !SDL_WasInit(SDL_INIT_EVENTS))
		return;
	modal_input_t held = *before;
	SDL_PumpEvents();
	// taken out in order a batch at a time, the kept ones put back after
	enum { BATCH = 256 };
	SDL_Event ev[BATCH], kept[BATCH];
	int nk = 0;
	while (1)
	{
		int n = SDL_PeepEvents(ev, BATCH, SDL_GETEVENT, SDL_KEYDOWN, SDL_MOUSEWHEEL);
		if (n <= 0)
			break;
		for (int i = 0; i < n; i++)
			if (keep(ev[i], &held) && nk < BATCH)
				kept[nk++] = ev[i];
		if (n < BATCH)
			break;
	}
	if (nk > 0)
		SDL_PeepEvents(kept, nk, SDL_ADDEVENT, 0, 0);
}
