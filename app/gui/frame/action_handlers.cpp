// action_handlers.cpp: see action_handlers.h
#include "app/gui/panel/recorded_edits.h"
#include "app/gui/frame/action_handlers.h"
#include "app/gui/frame/frame_loop.h"
#include "app/gui/key_flags.h"
#include "app/io/command_flags.h"
#include "app/graphics/image_flags.h"
#include "app/sound/sound_flags.h"
#include "app/gui/control_panel.h"
#include "app/gui/panel/panel_mouse.h"
#include "app/gui/panel/panel_layout.h"
#include "app/gui/panel/knob_mappings.h"
#include "app/gui/dialogs/live_to_file.h"
#include "app/gui/view/image_display.h"
#include "app/gui/menus/menu_native.h"
#include "app/gui/menus/menu_refresh.h"
#include "app/gui/menus/menu_table.h"
#include "app/gui/menus/menu_bar.h"
#include "app/graphics/image_view.h"
#include "app/spectral/analysis_defaults.h"
#include "app/shell_seam.h"
#include "app/graphics/compositing.h"
#include "app/graphics/gamma_jobs.h"
#include "app/graphics/image_state.h"
#include "app/graphics/layer_operations.h"
#include "app/graphics/painting.h"
#include "app/graphics/tools.h"
#include "app/io/archive.h"
#include "app/io/document_io.h"
#include "app/io/file_loading.h"
#include "app/io/history.h"
#include "app/io/save_job.h"
#include "app/io/user_notice.h"
#include "support/fileio/path.h"
#include "app/io/layer_commands.h"
#include "app/io/units.h"
#include "app/sound/sound_state.h"
#include "app/sound/playback.h"
#include "app/sound/synth_threads.h"
#include "support/fileio/prefs.h"
#include "support/memory/alloc.h"
#include "support/general/wrappers.h"
#include "support/text/string.h"
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

// Records the line made from format (printf conventions, at most 2303
// characters) in the history without running it, in time_mode
static void record_printf(sound_state_t *s, int time_mode, const char *format, ...) __attribute__((format(printf, 3, 4)));
static void record_printf(sound_state_t *s, int time_mode, const char *format, ...)
{
	char line[2304];
	va_list args;
	va_start(args, format);
	vsnprintf(line, sizeof line, format, args);
	va_end(args);
	int redraw = 0;
	print_cmd_and_run(time_mode, 0, s, &redraw, "%s", line);
}

// 1 once when the request was set, which is cleared
static int take(std::atomic<int> &req)
{
	return req.exchange(0) != 0;
}

static const char *unit_label(int code)
{
	return code >= 0 && code < UNIT_COUNT ? unit_name[code] : "";
}

void history_units_action()
{
	if (!take(key.units_changed))
		return;
	if (menu_bar.menu)
		refresh_history_menu_checks(menu_bar.menu, menu_bar.menu_count);
	pref_set_string(&pref_def, "History recording:Time unit", unit_label(cmd_flags.time_unit));
	pref_set_string(&pref_def, "History recording:Frequency position unit", unit_label(cmd_flags.freq_pos_unit));
	pref_set_string(&pref_def, "History recording:Frequency dimensions unit", unit_label(cmd_flags.freq_dim_unit));
	pref_set_onoff(&pref_def, "History recording:Relative selection index", cmd_flags.relative_selection);
}

static void start_waveform(sound_state_t *s)
{
	shell_seam.start_waveform(s);
}

// The view redrawn after it moved or zoomed
static void view_changed(frame_state_t *f, sound_state_t *s)
{
	f->progress_crop_x = image_view.crop_x;
	s->img->needs_processing = 0;
	image_redraw(s, 0);
	f->screen_dirty = 1;
}

// The Gamma knob shows the current layer's gamma
static void gamma_knob_from_layer(image_state_t *img)
{
	layer_t *l = current_layer(img);
	if (ctrl == NULL || l == NULL)
		return;
	ctrl[CTRL_GAMMA].value = l->gamma;
	ctrl[CTRL_GAMMA].angle = value_to_angle(CTRL_GAMMA, l->gamma);
	refresh_knobs(ctrl, NULL);
}

