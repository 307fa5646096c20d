// dialog_look.cpp: see dialog_look.h
#include "app/gui/dialog_look.h"
#include "app/gui/dialog_console.h"
#include "app/gui/dialog_about.h"
#include "app/gui/dialog_audio.h"
#include "app/gui/dialog_crop_duration.h"
#include "app/gui/dialog_import.h"
#include "app/gui/dialog_geometry.h"
#include "app/gui/dialog_new_file.h"
#include "app/gui/dialog_save.h"
#include "app/gui/key_flags.h"
#include "support/graphics/colour.h"
#include "support/graphics/colour_spaces.h"
#include "support/gui/drawing_elements.h"
#include "support/gui/floating_window.h"
#include "support/gui/layout.h"
#include "support/gui/layout_geometry.h"
#include "support/gui/textedit.h"
#include "support/gui/window_manager.h"
#include <cmath>
#include <cstdio>

// Gives the dialogs a common look and runs them once a frame. dialogs_frame copies the open state
// of each dialog from its shared slot into a plain flag, hands the open windows to window_manager
// to draw, then passes closings back to the slots. A window function starts with
// dialog_frame_begin, which places and parses its layout and draws its frame, and can end itself
// with dialog_close. dialog_layout_check stands apart: it tests a layout's text without drawing.
void draw_dialog_window_fromlayout_miravolantex(flwindow_t *w, int *on, gui_layout_t *layout, int id, double title_ratio)
{
	// The look is set only while init is 0, so a different title_ratio passed later does not reach
	// a window already set up. title_col is mixed from body_col, which therefore comes first.
	if (w->init == 0)
	{
		flwindow_init_defaults(w);
		w->no_pin = 1;
		w->title_ratio = title_ratio;
		w->shadow = 0.85;
		w->body_col = make_colour_hsl_l(1, 0, 240., 1., 0.002);
		w->title_col = colour_mul(add_lrgb(gui_col_def, w->body_col), 0.6666666666666666);
		w->outline_col = make_grey_l(0.);
	}
	draw_dialog_window_fromlayout(w, on, NULL, layout, id);
	dialog_geometry_frame(layout);	// placed for this frame: where a test clicks
}

// The frame gets cur_wind_on as its open flag, so this belongs in a window function that the
// window manager is running.
void dialog_frame_begin(flwindow_t *w, gui_layout_t *layout, const char **lines, int count, const char *name,
	int force, xy_t pos, double scale, xy_t offset, double title_ratio, int *dialogs_drew)
{
	gui_layout_init_pos_scale(layout, force, pos, scale, offset);
	make_gui_layout(layout, lines, count, name);
	*dialogs_drew = 1;
	draw_dialog_window_fromlayout_miravolantex(w, cur_wind_on, layout, 0, title_ratio);
}

void dialog_edit_grid(gui_layout_t *layout)
{
	if (layout_reg.edited == layout)
		draw_unit_grid_col(colour_mul(gui_col_def, 0.25), layout->offset, layout->scale);
}

// The value 2 in the open flag marks a first run. The answer is 0 when there is no current window.
int dialog_first_run()
{
	return cur_wind_on && *cur_wind_on == 2;
}

// Clears only the plain flag; dialog_on_give carries the closing to the slot once window_manager
// has returned.
void dialog_close()
{
	if (cur_wind_on)
		*cur_wind_on = 0;
}

// Returns 1 when the lines parse whole and each listed element exists with its type. The first
// mismatch clears ok, which ends the loop, so one call reports at most one fault.
int dialog_layout_check(const char **lines, int count, const dialog_elem_t *elems, int elem_count, const char *name)
{
	gui_layout_t layout{};
	int ok = gui_layout_parse_lines(&layout, lines, count);
	if (ok == 0)
		fprintf(stderr, "The layout \"%s\" doesn't parse whole\n", name);
	for (int i = 0; ok && i < elem_count; i++)
	{
		int id = elems[i].id;
		// The id is tested first because the type is read from layout.elem[id].
		if (check_elem_id_validity(&layout, id, 0) == 0 || layout.elem[id].type != elems[i].type)
		{
			fprintf(stderr, "The layout \"%s\" has no element %d of type %s\n", name, id,
				elems[i].type >= 0 && elems[i].type < layout_type_count ? layout_elem_type_name[elems[i].type] : "?");
			ok = 0;
		}
	}
	free_gui_layout(&layout);
	return ok;
}

