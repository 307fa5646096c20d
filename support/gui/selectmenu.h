// selectmenu.h: the drop-down select menu. A closed box shows the selected
// entry's label and an arrow; a click opens the list of entries below it; a
// click on an entry selects it and closes the list, as does a press anywhere
// else. The menu doesn't own the labels: the caller runs ctrl_selectmenu once
// per frame, then draws every entry, open or not, so the labels lie over the
// darkened list:
//
//	static ctrl_selectmenu_state_t sm;	// zeroed: closed, entry 0 selected
//	sm.count = 3;
//	if (ctrl_selectmenu(&sm, colour, box)) use(sm.sel_id);
//	for (int i = 0; i < 3; i++)
//		draw_selectmenu_entry(&sm, colour, i, names[i], box);
//
// Boxes are in world units. Main thread.
#pragma once
#include "support/geometry/rect.h"
#include "support/graphics/raster.h"

struct ctrl_selectmenu_state_t
{
	int shown;	// the list is displayed and active in this frame (open as the frame began)
	int open;	// the requested state, from the next frame on
	int sel_id;	// the selected entry
	int hover_id;	// the entry under the pointer in this frame, -1 none
	int count;	// entries, set by the caller
};

// 1 in the frame an entry is chosen. An open menu keeps working off screen.
int ctrl_selectmenu(ctrl_selectmenu_state_t *state, lrgb_t colour, rect_t box);
// Entry index's label: in the closed box when selected, in its row when the list is shown
void draw_selectmenu_entry(ctrl_selectmenu_state_t *state, lrgb_t colour, int index, const char *label, rect_t box);
// Row i below the box for i >= 0; for i < 0 the area of the first -i rows
// (the list of count entries is selectmenu_rect(-count, box), one row for count 0)
rect_t selectmenu_rect(int i, rect_t box);
