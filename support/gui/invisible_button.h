// invisible_button.h: what the mouse did to a box-shaped control, and the
// invisible button, the simplest clickable control built on it.
// Visible buttons, checkboxes, radio buttons, select menus, window title bars
// and the application's own clickable areas are built from these.
//
//	ctrl_button_state_t s;
//	if (ctrl_button_invis(&s, box))	// the click: released over the box after a press over it
//		...;
//	if (s.hovered) ...;
//
// Boxes are in world units, corners in any order. Main thread only: the pair
// returned by proc_mouse_rect_ctrl_lrmb lives in one static place that every
// call overwrites, so callers copy the record they need at once.
#pragma once
#include "support/geometry/rect.h"
#include "support/gui/ctrl_id.h"

struct mouse_t;

// The mouse that drives the thread's view zc; the global mouse when the view has none
mouse_t &view_mouse();

// Registers the box with the control identity and returns the left and the
// right button records (zeroed when the box isn't the control that owns the mouse)
ctrl_button_state_t *proc_mouse_rect_ctrl_lrmb(rect_t box, const mouse_t &mouse);

// 1 in the frame of a click, else 0. state may be NULL; when given it receives
// the left button's record, with too_small or out_of_screen set when the box
// is under 3 pixels on screen or outside the view. A button pressed and then
// scrolled out of view still reports its release.
int ctrl_button_invis(ctrl_button_state_t *state, rect_t box);