// A slot of 0 closes the window, while a set slot changes the flag only from 0 to 1. With the slot
// at 1 and on at 2, the 2 survives for dialog_first_run.
void dialog_on_take(dialog_on_t *d)
{
	int want = d->slot->load();
	if (want == 0)
		d->on = 0;
	else if (d->on == 0)
		d->on = 1;
	d->was_on = d->on;
}

// Writes only a closing that happened since dialog_on_take. If other code sets the slot while
// was_on is 0, nothing is stored over it and the window opens on the next frame.
void dialog_on_give(dialog_on_t *d)
{
	if (d->was_on && d->on == 0)
		d->slot->store(0);
}

// In the order the windows are registered; later ones open in front
static dialog_on_t dialog_on_open = {&key.open_window_open, 0, 0};
static dialog_on_t dialog_on_console = {&key.console_open, 0, 0};
static dialog_on_t dialog_on_new_file = {&key.new_file_open, 0, 0};
static dialog_on_t dialog_on_save = {&key.save_format_open, 0, 0};
static dialog_on_t dialog_on_about = {&key.about_open, 0, 0};
static dialog_on_t dialog_on_crop = {&key.crop_duration_open, 0, 0};
static dialog_on_t dialog_on_audio_output = {&key.audio_output_open, 0, 0};
static dialog_on_t dialog_on_limiter = {&key.limiter_open, 0, 0};

void dialogs_frame(sound_state_t *s, panel_control_t *ctrl, int *screen_dirty, int *dialogs_drew)
{
	const rect_t no_parent = rect(xy(NAN, NAN), xy(NAN, NAN));
	// the Open window first; a drop opens it and Load closes it: the slot follows at once
	dialog_on_take(&dialog_on_open);
	dialog_import_root(s, ctrl, screen_dirty, &dialog_on_open.on, dialogs_drew);
	dialog_on_open.slot->store(dialog_on_open.on ? 1 : 0);
	dialog_on_take(&dialog_on_console);
	dialog_console_root(s, ctrl, screen_dirty, &dialog_on_console.on, dialogs_drew);
	// F3 toggled the plain flag: the slot follows at once, as others read it
	dialog_on_console.slot->store(dialog_on_console.on ? 1 : 0);

	struct { dialog_on_t *d; window_func_t func; } wins[] = {
		{&dialog_on_new_file, (window_func_t) dialog_new_file},
		{&dialog_on_save, (window_func_t) dialog_save_format_all_types},
		{&dialog_on_about, (window_func_t) dialog_about},
		{&dialog_on_crop, (window_func_t) dialog_crop_duration},
		{&dialog_on_audio_output, (window_func_t) dialog_audio_output},
		{&dialog_on_limiter, (window_func_t) dialog_limiter},
	};
	for (auto &w : wins)
	{
		dialog_on_take(w.d);
		if (w.d->on)
			window_register(1, w.func, NULL, &w.d->on, 4, no_parent, s, ctrl, screen_dirty, dialogs_drew);
	}

	// The window functions run in here and may clear their flags, so the flags are given back and
	// counted only afterwards.
	window_manager();

	dialog_on_give(&dialog_on_open);
	dialog_on_give(&dialog_on_console);
	int any_open = dialog_on_open.on || dialog_on_console.on;
	for (auto &w : wins)
	{
		dialog_on_give(w.d);
		any_open |= w.d->on;
	}
	// A window closed while one of its text edits had the keyboard focus
	// would keep every key from the panel and the menus: with no window open,
	// no edit has it
	if (!any_open)
		cur_textedit = NULL;
}
