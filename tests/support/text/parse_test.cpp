/*
 * Checks the readers that turn text into numbers: base-12 fractions, clock times, music notes and
 * simple tagged fields. Most tests run a table of inputs through one function and compare the
 * value, and where a function returns a position, also how far it read. The base-12 printer is
 * tested together with its reader, by feeding its output back in. Text that cannot be read shows
 * up in different ways, as zero, NaN, a null pointer or an unmoved position, depending on the
 * function.
 */
#include <gtest/gtest.h>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include "support/text/parse.h"

TEST(Dozenal, Reads)
{
	// Each field after a semicolon weighs a twelfth of the one before: "0;1.5" is 1.5 / 12 =
	// 0.125. A minus on the first field covers the later ones, so "-1;6" is -1.5, while a minus on
	// a later field subtracts just that field: "2;-3" is 2 - 3/12 = 1.75.
	struct { const char *text; double value; int consumed; } cases[] = {
		{"0;1.5", 0.125, 5},
		{"2;-3", 1.75, 4},
		{"0;2", 1. / 6., 3},
		{"0;8;6", 8. / 12. + 6. / 144., 5},
		{"  -1;6 next", -1.5, 6},	// stops on the blank
		{"1;;6", 1., 3},		// two ';' end it, just after the second
		{"3\t4", 3., 1},
		{"5;", 5., 2},
		{"0;\n6", 0.5, 4},		// a newline does not end the number
	};
	for (auto &c : cases)
	{
		// The odd starting value would show a call that never wrote its result.
		double v = -99;
		const char *end = string_parse_fractional_12(c.text, &v);
		EXPECT_DOUBLE_EQ(v, c.value) << c.text;
		EXPECT_EQ(end - c.text, c.consumed) << c.text;
	}

	double v = -99;
	const char *abc = "abc";
	EXPECT_EQ(string_parse_fractional_12(abc, &v), abc);
	EXPECT_EQ(v, 0.);

	// At most 20 fields: a 21st field of 1 would still add 12^-20
	std::string many = "1";
	for (int i = 1; i < 25; i++)
		many += ";1";
	const char *end = string_parse_fractional_12(many.c_str(), &v);
	double expect = 0, div = 1;
	for (int i = 0; i < 20; i++, div *= 12)
		expect += 1 / div;
	EXPECT_DOUBLE_EQ(v, expect);
	// The value cannot reveal a 21st field, as 12^-20 is far below the precision of a double near
	// 1. The position can: 20 digits and the 20 semicolons after them make 40 characters.
	EXPECT_EQ(end - many.c_str(), 40);

	// The minus must survive a first field of zero: "-0;3" is -3/12.
	xy_t p = doztof_xy("1;6", "-0;3");
	EXPECT_EQ(p.x, 1.5);
	EXPECT_EQ(p.y, -0.25);
}

TEST(Dozenal, PrintsAndReadsBack)
{
	// Values are rounded to whole 144ths, ties to even: 1/288 is half a step and gives 0, 3/288 is
	// one and a half and gives 2. A value that rounds to zero loses its minus. In the last case
	// 2147483647 = 14913080 * 144 + 127, and 127 = 10 * 12 + 7.
	struct { double v; const char *text; } cases[] = {
		{1.5, "1;6"}, {2, "2"}, {-1. / 144., "-0;0;1"}, {12.75, "12;9"},
		{1. / 288., "0"}, {3. / 288., "0;0;2"}, {-0.001, "0"}, {0, "0"},
		{8. / 12. + 6. / 144., "0;8;6"}, {-2147483647. / 144., "-14913080;10;7"},
	};
	char out[16];
	for (auto &c : cases)
	{
		EXPECT_STREQ(sprint_fractional_12(out, c.v), c.text) << c.v;
		double back;
		string_parse_fractional_12(out, &back);
		EXPECT_DOUBLE_EQ(back, nearbyint(c.v * 144.) / 144. + 0.) << c.v;
	}

	// Values beyond a count of 144ths in an int still fit the 16 bytes and read back
	double big[] = {1e300, -1.2345678e300, INFINITY, NAN, 3e7};
	for (double b : big)
	{
		sprint_fractional_12(out, b);
		EXPECT_LT(strlen(out), 16u) << b;
		double back = string_parse_fractional_12(out, &back) ? back : 0;
		// NaN never equals itself and the difference of two infinities is NaN, so both need their
		// own check before the relative tolerance can be used.
		if (std::isnan(b))
			EXPECT_TRUE(std::isnan(back)) << out;
		else if (std::isinf(b))
			EXPECT_EQ(back, b) << out;
		else
			EXPECT_NEAR(back, b, fabs(b) * 1e-7) << out;
	}
}

