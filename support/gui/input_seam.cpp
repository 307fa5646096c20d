#include "support/gui/input_seam.h"
#include "support/graphics/framebuffer.h"
#include "support/general/time.h"
#include <SDL2/SDL.h>

// The pointer in desktop coordinates and the buttons held. Over our window the
// position comes from the window's own motion events: on X11, SDL refreshes
// its global position only on raw input events, which synthetic pointers
// (xdotool, remote desktops) never send, so a pointer moved with no button
// held would stay where the last click left it. Outside the window (a drag
// that left it) the global position is the only one there is.
static uint32 sdl_global_mouse_state(int *x, int *y)
{
	uint32 mask = SDL_GetGlobalMouseState(x, y);
	if (fb && fb->window && SDL_GetMouseFocus() == fb->window)
	{
		int wx = 0, wy = 0, lx = 0, ly = 0;
		SDL_GetWindowPosition(fb->window, &wx, &wy);
		SDL_GetMouseState(&lx, &ly);
		*x = wx + lx;
		*y = wy + ly;
	}
	return mask;
}

static recti_t sdl_window_rect()
{
	int x = 0, y = 0, w = 0, h = 0;
	if (fb->window == NULL)
		return recti_t{xyi(0, 0), xyi(-1, -1)};
	SDL_GetWindowPosition(fb->window, &x, &y);
	SDL_GetWindowSize(fb->window, &w, &h);
	return recti_t{xyi(x, y), xyi(x + w - 1, y + h - 1)};
}

static void sdl_warp_in_window(int x, int y)
{
	if (fb->window)
		SDL_WarpMouseInWindow(fb->window, x, y);
}

static void sdl_set_relative_mode(int on)
{
	if (fb->window)
		SDL_SetRelativeMouseMode(on ? SDL_TRUE : SDL_FALSE);
}

static void sdl_show_cursor(int on)
{
	if (fb->window)
		SDL_ShowCursor(on ? SDL_ENABLE : SDL_DISABLE);
}

gui_input_seam_t default_input_seam()
{
	return gui_input_seam_t{sdl_global_mouse_state, sdl_window_rect, sdl_warp_in_window,
		sdl_set_relative_mode, sdl_show_cursor, get_time_ms};
}

gui_input_seam_t gui_input_seam = default_input_seam();
