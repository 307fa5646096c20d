// layout_editor.cpp: the layout editor's toolbar and markup windows.
#include "support/gui/layout_editor.h"
#include "support/gui/layout_controls.h"
#include "support/gui/layout_geometry.h"
#include "support/gui/layout_toolbar.h"
#include "support/gui/floating_window.h"
#include "support/gui/textedit.h"
#include "support/gui/window_manager.h"
#include "support/gui/mouse.h"
#include "support/gui/knob.h"
#include "support/gui/drawing_elements.h"
#include "support/graphics/framebuffer.h"
#include "support/graphics/blending.h"
#include "support/graphics/colour.h"
#include "support/vector_type/insert_rect.h"
#include "support/text/format.h"
#include <SDL2/SDL.h>
#include <cmath>
#include <cstdlib>
#include <cstring>

// The markup text box: element 80 of the markup window's layout
void gui_layout_markup_window(int *te_ret, gui_layout_t **layout_out)
{
	static gui_layout_t layout;
	static const char *const lines[] = {
		"elem 0", "type rect", "label Markup", "pos\t0\t0", "dim\t5;6\t8;9", "off\t0\t1",
		"elem 80", "type textedit", "pos\t0;3\t-0;9", "dim\t5\t7;9", "off\t0\t1",
	};
	static flwindow_t window;
	make_gui_layout(&layout, lines, sizeof lines / sizeof *lines, "Layout markup");
	if (layout.scale == 0.)
		layout.scale = 1.;
	if (layout_out)
		*layout_out = &layout;
	if (mouse.minimised > 0)
		return;
	flwindow_init_defaults(&window);
	window.shadow = 0.47;
	window.bg_intensity = 0.94;
	draw_dialog_window_fromlayout(&window, cur_wind_on, &cur_parent_area, &layout, 0);
	textedit_t *te = get_textedit_fromlayout(&layout, 80);
	if (te)
	{
		te->multiline = 1;
		te->zoomable = 1;
		te->default_view_scale = 180.;
	}
	int ret = ctrl_textedit_fromlayout(&layout, 80);
	if (te_ret)
		*te_ret = ret;
}

// A numeric field of the selected element in text edit id; Return sets *field
static void elem_te_val(gui_layout_t *layout, int id, gui_layout_t *edited, int *field, int refresh)
{
	textedit_t *te = get_textedit_fromlayout(layout, id);
	if (te == NULL)
		return;
	te->multiline = 0;
	int valid = layout_toolbar_has_selection(edited) && field;
	if (refresh)
	{
		if (valid)
			print_to_layout_textedit(layout, id, 1, "%d", *field);
		else
			print_to_layout_textedit(layout, id, 1, "%s", "");
	}
	if (ctrl_textedit_fromlayout(layout, id) == 1 && valid && te->string)
	{
		// strtol and a clamp in place of atoi: atoi of a number past an int
		// is undefined, and an ID below -1 (none) or past the largest one
		// names no element or value
		long v = strtol(te->string, NULL, 10);
		*field = v < -1 ? -1 : v > LAYOUT_MAX_ID ? LAYOUT_MAX_ID : (int) v;
	}
}

