#include "tests/support/vector_type/font_fixture.h"

static const char *blocks =
	"glyph 'A'\n\tp1 -2 0\n\tp2 0 6\n\tp3 2 0\n\tlines p1 to p3\n\n"
	"glyph 'e'\n\tp1 -2 2\n\tp2 2 2\n\tlines p1 p2\n\n"
	"glyph 0416\n\tp1 0 0\n\tp2 0 6\n\tlines p1 p2\n\n";

struct VectorFont : FontFixture
{
	void SetUp() override { load(blocks); }
};

TEST_F(VectorFont, LookupsAndLazyBuilding)
{
	ASSERT_EQ(f->letter_count, 3);
	EXPECT_EQ(get_letter_index(f, 'e'), 1);
	EXPECT_EQ(get_letter(f, 0x416)->codepoint, 0x416u);
	EXPECT_STREQ(get_letter_glyphdata(f, 'e'), "p1 -2 2\np2 2 2\nlines p1 p2");
	// Nothing is built until the glyph is needed
	EXPECT_EQ(get_letter_obj(f, 'A'), nullptr);
	int small_caps = 0;
	letter_t *a = get_dominant_letter(f, 'A', &small_caps);
	ASSERT_TRUE(a && a->obj);
	EXPECT_EQ(a->obj->count, 2);
	EXPECT_EQ(a->width, 4.);
	EXPECT_EQ(small_caps, 0);

	// Empty results for NULL fonts and codepoints beyond Unicode
	EXPECT_EQ(get_letter_index(NULL, 'A'), -1);
	EXPECT_EQ(get_letter(f, 0x110000), nullptr);
	EXPECT_EQ(get_letter_obj(NULL, 'A'), nullptr);
	EXPECT_EQ(get_letter_glyphdata(f, 0xFFFFFFFF), nullptr);
	EXPECT_EQ(get_dominant_letter(f, 0x110041, &small_caps), nullptr);
	EXPECT_EQ(is_cjkdec_glyph(f, 0x4E00), 0);
	process_one_glyph(f, -1);
	process_one_glyph(f, f->letter_count);

	// After clearing, the next use rebuilds from the (edited) text
	clear_font_vobjs(f);
	EXPECT_EQ(get_letter_obj(f, 'A'), nullptr);
	letter_t *l = get_letter(f, 'A');
	strcpy(l->glyphdata.string, "p1 0 0\np2 1 0\nlines p1 p2");
	l = get_dominant_letter(f, 'A', &small_caps);
	ASSERT_TRUE(l && l->obj);
	EXPECT_EQ(l->obj->count, 1);
	EXPECT_EQ(l->width, 1.);	// the old, wider bounds don't stay
}

TEST_F(VectorFont, DominantLetterResolution)
{
	// Aliases are followed to their end
	make_font_aliases_line("0391 = 0392", f);
	make_font_aliases_line("0392 = 'A'", f);
	int small_caps = 0;
	letter_t *l = get_dominant_letter(f, 0x391, &small_caps);
	ASSERT_TRUE(l != NULL);
	EXPECT_EQ(l->codepoint, (uint32_t) 'A');

	// Lowercase without a letter falls to its uppercase one, in small capitals
	l = get_dominant_letter(f, 'a', &small_caps);
	ASSERT_TRUE(l != NULL);
	EXPECT_EQ(l->codepoint, (uint32_t) 'A');
	EXPECT_EQ(small_caps, 1);
	small_caps = 0;
	// An accented letter falls back to its base through its decomposition
	l = get_dominant_letter(f, 0xE9, &small_caps);
	ASSERT_TRUE(l != NULL);
	EXPECT_EQ(l->codepoint, (uint32_t) 'e');
	EXPECT_EQ(small_caps, 0);
	// Cyrillic small zhe -> capital zhe
	l = get_dominant_letter(f, 0x436, &small_caps);
	ASSERT_TRUE(l != NULL);
	EXPECT_EQ(l->codepoint, 0x416u);
	// Nothing at all for a digit
	EXPECT_EQ(get_dominant_letter(f, '7', &small_caps), nullptr);

	// An alias cycle from a damaged substitutions file ends
	make_font_aliases_line("2000 = 2001", f);
	make_font_aliases_line("2001 = 2000", f);
	EXPECT_EQ(get_dominant_letter(f, 0x2000, &small_caps), nullptr);
}

