// layout_geometry.h: where the elements of a parsed layout lie, placing and
// fitting layouts, editing elements, and reading or writing their labels,
// colours and control data.
// Three coordinate systems meet here: layout units (the numbers of the text),
// world units (layout point * scale + offset of the layout) and window pixels
// (through the view zc, gui/zoom.h).
//
//	gui_layout_init_pos_scale(&layout, 0, xy(0, 0), 1., xy(0, 0));	// acts once, before the first parse
//	rect_t box = gui_layout_elem_comp_area_os(&layout, 10, xy(0, 0));	// element 10 in world units
//	print_to_layout_label(&layout, 3, "%d files", n);
//
// An ID is valid when the layout exists, 0 <= ID < elem_as and the element's
// type is 1 to 9; for any other ID every call here does nothing and returns
// NULL, 0, -1, a zero point or a zero rectangle. Main thread only.
#pragma once
#include "support/gui/layout.h"
#include "support/geometry/rect.h"

struct textedit_t;
struct knob_t;

// Positions and boxes
xy_t *get_elem_posdim_ptr(gui_layout_t *layout, int id, int which);	// which 0 the position, 1 the size; own or bound value, NULL for an unset value
xy_t get_elem_pos(gui_layout_t *layout, int id);
xy_t get_elem_dim(gui_layout_t *layout, int id);
layout_value_t *gui_layout_get_value_ptr(gui_layout_t *layout, int id);	// NULL when out of range or unset
xy_t gui_layout_get_value(gui_layout_t *layout, int id);
int check_value_id_validity(gui_layout_t *layout, int id, int verbose);
// 1 for a valid element. mark 1 also flags the element used (the editor's
// record of what the program's code draws) and reports a bad ID
int check_elem_id_validity(gui_layout_t *layout, int id, int mark);
xy_t gui_layout_get_link_pos(gui_layout_t *layout, int id);	// the point pos is relative to
rect_t gui_layout_elem_comp_area(gui_layout_t *layout, int id);	// box in layout units
rect_t gui_layout_elem_comp_area_os(gui_layout_t *layout, int id, xy_t offset);	// box in world units, moved by offset

// Placement and fitting
// Sets scale and offset = pos + scale * off when forced or not yet parsed
void gui_layout_init_pos_scale(gui_layout_t *layout, int force, xy_t pos, double scale, xy_t off);
xy_t offset_scale2(xy_t p, xy_t offset, xy_t scale);	// p * scale + offset
rect_t offset_scale2_rect(rect_t r, xy_t offset, xy_t scale);
rect_t offset_scale_inv_rect(rect_t r, xy_t offset, double scale);	// (corner - offset) / scale
// Fits element id's box into area at align (0 left or bottom, 1 right or top);
// apply sets the layout's scale and offset so the element lands there
rect_t fit_sublayout_into_area(gui_layout_t *layout, int id, int apply, rect_t area, xy_t align);
rect_t fit_sublayout_into_layout_rect(gui_layout_t *top, int top_id, gui_layout_t *sub, int sub_id, xy_t align);
xy_t fit_area_into_layout_rect(gui_layout_t *layout, int id, double *scale, xy_t align, rect_t area);	// the offset, the scale in *scale

// Element editing
// Creates an element at *id, or at a free ID written back when *id is taken, and parses lines into it
void gui_layout_add_elem(gui_layout_t *layout, int *id, const char *const *lines, int count);
void gui_layout_duplicate_elem(gui_layout_t *layout, int src_id, int new_id);	// an independent copy
void gui_round_elem_posdim(gui_layout_t *layout, int id, double steps);	// to multiples of 1/steps

// Element properties
void gui_set_control_label(const char *label, gui_layout_t *layout, int id);
void gui_printf_to_label(gui_layout_t *layout, int id, int append, const char *fmt, ...) __attribute__((format(printf, 4, 5)));
int print_to_layout_label(gui_layout_t *layout, int id, const char *fmt, ...) __attribute__((format(printf, 3, 4)));
void gui_set_control_colour(lrgb_t colour, gui_layout_t *layout, int id);
int print_to_layout_textedit(gui_layout_t *layout, int id, int clear_undo, const char *fmt, ...) __attribute__((format(printf, 4, 5)));
int print_to_layout_textedit_append(gui_layout_t *layout, int id, int clear_undo, const char *fmt, ...) __attribute__((format(printf, 4, 5)));
// The data of text edit, knob and select menu elements; NULL or -1 for an element of another type
textedit_t *get_textedit_fromlayout(gui_layout_t *layout, int id);
char *get_textedit_string_fromlayout(gui_layout_t *layout, int id);
void set_cur_textedit_fromlayout(gui_layout_t *layout, int id);	// gives it the keyboard focus
knob_t *get_knob_data_fromlayout(gui_layout_t *layout, int id);
void set_knob_circularity_fromlayout(int circular, gui_layout_t *layout, int id);
void gui_layout_selmenu_set_open(int open, gui_layout_t *layout, int id);
void gui_layout_selmenu_set_count(int count, gui_layout_t *layout, int id);
void gui_layout_selmenu_set_entry_id(int entry, gui_layout_t *layout, int id);
int get_selmenu_selid_fromlayout(gui_layout_t *layout, int id);
