// The built-in vector font and the fallback font: the compiled bundle holds
// the index and every file it names, each block file holds its glyphs and
// only codepoints of its range, every glyph builds without a message and
// without a dangling line end and stays inside its line box, the basic Latin
// glyphs stay inside the text line, the spacers have their widths, the
// decomposition data composes ideographs from the files on disk, and the
// fallback font holds exactly its glyphs.
#include <gtest/gtest.h>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <unistd.h>
#include "support/fileio/fileball.h"
#include "support/vector_type/builtin_font.h"
#include "support/vector_type/cjk_composition.h"
#include "support/vector_type/draw_string.h"
#include "support/graphics/colour.h"
#include "tests/support/vector_type/text_fixture.h"
#include "support/vector_type/fallback_font.h"
#include "support/vector_type/font_files.h"
#include "support/vector_type/vector_font.h"

// Runs f with stderr sent to a temporary file and returns what was printed
template <typename F> static std::string captured_stderr(F f)
{
	fflush(stderr);
	FILE *tmp = tmpfile();
	if (tmp == NULL) {
		f();
		return "";
	}
	int saved = dup(2);
	dup2(fileno(tmp), 2);
	f();
	fflush(stderr);
	dup2(saved, 2);
	close(saved);
	std::string out;
	char buf[1024];
	rewind(tmp);
	for (size_t n; (n = fread(buf, 1, sizeof buf, tmp)) > 0;)
		out.append(buf, n);
	fclose(tmp);
	return out;
}

static bool is_command(const char *line)
{
	static const char *words[] = {"curveseg", "rect", "circle", "mirror", "lines", "bounds", "vbounds", "clear_bounds",
		"copy", "scale", "move", "rotate", "shearX", "shearY", "subglyph", "subend"};
	char w[32] = {0};
	sscanf(line, "%31s", w);
	if (w[0] == 'p' && w[1] && strspn(w + 1, "-0123456789") == strlen(w + 1))
		return true;
	for (const char *k : words)
		if (strcmp(w, k) == 0)
			return true;
	return strncmp(w, "//", 2) == 0;
}

struct BuiltinFont : ::testing::Test
{
	static vector_font_t *f;
	static void SetUpTestSuite() { f = make_font_from_zball(builtin_font_zball, builtin_font_zball_size); }
	static void TearDownTestSuite() { free_font(f); f = NULL; }
};
vector_font_t *BuiltinFont::f = NULL;

TEST(BuiltinBundle, HoldsTheIndexAndEveryFileItNames)
{
	buffer_t z = {};
	z.buf = (char *) builtin_font_zball;
	z.len = builtin_font_zball_size;
	z.as = z.len + 1;
	fileball_t fb = fileball_extract_z_mem_to_struct(&z);
	fileball_entry_t *index = fileball_find_subfile(&fb, "type_index.txt");
	ASSERT_NE(index, nullptr);
	std::string text((const char *) index->data, index->size);
	unsigned first, last;
	char name[256];
	int ranges = 0, subs = 0;
	for (size_t pos = 0; pos < text.size();) {
		size_t end = text.find('\n', pos);
		std::string line = text.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
		pos = end == std::string::npos ? text.size() : end + 1;
		if (sscanf(line.c_str(), "range %X %X \"%255[^\"]\"", &first, &last, name) == 3) {
			EXPECT_LE(first, last) << line;
			EXPECT_NE(fileball_find_subfile(&fb, name), nullptr) << line;
			if (ranges++ == 0) {
				EXPECT_TRUE(first == 0x20 && strcmp(name, "basic_latin.txt") == 0) << line;
			}
		} else if (sscanf(line.c_str(), "substitutions \"%255[^\"]\"", name) == 1) {
			EXPECT_NE(fileball_find_subfile(&fb, name), nullptr) << line;
			subs++;
		}
	}
	EXPECT_GT(ranges, 0);
	EXPECT_EQ(subs, 1);
	free_fileball_struct(&fb);
}

// Opens the bundle; the caller frees it with free_fileball_struct
static fileball_t open_builtin_bundle()
{
	buffer_t z = {};
	z.buf = (char *) builtin_font_zball;
	z.len = builtin_font_zball_size;
	z.as = z.len + 1;
	return fileball_extract_z_mem_to_struct(&z);
}

