// dialog_import.cpp: see dialog_import.h
#include "app/gui/dialogs/dialog_import.h"
#include "app/gui/dialogs/dialog_analysis.h"
#include "app/gui/dialogs/file_flow.h"
#include "app/gui/key_flags.h"
#include "app/graphics/image_state.h"
#include "app/io/command_path.h"
#include "app/io/document_io.h"
#include "app/io/early_load.h"
#include "app/io/file_loading.h"
#include "app/io/history.h"
#include "app/io/save_job.h"
#include "app/sound/sound_state.h"
#include "app/spectral/analysis.h"
#include "support/fileio/file_management.h"
#include "support/fileio/path.h"
#include "support/general/wrappers.h"
#include "support/graphics/blending.h"
#include "support/gui/events.h"
#include "support/gui/invisible_button.h"
#include "support/gui/layout_controls.h"
#include "support/gui/layout_geometry.h"
#include "support/gui/window_manager.h"
#include "support/platform/platform_linux.h"
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

import_dialog_t import_dialog = {{}, 0, NULL, IMPORT_NEW_PROJECT, IMPORT_HOR_EXTEND, IMPORT_VER_FIT, 0, 0, {}, {}, {}, {}};

const char *const import_layout_lines[] = {
	"elem 0", "type none", "label Open", "pos\t0\t0;6", "dim\t8\t2;10", "off\t0\t1", "",
	"elem 1", "type none", "label Open", "pos\t0\t0;6", "dim\t8\t3;11", "off\t0\t1", "",
	"elem 2", "type none", "label Open", "pos\t0\t0;6", "dim\t8\t5;11", "off\t0\t1", "",
	"elem 10", "type button", "label Select File...", "pos\t2;3\t-0;3", "dim\t1;9\t0;6", "off\t1", "",
	"elem 12", "type label", "label \U0001F4C4", "pos\t2;5\t0", "dim\t1", "off\t0\t1", "",
	"elem 14", "type label", "link_pos_id 12", "pos\t0;10;6\t-0;6", "dim\t3;8;6\t0;4", "off\t0\t0;6", "",
	"elem 16", "type rect", "pos\t0;5\t-1", "dim\t7;2\t0;0;6", "off\t0\t1", "",
	"elem 17", "type rect", "link_pos_id 16", "pos\t0\t-1;1", "dim\t7;2\t0;0;6", "off\t0\t1", "",
	"elem 18", "type rect", "link_pos_id 17", "pos\t0\t-2", "dim\t7;2\t0;0;6", "off\t0\t1", "",
	"elem 20", "type label", "label Horizontal method", "link_pos_id 17", "pos\t0;1\t-0;2", "dim\t3;6\t0;5;6", "off\t0\t1", "",
	"elem 22", "type radio", "label Crop", "link_pos_id 20", "pos\t0\t-0;8", "dim\t2;6\t0;4", "off\t0\t0;6", "",
	"elem 23", "type radio", "label Fit", "link_pos_id 22", "pos\t0\t-0;5", "dim\t2;6\t0;4", "off\t0\t0;6", "",
	"elem 24", "type radio", "label Extend", "link_pos_id 23", "pos\t0\t-0;5", "dim\t2;6\t0;4", "off\t0\t0;6", "",
	"elem 30", "type label", "label Vertical method", "link_pos_id 20", "pos\t4\t0", "dim\t3;6\t0;5;6", "off\t0\t1", "",
	"elem 32", "type radio", "label Crop", "link_pos_id 30", "pos\t0\t-0;8", "dim\t2;6\t0;4", "off\t0\t0;6", "",
	"elem 33", "type radio", "label Fit", "link_pos_id 32", "pos\t0\t-0;5", "dim\t2;6\t0;4", "off\t0\t0;6", "",
	"elem 34", "type radio", "label Extend", "link_pos_id 33", "pos\t0\t-0;5", "dim\t2;6\t0;4", "off\t0\t0;6", "",
	"elem 50", "type button", "label Load", "link_pos_id 18", "pos\t7;2\t-0;11", "dim\t1;7\t0;6", "off\t1\t0", "",
	"elem 51", "type label", "label \u26A0 No file selected \u26A0", "link_pos_id 50", "pos\t0\t0;6", "dim\t1;7\t0;4", "off\t1\t0", "",
	"elem 55", "type button", "label Cancel", "link_pos_id 50", "pos\t-1;11\t0", "dim\t1;7\t0;6", "off\t1\t0", "",
	// radios 60 and 61 are 5 wide: at 2;6 "Add to current project" was drawn
	// at three fifths of the size of "New project" above it
	"elem 60", "type radio", "label New project", "link_pos_id 16", "pos\t0;1\t-0;4", "dim\t5\t0;4", "off\t0\t0;6", "",
	"elem 61", "type radio", "label Add to current project", "link_pos_id 60", "pos\t0\t-0;5", "dim\t5\t0;4", "off\t0\t0;6", "",
};
const int import_layout_count = sizeof(import_layout_lines) / sizeof(*import_layout_lines);
const dialog_elem_t import_layout_elems[] = {
	{0, layout_type_none}, {1, layout_type_none}, {2, layout_type_none},
	{IMPORT_SELECT, layout_type_button}, {IMPORT_ICON, layout_type_label}, {IMPORT_NAME, layout_type_label},
	{IMPORT_RECT_PROJECT, layout_type_rect}, {IMPORT_RECT_METHODS, layout_type_rect}, {IMPORT_RECT_LAST, layout_type_rect},
	{IMPORT_HOR_LABEL, layout_type_label}, {IMPORT_HOR_CROP, layout_type_radio}, {IMPORT_HOR_FIT, layout_type_radio},
	{IMPORT_HOR_EXTEND, layout_type_radio}, {IMPORT_VER_LABEL, layout_type_label}, {IMPORT_VER_CROP, layout_type_radio},
	{IMPORT_VER_FIT, layout_type_radio}, {IMPORT_VER_EXTEND, layout_type_radio},
	{IMPORT_LOAD, layout_type_button}, {IMPORT_NO_FILE, layout_type_label}, {IMPORT_CANCEL, layout_type_button},
	{IMPORT_NEW_PROJECT, layout_type_radio}, {IMPORT_ADD, layout_type_radio},
};
const int import_layout_elem_count = sizeof(import_layout_elems) / sizeof(*import_layout_elems);

