// Unicode table lookups, UTF-8/UTF-16 codecs, bidi sections and Arabic shaping.
#include <gtest/gtest.h>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "support/text/unicode.h"
#include "support/text/unicode_arabic.h"
#include "support/text/unicode_bidi.h"
#include "support/text/unicode_data.h"

// Five bytes hold the longest sequence of four and its terminator.
static std::string utf8(uint32_t cp)
{
	char b[5];
	return sprint_unicode(b, cp);
}

TEST(UnicodeData, IndexBuiltOnceAcrossThreads)
{
	// the first lookups (this runs before any other lookup of this file) may race; every thread must see the finished index
	std::vector<std::thread> t;
	// The elements are int because a vector of bool packs its flags into shared words, and threads
	// writing neighbouring flags would then race with each other.
	std::vector<int> ok(8, 0);
	for (int i = 0; i < 8; i++)
		t.emplace_back([&ok, i] { ok[i] = get_unicode_data(0x0627).bidi == bidi_AL && get_unicode_data(0x2A000).codepoint == 0x20000; });
	// All threads must be joined before ok is read, and before it goes out of scope, since they
	// write to it by reference.
	for (auto &th : t)
		th.join();
	for (int i = 0; i < 8; i++)
		EXPECT_TRUE(ok[i]) << "thread " << i;
}

TEST(UnicodeData, TableShape)
{
	EXPECT_EQ(unicode_data_count, 2036);
	// Strictly rising codepoints mean that the table is sorted and has no duplicates.
	for (int i = 1; i < unicode_data_count; i++)
		ASSERT_LT(unicode_data[i-1].codepoint, unicode_data[i].codepoint) << "record " << i;
	// only range records carry names, in pairs "<X>" then "<X, Last>"
	int named = 0;
	for (int i = 0; i < unicode_data_count; i++)
		if (unicode_data[i].name) {
			named++;
			std::string n = unicode_data[i].name;
			if (n.find(", Last>") != std::string::npos) {
				ASSERT_GT(i, 0);
				ASSERT_NE(unicode_data[i-1].name, nullptr) << n;
				// The expected name is the previous record's name without its closing bracket,
				// followed by ", Last>", so "<X>" must be followed by "<X, Last>".
				EXPECT_EQ(n, std::string(unicode_data[i-1].name).substr(0, strlen(unicode_data[i-1].name) - 1) + ", Last>");
			}
		}
	// Eighteen names make nine ranges of two records each.
	EXPECT_EQ(named, 18);
}

TEST(UnicodeData, Lookups)
{
	// The last column tells which record answered. A codepoint inside a range gets the record that
	// opens it, so 0x21000 reads 0x20000, while the end of a range has a record of its own. A
	// codepoint without a record gets the one for U+0000, so callers never need a failure check. A
	// 0 under upper or lower means that there is no such mapping.
	struct { uint32_t cp; int category, bidi, decomp_type; int32_t decomp0, upper, lower, codepoint; } cases[] = {
		{0x0041, uccat_Lu, bidi_L, decomp_none, 0, 0, 0x61, 0x41},
		{0x0061, uccat_Ll, bidi_L, decomp_none, 0, 0x41, 0, 0x61},
		{0x0627, uccat_Lo, bidi_AL, decomp_none, 0, 0, 0, 0x627},
		{0x0660, uccat_Nd, bidi_AN, decomp_none, 0, 0, 0, 0x660},
		{0x0300, uccat_Mn, bidi_NSM, decomp_none, 0, 0, 0, 0x300},
		{0xFE8D, uccat_Lo, bidi_AL, decomp_isolated, 0x627, 0, 0, 0xFE8D},
		{0x00C0, uccat_Lu, bidi_L, decomp_canonical, 0x41, 0, 0xE0, 0xC0},
		{0x2500, uccat_So, bidi_ON, decomp_none, 0, 0, 0, 0x2000},	// inside the symbol range
		{0x27BF, uccat_So, bidi_ON, decomp_none, 0, 0, 0, 0x27BF},	// its last record
		{0x4E00, uccat_Cc, bidi_BN, decomp_none, 0, 0, 0, 0},		// no record: reads U+0000
		{0x10FFFF, uccat_Cc, bidi_BN, decomp_none, 0, 0, 0, 0},
		{0xFFFFFFFF, uccat_Cc, bidi_BN, decomp_none, 0, 0, 0, 0},	// an invalid decode (-1)
		{0x2A6D6, uccat_Lo, bidi_L, decomp_none, 0, 0, 0, 0x2A6D6},	// range's last record
		{0x21000, uccat_Lo, bidi_L, decomp_none, 0, 0, 0, 0x20000},
		{0xE0150, uccat_Mn, bidi_NSM, decomp_none, 0, 0, 0, 0xE0100},
		{0x1F612, uccat_So, bidi_ON, decomp_none, 0, 0, 0, 0x1F612},
		{0xFFFD, uccat_So, bidi_ON, decomp_none, 0, 0, 0, 0xFFFD},
		{0x10FFFD, uccat_Co, bidi_L, decomp_none, 0, 0, 0, 0x10FFFD},
	};
	for (auto &c : cases) {
		unicode_data_t r = get_unicode_data(c.cp);
		EXPECT_EQ(r.codepoint, c.codepoint) << std::hex << c.cp;
		EXPECT_EQ(r.category, c.category) << std::hex << c.cp;
		EXPECT_EQ(r.bidi, c.bidi) << std::hex << c.cp;
		EXPECT_EQ(r.decomp_type, c.decomp_type) << std::hex << c.cp;
		EXPECT_EQ(r.decomp[0], c.decomp0) << std::hex << c.cp;
		EXPECT_EQ(r.upper, c.upper) << std::hex << c.cp;
		EXPECT_EQ(r.lower, c.lower) << std::hex << c.cp;
	}
	// A value of -1 reads as a dash, while a first argument of 4 or a value of 200 gives a
	// question mark.
	EXPECT_STREQ(get_ucd_cat(1, -1), "-");
	EXPECT_STREQ(get_ucd_cat(4, 0), "?");
	EXPECT_STREQ(get_ucd_cat(1, 200), "?");
}