TEST(BuiltinBundle, EachBlockHoldsItsGlyphsInItsRange)
{
	// The index's ranges in order, with the glyphs each block file defines
	struct { unsigned first, last; const char *file; int glyphs; } blocks[] = {
		{0x0020, 0x007F, "basic_latin.txt", 95},
		{0x0080, 0x00FF, "latin_sup.txt", 43},
		{0x0100, 0x017F, "latin_extA.txt", 19},
		{0x0180, 0x024F, "latin_extB.txt", 115},
		{0x0250, 0x02AF, "ipa.txt", 94},
		{0x0300, 0x036F, "combining_diacritical_marks.txt", 15},
		{0x0370, 0x03FF, "greek.txt", 92},
		{0x0400, 0x052F, "cyrillic.txt", 223},
		{0x0530, 0x058F, "armenian.txt", 80},
		{0x0590, 0x05FF, "hebrew.txt", 88},
		{0x0600, 0x06FF, "arabic.txt", 245},
		{0xFB50, 0xFDFF, "arabic_forms_a.txt", 631},
		{0xFE70, 0xFEFF, "arabic_forms_b.txt", 140},
		{0x2070, 0x209F, "superscripts_subscripts.txt", 29},
		{0x2190, 0x21FF, "arrows.txt", 30},
		{0x2200, 0x22FF, "math_operators.txt", 39},
		{0x2400, 0x243F, "control_pictures.txt", 37},
		{0x2460, 0x24FF, "enclosed_alphanumerics.txt", 149},
		{0x2E80, 0x2EFF, "cjk_radicals.txt", 16},
		{0x2000, 0x2FFF, "2xxx.txt", 46},
		{0x3040, 0x309F, "hiragana.txt", 92},
		{0x30A0, 0x30FF, "katakana.txt", 95},
		{0x31C0, 0x31EF, "cjk_strokes.txt", 36},
		{0x4E00, 0x9FFF, "cjk_ideographs.txt", 35},
		{0xE000, 0xF8FF, "private_use.txt", 32},
		{0x10900, 0x1091F, "phoenician.txt", 27},
		{0x1F300, 0x1F5FF, "misc_symbols.txt", 2},
		{0xF0061, 0xF007A, "small_latin.txt", 26},
		{0x10A000, 0x10FFFF, "private_cjk.txt", 8},
		{0xF0000, 0x10FFFF, "suppl_private_use.txt", 5},
		{0x0000, 0x10FFFF, "unclassified.txt", 14},
	};
	fileball_t fb = open_builtin_bundle();
	fileball_entry_t *index = fileball_find_subfile(&fb, "type_index.txt");
	ASSERT_NE(index, nullptr);
	std::string text((const char *) index->data, index->size);
	vector_font_t *f = alloc_vector_font();
	ASSERT_NE(f, nullptr);
	size_t n = 0;
	for (size_t pos = 0; pos < text.size();) {
		size_t end = text.find('\n', pos);
		std::string line = text.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
		pos = end == std::string::npos ? text.size() : end + 1;
		unsigned first, last;
		char name[256];
		if (sscanf(line.c_str(), "range %X %X \"%255[^\"]\"", &first, &last, name) != 3)
			continue;
		ASSERT_LT(n, sizeof blocks / sizeof blocks[0]) << line;
		auto &b = blocks[n++];
		EXPECT_TRUE(first == b.first && last == b.last && strcmp(name, b.file) == 0) << line << " where " << b.file << " belongs";
		// The blocks go into one font, each adding its letters at the end
		int before = f->letter_count;
		make_font_block_from_struct(&fb, name, f);
		font_block_finish_letter(f);
		EXPECT_EQ(f->letter_count - before, b.glyphs) << name;
		for (int i = before; i < f->letter_count; i++)
			EXPECT_TRUE(f->letter[i].codepoint >= first && f->letter[i].codepoint <= last)
				<< name << " holds U+" << std::hex << f->letter[i].codepoint;
	}
	free_font(f);
	EXPECT_EQ(n, sizeof blocks / sizeof blocks[0]);
	EXPECT_NE(text.find("cjkdecomp \"cjk/cjk_decomp.txt\""), std::string::npos);
	free_fileball_struct(&fb);
}

TEST_F(BuiltinFont, EveryGlyphBuildsWithoutMessageOrLooseEnd)
{
	ASSERT_NE(f, nullptr);
	ASSERT_GT(f->letter_count, 0);
	for (int i = 0; i < f->letter_count; i++) {
		letter_t *l = &f->letter[i];
		if (l->glyphdata.string == NULL)
			continue;
		for (const char *s = l->glyphdata.string; *s;) {
			const char *e = strchr(s, '\n');
			std::string line(s, e ? e - s : strlen(s));
			EXPECT_TRUE(is_command(line.c_str())) << std::hex << l->codepoint << ": " << line;
			s += line.size() + (e ? 1 : 0);
		}
		std::string msg = captured_stderr([&] { process_one_glyph(f, i); });
		EXPECT_EQ(msg, "") << "glyph " << std::hex << l->codepoint;
		ASSERT_NE(l->obj, nullptr) << std::hex << l->codepoint;
		EXPECT_EQ(l->obj->count, l->line_count) << std::hex << l->codepoint;
		for (int k = 0; k < l->obj->count; k++)
			EXPECT_EQ(l->obj->seg[k].intensity, 1.) << "glyph " << std::hex << l->codepoint << " line " << std::dec << k;
		EXPECT_TRUE(std::isfinite(l->width) && l->width >= 0.) << std::hex << l->codepoint;
	}
}