const char *const import_progress_layout_lines[] = {
	"elem 0", "type none", "label Sound Analysis Progress", "pos\t0\t0;6", "dim\t8\t2;6", "off\t0\t1", "",
	"elem 10", "type label", "pos\t1\t-0;6", "dim\t6\t1", "off\t0\t1", "",
};
const int import_progress_layout_count = sizeof(import_progress_layout_lines) / sizeof(*import_progress_layout_lines);
const dialog_elem_t import_progress_layout_elems[] = {{0, layout_type_none}, {IMPORT_PROGRESS_LABEL, layout_type_label}};
const int import_progress_layout_elem_count = sizeof(import_progress_layout_elems) / sizeof(*import_progress_layout_elems);

// The sound types are every extension the sound readers take (app/io/sound_files.h),
// so a file the program reads is never hidden by its spelling (.oga, .wave,
// .fla). "All files" is "*.*", which the chooser takes for every file; both
// choosers (this window's and open_file_dialog_mv) use this one filter
const char import_file_filter[] =
	"All supported image and sound formats (MVA, TIFF, PNG, JPEG, BMP, MP3, WAVE, AIFF, FLAC, OGG...)\1"
	"*.mva;*.bmp;*.exr;*.hdr;*.gif;*.jpg;*.jpeg;*.png;*.psd;*.tga;*.tif;*.tiff;"
	"*.mp3;*.ogg;*.oga;*.wav;*.wave;*.flac;*.fla;*.aif;*.aiff;*.aifc\1"
	"Miravolantex Archive (MVA)\1*.mva\1"
	"All supported image formats (TIFF, PNG, JPG, BMP...)\1*.bmp;*.exr;*.hdr;*.gif;*.jpg;*.jpeg;*.png;*.psd;*.tga;*.tif;*.tiff\1"
	"All supported sound formats (MP3, WAV, FLAC, AIFF, OGG)\1*.mp3;*.ogg;*.oga;*.wav;*.wave;*.flac;*.fla;*.aif;*.aiff;*.aifc\1"
	"All files\1*.*\1";

static int has_document(const sound_state_t *s)
{
	return s && s->img && s->img->composite && s->img->w > 0 && s->img->h > 0;
}

const char *import_method_word(int method)
{
	static const char *const words[] = {"crop", "fit", "extend"};
	return method >= 0 && method < 3 ? words[method] : "fit";
}

int import_dialog_mode(const sound_state_t *s, const char *path, int is_import)
{
	if ((path && file_type(path) == 3) || !has_document(s))
		return 0;
	return is_import == IMPORT_ADD ? 2 : 1;
}