TEST_F(VectorFont, CreatingAndRemovingLetters)
{
	// A second letter for a codepoint is kept; the lookup names the newer one
	font_create_letter(f, 'e');
	ASSERT_EQ(f->letter_count, 4);
	EXPECT_EQ(get_letter_index(f, 'e'), 3);
	EXPECT_EQ(f->letter[1].codepoint, (uint32_t) 'e');
	EXPECT_STREQ(get_letter_glyphdata(f, 'e'), "");
	EXPECT_EQ(f->letter[3].glyphdata.alloc, 16u);
	EXPECT_EQ(f->letter[3].glyphdata.max_scale, 1e30);

	// Removing a middle letter keeps every other lookup right
	font_remove_letter(f, 'e');	// the newer 'e'
	EXPECT_EQ(get_letter_index(f, 'e'), -1);
	font_remove_letter(f, 'A');
	ASSERT_EQ(f->letter_count, 2);
	EXPECT_EQ(get_letter_index(f, 0x416), 1);
	EXPECT_EQ(get_letter(f, 0x416)->codepoint, 0x416u);
	EXPECT_EQ(f->letter[0].codepoint, (uint32_t) 'e');
	font_remove_letter(f, 'A');	// nothing left to remove
	font_remove_letter(f, 0x110000);
	font_remove_letter(NULL, 'A');
	ASSERT_EQ(f->letter_count, 2);

	// A codepoint beyond Unicode makes no letter
	testing::internal::CaptureStderr();
	font_create_letter(f, 0x110000);
	testing::internal::GetCapturedStderr();
	EXPECT_EQ(f->letter_count, 2);

	// Growth past the first 256 letters keeps the focused glyph text pointing at its letter
	cur_textedit = &f->letter[1].glyphdata;
	for (int i = 0; i < 300; i++)
		font_create_letter(f, 0x3000 + i);
	EXPECT_EQ(cur_textedit, &get_letter(f, 0x416)->glyphdata);
	// and a removal before it moves it down with its letter
	cur_textedit = &get_letter(f, 0x3001)->glyphdata;
	font_remove_letter(f, 0x3000);
	EXPECT_EQ(cur_textedit, &get_letter(f, 0x3001)->glyphdata);
	EXPECT_EQ(get_letter_index(f, 0x3000 + 299), 300);
	EXPECT_EQ(get_letter_index(f, 0x3000), -1);
	cur_textedit = NULL;

	// The only letter of a font
	free_font(f);
	f = alloc_vector_font();
	font_create_letter(f, 'Q');
	font_remove_letter(f, 'Q');
	EXPECT_EQ(f->letter_count, 0);
	EXPECT_EQ(get_letter_index(f, 'Q'), -1);
	clear_font_vobjs(f);
	free_font(NULL);
}

TEST(VectorFontRtl, MirroredPunctuation)
{
	struct { uint32_t in, out; } cases[] = {
		{'(', ')'}, {')', '('}, {'[', ']'}, {']', '['}, {'{', '}'}, {'}', '{'},
		{'<', '>'}, {'>', '<'}, {0x2190, 0x2192}, {0x2192, 0x2190}, {'+', '+'}, {'A', 'A'}, {0x110000, 0x110000},
	};
	for (auto &c : cases)
		EXPECT_EQ(substitute_rtl_punctuation(c.in), c.out) << std::hex << "U+" << c.in;
}
