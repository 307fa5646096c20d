// sequence_select.h: the selection model of a list of items chosen by clicks.
// A plain click selects one item, a toggle click (Ctrl or Command) adds or
// removes one, a range click (Shift) selects everything from the anchor to the
// clicked item. No drawing and no mouse code: the caller passes the clicked
// index and the modifier states.
//
//	seq_selection_t s = init_seq_selection(item_count);
//	seq_selection_click_process(&s, clicked, mouse.mod_shift, mouse.mod_ctrl);
//	... s.sel[i] ...
//	free_seq_selection(&s);
//
// Every function does nothing (queries give 0 or -1) for a NULL record or one
// without bytes.
#pragma once
#include <cstdint>

struct seq_selection_t
{
	uint8_t *sel;	// one byte per item, non-zero when selected
	int alloc;	// bytes allocated in sel
	int len;	// number of items, at most alloc
	int anchor;	// where a range starts (the last plain or toggle click), -1 none
	int last;	// the item most recently clicked, -1 none
};

seq_selection_t init_seq_selection(int size);	// size zeroed bytes, no anchor
void free_seq_selection(seq_selection_t *s);	// frees and zeroes the record
void seq_selection_click_process(seq_selection_t *s, int pos, int range, int toggle);
int seq_selection_sel_count(seq_selection_t *s);
int seq_selection_find_first(seq_selection_t *s);	// -1 when none is selected
int seq_selection_find_last(seq_selection_t *s);