TEST(UnicodeData, LoaderMatchesBuiltInTable)
{
	const char *path = "/usr/share/unicode/UnicodeData.txt";
	// The file is opened here just to see whether it exists, so a machine without the database
	// skips the test instead of failing it.
	FILE *f = fopen(path, "rb");
	if (f == NULL)
		GTEST_SKIP() << "no Unicode database installed";
	fclose(f);
	int16_t *lut = NULL;
	int count = 0;
	// The loader hands back two blocks: the records, and a table that turns a codepoint into a
	// record index, hence db[lut[cp]] below. The records are released together with their count,
	// the table with plain free.
	unicode_data_t *db = load_unicode_data_from_file(path, &lut, &count);
	ASSERT_NE(db, nullptr);
	ASSERT_NE(lut, nullptr);
	// every single-codepoint record of the built-in table equals the database's
	for (int i = 0; i < unicode_data_count; i++) {
		const unicode_data_t &b = unicode_data[i];
		// Records with names stand for ranges, which the loader names differently, so they cannot
		// be compared one to one.
		if (b.name)
			continue;
		const unicode_data_t &d = db[lut[b.codepoint]];
		ASSERT_EQ(d.codepoint, b.codepoint);
		EXPECT_TRUE(d.category == b.category && d.bidi == b.bidi && d.decomp_type == b.decomp_type &&
			d.decomp[0] == b.decomp[0] && d.decomp[1] == b.decomp[1] && d.upper == b.upper && d.lower == b.lower)
			<< std::hex << b.codepoint;
	}
	// the loader names ranges "<X>" after cutting ", First"
	const unicode_data_t &cjk = db[lut[0x3400]];
	ASSERT_NE(cjk.name, nullptr);
	EXPECT_STREQ(cjk.name, "<CJK Ideograph Extension A>");
	// 0x3500 lies inside the range, so its entry leads to the record of the first codepoint,
	// 0x3400.
	EXPECT_EQ(db[lut[0x3500]].codepoint, 0x3400);
	free_unicode_data(db, count);
	free(lut);

	EXPECT_EQ(load_unicode_data_from_file("/nonexistent/UnicodeData.txt", &lut, &count), nullptr);
}

