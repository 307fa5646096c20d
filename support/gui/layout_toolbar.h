// layout_toolbar.h: the layout editor's actions on the layout being edited.
// The editor's toolbar edits the selected element of a layout (lp->sel_id):
// its label, anchor, position and size, deletion and copies, and replaces a whole
// layout with edited markup. These are the toolbar's steps, usable on their own:
//
//	layout_toolbar_delete_selected(lp);		// frees the element; nothing is selected after
//	layout_toolbar_set_label(lp, "OK");		// does nothing without a selection
//	if (layout_toolbar_apply_markup(lp, text) == 0) ...	// lp kept as it was
//
// Typed IDs are checked when they are entered: a bad one is reported and
// changes nothing. Main thread only.
#pragma once
#include "support/gui/layout.h"

// 1 when the layout has a valid selected element
int layout_toolbar_has_selection(gui_layout_t *lp);
// A typed selected-element ID: "-1" or an empty text clears the selection, the ID
// of an element selects it; anything else is reported. 1 when the selection changed.
int layout_toolbar_typed_sel_id(gui_layout_t *lp, const char *text);
// A typed ID for new elements, from 0 to LAYOUT_MAX_ID: 1 and *elem_id set when valid
int layout_toolbar_typed_elem_id(const char *text, int *elem_id);

// The selected element's label (label_set raised so the markup keeps it)
void layout_toolbar_set_label(gui_layout_t *lp, const char *label);
// Anchor i of 0 to 8: off = ((i mod 3) / 2, (i div 3) / 2); keep_screen_pos moves
// pos by the change of off times the size so the box stays where it was
void layout_toolbar_set_anchor(gui_layout_t *lp, int i, int keep_screen_pos);
// The radio ID of the selected element's anchor: 101 to 109, -1 without selection
int layout_toolbar_anchor_radio(gui_layout_t *lp);
void layout_toolbar_delete_selected(gui_layout_t *lp);	// frees it and clears the selection at once
void layout_toolbar_duplicate_selected(gui_layout_t *lp, int new_id);	// the copy becomes the selection

// The Round button's precision knob runs over n gross parts (n/144 of a unit)
#define LAYOUT_ROUND_PREC_MIN 1.
#define LAYOUT_ROUND_PREC_MAX 12.
#define LAYOUT_ROUND_PREC_DEFAULT 6.	// rounds to 1/24
// The rounding steps per unit for the knob's value: 144 / n, n being the value
// to the nearest whole number within the knob's range; NaN (a knob not yet
// drawn) counts as the knob's default
double layout_toolbar_round_steps(double prec);
// Rounds the selected element's position and size to multiples of n/144
void layout_toolbar_round_selected(gui_layout_t *lp, double prec);
// Adds an element of type (1 none to 9 selmenu) at *id or a free ID, selected
void layout_toolbar_create(gui_layout_t *lp, int type, int *id);

// Replaces lp's elements and values with those parsed from text. The text is
// parsed into a layout of its own first, so markup that doesn't parse (reported)
// leaves lp as it was and returns 0. lp keeps its init, edit_on, offset and scale,
// its current element and its selection while that is still valid.
int layout_toolbar_apply_markup(gui_layout_t *lp, const char *text);