// After the current layer changed: the views showing one layer or one group are redrawn
static void layer_view_refresh(sound_state_t *s)
{
	if (cmd_flags.view_layer_only || image_flags.view_group_only)
	{
		s->img->needs_processing = 1;
		image_redraw(s, 0);
	}
}

// The Layers menu's rows and checks follow the table
static void layers_menu_changed(frame_state_t *f, sound_state_t *s)
{
	refresh_layers_menu(menu_bar.menu, menu_bar.menu_count, s->img);
	f->screen_dirty = 1;
}

//==== View and modifiers ====

void zoom_action(frame_state_t *f, sound_state_t *s)
{
	int n = key.zoom_steps.exchange(0);
	// the view of no image has no size to divide by
	if (n == 0 || !doc_has_image(s))
		return;
	image_state_t *img = s->img;
	float fz = exp2f(n * 0.5f);
	float fx = mouse_ax_to_xf(img->display_w), fy = mouse_ay_to_yf(img->display_h);
	int zoomed = 0;
	if (key.ctrl_held)
	{
		if (!(n < 0 && zoom_h <= 1.f && zoom_v <= 1.f))
		{
			change_zoom_focused(img, fz, fz, fx, fy);
			start_waveform(s);
			zoomed = 1;
		}
	}
	else if (image_flags.shift_held)
	{
		if (!(n < 0 && zoom_v <= 1.f))
		{
			change_zoom_focused(img, 1.f, fz, fx, fy);
			zoomed = 1;
		}
	}
	else if (!(n < 0 && zoom_h <= 1.f))
	{
		change_zoom_focused(img, fz, 1.f, fx, fy);
		key.waveform_zoom_pending++;
		start_waveform(s);
		zoomed = 1;
	}
	if (zoomed)
		view_changed(f, s);
}

// Magnet and Harmonics Modifier: panel button, state and menu check together
static void modifier_toggle(int control, int state, void (*set)(int on), const char *label)
{
	int on = !state;
	if (ctrl)
	{
		on = ctrl[control].value == 0.f;
		ctrl[control].value = on;
		ctrl[control].frame = on;
	}
	set(on);
	shell_seam.menu_check("Tools", label, on);
}

static void view_and_modifier_actions(frame_state_t *f, sound_state_t *s)
{
	zoom_action(f, s);
	if (take(image_flags.change_level_pending) && s && s->img)
		s->img->refresh = image_flags.change_level_value.load();
	if (take(key.magnet_toggle_req))
		modifier_toggle(CTRL_MAGNET, tools.magnet, tool_set_magnet, "Magnet Modifier");
	if (take(key.harmonics_toggle_req))
		modifier_toggle(CTRL_HARMONICS, tools.harmonics, tool_set_harmonics, "Harmonics Modifier");
}

//==== Layer operations ====

// The request of an entry whose row carries a whole-layer operation, taken:
// with a document, its operation run on the current layer after an undo copy
static void operation_entry(sound_state_t *s, int code, int doc)
{
	const menu_row_t *row = menu_row_of(code);
	if (take(*row->request) && doc)
	{
		layer_to_undo(s->img);
		record_layer_operation(s, row->op);
	}
}

// The flips and inversions, in the order their lines are recorded
static const int shared_undo_entries[] = { MENU_HFLIP, MENU_VFLIP, MENU_MASK_INVERT, MENU_INVERT };

static void first_operation_group(sound_state_t *s)
{
	int doc = doc_has_image(s);
	image_state_t *img = s->img;
	operation_entry(s, MENU_RECIPROCAL, doc);
	operation_entry(s, MENU_ERASE_MASK, doc);
	// the three rotations share one slot, which holds the value of the one chosen
	int r = menu_row_of(MENU_ROTATE_CW)->request->exchange(0);
	for (int code : { MENU_ROTATE_CW, MENU_ROTATE_180, MENU_ROTATE_CCW })
	{
		const menu_row_t *row = menu_row_of(code);
		if (r == row->value && doc)
		{
			end_sound_threads(s);
			layer_to_undo(img);
			record_layer_operation(s, row->op);
		}
	}

	// requested together, they share one undo copy
	int any = 0;
	for (int code : shared_undo_entries)
		any |= *menu_row_of(code)->request != 0;
	if (!any)
		return;
	if (!doc)
	{
		for (int code : shared_undo_entries)
			*menu_row_of(code)->request = 0;
		return;
	}
	end_sound_threads(s);
	layer_to_undo(img);
	for (int code : shared_undo_entries)
	{
		const menu_row_t *row = menu_row_of(code);
		if (!take(*row->request))
			continue;
		// the INV. button shows the state Invert leaves
		if (code == MENU_INVERT && ctrl)
		{
			ctrl[CTRL_INVERT].value = ctrl[CTRL_INVERT].value == 0.f;
			ctrl[CTRL_INVERT].frame = 0;
		}
		record_layer_operation(s, row->op);
	}
	img->refresh = 1;
}

