// The built-in vector font and the fallback font: the compiled bundle holds
// the index and every file it names, every glyph builds without a message and
// without a dangling line end, the basic Latin glyphs stay inside the text
// line, the spacers have their widths, and the fallback font holds exactly its
// glyphs.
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
