// Word wrapping and fitting text into boxes.
#include "tests/support/vector_type/text_fixture.h"
#include <cmath>
#include "support/graphics/colour.h"
#include "support/vector_type/draw_string.h"
#include "support/vector_type/fit_string.h"

using FitString = TextFixture;

TEST_F(FitString, WordStatsSplitAtSpaces)
{
	// A 5.5, B 3.5, space 4.5: "AB" is 7.5 wide, the gap between words 6
	word_stats_t ws = make_word_stats(f, "AB A", 0);
	ASSERT_EQ(ws.word_count, 2);
	EXPECT_EQ(ws.word_start[0], 0);
	EXPECT_EQ(ws.word_end[0], 1);
	EXPECT_EQ(ws.word_start[1], 3);
	EXPECT_EQ(ws.word_end[1], 3);
	EXPECT_NEAR(ws.word_length[0], 7.5, 1e-12);
	EXPECT_NEAR(ws.word_length[1], 4., 1e-12);
	EXPECT_NEAR(ws.max_word_length, 7.5, 1e-12);
	EXPECT_NEAR(ws.full_length, 17.5, 1e-12);
	EXPECT_NEAR(ws.aver_word_length, 5.75, 1e-12);
	EXPECT_NEAR(get_word_length(f, 0, 0, 1, ws), 10., 1e-12);

	struct { double threshold; int lines; double widest; } cases[] = {
		{100., 1, 17.5}, {17.5, 1, 17.5}, {10., 2, 7.5},
		{5., 2, 7.5},	// a word wider than the threshold gets its own line
		{-1., 2, 0.},
	};
	for (auto &c : cases)
	{
		double widest = -1.;
		EXPECT_EQ(find_line_count_for_thresh(f, 0, &widest, c.threshold, ws), c.lines) << c.threshold;
		EXPECT_NEAR(widest, c.widest, 1e-12) << c.threshold;
	}
	free_word_stats(ws);

	// Multi-byte characters: the end is the last byte of the word's last character
	ws = make_word_stats(f, "\xc3\xa9 A", 0);
	ASSERT_EQ(ws.word_count, 2);
	EXPECT_EQ(ws.word_end[0], 1);
	EXPECT_EQ(ws.word_start[1], 3);
	free_word_stats(ws);
}

TEST_F(FitString, TwoWordsTakeOneLineInAWideBoxAndTwoInANarrowOne)
{
	word_stats_t ws = make_word_stats(f, "AAAA AAAA", 0);	// words of 20.5 units, 47 in all
	struct { double w, h; int lines; double factor; } cases[] = {
		{100., 12., 1, 1.},
		{25., 100., 2, 1.},
		{10., 100., 2, 10. / 20.5},	// the words are never broken: scaled down instead
	};
	for (auto &c : cases)
	{
		int lines = 0;
		double factor = 0.;
		find_best_string_width(f, 0, &lines, &factor, c.w, c.h, ws);
		EXPECT_EQ(lines, c.lines) << c.w << " x " << c.h;
		EXPECT_NEAR(factor, c.factor, 1e-9) << c.w << " x " << c.h;
	}
	free_word_stats(ws);

	// A single word: min(height / 10, width / its width) of the largest scale
	ws = make_word_stats(f, "AAAA", 0);
	int lines = 0;
	double factor = 0.;
	find_best_string_width(f, 0, &lines, &factor, 10.25, 100., ws);
	EXPECT_EQ(lines, 1);
	EXPECT_NEAR(factor, 0.5, 1e-12);
	free_word_stats(ws);
}

// A box with a side of 0 (no limit that way) gives no first guess of the
// line count: the search starts from one line and adds lines while the text
// grows, stopping once the lines wrap at their least width
TEST_F(FitString, AnOpenSideStartsTheSearchFromOneLine)
{
	// ten words of 20.5 units, gaps of 6: 259 units on one line, 126.5 on two
	word_stats_t ws = make_word_stats(f, "AAAA AAAA AAAA AAAA AAAA AAAA AAAA AAAA AAAA AAAA", 0);
	struct { double w, h; int lines; double factor; } cases[] = {
		{60., 0., 2, 60. / 126.5},
		{0., 0., 1, 1.},
		{0., 25., 1, 1.},
	};
	for (auto &c : cases)
	{
		int lines = 0;
		double factor = 0.;
		double width = find_best_string_width(f, 0, &lines, &factor, c.w, c.h, ws);
		EXPECT_EQ(lines, c.lines) << c.w << " x " << c.h;
		EXPECT_NEAR(factor, c.factor, 1e-9) << c.w << " x " << c.h;
		EXPECT_NEAR(width, lines == 1 ? 259. : 126.5, 1e-9) << c.w << " x " << c.h;
	}
	free_word_stats(ws);
}