TEST(Utf8, CharSize)
{
	// 0 marks a continuation byte, where no character can start, and -1 a bad lead byte or a
	// sequence cut short. The terminator counts as a character of one byte. "\xC3" and "A" are
	// separate literals because A is a hex digit and would otherwise extend the escape.
	struct { const char *bytes; int size; } cases[] = {
		{"A", 1}, {"\xC3\xA9", 2}, {"\xA9", 0}, {"\xC3" "A", -1}, {"\xF8\x80\x80\x80", -1},
		{"\xE2\x82\xAC", 3}, {"\xE2\x82", -1}, {"\xF0\x9F\x98\x92", 4}, {"\xF0\x9F\x98", -1}, {"", 1},
	};
	for (auto &c : cases)
		EXPECT_EQ(utf8_char_size(c.bytes), c.size) << "bytes of length " << strlen(c.bytes);
}

TEST(Utf8, DecodeAndInvalidSequences)
{
	// each text decodes to the listed codepoints with the standard reader loop
	struct { const char *name, *text; std::vector<int32_t> cps; } cases[] = {
		{"euro", "\xE2\x82\xAC", {0x20AC}},
		{"bad byte between letters", "a\xFF" "b", {'a', -1, 'b'}},
		{"stray continuation", "\x80x", {-1, 'x'}},
		{"truncated 3-byte", "\xE2\x82" "c", {-1, -1, 'c'}},
		{"lead byte at end", "z\xC3", {'z', -1}},
		{"five-byte lead", "\xF8\x88\x80\x80\x80", {-1, -1, -1, -1, -1}},
		{"mixed", "\xC3\xA9\xF0\x9F\x98\x92!", {0xE9, 0x1F612, '!'}},
	};
	for (auto &c : cases) {
		std::vector<int32_t> got;
		// The decoder moves i to the last byte of the sequence and the loop's own step goes on to
		// the next one. On a bad byte i stays put, so reading resumes one byte later: a euro sign
		// without its third byte gives -1 twice before the "c" is read.
		for (size_t i = 0; c.text[i]; i++)
			got.push_back(utf8_to_unicode32(&c.text[i], &i));
		EXPECT_EQ(got, c.cps) << c.name;
	}
	size_t i = 0;
	EXPECT_EQ(utf8_to_unicode32("\xE2\x82\xAC", &i), 0x20AC);
	EXPECT_EQ(i, 2u);
	i = 0;
	EXPECT_EQ(utf8_to_unicode32("\xFF", &i), -1);
	EXPECT_EQ(i, 0u);
	EXPECT_EQ(utf8_to_unicode32(NULL, NULL), 0);
}

TEST(Utf8, Encode)
{
	// The encoder goes by bit count and not by the Unicode limit: 0x110000 still fits four bytes,
	// while 0x200000 needs 22 bits and gives an empty string. The size functions below are
	// stricter and return 0 for 0x110000.
	struct { uint32_t cp; const char *bytes; } cases[] = {
		{0x41, "A"}, {0xE9, "\xC3\xA9"}, {0x20AC, "\xE2\x82\xAC"}, {0x1F612, "\xF0\x9F\x98\x92"},
		{0x110000, "\xF4\x90\x80\x80"}, {0x200000, ""}, {0, ""},
	};
	for (auto &c : cases)
		EXPECT_EQ(utf8(c.cp), std::string(c.bytes)) << std::hex << c.cp;
	// Pairs on both sides of each step: 7 bits fit one byte, 11 bits two, 16 bits three. UTF-16
	// needs a second unit from 0x10000 on.
	struct { uint32_t cp; int size8, size16; } sizes[] = {
		{0x7F, 1, 1}, {0x80, 2, 1}, {0x7FF, 2, 1}, {0x800, 3, 1}, {0xFFFF, 3, 1}, {0x10000, 4, 2}, {0x10FFFF, 4, 2}, {0x110000, 0, 0},
	};
	for (auto &c : sizes) {
		EXPECT_EQ(codepoint_utf8_size(c.cp), c.size8) << std::hex << c.cp;
		EXPECT_EQ(codepoint_utf16_size(c.cp), c.size16) << std::hex << c.cp;
	}
}

TEST(Utf8, PrevNext)
{
	const char *s = "a\xE2\x82\xAC";
	// The euro sign takes bytes 1 to 3 and the terminator is at 4. Going back from inside the
	// character finds its start, while going forward from there moves a single byte, from 2 to 3.
	// Forward from the terminator stays at 4, and a negative position is returned unchanged.
	struct { int pos, prev, next; } cases[] = {
		{0, 0, 1}, {1, 0, 4}, {2, 1, 3}, {3, 1, 4}, {4, 1, 4}, {-1, -1, -1},
	};
	for (auto &c : cases) {
		EXPECT_EQ(find_prev_utf8_char(s, c.pos), c.prev) << "pos " << c.pos;
		EXPECT_EQ(find_next_utf8_char(s, c.pos), c.next) << "pos " << c.pos;
	}
	EXPECT_EQ(find_prev_utf8_char("\x80\x80", 2), 0);	// never below 0
	EXPECT_EQ(find_next_utf8_char("\xFFx", 0), 1);
}

