// floating_window.h: the frame of a dialog window drawn from a layout element.
// The element (usually 0) is the window's box; draw_dialog_window_fromlayout
// places the layout (fitted in a parent's area while attached, free in the
// zoomable world, or pinned to the screen), lets the user move it by its title
// bar, scale it by the grip in its lower right corner, pin it and close it,
// and draws shadow, background, title bar, outline, title, close glyph and grip.
// The dialog then draws its controls through the same layout.
//
//	static flwindow_t window;
//	flwindow_init_defaults(&window);	// every frame, then override colours
//	draw_dialog_window_fromlayout(&window, cur_wind_on, &cur_parent_area, &layout, 0);
//
// Runs under the window manager (window_manager.h), which gives the on flag
// and the parent area. One flwindow_t per window, zeroed at first. Main thread.
#pragma once
#include "support/general/xyz.h"
#include "support/geometry/rect.h"
#include "support/graphics/raster.h"
#include "support/gui/drag.h"

struct gui_layout_t;

struct flwindow_t
{
	int init;		// set by the first draw
	int pinned;		// keeps its screen place and size at any zoom
	int fixed_size;		// no resize grip
	int no_pin;		// no pin box
	int always_bg;		// shadow and background also while attached
	ctrl_drag_state_t title_drag, resize_drag;
	lrgb_t body_col, title_col, outline_col, close_hover_col, close_down_col, title_text_col, close_glyph_col;
	double title_ratio;	// title bar height in layout units
	double shadow;		// shadow intensity, 0 none
	double bg_intensity;	// darkening of what lies under the window
	xy_t pinned_offset;	// (layout offset - view centre) / layout scale
	xy_t default_pinned_offset;	// taken on a double click of the pin box
	xy_t parent_align;	// alignment inside the parent area, (0, 1) left, top
	double pinned_scale;	// layout scale * zoom
	double default_pinned_scale;
};

// Colours, title ratio, shadow, background, alignment and pinning defaults;
// clears always_bg. Nothing once the window was drawn (init set).
void flwindow_init_defaults(flwindow_t *w);
void flwindow_init_pinned(flwindow_t *w);	// pinned from the start, while init is 0

// Draws and runs the window of element id. on is the window's flag (NULL
// none): 0 off or attached, 1 on or detached, 2 in its first frame; the close
// box sets it to 0. parent_area (NULL none) is the area an attached window fills.
void draw_dialog_window_fromlayout(flwindow_t *w, int *on, rect_t *parent_area, gui_layout_t *layout, int id);
