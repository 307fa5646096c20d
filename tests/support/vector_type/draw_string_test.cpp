// Placing, measuring and drawing strings with the vector font.
#include "tests/support/vector_type/text_fixture.h"
#include <cmath>
#include "support/graphics/colour.h"
#include "support/vector_type/draw_string.h"

using DrawString = TextFixture;

TEST_F(DrawString, WidthsFollowLetterSpacingMarksTabsAndSpacing)
{
	struct { const char *text; int mode; double units; } cases[] = {
		{"", 0, 0.},
		{"A", 0, 4.},
		{"AB", 0, 7.5},
		{"A B", 0, 12.},
		{"a", 0, 3.},			// small capital: 0.75 of A's width
		{"e\xcc\x81", 0, 4.},		// e + combining acute: the mark takes no room
		{"\xc3\xa9", 0, 4.},		// precomposed e acute measures as its base
		{"A\tB", 0, 46.},		// B at the first stop of 44 units at least 1.5 beyond the pen
		{"A\xee\x80\x83" "B", 0, 7.5},	// a colour code takes no room
		{"\xee\x80\x9c\xee\x80\x9c", 0, 24.},	// spacers of a run are laid end to end
		{"18", MONODIGITS, 9.5},
		{"1A", MONODIGITS, 5.5 + 4.},	// letters keep their own widths
		{"AB", MONOSPACE, 9.5},
		{"AB", MONOADVANCE, 9.5},
		{"A\xff" "B", 0, 4.},		// an invalid sequence ends the measure
	};
	for (auto &c : cases)
		EXPECT_NEAR(calc_strwidth(f, c.text, c.mode, 2.), c.units * 2., 1e-9) << c.text << " mode " << c.mode;

	int index = 0;
	EXPECT_NEAR(calc_strwidth_firstline(f, "AB\n\nA", 0, -1, &index, 1.), 7.5, 1e-9);
	EXPECT_EQ(index, 4);
	EXPECT_NEAR(calc_strwidth_len(f, "ABAB", 0, 2, 1.), 7.5, 1e-9);
}

TEST_F(DrawString, AlignmentPlacesEveryLineAtTheFirstLinesStart)
{
	struct { int mode; double start; } cases[] = {{ALIG_LEFT, 0.}, {ALIG_CENTER, -3.75}, {ALIG_RIGHT, -7.5}};
	const double s = 4.;
	for (auto &c : cases)
	{
		clear();
		draw_string(f, "AB\nA", make_grey_l(1.), c.mode, NULL, xy(200., 50.), s, 1., 0.5);
		expect_strokes(strokes(50 - 12), 200., s, {c.start, c.start + 5.5}, "first line");
		expect_strokes(strokes(50 + 40 - 12), 200., s, {c.start}, "second line");
	}
}

TEST_F(DrawString, MonospacedDigitsAreCentredInTheirCells)
{
	draw_string(f, "18A", make_grey_l(1.), MONODIGITS, NULL, xy(20., 50.), 4., 1., 0.5);
	expect_strokes(strokes(38), 20., 4., {1.5, 5.5 + 0.5, 11.}, "18A");
}

TEST_F(DrawString, TabGoesToTheNextStop)
{
	draw_string(f, "A\tB", make_grey_l(1.), 0, NULL, xy(20., 50.), 4., 1., 0.5);
	expect_strokes(strokes(38), 20., 4., {0., 44.}, "A tab B");
}

TEST_F(DrawString, GlyphsOutsideTheClipAreSkippedButStillAdvance)
{
	// At scale 2 the first glyphs' 24-pixel squares lie left of the clip
	draw_string(f, "AAAAAAAAAA", make_grey_l(1.), 0, NULL, xy(-60., 50.), 2., 1., 0.5);
	expect_strokes(strokes(44), -60., 2., {6 * 5.5, 7 * 5.5, 8 * 5.5, 9 * 5.5}, "visible strokes");

	// A glyph reaching far to its right is skipped by its origin's square alone
	glyph('W', "p1 0 3\np2 40 3\nlines p1 p2\n");
	clear();
	draw_string(f, "W", make_grey_l(1.), 0, NULL, xy(-40., 50.), 2., 1., 0.5);
	EXPECT_EQ(count_lit(), 0);
	draw_string(f, "W", make_grey_l(1.), 0, NULL, xy(-20., 50.), 2., 1., 0.5);
	EXPECT_GT(count_lit(), 0);
}