TEST(Utf16, RoundTripEveryCodepoint)
{
	// one string per plane holding all its scalar values (no surrogates, no NUL)
	for (uint32_t plane = 0; plane <= 0x10; plane++) {
		std::string s;
		size_t n = 0;
		for (uint32_t cp = plane << 16; cp < (plane + 1) << 16; cp++) {
			// A zero would end the string early, and surrogates are not characters in their own
			// right.
			if (cp == 0 || (cp >= 0xD800 && cp <= 0xDFFF))
				continue;
			s += utf8(cp);
			n++;
		}
		// Planes above 0 need a surrogate pair for each character, so the number of units is twice
		// the number of codepoints.
		ASSERT_EQ(strlen_utf8_to_utf16(s.c_str()), n * (plane ? 2 : 1)) << "plane " << plane;
		uint16_t *u16 = utf8_to_utf16(s.c_str(), NULL);
		ASSERT_NE(u16, nullptr);
		EXPECT_EQ(strlen_utf16(u16), n * (plane ? 2 : 1)) << "plane " << plane;
		EXPECT_EQ(strlen_utf16_to_utf8(u16), s.size()) << "plane " << plane;
		char *back = utf16_to_utf8(u16, NULL);
		EXPECT_TRUE(s == back) << "plane " << plane;
		// each decoded codepoint equals the one encoded
		uint32_t expect = plane << 16;
		// Decoding moves i onto the second unit of a pair and the loop steps past it. expect has
		// to jump the same gaps that were left out when the string was built.
		for (size_t i = 0; u16[i]; i++, expect++) {
			while (expect == 0 || (expect >= 0xD800 && expect <= 0xDFFF))
				expect++;
			uint32_t cp = utf16_to_unicode32(&u16[i], &i);
			// Stopping at the first mismatch avoids tens of thousands of follow-on failures once
			// the two are out of step.
			if (cp != expect) {
				ADD_FAILURE() << std::hex << "decoded " << cp << " for " << expect;
				break;
			}
		}
		free(u16);
		free(back);
	}
}

TEST(Utf16, Conversions)
{
	uint16_t *u = utf8_to_utf16("\xF0\x9F\x98\x92", NULL);
	ASSERT_NE(u, nullptr);
	// 0x1F612 - 0x10000 = 0xF612. Its upper ten bits, 0x3D, are added to 0xD800 and its lower ten,
	// 0x212, to 0xDC00.
	EXPECT_EQ(u[0], 0xD83D);
	EXPECT_EQ(u[1], 0xDE12);
	EXPECT_EQ(u[2], 0);
	char *b = utf16_to_utf8(u, NULL);
	EXPECT_STREQ(b, "\xF0\x9F\x98\x92");
	free(u);
	free(b);

	// invalid sequences and codepoints past U+10FFFF are dropped
	struct { const char *name, *in; std::vector<uint16_t> units; } cases[] = {
		{"bad byte", "a\xFF" "b", {'a', 'b'}},
		{"beyond U+10FFFF", "x\xF4\x90\x80\x80y", {'x', 'y'}},
		{"truncated", "\xE2\x82", {}},
		{"overlong zero", "a\xC0\x80" "b", {'a', 'b'}},
		{"empty", "", {}},
	};
	for (auto &c : cases) {
		// The counting function must drop exactly what the conversion drops, or a buffer sized by
		// it would not fit. The overlong zero matters most: kept as a zero unit, it would end the
		// result before the "b".
		EXPECT_EQ(strlen_utf8_to_utf16(c.in), c.units.size()) << c.name;
		uint16_t *o = utf8_to_utf16(c.in, NULL);
		std::vector<uint16_t> got(o, o + strlen_utf16(o));
		EXPECT_EQ(got, c.units) << c.name;
		free(o);
	}
	EXPECT_EQ(utf8_to_utf16(NULL, NULL), nullptr);
	EXPECT_EQ(utf16_to_utf8(NULL, NULL), nullptr);

	// a lone surrogate at the end is one unit; any following unit is taken as its pair
	uint16_t lone[] = {0xD800, 0};
	EXPECT_EQ(utf16_char_size(lone), 1);
	uint16_t pair[] = {0xD800, 0x0041, 0};
	EXPECT_EQ(utf16_char_size(pair), 2);
	size_t i = 0;
	EXPECT_LT(utf16_to_unicode32(pair, &i), 0x110000u);
	// i ends on the second unit, which shows that both were consumed.
	EXPECT_EQ(i, 1u);

	uint16_t out[3] = {7, 7, 7};
	// The sevens make the written terminator visible: a codepoint out of range must still leave an
	// empty string.
	sprint_utf16(out, 0x110000);
	EXPECT_EQ(out[0], 0);
	EXPECT_EQ(sprint_utf16(NULL, 'a'), nullptr);
}

