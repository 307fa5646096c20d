/*
 * Runs and draws the controls of a layout by element ID, taking colour, label and usually the box
 * from the element. The usual path is a call of ctrl_fromlayout_resizing with 1, which checks the
 * element and in edit mode runs the overlay that selects or resizes it, then the control itself,
 * then a call with 2, which gives the mouse back to the overlay. The two calls must enclose one
 * control at a time, because the mouse identity is kept in a single static. Elements the program
 * left unused can be drawn in a default form or turned into source text.
 */
#include "support/gui/layout_controls.h"
#include "support/gui/button.h"
#include "support/gui/invisible_button.h"
#include "support/gui/selectmenu.h"
#include "support/gui/knob.h"
#include "support/gui/textbox.h"
#include "support/gui/drawing_elements.h"
#include "support/gui/mouse.h"
#include "support/gui/zoom.h"
#include "support/graphics/framebuffer.h"
#include "support/graphics/drawpolygon.h"
#include "support/graphics/drawing_dispatch.h"	// draw_rect_full, draw_black_rect
#include "support/text/string.h"
#include <cstdlib>
#include <cstring>

// The mouse's control identity as it was after the edit overlay, put back after
// the control ran so that in edit mode the mouse stays with the overlay
static ctrl_id_t saved_identity;

// Turns the edited element's new world box back into its position and size
static void layout_elem_take_box(gui_layout_t *layout, int id, rect_t b)
{
	// Inverts the placing of a box: the size is the difference of the corners, and the position is
	// the lower corner plus off times the size, less the link position. A box from (2, 1) to (6,
	// 3) in layout units with off (0.5, 0.5) and link position (0, 0) gives dim (4, 2) and pos (4,
	// 2).
	layout_elem_t *e = &layout->elem[id];
	xy_t *dimp = get_elem_posdim_ptr(layout, id, 1), *posp = get_elem_posdim_ptr(layout, id, 0);
	if (dimp == NULL || posp == NULL || !(layout->scale != 0.))	// bound to an unset value: nowhere to write
		return;
	rect_t l = offset_scale_inv_rect(b, layout->offset, layout->scale);
	xy_t dim = sub_xy(l.p1, l.p0);
	*dimp = dim;
	*posp = sub_xy(add_xy(l.p0, mul_xy(e->off, dim)), gui_layout_get_link_pos(layout, id));
}

static void layout_edit_overlay(gui_layout_t *layout, int id)
{
	layout_elem_t *e = &layout->elem[id];
	// The box is taken without a drawing offset because layout_elem_take_box writes the changed
	// box back, and an offset would end up in the stored position.
	rect_t b = gui_layout_elem_comp_area_os(layout, id, xy(0., 0.));
	if (layout->sel_id == id)
	{
		if (ctrl_resizing_rect(&e->resize, &b))
			layout_elem_take_box(layout, id, b);
	}
	else if (ctrl_button_invis(NULL, b))
		layout->sel_id = id;
}

// The gate around each control: flag 1 goes before it and flag 2 after it. It returns 1 when the
// control must be skipped, for a NULL layout, a bad ID or missing control data; a caller that gets
// 1 returns without the second call.
int ctrl_fromlayout_resizing(gui_layout_t *layout, int id, int flags)
{
	if (layout == NULL)
		return 1;
	ctrl_id_t *ident = view_mouse().ctrl_id;
	if (flags & 1)
	{
		if (check_elem_id_validity(layout, id, 1) == 0)
			return 1;
		layout_elem_t *e = &layout->elem[id];
		// These three types have their data cast and used by the control, and data is NULL when
		// its allocation failed.
		if ((e->type == layout_type_knob || e->type == layout_type_textedit || e->type == layout_type_selmenu) && e->data == NULL)
			return 1;
		if (layout->edit_on)
		{
			layout_edit_overlay(layout, id);
			if (ident)
				saved_identity = *ident;
		}
	}
	// The control may have changed the mouse's identity since the overlay ran, so the copy made in
	// the first call is put back. An early return between the two calls must still come through
	// here.
	if ((flags & 2) && layout->edit_on && ident)
		*ident = saved_identity;
	return 0;
}

// The element's world box moved by offset; the gate has checked the ID
static rect_t elem_box(gui_layout_t *layout, int id, xy_t offset)
{
	return gui_layout_elem_comp_area_os(layout, id, offset);
}

// The box in window pixels, and the soft ramp of its smaller pixel side
static rect_t box_to_pixels(rect_t box, double *ramp)
{
	rect_t p = to_screen_coord_rect(zc, box);
	if (ramp)
		*ramp = intensity_scaling(rect_min_side(p), 24.);
	return p;
}

