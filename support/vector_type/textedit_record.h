// textedit_record.h: the text edit record, its life and the keyboard focus.
// Every editable text of the GUI (text boxes, a knob's typed value, the
// console line, a glyph's description text in the vector font) is a
// textedit_t: a growable UTF-8 string with a cursor, a selection and an undo
// history. Zero is a valid empty edit. All positions are byte offsets.
// The text drawing (draw_string.h, text_caret.h) places the cursor of the
// focused edit, cur_textedit; the editing itself is gui/textedit.h.
//
//	textedit_t te = {};
//	textedit_init(&te, 1);	// a 16-byte empty string
//	...
//	textedit_free(&te);	// drops the focus too when te has it
//
// Main thread only.
#pragma once
#include <cstddef>
#include "support/general/xyz.h"
#include "support/geometry/drag_state.h"

struct knob_t;

// One undo step: a copy of the text as it was
struct textundo_state_t
{
	char *string;		// owned by the step
	size_t alloc;		// the copy's length plus 1
	int cursor;		// the cursor when the step was taken
	int time_ms;		// the edit's last-modification time then
};

struct textedit_t
{
	char *string;		// NUL-terminated UTF-8, owned; NULL before first use
	size_t alloc;		// bytes allocated for string
	int cursor;		// byte offset of the cursor
	int up_target, down_target;	// where Up and Down move the cursor (set by the text drawing)
	int sel0, sel1;		// selection anchor and moving end; equal = no selection
	xy_t click;		// window pixels of a click that places the cursor
	xy_t cursor_pos;	// the cursor in text units from the text origin (set by the text drawing)
	xy_t cursor_pos_prev;	// its value in the previous frame
	int click_flag;		// 1 when the next drawing is to place the cursor at click
	double max_scale;	// text box size limit, 1e30 = none
	double frame_intensity;	// > 0: the text box frames its box at this intensity
	double view_scale, default_view_scale;	// zoomable text box: text area width in text units

	textundo_state_t *undo_states;
	int undo_alloc, undo_count, undo_index, just_undone, undo_last_ms;

	int multiline;		// Return and Tab insert characters
	int read_only;		// can be selected and copied, never changed
	int no_autoselect;	// keep the cursor on gaining the focus
	int return_flag;	// 1 Return, 2 focus left, 3 Tab, 4 modified
	int draw_mode;		// vector text drawing mode (alignment flags)
	int focus;		// had the focus at its last run
	int tab_dir;		// 1 after Tab, -1 after Shift+Tab
	int autoselected;	// selected its whole text on gaining the focus
	int zoomable;		// shown at a user-set scale with scroll bars
	double scroll_x, scroll_y;	// zoomable scroll offsets in text units
	ctrl_drag_state_t vscroll_drag, hscroll_drag;	// the scroll-bar thumbs
	knob_t *scale_knob;	// the zoomable mode's "Scale" knob, made on first use
};

extern textedit_t *cur_textedit;	// the focused edit, NULL for none
// The Tab focus chain: the edit drawn before the focused one, and the one drawn after it
extern textedit_t *prev_textedit, *next_textedit;

// Life of an edit
void textedit_init(textedit_t *te, int alloc_string);	// alloc_string: a 16-byte empty string; max_scale 0 or NaN becomes 1e30
textedit_t string_to_textedit(char *s);	// takes over s (no copy), cursor at its end
void textedit_free(textedit_t *te);	// frees text, undo history and Scale knob, zeroes te, drops the focus
void textundo_free(textedit_t *te);	// frees the undo history

// Frees a Scale knob with the edit it holds: set by the text box that makes the
// knob (gui/textbox.cpp), the only room that knows a knob_t
extern void (*textedit_free_scale_knob)(knob_t *k);
