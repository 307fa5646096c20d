// Selection, caret and click placement in the focused text edit's string.
#include "tests/support/vector_type/text_fixture.h"
#include <cmath>
#include <utility>
#include <vector>
#include "support/general/time.h"
#include "support/graphics/colour.h"
#include "support/vector_type/draw_string.h"
#include "support/vector_type/text_caret.h"

// The caret is the only green in these drawings: the text is red and the
// selection's green channel stays far below this
#define CARET_GREEN 5000.

struct TextCaret : TextFixture
{
	textedit_t te = {};
	void edit(const char *text)
	{
		free(te.string);
		te = {};
		te.string = strdup(text);
		te.alloc = strlen(text) + 1;
		te.max_scale = 1e30;
		cur_textedit = &te;
	}
	void draw(xy_t pos = xy(20., 60.), double s = 4.)
	{
		draw_string(f, te.string, make_colour_lin(1., 0., 0., 1.), 0, NULL, pos, s, 1., 0.5);
	}
	void TearDown() override
	{
		free(te.string);
		TextFixture::TearDown();
	}
};

TEST_F(TextCaret, SelectionBoxesCoverTheSelectedCharacters)
{
	edit("AAAAAAA");
	te.sel0 = 5;	// either order
	te.sel1 = 2;
	te.read_only = 1;
	draw();
	// Boxes from 0.75 units before each character to its advance: [10.25, 26.75) units
	const double s = 4.;
	for (double u : {9.5, 27.5})
		EXPECT_LT(px((int) lround(20. + u * s), 45).b, 500) << "unselected at " << u;
	for (double u : {11., 13.5, 19., 26.})
		EXPECT_GT(px((int) lround(20. + u * s), 45).b, 2000) << "selected at " << u;
	EXPECT_TRUE(strokes(48 + 9, 1, CARET_GREEN).empty()) << "a read-only edit shows no caret";
}

TEST_F(TextCaret, CaretIsDrawnAtTheCursorAndItsPositionRecorded)
{
	edit("AAA\nAAA");
	te.cursor = 5;	// second line, after its first A
	draw();
	EXPECT_NEAR(te.cursor_pos.x, 5.5, 1e-9);
	EXPECT_NEAR(te.cursor_pos.y, 10., 1e-9);
	auto green = strokes(60 + 40 - 12 + 9, 1, CARET_GREEN);
	ASSERT_EQ(green.size(), 1u);
	EXPECT_NEAR(green[0], 20. + (5.5 - 0.75) * 4., 0.5);

	// Read-only: no caret, the position is still recorded
	edit("AAA");
	te.cursor = 3;
	te.read_only = 1;
	draw();
	EXPECT_NEAR(te.cursor_pos.x, 16.5, 1e-9);
}

TEST_F(TextCaret, EmptyEditShowsItsCaretAtTheOrigin)
{
	edit("");
	draw();
	auto green = strokes(60 - 12 + 9, 1, CARET_GREEN);
	ASSERT_EQ(green.size(), 1u);
	EXPECT_NEAR(green[0], 20. - 0.75 * 4., 0.5);
}

TEST_F(TextCaret, ClickPlacesTheCursorAtTheNearestCharacterOfItsLine)
{
	struct { double x_units, y_units; int cursor; } cases[] = {
		{12., -3., 2},		// nearest left edge minus 0.75 units on the first line
		{1., -3., 0},
		{100., -3., 3},		// past the line's end: after its last character
		{6., 7., 5},		// second line
		{6., 40., 7},		// below the last line: the end of the string
		{6., -30., 1},		// above the first line counts as the first line
	};
	for (auto &c : cases)
	{
		edit("AAA\nAAA");
		te.click_flag = 1;
		te.click = xy(20. + c.x_units * 4., 60. + c.y_units * 4.);
		draw();
		EXPECT_EQ(te.cursor, c.cursor) << "click at " << c.x_units << ", " << c.y_units;
		EXPECT_TRUE(strokes(48 + 9, 1, CARET_GREEN).empty()) << "no caret while a click is placed";
	}
}

TEST_F(TextCaret, UpAndDownTargetsAreOnTheNeighbouringLines)
{
	edit("AAA\nAAA\nAAA");
	te.cursor = 5;
	te.cursor_pos_prev = xy(5.5, 10.);	// the caret's place in the previous frame
	te.up_target = te.down_target = -1;
	draw(xy(20., 30.), 2.);
	EXPECT_EQ(te.up_target, 1);
	EXPECT_EQ(te.down_target, 9);

	// On the first line there is nothing above: the target keeps its value
	edit("AAA\nAAA");
	te.cursor_pos_prev = xy(5.5, 0.);
	te.up_target = 42;
	te.down_target = -1;
	draw(xy(20., 30.), 2.);
	EXPECT_EQ(te.up_target, 42);
	EXPECT_EQ(te.down_target, 5);
}

TEST_F(TextCaret, StringsOutsideTheFocusedEditGetNoCaret)
{
	edit("AAA");
	draw_string(f, "AAA", make_colour_lin(1., 0., 0., 1.), 0, NULL, xy(20., 60.), 4., 1., 0.5);
	EXPECT_TRUE(strokes(48 + 9, 1, CARET_GREEN).empty());
}

// The caret is two strokes around the middle of the capitals: a closed bar 6
// units tall at the ends of its pulse, a 9-unit bar with a 3-unit gap in the
// middle of it
TEST_F(TextCaret, TheCaretsGapOpensAndShutsWithItsPulse)
{
	struct { double phase, gap_units, reach_units; } cases[] = {
		{0., 0., 6.}, {0.5, 3., 9.}, {0.25, 2.25, 8.25}, {0.99, 0., 6.},
	};
	const double s = 4.;	// pixels per unit
	for (auto &c : cases)
	{
		edit("");
		clear();
		// the pulse moves on by the time since the last draw: none here
		caret_pulse = caret_pulse_t{c.phase, get_time_ms(), 1};
		draw(xy(20., 60.), s);
		// the column the caret is drawn in: the greenest one
		int best_x = -1;
		double best = 0.;
		for (int x = 0; x < fb->w; x++)
		{
			double g = 0.;
			for (int y = 0; y < fb->h; y++)
				g += px(x, y).g;
			if (g > best)
				best = g, best_x = x;
		}
		ASSERT_GE(best_x, 0) << c.phase << ": no caret";
		// the lit runs down that column, and the gap between them
		std::vector<std::pair<int, int>> runs;
		for (int y = 0; y < fb->h; y++)
			if (px(best_x, y).g > CARET_GREEN)
			{
				if (runs.empty() || runs.back().second != y - 1)
					runs.push_back({y, y});
				else
					runs.back().second = y;
			}
		ASSERT_FALSE(runs.empty()) << c.phase;
		double reach = runs.back().second - runs.front().first + 1;
		EXPECT_NEAR(reach, c.reach_units * s, 3.) << c.phase;
		if (c.gap_units == 0.)
		{
			EXPECT_EQ(runs.size(), 1u) << c.phase << ": the bar is closed";
			continue;
		}
		ASSERT_EQ(runs.size(), 2u) << c.phase << ": two strokes with a gap";
		double gap = runs[1].first - runs[0].second - 1;
		EXPECT_NEAR(gap, c.gap_units * s, 3.) << c.phase;
		// centred on the middle of the capitals, 3 units above the pen
		EXPECT_NEAR((runs[0].second + runs[1].first) / 2., 60. - 3. * s, 1.) << c.phase;
	}
}
