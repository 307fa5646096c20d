// dialog_save_progress.h: the "Sound Saving Progress" window, shown while a
// sound is saved by its job (app/io/save_job.h), and the end of that job told
// to the user. The window says how much of the sound is rendered, then that
// the file is being written; the rest of the window goes on meanwhile (the
// menus, F3, playback, the view), but every edit is refused until the save
// has ended, since the sound is rendered from the document as it is.
//
//	save_in_format(...);			// the Save window: "Save" started a job
//	save_progress_follow(1);		// record "// Save" once it is written
//	every frame, by the dialogs' table: dialog_save_progress_root(...)
//
// A save that fails shows why in a message box and on the status line;
// a save that ends well prints "Saved PATH" and, when asked, records the
// comment "// Save \"PATH\"" that a replay writes nothing for. Main thread.
#pragma once
#include "app/gui/dialogs/dialog_look.h"
#include "support/gui/floating_window.h"
#include "support/gui/layout.h"

// The window is element 0, or SAVE_PROGRESS_QUIT_WINDOW, a line taller with
// SAVE_PROGRESS_QUITS, while a quit waits for the save (cmd_flags.quit)
enum { SAVE_PROGRESS_QUIT_WINDOW = 1, SAVE_PROGRESS_LABEL = 10, SAVE_PROGRESS_FILE = 11, SAVE_PROGRESS_QUITS = 12 };

struct save_progress_dialog_t {
	int record_comment;	// the job came from the Save window: its "// Save" line is recorded when written
	unsigned question;	// the question before closing the job's file answers (save_dialog_t), 0 for none
	flwindow_t window;
	gui_layout_t layout;
};
extern save_progress_dialog_t save_progress_dialog;

extern const char *const save_progress_layout_lines[];
extern const int save_progress_layout_count;
extern const dialog_elem_t save_progress_layout_elems[];
extern const int save_progress_layout_elem_count;

// The job just started is followed; with record_comment its "// Save"
// comment is recorded when the file is written
void save_progress_follow(int record_comment);
// Every frame: takes a finished job in and tells its end, registers the
// progress window while a job runs; *on follows save_job_busy()
void dialog_save_progress_root(sound_state_t *s, panel_control_t *ctrl, int *screen_dirty, int *on, int *dialogs_drew);
void dialog_save_progress(sound_state_t *s);	// the window's function
extern const dialog_row_t save_progress_dialog_row;
