// dialog_look.cpp: see dialog_look.h
#include "app/gui/dialogs/dialog_look.h"
#include "app/gui/dialogs/dialog_geometry.h"
#include "support/general/wrappers.h"
#include "support/graphics/colour.h"
#include "support/graphics/colour_spaces.h"
#include "support/graphics/framebuffer.h"
#include "support/gui/drawing_elements.h"
#include "support/gui/floating_window.h"
#include "support/gui/layout.h"
#include "support/gui/layout_geometry.h"
#include "support/gui/textedit.h"
#include "support/gui/window_manager.h"
#include <algorithm>
#include <cmath>
#include <cstdio>

// Where the windows were drawn in this frame and the one before: a window
// opening over another one's title bar steps down and right by its own title
// bar's height until every title shows, so that windows opened one after
// another don't pile up at one place
struct drawn_window_t {
	const gui_layout_t *layout;
	rect_t box;		// the window's box in world units, p0 lower left, p1 upper right
	double title_h;		// its title bar's height, world units
	unsigned frame;		// look_frame when drawn
};
static drawn_window_t drawn_windows[DIALOG_ROWS_MAX * 2];
static unsigned look_frame = 1;	// counted by dialogs_frame

static rect_t window_box(gui_layout_t *layout, int id)
{
	rect_t r = gui_layout_elem_comp_area_os(layout, id, xy(0., 0.));
	return rect(xy(std::min(r.p0.x, r.p1.x), std::min(r.p0.y, r.p1.y)), xy(std::max(r.p0.x, r.p1.x), std::max(r.p0.y, r.p1.y)));
}

// 1 when box covers some of the title bar of a window still shown
static int covers_a_title(const gui_layout_t *layout, rect_t box)
{
	for (const drawn_window_t &d : drawn_windows)
	{
		if (d.layout == NULL || d.layout == layout || d.frame + 1 < look_frame)
			continue;
		const double title_low = d.box.p1.y - d.title_h;
		if (box.p0.x < d.box.p1.x && box.p1.x > d.box.p0.x && box.p0.y < d.box.p1.y && box.p1.y > title_low)
			return 1;
	}
	return 0;
}

static void cascade_window(gui_layout_t *layout, int id, double title_ratio)
{
	const double step = title_ratio * layout->scale;
	if (!(step > 0.))
		return;
	// a bounded walk: a window far above the others stops after a few steps
	int stepped = 0;
	for (int tries = 0; tries < 16 && covers_a_title(layout, window_box(layout, id)); tries++, stepped++)
		layout->offset = add_xy(layout->offset, xy(step, -step));
	// the steps took a tall window past the editor window's bottom, out of
	// reach with its buttons ("Saving Format Selection" over "Create New
	// Project" lost its Proceed button): it is moved back inside, even if
	// that covers some of a title again. A window too large keeps its top.
	rect_t box = window_box(layout, id), kept = box;
	if (stepped && keep_box_inside_area(&kept, sort_rect(zc.corners)))
		layout->offset = add_xy(layout->offset, sub_xy(kept.p0, box.p0));
}

static void note_window_drawn(gui_layout_t *layout, int id, double title_ratio)
{
	drawn_window_t *slot = NULL;
	for (drawn_window_t &d : drawn_windows)
		if (d.layout == layout || (slot == NULL && (d.layout == NULL || d.frame + 1 < look_frame)))
		{
			slot = &d;
			if (d.layout == layout)
				break;
		}
	if (slot)
		*slot = drawn_window_t{layout, window_box(layout, id), title_ratio * layout->scale, look_frame};
}

void draw_dialog_window_fromlayout_miravolantex(flwindow_t *w, int *on, gui_layout_t *layout, int id, double title_ratio)
{
	if (on && *on == 2 && layout && layout->init)
		cascade_window(layout, id, title_ratio);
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
	if (layout && layout->init)
		note_window_drawn(layout, id, w->title_ratio);
	dialog_geometry_frame(layout);	// placed for this frame: where a test clicks
}

