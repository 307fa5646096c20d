// dialog_new_file.h: the "Create New Project" window, which makes an empty
// document of a chosen size and resolution. The width is given in pixels or
// in seconds, the height in pixels or in pixels per octave; the time
// resolution and the frequency range tie each pair together, and the field
// not chosen follows as the user types. "Create" checks every field first:
// a bad one is shown and nothing changes; else it starts a new history with
// the lines that clear the document and set it up, typed texts as they are.
//
//	window_register(1, (window_func_t) dialog_new_file, NULL, &on, 4, no_parent, s, ctrl, &screen_dirty, &dialogs_drew);
//
// The fields keep what was typed across openings, until "Load default
// values". Main thread only.
#pragma once
#include <cstddef>
#include "app/gui/dialogs/dialog_look.h"
#include "support/gui/floating_window.h"
#include "support/gui/layout.h"

enum {
	NEW_HOR_LABEL = 10, NEW_PX_RADIO = 12, NEW_PX_EDIT = 13, NEW_PX_LABEL = 14,
	NEW_SEC_RADIO = 16, NEW_SEC_EDIT = 17, NEW_SEC_LABEL = 18,
	NEW_VERT_LABEL = 30, NEW_H_RADIO = 32, NEW_H_EDIT = 33, NEW_H_LABEL = 34,
	NEW_BPO_RADIO = 36, NEW_BPO_EDIT = 37, NEW_BPO_LABEL = 38,
	NEW_CREATE = 50, NEW_CANCEL = 51, NEW_DEFAULTS = 60,
	NEW_PPS_LABEL = 70, NEW_PPS_EDIT = 72, NEW_FREQ_LABEL = 80, NEW_FMIN_EDIT = 82, NEW_FMAX_EDIT = 83,
};

struct new_file_dialog_t {
	flwindow_t window;
	gui_layout_t layout;
	int init;		// the fields were filled once
	int reinit;		// "Load default values": fill them again on the next frame
	int hor_mode;		// NEW_PX_RADIO or NEW_SEC_RADIO: which width field leads
	int vert_mode;		// NEW_H_RADIO or NEW_BPO_RADIO: which height field leads
	int create_wait;	// "Create" waits for the save-format window to close
};
extern new_file_dialog_t new_file_dialog;

extern const char *const new_file_layout_lines[];
extern const int new_file_layout_count;
extern const dialog_elem_t new_file_layout_elems[];
extern const int new_file_layout_elem_count;

// The window function
void dialog_new_file(sound_state_t *s, panel_control_t *ctrl, int *screen_dirty, int *dialogs_drew);
// Its row in the dialogs' table, opened by key.new_file_open; asked for while
// a sound is being saved (app/io/save_job.h), it closes on its first frame
// with a word on the status line, and nothing is made
extern const dialog_row_t new_file_dialog_row;
// Recomputes the field of each pair that does not lead; a field that does not
// read as a usable number leaves its dependants as they are
void update_dialog_new_file_textedits(gui_layout_t *layout, sound_state_t *s, int hor_mode, int vert_mode);
// Fills the fields from the analysis preferences
void new_file_default_fields(gui_layout_t *layout, int view_x);
// 1 when every field makes a valid document; else 0 and the fault in msg
int new_file_check_fields(gui_layout_t *layout, int hor_mode, char *msg, size_t size);
// Checks the fields, then records and runs the lines that make the document;
// 0 with nothing changed (the fault shown) when a field is bad
int new_file_create(gui_layout_t *layout, int hor_mode, sound_state_t *s, int *screen_dirty);
// "Create" in a frame (pressed 1 when it was asked for in this one): with good
// fields over a document, the question whether to save it first; a save chosen
// makes the creation wait until the save-format window has closed; the
// question's Cancel (or Esc, or its close box) makes nothing. 1 when the
// document was made (the window closes)
int new_file_create_step(new_file_dialog_t *d, int pressed, sound_state_t *s, int *screen_dirty);