TEST_F(BuiltinFont, EveryGlyphStaysInsideItsLineBox)
{
	// Ink stays within the 10-unit line (marks above the cap height, tails
	// below the baseline) and within the letter's bounds, give or take the
	// 1.5-unit letter spacing, which joining Arabic strokes bridge
	ASSERT_NE(f, nullptr);
	for (int i = 0; i < f->letter_count; i++) {
		letter_t *l = &f->letter[i];
		if (l->glyphdata.string == NULL)
			continue;
		process_one_glyph(f, i);
		ASSERT_NE(l->obj, nullptr) << std::hex << l->codepoint;
		for (int k = 0; k < l->obj->count; k++)
			for (xyz_t p : {l->obj->seg[k].p1, l->obj->seg[k].p2}) {
				EXPECT_TRUE(p.y >= -3. && p.y <= 8.) << "U+" << std::hex << l->codepoint << " y " << p.y;
				EXPECT_TRUE(p.x >= l->bl - 1.5 - 1e-9 && p.x <= l->br + 1.5 + 1e-9) << "U+" << std::hex << l->codepoint << " x " << p.x;
			}
	}
}

TEST_F(BuiltinFont, LettersOfEachScriptHaveInk)
{
	// A letter of each block, looked up as text drawing does: it must draw
	// strokes of its own rather than a small capital or nothing
	ASSERT_NE(f, nullptr);
	uint32_t letters[] = {0xF0, 0xFE, 0x14A, 0x18F, 0x1BF, 0x21D, 0x259, 0x283, 0x2A9, 0x3BE, 0x3C2, 0x3E3, 0x432,
		0x44F, 0x467, 0x52F, 0x531, 0x561, 0x573, 0x5D0, 0x5E9, 0x628, 0x644, 0x6A4, 0x6BB, 0xFE91, 0xFEDF,
		0xFB58, 0xFB67, 0xFDF2, 0xFEFB, 0x2401, 0x2460, 0x24B6, 0x2E85, 0x3042, 0x30A2, 0x31D2, 0x4E00, 0x6728,
		0x10900, 0xF0061, 0x10A000};
	for (uint32_t cp : letters) {
		int small_caps = 0;
		letter_t *l = get_dominant_letter(f, cp, &small_caps);
		ASSERT_NE(l, nullptr) << "U+" << std::hex << cp;
		EXPECT_EQ(small_caps, 0) << "U+" << std::hex << cp;
		EXPECT_GT(l->obj->count, 0) << "U+" << std::hex << cp;
	}
}

TEST(BuiltinFontFiles, ComposedIdeographsTakeTheirDecompositionsLayout)
{
	// Built from the files on disk, the index's cjkdecomp line loads the
	// decompositions: a tree beside a tree, a tree over that pair
	std::string index = std::string(MIRAVOLANTEX_SOURCE_DIR) + "/tools/vector_font/type_index.txt";
	vector_font_t *f = make_font(index.c_str());
	ASSERT_NE(f, nullptr);
	ASSERT_NE(f->cjkdec_lut, nullptr);
	letter_t *tree = get_letter(f, 0x6728);
	ASSERT_NE(tree, nullptr);
	process_one_glyph(f, get_letter_index(f, 0x6728));
	ASSERT_NE(tree->obj, nullptr);
	int n = tree->obj->count;
	ASSERT_GT(n, 0);
	// Bounds: the components' ink where the layout put it (the tree's ink spans
	// x -2.5..2.5 and y 0..6 of its 6-unit square)
	struct { uint32_t cp; int across; double bl, br, bb, bt; } cases[] = {
		{0x6797, 1, -2.75, 2.75, 0, 6}, {0x68EE, 0, -2.75, 2.75, 0, 6},
	};
	for (auto &c : cases) {
		ASSERT_EQ(is_cjkdec_glyph(f, c.cp), 1) << std::hex << c.cp;
		letter_t *l = get_letter(f, c.cp);
		ASSERT_NE(l, nullptr);
		EXPECT_EQ(l->glyphdata.string, nullptr) << std::hex << c.cp;
		process_one_glyph(f, get_letter_index(f, c.cp));
		ASSERT_NE(l->obj, nullptr) << std::hex << c.cp;
		ASSERT_EQ(l->obj->count, c.across ? 2 * n : 3 * n) << std::hex << c.cp;
		// The first component's segments lie in the left half (across) or the top half (down), the rest in the other
		for (int k = 0; k < l->obj->count; k++) {
			bool first = k < n;
			for (xyz_t p : {l->obj->seg[k].p1, l->obj->seg[k].p2}) {
				double v = c.across ? p.x : 3. - p.y;
				EXPECT_TRUE(first ? v <= 1e-9 : v >= -1e-9) << std::hex << c.cp << " segment " << std::dec << k;
			}
		}
		EXPECT_NEAR(l->bl, c.bl, 1e-9) << std::hex << c.cp;
		EXPECT_NEAR(l->br, c.br, 1e-9) << std::hex << c.cp;
		EXPECT_NEAR(l->bb, c.bb, 1e-9) << std::hex << c.cp;
		EXPECT_NEAR(l->bt, c.bt, 1e-9) << std::hex << c.cp;
	}
	// Every ideograph of the file composes from components that have glyphs
	for (int i = 0; i < f->letter_count; i++)
		if (f->letter[i].glyphdata.string == NULL && is_cjkdec_glyph(f, f->letter[i].codepoint)) {
			process_one_glyph(f, i);
			ASSERT_NE(f->letter[i].obj, nullptr) << std::hex << f->letter[i].codepoint;
			EXPECT_GT(f->letter[i].obj->count, 0) << std::hex << f->letter[i].codepoint;
		}
	free_font(f);
}