static void defaults_action(sound_state_t *s)
{
	if (!take(key.defaults_req) || ctrl == NULL)
		return;
	struct { int knob; float value; } by_value[] = {
		{ CTRL_MIN_FREQ, MIN_FREQ }, { CTRL_MAX_FREQ, MAX_FREQ }, { CTRL_TIME_RES, ANAL_PPS },
	};
	for (auto &k : by_value)
	{
		ctrl[k.knob].value = k.value;
		ctrl[k.knob].angle = value_to_angle(k.knob, k.value);
	}
	struct { int knob; float angle; } by_angle[] = {
		{ CTRL_GAMMA, 0.75f * (float) M_PI }, { CTRL_FREQ_SCALE, 1.5f * (float) M_PI },
	};
	for (auto &k : by_angle)
	{
		ctrl[k.knob].angle = k.angle;
		ctrl[k.knob].value = (float) angle_to_value(k.knob, s, k.angle);
	}
	// the layer's gamma only where there is a layer with pixels to change
	layer_t *l = doc_has_image(s) ? current_layer(s->img) : NULL;
	if (l)
	{
		// a gamma changed goes through its line, which keeps an undo copy and is
		// recorded, so that the history replays to the same layer; "%.9g" reads
		// back as the very float, which the knob keeps
		float ratio = ctrl[CTRL_GAMMA].value / l->gamma;
		if (std::isfinite(ratio) && ratio != 1.f)
		{
			int redraw = 0;
			print_cmd_and_run(HISTORY_TIME_LINE, 1, s, &redraw, "Gamma %.9g\n", ctrl[CTRL_GAMMA].value);	// an edit ends in "\n" (recorded_edits.h)
		}
		s->img->refresh = 1;
	}
	refresh_knobs(ctrl, NULL);
}

// The Operations menu's entries from Horizontal Average to Group to Nearest
// Semitone, in menu order: 1 / x when the first group left it
static void second_operation_group(sound_state_t *s)
{
	static_assert(MENU_GROUP_SEMITONE == MENU_OP_LAST + 10, "the operations' codes are 10 apart");
	int doc = doc_has_image(s);
	for (int code = MENU_OP_FIRST; code <= MENU_GROUP_SEMITONE; code += 10)
	{
		const menu_row_t *row = menu_row_of(code);
		if (!take(*row->request) || !doc)
			continue;
		layer_to_undo(s->img);
		if (row->op == OP_NORMALISATION)
		{
			// the normalisation records no line of its own: the entry runs its
			// line, which is recorded
			int redraw = 0;
			print_cmd_and_run(HISTORY_TIME_LINE, 1, s, &redraw, "Operation %s\n", layer_operation_name[row->op]);	// an edit ends in "\n" (recorded_edits.h)
		}
		else
			record_layer_operation(s, row->op);
	}
}

void layer_operation_actions(sound_state_t *s)
{
	first_operation_group(s);
	defaults_action(s);
}

//==== Play position ====

// The view moved so that its centre is at column cx
static void view_to_column(frame_state_t *f, sound_state_t *s, float cx)
{
	change_zoom_mv(s->img, zoom_h, zoom_v, cx, zoom_center_y);
	s->img->needs_processing = 0;
	image_redraw(s, 0);
	f->screen_dirty = 1;
	start_waveform(s);
	f->progress_crop_x = image_view.crop_x;
}

// Where the play position is in the view, window pixels from its left edge
static double play_screen_x(sound_state_t *s)
{
	image_state_t *img = s->img;
	return img->display_w * ((double) img->w * s->play_pos / s->length - image_view.crop_x) / view_steps(image_view.crop_w) + 0.5;
}

