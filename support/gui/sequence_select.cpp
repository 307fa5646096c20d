/*
 * Turns clicks on list items into one selected byte per item. The anchor is where a range starts
 * and last is where the latest one ended; plain and toggle clicks inside the list set both, a
 * range click moves only last. The queries read no further than the smaller of len and alloc, and
 * find nothing selected in a record without storage.
 */
#include "support/gui/sequence_select.h"
#include <cstdlib>
#include "support/general/wrappers.h"

seq_selection_t init_seq_selection(int size)
{
	seq_selection_t s{};
	s.anchor = s.last = -1;
	if (size > 0)
	{
		s.sel = (uint8_t *) wrcalloc(size, sizeof(uint8_t));
		s.alloc = s.len = size;
	}
	return s;
}

void free_seq_selection(seq_selection_t *s)
{
	if (s == NULL)
		return;
	free(s->sel);
	*s = seq_selection_t{};
}

static int seq_valid(const seq_selection_t *s)
{
	return s && s->sel && s->alloc > 0;
}

// Sets items a to b (either order, both included) within the list to v
static void seq_set_range(seq_selection_t *s, int a, int b, uint8_t v)
{
	if (a > b)
	{
		int t = a;
		a = b;
		b = t;
	}
	if (a < 0)
		a = 0;
	if (b > s->len - 1)
		b = s->len - 1;
	for (int i = a; i <= b; i++)
		s->sel[i] = v;
}

void seq_selection_click_process(seq_selection_t *s, int pos, int range, int toggle)
{
	if (!seq_valid(s) || s->len <= 0)
		return;
	// A length beyond the bytes held would write past them
	if (s->len > s->alloc)
		s->len = s->alloc;

	if (range)
	{
		if (s->anchor < 0 || s->last >= s->len)
			return;
		// The previous range is cleared before the new one is set, so a range can shrink: with
		// anchor 2 and last 5, a click at 3 clears 2 to 5, then selects 2 to 3.
		if (s->last >= 0)
			seq_set_range(s, s->anchor, s->last, 0);
		s->last = pos < 0 ? 0 : pos > s->len - 1 ? s->len - 1 : pos;
		seq_set_range(s, s->anchor, s->last, 1);
		return;
	}

	if (toggle)
	{
		if (pos >= 0 && pos < s->len)
		{
			s->sel[pos] = !s->sel[pos];
			s->anchor = s->last = pos;
		}
		return;
	}

	// A plain click outside the list clears everything and forgets the anchor, so a range click
	// after it does nothing.
	seq_set_range(s, 0, s->len - 1, 0);
	if (pos >= 0 && pos < s->len)
	{
		s->sel[pos] = 1;
		s->anchor = s->last = pos;
	}
	else
		s->anchor = s->last = -1;
}

// The items that exist: len, but never more than the bytes held
static int seq_count(const seq_selection_t *s)
{
	return s->len < s->alloc ? s->len : s->alloc;
}

int seq_selection_sel_count(seq_selection_t *s)
{
	if (!seq_valid(s))
		return 0;
	int n = 0;
	for (int i = 0; i < seq_count(s); i++)
		n += s->sel[i] != 0;
	return n;
}

int seq_selection_find_first(seq_selection_t *s)
{
	if (!seq_valid(s))
		return -1;
	for (int i = 0; i < seq_count(s); i++)
		if (s->sel[i])
			return i;
	return -1;
}

int seq_selection_find_last(seq_selection_t *s)
{
	if (!seq_valid(s))
		return -1;
	for (int i = seq_count(s) - 1; i >= 0; i--)
		if (s->sel[i])
			return i;
	return -1;
}
