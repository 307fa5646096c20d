/*
 * Keeps an array of owned text copies, each with its hash, and hands them back by index. The first
 * add creates the array, so a zeroed record works, and a growth that fails drops the new line and
 * leaves the count as it was. Returned pointers belong to the history and end with
 * text_history_free.
 */
#include "support/gui/text_history.h"
#include "support/general/hashing.h"
#include "support/memory/alloc.h"
#include "support/text/string.h"
#include "support/general/wrappers.h"
#include <cstdlib>

void text_history_add(text_history_t *h, const char *s)
{
	if (h == NULL)
		return;
	if (s == NULL)
		s = "";
	if (h->entries == NULL) {
		h->alloc = 8;
		h->entries = (text_history_entry_t *) wrcalloc(h->alloc, sizeof(text_history_entry_t));
	}
	uint64 hash = get_string_hash(s);
	if (h->count > 0 && h->entries[h->count - 1].hash == hash)
		return;
	size_t need = (size_t) h->count + 1;
	h->alloc = (int) alloc_enough2((void **) &h->entries, need, h->alloc, sizeof(text_history_entry_t), 2.);
	if ((size_t) h->alloc < need)
		return;
	h->entries[h->count].hash = hash;
	h->entries[h->count].string = make_string_copy(s);
	h->count++;
}

const char *text_history_get_entry(text_history_t *h, int i)
{
	if (h == NULL || h->entries == NULL || h->count <= 0)
		return NULL;
	if (i < 0)	// callers step down from the newest entry and may overshoot
		i = 0;
	// With 3 entries an index of 7 gives entry 2.
	if (i > h->count - 1)
		i = h->count - 1;
	return h->entries[i].string;
}

void text_history_free(text_history_t *h)
{
	if (h == NULL)
		return;
	for (int i = 0; i < h->count; i++)
		free(h->entries[i].string);
	free(h->entries);
	*h = text_history_t{};
}
