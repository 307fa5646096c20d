// events.h: SDL events into the per-frame input state, dropped files and the clipboard.
// Each frame, between mouse_pre_event_proc and mouse_post_event_proc:
//
//	while (SDL_PollEvent(&e)) {
//		dropfile_event_proc(e);
//		sdl_mouse_event_proc(&mouse, &zc, e);
//		sdl_keyboard_event_proc(&mouse, e);
//	}
//	while (dropfile_get_count()) { char *path = dropfile_pop_first(); open(path); free(path); }
#pragma once
#include <SDL2/SDL.h>
#include "support/general/xyz.h"

struct mouse_t;
struct zoom_t;

// Paths of dropped files waiting to be taken; slots below last may be NULL
struct dropfile_t
{
	char **paths;	// owned strings
	int alloc;	// slots allocated
	int last;	// index of the last slot used, -1 when empty
};

extern dropfile_t dropfile;	// starts empty (last -1)

void sdl_mouse_event_proc(mouse_t *m, zoom_t *zc, SDL_Event e);
void sdl_keyboard_event_proc(mouse_t *m, SDL_Event e);
void dropfile_event_proc(SDL_Event e);
int dropfile_get_count();
char *dropfile_pop_first();	// the caller frees it; NULL when none

// Turns every CR LF pair into LF in place (a lone CR is kept); returns s
char *convert_dos_line_ends(char *s);
char *sdl_get_clipboard_dos_conv();	// new string the caller frees; NULL without text
void sdl_set_mouse_pos_screen(xy_t pos);	// warps to the window pixel nearest pos