static const char *elem_label(gui_layout_t *layout, int id)
{
	return layout->elem[id].label ? layout->elem[id].label : "";
}

int ctrl_button_fromlayout_offset(gui_layout_t *layout, int id, xy_t offset)
{
	if (ctrl_fromlayout_resizing(layout, id, 1))
		return 0;
	// The offset moves this one drawing and leaves the stored position as it is, so one element
	// can serve several buttons, such as one for each row of a list.
	layout_elem_t *e = &layout->elem[id];
	ctrl_button_state_t s = ctrl_button_chamf_state(elem_label(layout, id), e->colour, elem_box(layout, id, offset));
	ctrl_fromlayout_resizing(layout, id, 2);
	return s.released;
}

int ctrl_button_fromlayout(gui_layout_t *layout, int id)
{
	return ctrl_button_fromlayout_offset(layout, id, xy(0., 0.));
}

int ctrl_button_invis_fromlayout_offset(ctrl_button_state_t *state, gui_layout_t *layout, int id, xy_t offset)
{
	if (ctrl_fromlayout_resizing(layout, id, 1))
		return 0;
	int ret = ctrl_button_invis(state, elem_box(layout, id, offset));
	ctrl_fromlayout_resizing(layout, id, 2);
	return ret;
}

int ctrl_checkbox_fromlayout(int *state, gui_layout_t *layout, int id)
{
	if (ctrl_fromlayout_resizing(layout, id, 1))
		return 0;
	int ret = ctrl_checkbox(state, elem_label(layout, id), layout->elem[id].colour, elem_box(layout, id, xy(0., 0.)));
	ctrl_fromlayout_resizing(layout, id, 2);
	return ret;
}

int ctrl_radio_fromlayout_offset(int *state, gui_layout_t *layout, int id, int k, xy_t offset)
{
	if (ctrl_fromlayout_resizing(layout, id, 1))
		return 0;
	// The state holds id + k of the chosen button, so one element can stand for a whole row: with
	// id 40 and k 2 a click stores 42. Within a group these sums must differ, as id 40 with k 1
	// and id 41 with k 0 would both be 41.
	int selected = state && *state == id + k;
	int ret = ctrl_radio(selected, elem_label(layout, id), layout->elem[id].colour, elem_box(layout, id, offset));
	if (ret && state)
		*state = id + k;
	ctrl_fromlayout_resizing(layout, id, 2);
	return ret;
}

int ctrl_radio_fromlayout(int *state, gui_layout_t *layout, int id)
{
	return ctrl_radio_fromlayout_offset(state, layout, id, 0, xy(0., 0.));
}

int ctrl_knob_fromlayout(double *value, gui_layout_t *layout, int id)
{
	if (ctrl_fromlayout_resizing(layout, id, 1))
		return 0;
	layout_elem_t *e = &layout->elem[id];
	if (e->type != layout_type_knob)	// only a knob element holds a knob_t
	{
		ctrl_fromlayout_resizing(layout, id, 2);
		return 0;
	}
	int ret = ctrl_knob(value, (knob_t *) e->data, e->colour, elem_box(layout, id, xy(0., 0.)));
	ctrl_fromlayout_resizing(layout, id, 2);
	return ret;
}

int ctrl_textedit_fromlayout_in_rect(gui_layout_t *layout, int id, rect_t box)
{
	if (ctrl_fromlayout_resizing(layout, id, 1))
		return 0;
	layout_elem_t *e = &layout->elem[id];
	if (e->type != layout_type_textedit)	// only a text-edit element holds a textedit_t
	{
		ctrl_fromlayout_resizing(layout, id, 2);
		return 0;
	}
	// The control runs in the caller's box, while the edit overlay in the gate works on the
	// element's own box. The frame drawn afterwards gets a quarter of the ramp's intensity.
	int ret = ctrl_textedit((textedit_t *) e->data, e->colour, box);
	double ramp;
	rect_t p = box_to_pixels(box, &ramp);
	draw_rect(p, drawing_thickness, e->colour, cur_blend, 0.25 * ramp);
	ctrl_fromlayout_resizing(layout, id, 2);
	return ret;
}

int ctrl_textedit_fromlayout(gui_layout_t *layout, int id)
{
	// elem_box reads the element before the gate inside ctrl_textedit_fromlayout_in_rect has
	// checked the ID, so the check has to be made here first. The label and text wrappers below do
	// the same.
	if (check_elem_id_validity(layout, id, 0) == 0)
	{
		ctrl_fromlayout_resizing(layout, id, 1);	// reports the bad ID
		return 0;
	}
	return ctrl_textedit_fromlayout_in_rect(layout, id, elem_box(layout, id, xy(0., 0.)));
}