int import_load(import_job_t *job, const char *path, int is_import, xyi_t methods,
	sound_state_t *s, int *screen_dirty, int low_priority)
{
	if (s == NULL || s->img == NULL || path == NULL || path[0] == 0)
		return 0;
	// the sound being saved is rendered from the document a load replaces or
	// adds to; a project's replay would also start the history afresh
	if (save_job_busy())
	{
		char text[600];
		snprintf(text, sizeof text, "'%.300s' is still being saved: open the file once the save has ended", get_filename_from_path(save_job_path()));
		message_box(text, "Open", 1);
		return 0;
	}
	// the loader takes one file at a time: a second would be refused after the history was closed
	if (load_file_pending(s))
	{
		message_box("A file is still being loaded: load the next one once it shows", "Open", 1);
		return 0;
	}
	if (!check_file_is_readable(path))
	{
		message_box("The chosen file can't be read (it was moved, or it isn't a regular file)", "Open", 1);
		return 0;
	}
	const int kind = file_type(path);
	// a project always replaces the document: it is its own list of lines
	if (kind == 3 || !has_document(s))
		is_import = 0;
	methods.x = methods.x < 0 || methods.x > 2 ? 2 : methods.x;
	methods.y = methods.y < 0 || methods.y > 2 ? 1 : methods.y;
	*job = import_job_t{};
	job->is_import = is_import;
	job->methods = methods;
	if (kind == 3)
		return file_flow_open(s, path);	// replayed now, on this thread

	char tail[32];
	snprintf(tail, sizeof tail, " h%s v%s", import_method_word(methods.x), import_method_word(methods.y));
	if (!command_path_ok(is_import ? "Import" : "Open", path, is_import ? strlen(tail) : 0))
		return 0;
	if (!is_import)
		file_flow_stop_document_work(s, path);
	// The progress window starts from 0 (not from the last load's 100 %)
	// unless the load takes the command line's early load, whose analysis
	// the window has shown since the first frame. Asked before the loader's
	// thread exists, which alone takes the early result
	if (!early_load_unclaimed())
		anal_progress_reset();
	if (load_file_start_thread(s, path, is_import, methods.x, methods.y, low_priority) != 1)
	{
		message_box("The file couldn't be loaded: its reading couldn't be started", "Open", 1);
		return 0;
	}
	// recorded, not run: the loader's thread reads the file, and the main loop
	// takes the result in, so no command line runs off the main thread. A
	// replay of the history runs these lines and loads the same way. They are
	// recorded as the result is taken in, when the file gave a document: a
	// line that opened nothing is not recorded
	load_request_t *req = &s->load;
	req->record_analysis = kind == 2;
	req->new_document = !is_import;
	if (is_import)
		snprintf(req->record_line, sizeof req->record_line, "Import \"%s\"%s", path, tail);
	else
		snprintf(req->record_line, sizeof req->record_line, "Open \"%s\"", path);
	(void) screen_dirty;
	job->in_use = 1;
	job->sound = kind == 2;
	return 1;
}

// The chooser, with the sound held while it is open; a cancel keeps the file chosen before
static void import_choose_file(sound_state_t *s, int *anal_diag_on, char **path)
{
	int held = s && s->paused == 0;
	if (held)
		s->paused = 2;
	char *chosen = open_file_dialog(import_file_filter, chooser_start_folder());
	if (held && s->paused == 2)
		s->paused = 0;
	if (chosen == NULL)
		return;
	free(*path);
	*path = NULL;
	if (!check_file_is_readable(chosen))
	{
		wrfprintf(stderr, "The chosen file '%s' can't be read\n", chosen);
		message_box("The chosen file can't be read (it isn't a regular file, or it may not be opened)", "Open", 1);
		free(chosen);
		return;
	}
	*path = chosen;
	if (file_type(chosen) == 2)
		*anal_diag_on = 1;
}

// Load, and the question before a new project replaces a document: a save
// chosen keeps the window and the file until the save-format window has closed
static void import_load_pressed(import_dialog_t *d, import_job_t *job, char **path, sound_state_t *s, int *screen_dirty)
{
	int is_import = d->is_import == IMPORT_ADD && import_dialog_mode(s, *path, d->is_import) == 2;
	// a file that opens nothing, or a Load during a save, is told before
	// the question, not after a save for nothing
	if (!is_import && *path && file_flow_can_replace(*path) && !load_file_pending(s))
	{
		const int answer = file_flow_ask_save(s);
		// the question's Cancel keeps the window with its file, as the save window's does
		if (answer == SAVE_QUESTION_KEEP)
			return;
		if (answer == SAVE_QUESTION_SAVING)
		{
			d->save_wait = 1;
			return;
		}
	}
	xyi_t methods = xyi(d->hor_mode - IMPORT_HOR_CROP, d->ver_mode - IMPORT_VER_CROP);
	// the window stays open when nothing could start, so another file can be chosen
	if (import_load(job, *path, is_import, methods, s, screen_dirty, 1) == 0)
		return;
	dialog_close();
	free(*path);
	*path = NULL;
}