void dialog_frame_begin(flwindow_t *w, gui_layout_t *layout, const char *const *lines, int count, const char *name,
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

int dialog_first_run()
{
	return cur_wind_on && *cur_wind_on == 2;
}

void dialog_close()
{
	if (cur_wind_on)
		*cur_wind_on = 0;
}

int dialog_layout_check(const char *const *lines, int count, const dialog_elem_t *elems, int elem_count, const char *name)
{
	gui_layout_t layout{};
	int ok = gui_layout_parse_lines(&layout, lines, count);
	if (ok == 0)
		fprintf(stderr, "The layout \"%s\" doesn't parse whole\n", name);
	for (int i = 0; ok && i < elem_count; i++)
	{
		int id = elems[i].id;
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

void dialog_on_take(dialog_on_t *d)
{
	int want = d->slot->load();
	if (want == 0)
		d->on = 0;
	else if (d->on == 0)
		d->on = 1;
	d->was_on = d->on;
}

void dialog_on_give(dialog_on_t *d)
{
	if (d->was_on && d->on == 0)
		d->slot->store(0);
}

// The rows with their flags, in the order the windows are registered
struct dialog_entry_t {
	dialog_row_t row;
	dialog_on_t on;
};
static dialog_entry_t dialog_table[DIALOG_ROWS_MAX];
static int dialog_table_count = 0;

int dialogs_add(const dialog_row_t *row)
{
	for (int i = 0; i < dialog_table_count; i++)
		if (dialog_table[i].row.slot == row->slot)
			return 1;
	if (dialog_table_count == DIALOG_ROWS_MAX)
	{
		wrfprintf(stderr, "The dialog table is full: only %d dialogs can be added\n", DIALOG_ROWS_MAX);
		return 0;
	}
	dialog_table[dialog_table_count++] = dialog_entry_t{*row, {row->slot, 0, 0}};
	return 1;
}

// Before the window manager: a root runs with its flag and its slot follows
// at once; any other dialog's window is registered while it is on
static void dialog_entry_frame(dialog_entry_t *e, sound_state_t *s, panel_control_t *ctrl, int *screen_dirty, int *dialogs_drew)
{
	const rect_t no_parent = rect(xy(NAN, NAN), xy(NAN, NAN));
	dialog_on_take(&e->on);
	if (e->row.root)
	{
		e->row.root(s, ctrl, screen_dirty, &e->on.on, dialogs_drew);
		e->on.slot->store(e->on.on ? 1 : 0);
	}
	else if (e->on.on)
		window_register(1, (window_func_t) e->row.func, NULL, &e->on.on, 4, no_parent, s, ctrl, screen_dirty, dialogs_drew);
}

void dialogs_frame(sound_state_t *s, panel_control_t *ctrl, int *screen_dirty, int *dialogs_drew)
{
	look_frame++;
	// A window that closed drew itself in its last frame, whose picture stays
	// on the screen until something is presented again: F3, which closes the
	// console, moves no pointer and presses no button that would, so the
	// frame after presents
	static int closed_last_frame;
	if (closed_last_frame && screen_dirty)
		*screen_dirty = 1;
	closed_last_frame = 0;
	for (int i = 0; i < dialog_table_count; i++)
		dialog_entry_frame(&dialog_table[i], s, ctrl, screen_dirty, dialogs_drew);

	window_manager();

	int any_open = 0;
	for (int i = 0; i < dialog_table_count; i++)
	{
		closed_last_frame |= dialog_table[i].on.was_on && !dialog_table[i].on.on;
		dialog_on_give(&dialog_table[i].on);
		any_open |= dialog_table[i].on.on;
	}
	// A window closed while one of its text edits had the keyboard focus
	// would keep every key from the panel and the menus: with no window open,
	// no edit has it
	if (!any_open)
		cur_textedit = NULL;
}
