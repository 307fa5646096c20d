// textbox.h: the text box, the immediate-mode control that shows and edits a textedit_t.
// Called once a frame per box, in drawing order: it takes the keyboard focus
// when clicked, places the cursor and the selection with the mouse (click,
// drag, Shift+click, double click for a word, triple click for a line),
// selects the whole text of a single-line box that gains the focus, draws the
// text fitted into the box and reports what happened to the text:
//
//	static textedit_t te;
//	int r = ctrl_textedit(&te, colour, box);	// box in world units
//	if (r == 1) run(te.string);	// 1 Return, 2 focus left, 3 Tab, 4 modified
//
// The keys themselves are applied by textedit_add (textedit.h) before the
// controls run. With te.zoomable set, the text is shown at a user-set scale
// with a "Scale" knob and scroll bars. Main thread only.
#pragma once
#include "support/gui/textedit.h"
#include "support/geometry/rect.h"
#include "support/graphics/raster.h"

// 0 when the box is under a pixel on screen, else the edit's return_flag, which is cleared
int ctrl_textedit(textedit_t *te, lrgb_t colour, rect_t box);
// The size ramp of text controls: 0 for a 0-pixel box, 1 from 48 pixels
double textbox_intensity_ramp(double px);