void dialog_import(sound_state_t *s, panel_control_t *, int *screen_dirty, int *dialogs_drew,
	import_job_t *job, int *anal_diag_on, char **path)
{
	import_dialog_t *d = &import_dialog;
	gui_layout_t *l = &d->layout;
	gui_layout_init_pos_scale(l, 0, xy(0., 0.), 1.25, xy(-4., 2.));
	make_gui_layout(l, import_layout_lines, import_layout_count, "Miravolantex Import");
	*dialogs_drew = 1;
	if (l->init == 0)
		return;

	int mode = import_dialog_mode(s, *path, d->is_import);
	l->elem[IMPORT_LOAD].link_id = IMPORT_RECT_PROJECT + mode;	// Load sits under the last part shown
	draw_dialog_window_fromlayout_miravolantex(&d->window, cur_wind_on, l, mode, 0.5);

	if (ctrl_button_fromlayout(l, IMPORT_SELECT) || d->fs_diag_open)
	{
		d->fs_diag_open = 0;
		d->save_wait = 0;
		import_choose_file(s, anal_diag_on, path);
		mode = import_dialog_mode(s, *path, d->is_import);
	}
	draw_label_fromlayout(l, IMPORT_ICON, 1);
	if (dialog_first_run() && *path == NULL)
	{
		d->fs_diag_open = 1;	// the chooser opens by itself on the next frame
		*anal_diag_on = 0;
	}
	print_to_layout_label(l, IMPORT_NAME, "%s", *path ? get_filename_from_path(*path) : "(no file)");
	draw_label_fromlayout(l, IMPORT_NAME, 0);

	if (mode == 0)
		d->is_import = IMPORT_NEW_PROJECT;
	else
	{
		draw_rect_fromlayout_blending(1, blend_add, l, IMPORT_RECT_PROJECT);
		ctrl_radio_fromlayout(&d->is_import, l, IMPORT_NEW_PROJECT);
		ctrl_radio_fromlayout(&d->is_import, l, IMPORT_ADD);
	}
	if (mode == 2)
	{
		draw_rect_fromlayout_blending(1, blend_add, l, IMPORT_RECT_METHODS);
		draw_label_fromlayout(l, IMPORT_HOR_LABEL, 0);
		for (int id = IMPORT_HOR_CROP; id <= IMPORT_HOR_EXTEND; id++)
			ctrl_radio_fromlayout(&d->hor_mode, l, id);
		draw_label_fromlayout(l, IMPORT_VER_LABEL, 0);
		for (int id = IMPORT_VER_CROP; id <= IMPORT_VER_EXTEND; id++)
			ctrl_radio_fromlayout(&d->ver_mode, l, id);
	}

	// no Load while a save asked for is under way: it goes on by itself afterwards
	if (d->save_wait == 0 && ctrl_button_fromlayout(l, IMPORT_LOAD) && *path)
		import_load_pressed(d, job, path, s, screen_dirty);
	if (*path == NULL)
	{
		static ctrl_button_state_t over_load;
		ctrl_button_invis_fromlayout_offset(&over_load, l, IMPORT_LOAD, xy(0., 0.));
		if (over_load.hovered)
			draw_label_fromlayout(l, IMPORT_NO_FILE, 1);
	}
	if (ctrl_button_fromlayout(l, IMPORT_CANCEL))
	{
		free(*path);
		*path = NULL;
		d->save_wait = 0;
		dialog_close();
	}
	l->elem[IMPORT_LOAD].link_id = IMPORT_RECT_LAST;
	dialog_edit_grid(l);
}

void dialog_import_load_progress(sound_state_t *s, import_job_t *job)
{
	(void) s;
	import_dialog_t *d = &import_dialog;
	gui_layout_t *l = &d->progress_layout;
	gui_layout_init_pos_scale(l, 0, xy(0., 0.), 2., xy(-4., 2.));
	make_gui_layout(l, import_progress_layout_lines, import_progress_layout_count, "Import load progress");
	if (job->in_use == 0 || l->init == 0)
		return;
	// the window is modal: a click anywhere behind it is taken here
	static ctrl_button_state_t behind;
	ctrl_button_invis(&behind, make_rect_centred(xy(0., 0.), xy(1000., 1000.)));
	d->progress_window.fixed_size = 1;
	draw_dialog_window_fromlayout_miravolantex(&d->progress_window, NULL, l, 0, 0.5);
	print_to_layout_label(l, IMPORT_PROGRESS_LABEL, "%.1f%%", anal_progress.load() * 100.);
	draw_label_fromlayout(l, IMPORT_PROGRESS_LABEL, 9);
	dialog_edit_grid(l);
	if (job->in_use == 1)
		job->in_use = 2;	// the window has shown this load
}