TEST_F(BuiltinFont, CombiningMarksStackAboveOrBelowAndTakeNoRoom)
{
	// Each mark must fall in one of the two stacking bands the mark placement
	// knows (above: bottom > 3 and top > 6; below: bottom < 0 and top < 3),
	// or it would be drawn across its letter; and it must not widen the word
	// it is written in. Marks of Hebrew (the cantillation marks), Cyrillic
	// (titlo, breathings) and Arabic (the Quranic and extra vowel marks).
	ASSERT_NE(f, nullptr);
	const char *hebrew = "\xd7\xa9\xd7\x9c", *cyrillic = "\xd0\xb0\xd0\xb4", *arabic = "\xd8\xa8\xd8\xa8";
	struct { uint32_t cp; bool above; const char *word; } marks[] = {
		{0x591, false, hebrew}, {0x592, true, hebrew}, {0x593, true, hebrew}, {0x594, true, hebrew},
		{0x595, true, hebrew}, {0x596, false, hebrew}, {0x597, true, hebrew}, {0x598, true, hebrew},
		{0x599, true, hebrew}, {0x59A, false, hebrew}, {0x59B, false, hebrew}, {0x59C, true, hebrew},
		{0x59D, true, hebrew}, {0x59E, true, hebrew}, {0x59F, true, hebrew}, {0x5A0, true, hebrew},
		{0x5A1, true, hebrew}, {0x5A2, false, hebrew}, {0x5A3, false, hebrew}, {0x5A4, false, hebrew},
		{0x5A5, false, hebrew}, {0x5A6, false, hebrew}, {0x5A7, false, hebrew}, {0x5A8, true, hebrew},
		{0x5A9, true, hebrew}, {0x5AA, false, hebrew}, {0x5AB, true, hebrew}, {0x5AC, true, hebrew},
		{0x5AD, false, hebrew}, {0x5AE, true, hebrew}, {0x5AF, true, hebrew},
		{0x483, true, cyrillic}, {0x484, true, cyrillic}, {0x485, true, cyrillic}, {0x486, true, cyrillic},
		{0x487, true, cyrillic},
		{0x610, true, arabic}, {0x611, true, arabic}, {0x612, true, arabic}, {0x613, true, arabic},
		{0x614, true, arabic}, {0x615, true, arabic}, {0x616, true, arabic}, {0x617, true, arabic},
		{0x618, true, arabic}, {0x619, true, arabic}, {0x61A, false, arabic}, {0x656, false, arabic},
		{0x657, true, arabic}, {0x658, true, arabic}, {0x659, true, arabic}, {0x65A, true, arabic},
		{0x65B, true, arabic}, {0x65C, false, arabic}, {0x65D, true, arabic}, {0x65E, true, arabic},
		{0x65F, false, arabic}, {0x6D6, true, arabic}, {0x6D7, true, arabic}, {0x6D8, true, arabic},
		{0x6D9, true, arabic}, {0x6DA, true, arabic}, {0x6DB, true, arabic}, {0x6DC, true, arabic},
		{0x6DF, true, arabic}, {0x6E0, true, arabic}, {0x6E1, true, arabic}, {0x6E2, true, arabic},
		{0x6E3, false, arabic}, {0x6E4, true, arabic}, {0x6E7, true, arabic}, {0x6E8, true, arabic},
		{0x6EA, false, arabic}, {0x6EB, true, arabic}, {0x6EC, true, arabic}, {0x6ED, false, arabic},
	};
	for (auto &m : marks) {
		letter_t *l = get_dominant_letter(f, m.cp, NULL);
		ASSERT_NE(l, nullptr) << std::hex << m.cp;
		EXPECT_EQ(l->codepoint, m.cp);
		EXPECT_GT(l->obj->count, 0) << std::hex << m.cp;
		if (m.above)
			EXPECT_TRUE(l->bb > 3. && l->bt > 6.) << std::hex << m.cp << " " << l->bb << ".." << l->bt;
		else
			EXPECT_TRUE(l->bb < 0. && l->bt < 3.) << std::hex << m.cp << " " << l->bb << ".." << l->bt;
		// The word with the mark after its first letter (both letters take two bytes)
		char word[16];
		int n = snprintf(word, sizeof word, "%.2s%c%c%s", m.word, 0xC0 | (m.cp >> 6), 0x80 | (m.cp & 0x3F), m.word + 2);
		ASSERT_EQ(n, 6);
		EXPECT_NEAR(calc_strwidth(f, word, 0, 1.), calc_strwidth(f, m.word, 0, 1.), 1e-9) << std::hex << m.cp;
	}
}