// The toolbar's own layout: a column of sections under the title, each row a
// label on the left and its field on the right; the markup window's area (80)
// lies beside the anchor buttons. The toolbar can edit this layout too.
static gui_layout_t toolbar_layout;
static const char *const toolbar_lines[] = {
	// shared values that an element can bind its position or size to (Pos v#, Dim v#)
	"v 1\t0;0;6\t0;4;6", "v 2\t1;10\t0;4", "v 3\t0\t-0;8", "v 4\t2\t0;6", "v 5\t0\t-0;7", "v 6\t2;4\t0;1", "v 7\t0;4;6\t0;0;11",
	"elem 0", "type rect", "label GUI Layout Editor", "pos\t0\t-0;6", "dim\t2;4\t12;11", "off\t0;6\t1",
	"elem 120", "type selmenu", "pos\t0\t-1;6;6", "dim\t2\t0;3;6", "off\t0;6\t1",
	"elem 121", "type label", "label Layout selection", "link_pos_id 120", "pos\t0\t0;4", "dim\t2\t0;3", "off\t0;6\t1",
	"elem 20", "type textedit", "pos\t0\t-2", "dim\t1\t0;3", "off\t0\t1",
	"elem 21", "type label", "label Sel ID", "link_pos_id 20", "pos\t-1\t0", "dim\t0;11\t0;3", "off\t0\t1",
	"elem 22", "type textedit", "link_pos_id 20", "pos\t0\t-0;4", "dim\t1\t0;3", "off\t0\t1",
	"elem 23", "type label", "label Elem ID", "link_pos_id 22", "pos\t-1\t0", "dim\t0;11\t0;3", "off\t0\t1",
	"elem 40", "type rect", "pos\t0\t-2;9", "dim\t2;2\t0;10", "off\t0;6\t1",
	"elem 50", "type selmenu", "link_pos_id 40.lt", "pos\t0;1\t-0;5", "dim\t2\t0;3", "off\t0\t1",
	"elem 41", "type label", "label Create", "link_pos_id 50", "pos\t0\t0;4", "dim\t2\t0;3", "off\t0\t1",
	"elem 60", "type rect", "link_pos_id 40", "pos\t0\t-1", "dim\t2;2\t1;3", "off\t0;6\t1",
	"elem 62", "type button", "label Duplicate", "link_pos_id 60.lt", "pos\t0;1\t-0;5", "dim\t0;11\t0;3", "off\t0\t1",
	"elem 61", "type label", "label Edit", "link_pos_id 62", "pos\t0\t0;4", "dim\t2\t0;3", "off\t0\t1",
	"elem 63", "type button", "label Delete", "link_pos_id 62", "pos\t1;1\t0", "dim\t0;11\t0;3", "off\t0\t1",
	"elem 64", "type button", "label Round pos/dim to _;__;\uE01C\U000E0100", "link_pos_id 63", "pos\t-1;1\t-0;4", "dim\t2\t0;3", "off\t0\t1",
	"elem 31", "type textedit", "link_pos_id 64", "pos\t1\t-0;7", "dim\t1\t0;3", "off\t0\t1",
	"elem 30", "type label", "label Label", "link_pos_id 31", "pos\t-1\t0", "dim\t0;11\t0;3", "off\t0\t1",
	"elem 70", "type textedit", "link_pos_id 31", "pos\t0\t-0;4", "dim\t1\t0;3", "off\t0\t1",
	"elem 71", "type label", "label Linked pos ID", "link_pos_id 70", "pos\t-1\t0", "dim\t0;11\t0;3", "off\t0\t1",
	"elem 72", "type textedit", "link_pos_id 70", "pos\t0\t-0;4", "dim\t1\t0;3", "off\t0\t1",
	"elem 73", "type label", "label Pos v#", "link_pos_id 72", "pos\t-1\t0", "dim\t0;11\t0;3", "off\t0\t1",
	"elem 74", "type textedit", "link_pos_id 72", "pos\t0\t-0;4", "dim\t1\t0;3", "off\t0\t1",
	"elem 75", "type label", "label Dim v#", "link_pos_id 74", "pos\t-1\t0", "dim\t0;11\t0;3", "off\t0\t1",
	"elem 107", "type radio", "label X 0 | Y 1", "link_pos_id 70", "pos\t-1\t-1;4", "dim\t0;8\t0;3", "off\t0\t1",
	"elem 100", "type label", "label Position offset", "link_pos_id 107", "pos\t0\t0;4", "dim\t2\t0;3", "off\t0\t1",
	"elem 108", "type radio", "label X \xc2\xbd | Y 1", "link_pos_id 107", "pos\t0;8\t0", "dim\t0;8\t0;3", "off\t0\t1",
	"elem 109", "type radio", "label X 1 | Y 1", "link_pos_id 108", "pos\t0;8\t0", "dim\t0;8\t0;3", "off\t0\t1",
	"elem 104", "type radio", "label X 0 | Y \xc2\xbd", "link_pos_id 107", "pos\t0\t-0;4", "dim\t0;8\t0;3", "off\t0\t1",
	"elem 105", "type radio", "label X \xc2\xbd | Y \xc2\xbd", "link_pos_id 104", "pos\t0;8\t0", "dim\t0;8\t0;3", "off\t0\t1",
	"elem 106", "type radio", "label X 1 | Y \xc2\xbd", "link_pos_id 105", "pos\t0;8\t0", "dim\t0;8\t0;3", "off\t0\t1",
	"elem 101", "type radio", "label X 0 | Y 0", "link_pos_id 104", "pos\t0\t-0;4", "dim\t0;8\t0;3", "off\t0\t1",
	"elem 102", "type radio", "label X \xc2\xbd | Y 0", "link_pos_id 101", "pos\t0;8\t0", "dim\t0;8\t0;3", "off\t0\t1",
	"elem 103", "type radio", "label X 1 | Y 0", "link_pos_id 102", "pos\t0;8\t0", "dim\t0;8\t0;3", "off\t0\t1",
	"elem 110", "type checkbox", "label Keep the same on-screen position", "link_pos_id 100", "pos\t0\t-1;4", "dim\t2\t0;3", "off\t0\t1",
	"elem 80", "type none", "link_pos_id 101", "pos\t2;4\t-0;3", "dim\t5;6\t7;2", "off\t0\t0",
	"elem 81", "type label", "label Markup", "link_pos_id 80", "pos\t-2;4\t-0;7", "dim\t2\t0;3", "off\t0\t1",
	"elem 82", "type button", "label Generate markup", "link_pos_id 80", "pos\t-2;4\t-0;11", "dim\t0;11\t0;3", "off\t0\t1",
	"elem 84", "type button", "label Apply markup", "link_pos_id 80", "pos\t-1;3\t-0;11", "dim\t0;11\t0;3", "off\t0\t1",
	"elem 85", "type checkbox", "label Generate markup continuously", "link_pos_id 80", "pos\t-2;4\t-1;3", "dim\t2\t0;3", "off\t0\t1",
	"elem 83", "type button", "label Copy C literal to clipboard", "link_pos_id 80", "pos\t-2;4\t-1;7", "dim\t2\t0;3", "off\t0\t1",
	"elem 86", "type label", "label Line breaks at:", "link_pos_id 83", "pos\t0\t-0;4", "dim\t2\t0;3", "off\t0\t1",
	"elem 87", "type radio", "label Every line", "link_pos_id 83", "pos\t0\t-0;8", "dim\t0;8\t0;3", "off\t0\t1",
	"elem 88", "type radio", "label Every paragraph", "link_pos_id 87", "pos\t0;8\t0", "dim\t0;8\t0;3", "off\t0\t1",
	"elem 89", "type radio", "label No breaks", "link_pos_id 88", "pos\t0;8\t0", "dim\t0;8\t0;3", "off\t0\t1",
	"elem 90", "type textedit", "link_pos_id 80", "pos\t-2;4\t-2;11", "dim\t2\t2;2", "off\t0\t1",
	"elem 91", "type label", "label C code for unimplemented elems", "link_pos_id 90", "pos\t0\t0;4", "dim\t2\t0;3", "off\t0\t1",
	"elem 92", "type button", "label Generate C code", "link_pos_id 90", "pos\t0\t-2;3", "dim\t2\t0;3", "off\t0\t1",
};

