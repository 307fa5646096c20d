// dialog_save_progress.cpp: see dialog_save_progress.h
#include "app/gui/dialogs/dialog_save_progress.h"
#include "app/gui/dialogs/dialog_save.h"
#include "app/gui/key_flags.h"
#include "app/io/command_flags.h"
#include "app/io/history.h"
#include "app/io/save_job.h"
#include "app/io/user_notice.h"
#include "support/fileio/path.h"
#include "support/general/wrappers.h"
#include "support/gui/layout_controls.h"
#include "support/gui/layout_geometry.h"
#include "support/gui/window_manager.h"
#include "support/platform/platform_linux.h"
#include <cmath>
#include <cstdio>

save_progress_dialog_t save_progress_dialog = {};

const char *const save_progress_layout_lines[] = {
	"elem 0", "type none", "label Sound Saving Progress", "pos\t0\t0;6", "dim\t8\t2;6", "off\t0\t1", "",
	"elem 10", "type label", "pos\t1\t-0;6", "dim\t6\t1", "off\t0\t1", "",
	"elem 11", "type label", "pos\t1\t-1;6", "dim\t6\t0;5", "off\t0\t1", "",
	"elem 1", "type none", "label Sound Saving Progress", "pos\t0\t0;6", "dim\t8\t3", "off\t0\t1", "",
	"elem 12", "type label", "pos\t1\t-2", "dim\t6\t0;5", "off\t0\t1", "",
};
const int save_progress_layout_count = sizeof(save_progress_layout_lines) / sizeof(*save_progress_layout_lines);
const dialog_elem_t save_progress_layout_elems[] = {
	{0, layout_type_none}, {SAVE_PROGRESS_LABEL, layout_type_label}, {SAVE_PROGRESS_FILE, layout_type_label},
	{SAVE_PROGRESS_QUIT_WINDOW, layout_type_none}, {SAVE_PROGRESS_QUITS, layout_type_label},
};
const int save_progress_layout_elem_count = sizeof(save_progress_layout_elems) / sizeof(*save_progress_layout_elems);

void save_progress_follow(int record_comment)
{
	save_progress_dialog.record_comment = record_comment;
	save_progress_dialog.question = 0;	// the Save window says which, once it has handed the job over
}

void dialog_save_progress(sound_state_t *)
{
	save_progress_dialog_t *d = &save_progress_dialog;
	gui_layout_t *l = &d->layout;
	gui_layout_init_pos_scale(l, 0, xy(0., 0.), 2., xy(-4., 2.));
	make_gui_layout(l, save_progress_layout_lines, save_progress_layout_count, "Save progress");
	if (!save_job_busy() || l->init == 0)
		return;
	d->window.fixed_size = 1;
	// a quit waits for the file: the window, a line taller, says so
	const int quitting = cmd_flags.quit.load() != 0;
	draw_dialog_window_fromlayout_miravolantex(&d->window, NULL, l, quitting ? SAVE_PROGRESS_QUIT_WINDOW : 0, 0.5);
	if (save_job_writing())
		print_to_layout_label(l, SAVE_PROGRESS_LABEL, "Writing the file");
	else
		print_to_layout_label(l, SAVE_PROGRESS_LABEL, "%.1f%%", floor(save_job_progress() * 1000.) / 10.);
	draw_label_fromlayout(l, SAVE_PROGRESS_LABEL, 9);
	print_to_layout_label(l, SAVE_PROGRESS_FILE, "%s", get_filename_from_path(save_job_path()));
	draw_label_fromlayout(l, SAVE_PROGRESS_FILE, 1);
	if (quitting)
	{
		print_to_layout_label(l, SAVE_PROGRESS_QUITS, "The editor quits once the file is written");
		draw_label_fromlayout(l, SAVE_PROGRESS_QUITS, 1);
	}
	dialog_edit_grid(l);
}

// The end of a job: a failure in a box and on the status line, as every save
// that fails; a file written recorded as the Save window records it
static void save_progress_ended(sound_state_t *s, int *screen_dirty, const save_job_outcome_t *out)
{
	save_progress_dialog_t *d = &save_progress_dialog;
	int record = d->record_comment;
	unsigned question = d->question;
	d->record_comment = 0;
	d->question = 0;
	if (!out->ok)
	{
		user_notice_set("'%s' was not saved: %s", get_filename_from_path(out->path), out->why);
		char text[SAVE_JOB_PATH_MAX + SAVE_JOB_WHY_MAX + 64];
		snprintf(text, sizeof text, "The file %s was not saved.\n%s", out->path, out->why);
		message_box(text, "Save", 0);
		return;
	}
	// a replay of the history writes no file
	if (record)
	{
		print_cmd_and_run(HISTORY_TIME_LINE, 0, s, screen_dirty, "// Save \"%s\"", out->path);
		// the Save window's file, written only now: what waited for it goes
		// on, but only for the question that asked for this save; a save
		// running from before a question answers nothing
		if (question)
			save_dialog.answered = question;
	}
	wrfprintf(stdout, "Saved %s\n", out->path);
}

void dialog_save_progress_root(sound_state_t *s, panel_control_t *, int *screen_dirty, int *on, int *dialogs_drew)
{
	save_job_outcome_t out;
	if (save_job_take(&out))
	{
		save_progress_ended(s, screen_dirty, &out);
		if (screen_dirty)
			*screen_dirty = 1;	// the picture without the window
	}
	*on = save_job_busy();
	if (!*on)
		return;
	const rect_t no_parent = rect(xy(NAN, NAN), xy(NAN, NAN));
	*dialogs_drew = 1;
	window_register(1, (window_func_t) dialog_save_progress, NULL, NULL, 1, no_parent, s);
}

const dialog_row_t save_progress_dialog_row = {&key.save_progress_open, dialog_save_progress_root, NULL};