TEST_F(BuiltinFont, ExtendedArabicLettersDrawTheirMarks)
{
	// A letter made from a skeleton plus dots or a small mark, in every form
	// it has: each form draws more strokes than the skeleton's same form, so
	// the marks that tell the letters apart are there
	ASSERT_NE(f, nullptr);
	struct { uint32_t letter, skeleton; } cases[] = {
		{0x0679, 0x066E}, {0x067E, 0x066E}, {0x0686, 0x062D}, {0x0688, 0x062F}, {0x0691, 0x0631},
		{0x06A4, 0x06A1}, {0x06A8, 0x066F}, {0x06B5, 0x0644}, {0x06BB, 0x06BA}, {0x06C6, 0x0648},
		{0x06D0, 0x0649}, {0x06FA, 0x0633},
		// presentation forms against the same forms of the skeleton
		{0xFB66, 0x066E}, {0xFB67, 0xFE90}, {0xFB68, 0xFE91}, {0xFB69, 0xFE92},
		{0xFB6A, 0x06A1}, {0xFB6C, 0xFED3}, {0xFB88, 0x062F}, {0xFB8C, 0x0631},
	};
	for (auto &c : cases) {
		letter_t *l = get_dominant_letter(f, c.letter, NULL), *k = get_dominant_letter(f, c.skeleton, NULL);
		ASSERT_TRUE(l && k) << std::hex << c.letter;
		EXPECT_EQ(l->codepoint, c.letter);
		EXPECT_GT(l->obj->count, k->obj->count) << std::hex << c.letter << " against " << c.skeleton;
	}
}

TEST_F(BuiltinFont, ArabicLigaturesAreTheirLettersFormsSetRightToLeft)
{
	// A ligature of the forms block draws its letters in the joining forms
	// they take inside it (as the presentation forms draw them), set as text
	// sets them: each letter's advance is its width plus the letter spacing
	ASSERT_NE(f, nullptr);
	struct { uint32_t lig; uint32_t forms[4]; } cases[] = {
		{0xFC08, {0xFE91, 0xFEE2}},			// beh initial, meem final
		{0xFCCA, {0xFEDF, 0xFEA4}},			// lam initial, hah medial
		{0xFDF2, {0xFE8D, 0xFEDF, 0xFEE0, 0xFEEA}},	// alef, lam, lam, heh final
	};
	for (auto &c : cases) {
		letter_t *l = get_dominant_letter(f, c.lig, NULL);
		ASSERT_NE(l, nullptr) << std::hex << c.lig;
		EXPECT_EQ(l->codepoint, c.lig);
		int segments = 0, n = 0;
		double width = 0.;
		for (uint32_t form : c.forms) {
			if (form == 0)
				break;
			letter_t *p = get_dominant_letter(f, form, NULL);
			ASSERT_NE(p, nullptr) << std::hex << form;
			segments += p->obj->count;
			width += p->width + (n++ ? 1.5 : 0.);
		}
		EXPECT_EQ(l->obj->count, segments) << std::hex << c.lig;
		EXPECT_NEAR(l->width, width, 0.01) << std::hex << c.lig;
		EXPECT_NEAR(l->bl, 0., 1e-9) << std::hex << c.lig;
	}
}

TEST_F(BuiltinFont, BasicLatinStaysInsideTheTextLine)
{
	ASSERT_NE(f, nullptr);
	for (uint32_t cp = 0x20; cp <= 0x7E; cp++) {
		letter_t *l = get_letter(f, cp);
		ASSERT_NE(l, nullptr) << "U+" << std::hex << cp;
		ASSERT_NE(l->glyphdata.string, nullptr) << "U+" << std::hex << cp;
		process_one_glyph(f, get_letter_index(f, cp));
		ASSERT_NE(l->obj, nullptr) << "U+" << std::hex << cp;
		EXPECT_EQ(l->obj->count > 0, cp != ' ') << "U+" << std::hex << cp;
		for (int k = 0; k < l->obj->count; k++)
			for (xyz_t p : {l->obj->seg[k].p1, l->obj->seg[k].p2}) {
				EXPECT_TRUE(p.y >= -2.5 && p.y <= 8.) << "U+" << std::hex << cp << " y " << p.y;
				EXPECT_TRUE(p.x >= l->bl - 1e-9 && p.x <= l->br + 1e-9) << "U+" << std::hex << cp << " x " << p.x;
			}
		EXPECT_TRUE(l->width >= 0. && l->width <= 6.) << "U+" << std::hex << cp << " width " << l->width;
	}
	// The glyphs meet the text line's marks: capitals at the cap height, x-height letters near 4
	struct { uint32_t cp; double bb, bt; } metrics[] = {
		{'H', 0, 6}, {'E', 0, 6}, {'x', 0, 4}, {'z', 0, 4}, {'p', -2, 4}, {'l', 0, 6},
	};
	for (auto &m : metrics) {
		letter_t *l = get_dominant_letter(f, m.cp, NULL);
		ASSERT_NE(l, nullptr) << (char) m.cp;
		EXPECT_NEAR(l->bb, m.bb, 1e-9) << (char) m.cp;
		EXPECT_NEAR(l->bt, m.bt, 1e-9) << (char) m.cp;
	}
}