int ctrl_selmenu_fromlayout(gui_layout_t *layout, int id)
{
	if (ctrl_fromlayout_resizing(layout, id, 1))
		return 0;
	layout_elem_t *e = &layout->elem[id];
	if (e->type != layout_type_selmenu)
	{
		ctrl_fromlayout_resizing(layout, id, 2);
		return 0;
	}
	int ret = ctrl_selectmenu((ctrl_selectmenu_state_t *) e->data, e->colour, elem_box(layout, id, xy(0., 0.)));
	ctrl_fromlayout_resizing(layout, id, 2);
	return ret;
}

void draw_selmenu_entry_fromlayout(int index, const char *label, gui_layout_t *layout, int id)
{
	// Makes its own checks in place of the gate, so drawing the entries of a menu one by one
	// doesn't run the edit overlay for each of them.
	if (check_elem_id_validity(layout, id, 0) == 0)
		return;
	layout_elem_t *e = &layout->elem[id];
	if (e->type != layout_type_selmenu || e->data == NULL)
		return;
	draw_selectmenu_entry((ctrl_selectmenu_state_t *) e->data, e->colour, index, label, elem_box(layout, id, xy(0., 0.)));
}

void draw_label_fromlayout_in_rect(gui_layout_t *layout, int id, int align, rect_t box)
{
	if (ctrl_fromlayout_resizing(layout, id, 1))
		return;
	draw_label(elem_label(layout, id), layout->elem[id].colour, align, box);
	ctrl_fromlayout_resizing(layout, id, 2);
}

void draw_label_fromlayout(gui_layout_t *layout, int id, int align)
{
	if (check_elem_id_validity(layout, id, 0) == 0)
	{
		ctrl_fromlayout_resizing(layout, id, 1);	// reports the bad ID
		return;
	}
	draw_label_fromlayout_in_rect(layout, id, align, elem_box(layout, id, xy(0., 0.)));
}

void draw_text_block_fromlayout_in_rect(gui_layout_t *layout, int id, const char *text, int align, double threshold, rect_t box)
{
	if (ctrl_fromlayout_resizing(layout, id, 1))
		return;
	// The element gives only the colour here; its label isn't drawn, as the text comes from the
	// caller.
	draw_text_block(text, layout->elem[id].colour, align, threshold, box);
	ctrl_fromlayout_resizing(layout, id, 2);
}

void draw_text_block_fromlayout(gui_layout_t *layout, int id, const char *text, int align, double threshold)
{
	if (check_elem_id_validity(layout, id, 0) == 0)
	{
		ctrl_fromlayout_resizing(layout, id, 1);
		return;
	}
	draw_text_block_fromlayout_in_rect(layout, id, text, align, threshold, elem_box(layout, id, xy(0., 0.)));
}

void draw_text_at_scale_fromlayout_in_rect(gui_layout_t *layout, int id, const char *text, int align, double scale, rect_t box)
{
	if (ctrl_fromlayout_resizing(layout, id, 1))
		return;
	draw_text_at_scale(text, layout->elem[id].colour, align, scale, box);
	ctrl_fromlayout_resizing(layout, id, 2);
}

void draw_text_at_scale_fromlayout(gui_layout_t *layout, int id, const char *text, int align, double scale)
{
	if (check_elem_id_validity(layout, id, 0) == 0)
	{
		ctrl_fromlayout_resizing(layout, id, 1);
		return;
	}
	draw_text_at_scale_fromlayout_in_rect(layout, id, text, align, scale, elem_box(layout, id, xy(0., 0.)));
}

void draw_rect_fromlayout_blending(int mode, blend_func_t bf, gui_layout_t *layout, int id)
{
	if (ctrl_fromlayout_resizing(layout, id, 1))
		return;
	double ramp;
	rect_t p = box_to_pixels(elem_box(layout, id, xy(0., 0.)), &ramp);
	lrgb_t colour = layout->elem[id].colour;
	// Mode 0 dims a small box by the ramp, while modes 1 and 2 draw at full strength and mode 2
	// takes neither colour nor blend function. Another mode draws nothing, yet the element still
	// passes through the gate.
	if (mode == 0)
		draw_rect(p, drawing_thickness, colour, bf, ramp);
	else if (mode == 1)
		draw_rect_full(p, drawing_thickness, colour, bf, 1.);
	else if (mode == 2)
		draw_black_rect(p, drawing_thickness, 1.);
	ctrl_fromlayout_resizing(layout, id, 2);
}