TEST_F(DrawString, PrecomposedLetterIsItsBaseWithTheMarkOfItsDecomposition)
{
	draw_string(f, "e\xcc\x81", make_grey_l(1.), 0, NULL, xy(20., 60.), 4., 1., 0.5);
	auto marked = snapshot();
	clear();
	draw_string(f, "\xc3\xa9", make_grey_l(1.), 0, NULL, xy(20., 60.), 4., 1., 0.5);
	EXPECT_TRUE(snapshot() == marked) << "e + U+0301 and U+00E9 draw the same pixels";

	// The acute on a lowercase base: 0.75 scale, centred on the e's advance
	// (B = 5.5, M = 2 * 0.75 + 1.5 = 3 units, so it starts 1.25 units in):
	// from (25, 39) to (31, 36), crossing row 38 at x = 27 beside the e's stroke
	auto row = strokes(38);
	ASSERT_EQ(row.size(), 2u);
	EXPECT_NEAR(row[1], 27., 0.35);
}

TEST_F(DrawString, LowercaseWithoutGlyphIsASmallCapital)
{
	draw_string(f, "a", make_grey_l(1.), 0, NULL, xy(20., 60.), 4., 1., 0.5);
	auto small = snapshot();
	clear();
	draw_string(f, "A", make_grey_l(1.), 0, NULL, xy(20., 60.), 3., 1., 0.5);
	EXPECT_TRUE(snapshot() == small);
}

TEST_F(DrawString, ColourCodeSwitchesTheRestOfTheString)
{
	draw_string(f, "A\xee\x80\x83" "AA", make_grey_l(1.), 0, NULL, xy(20., 50.), 4., 1., 0.5);
	EXPECT_EQ(strokes(38, 1).size(), 1u) << "only the first A has green";
	expect_strokes(strokes(38, 0), 20., 4., {0., 5.5, 11.}, "every A has red");
	int x = (int) lround(20. + 5.5 * 4.);
	EXPECT_EQ(px(x, 38).g, 0);
	EXPECT_GT(px(x, 38).r, 1000);
}

TEST_F(DrawString, RightToLeftRunStartsAtItsRightEnd)
{
	// A, space, alef bet, space, B: the run (7.5 units) starts after "A ",
	// alef at its right end, then the pen continues 1.5 units beyond it
	draw_string(f, "A \xd7\x90\xd7\x91 B", make_grey_l(1.), 0, NULL, xy(20., 50.), 4., 1., 0.5);
	expect_strokes(strokes(38), 20., 4., {0., 10., 17.5 - 4., 23.5}, "A, bet, alef, B");

	// Centred, the run keeps its place in the line (25.5 units wide)
	clear();
	draw_string(f, "A \xd7\x90\xd7\x91 B", make_grey_l(1.), ALIG_CENTER, NULL, xy(200., 50.), 4., 1., 0.5);
	expect_strokes(strokes(38), 200. - 12.75 * 4., 4., {0., 10., 17.5 - 4., 23.5}, "centred");
}

TEST_F(DrawString, TinyTextIsOneLinePerWordAndNothingBelowTheMinimum)
{
	draw_string(f, "AAAAAAAAAAAAAAAAAAAA AAAAAAAAAAAAAAAAAAAA", make_grey_l(1.), 0, NULL, xy(100., 60.), 0.15, 1., 0.5);
	ASSERT_GT(count_lit(), 0);
	for (int y = 0; y < fb->h; y++)
		for (int x = 0; x < fb->w; x++)
			if (px(x, y).r > 50)
			{
				ASSERT_LE(std::abs(y - 60), 2) << "the word lines run along the baseline, at " << x << ", " << y;
			}
	// The two words' lines blur into one run from x = 100 to about 133.5
	auto row = strokes(60, -1, 50.);
	ASSERT_EQ(row.size(), 1u);
	EXPECT_NEAR(row[0], 116.7, 2.);

	clear();
	draw_string(f, "AAAA AAAA", make_grey_l(1.), 0, NULL, xy(100., 60.), 0.005, 1., 0.5);
	EXPECT_EQ(count_lit(), 0);
}

