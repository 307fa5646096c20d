/*
 * Replays click sequences on a list selection and compares the selected entries and the anchor,
 * the position a range starts from. A second test covers the queries, empty or null records and a
 * length that is larger than the storage.
 */
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "support/gui/sequence_select.h"

// The selection of a list of 8 as a string of '0' and '1'
static std::string sel_string(const seq_selection_t &s)
{
	// Reads sel up to len, so it suits only records whose len matches the bytes held.
	std::string r;
	for (int i = 0; i < s.len; i++)
		r += s.sel[i] ? '1' : '0';
	return r;
}

TEST(SequenceSelect, ClickSequences)
{
	struct click_t { int pos, range, toggle; };
	// A new range replaces the last one from the same anchor: 2 to 5, then 3, leaves 2 and 3. A
	// toggle moves the anchor and keeps the rest: 1 to 5, 3 off, then range 7 keeps 1 and 2 and
	// selects 3 to 7.
	struct { const char *name; std::vector<click_t> clicks; const char *want; int anchor; } cases[] = {
		{"click 2, range 5", {{2, 0, 0}, {5, 1, 0}}, "00111100", 2},
		{"then range 3", {{2, 0, 0}, {5, 1, 0}, {3, 1, 0}}, "00110000", 2},
		{"backwards", {{5, 0, 0}, {1, 1, 0}}, "01111100", 5},
		{"range before any click", {{4, 1, 0}}, "00000000", -1},
		{"range with toggle is a range", {{1, 0, 0}, {3, 1, 1}}, "01110000", 1},
		{"range past the end is clamped", {{6, 0, 0}, {20, 1, 0}}, "00000011", 6},
		{"plain click outside clears", {{2, 0, 0}, {5, 1, 0}, {-1, 0, 0}}, "00000000", -1},
		{"toggle adds", {{1, 0, 0}, {4, 0, 1}}, "01001000", 4},
		{"toggle off becomes the anchor", {{1, 0, 0}, {5, 1, 0}, {3, 0, 1}, {7, 1, 0}}, "01111111", 3},
		{"toggle outside does nothing", {{1, 0, 0}, {9, 0, 1}}, "01000000", 1},
	};
	for (auto &c : cases)
	{
		seq_selection_t s = init_seq_selection(8);
		for (auto &k : c.clicks)
			seq_selection_click_process(&s, k.pos, k.range, k.toggle);
		EXPECT_EQ(sel_string(s), c.want) << c.name;
		EXPECT_EQ(s.anchor, c.anchor) << c.name;
		free_seq_selection(&s);
	}
}

TEST(SequenceSelect, QueriesAndEmptyRecords)
{
	seq_selection_t s = init_seq_selection(8);
	EXPECT_EQ(seq_selection_find_first(&s), -1);
	EXPECT_EQ(seq_selection_find_last(&s), -1);
	seq_selection_click_process(&s, 2, 0, 0);
	seq_selection_click_process(&s, 6, 0, 1);
	EXPECT_EQ(seq_selection_sel_count(&s), 2);
	EXPECT_EQ(seq_selection_find_first(&s), 2);
	EXPECT_EQ(seq_selection_find_last(&s), 6);
	free_seq_selection(&s);
	EXPECT_EQ(s.sel, nullptr);

	// A list of length 0 has no valid position, so even a click on 0 selects nothing.
	seq_selection_t none = init_seq_selection(0);
	seq_selection_click_process(&none, 0, 0, 0);
	seq_selection_click_process(NULL, 0, 0, 0);
	EXPECT_EQ(seq_selection_sel_count(&none), 0);
	EXPECT_EQ(seq_selection_find_first(NULL), -1);
	EXPECT_EQ(seq_selection_find_last(&none), -1);

	// A length larger than the bytes held reaches only the bytes held
	seq_selection_t s2 = init_seq_selection(4);
	// The range from 1 to 90 has to stop at index 3, the last of the four bytes.
	s2.len = 100;
	seq_selection_click_process(&s2, 1, 0, 0);
	seq_selection_click_process(&s2, 90, 1, 0);
	EXPECT_EQ(seq_selection_find_last(&s2), 3);
	free_seq_selection(&s2);
}
