// dialog_look.h: what every dialog window of the editor shares: its look, the
// steps each one runs at the start and end of a frame, the check of its
// built-in layout, and the registration of the windows with the toolkit's
// window manager from the on-flags of `key`.
//
// A dialog is a window function run by the window manager (support/gui/
// window_manager.h) with four pointers: the sound state, the panel controls,
// screen_dirty (passed on to every command it runs) and dialogs_drew (set in
// every frame it draws, so the frame loop presents the frame):
//
//	void dialog_about(sound_state_t *s, panel_control_t *ctrl, int *screen_dirty, int *dialogs_drew)
//	{
//		dialog_frame_begin(&win, &layout, lines, count, "About", pos, scale, offset, 0.75, dialogs_drew);
//		...the controls, by element number...
//		dialog_edit_grid(&layout);
//	}
//
// The look keeps a table of the dialogs it runs, one row each, which the
// dialogs fill from above: each dialog file provides its row (its key slot and
// its window or root function) and dialogs_register() (app/gui/dialogs/dialogs.h) adds
// them in their order at start-up, so the look calls no dialog by name.
//
// The frame loop calls dialogs_frame() once a frame, after the requests and
// the input bridge: it runs the roots (the console's F3 toggle among them),
// registers every other open dialog and runs the window manager. Main thread only.
#pragma once
#include <atomic>
#include "support/general/xyz.h"

struct flwindow_t;
struct gui_layout_t;
struct sound_state_t;
struct panel_control_t;

// Sets up the window in the editor's look (nearly black blue body, a title bar
// between the toolkit's colour and the body, black outline, no pin box) while
// it has never been drawn, then draws the window of element id
void draw_dialog_window_fromlayout_miravolantex(flwindow_t *w, int *on, gui_layout_t *layout, int id, double title_ratio);

// The common start of a dialog's frame: places the layout (force 1 places it
// again even once parsed), parses its built-in lines the first time and offers
// it to the layout registry, sets *dialogs_drew and draws the window under the
// on-flag of the window being run (cur_wind_on)
void dialog_frame_begin(flwindow_t *w, gui_layout_t *layout, const char *const *lines, int count, const char *name,
	int force, xy_t pos, double scale, xy_t offset, double title_ratio, int *dialogs_drew);
// The unit grid over the layout while the layout editor edits this very layout
void dialog_edit_grid(gui_layout_t *layout);
// 1 on the window's first run: the frame in which its on-flag reads 2
int dialog_first_run();
// Closes the window being run
void dialog_close();

// An element a dialog's code addresses, and the type its layout must give it
struct dialog_elem_t {
	int id;
	int type;	// a layout_type_* value
};
// 1 when the lines parse whole and every listed element exists with its type;
// else a line on stderr naming the first fault. Parses into a scratch layout.
int dialog_layout_check(const char *const *lines, int count, const dialog_elem_t *elems, int elem_count, const char *name);

// The window manager keeps plain int on-flags (0 off, 1 on, 2 first run), the
// slots of `key` are atomic as other threads set requests: each dialog has
// a plain flag that follows its key slot across the frame
struct dialog_on_t {
	std::atomic<int> *slot;	// the key slot, set by menus and keys
	int on;			// what the window manager reads and the close box clears
	int was_on;		// on when the slot was taken this frame: only an open window closes itself
};
void dialog_on_take(dialog_on_t *d);	// before registering: the slot opens or closes the window
// After the window manager: a window that was open and closed clears its
// slot; a slot set while the windows ran (one window opening another) stays
void dialog_on_give(dialog_on_t *d);

// A dialog's row in the look's table. A dialog with a root runs it every
// frame with its plain flag and registers its windows itself; its slot follows
// the flag at once, as a drop, Load or F3 change it while others read the
// slot. A dialog without one has its window function registered while it is on.
typedef void (*dialog_root_t)(sound_state_t *s, panel_control_t *ctrl, int *screen_dirty, int *on, int *dialogs_drew);
typedef void (*dialog_window_t)(sound_state_t *s, panel_control_t *ctrl, int *screen_dirty, int *dialogs_drew);
struct dialog_row_t {
	std::atomic<int> *slot;	// the key slot that opens and closes the dialog (app/gui/key_flags.h)
	dialog_root_t root;	// NULL for a dialog registered by the look
	dialog_window_t func;	// the window function the look registers; NULL with a root
};
inline constexpr int DIALOG_ROWS_MAX = 16;
// Appends a row: the windows are registered in the order of the rows, later
// ones open in front. A row whose slot is in the table already is not added
// again, so the registration may run more than once. 0 with a message when
// the table is full.
int dialogs_add(const dialog_row_t *row);

// One frame of the dialogs of the table, in its order: the roots, the
// registration of every other open dialog, the window manager, the on-flags
// back into `key`. Sets *dialogs_drew when a dialog drew.
void dialogs_frame(sound_state_t *s, panel_control_t *ctrl, int *screen_dirty, int *dialogs_drew);
