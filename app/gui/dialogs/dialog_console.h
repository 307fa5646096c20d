// dialog_console.h: the command console, opened and closed by F3, which runs
// any line of the command language typed into it. Each line run is recorded
// in the history file (without a time stamp) and executed at once on the main
// thread, then kept in the console's own recall list: Up and Down bring back
// earlier lines into the text edit. A line that is no command is neither
// recorded nor run, and the status line says so.
//
//	every frame, from dialogs_frame (app/gui/dialogs/dialog_look.h) through its row:
//		dialog_console_root(s, ctrl, &screen_dirty, &on, &dialogs_drew);
//
// The state lasts for the run of the program. Main thread only.
#pragma once
#include "app/gui/dialogs/dialog_look.h"
#include "support/gui/floating_window.h"
#include "support/gui/layout.h"
#include "support/gui/text_history.h"

enum {
	CONSOLE_EDIT = 10,	// the line typed
	CONSOLE_RUN = 11,	// the "Run" button
	CONSOLE_LABEL = 12,	// "Enter command:"
};

struct console_dialog_t {
	flwindow_t window;
	gui_layout_t layout;
	text_history_t history;	// the lines run, for Up and Down
	int history_index;	// the recalled entry; the count after a run; -1 at start
	char *waiting_line;	// a line that replaces the document, waiting for the save asked for before it; NULL for none
};
extern console_dialog_t console_dialog;

extern const char *const console_layout_lines[];
extern const int console_layout_count;
extern const dialog_elem_t console_layout_elems[];	// the elements the console's code addresses
extern const int console_layout_elem_count;

// F3 newly down toggles *on; while *on, the console is registered with the window manager
void dialog_console_root(sound_state_t *s, panel_control_t *ctrl, int *screen_dirty, int *on, int *dialogs_drew);
// Its row in the dialogs' table: the root, with key.console_open's flag
extern const dialog_row_t console_dialog_row;
// The console's window function
void dialog_console(sound_state_t *s, panel_control_t *ctrl, int *screen_dirty, int *dialogs_drew);

// Records and runs line, keeps it for recall, and sets the recall index past
// the latest entry. Empty lines are neither run nor kept. A line the command
// reader doesn't take (command_line_refusal) is kept for recall but neither
// recorded nor run, and the status line says why; it also shows the message of
// a command that fails (app/io/user_notice.h).
// A line that replaces the document ("Open", "Clear image": CMD_REPLACES_DOCUMENT)
// asks first, as the Open window does, whether to save an edited document
// (file_flow_ask_save); a save chosen holds the line until the save-format
// window has closed (console_waiting_line_step), and a Cancel there drops it.
// An "Open" of a file that is there opens it as the Open window does
// (file_flow_open): a sound or a picture on the loader's thread with its
// progress, a project replayed; one that isn't there is run as typed and
// says so. A replayed history runs its lines with run_line and never asks.
void console_run_line(console_dialog_t *c, sound_state_t *s, int *screen_dirty, const char *line);
// An "Open" or "Import" line of a picture or a sound that is found, taken as
// the Open window takes a Load (import_load, app/gui/dialogs/dialog_import.h):
// read and analysed on the loader's thread while the window goes on and shows
// the analysis's progress, the line recorded once its document is taken in.
// 1 when the line was taken so (started or refused with a message); 0 for any
// other line, which console_run_line runs as it is.
int console_open_on_thread(sound_state_t *s, int *screen_dirty, const char *line);
// Once a frame: the line waiting for a save runs once the save-format window
// has written a file, and is dropped, with a word on the status line, when it
// closed without one
void console_waiting_line_step(console_dialog_t *c, sound_state_t *s, int *screen_dirty);
// Moves the recall index by step (-1 older, +1 newer) within 0 .. count and
// returns the text to show: "" past the latest entry
const char *console_recall(console_dialog_t *c, int step);