static void step_play_position(frame_state_t *f, sound_state_t *s, int dir)
{
	image_state_t *img = s->img;
	// a thousandth of the visible width a frame, in samples and in columns
	float step = (float) SOUND_SAMPLERATE * 0.001f * (float) view_steps(image_view.crop_w) / s->pps;
	float pos = (float) s->play_pos + dir * step;
	double x = s->play_x + dir * view_steps(image_view.crop_w) * 0.001;
	if (dir < 0 && (pos < 0.f || x < 0.))
		pos = 0.f, x = 0.;
	if (dir > 0 && (pos >= (float) s->length || x > img->w - 1))
		pos = (float) (s->length - 1), x = img->w - 1;
	s->play_pos = (int) pos;
	s->play_x = x;

	// paged by four fifths of the view when the position leaves it
	int page = (4 * image_view.crop_w - 4) / 5;
	if (dir < 0 && image_view.crop_x != 0 && play_screen_x(s) < 0.)
		view_to_column(f, s, zoom_center_x - page);
	if (dir > 0 && image_view.crop_x + image_view.crop_w != img->w && play_screen_x(s) >= img->display_w)
		view_to_column(f, s, zoom_center_x + page);
}

void play_position_actions(frame_state_t *f, sound_state_t *s)
{
	int start = take(key.go_to_start_req), end = take(key.go_to_end_req);
	// positions are fractions of the sound's length and of the image's width
	if (!doc_has_sound(s))
		return;
	image_state_t *img = s->img;
	if (start)
	{
		s->play_pos = 0;
		s->play_x = 0.;
		if (image_view.crop_x != 0)
			view_to_column(f, s, 0.f);
	}
	if (end)
	{
		s->play_pos = s->length - 1;
		s->play_x = img->w - 1;
		if (image_view.crop_x + image_view.crop_w != img->w)
			view_to_column(f, s, (float) img->w);
	}
	if (key.step_back_held)
		step_play_position(f, s, -1);
	if (key.step_forward_held)
		step_play_position(f, s, 1);
}

void play_toggle_action(sound_state_t *s)
{
	if (!take(key.play_toggle_req))
		return;
	int was_playing = play_state_flip(ctrl ? &ctrl[CTRL_PLAY] : NULL, s);
	if (!was_playing && sound_flags.suspend_on)
		key.suspend_toggle_req = 1;
}

//==== Layer management ====

// Records the selection of the layer that becomes current, then makes it current
static void select_layer_action(frame_state_t *f, sound_state_t *s)
{
	int r = key.select_layer_row.exchange(0);
	image_state_t *img = s->img;
	if (r == 0 || !doc_has_image(s))
		return;
	if (r < 1 || r > img->count)
	{
		wrfprintf(stderr, "Layers row %d does not exist (the document has %d layers); the selection is unchanged\n", r, img->count);
		return;
	}
	int index = img->count - r;
	if (image_flags.view_group_only && img->layers[index].group != img->layers[img->current].group)
		img->refresh = 1;
	if (cmd_flags.relative_selection)
		record_printf(s, HISTORY_TIME_LINE, "Selected layer %+d\n", index - img->current);
	else
		record_printf(s, HISTORY_TIME_LINE, "Selected layer %d\n", index);
	ks_mutex_lock(&img->image_mutex);
	img->current = index;
	ks_mutex_unlock(&img->image_mutex);
	gamma_knob_from_layer(img);
	layer_view_refresh(s);
	layers_menu_changed(f, s);
	layer_to_undo(img);
}

// A new layer (data) or separator (NULL) above the current one; 0 when the table is full
static int insert_layer(sound_state_t *s, float **data, int separator)
{
	image_state_t *img = s->img;
	char name[32];
	ks_mutex_lock(&img->image_mutex);
	if (layer_insert(img) < 0)
	{
		ks_mutex_unlock(&img->image_mutex);
		free_null_2d((void ***) &data, 1);
		return 0;
	}
	layer_t *l = &img->layers[img->current];
	l->data = data;
	layer_defaults(img);
	if (separator)
		snprintf(name, sizeof name, "----");
	else
		snprintf(name, sizeof name, "Layer %d", ++img->name_counter);
	l->name = make_string_copy(name);
	ks_mutex_unlock(&img->image_mutex);
	// the undo copy taken from the new layer: without it an Undo would write
	// the previously current layer's pixels into it
	layer_to_undo(img);
	gamma_knob_from_layer(img);
	return 1;
}

