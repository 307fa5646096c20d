// button.h: the drawn clickable controls: a button with chamfered corners and
// a centred label, a checkbox, the pin checkbox of floating windows, and a
// radio button. Each is one call per frame with its box in world units
// (corners in any order); it draws itself and reports the click: the left
// button released over it after a press that began over it.
//
//	if (ctrl_button_chamf("Load", colour, box)) load();
//	ctrl_checkbox(&loop_on, "Loop", colour, box);	// toggles loop_on on a click
//	if (ctrl_radio(mode == 2, "Linear", colour, box)) mode = 2;
//
// A control under 3 pixels on screen, or outside the view, draws nothing and
// reports nothing (gui/invisible_button.h). Lines and glyphs use
// drawing_thickness and cur_blend. Main thread.
#pragma once
#include "support/geometry/rect.h"
#include "support/graphics/raster.h"
#include "support/gui/ctrl_id.h"

// The chamfered button; returns its full mouse record
ctrl_button_state_t ctrl_button_chamf_state(const char *label, lrgb_t colour, rect_t box);
int ctrl_button_chamf(const char *label, lrgb_t colour, rect_t box);	// 1 in the frame of the click
// Toggles *state on a click (0 -> 1, 1 -> 0, the mixed state 2 -> 1); a NULL
// state shows unticked and is never written. 1 in the frame of the click.
int ctrl_checkbox(int *state, const char *label, lrgb_t colour, rect_t box);
// The pin box of a floating window: box glyph and push pin, no label
ctrl_button_state_t ctrl_checkbox_pin(int *state, lrgb_t colour, rect_t box);
// Filled when selected; the caller changes its selection from the result. label may be NULL.
int ctrl_radio(int selected, const char *label, lrgb_t colour, rect_t box);