// For a program that drives the editor from outside and must not take the
// progress window for the picture: the window's end, after the lines of its
// places (app/gui/dialogs/dialog_geometry.h)
static void import_progress_closed()
{
	const char *print = getenv("MIRAVOLANTEX_PRINT_DIALOG_GEOMETRY");	// once a load
	if (print && print[0])
	{
		fputs("Dialog \"Sound Analysis Progress\" closed\n", stdout);
		fflush(stdout);
	}
}

// Dropped files: the last one is chosen and the window opens. A sound opens
// the analysis window afresh: when it is already open it is closed for this
// frame, so that it starts with its defaults once, not in every frame.
static void import_take_drops(import_dialog_t *d, int *on)
{
	while (dropfile_get_count())
	{
		char *p = dropfile_pop_first();
		if (p == NULL)
			continue;
		*on = 1;
		free(d->import_path);
		d->import_path = p;
		d->save_wait = 0;
		d->anal_diag_on = file_type(p) == 2 ? (d->anal_diag_on ? -2 : 2) : 0;
	}
}

void dialog_import_root(sound_state_t *s, panel_control_t *ctrl, int *screen_dirty, int *on, int *dialogs_drew)
{
	import_dialog_t *d = &import_dialog;
	const rect_t no_parent = rect(xy(NAN, NAN), xy(NAN, NAN));
	// a window closed for a frame by a drop opens again as new
	if (d->anal_diag_on == -2)
		d->anal_diag_on = 2;
	import_take_drops(d, on);

	// the load is over once the main loop has taken its result in
	if (d->job.in_use && !load_file_pending(s))
	{
		if (d->job.sound)
			import_progress_closed();
		d->job = import_job_t{};
	}
	// the save asked for before a new project is over: the load goes on
	// after a file was written; after a Cancel nothing is replaced, and the
	// window stays with its file for another Load or its own Cancel
	if (d->save_wait && file_flow_save_outcome() == SAVE_CANCELLED)
		d->save_wait = 0;
	if (d->save_wait && file_flow_save_outcome() == SAVE_DONE && d->import_path)
	{
		d->save_wait = 0;
		xyi_t methods = xyi(d->hor_mode - IMPORT_HOR_CROP, d->ver_mode - IMPORT_VER_CROP);
		if (import_load(&d->job, d->import_path, 0, methods, s, screen_dirty, 1))
		{
			*on = 0;
			free(d->import_path);
			d->import_path = NULL;
		}
	}

	// the analysis parameters the sound's load takes, beside the Open window
	if (d->anal_diag_on > 0)
		window_register(1, (window_func_t) dialog_analysis_param, NULL, &d->anal_diag_on, 1, no_parent, s);
	if (d->job.in_use || load_file_pending(s))
	{
		if (d->job.in_use && d->job.sound)
		{
			*dialogs_drew = 1;
			window_register(1, (window_func_t) dialog_import_load_progress, NULL, NULL, 2, no_parent, s, &d->job);
		}
		return;	// no second load while this one runs
	}
	// The command line's sound, read and analysed from before the first
	// frame while the window is made: its progress shows from that frame on,
	// before the Open that takes it has started. No Open window meanwhile
	if (early_load_running())
	{
		static import_job_t early_job;
		early_job = import_job_t{2, 1, 0, xyi(2, 1)};	// drawn already: the progress is the early load's
		*dialogs_drew = 1;
		window_register(1, (window_func_t) dialog_import_load_progress, NULL, NULL, 2, no_parent, s, &early_job);
		return;
	}
	if (*on)
		window_register(1, (window_func_t) dialog_import, NULL, on, 7, no_parent, s, ctrl, screen_dirty, dialogs_drew,
			&d->job, &d->anal_diag_on, &d->import_path);
	else
	{
		d->anal_diag_on = 0;	// the analysis window closes with the Open window
		d->save_wait = 0;
	}
}

// a drop opens the window and Load closes it: the slot follows at once
const dialog_row_t import_dialog_row = {&key.open_window_open, dialog_import_root, NULL};