void draw_rect_fromlayout(int mode, gui_layout_t *layout, int id)
{
	draw_rect_fromlayout_blending(mode, cur_blend, layout, id);
}

// Draws the default form of every element the program's code didn't use
void gui_layout_unimplemented_elems(gui_layout_t *layout)
{
	if (layout == NULL)
		return;
	// Must run after the program's own controls, because an element whose control hasn't run yet
	// still looks unused and would be drawn twice.
	for (size_t i = 0; i < layout->elem_as; i++)
	{
		int id = (int) i;
		layout_elem_t *e = &layout->elem[i];
		if (e->type == 0 || e->used)
			continue;
		switch (e->type)
		{
			case layout_type_label:
				draw_label_fromlayout_in_rect(layout, id, 8, elem_box(layout, id, xy(0., 0.)));
				break;
			case layout_type_rect:
			case layout_type_textedit:
				draw_rect_fromlayout_blending(1, blend_add, layout, id);
				break;
			case layout_type_button:
				ctrl_button_fromlayout_offset(layout, id, xy(0., 0.));
				break;
			case layout_type_checkbox:
				ctrl_checkbox_fromlayout(NULL, layout, id);
				break;
			case layout_type_radio:
				ctrl_radio_fromlayout_offset(NULL, layout, id, 0, xy(0., 0.));
				break;
			case layout_type_knob:
				ctrl_knob_fromlayout(NULL, layout, id);
				break;
			case layout_type_selmenu:
				ctrl_selmenu_fromlayout(layout, id);
				break;
			default:
				break;
		}
		// The functions above mark the element as used through the gate. Clearing the mark keeps
		// it among the unused ones, so it is drawn again in the next frame and
		// gui_layout_make_code_for_unimp_elem still finds it.
		e->used = 0;
	}
}

char *gui_layout_make_code_for_unimp_elem(gui_layout_t *layout)
{
	// Builds one piece of C++ source for each unused element, with a literal variable name layout
	// and the element's ID filled in. The result is NULL when no piece was written; otherwise the
	// string belongs to the caller.
	if (layout == NULL)
		return NULL;
	char *s = NULL;
	size_t as = 0;
	for (size_t i = 0; i < layout->elem_as; i++)
	{
		layout_elem_t *e = &layout->elem[i];
		int d = (int) i;
		if (e->type == 0 || e->used)
			continue;
		switch (e->type)
		{
			case layout_type_label:
				sprintf_realloc(&s, &as, 1, "\tdraw_label_fromlayout(&layout, %d, ALIG_LEFT | MONODIGITS);\n", d);
				break;
			case layout_type_rect:
				sprintf_realloc(&s, &as, 1, "\tdraw_rect_fromlayout(1, &layout, %d);\n", d);
				break;
			case layout_type_button:
				sprintf_realloc(&s, &as, 1, "\tif (ctrl_button_fromlayout(&layout, %d))\n\t{\n\t}\n", d);
				break;
			case layout_type_checkbox:
				sprintf_realloc(&s, &as, 1, "\tstatic int state=0;\n\tctrl_checkbox_fromlayout(&state, &layout, %d);\n", d);
				break;
			case layout_type_radio:
				sprintf_realloc(&s, &as, 1, "\tctrl_radio_fromlayout(&state, &layout, %d);\n", d);
				break;
			case layout_type_knob:
				sprintf_realloc(&s, &as, 1, "\tstatic double value=NAN;\n\tctrl_knob_fromlayout(&value, &layout, %d);\n", d);
				break;
			case layout_type_textedit:
				sprintf_realloc(&s, &as, 1, "\tctrl_textedit_fromlayout(&layout, %d);\n", d);
				break;
			case layout_type_selmenu:
				// The ID goes in four times, once for each call in the text. The names count,
				// sel_index, i and menu_label are left for the surrounding program to declare.
				sprintf_realloc(&s, &as, 1, "\tgui_layout_selmenu_set_count(count, &layout, %d);\n\tif (ctrl_selmenu_fromlayout(&layout, %d))\n\t{\n\t\tsel_index = get_selmenu_selid_fromlayout(&layout, %d);\n\t}\n\n\tfor (i=0; i < count; i++)\n\t\tdraw_selmenu_entry_fromlayout(i, menu_label[i], &layout, %d);", d, d, d, d);
				break;
			default:
				break;
		}
	}
	return s;
}
