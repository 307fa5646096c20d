// main_loop.h: a ready-made main loop for small programs.
// Makes the window, the view, the mouse state and the built-in font, then each
// frame gathers input, calls the program's frame function, runs the window
// manager, draws the pointer and presents the frame. The application keeps
// its own loop with the same frame order and does not call this one.
//
//	main_loop_params_t p = {"Tool", frame, 0, 0, 0, xyi(0, 0)};
//	ks_sdl_standard_main_loop(p);	// returns on a quit request
//	sdl_quit_actions();
//
// Main thread only.
#pragma once
#include "support/general/xyz.h"

struct main_loop_params_t
{
	const char *title;	// window title
	void (*frame_func)();	// called once per frame
	int use_drawq;		// the frame buffer's drawing mode
	int maximise;		// maximise the window at start
	int layout_editor;	// run the layout editor (F6 toggles editing)
	xyi_t dim;		// window size, (0, 0) sized to the display
};

// Runs until SDL reports a quit request; the frame in which it comes is
// finished. Does not shut SDL down. Returns at once once a quit request came.
void ks_sdl_standard_main_loop(main_loop_params_t p);

// Waiting between frames instead of polling: the loop sleeps in the event
// queue until an event comes, another thread calls main_loop_wake, or
// timeout_ms passes. Returns 1 when an event is waiting (it stays queued for
// the next frame's input), 0 at the time-out. timeout_ms <= 0 only looks.
// Main thread only; needs SDL's event subsystem (0 at once without it).
int main_loop_wait(int timeout_ms);
// Any thread: ends a main_loop_wait at once, or the next one to begin, with an
// event of its own (SDL_RegisterEvents) that the loop's input takes and drops.
// A wake already waiting to be taken is not queued twice.
void main_loop_wake();
// Whether e is that event
int main_loop_is_wake_event(const union SDL_Event *e);

// A window function without pointers (window_manager.h) for the draw queue's
// OpenCL/OpenGL interplay: checkboxes for the three synchronisation flags of
// fb->cl (graphics/framebuffer_cl.h), the frame rate ("%.1f FPS") from the
// timing ring, the device's interop preference, and a test pattern that walks
// a grey square through a 3 x 3 grid, one cell per frame. Nothing registers it.
void dialog_cl_gl_interop_options();
