// textedit.h: editing the text edits of the GUI, and their keyboard focus.
// The record, textedit_t, its life (textedit_init, textedit_free) and the focus
// pointer cur_textedit are vector_type/textedit_record.h, below the text
// drawing that shows them; this file changes their text, undo history and focus.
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
#include "support/vector_type/textedit_record.h"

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

// Tab focus chain step, by every text box at the start of its run, in drawing order
void textedit_prev_next_logic(textedit_t *te);

// Adds typed UTF-8 text to te, or with NULL text applies the frame's editing
// keys; does nothing for a NULL te. NULL until a model registers itself.
extern void (*textedit_add_func)(textedit_t *te, const char *text);

// What the text-input event does: hands text to the focused edit when both
// the hook and the text are there
void textedit_take_typed_text(const char *text);
