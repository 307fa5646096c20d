/*
 * Changes the text, cursor, selection and undo history of a text edit, and moves the keyboard
 * focus between boxes. textedit_add is the entry for input: text goes to insert_text, NULL to
 * apply_keys. Both clamp the positions, then call textundo_update before they move bytes, since a
 * step must hold the text from before the change. Results are left in return_flag and tab_dir,
 * which the box reads when it next runs. Offsets count bytes of UTF-8, and each edit moves the
 * terminating zero along with the tail.
 */
#include "support/gui/textedit.h"
#include "support/gui/knob.h"
#include "support/gui/keyboard.h"
#include "support/gui/mouse.h"
#include "support/gui/events.h"
#include "support/gui/input_seam.h"
#include "support/memory/alloc.h"
#include "support/text/unicode.h"
#include "support/text/string.h"
#include "support/general/wrappers.h"
#include <SDL2/SDL.h>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <cmath>

void (*textedit_add_func)(textedit_t *te, const char *text) = textedit_add;

void textedit_take_typed_text(const char *text)
{
	// A NULL text would mean "apply the keys" to textedit_add, so it is stopped here. A NULL
	// cur_textedit may pass, as textedit_add ignores it.
	if (textedit_add_func && text)
		textedit_add_func(cur_textedit, text);
}

static int te_len(const textedit_t *te) { return te->string ? (int) strlen(te->string) : 0; }

static int clampi(int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; }

// The drawing and callers set the cursor and the selection from outside: keep
// them inside the text before any byte is moved
static void keep_positions_inside(textedit_t *te, int len)
{
	// Negative selection ends are left alone, because erasing and copying take them as no
	// selection.
	te->cursor = clampi(te->cursor, 0, len);
	if (te->sel0 > len) te->sel0 = len;
	if (te->sel1 > len) te->sel1 = len;
}

// Gives the string room for needed bytes; 0 with a message when it can't grow
static int grow_string(textedit_t *te, size_t needed)
{
	te->alloc = alloc_enough2((void **) &te->string, needed, te->alloc, 1, 1.2);
	if (te->alloc < needed) {
		wrfprintf(stderr, "Not enough memory for a text of %zu bytes; the text is left as it was\n", needed);
		return 0;
	}
	return 1;
}

void textedit_set_new_text(textedit_t *te, const char *s)
{
	if (te == NULL)
		return;
	if (s == NULL)
		s = "";
	// Forced, so the old text gets its step even in the middle of a typing burst. A step that is
	// really added also sets return_flag to 4.
	textundo_update(te, 1);
	size_t len = strlen(s);
	if (grow_string(te, len + 1) == 0)
		return;
	memmove(te->string, s, len + 1);
	te->cursor = (int) len;
	te->sel0 = te->sel1 = 0;
}

void textedit_clear_then_set_new_text(textedit_t *te, const char *s)
{
	if (te == NULL)
		return;
	textundo_clear_all(te);
	size_t len = s ? strlen(s) : 0;
	if (grow_string(te, len + 1) == 0)
		return;
	if (s)
		memmove(te->string, s, len + 1);
	else
		te->string[0] = '\0';
	// A read-only box keeps its cursor and selection when its text is replaced, only pulled inside
	// the new text: a cursor at 40 goes to 25 in a text of 25 bytes.
	if (te->read_only == 0) {
		te->cursor = (int) len;
		te->sel0 = te->sel1 = 0;
	} else
		keep_positions_inside(te, (int) len);
}

// Typed text at the cursor, replacing the selection
static void insert_text(textedit_t *te, const char *s)
{
	if (te->read_only)
		return;
	if (te->string == NULL)
		textedit_init(te, 1);
	int len = te_len(te);
	keep_positions_inside(te, len);
	textundo_update(te, 0);
	// Also lowers len and moves the cursor to the start of the gap, so the sizes below must be
	// worked out after it.
	textedit_erase_selection(te, &len);
	size_t add = strlen(s);
	if (grow_string(te, len + add + 1) == 0)
		return;
	if (te->cursor >= 0) {
		// Opens the gap. With "abcd", the cursor at 2 and "XY" to add, 3 bytes ("cd" and the zero)
		// move from offset 2 to 4.
		memmove(&te->string[te->cursor + add], &te->string[te->cursor], len - te->cursor + 1);
		memcpy(&te->string[te->cursor], s, add);
		te->cursor += (int) add;
	}
	te->return_flag = 4;
}