static void new_layer_action(frame_state_t *f, sound_state_t *s)
{
	image_state_t *img = s->img;
	if (take(key.new_layer_req) && doc_has_image(s))
	{
		float **data = calloc_2d_contig_t(float, img->h, img->w);
		if (data == NULL)
			wrfprintf(stderr, "Not enough memory for a new layer of %d x %d pixels\n", img->w, img->h);
		else if (insert_layer(s, data, 0))
		{
			layer_view_refresh(s);
			layers_menu_changed(f, s);
			record_printf(s, HISTORY_TIME_LINE, "New layer \"%s\"\n", img->layers[img->current].name);
		}
	}
	if (take(key.duplicate_layer_req) && doc_has_image(s))
	{
		int redraw = 0;
		print_cmd_and_run(HISTORY_TIME_LINE, 1, s, &redraw, "Duplicate layer");
		print_cmd_and_run(HISTORY_NO_STAMP, 1, s, &redraw, "%s", "");
		// the undo copy taken from the duplicate, now current (the line run
		// above takes one too): without one an Undo would write the pixels of
		// an older edit into it
		layer_to_undo(img);
	}
	if (take(key.add_separator_req) && doc_has_image(s) && insert_layer(s, NULL, 1))
	{
		if (image_flags.view_group_only || img->current != img->count - 1)
			img->refresh = 1;
		layer_view_refresh(s);
		layers_menu_changed(f, s);
		record_printf(s, HISTORY_TIME_LINE, "New separator \"%s\"\n", img->layers[img->current].name);
	}
}

// After the current layer was removed or a merged one added: its knob, its view, the
// Layers menu and its undo copy
static void after_current_layer_changed(frame_state_t *f, sound_state_t *s)
{
	gamma_knob_from_layer(s->img);
	layer_view_refresh(s);
	// the undo copy taken from the layer now current: without it an Undo
	// would write the removed or previous layer's pixels into it
	layer_to_undo(s->img);
	layers_menu_changed(f, s);
	s->img->refresh = 1;
}

static void merge_and_delete_actions(frame_state_t *f, sound_state_t *s)
{
	image_state_t *img = s->img;
	if (take(key.merge_down_req) && doc_has_image(s))
	{
		ks_mutex_lock(&img->image_mutex);
		int c = img->current;
		int ok = img->count >= 2 && c > 0 && c < img->count && img->layers[c].data && img->layers[c - 1].data;
		if (ok)
		{
			merge_two_layers(img);
			layer_remove_current(img);
			img->current = c - 1;
		}
		ks_mutex_unlock(&img->image_mutex);
		if (ok)
		{
			after_current_layer_changed(f, s);
			record_printf(s, HISTORY_TIME_LINE, "Merge down layer\n");
		}
	}
	if (take(key.delete_layer_req) && doc_has_image(s))
	{
		ks_mutex_lock(&img->image_mutex);
		int ok = img->count >= 2 && img->current >= 0 && img->current < img->count;
		if (ok)
		{
			layer_remove_current(img);
			if (img->current >= img->count)
				img->current = img->count - 1;
		}
		ks_mutex_unlock(&img->image_mutex);
		if (ok)
		{
			after_current_layer_changed(f, s);
			record_printf(s, HISTORY_TIME_LINE, "Delete layer\n");
		}
	}
	if (take(key.merge_all_req) && doc_has_image(s))
	{
		// a composite still waiting for its pass would be copied as the stack
		// was before this frame's edits, and the replayed line composites first
		if (img->needs_processing)
			process_layers(s);
		ks_mutex_lock(&img->image_mutex);
		float **data = (float **) copy_2d_contig((void **) img->composite, img->h, img->w, sizeof(float));
		int ok = data != NULL;
		if (ok)
		{
			// the new layer goes on top of them all
			img->current = img->count - 1;
			ok = layer_insert(img) >= 0;
		}
		if (ok)
		{
			layer_t *l = &img->layers[img->current];
			l->data = data;
			layer_defaults(img);
			char name[32];
			snprintf(name, sizeof name, "Layer %d", ++img->name_counter);
			l->name = make_string_copy(name);
		}
		else
			free_null_2d((void ***) &data, 1);
		ks_mutex_unlock(&img->image_mutex);
		if (ok)
		{
			after_current_layer_changed(f, s);
			record_printf(s, HISTORY_TIME_LINE, "Merge all to new layer\n");
		}
		else if (data == NULL && img->count < LAYER_MAX)
			wrfprintf(stderr, "Not enough memory for a merged layer of %d x %d pixels\n", img->w, img->h);
	}
}