TEST_F(BuiltinFont, SpacersHaveTheirWidths)
{
	ASSERT_NE(f, nullptr);
	double widths[32];
	for (int i = 0; i <= 12; i++)
		widths[i] = i;
	for (int i = 1; i <= 6; i++)
		widths[12 + i] = i / 12.;
	for (int i = 0; i < 9; i++)
		widths[19 + i] = 24 + 12 * i;
	widths[28] = 240, widths[29] = 360, widths[30] = 480, widths[31] = 600;
	for (int i = 0; i < 32; i++) {
		uint32_t cp = 0xE010 + i;
		letter_t *l = get_letter(f, cp);
		ASSERT_NE(l, nullptr) << std::hex << cp;
		process_one_glyph(f, get_letter_index(f, cp));
		ASSERT_NE(l->obj, nullptr) << std::hex << cp;
		EXPECT_EQ(l->obj->count, 0) << std::hex << cp;
		EXPECT_NEAR(l->width, widths[i], 1e-9) << std::hex << cp;
		EXPECT_NEAR(l->bl, 0., 1e-9) << std::hex << cp;
	}
}

TEST_F(BuiltinFont, SpacesKeepTheirRelativeWidths)
{
	// Labels put thin and hair spaces between a number and its unit: they must stay narrower than a space
	ASSERT_NE(f, nullptr);
	struct { uint32_t cp; double width; } cases[] = {{' ', 2}, {0xA0, 2}, {0x2009, 0.5}, {0x202F, 0.5}, {0x200A, 0}, {0x2003, 4}};
	for (auto &c : cases) {
		letter_t *l = get_dominant_letter(f, c.cp, NULL);
		ASSERT_NE(l, nullptr) << std::hex << c.cp;
		EXPECT_NEAR(l->width, c.width, 1e-9) << std::hex << c.cp;
		EXPECT_EQ(l->obj->count, 0) << std::hex << c.cp;
	}
}

TEST_F(BuiltinFont, SymbolsTheInterfaceDrawsAreThere)
{
	ASSERT_NE(f, nullptr);
	uint32_t symbols[] = {0x2190, 0x2191, 0x2192, 0x2193, 0x2194, 0x2195, 0x21E6, 0x21E7, 0x21E8, 0x21E9, 0xB0,
		0x2212, 0x2610, 0x2611, 0x2714, 0x2A09, 0x1F4CC, 0xF003A, 0xF003B, 0xF003C, 0xF0100, 0xF2612,
		0x300, 0x301, 0x302, 0x303, 0x304, 0x306, 0x307, 0x308, 0x30A, 0x30C, 0x327};
	for (uint32_t cp : symbols) {
		letter_t *l = get_letter(f, cp);
		ASSERT_NE(l, nullptr) << std::hex << cp;
		process_one_glyph(f, get_letter_index(f, cp));
		ASSERT_NE(l->obj, nullptr) << std::hex << cp;
		EXPECT_GT(l->obj->count, 0) << std::hex << cp;
	}
	// Marks sit where the mark stacking expects them: above the cap height, or below the baseline
	for (uint32_t cp : {0x300u, 0x301u, 0x302u, 0x303u, 0x304u, 0x306u, 0x307u, 0x308u, 0x30Au, 0x30Cu}) {
		letter_t *l = get_letter(f, cp);
		EXPECT_TRUE(l->bb > 3. && l->bt > 6.) << std::hex << cp;
	}
	letter_t *cedilla = get_letter(f, 0x327);
	EXPECT_TRUE(cedilla->bb < 0. && cedilla->bt < 3.);
	// The zoom buttons' arrows point their own ways: up has its tip on top, down at the bottom
	letter_t *up = get_letter(f, 0x21E7), *down = get_letter(f, 0x21E9);
	auto tip_y = [](letter_t *l, bool top) {
		double y = top ? -1e9 : 1e9;
		for (int k = 0; k < l->obj->count; k++)
			for (double v : {l->obj->seg[k].p1.y, l->obj->seg[k].p2.y})
				y = top ? fmax(y, v) : fmin(y, v);
		return y;
	};
	EXPECT_NEAR(tip_y(up, true), 6., 1e-9);
	EXPECT_NEAR(tip_y(down, false), 0., 1e-9);
}