void textedit_erase_selection(textedit_t *te, int *len)
{
	if (te == NULL || te->string == NULL)
		return;
	if (te->sel0 == te->sel1 || te->sel0 < 0 || te->sel1 < 0)
		return;
	int l = te_len(te);
	// The ends come in either order, since a selection can be made backwards. In "hello" with sel0
	// 4 and sel1 1, bytes 1 to 3 go, "o" and the zero move down, and "ho" remains with the cursor
	// at 1.
	int smin = clampi(te->sel0 < te->sel1 ? te->sel0 : te->sel1, 0, l);
	int smax = clampi(te->sel0 > te->sel1 ? te->sel0 : te->sel1, 0, l);
	textundo_update(te, 1);
	memmove(&te->string[smin], &te->string[smax], l - smax + 1);
	if (len)
		*len -= smax - smin;
	te->cursor = smin;
	te->sel0 = te->sel1 = 0;
	te->return_flag = 4;
}

void textedit_copy_selection_clipboard(textedit_t *te)
{
	if (te == NULL || te->string == NULL || te->sel0 == te->sel1 || te->sel0 < 0 || te->sel1 < 0)
		return;
	int l = te_len(te);
	int smin = clampi(te->sel0 < te->sel1 ? te->sel0 : te->sel1, 0, l);
	int smax = clampi(te->sel0 > te->sel1 ? te->sel0 : te->sel1, 0, l);
	if (smin == smax)
		return;
	char *copy = (char *) wrmalloc(smax - smin + 1);
	memcpy(copy, &te->string[smin], smax - smin);
	copy[smax - smin] = '\0';
	if (SDL_SetClipboardText(copy) != 0)
		wrfprintf(stderr, "The selection couldn't be put on the clipboard: %s\n", SDL_GetError());
	free(copy);
}

// The separators are ASCII, and no byte of a multi-byte UTF-8 character can equal one, so the word
// searches can step by single bytes.
static int is_separator(char c) { return c == '\t' || c == '\n' || c == ' '; }

int textedit_find_prev_linebreak(textedit_t *te)
{
	if (te == NULL || te->string == NULL)
		return 0;
	// Offset 1 counts: in a text starting with a line feed the second line
	// starts there, and Home on it going to offset 0 would move the cursor
	// onto the empty first line
	for (int i = clampi(te->cursor, 0, te_len(te)); i >= 1; i--)
		if (te->string[i - 1] == '\n')
			return i;
	return 0;
}

int textedit_find_next_linebreak(textedit_t *te)
{
	if (te == NULL || te->string == NULL)
		return 0;
	int i = clampi(te->cursor, 0, te_len(te));
	while (te->string[i] && te->string[i] != '\n')
		i++;
	return i;
}

// The search begins one byte before the cursor, so a cursor already on a word's start moves on to
// the word before: in "ab cd", 5 gives 3 and 3 gives 0.
int textedit_find_prev_wordstart(textedit_t *te)
{
	if (te == NULL || te->string == NULL)
		return 0;
	// Offset 1 counts, also for a cursor below 3: a word right after a
	// leading separator starts there, and Command+Left skipping it to offset
	// 0 would pass over the word's start
	for (int i = clampi(te->cursor, 0, te_len(te)) - 1; i >= 1; i--)
		if (is_separator(te->string[i - 1]) && !is_separator(te->string[i]))
			return i;
	return 0;
}