TEST(Parse, Timestamps)
{
	// With several times in the text the last one counts, and a number before it, as in "track 3
	// at", is passed over.
	struct { const char *text; double seconds; } cases[] = {
		{"90", 90}, {"12:30", 750}, {"1:02:03.5", 3723.5}, {"at 0:10, then 0:20", 20},
		{"track 3 at 1:02:03", 3723}, {"5:07", 307}, {"11:02:03", 39723}, {"no time", 0}, {"", 0},
	};
	for (auto &c : cases)
		EXPECT_DOUBLE_EQ(parse_timestamp(c.text), c.seconds) << c.text;
}

TEST(Parse, MusicNotes)
{
	// The result is octave * 12 plus the steps above C, with the signed tail in hundredths of a
	// semitone: G#2-25 is 24 + 8 - 0.25 = 31.75. Since 0 is the valid note C0, failure has to be
	// NaN.
	struct { const char *text; double semitone; } cases[] = {
		{"C0", 0}, {"A4", 57}, {"A4+50", 57.5}, {"C#4", 49}, {"B-1", -1}, {"G#2-25 rest", 31.75},
		{"  D3", 38},
	};
	for (auto &c : cases)
		EXPECT_DOUBLE_EQ(parse_music_note(c.text), c.semitone) << c.text;

	const char *bad[] = {"H4", "Bb4", "A", "##4", "", "4A", "CC4"};
	for (const char *b : bad)
		EXPECT_TRUE(std::isnan(parse_music_note(b))) << b;
}

TEST(Parse, SkipsAndTags)
{
	const char *s = "  \t\nword";
	EXPECT_EQ(skip_whitespace(s), s + 4);
	const char *l = "first line\n\n\t second";
	// The skip goes past the blank line and the indentation too, up to the next word; started on a
	// newline, as below, it does not move.
	EXPECT_EQ(skip_line(l), l + 14);
	const char *nl = "\nnext";
	EXPECT_EQ(skip_line(nl), nl);
	const char *k = "key = 5";
	// The count stored by %n gives the new position, so a text that does not match leaves the
	// pointer where it was.
	EXPECT_EQ(skip_string(k, "key =%n"), k + 5);
	EXPECT_EQ(skip_string(k, "other =%n"), k);

	const char *x = "<a>12.5</a><b>text</b>";
	char *f = xml_copy_field_string(x, NULL, "<b>", "</b>");
	EXPECT_STREQ(f, "text");
	free(f);
	EXPECT_EQ(xml_copy_field_string(x, x + 15, "<b>", "</b>"), nullptr);	// the close lies beyond end
	EXPECT_DOUBLE_EQ(xml_copy_field_number(x, NULL, "<a>"), 12.5);
	// The end falls inside the opening tag, so the field is not found and reads as 0.
	EXPECT_EQ(xml_copy_field_number(x, x + 2, "<a>"), 0.);
}

// The times as the time scale writes them and as a clock does; any other text,
// a plain number too, is not one
TEST(Parse, TimeText)
{
	// Digits after the double quote are a decimal fraction, not a count of milliseconds: 4"5 and
	// 4"500 are both 4.5. A colon before the single quote sets off hours, so 1:02'05" is 3600 +
	// 120 + 5 = 3725.
	struct { const char *text; double seconds; } cases[] = {
		{"1\"431", 1.431}, {"0\"020", 0.02}, {"4\"500", 4.5}, {"4\"5", 4.5}, {"5\"", 5.},
		{"2'05\"300", 125.3}, {"2'05\"", 125.}, {"2'05", 125.}, {"1:02'05\"", 3725.}, {"1:02'05\"250", 3725.25},
		{"1:30", 90.}, {"0:07", 7.}, {"1:02:03.5", 3723.5}, {"-0\"500", -0.5}, {"+1:00", 60.},
		{"4.5", NAN}, {"", NAN}, {"abc", NAN}, {"1\"2\"3", NAN}, {"1:2:3:4", NAN}, {"1.5'30", NAN},
		{"1.5\"300", NAN}, {"4\"500 sec", NAN}, {"'\"", NAN}, {NULL, NAN},
	};
	for (auto &c : cases)
	{
		double t = parse_time_text(c.text);
		if (std::isnan(c.seconds))
			EXPECT_TRUE(std::isnan(t)) << (c.text ? c.text : "NULL") << " gave " << t;
		else
			EXPECT_NEAR(t, c.seconds, 1e-9) << c.text;
	}
}
