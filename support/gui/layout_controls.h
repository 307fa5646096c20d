// layout_controls.h: the controls of a layout, run and drawn by element number.
// ctrl_button_fromlayout_offset(&layout, 4, offset) is the chamfered button
// (gui/button.h) in element 4's box moved by offset, with element 4's label
// and colour; the other calls do the same for the other controls and texts.
//
//	if (ctrl_button_fromlayout_offset(&layout, 10, xy(0, 0))) start();
//	ctrl_checkbox_fromlayout(&loop_on, &layout, 11);
//	draw_label_fromlayout(&layout, 12, ALIG_LEFT);
//
// Every call first passes the gate ctrl_fromlayout_resizing: an invalid ID
// (reported every call) or a control element without its data draws nothing
// and returns 0. While the layout editor edits the layout (edit_on), the gate
// lays the editor's selection button or resizing handles over the element and
// the control is kept from taking the mouse. Main thread only.
#pragma once
#include "support/gui/layout.h"
#include "support/gui/layout_geometry.h"
#include "support/gui/ctrl_id.h"
#include "support/graphics/blending.h"

// The gate. flags 1: validity (marking the element used) and, in edit mode,
// the edit overlay, after which the mouse's control identity is saved; flags
// 2: in edit mode the saved identity is put back. 1 when the control must not be drawn.
int ctrl_fromlayout_resizing(gui_layout_t *layout, int id, int flags);

// The family; box = the element's world box (moved by offset where given)
int ctrl_button_fromlayout_offset(gui_layout_t *layout, int id, xy_t offset);	// 1 on the click
int ctrl_button_fromlayout(gui_layout_t *layout, int id);	// offset (0, 0)
int ctrl_button_invis_fromlayout_offset(ctrl_button_state_t *state, gui_layout_t *layout, int id, xy_t offset);
int ctrl_checkbox_fromlayout(int *state, gui_layout_t *layout, int id);	// state may be NULL
// Selected when *state == id + k; a click sets *state = id + k
int ctrl_radio_fromlayout_offset(int *state, gui_layout_t *layout, int id, int k, xy_t offset);
int ctrl_radio_fromlayout(int *state, gui_layout_t *layout, int id);	// k 0, offset (0, 0)
int ctrl_knob_fromlayout(double *value, gui_layout_t *layout, int id);	// the knob's change code
int ctrl_textedit_fromlayout_in_rect(gui_layout_t *layout, int id, rect_t box);	// the text box's return code, with a frame
int ctrl_textedit_fromlayout(gui_layout_t *layout, int id);
int ctrl_selmenu_fromlayout(gui_layout_t *layout, int id);	// 1 when an entry was chosen
void draw_selmenu_entry_fromlayout(int index, const char *label, gui_layout_t *layout, int id);
void draw_label_fromlayout_in_rect(gui_layout_t *layout, int id, int align, rect_t box);
void draw_label_fromlayout(gui_layout_t *layout, int id, int align);
void draw_text_block_fromlayout_in_rect(gui_layout_t *layout, int id, const char *text, int align, double threshold, rect_t box);
void draw_text_block_fromlayout(gui_layout_t *layout, int id, const char *text, int align, double threshold);
void draw_text_at_scale_fromlayout_in_rect(gui_layout_t *layout, int id, const char *text, int align, double scale, rect_t box);
void draw_text_at_scale_fromlayout(gui_layout_t *layout, int id, const char *text, int align, double scale);
// mode 0 the outline with bf, fading with the box's size; 1 filled with bf; 2 darkened
void draw_rect_fromlayout_blending(int mode, blend_func_t bf, gui_layout_t *layout, int id);
void draw_rect_fromlayout(int mode, gui_layout_t *layout, int id);	// with cur_blend

// The layout editor's view of what the program doesn't draw
void gui_layout_unimplemented_elems(gui_layout_t *layout);	// default drawings of the elements not used
char *gui_layout_make_code_for_unimp_elem(gui_layout_t *layout);	// source templates for them; caller frees; NULL for none