TEST_F(BuiltinFont, SubstitutionsAndAccentsResolveToLatinLetters)
{
	ASSERT_NE(f, nullptr);
	struct { uint32_t cp; uint32_t drawn; } cases[] = {
		{0x391, 'A'}, {0x41E, 'O'}, {0x430, 'a'}, {0xA0, ' '}, {0x2019, '\''}, {0xE9, 'e'}, {0xC5, 'A'},
	};
	for (auto &c : cases) {
		int small_caps = 0;
		letter_t *l = get_dominant_letter(f, c.cp, &small_caps);
		ASSERT_NE(l, nullptr) << std::hex << c.cp;
		EXPECT_EQ(l->codepoint, c.drawn) << std::hex << c.cp;
		EXPECT_EQ(small_caps, 0) << std::hex << c.cp;
	}
}

TEST(FallbackFont, HoldsItsGlyphsAndNoLowercase)
{
	vector_font_t *f = alloc_vector_font();
	ASSERT_NE(f, nullptr);
	std::string msg = captured_stderr([&] {
		make_fallback_font(f);
		for (int i = 0; i < f->letter_count; i++)
			process_one_glyph(f, i);
	});
	EXPECT_EQ(msg, "");
	std::set<uint32_t> want;
	for (uint32_t cp = 0x20; cp <= 0x60; cp++)
		if (cp != 0x5E)
			want.insert(cp);
	for (uint32_t cp = 0xE010; cp <= 0xE02F; cp++)
		want.insert(cp);
	for (uint32_t cp : {0x7Cu, 0xB0u, 0x2610u, 0x2611u, 0x2714u, 0x2A09u, 0x1F4CCu, 0xF003Au, 0xF003Bu, 0xF003Cu, 0xF0100u, 0xF2612u})
		want.insert(cp);
	std::set<uint32_t> have;
	for (int i = 0; i < f->letter_count; i++) {
		letter_t *l = &f->letter[i];
		have.insert(l->codepoint);
		ASSERT_NE(l->obj, nullptr) << std::hex << l->codepoint;
		for (int k = 0; k < l->obj->count; k++)
			EXPECT_EQ(l->obj->seg[k].intensity, 1.) << "glyph " << std::hex << l->codepoint;
	}
	EXPECT_EQ(have, want);
	EXPECT_EQ(f->letter_count, (int) want.size());	// each glyph once
	// Lowercase draws as small capitals
	int small_caps = 0;
	letter_t *a = get_dominant_letter(f, 'a', &small_caps);
	ASSERT_NE(a, nullptr);
	EXPECT_EQ(a->codepoint, (uint32_t) 'A');
	EXPECT_EQ(small_caps, 1);
	free_font(f);
}

TEST(FallbackFont, MatchesTheBuiltinGlyphs)
{
	// The fallback font is generated from the same files: the texts must agree
	vector_font_t *b = make_font_from_zball(builtin_font_zball, builtin_font_zball_size);
	vector_font_t *f = alloc_vector_font();
	ASSERT_TRUE(b && f);
	make_fallback_font(f);
	for (int i = 0; i < f->letter_count; i++) {
		letter_t *l = &f->letter[i];
		const char *bt = get_letter_glyphdata(b, l->codepoint);
		ASSERT_NE(bt, nullptr) << std::hex << l->codepoint;
		EXPECT_STREQ(l->glyphdata.string, bt) << std::hex << l->codepoint;
	}
	free_font(f);
	free_font(b);
}

// Text set with the built-in font into the text fixture's frame buffer
struct BuiltinText : TextFixture
{
	vector_font_t *b = NULL;
	void SetUp() override
	{
		TextFixture::SetUp();
		b = make_font_from_zball(builtin_font_zball, builtin_font_zball_size);
		ASSERT_NE(b, nullptr);
	}
	void TearDown() override
	{
		free_font(b);
		TextFixture::TearDown();
	}
	void draw(const char *s, double x, double y, double scale) { draw_string(b, s, make_grey_l(1.), 0, NULL, xy(x, y), scale, 1., 0.5); }
	// Channel values of two drawings differ by at most a rounding step
	static bool same(const std::vector<uint16_t> &a, const std::vector<uint16_t> &c)
	{
		if (a.size() != c.size())
			return false;
		for (size_t i = 0; i < a.size(); i++)
			if (abs((int) a[i] - (int) c[i]) > 2)
				return false;
		return true;
	}
};

TEST_F(BuiltinText, HebrewWordInEnglishIsOneRightToLeftRun)
{
	// "A shalom": the Hebrew run begins after "A ", its first letter (shin)
	// at its right end and each next letter to the left of the one before
	const double x = 20., y = 80., s = 4.;
	const char *letters[] = {"\xd7\xa9", "\xd7\x9c", "\xd7\x95", "\xd7\x9d"};
	draw("A \xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d", x, y, s);
	std::vector<uint16_t> whole = snapshot();
	int lit = count_lit();

	clear();
	draw("A ", x, y, s);
	int latin = count_lit();
	double right = x + calc_strwidth(b, "A ", 0, s) + 1.5 * s + calc_strwidth(b, "\xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d", 0, s);
	for (const char *l : letters) {
		double w = calc_strwidth(b, l, 0, s);
		EXPECT_GT(w, 0.) << l;
		draw(l, right - w, y, s);	// a lone letter fills [x, x + w]
		right -= w + 1.5 * s;
	}
	EXPECT_TRUE(same(whole, snapshot())) << "the run is not laid out right to left from its right end";
	EXPECT_GT(lit, latin + 40) << "the Hebrew letters draw no ink";
}

