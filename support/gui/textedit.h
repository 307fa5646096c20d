// textedit.h: the keyboard focus of the text edits.
// Only one text edit has the keyboard focus, cur_textedit (NULL for none):
// every left press takes it away (mouse_post_event_proc) and a text box under
// the pointer takes it back when it runs. Typed text from the SDL text-input
// events goes to the focused edit through textedit_add_func:
//
//	textedit_add_func = textedit_add;	// set once by the text edit model
//
// The model itself (the record's fields, editing keys, undo) is not part of
// the toolkit yet: textedit_t stays incomplete here, and while the hook is
// NULL typed text goes nowhere. Main thread only.
#pragma once

struct textedit_t;

extern textedit_t *cur_textedit;	// the focused edit, NULL for none

// Adds typed UTF-8 text to te, or with NULL text applies the frame's editing
// keys; does nothing for a NULL te. NULL until a model registers itself.
extern void (*textedit_add_func)(textedit_t *te, const char *text);

// What the text-input event does: hands text to the focused edit when both
// the hook and the text are there
void textedit_take_typed_text(const char *text);