TEST(Bidi, Directions)
{
	// The sign gives the side, with 2 for left to right and -2 for right to left; numbers and
	// their separators give 1, and neutral classes and marks 0. The last three values are not
	// classes at all and must read as neutral, not reach past a table.
	struct { int cls, dir; } cases[] = {
		{bidi_L, 2}, {bidi_LRO, 2}, {bidi_R, -2}, {bidi_AL, -2}, {bidi_RLO, -2}, {bidi_PDF, 10},
		{bidi_EN, 1}, {bidi_CS, 1}, {bidi_AN, 1}, {bidi_NSM, 0}, {bidi_ON, 0}, {255, 0}, {-1, 0}, {19, 0},
	};
	for (auto &c : cases)
		EXPECT_EQ(bidicat_direction(c.cls), c.dir) << "class " << c.cls;
}

TEST(Bidi, SectionLengths)
{
	const std::string hebrew = "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D";	// four Hebrew letters, 8 bytes
	const std::string fatha = "\xD9\x8E";
	const std::string beh = "\xD8\xA8";
	// A right-to-left section may run through blanks and digits but ends after its last
	// right-to-left letter: 8 + 5 + 8 bytes, without the blank before "abc". A mark is included if
	// it directly follows such a letter. A length of -1 means up to the terminator, and the
	// left-to-right case returns the length it was given, even -1.
	struct { const char *name; std::string text; int len, dir, expect; } cases[] = {
		{"hebrew, digits, hebrew, latin", hebrew + " 123 " + hebrew + " abc", -1, -2, 8 + 5 + 8},
		{"rtl stops at newline", hebrew + "\n" + hebrew, -1, -2, 8},
		{"rtl run takes its trailing mark", beh + fatha + " x", -1, -2, 4},
		{"mark after neutrals isn't taken", beh + "  " + fatha + "x", -1, -2, 2},
		{"rtl limited by len", hebrew + hebrew, 4, -2, 4},
		{"len inside a letter", hebrew, 3, -2, 3},
		{"number run", "123,4 abc", -1, 1, 5},
		{"no number", "abc", -1, 1, 0},
		{"number stops at newline", "12\n3", -1, 1, 2},
		{"empty", "", -1, 1, 0},
		{"ltr takes all", "abc", 3, 2, 3},
		{"ltr keeps a negative len", "abc", -1, 2, -1},
		{"zero len", "123", 0, 1, 0},
	};
	for (auto &c : cases)
		EXPECT_EQ(find_len_bidi_section(c.text.c_str(), c.len, c.dir), c.expect) << c.name;
}

// Shapes a UTF-8 string the way the text drawing walks it
static std::vector<uint32_t> shape(const std::string &s)
{
	std::vector<uint32_t> out;
	// Tells whether the letter before can join forward; nothing comes before the start of the
	// text.
	int prev = 0;
	for (size_t i = 0; i < s.size(); i++) {
		int32_t cp = utf8_to_unicode32(&s[i], &i);
		// i is already on the last byte of this character, so the text after it starts at i + 1.
		// At the end of the string that is the terminator, with a length of 0.
		uint32_t f = get_arabic_form(cp, &s[i+1], s.size() - (i + 1), prev);
		out.push_back(f);
		// A mark leaves prev alone, so the letters on both sides of it still join. The test for
		// joining takes the original letter, not its shaped form.
		if (get_unicode_data(f).bidi != bidi_NSM)
			prev = unicode_arabic_can_connect(cp, 1);
	}
	return out;
}