static void move_and_count_actions(frame_state_t *f, sound_state_t *s)
{
	image_state_t *img = s->img;
	int up = take(key.layer_up_req), down = take(key.layer_down_req);
	if (doc_has_image(s))
	{
		// move_layer takes image_mutex itself
		if (up)
			move_layer(s, 1);
		if (down)
			move_layer(s, -1);
		if (up || down)
			layers_menu_changed(f, s);
	}

	int count = img ? img->count : 0;
	if ((f->prev_layer_count > 1 && count <= 1) || (f->prev_layer_count < 2 && count > 1))
	{
		key.several_layers = count > 1;
		after_res_change(ctrl, text, s);
		f->screen_dirty = 1;
	}
	f->prev_layer_count = count;
}

static void blend_actions(frame_state_t *f, sound_state_t *s)
{
	int any = 0, mode = -1;
	for (int i = 0; i < BLEND_MODE_COUNT; i++)
		if (key.blend_req[i])
			any = 1, mode = i;
	if (!any)
		return;
	for (auto &r : key.blend_req)
		r = 0;
	layer_t *l = doc_has_image(s) ? current_layer(s->img) : NULL;
	if (l == NULL)
		return;
	ks_mutex_lock(&s->img->image_mutex);
	l->mode = mode;
	ks_mutex_unlock(&s->img->image_mutex);
	s->img->refresh = 1;
	layers_menu_changed(f, s);
	record_printf(s, HISTORY_TIME_LINE, "Blending %s\n", blending_name[mode]);
}

void layer_table_actions(frame_state_t *f, sound_state_t *s)
{
	select_layer_action(f, s);
	new_layer_action(f, s);
	merge_and_delete_actions(f, s);
	move_and_count_actions(f, s);
	blend_actions(f, s);
}

// Every request that edits the document comes from a command of the menu
// table or from a key or panel button that sets the same slot, so the table's
// rows say which they are
void drop_document_requests()
{
	menu_clear_requests(MENU_EDITS_DOCUMENT);
}

void drop_document_requests_while_saving()
{
	// some of these act on the layers without a command line (Undo), which
	// the command reader would refuse
	if (save_job_busy() && menu_clear_requests(MENU_EDITS_DOCUMENT) > 0)
		user_notice_set("Nothing was changed: '%s' is still being saved; edit once the save has ended",
			get_filename_from_path(save_job_path()));
}

void frame_actions(frame_state_t *f, sound_state_t *s)
{
	view_and_modifier_actions(f, s);
	if (s == NULL || s->img == NULL)
		return;
	if (load_file_pending(s))
		drop_document_requests();
	drop_document_requests_while_saving();
	layer_operation_actions(s);
	play_position_actions(f, s);
	play_toggle_action(s);
	second_operation_group(s);
	layer_table_actions(f, s);
}

//==== After the dialogs and the file flow ====

static void undo_action(sound_state_t *s)
{
	if (!take(key.undo_req) || !doc_has_image(s))
		return;
	ks_mutex_lock(&s->img->image_mutex);
	int swapped = undo_swap_layer(s->img);
	ks_mutex_unlock(&s->img->image_mutex);
	if (!swapped)
		return;
	s->img->refresh = 1;
	record_printf(s, HISTORY_TIME_LINE, "Undo\n");
}

// A toggle with its menu check: the state flipped; returns the new state
static int toggle(std::atomic<int> &state, const char *menu, const char *label)
{
	int on = !state;
	state = on;
	shell_seam.menu_check(menu, label, on);
	return on;
}

static void redraw_view(frame_state_t *f, sound_state_t *s)
{
	if (!doc_has_image(s))
		return;
	s->img->needs_processing = 0;
	image_redraw(s, 0);
	f->screen_dirty = 1;
}