int textedit_find_next_wordstart(textedit_t *te)
{
	if (te == NULL || te->string == NULL)
		return 0;
	int i = clampi(te->cursor, 0, te_len(te));
	while (te->string[i] && !is_separator(te->string[i]))
		i++;
	while (te->string[i] && is_separator(te->string[i]))
		i++;
	return i;
}

int textedit_find_next_wordend(textedit_t *te)
{
	if (te == NULL || te->string == NULL)
		return 0;
	int i = clampi(te->cursor, 0, te_len(te));
	while (te->string[i] && !is_separator(te->string[i]))
		i++;
	return i;
}

// Undo history

void textundo_remove_later_states(textedit_t *te)
{
	// With the index at 1 of 4 steps, steps 2 and 3 are freed and the count becomes 2: a new step
	// ends the chance to redo.
	for (int i = te->undo_index + 1; i < te->undo_count; i++) {
		free(te->undo_states[i].string);
		te->undo_states[i] = textundo_state_t{};
	}
	if (te->undo_index + 1 < te->undo_count)
		te->undo_count = te->undo_index + 1;
}

void textundo_add_state(textedit_t *te)
{
	if (te == NULL || te->string == NULL)
		return;
	// A step equal to the current one would make an undo that changes nothing visible. Returning
	// here also keeps the later steps for redo.
	if (te->undo_count > 0 && te->undo_index >= 0 && te->undo_index < te->undo_count
		&& te->undo_states[te->undo_index].string && strcmp(te->undo_states[te->undo_index].string, te->string) == 0)
		return;
	textundo_remove_later_states(te);
	size_t need = te->undo_count + 1;
	te->undo_alloc = (int) alloc_enough2((void **) &te->undo_states, need, te->undo_alloc, sizeof(textundo_state_t), 1.5);
	if ((size_t) te->undo_alloc < need)
		return;
	textundo_state_t *st = &te->undo_states[te->undo_count];
	st->string = make_string_copy(te->string);
	st->alloc = strlen(te->string) + 1;
	st->cursor = te->cursor;
	st->time_ms = te->undo_last_ms;
	te->undo_index = te->undo_count;
	te->undo_count++;
	te->just_undone = 0;
	te->return_flag = 4;
}

void textundo_update(textedit_t *te, int force)
{
	if (te == NULL)
		return;
	uint32 now = gui_input_seam.now_ms();
	if (te->undo_states == NULL) {
		te->undo_alloc = 16;
		te->undo_states = (textundo_state_t *) wrcalloc(te->undo_alloc, sizeof(textundo_state_t));
		te->undo_count = 0;
		te->undo_index = -1;
	}
	// Right after an undo the text is already a stored step, so the first edit needs no new one.
	if (te->just_undone) {
		te->just_undone = 0;
		return;
	}
	// Renewed by every modification, so a burst of typing with short pauses is one step
	if (force || elapsed_ms(now, (uint32) te->undo_last_ms) >= 500)
		textundo_add_state(te);
	te->undo_last_ms = (int) now;
}

void textundo_restore_state(textedit_t *te)
{
	if (te == NULL || te->undo_count <= 0)
		return;
	if (te->undo_index < 0)
		te->undo_index = 0;
	if (te->undo_index >= te->undo_count)
		te->undo_index = te->undo_count - 1;
	textundo_state_t *st = &te->undo_states[te->undo_index];
	if (st->string == NULL)
		return;
	free(te->string);
	te->string = make_string_copy(st->string);
	// The old buffer's size no longer applies; keeping it would let grow_string count on room that
	// the copy doesn't have.
	te->alloc = strlen(st->string) + 1;
	te->cursor = te->sel0 = te->sel1 = clampi(st->cursor, 0, (int) te->alloc - 1);
	te->return_flag = 4;
}

void textundo_undo(textedit_t *te)
{
	if (te == NULL || te->undo_states == NULL)
		return;
	// Only the first of a run of undos stores the present text. With step 0 "a" and the text "ab",
	// "ab" becomes step 1 and the index drops to 0, restoring "a"; redo then returns to step 1. At
	// the oldest step, textundo_restore_state brings an index of -1 back to 0.
	if (te->just_undone == 0) {
		// The present text becomes a step, so that redo comes back to it
		textundo_update(te, 1);
		te->just_undone = 1;
	}
	if (te->undo_count <= 0)
		return;
	te->undo_index--;
	textundo_restore_state(te);
}

