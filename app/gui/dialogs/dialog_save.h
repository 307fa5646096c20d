// dialog_save.h: the "Saving Format Selection" window, which asks what to save
// (the history, a status archive, the image in one of four picture formats or
// the sound in one of two sound formats), then the native save dialog filtered
// to that format, and the save itself; and the native open dialog of every
// type the editor loads.
//
//	window_register(1, (window_func_t) dialog_save_format_all_types, NULL, &on, 4, no_parent, s, ctrl, &screen_dirty, &dialogs_drew);
//
// "Proceed to Save dialog..." hides the window for two frames, so a frame is
// presented without it, and opens the native dialog on the third. The name
// chosen gets the format's extension when it has none of that format's (the
// "Save" line picks its writer by extension, and zenity adds none). A picture,
// an archive or a sound is written by a "Save" line run unrecorded, then
// recorded as the comment "// Save \"PATH\"" so that a replay writes nothing;
// the history is copied. A save that fails says so in a message box, records
// nothing and leaves the window open; a cancelled dialog leaves it open too.
// Main thread only.
#pragma once
#include <cstddef>
#include "app/gui/dialogs/dialog_look.h"
#include "support/gui/floating_window.h"
#include "support/gui/layout.h"

enum {
	SAVE_SELECT_LABEL = 10, SAVE_ARCHIVE_LABEL = 20, SAVE_IMAGE_LABEL = 21, SAVE_SOUND_LABEL = 22,
	SAVE_HISTORY = 30, SAVE_STATUS = 31, SAVE_TIFF = 32, SAVE_PNG = 33, SAVE_BMP = 34, SAVE_JPEG = 35,
	SAVE_WAV = 36, SAVE_AIFF = 37,
	SAVE_DESC_RECT = 100, SAVE_DESC_BOX = 101, SAVE_DESC_LABEL = 102, SAVE_PROCEED = 110, SAVE_CANCEL = 111,
};

// One format of the window, by its radio
struct save_format_t {
	int radio;			// SAVE_HISTORY .. SAVE_AIFF
	const char *description;	// shown in the description box
	const char *filter;		// the native dialog's filter: description, 0x01, pattern, 0x01
	const char *ext[3];		// the extensions that name this format, the one appended first; NULL-padded
};
extern const save_format_t save_formats[];
extern const int save_format_count;
const save_format_t *save_format_of(int radio);	// NULL for a radio that is no format

struct save_dialog_t {
	flwindow_t window;
	gui_layout_t layout;
	int fmt_choice;		// the chosen radio, kept between openings
	int proceed_state;	// 0 idle, 1 and 2 the frames the window is hidden, 3 the native dialog's frame
	// What waits for the save a question before closing asked for tells a
	// save from a Cancel by these: each question answered Yes gets the next
	// serial in question as it opens the window (file_flow.question keeps
	// it), and a file the window writes (or its job, once written) puts it in
	// answered
	unsigned question;	// the question the window was last opened for, 0 for none
	unsigned answered;	// the question the last file written answered
};
extern save_dialog_t save_dialog;

extern const char *const save_layout_lines[];
extern const int save_layout_count;
extern const dialog_elem_t save_layout_elems[];
extern const int save_layout_elem_count;

// The window function
void dialog_save_format_all_types(sound_state_t *s, panel_control_t *ctrl, int *screen_dirty, int *dialogs_drew);
// Its row in the dialogs' table, opened by key.save_format_open
extern const dialog_row_t save_dialog_row;

// path as it is when its extension names the format (any case), else with the
// format's first extension appended ("song" -> "song.wav"): a new string, NULL
// for no path or no format
char *save_path_with_extension(const char *path, int radio);
// Writes the document in the format to path (taken as the name to save under,
// its extension already right): 1 when written and recorded; 0 when refused or
// failed, with a message box and nothing recorded
int save_in_format(int radio, const char *path, sound_state_t *s, int *screen_dirty);
// The name chosen in the native dialog made ready to save in the format: the
// extension appended and, when that names a file the dialog didn't ask about,
// the question whether to replace it. A new string, or NULL (nothing to save).
char *save_path_confirmed(const char *chosen, int radio);

// The native save dialog of every save type; a path the caller frees, or NULL.
// It and the Save window's dialog open in chooser_start_folder() (app/io/command_path.h).
char *save_file_dialog_all_types();
// The native open dialog of every loadable type, the Open window's own filter
// (import_file_filter) and start folder: the chosen path into dst (size bytes)
// and 1; "" and 0 when cancelled or when the path doesn't fit (with a message box)
int open_file_dialog_mv(char *dst, size_t size);
