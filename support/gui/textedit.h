// textedit.h: the text edit record and the keyboard focus of the text edits.
// Every editable text of the GUI (text boxes, a knob's typed value, the
// console line, a glyph's description text in the vector font) is a
// textedit_t: a growable UTF-8 string with a cursor, a selection and an undo
// history. Zero is a valid empty edit. All positions are byte offsets.
//
// Only one text edit has the keyboard focus, cur_textedit (NULL for none):
// every left press takes it away (mouse_post_event_proc) and a text box under
// the pointer takes it back when it runs. Typed text from the SDL text-input
// events goes to the focused edit through textedit_add_func:
//
//	textedit_add_func = textedit_add;	// the model's own start value
//
// Main thread only.
#pragma once
#include <cstddef>
#include "support/general/xyz.h"
#include "support/gui/drag.h"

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
void textedit_set_new_text(textedit_t *te, const char *s);	// an undo step of the old text, then a copy of s
void textedit_clear_then_set_new_text(textedit_t *te, const char *s);	// no undo history; NULL s empties the text

// Editing. With text, inserts it at the cursor in place of the selection; with
// NULL, applies the frame's editing keys (moves, selection, deletion, clipboard,
// undo, Return, Tab, Escape). Called once a frame with NULL for cur_textedit.
void textedit_add(textedit_t *te, const char *s);
void textedit_erase_selection(textedit_t *te, int *len);	// *len, the caller's string length, shrinks by the bytes removed
void textedit_copy_selection_clipboard(textedit_t *te);
int textedit_find_prev_linebreak(textedit_t *te);	// start of the cursor's line
int textedit_find_next_linebreak(textedit_t *te);	// the line feed or the end after the cursor
int textedit_find_prev_wordstart(textedit_t *te);	// word separators: space, tab, line feed
int textedit_find_next_wordstart(textedit_t *te);	// after the next run of separators, or the end
int textedit_find_next_wordend(textedit_t *te);	// the next separator or the end

// The undo history: a step is a whole copy of the text. Edits less than half a
// second apart share one step, which holds the text from before the burst.
void textundo_update(textedit_t *te, int force);	// before a modification: takes a step when due
void textundo_add_state(textedit_t *te);	// a step of the present text unless the current step equals it
void textundo_remove_later_states(textedit_t *te);
void textundo_restore_state(textedit_t *te);
void textundo_undo(textedit_t *te);
void textundo_redo(textedit_t *te);
void textundo_clear_all(textedit_t *te);
void textundo_free(textedit_t *te);

// Tab focus chain step, by every text box at the start of its run, in drawing order
void textedit_prev_next_logic(textedit_t *te);

// Adds typed UTF-8 text to te, or with NULL text applies the frame's editing
// keys; does nothing for a NULL te. NULL until a model registers itself.
extern void (*textedit_add_func)(textedit_t *te, const char *text);

// What the text-input event does: hands text to the focused edit when both
// the hook and the text are there
void textedit_take_typed_text(const char *text);
