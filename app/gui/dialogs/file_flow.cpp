// file_flow.cpp: see file_flow.h
#include "app/gui/dialogs/file_flow.h"
#include "app/gui/shell_threads.h"
#include "app/gui/control_panel.h"
#include "app/gui/dialogs/dialog_import.h"
#include "app/gui/dialogs/dialog_save.h"
#include "app/gui/dialogs/dialog_save_progress.h"
#include "app/gui/key_flags.h"
#include "app/io/command_flags.h"
#include "app/graphics/image_flags.h"
#include "app/graphics/image_state.h"
#include "app/io/archive.h"
#include "app/io/command_path.h"
#include "app/io/command_reader.h"
#include "app/io/early_load.h"
#include "app/io/document_io.h"
#include "app/io/file_loading.h"
#include "app/io/history.h"
#include "app/io/save_job.h"
#include "app/io/user_notice.h"
#include "app/sound/sound_state.h"
#include "app/spectral/analysis_defaults.h"
#include "support/fileio/file_management.h"
#include "support/fileio/path.h"
#include "support/fileio/regular_file.h"
#include "support/general/time.h"
#include "support/general/wrappers.h"
#include "support/platform/platform_linux.h"
#include "support/memory/alloc.h"
#include <cstdlib>
#include <cstring>

file_flow_t file_flow = {};

static int has_document(const sound_state_t *s)
{
	return s && s->img && s->img->composite && s->img->w > 0 && s->img->h > 0;
}

int file_flow_argv_next(int argv_state, int argc, char **argv)
{
	if (argv_state < 2 || argc < 2 || argv == NULL || argv[1] == NULL)
		return argv_state;
	char c = argv[1][0];
	if (argv_state == 2 && c == '-')
		return 2;
	if (c == '-')
		return argc >= 3 && argv[2] ? -2 : 2;
	return -1;
}

// Waits until the paint queue has stopped: it clears the stop request, or it
// finished on its own (a request arriving after its last look is never seen)
static void stop_paint_queue()
{
	if (image_flags.paint_queue_busy)
	{
		image_flags.paint_queue_stop = 1;
		while (image_flags.paint_queue_stop && image_flags.paint_queue_busy)
			sleep_ms(1);
	}
	image_flags.paint_queue_stop = 0;
}

int file_flow_can_replace(const char *path)
{
	// the sound being saved is rendered from the document: every open and
	// new project is refused until it has ended
	if (save_job_busy())
		return 0;
	if (path == NULL)
		return 1;
	// a folder, a device, a file that is gone or can't be read opens
	// nothing, nor does an empty file: no reader takes one
	FILE *f = path[0] ? fopen_regular(path, NULL) : NULL;
	if (f == NULL)
		return 0;
	const int empty = fgetc(f) == EOF;
	fclose(f);
	if (empty)
		return 0;
	char why[512];
	return file_type(path) != 3 || archive_is_project(path, why, sizeof why);
}

int file_flow_ask_save(const sound_state_t *s)
{
	// nothing is lost when the document is as its file holds it
	if (!has_document(s) || s->img->as_saved)
		return SAVE_QUESTION_GO_ON;
	// Esc and the close box keep the document, as a Cancel does: taken for
	// No, they threw the edits away with the document and its history
	const int answer = message_box_yesno_cancel("Save the current project to file before closing it?", "Save before closing");
	if (answer < 0)
		return SAVE_QUESTION_KEEP;
	if (answer == 0)
		return SAVE_QUESTION_GO_ON;
	key.save_format_open = 1;
	// a file the window writes from now answers this question, and only
	// that: a sound still being saved from before it answers nothing
	if (++save_dialog.question == 0)
		save_dialog.question = 1;	// 0 is no question
	file_flow.question = save_dialog.question;
	return SAVE_QUESTION_SAVING;
}

int file_flow_save_outcome()
{
	if (key.save_format_open)
		return SAVE_WAITING;
	if (file_flow.question && save_dialog.answered == file_flow.question)
		return SAVE_DONE;
	// a sound this question's save started goes on on its job after the
	// window has closed
	if (save_job_busy() && file_flow.question && save_progress_dialog.question == file_flow.question)
		return SAVE_WAITING;
	return SAVE_CANCELLED;
}

