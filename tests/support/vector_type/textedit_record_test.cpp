/*
 * Takes text edit records through setup, the takeover of a string and release, checking the fields
 * after each step. The focus pointers and the knob hook are globals that outlive a test, so the
 * test that sets them leaves them NULL.
 */
#include <gtest/gtest.h>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include "support/vector_type/textedit_record.h"

TEST(TexteditRecord, InitGivesAnEmptyStringAndAScaleLimit)
{
	struct { double max_scale, want; int alloc_string; } cases[] = {
		{0., 1e30, 1}, {NAN, 1e30, 0}, {3., 3., 1},
	};
	for (auto &c : cases)
	{
		textedit_t te = {};
		te.max_scale = c.max_scale;
		textedit_init(&te, c.alloc_string);
		EXPECT_EQ(te.max_scale, c.want) << c.max_scale;
		if (c.alloc_string)
		{
			ASSERT_NE(te.string, nullptr);
			EXPECT_STREQ(te.string, "");
			EXPECT_EQ(te.alloc, 16u);
		}
		else
			EXPECT_EQ(te.string, nullptr);
		textedit_free(&te);
	}
	textedit_init(NULL, 1);	// nothing, no crash
}

TEST(TexteditRecord, StringToTexteditTakesTheStringOver)
{
	// The é is two bytes in UTF-8, so the cursor ends at 6 and alloc is 7: both count bytes, not
	// characters.
	char *s = strdup("héllo");
	textedit_t te = string_to_textedit(s);
	EXPECT_EQ(te.string, s);
	EXPECT_EQ(te.alloc, strlen(s) + 1);
	EXPECT_EQ(te.cursor, (int) strlen(s));
	EXPECT_EQ(te.max_scale, 1e30);
	textedit_free(&te);
	EXPECT_EQ(te.string, nullptr);
}

static int knobs_freed;
static void count_knob(knob_t *k) { knobs_freed++; free(k); }

TEST(TexteditRecord, FreeDropsTheFocusTheChainAndTheScaleKnob)
{
	textedit_t a = {}, other = {};
	textedit_init(&a, 1);
	cur_textedit = prev_textedit = next_textedit = &a;
	// Plain memory will do as a knob here, since the hook only counts and frees it.
	a.scale_knob = (knob_t *) malloc(16);
	knobs_freed = 0;
	textedit_free_scale_knob = count_knob;
	textedit_free(&a);
	EXPECT_EQ(cur_textedit, nullptr);
	EXPECT_EQ(prev_textedit, nullptr);
	EXPECT_EQ(next_textedit, nullptr);
	EXPECT_EQ(knobs_freed, 1);
	EXPECT_EQ(a.string, nullptr);
	EXPECT_EQ(a.scale_knob, nullptr);

	// another edit's focus stays
	cur_textedit = &other;
	textedit_init(&a, 1);
	textedit_free(&a);
	EXPECT_EQ(cur_textedit, &other);
	// The record other is local to this test, so the global must not keep its address.
	cur_textedit = NULL;
	textedit_free_scale_knob = NULL;
	textedit_free(NULL);
}