void textundo_redo(textedit_t *te)
{
	if (te == NULL || te->undo_states == NULL)
		return;
	if (te->undo_index + 1 < te->undo_count && te->undo_states[te->undo_index + 1].string) {
		te->undo_index++;
		textundo_restore_state(te);
	}
}

void textundo_clear_all(textedit_t *te)
{
	textundo_free(te);
}

// The frame's editing keys

static int pressed(int sc) { return mouse.key_state[sc] >= 2; }
static int pressed_name(const char *name) { return get_key_state_by_name(name) >= 2; }

static void apply_keys(textedit_t *te)
{
	// Command of the shortcuts is the desktop's shortcut key, Ctrl on Linux
	// (get_kb_shortcut), where the Super key belongs to the window manager
	int command = get_kb_shortcut();
	int shift = get_kb_shift();

	// Copy and select all come before the read-only test, so they work in a read-only box too; cut
	// removes nothing there.
	if (command) {
		int c = pressed_name("c"), x = pressed_name("x");
		if (c || x) {
			textedit_copy_selection_clipboard(te);
			if (x && te->read_only == 0) {
				int len = te_len(te);
				textedit_erase_selection(te, &len);
			}
		} else if (pressed_name("a")) {
			te->sel0 = 0;
			te->sel1 = te->cursor = te_len(te);
		}
	}

	if (te->read_only)
		return;

	if (te->string == NULL)
		textedit_init(te, 1);
	int len = te_len(te);
	keep_positions_inside(te, len);

	if (pressed(SDL_SCANCODE_RIGHT) || pressed(SDL_SCANCODE_LEFT) || pressed(SDL_SCANCODE_DOWN)
		|| pressed(SDL_SCANCODE_UP) || pressed(SDL_SCANCODE_HOME) || pressed(SDL_SCANCODE_END)) {
		// Shift without a selection starts one at the cursor before it moves, and sel1 follows
		// afterwards: Shift+Right from 3 over a one-byte character selects 3 to 4.
		if (shift == 0)
			te->sel0 = te->sel1 = 0;
		else if (te->sel0 == te->sel1)
			te->sel0 = te->sel1 = te->cursor;

		if (pressed(SDL_SCANCODE_LEFT))
			te->cursor = command ? textedit_find_prev_wordstart(te) : find_prev_utf8_char(te->string, te->cursor);
		else if (pressed(SDL_SCANCODE_RIGHT))
			te->cursor = command ? textedit_find_next_wordstart(te) : find_next_utf8_char(te->string, te->cursor);
		else if (pressed(SDL_SCANCODE_UP))
			te->cursor = te->up_target;
		else if (pressed(SDL_SCANCODE_DOWN))
			te->cursor = te->down_target;
		else if (pressed(SDL_SCANCODE_HOME))
			te->cursor = textedit_find_prev_linebreak(te);
		else
			te->cursor = textedit_find_next_linebreak(te);
		// Up and Down targets come from the drawing of an older text
		te->cursor = clampi(te->cursor, 0, len);

		if (shift)
			te->sel1 = te->cursor;
	}

	if (pressed(SDL_SCANCODE_TAB) && get_kb_ctrl() == 0 && get_kb_alt() == 0 && command == 0) {
		if (te->multiline)
			insert_text(te, "\t");
		else {
			// The focus doesn't move here. tab_dir waits until this box runs
			// textedit_prev_next_logic, where its neighbours in drawing order are known.
			te->return_flag = 3;
			te->tab_dir = shift ? -1 : 1;
		}
	}

	// With a modifier held, Return, the deletion keys and Escape below are not reached.
	if (get_kb_all_mods()) {
		if (command == 0)
			return;
		if (pressed_name("v")) {
			char *clip = sdl_get_clipboard_dos_conv();
			if (clip) {
				// A single-line box must not receive line feeds, so a pasted "a", line feed, "b"
				// goes in as "a b".
				if (te->multiline == 0)
					for (char *p = clip; *p; p++)
						if (*p == '\n')
							*p = ' ';
				insert_text(te, clip);
				free(clip);
			}
		} else if (pressed_name("z")) {
			if (shift)
				textundo_redo(te);
			else
				textundo_undo(te);
		} else if (pressed_name("y"))
			textundo_redo(te);
		return;
	}

	if (get_kb_enter() >= 2) {
		if (te->multiline)
			insert_text(te, "\n");
		else
			cur_textedit = NULL;
		// Set after insert_text, which leaves 4, so Return is reported as 1 in multi-line boxes as
		// well.
		te->return_flag = 1;
		return;
	}

	// A Tab handled above may have lengthened the text since len was read.
	len = te_len(te);
	keep_positions_inside(te, len);
	if (pressed(SDL_SCANCODE_BACKSPACE)) {
		if (te->sel0 != te->sel1 && te->sel0 >= 0 && te->sel1 >= 0) {
			textedit_erase_selection(te, &len);
			return;
		}
		// At offset 0 nothing is removed, so no undo step is taken and no
		// change is reported (as Delete at the end): a reported change makes
		// the New file dialog switch its mode to this field and rewrite the
		// other fields from an unchanged value
		if (len > 0 && te->cursor > 0) {
			textundo_update(te, 0);
			// Removes a whole character: with the cursor after a two-byte character, both bytes
			// go, and the tail moves down with its zero.
			int start = find_prev_utf8_char(te->string, te->cursor);
			memmove(&te->string[start], &te->string[te->cursor], len - te->cursor + 1);
			te->cursor = start;
			te->return_flag = 4;
		}
	} else if (pressed(SDL_SCANCODE_DELETE)) {
		if (te->sel0 != te->sel1 && te->sel0 >= 0 && te->sel1 >= 0) {
			textedit_erase_selection(te, &len);
			return;
		}
		if (te->cursor < len) {
			textundo_update(te, 0);
			int size = utf8_char_size(&te->string[te->cursor]);
			if (size < 1)	// a stray byte goes alone
				size = 1;
			memmove(&te->string[te->cursor], &te->string[te->cursor + size], len - te->cursor - size + 1);
			te->return_flag = 4;
		}
	} else if (mouse.key_state[SDL_SCANCODE_ESCAPE] == 2)
		cur_textedit = NULL;
}