void file_flow_stop_document_work(sound_state_t *s, const char *path)
{
	if (path[0])
		wrfprintf(stdout, "Opening file : %s\n", path);
	else
		wrfprintf(stdout, "Creating new image\n");
	stop_paint_queue();
	s->img->display_stopped = 1;
	if (file_flow.threads)
		ks_thread_join_and_null(&file_flow.threads->redraw);
	s->img->display_stopped = 0;
	if (cmd_flags.constant_tr_on)
		s->anal.min_bpo = 0.f;
}

void file_flow_new_document(sound_state_t *s, const char *path)
{
	file_flow_stop_document_work(s, path);
	// the file's document comes in unedited: the lines recorded for the open
	// (analysis settings, "Open") and its reception change nothing of it
	s->img->as_saved = 1;
	doc_directory_from_path(path);
	// a new document starts a new history
	history_start_new();
}

int file_flow_open(sound_state_t *s, const char *path)
{
	if (s == NULL || s->img == NULL || path == NULL || path[0] == 0)
		return 0;
	if (!command_path_ok("Open", path, 0))
		return 0;
	// the document being saved is what the job renders, and a project opened
	// now would start its history afresh while its lines are all refused
	if (save_job_busy())
	{
		user_notice_set("Nothing was opened: '%s' is still being saved; open once the save has ended",
			get_filename_from_path(save_job_path()));
		return 0;
	}
	const int kind = file_type(path);
	// a sound or a picture is read and analysed on the loader's thread, as
	// the Open window's Load does, with its progress window meanwhile: the
	// frame loop goes on drawing. The lines recorded are the same.
	if (kind != 3 && check_file_is_readable(path))
		return import_load(&import_dialog.job, path, 0, xyi(2, 1), s, NULL, 0);
	// a ".mva" that is no project (a text, another kind of file) replaces
	// nothing, and the window says why
	char why[512];
	if (kind == 3 && !archive_is_project(path, why, sizeof why))
	{
		wrfprintf(stderr, "%s\n", why);
		user_notice_set("%s", why);
		return 0;
	}
	int redraw = 0;
	// a project is its own list of lines: replayed, and copied into the new
	// history by the loader (an "Open" line of it would read nothing)
	if (kind == 3 && check_file_is_readable(path))
	{
		file_flow_new_document(s, path);
		load_archive(path, s, text ? text[TEXT_TITLE].text : NULL, &redraw);
		return 1;
	}
	// A file that can't be read replaces nothing: its "Open" line runs here
	// and tells why, and the document keeps its history. Started afresh for
	// it, the history lost the document's lines to the first line after.
	print_cmd_and_run(HISTORY_TIME_LINE, 1, s, &redraw, "Open \"%s\"", path);
	return 0;
}

void file_flow_preload(const char *path)
{
	// what file_flow_new_document and the loader's request will make of the sound state's settings
	analysis_params_t anal = analysis_defaults();
	if (cmd_flags.constant_tr_on)
		anal.min_bpo = 0.f;
	early_load_start(path, anal, cmd_flags.constant_tr_on.load() && !cmd_flags.archive_loading.load());
}