TEST_F(BuiltinText, ArmenianWordDrawsLeftToRightWithItsOwnLetters)
{
	// "Barev" with a capital: each letter has a glyph of its own (no small
	// capital, no look-alike stand-in) and the word is laid out from the
	// left, each letter where the pen left the one before
	const double x = 20., y = 80., s = 4.;
	const char *letters[] = {"\xd4\xb2", "\xd5\xa1", "\xd6\x80", "\xd5\xa5", "\xd6\x82"};
	const uint32_t cps[] = {0x532, 0x561, 0x580, 0x565, 0x582};
	for (uint32_t cp : cps) {
		int small_caps = 0;
		letter_t *l = get_dominant_letter(b, cp, &small_caps);
		ASSERT_NE(l, nullptr) << std::hex << cp;
		EXPECT_EQ(l->codepoint, cp);
		EXPECT_EQ(small_caps, 0) << std::hex << cp;
		EXPECT_GT(l->obj->count, 0) << std::hex << cp;
	}
	std::string word;
	for (const char *l : letters)
		word += l;
	draw(word.c_str(), x, y, s);
	std::vector<uint16_t> whole = snapshot();
	int lit = count_lit();
	clear();
	double pen = x;
	for (const char *l : letters) {
		draw(l, pen, y, s);
		pen += calc_strwidth(b, l, 0, s) + 1.5 * s;
	}
	EXPECT_TRUE(same(whole, snapshot())) << "the word is not laid out left to right";
	EXPECT_GT(lit, 100);
}

TEST_F(BuiltinText, LamAlefLigaturesHaveInkAndTextKeepsTheTwoLetters)
{
	// The ligature glyphs draw when written; lam then alef in text takes the
	// lam's initial and the alef's final form, not the ligature
	for (uint32_t cp = 0xFEF5; cp <= 0xFEFC; cp++) {
		letter_t *l = get_dominant_letter(b, cp, NULL);
		ASSERT_NE(l, nullptr) << std::hex << cp;
		EXPECT_EQ(l->codepoint, cp);
		EXPECT_GT(l->obj->count, 0) << std::hex << cp;
		if (cp & 1)
			continue;
		// a final form reaches further right, to the letter it joins
		letter_t *iso = get_dominant_letter(b, cp - 1, NULL);
		EXPECT_GT(l->br, iso->br) << std::hex << cp;
	}
	const double x = 40., y = 80., s = 6.;
	draw("\xd9\x84\xd8\xa7", x, y, s);	// lam alef
	std::vector<uint16_t> text = snapshot();
	EXPECT_GT(count_lit(), 20);
	clear();
	draw("\xef\xbb\x9f\xef\xba\x8e", x, y, s);	// U+FEDF U+FE8E
	EXPECT_TRUE(same(text, snapshot()));
	clear();
	draw("\xef\xbb\xbb", x, y, s);	// U+FEFB
	EXPECT_FALSE(same(text, snapshot()));
}

TEST_F(BuiltinText, ArabicLettersTakeTheirJoiningFormsWithInk)
{
	// beh yeh teh: initial, medial and final forms, drawn as if the
	// presentation forms had been written, joined along the baseline
	const double x = 40., y = 80., s = 6.;
	draw("\xd8\xa8\xd9\x8a\xd8\xaa", x, y, s);
	std::vector<uint16_t> word = snapshot();
	clear();
	draw("\xef\xba\x91\xef\xbb\xb4\xef\xba\x96", x, y, s);	// U+FE91 U+FEF4 U+FE96
	EXPECT_TRUE(same(word, snapshot()));
	for (uint32_t cp : {0xFE91u, 0xFEF4u, 0xFE96u}) {
		letter_t *l = get_dominant_letter(b, cp, NULL);
		ASSERT_NE(l, nullptr) << std::hex << cp;
		EXPECT_EQ(l->codepoint, cp);
		EXPECT_GT(l->obj->count, 0) << std::hex << cp;
	}
	// The baseline is one unbroken stroke from the final teh to the initial beh
	int best = 0;
	size_t runs = 0;
	for (int row = (int) y - 2; row <= (int) y + 1; row++) {
		int n = 0;
		for (int px_x = 0; px_x < fb->w; px_x++)
			n += px(px_x, row).r > 1000;
		if (n > best)
			best = n, runs = strokes(row).size();
	}
	EXPECT_GT(best, (int) (8 * s));
	EXPECT_EQ(runs, 1u);
}