void textedit_add(textedit_t *te, const char *s)
{
	if (te == NULL)
		return;
	// An empty string still counts as text: it erases the selection and reports a change.
	if (s)
		insert_text(te, s);
	else
		apply_keys(te);
}

void textedit_prev_next_logic(textedit_t *te)
{
	if (te == NULL)
		return;
	// prev_textedit holds the box that ran before this one, and next_textedit the first that ran
	// after it, as long as this box had the focus. The search wraps around, since both pointers
	// last from one frame to the next.
	if (te->tab_dir) {
		cur_textedit = te->tab_dir > 0 ? next_textedit : prev_textedit;
		te->tab_dir = 0;
		if (cur_textedit) {
			// With focus set here, ctrl_textedit doesn't see a newly gained focus, so the whole
			// text is selected here instead, for multi-line boxes too.
			cur_textedit->focus = 1;
			cur_textedit->sel0 = 0;
			cur_textedit->sel1 = cur_textedit->cursor = te_len(cur_textedit);
		}
	}
	// The focused box empties next_textedit and the first box to run afterwards fills it; later
	// ones find it taken. The focused box doesn't enter itself as prev_textedit here, so Shift+Tab
	// can't lead back to it.
	if (next_textedit == NULL)
		next_textedit = te;
	if (te == cur_textedit)
		next_textedit = NULL;
	else
		prev_textedit = te;
}
