// input_seam.h: the few calls the input code makes to the windowing system and
// the wall clock, gathered in one table so that tests can replace them and
// drive the mouse, keyboard and zoom logic headless with scripted results.
//
//	gui_input_seam.now_ms = my_fake_clock;	// in a test
//	gui_input_seam = default_input_seam();	// back to SDL and the real clock
//
// Every entry is always set; the defaults call SDL on fb->window (doing
// nothing when there is no window) and the wall clock.
#pragma once
#include "support/general/int_types.h"
#include "support/general/xyz.h"
#include "support/geometry/rect.h"

struct gui_input_seam_t
{
	uint32 (*global_mouse_state)(int *x, int *y);	// desktop position and button mask (bit 0 left, 1 middle, 2 right)
	recti_t (*window_rect)();			// the window's rectangle on the desktop, border included
	void (*warp_in_window)(int x, int y);		// moves the pointer in window pixels
	void (*set_relative_mode)(int on);
	void (*show_cursor)(int on);
	uint32 (*now_ms)();				// wall-clock milliseconds modulo 2^32
};

extern gui_input_seam_t gui_input_seam;

gui_input_seam_t default_input_seam();

// Milliseconds from then to now, correct across the 32-bit wrap
static inline uint32 elapsed_ms(uint32 now, uint32 then) { return now - then; }