TEST(Arabic, Shaping)
{
	const std::string beh = "\xD8\xA8", alef = "\xD8\xA7", fatha = "\xD9\x8E", lam = "\xD9\x84",
		tatweel = "\xD9\x80", space = " ";
	// For beh, 0xFE91 is the initial form, 0xFE92 the medial and 0xFE90 the final one. A letter
	// that joins nothing keeps its plain codepoint instead of changing to an isolated form. Alef
	// joins just the letter before it, so a beh after it stands alone.
	struct { const char *name; std::string text; std::vector<uint32_t> forms; } cases[] = {
		{"two beh", beh + beh, {0xFE91, 0xFE90}},
		{"beh alef", beh + alef, {0xFE91, 0xFE8E}},
		{"lone alef", alef, {0x0627}},
		{"three beh", beh + beh + beh, {0xFE91, 0xFE92, 0xFE90}},
		{"mark doesn't break joining", beh + fatha + beh, {0xFE91, 0x064E, 0xFE90}},
		{"space breaks joining", beh + space + beh, {0x0628, ' ', 0x0628}},
		{"lam alef: no ligature", lam + alef, {0xFEDF, 0xFE8E}},
		{"alef doesn't join forward", alef + beh, {0x0627, 0x0628}},
		// tatweel joins both sides but has no presentation form of its own
		{"tatweel between letters", beh + tatweel + beh, {0xFE91, 0x0640, 0xFE90}},
		{"lone tatweel", tatweel, {0x0640}},
		{"latin untouched", "ab", {'a', 'b'}},
	};
	for (auto &c : cases)
		EXPECT_EQ(shape(c.text), c.forms) << c.name;

	EXPECT_EQ(unicode_arabic_can_connect(0x0627, 0), 1);	// alef joins the letter before
	EXPECT_EQ(unicode_arabic_can_connect(0x0627, 1), 0);	// but not the one after
	EXPECT_EQ(unicode_arabic_can_connect(0x0640, 1), 1);
	EXPECT_EQ(unicode_arabic_can_connect(0x0041, 0), 0);
	EXPECT_EQ(find_arabic_form(0x0628, arabic_form_isolated), 0x0628u);
	EXPECT_EQ(find_arabic_form(0x0628, arabic_form_medial), 0xFE92u);
	// A codepoint without Arabic forms comes back unchanged, so callers can pass any text through.
	EXPECT_EQ(find_arabic_form(0x0041, arabic_form_medial), 0x41u);
	EXPECT_EQ(get_arabic_form(0x0628, NULL, 0, 1), 0xFE90u);	// no text after: final
}

// Latin-1 for the menu bar, and UTF-8 cut only between characters
TEST(Unicode, BoundedLatin1AndUtf8Copies)
{
	// Each character outside Latin-1 becomes one question mark, whatever its length in bytes, and
	// so does a broken byte. The size includes the terminator, so 4 leaves room for "abc".
	struct { const char *in, *out; int size; } cases[] = {
		{"plain", "plain", 64}, {"caf\xC3\xA9", "caf\xE9", 64}, {"\xE2\x82\xAC 5", "? 5", 64},
		{"\xE6\x97\xA5\xE6\x9C\xAC", "??", 64}, {"bad \xC3", "bad ?", 64}, {"abcdef", "abc", 4},
	};
	for (auto &c : cases)
	{
		char out[64];
		utf8_to_latin1_bounded(out, c.size, c.in);
		EXPECT_STREQ(out, c.out) << c.in;
	}
	// A size of 4 leaves 3 bytes for text: after "ab" one is left, too few for the two-byte
	// letter, which is dropped whole. With 6, the 5 usable bytes hold one euro sign and not the
	// start of a second.
	struct { const char *in; int size; const char *out; } cuts[] = {
		{"abc", 8, "abc"}, {"ab\xC3\xA9", 4, "ab"}, {"ab\xC3\xA9", 5, "ab\xC3\xA9"}, {"\xE2\x82\xAC\xE2\x82\xAC", 6, "\xE2\x82\xAC"},
	};
	for (auto &c : cuts)
	{
		char out[16];
		utf8_copy_bounded(out, c.size, c.in);
		EXPECT_STREQ(out, c.out) << c.in << " in " << c.size;
	}
}