void option_toggle_actions(frame_state_t *f, sound_state_t *s)
{
	if (take(key.long_block_toggle_req))
	{
		int on = toggle(sound_flags.long_block_on, "Options", "Long Block Duration");
		if (s->img)
			s->img->refresh = 3;
		record_printf(s, HISTORY_TIME_LINE, "%s long block duration\n", on ? "Enable" : "Disable");
	}
	if (take(key.loop_toggle_req))
	{
		int on = toggle(sound_flags.loop_on, "Options", "Loop Playback");
		record_printf(s, HISTORY_TIME_LINE, "%s loop playback\n", on ? "Enable" : "Disable");
	}
	if (take(key.pause_after_loop_toggle_req))
	{
		play_keys.pause_after_loop_on = toggle(key.pause_after_loop_on, "Options", "Pause After Current Loop");
		f->screen_dirty = 1;
	}
	if (take(cmd_flags.linear_knob_toggle_req))
		pref_set_onoff(&pref_def, "Interface:Linear knob control",
			toggle(cmd_flags.linear_knob_on, "Options", "Linear Knob Control"));
	if (take(key.suspend_toggle_req))
	{
		// the save's workers would wait out a suspend that nothing lifts,
		// and Quit waits for the save
		if (save_job_busy())
			user_notice_set("Processing can't be suspended while '%s' is being saved",
				get_filename_from_path(save_job_path()));
		else
		{
			toggle(sound_flags.suspend_on, "Options", "Suspend Processing");
			start_waveform(s);
		}
	}
	if (take(key.constant_tr_toggle_req))
		toggle(cmd_flags.constant_tr_on, "Options", "Constant Time Resolution Analysis");
	if (take(key.rhythm_overlay_toggle_req))
		toggle(key.rhythm_overlay_on, "View", "4/4 Rhythm Overlay");
	if (take(key.semitone_overlay_toggle_req))
		toggle(key.semitone_overlay_on, "View", "Semitone Overlay");
	if (take(key.view_layer_toggle_req))
	{
		toggle(cmd_flags.view_layer_only, "Layers", "View Current Layer Only");
		redraw_view(f, s);
	}
	if (take(key.view_group_toggle_req))
	{
		toggle(image_flags.view_group_only, "Layers", "View Current Group Only");
		redraw_view(f, s);
		if (s->img)
			s->img->refresh = 1;
	}
	if (take(key.layer_off_toggle_req) && doc_has_image(s))
	{
		layer_t *l = current_layer(s->img);
		ks_mutex_lock(&s->img->image_mutex);
		l->off = !l->off;
		ks_mutex_unlock(&s->img->image_mutex);
		record_printf(s, HISTORY_NO_STAMP, "Turn layer %s\n", l->off ? "off" : "on");
		refresh_layers_menu(menu_bar.menu, menu_bar.menu_count, s->img);
		s->img->refresh = 1;
	}
	// Force Fast and Force Smooth exclude each other
	if (take(key.force_fast_toggle_req))
	{
		if (toggle(key.force_fast_on, "View", "Force Fast Image Display"))
		{
			key.force_smooth_on = 0;
			shell_seam.menu_check("View", "Force Smooth Image Display", 0);
		}
		redraw_view(f, s);
	}
	if (take(key.force_smooth_toggle_req))
	{
		if (toggle(key.force_smooth_on, "View", "Force Smooth Image Display"))
		{
			key.force_fast_on = 0;
			shell_seam.menu_check("View", "Force Fast Image Display", 0);
		}
		redraw_view(f, s);
	}
	if (take(key.unnormalised_toggle_req))
		toggle(sound_flags.unnormalised_on, "Options", "Unnormalised Output");
}

void frame_late_actions(frame_state_t *f, sound_state_t *s)
{
	if (s == NULL)
		return;
	// a load the file flow started in this frame, after frame_actions, makes
	// its document in a later one: an Undo or a layer switched off now, asked
	// for in this frame's events, would be recorded after the load's line but
	// made on the document it replaces
	if (load_file_pending(s))
		drop_document_requests();
	drop_document_requests_while_saving();
	if (take(key.copy_req))
		copy_image();
	undo_action(s);
	option_toggle_actions(f, s);
	if (take(key.stereo_merge_req))
		stereo_merge();
	live_to_file_actions();	// the output recording's entries, then what was heard into its file
	if (take(key.save_archive_req))
		save_archive("archive.mva", s, text ? text[TEXT_TITLE].text : "");
}
