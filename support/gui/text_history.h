// text_history.h: previously entered lines, recalled by Up and Down in a
// command line. Entries keep their entry order; a text equal to the last entry
// is not stored again, so repeating a command doesn't fill the list. Texts are
// compared by their 64-bit hash. Zero is an empty history:
//
//	static text_history_t h;
//	text_history_add(&h, line);
//	const char *older = text_history_get_entry(&h, i);
//
// The console's history lives for the whole run; text_history_free is for
// shorter-lived ones. Main thread only.
#pragma once
#include "support/general/int_types.h"

struct text_history_entry_t
{
	uint64 hash;	// get_string_hash of string
	char *string;	// owned copy
};

struct text_history_t
{
	text_history_entry_t *entries;
	int count, alloc;
};

void text_history_add(text_history_t *h, const char *s);	// nothing for a NULL h or a repeat of the last entry
const char *text_history_get_entry(text_history_t *h, int i);	// entry min(i, count-1); NULL when empty
void text_history_free(text_history_t *h);	// frees every entry and zeroes h