gui_layout_t *gui_layout_edit_toolbar_layout()
{
	return &toolbar_layout;
}

// Grey 393 of 32768: the edited layout's unit grid, faint enough to work over
static const lrgb_t unit_grid_col = {393, 393, 393, 32768};

// The Round button's precision knob, in the gap its label left, grown by half
// its height above and below so the dial is readable beside the text. Nothing
// when the label wasn't drawn (the gap is then unknown).
static void round_prec_knob(double *prec)
{
	static char no_label[] = "";
	static knob_t roundprec_knob = make_knob(no_label, LAYOUT_ROUND_PREC_DEFAULT, knobf_log,
		LAYOUT_ROUND_PREC_MIN, LAYOUT_ROUND_PREC_MAX, "%.0f");
	rect_t r = sort_rect(get_insert_rect_zc(0, zc));
	if (std::isnan(r.p0.x) || std::isnan(r.p1.y))
		return;
	double h = r.p1.y - r.p0.y;
	r.p0.y -= h / 2.;
	r.p1.y += h / 2.;
	ctrl_knob(prec, &roundprec_knob, gui_col_def, r);
}

void gui_layout_edit_toolbar_core(int *toggle, int *te_ret, gui_layout_t **markup_layout)
{
	gui_layout_t &layout = toolbar_layout;
	static flwindow_t window;
	static int sel_id = -1, sel_change, elem_id, elem_id_prev = -1, cont_gen_markup = 1;
	static double rounding_prec_v = NAN;	// the knob shows its default until it is turned
	static gui_layout_t *lp, *sel_lp;	// sel_lp: the layout whose selection sel_id is
	static char *markup;
	static size_t markup_as;

	if (layout.init == 0)
		gui_layout_init_pos_scale(&layout, 0, xy(-16., -16.), 1., xy(0., 0.));
	make_gui_layout(&layout, toolbar_lines, sizeof toolbar_lines / sizeof *toolbar_lines, "Layout editing toolbar");
	// The sections are filled additively in a faint tint of the controls' colour;
	// set every run, as markup applied to this layout brings default colours
	gui_set_control_colour(colour_mul(gui_col_def, 0.08), &layout, 40);
	gui_set_control_colour(colour_mul(gui_col_def, 0.08), &layout, 60);
	if (mouse.minimised > 0)
		return;

	lp = layout_reg.edited;
	// The selection is remembered here only: an action later in the run
	// (Delete, Duplicate, Create) changes lp's selection after the Selected ID
	// and Label fields have run, so it must count as a change in the next run,
	// when those fields show it. The layout is remembered with it, as a layout
	// chosen in the menu may hold the same selection (or none) and would
	// otherwise leave the fields showing the previous layout's element.
	if (lp != sel_lp)
	{
		sel_lp = lp;
		sel_id = -1;
		sel_change = 1;
	}
	if (lp)
	{
		if (toggle && *toggle == 1)
			lp->edit_on ^= 1;
		if (check_elem_id_validity(lp, lp->sel_id, 0) == 0)
			lp->sel_id = -1;
		if (lp->sel_id != sel_id)
		{
			sel_id = lp->sel_id;
			sel_change = 1;
		}
		gui_layout_unimplemented_elems(lp);
		if (lp != &layout)
			draw_unit_grid_col(unit_grid_col, lp->offset, lp->scale);
	}
	flwindow_init_defaults(&window);
	window.default_pinned_scale = 1.3;
	draw_dialog_window_fromlayout(&window, NULL, NULL, &layout, 0);
	// the toolbar's own grid goes over its window, which would hide it
	if (lp == &layout)
		draw_unit_grid_col(unit_grid_col, layout.offset, layout.scale);

	// Selected ID and element ID, both checked when entered
	textedit_t *te = get_textedit_fromlayout(&layout, 20);
	if (te)
		te->multiline = 0;
	if (sel_change)
		print_to_layout_textedit(&layout, 20, 1, "%d", lp ? lp->sel_id : -1);
	if (ctrl_textedit_fromlayout(&layout, 20) == 1 && te && layout_toolbar_typed_sel_id(lp, te->string))
	{
		sel_id = lp->sel_id;
		sel_change = 1;
	}
	te = get_textedit_fromlayout(&layout, 22);
	if (te)
		te->multiline = 0;
	if (elem_id != elem_id_prev)
		print_to_layout_textedit(&layout, 22, 1, "%d", elem_id);
	elem_id_prev = elem_id;
	if (ctrl_textedit_fromlayout(&layout, 22) == 1 && te)
		layout_toolbar_typed_elem_id(te->string, &elem_id);
	draw_label_fromlayout(&layout, 21, 9);
	draw_label_fromlayout(&layout, 23, 9);

	// Label
	te = get_textedit_fromlayout(&layout, 31);
	if (te)
		te->multiline = 0;
	if (sel_change && !(lp == &layout && sel_id == 31))
		print_to_layout_textedit(&layout, 31, 1, "%s", layout_toolbar_has_selection(lp) && lp->elem[sel_id].label ? lp->elem[sel_id].label : "");
	if (ctrl_textedit_fromlayout(&layout, 31) == 1 && te)
		layout_toolbar_set_label(lp, te->string);
	draw_label_fromlayout(&layout, 30, 9);

	// The two sections, then their actions: each leaves a valid selection or none
	draw_rect_fromlayout_blending(1, blend_add, &layout, 40);
	draw_rect_fromlayout_blending(1, blend_add, &layout, 60);
	draw_label_fromlayout(&layout, 41, 9);
	draw_label_fromlayout(&layout, 61, 9);
	if (ctrl_button_fromlayout(&layout, 62))
		layout_toolbar_duplicate_selected(lp, elem_id);
	if (ctrl_button_fromlayout(&layout, 63))
		layout_toolbar_delete_selected(lp);
	// The Round button's label leaves a gap (insert rect 0) for its precision knob
	reset_insert_rect_array();
	if (ctrl_button_fromlayout(&layout, 64))
		layout_toolbar_round_selected(lp, rounding_prec_v);
	round_prec_knob(&rounding_prec_v);

	// Link and value IDs of the selected element
	layout_elem_t *e = layout_toolbar_has_selection(lp) ? &lp->elem[lp->sel_id] : NULL;
	elem_te_val(&layout, 70, lp, e ? &e->link_id : NULL, sel_change);
	elem_te_val(&layout, 72, lp, e ? &e->pos_vid : NULL, sel_change);
	elem_te_val(&layout, 74, lp, e ? &e->dim_vid : NULL, sel_change);
	draw_label_fromlayout(&layout, 71, 9);
	draw_label_fromlayout(&layout, 73, 9);
	draw_label_fromlayout(&layout, 75, 9);

	// Anchor of the selected element
	static int offset_radio = -1, keep_screen_pos, breaks_radio = 88;
	if (sel_change)
		offset_radio = layout_toolbar_anchor_radio(lp);
	draw_label_fromlayout(&layout, 100, 9);
	for (int i = 0; i < 9; i++)
		if (ctrl_radio_fromlayout(&offset_radio, &layout, 101 + i))
			layout_toolbar_set_anchor(lp, i, keep_screen_pos);
	ctrl_checkbox_fromlayout(&keep_screen_pos, &layout, 110);

	// Create: the element types from "none" to "selmenu"
	gui_layout_selmenu_set_count(layout_type_count - 1, &layout, 50);
	if (ctrl_selmenu_fromlayout(&layout, 50))
		layout_toolbar_create(lp, get_selmenu_selid_fromlayout(&layout, 50) + 1, &elem_id);
	for (int t = 1; t < layout_type_count; t++)
		draw_selmenu_entry_fromlayout(t - 1, layout_elem_type_name[t], &layout, 50);

	// The markup window sits in element 80's box while attached
	window_set_parent_area((window_func_t) gui_layout_markup_window, NULL, gui_layout_elem_comp_area_os(&layout, 80, xy(0., 0.)));
	gui_layout_t *ml = markup_layout ? *markup_layout : NULL;
	textedit_t *mte = ml ? get_textedit_fromlayout(ml, 80) : NULL;
	draw_label_fromlayout(&layout, 81, 9);
	int gen = ctrl_button_fromlayout(&layout, 82);
	ctrl_checkbox_fromlayout(&cont_gen_markup, &layout, 85);
	if (lp && mte && (gen || (cont_gen_markup && mouse.lmb <= 0 && cur_textedit != mte && te_ret && *te_ret == 0)))
	{
		sprint_gui_layout(lp, &markup, &markup_as);
		if (markup && (mte->string == NULL || strcmp(mte->string, markup) != 0))
			textedit_set_new_text(mte, markup);
	}
	// Line breaks of the C literal
	draw_label_fromlayout(&layout, 86, 9);
	for (int i = 87; i <= 89; i++)
		ctrl_radio_fromlayout(&breaks_radio, &layout, i);
	if (ctrl_button_fromlayout(&layout, 83) && mte && mte->string)
	{
		char *lit = text_to_multiline_c_literal(mte->string, breaks_radio - 87);
		if (lit)
			SDL_SetClipboardText(lit);
		free(lit);
	}

	// Code templates for the elements the program doesn't draw
	textedit_t *cte = get_textedit_fromlayout(&layout, 90);
	if (cte)
		cte->max_scale = 1. / 6.;
	draw_label_fromlayout(&layout, 91, 9);
	if (ctrl_button_fromlayout(&layout, 92))
	{
		char *code = lp ? gui_layout_make_code_for_unimp_elem(lp) : NULL;
		print_to_layout_textedit(&layout, 90, 1, "%s", code ? code : "");
		free(code);
	}
	ctrl_textedit_fromlayout(&layout, 90);

	sel_change = 0;
	int apply = ctrl_button_fromlayout(&layout, 84);
	if (lp && mte && mte->string && (apply || (cont_gen_markup && te_ret && *te_ret == 2)))
		if (layout_toolbar_apply_markup(lp, mte->string))
			sel_change = 1;

	// Layout selection: the layouts offered in the last frame, "(none)" first
	draw_label_fromlayout(&layout, 121, 9);
	gui_layout_selmenu_set_count(layout_reg.count, &layout, 120);
	if (ctrl_selmenu_fromlayout(&layout, 120) && layout_reg.count > 0)
	{
		int k = get_selmenu_selid_fromlayout(&layout, 120);
		k = ((k % layout_reg.count) + layout_reg.count) % layout_reg.count;
		layout_reg.edited = layout_reg.entries[k].layout;
	}
	for (int i = 0; i < layout_reg.count; i++)
		draw_selmenu_entry_fromlayout(i, layout_reg.entries[i].name, &layout, 120);

	gui_layout_registry_reset();
	gui_layout_registry_add(NULL, "(none)");
}


void gui_layout_edit_toolbar(int toggle_edit)
{
	static int toggle_edit_on_copy, markup_window_detached, markup_te_ret;
	static gui_layout_t *markup_layout;
	toggle_edit_on_copy = toggle_edit;
	window_register(1, (window_func_t) gui_layout_markup_window, NULL, &markup_window_detached, 2,
		rect(xy(NAN, NAN), xy(NAN, NAN)), &markup_te_ret, &markup_layout);
	window_set_parent((window_func_t) gui_layout_markup_window, NULL, (window_func_t) gui_layout_edit_toolbar_core, NULL);
	window_register(1, (window_func_t) gui_layout_edit_toolbar_core, NULL, NULL, 3,
		rect(xy(0., 0.), xy(0., 0.)), &toggle_edit_on_copy, &markup_te_ret, &markup_layout);
}
