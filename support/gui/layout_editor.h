// layout_editor.h: the layout editor's toolbar and markup windows.
// Lets a developer edit any registered layout while the program runs: choose it,
// toggle its edit mode, select and change elements, and edit its text (markup)
// in an attached window, then apply it. The standard main loop runs it, toggled
// by F6, when its layout_editor parameter is set.
//
//	gui_layout_edit_toolbar(toggle_edit);	// once per frame, before window_manager()
//
// The actions themselves are in layout_toolbar.h. Main thread only.
#pragma once
#include "support/gui/layout.h"

void gui_layout_edit_toolbar(int toggle_edit);	// registers the two windows
void gui_layout_edit_toolbar_core(int *toggle, int *te_ret, gui_layout_t **markup_layout);
void gui_layout_markup_window(int *te_ret, gui_layout_t **layout_out);
// The toolbar's own layout, parsed by the toolbar's first run; the toolbar
// lists it among the layouts it can edit
gui_layout_t *gui_layout_edit_toolbar_layout();
