/*
 * Checks that the history drops an entry equal to the newest one, clamps the index on reading and
 * keeps its entries when the storage grows.
 */
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "support/gui/text_history.h"

static std::vector<std::string> entries(text_history_t &h)
{
	std::vector<std::string> v;
	for (int i = 0; i < h.count; i++)
		v.push_back(text_history_get_entry(&h, i));
	return v;
}

TEST(TextHistory, RepeatsOfTheLastEntryAreDropped)
{
	text_history_t h{};
	EXPECT_EQ(text_history_get_entry(&h, 0), nullptr);
	// The second "A" is dropped, but the last one stays because "B" comes between.
	for (const char *s : {"A", "A", "B", "A"})
		text_history_add(&h, s);
	EXPECT_EQ(entries(h), (std::vector<std::string>{"A", "B", "A"}));
	EXPECT_STREQ(text_history_get_entry(&h, h.count), "A");
	EXPECT_STREQ(text_history_get_entry(&h, 1000), "A");
	EXPECT_STREQ(text_history_get_entry(&h, -1), "A") << "a negative index reads the oldest entry";
	text_history_add(NULL, "x");
	EXPECT_EQ(text_history_get_entry(NULL, 0), nullptr);
	text_history_free(&h);
	EXPECT_EQ(text_history_get_entry(&h, 0), nullptr);
}

TEST(TextHistory, GrowsFromEightEntries)
{
	text_history_t h{};
	for (int i = 0; i < 9; i++) {
		text_history_add(&h, std::to_string(i).c_str());
		// The ninth entry no longer fits in 8 slots, and the new size is 18, twice the 9 needed.
		EXPECT_EQ(h.alloc, i < 8 ? 8 : 18) << "after entry " << i;
	}
	for (int i = 0; i < 9; i++)
		EXPECT_EQ(text_history_get_entry(&h, i), std::to_string(i));
	text_history_free(&h);
}
