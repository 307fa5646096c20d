// headless_screen.h: the toolkit's view of a 1000 x 600 memory frame buffer
// with no window, for tests that run the dialogs through the window manager.
// The input seam puts the pointer at headless_pointer (window pixels) with no
// button held and a clock that stands still; the mouse has the window's focus.
//
//	struct MyWindow : ::testing::Test {
//		headless_screen_t screen;
//		void SetUp() override { headless_screen_begin(&screen); }
//		void TearDown() override { ...close the windows...; headless_screen_end(&screen); }
//	};
#pragma once
#include <cstdlib>
#include "support/graphics/framebuffer.h"
#include "support/gui/input_seam.h"
#include "support/gui/mouse.h"
#include "support/gui/textedit.h"
#include "support/gui/zoom.h"

inline xyi_t headless_pointer = {5, 5};

inline uint32 headless_mouse_state(int *x, int *y)
{
	*x = headless_pointer.x;
	*y = headless_pointer.y;
	return 0;
}
inline recti_t headless_window_rect() { return {xyi(0, 0), xyi(999, 599)}; }
inline void headless_warp(int, int) {}
inline void headless_switch(int) {}
inline uint32 headless_now() { return 100000; }

struct headless_screen_t
{
	framebuffer_t *mine, *saved_fb;
};

inline void headless_screen_begin(headless_screen_t *h)
{
	headless_pointer = xyi(5, 5);
	gui_input_seam = gui_input_seam_t{headless_mouse_state, headless_window_rect, headless_warp, headless_switch, headless_switch, headless_now};
	h->saved_fb = fb;
	h->mine = fb = init_framebuffer(xyi(1000, 600), xyi(0, 0), IMAGE_USE_LRGB);
	mouse = init_mouse();
	mouse.window_focus = 1;
	mouse.in_window = 1;
	zc = init_zoom(&mouse, 0.8);
	calc_screen_limits(&zc);
}

// Once the test has closed its windows: no focused text edit, the real input
// seam back, the frame buffer freed and the previous one current again
inline void headless_screen_end(headless_screen_t *h)
{
	cur_textedit = NULL;
	gui_input_seam = default_input_seam();
	free(mouse.ctrl_id);
	mouse.ctrl_id = NULL;
	free_raster(&h->mine->r);
	free(h->mine);
	fb = h->saved_fb;
}