TEST_F(FitString, BestFitDrawsTwoCentredLinesInATallBox)
{
	// 50 x 100 pixels at scale up to 2: the two words (2 x 20.5 units) go on two lines
	rect_t box = rect(xy(100., 10.), xy(150., 110.));
	draw_string_bestfit(f, "AAAA AAAA", make_grey_l(1.), ALIG_CENTER, 0., 2., 1., 0.5, box);
	// Lines centred on y = 60 with their capitals' middle: baselines 3 - 5 and 3 + 5 units off it
	const double s = 2.;
	for (double baseline : {60. - 2. * s, 60. + 8. * s})
	{
		auto row = strokes((int) lround(baseline - 3. * s));
		ASSERT_EQ(row.size(), 4u) << baseline;
		expect_strokes(row, 125. - 0.5 * 20.5 * s, s, {0., 5.5, 11., 16.5}, "a line centred on the box");
	}

	clear();
	draw_string_bestfit(f, "", make_grey_l(1.), ALIG_CENTER, 0., 2., 1., 0.5, box);
	draw_string_bestfit(f, NULL, make_grey_l(1.), ALIG_CENTER, 0., 2., 1., 0.5, box);
	EXPECT_EQ(count_lit(), 0);
}

TEST_F(FitString, FixedThresholdAndTopAlignment)
{
	rect_t box = rect(xy(0., 0.), xy(400., 100.));
	word_stats_t ws = make_word_stats(f, "AAAA AAAA AAAA", 0);
	// With the top flag the first baseline is 8 units below the top whatever the count
	for (int nlines : {1, 3, 7})
		EXPECT_NEAR(draw_string_maxwidth(f, "AAAA AAAA AAAA", make_grey_l(1.), ALIG_TOP, nlines, NULL, 2., 1., 0.5, 25., ws, box),
			8. * 2. + 3 * 10. * 2., 1e-9) << nlines;
	free_word_stats(ws);

	// Wrapped at 25 units: three lines of one word, scaled to the box's height
	clear();
	EXPECT_STREQ(draw_string_fixed_thresh(f, "AAAA AAAA AAAA", make_grey_l(1.), 0, NULL, 25., 1e30, 1., 0.5, box), "AAAA AAAA AAAA");
	const double s = 100. / 30.;
	expect_strokes(strokes((int) lround(50. + 3. * s - 10. * s - 3. * s)), 0., s, {0., 5.5, 11., 16.5}, "first line");

	// Two spaces in a row leave an empty word, which draws nothing of its own
	clear();
	draw_string_fixed_thresh(f, "A  B", make_grey_l(1.), 0, NULL, 1., 4., 1., 0.5, box);
	int strokes_drawn = 0;
	for (int y = 0; y < fb->h; y++)
		strokes_drawn += strokes(y).size() && (y == 0 || strokes(y - 1).empty());
	EXPECT_EQ(strokes_drawn, 2) << "A and B once each, each on its own line";
	EXPECT_EQ(draw_string_fixed_thresh(f, NULL, make_grey_l(1.), 0, NULL, 25., 1e30, 1., 0.5, box), nullptr);
}

TEST_F(FitString, AsIsKeepsTheLineBreaks)
{
	struct { const char *text; int count_empty; int lines; double widest; } cases[] = {
		{"", 1, 1, 0.}, {"", 0, 0, 0.},
		{"AB", 0, 1, 7.5},
		{"AB\n", 1, 2, 7.5}, {"AB\n", 0, 1, 7.5},
		{"A\n\nAB", 0, 3, 7.5},
	};
	for (auto &c : cases)
	{
		int lines = -1;
		EXPECT_NEAR(find_string_maxwidth_and_nlines(f, c.text, 0, &lines, c.count_empty), c.widest, 1e-12) << c.text;
		EXPECT_EQ(lines, c.lines) << '"' << c.text << "\" " << c.count_empty;
	}

	rect_t box = rect(xy(0., 0.), xy(200., 40.));
	EXPECT_NEAR(draw_string_bestfit_asis(f, "", make_grey_l(1.), 0, NULL, 0., 1e30, 1., 0.5, box), 4., 1e-12) << "height / 10";
	EXPECT_NEAR(draw_string_bestfit_asis(f, "", make_grey_l(1.), 0, NULL, 0., 3., 1., 0.5, box), 3., 1e-12) << "the largest scale";
	// A final newline adds a line: 40 - 2 * 4 pixels for 2 lines of 10 units
	EXPECT_NEAR(draw_string_bestfit_asis(f, "AB\n", make_grey_l(1.), 0, NULL, 0.1, 1e30, 1., 0.5, box), 32. / 20., 1e-12);
	EXPECT_EQ(draw_string_bestfit_asis(f, NULL, make_grey_l(1.), 0, NULL, 0.1, 1e30, 1., 0.5, box), 0.);
}
