// layout.h: GUI layouts, the text form of a dialog's elements, and their registry.
// A layout is a list of text lines naming numbered elements (labels, boxes,
// buttons, checkboxes, radio buttons, knobs, text boxes, select menus) with
// their positions, sizes, anchors and links. Numbers are dozenal: "0;6" is one
// half, "1;3" is 1.25 (support/text/parse.h); knob ranges are decimal.
//
//	static gui_layout_t layout;	// zeroed: not parsed yet
//	static const char *const lines[] = { "elem 10", "type button", "label OK", "pos\t0\t0", "dim\t3\t1", "off\t0;6" };
//	gui_layout_init_pos_scale(&layout, 0, pos, scale, xy(0, 0));	// layout_geometry.h
//	make_gui_layout(&layout, lines, 6, "My dialog");	// parses once, registers every frame
//	if (ctrl_button_fromlayout_offset(&layout, 10, xy(0, 0))) ...	// layout_controls.h
//
// Element IDs index the element array directly, so IDs are sparse; a slot of
// type 0 is free. The layout owns the labels and the control data of its
// elements. sprint_gui_layout writes the text back. Main thread only.
#pragma once
#include <cstddef>
#include "support/general/xyz.h"
#include "support/general/int_types.h"
#include "support/graphics/raster.h"
#include "support/gui/drag.h"
#include "support/memory/buffer.h"
#include "support/gui/drawing_elements.h"	// gui_col_def

enum
{
	layout_type_null = 0, layout_type_none, layout_type_label, layout_type_rect, layout_type_button,
	layout_type_checkbox, layout_type_radio, layout_type_knob, layout_type_textedit, layout_type_selmenu,
	layout_type_count
};

#define LAYOUT_MAX_ID 1000000	// element and value IDs run from 0 to this

struct layout_elem_t
{
	int type;		// 0 free, else an index of layout_elem_type_name
	xy_t pos;		// layout units, relative to the link position
	xy_t dim;		// width and height in layout units
	xy_t off;		// fraction of the box left of and below pos: (0;6, 0;6) centres it
	char *label;		// owned, NUL-terminated
	size_t label_as;	// bytes allocated for label
	lrgb_t colour;
	void *data;		// knob_t for a knob, textedit_t for a text edit, ctrl_selectmenu_state_t for a select menu, else NULL
	ctrl_resize_rect_t resize;	// the editor's resizing handles
	int label_set;		// a label line set the label (the writer writes it back)
	int label_alloc_set;	// a label_alloc line reserved room
	int fmt_set;		// a knob line gave a format
	int pos_vid;		// value ID replacing pos, -1 none
	int dim_vid;		// value ID replacing dim, -1 none
	int used;		// the program's code ran this element's control (check_elem_id_validity)
	int link_id;		// element whose position pos is relative to, -1 none
	xy_t link_anchor;	// per axis the fraction of the linked box used instead of its position, NaN none
	char link_letters[3];	// the two anchor letters as written
};

// A shared value that elements may use as their position or size
struct layout_value_t
{
	double x, y;
	int set;		// defined by a v line
	int has_y;		// the v line gave two numbers
};

struct gui_layout_t
{
	int init;		// parsed; make_gui_layout doesn't parse again while set
	int edit_on;		// the layout editor edits this layout
	int sel_id;		// element selected in the editor, -1 none
	int cur_elem_id;	// element that element lines apply to
	size_t elem_as;		// element slots; valid IDs are below this
	layout_elem_t *elem;
	xy_t offset;		// world position of the layout's origin
	double scale;		// world units per layout unit
	layout_value_t *value;
	int value_as;
};

struct layout_reg_entry_t
{
	char name[64];
	gui_layout_t *layout;
};

// The layouts offered in the frame of the last reset and the next one, for the layout editor
struct layout_reg_t
{
	layout_reg_entry_t *entries;
	gui_layout_t *edited;	// the layout the editor edits, NULL none
	int entry_as;
	int count;
	int edited_index;	// index of the entry of edited
	int64 reset_frame;	// fb's frame count at the last reset
};

extern layout_reg_t layout_reg;
extern const char *const layout_elem_type_name[layout_type_count];	// "(null)", "none", "label", ... "selmenu"

// Parses the lines unless the layout is already parsed, then offers it to the registry
void make_gui_layout(gui_layout_t *layout, const char *const *lines, int count, const char *name);
// Parses lines into the layout, stopping at the first line it can't take
// (reported); 1 when every line was taken
int gui_layout_parse_lines(gui_layout_t *layout, const char *const *lines, int count);
// Replaces *text (grown with sprintf_realloc) with the layout's text
void sprint_gui_layout(gui_layout_t *layout, char **text, size_t *text_as);
void free_layout_elem(layout_elem_t *e);	// frees label and control data and zeroes the slot
void free_gui_layout(gui_layout_t *layout);	// everything, and zeroes the record (it may be parsed again)

void gui_layout_registry_add(gui_layout_t *layout, const char *name);
void gui_layout_registry_reset();
// Sets range, default, mapping and format of knob element id from "min default max [function [format]]"
void gui_parse_knob_data_string(gui_layout_t *layout, int id, const char *text, buffer_t *log);

// 1 when fmt prints one double and nothing else (literal text and "%%" aside):
// a layout's knob format is handed to printf, so no other conversion may pass
int knob_format_is_safe(const char *fmt);
