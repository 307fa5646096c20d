// Number words, dates, durations, time stamps and C literal export.
#include "c_literals.h"
#include <gtest/gtest.h>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "support/text/format.h"

TEST(Format, LargeNumbers)
{
	// At most three significant digits go into the worded results: 12345 gives 12.3 thousand, and
	// 0.00002, being 20 times 1e-6, gives 20 millionths. 1234 is still written whole, with a
	// comma.
	struct { double v; const char *text; } cases[] = {
		{1234, "1,234"}, {12345, "12.3 thousand"}, {2.5e9, "2.5 billion"}, {0.00002, "20 millionths"},
		{1.234e15, "1.23 e+15"}, {0.05, "0.050"}, {5, "5.00"}, {42, "42.0"}, {512, "512"}, {-1234, "-1,234"},
		{-3e6, "-3 million"}, {0.002, "2 thousandths"}, {0, "0"},
	};
	char buf[32];
	for (auto &c : cases)
		EXPECT_STREQ(sprint_large_num_simple(buf, c.v), c.text) << c.v;
	EXPECT_STREQ(sprint_large_num_simple(NULL, 12345), "12.3 thousand");
	sprint_large_num_simple(buf, INFINITY);	// no decimal exponent: must not misbehave
	sprint_large_num_simple(buf, NAN);
}

TEST(Format, OrdinalsAndDates)
{
	// The last two digits decide before the last one does: 11, 12, 13 and 111 take "th" although 1
	// and 21 take "st". The lowest int is spelled as a subtraction because 2147483648 does not fit
	// an int, which also means that it cannot be negated.
	struct { int n; const char *suffix; } ordinals[] = {
		{1, "st"}, {21, "st"}, {-1, "st"}, {11, "th"}, {12, "th"}, {13, "th"}, {111, "th"}, {22, "nd"}, {0, "th"},
		{3, "rd"}, {-2147483647 - 1, "th"},
	};
	for (auto &c : ordinals)
		EXPECT_STREQ(get_english_ordinal(c.n), c.suffix) << c.n;

	// The input has the layout of the compiler's __DATE__, where a one-digit day is padded with a
	// blank. A date without a year gives an empty text and the year -1.
	struct { const char *date, *nice; int year; } dates[] = {
		{"Jan  1 2021", "January 1st, 2021", 2021}, {"May 30 2021", "May 30th, 2021", 2021},
		{"Dec 22 1999", "December 22nd, 1999", 1999}, {"Jan 1", "", -1}, {"", "", -1},
		{"Foo 3 2020", "Foo 3rd, 2020", 2020},	// an unknown month is kept as written
	};
	char out[40];
	for (auto &c : dates) {
		EXPECT_STREQ(date_macro_to_nice_date(out, c.date), c.nice) << c.date;
		EXPECT_EQ(get_date_macro_year(c.date), c.year) << c.date;
	}
	EXPECT_EQ(short_month_to_long_month("Ma"), nullptr);
	EXPECT_STREQ(short_month_to_long_month("Sep"), "September");

	char build[512];
	sprint_compile_date_fullarg(build, "Lab", "Jan  1 2021", "10:00:00");
	// Searching backwards from position 0 can match just at the start, so this is a prefix test
	// and the text after the blank line is not compared.
	EXPECT_EQ(std::string(build).rfind("Compiled on January 1st, 2021 at 10:00:00 in Lab\n\n", 0), 0u) << build;
}

TEST(Format, Durations)
{
	struct { double s; const char *text; } cases[] = {
		{59.4, "59 sec"}, {60, "1.0 min"}, {180, "3 min"}, {3600, "1.0 hours"}, {86400, "1 day and 0.0 hours"},
		{172800, "2 days and 0.0 hours"}, {365.25 * 86400 / 4, "0.25 years"}, {NAN, "nan sec"},
	};
	char out[64];
	for (auto &c : cases)
		EXPECT_STREQ(sprint_duration(out, c.s), c.text) << c.s;
}

TEST(Format, Timestamps)
{
	// Rounding must come before the split into fields: 59.5 without decimals rounds to 60 and has
	// to carry into 00:01:00, not show 60 seconds.
	struct { double s; int dec; const char *full, *shrt; } cases[] = {
		{3723.25, 2, "01:02:03.25", "1:02:03.25"}, {59.5, 0, "00:01:00", "1:00"}, {1.5, 1, "00:00:01.5", "1.5"},
		{-1.5, 1, "-00:00:01.5", "-1.5"}, {0.5, 0, "00:00:00", "0"}, {2.5, 0, "00:00:02", "2"},	// ties to even
		{360000, 0, "100:00:00", "100:00:00"}, {61.05, 3, "00:01:01.050", "1:01.050"},
	};
	char out[48];
	for (auto &c : cases) {
		EXPECT_STREQ(sprint_timestamp(out, c.dec, c.s), c.full) << c.s;
		EXPECT_STREQ(sprint_timestamp_short(out, c.dec, c.s), c.shrt) << c.s;
	}
	sprint_timestamp(out, 3, 1e300);	// too large to split: no overflow
	// Forty decimals in full would take 50 bytes with the terminator, more than the 48 of out.
	sprint_timestamp(out, 40, 1.);
}

TEST(Format, MultilineCLiteral)
{
	struct { const char *name, *text; int mode; const char *expect; } cases[] = {
		{"mode 0 lines", "ab\ncd\n", 0, "\t\t\"ab\",\n\t\t\"cd\",\n"},
		{"last literal left open", "ab\ncd", 0, "\t\t\"ab\",\n\t\t\"cd"},
		{"empty", "", 0, "\t\t\""},
		{"mode 1 groups", "a\nb\n\nc\n", 1, "\t\t\"a\", \"b\", \"\",\n\t\t\"c\","},
		{"mode 2 joins", "a\nb\n", 2, "\t\t\"a\", \"b\","},
		{"escapes", "q\"\\??x\t", 0, "\t\t\"q\\\"\\\\\\??x\t"},
		{"utf-8 as octal", "\xC3\xA9", 0, "\t\t\"\\303\\251"},
		{"invalid byte kept", "caf\xE9!", 0, "\t\t\"caf\\351!"},
		{"control and DEL", "\x01\x7F", 0, "\t\t\"\\001\\177"},
	};
	for (auto &c : cases) {
		char *s = text_to_multiline_c_literal(c.text, c.mode);
		EXPECT_STREQ(s, c.expect) << c.name;
		free(s);
	}

	// any bytes compile back to themselves, in every mode
	std::string all;
	for (int i = 1; i < 256; i++)
		all += (char) i;
	// The backslash between the question marks keeps this source from containing a trigraph
	// itself. The last line has lead bytes without their continuation bytes.
	all += "\n\nline?\?=\n\xF0\x9F\x98\x92 \xC3(\xE9\n";
	for (int mode = 0; mode < 3; mode++) {
		char *s = text_to_multiline_c_literal(all.c_str(), mode);
		EXPECT_EQ(parse_c_literals(s), all) << "mode " << mode;
		free(s);
	}
}

TEST(Format, Indent)
{
	char *buf = NULL;
	size_t size = 0;
	FILE *f = open_memstream(&buf, &size);
	fprint_indent(f, "\t", 2, "a\nb\n\nc\n");
	// The stream's buffer and size are valid once it is flushed or closed, so buf is read after
	// this and then freed here.
	fclose(f);
	EXPECT_STREQ(buf, "\t\ta\n\t\tb\n\n\t\tc\n");
	free(buf);
}
