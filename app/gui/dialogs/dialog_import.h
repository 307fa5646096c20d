// dialog_import.h: the Open window, through which a sound, a picture or a
// project archive comes into the program, as a new project or added to the
// current one, and the progress window shown while a sound is analysed.
//
// The user picks the file with the native open dialog (it opens by itself when
// the window opens without a file) or drops it on the program's window,
// chooses how an added picture or sound is fitted to the image (crop, fit or
// extend per axis) and presses "Load". An archive is replayed at once. Any
// other file is read and analysed by the file loader on a thread of its own
// (app/io/file_loading.h); the "Open" or "Import" line is recorded in the
// history but not run, so command lines are only ever run on the main thread,
// and the main loop takes the result in through the sound state's load
// request. While a load runs the Open window is not offered (Load can't
// start a second one); a sound shows the progress window meanwhile.
//
//	every frame, before the other dialogs (its row comes first in the look's
//	table, app/gui/dialogs/dialogs.h):
//		dialog_import_root(s, ctrl, &screen_dirty, &on, &dialogs_drew);
//
// Opening a new project over a document asks whether to save it first
// (app/gui/dialogs/file_flow.h); a save chosen makes the load wait until the
// save-format window has closed. Main thread only.
#pragma once
#include "app/gui/dialogs/dialog_look.h"
#include "support/general/xyz.h"
#include "support/gui/floating_window.h"
#include "support/gui/layout.h"

enum {
	IMPORT_SELECT = 10,	// "Select File..."
	IMPORT_ICON = 12, IMPORT_NAME = 14,	// the document glyph and the file's name
	IMPORT_RECT_PROJECT = 16, IMPORT_RECT_METHODS = 17, IMPORT_RECT_LAST = 18,	// the parts Load sits under
	IMPORT_HOR_LABEL = 20, IMPORT_HOR_CROP = 22, IMPORT_HOR_FIT = 23, IMPORT_HOR_EXTEND = 24,
	IMPORT_VER_LABEL = 30, IMPORT_VER_CROP = 32, IMPORT_VER_FIT = 33, IMPORT_VER_EXTEND = 34,
	IMPORT_LOAD = 50, IMPORT_NO_FILE = 51, IMPORT_CANCEL = 55,
	IMPORT_NEW_PROJECT = 60, IMPORT_ADD = 61,
	IMPORT_PROGRESS_LABEL = 10,	// in "Import load progress"
};

// The load the Open window started. Main thread only: the loader's thread
// works on the sound state's load request, never on this record.
struct import_job_t {
	int in_use;		// 0 idle; 1 a load was started (sound or picture); 2 the progress window has shown it. 0 again once taken in
	int sound;		// the file is a sound: the progress window shows while in_use
	int is_import;		// 1 "Import" (added to the current project), 0 "Open" (a new project)
	xyi_t methods;		// per axis: 0 crop, 1 fit, 2 extend
};

// State of the root function and of the Open window, for the run of the program
struct import_dialog_t {
	import_job_t job;
	int anal_diag_on;	// the analysis-parameters window: 0 closed, 1 opened by the chooser, 2 by a drop
	char *import_path;	// the chosen file, owned here; NULL for none
	int is_import;		// IMPORT_NEW_PROJECT or IMPORT_ADD
	int hor_mode;		// IMPORT_HOR_CROP .. IMPORT_HOR_EXTEND
	int ver_mode;		// IMPORT_VER_CROP .. IMPORT_VER_EXTEND
	int fs_diag_open;	// open the native chooser in this frame
	int save_wait;		// Load waits for the save-format window to close
	flwindow_t window, progress_window;
	gui_layout_t layout, progress_layout;
};
extern import_dialog_t import_dialog;

extern const char *const import_layout_lines[];
extern const int import_layout_count;
extern const dialog_elem_t import_layout_elems[];	// the elements the Open window's code addresses
extern const int import_layout_elem_count;
extern const char *const import_progress_layout_lines[];
extern const int import_progress_layout_count;
extern const dialog_elem_t import_progress_layout_elems[];
extern const int import_progress_layout_elem_count;
// The chooser's filter (description 0x01 patterns 0x01 ...); the chooser opens
// in chooser_start_folder() (app/io/command_path.h)
extern const char import_file_filter[];

// Every frame, with the key slot open_window_open's flag as on: takes dropped
// files, follows the load under way, registers the progress window while a
// load runs or the command line's sound is read early (app/io/early_load.h),
// else the Open window while *on is set. With
// MIRAVOLANTEX_PRINT_DIALOG_GEOMETRY set, the end of a sound's load prints
// 'Dialog "Sound Analysis Progress" closed' on standard output, in the frame
// whose picture no longer has the progress window.
void dialog_import_root(sound_state_t *s, panel_control_t *ctrl, int *screen_dirty, int *on, int *dialogs_drew);
// Its row in the dialogs' table: the root, with key.open_window_open's flag
extern const dialog_row_t import_dialog_row;
// The Open window's function (seven pointers)
void dialog_import(sound_state_t *s, panel_control_t *ctrl, int *screen_dirty, int *dialogs_drew,
	import_job_t *job, int *anal_diag_on, char **path);
// The progress window's function: the analysis's progress in per cent, no close box
void dialog_import_load_progress(sound_state_t *s, import_job_t *job);

// What the Open window shows: 0 (the file alone) for an archive or with no
// document; else 1 with the project choice, 2 with the fitting methods too
int import_dialog_mode(const sound_state_t *s, const char *path, int is_import);
// The Load of path: an archive replayed at once, anything else read on the
// loader's thread, with its lines recorded; job filled. 1 when loaded or
// started; 0 (told why) when nothing happened and the history is untouched.
// The file flow opens the command line's file with it too, into
// import_dialog.job, so that its progress window shows. The loader's thread
// runs at low priority with low_priority set, as the Open window's loads do;
// the command line's file keeps the caller's priority.
int import_load(import_job_t *job, const char *path, int is_import, xyi_t methods,
	sound_state_t *s, int *screen_dirty, int low_priority);
// The words of a fitting method in an "Import" line: "crop", "fit", "extend"
const char *import_method_word(int method);
