// textedit_record.cpp: see the header.
#include "support/vector_type/textedit_record.h"
#include "support/general/wrappers.h"
#include <cmath>
#include <cstdlib>
#include <cstring>

textedit_t *cur_textedit = NULL;
textedit_t *prev_textedit = NULL, *next_textedit = NULL;
void (*textedit_free_scale_knob)(knob_t *k) = NULL;

void textedit_init(textedit_t *te, int alloc_string)
{
	if (te == NULL)
		return;
	if (alloc_string) {
		// Whatever te already holds is freed first, so te must be zeroed or own a heap string; an
		// uninitialised pointer would go to free.
		free(te->string);
		te->alloc = 16;
		te->string = (char *) wrcalloc(te->alloc, 1);
	}
	if (te->max_scale == 0. || std::isnan(te->max_scale))
		te->max_scale = 1e30;
}

textedit_t string_to_textedit(char *s)
{
	textedit_t te = {};
	te.string = s;
	// The size includes the terminator: "abc" gives alloc 4 and cursor 3, while NULL gives 0 for
	// both.
	te.alloc = s ? strlen(s) + 1 : 0;
	te.max_scale = 1e30;
	te.cursor = s ? (int) strlen(s) : 0;
	return te;
}

void textedit_free(textedit_t *te)
{
	if (te == NULL)
		return;
	if (cur_textedit == te)
		cur_textedit = NULL;
	// A dangling chain pointer would be followed by the next Tab
	if (prev_textedit == te)
		prev_textedit = NULL;
	if (next_textedit == te)
		next_textedit = NULL;
	if (te->scale_knob) {
		if (textedit_free_scale_knob)
			textedit_free_scale_knob(te->scale_knob);
		te->scale_knob = NULL;
	}
	textundo_free(te);
	free(te->string);
	// This has to come last, as it wipes the pointers freed above; a second call then finds only
	// NULLs and zero counts.
	memset(te, 0, sizeof(*te));
}

void textundo_free(textedit_t *te)
{
	if (te == NULL)
		return;
	for (int i = 0; i < te->undo_count; i++)
		free(te->undo_states[i].string);
	free(te->undo_states);
	te->undo_states = NULL;
	// undo_count has to drop with the array, or the next call's loop would read through NULL.
	te->undo_alloc = te->undo_count = te->undo_index = te->just_undone = te->undo_last_ms = 0;
}