TEST_F(DrawString, PrintToScreenDrawsAtTheWorldPoint)
{
	print_to_screen(make_grey_l(1.), 0, "%c%c", 0., 0., 1., 1., 'A', 'B');
	xy_t p = to_screen_coord_xy(xy(0., 0.), zc);
	double s = zc.scrscale;
	expect_strokes(strokes((int) lround(p.y - 3. * s)), p.x, s, {0., 5.5}, "AB at the origin");
}

TEST_F(DrawString, AliasesAreFollowedAndTheirLoopsEnd)
{
	font_create_letter(f, 'Z');
	get_letter(f, 'Z')->alias = 'A';
	font_create_letter(f, 'X');
	get_letter(f, 'X')->alias = 'Y';
	font_create_letter(f, 'Y');
	get_letter(f, 'Y')->alias = 'X';

	draw_string(f, "Z", make_grey_l(1.), 0, NULL, xy(20., 60.), 4., 1., 0.5);
	auto aliased = snapshot();
	clear();
	draw_string(f, "A", make_grey_l(1.), 0, NULL, xy(20., 60.), 4., 1., 0.5);
	EXPECT_TRUE(snapshot() == aliased);

	clear();
	draw_string(f, "XYA", make_grey_l(1.), 0, NULL, xy(20., 60.), 4., 1., 0.5);
	expect_strokes(strokes(48), 20., 4., {0.}, "the looping letters draw nothing and take no room");
}

TEST_F(DrawString, ArabicLettersTakeTheirContextualForms)
{
	glyph(0xFE91, STROKE "bounds 0 2\n");	// beh, initial form
	glyph(0xFE90, STROKE "bounds 0 4\n");	// beh, final form
	// Two behs: a right-to-left run 2 + 1.5 + 4 units wide, the initial form at its right end
	draw_string(f, "\xd8\xa8\xd8\xa8", make_grey_l(1.), 0, NULL, xy(20., 60.), 4., 1., 0.5);
	expect_strokes(strokes(48), 20., 4., {0., 5.5}, "final, initial");
	EXPECT_NEAR(calc_strwidth(f, "\xd8\xa8\xd8\xa8", 0, 1.), 7.5, 1e-12);
}

// A character the font has nothing for (no glyph, alias, decomposition,
// capital or composition) is an outlined box in its own room, twice a
// letter's for a wide character, so a CJK word the font lacks is not blank;
// what shows nothing anyway (a format character, a mark, an in-band code)
// stays so. The fixture's font has A, B, e and the acute only.
TEST_F(DrawString, CharactersTheFontLacksAreBoxes)
{
	struct { const char *text; double units; int drawn; } cases[] = {
		{"\xe8\xaa\x9e", 7.5 - 1.5, 1},	// U+8A9E, an ideograph (a text's width ends without its spacing)
		{"\xe3\x81\x8b", 7.5 - 1.5, 1},	// hiragana ka
		{"\xd0\x96", 5.5 - 1.5, 1},		// Cyrillic Zhe
		{"A\xe8\xaa\x9e" "B", 5.5 + 7.5 + 3.5 - 1.5, 1},	// in its place between letters
		{"\xe2\x80\x8b", 0., 0},		// zero-width space, a format character
		{"\xcc\x81", 0., 1},			// the mark alone is the font's own glyph
		{"\xee\x80\x83", 0., 0},		// a colour code
	};
	for (auto &c : cases)
	{
		clear();
		EXPECT_NEAR(calc_strwidth(f, c.text, 0, 1.), c.units, 1e-9) << c.text;
		draw_string(f, c.text, make_grey_l(1.), 0, NULL, xy(20., 60.), 4., 1., 0.5);
		auto shot = snapshot();
		int lit = 0;
		for (uint16_t v : shot)
			lit |= v != 0;
		EXPECT_EQ(lit, c.drawn) << c.text;
	}
}