// Steps 3 and 4: the question before closing, then the open itself
static void open_step(int *argv_state, sound_state_t *s)
{
	file_flow_t *ff = &file_flow;
	// "r" with nothing to reopen: nothing to close either
	if (key.reopen_req && !cmd_flags.native_open_req && *argv_state >= 0 && ff->path[0] == 0)
	{
		key.reopen_req = 0;
		key.open_file_req = 0;
		return;
	}
	// the save asked for is over once its window has closed: the open goes
	// on after a file was written, and is dropped after a Cancel, which
	// leaves the document and its history as they are
	int keep = 0;
	if (key.save_before_close_pending == 1 && !key.save_format_open)
	{
		if (file_flow_save_outcome() == SAVE_CANCELLED)
			keep = 1;
		else
			key.save_before_close_pending = 2;
	}
	// asked only when the open can replace the document: a file that opens
	// nothing, or one asked for during a save, goes straight to the open,
	// which says why, instead of through a save for nothing
	else if ((cmd_flags.native_open_req || key.reopen_req) && key.save_before_close_pending == 0
		&& file_flow_can_replace(cmd_flags.native_open_req ? NULL : ff->path))
	{
		const int answer = file_flow_ask_save(s);
		if (answer == SAVE_QUESTION_SAVING)
			key.save_before_close_pending = 1;
		keep = answer == SAVE_QUESTION_KEEP;
	}
	if (keep)
	{
		key.save_before_close_pending = 0;
		key.reopen_req = 0;
		key.open_file_req = 0;
		cmd_flags.native_open_req = 0;
		if (ctrl)
			ctrl[CTRL_OPEN].frame = 0;
		return;
	}
	if (!(cmd_flags.native_open_req || key.reopen_req || *argv_state < 0) || key.save_before_close_pending == 1)
		return;

	if (*argv_state == -1 || *argv_state == -2)
	{
		int i = -*argv_state;
		const char *arg = i < ff->argc && ff->argv ? ff->argv[i] : NULL;
		copy_path_bounded(ff->path, sizeof ff->path, arg, "The path given on the command line");
		key.reopen_req = 1;
		key.open_file_req = 1;
		*argv_state = i;
	}
	if (!key.reopen_req)
		memcpy(ff->prev_path, ff->path, sizeof ff->path);
	if (s->paused == 0)
		s->paused = 2;	// held while the file is chosen and read
	if (!key.reopen_req)
		key.open_file_req = open_file_dialog_mv(ff->path, sizeof ff->path);
	cmd_flags.native_open_req = 0;
	if (ff->path[0] && !check_file_is_readable(ff->path))
		wrfprintf(stderr, "File %s couldn't be opened\n", ff->path);

	int opened = 0;
	if (key.open_file_req)
	{
		key.open_file_req = 0;
		opened = file_flow_open(s, ff->path);
	}
	if (!opened)
	{
		early_load_discard();	// the command line's file, loaded for nothing
		if (key.reopen_req)
			ff->prev_path[0] = 0;
		else
			memcpy(ff->path, ff->prev_path, sizeof ff->path);
		if (s->paused == 2)
			s->paused = 0;
	}
	if (ctrl)
		ctrl[CTRL_OPEN].frame = 0;
	key.reopen_req = 0;
	key.save_before_close_pending = 0;
}

void file_flow_step(int *argv_state, sound_state_t *s, int *screen_dirty)
{
	if (argv_state == NULL || s == NULL || s->img == NULL)
		return;
	int dirty = 0;
	// a document replaced or replayed now (Resume, Reload, the opener) would
	// be what the sound being saved is rendered from, and would start the
	// history afresh. The save the question before closing asked for is
	// waited for, the open going on once it has ended; any other request is
	// refused with a word
	const int asked = key.resume_history_req || key.reopen_req || cmd_flags.native_open_req || key.open_file_req;
	if (save_job_busy() && asked && key.save_before_close_pending != 0 && file_flow_save_outcome() == SAVE_WAITING)
		return;
	// (an open waiting for a save that was cancelled is dropped by the open step)
	if (save_job_busy() && (key.resume_history_req || (asked && key.save_before_close_pending == 0)))
	{
		key.resume_history_req = 0;
		if (key.save_before_close_pending == 0)
		{
			key.reopen_req = 0;
			key.open_file_req = 0;
			cmd_flags.native_open_req = 0;
		}
		user_notice_set("Nothing was opened: '%s' is still being saved; open once the save has ended",
			get_filename_from_path(save_job_path()));
	}
	if (key.resume_history_req)
	{
		key.resume_history_req = 0;
		load_archive(history.history_path, s, text ? text[TEXT_TITLE].text : NULL, &dirty);
		s->img->as_saved = 0;	// the last session's work, which only the history holds
	}
	if (key.reopen_req == 3)
		key.open_file_req = 1;

	open_step(argv_state, s);

	// the command line's file is opened on the frame after this one
	if (*argv_state >= 2)
	{
		*argv_state = file_flow_argv_next(*argv_state, file_flow.argc, file_flow.argv);
		if (*argv_state < 0 && ctrl)
			ctrl[CTRL_OPEN].frame = 1;
	}
	if (dirty && screen_dirty)
		*screen_dirty = 1;
}
