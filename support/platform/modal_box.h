// modal_box.h: SDL's message boxes shown so that a TERM still ends the program.
// On X11 SDL shows a box from a process it forks, and waits for that process;
// the TERM handler SDL installs only notes a quit for its next event pump,
// which the wait never reaches. So while a box was up a TERM did nothing, and
// a kill that followed left the box's process, and the box, on the screen.
// Here a watching thread sees a TERM that comes while the box is up and ends
// the box's process; the TERM then goes where it would have gone with no box
// (SDL's handler, which asks the program to quit, or the default action), and
// on the main thread the quit the program gave (modal_box_quit) runs at once,
// so that the box's caller does not go on with an answer nobody gave.
//
//	modal_box_quit = quit_now;	// the program, once at start-up: ends the process in order
//	int id = 0;
//	if (modal_box_show(&data, &id) == 0) ... id is the button clicked
//
// Any thread may show a box; one box at a time.
#pragma once
#include <SDL2/SDL.h>

// The program's orderly end after a TERM ended a box on the main thread: it
// does not return. NULL (tools, tests): modal_box_show returns instead.
extern void (*modal_box_quit)();

enum { MODAL_BOX_TERM = -2 };
// SDL_ShowMessageBox's result and button; MODAL_BOX_TERM with *buttonid -1
// when a TERM ended the box (and modal_box_quit did not end the program)
int modal_box_show(const SDL_MessageBoxData *data, int *buttonid);
// The same for SDL_ShowSimpleMessageBox's one "OK" button
int modal_box_show_simple(Uint32 flags, const char *title, const char *message, SDL_Window *window);

// The processes that the thread tid of this process forked and that still
// run the program's own image (not another program they started): the box's
// process while SDL shows one. Up to max ids into pids; the count.
int modal_box_children(int tid, int *pids, int max);
