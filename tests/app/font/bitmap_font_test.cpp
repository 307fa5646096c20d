// bitmap_font_test.cpp: the bitmap font's metrics, width and drawing rules on
// small sheets written by the test, drawn into a frame buffer in memory.
#include <gtest/gtest.h>
#include "../app_fixture.h"
#include "app/font/bitmap_font.h"
#include "app/graphics/image_state.h"
#include "app/graphics/window_screen.h"
#include <stb_image_write.h>
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

// Cells of 8 x 4 pixels; the glyph and limits sheets are built cell by cell
struct SheetPair {
	static constexpr int w = 8, h = 4;
	std::vector<uint8> sheet = std::vector<uint8>((size_t) w * h * FONT_GLYPH_COUNT, 255);
	std::vector<uint8> limits = std::vector<uint8>((size_t) w * h * FONT_GLYPH_COUNT, 255);

	uint8 *cell(std::vector<uint8> &v, int c) { return &v[(size_t) (c - 32) * w * h]; }
	// full ink in columns j0..j1 of every row of character c's cell
	void ink_columns(std::vector<uint8> &v, int c, int j0, int j1, uint8 value = 0)
	{
		for (int i = 0; i < h; i++)
			for (int j = j0; j <= j1; j++)
				cell(v, c)[i * w + j] = value;
	}
};

static bool write_grey_png(const std::string &path, const uint8 *pixels, int w, int h)
{
	return stbi_write_png(path.c_str(), w, h, 1, pixels, w) != 0;
}

// The test font: 'A' inks columns 2..5 of its cell, its limits span columns
// 2..5 (width 3); 'B' is one inked column at 1 (width 0, so 16); byte 0xE9
// spans 1..7 (width 6); the space has no limits ink (width 16, bearing 0)
struct FontFixture : ::testing::Test {
	TempFolder folder{"font_test"};
	bitmap_font_t font = {};
	std::vector<uint8> fb;
	int saved_pic_w = palette.pic_w, saved_pic_h = palette.pic_h;
	unsigned char *saved_pic = palette.pic;
	int saved_w = SCRN_W, saved_h = SCRN_H;
	uint8 palette_pixels[8] = {10, 20, 30, 255, 77, 77, 77, 255};
	static constexpr int background = 200;

	void SetUp() override
	{
		SheetPair p;
		p.ink_columns(p.sheet, 'A', 2, 5);
		p.ink_columns(p.limits, 'A', 2, 5);
		p.ink_columns(p.limits, 'B', 1, 1);
		p.ink_columns(p.sheet, 0xE9, 1, 7);
		p.ink_columns(p.limits, 0xE9, 1, 7);
		load(p, -5);
		palette.pic = palette_pixels;
		palette.pic_w = 2;
		palette.pic_h = 1;
		SCRN_W = 20;
		SCRN_H = 10;
		fb.assign((size_t) SCRN_W * SCRN_H * 4, background);
	}
	void TearDown() override
	{
		font_free(&font);
		palette.pic = saved_pic;
		palette.pic_w = saved_pic_w;
		palette.pic_h = saved_pic_h;
		SCRN_W = saved_w;
		SCRN_H = saved_h;
	}
	void load(SheetPair &p, int spacing)
	{
		font_free(&font);
		ASSERT_TRUE(write_grey_png(folder.path("f.png"), p.sheet.data(), p.w, p.h * FONT_GLYPH_COUNT));
		ASSERT_TRUE(write_grey_png(folder.path("f_limits.png"), p.limits.data(), p.w, p.h * FONT_GLYPH_COUNT));
		font_load(&font, folder.path("f.png").c_str(), folder.path("f_limits.png").c_str(), spacing);
		ASSERT_EQ(font.glyph_count, FONT_GLYPH_COUNT);
	}
	// the pixels whose bytes differ from the background, as "x,y" texts
	std::vector<std::string> inked() const
	{
		std::vector<std::string> out;
		for (int y = 0; y < SCRN_H; y++)
			for (int x = 0; x < SCRN_W; x++)
				if (fb[((size_t) y * SCRN_W + x) * 4] != background)
					out.push_back(std::to_string(x) + "," + std::to_string(y));
		return out;
	}
	// the pixels of the rectangle x0..x1, y0..y1 that lie in the window
	static std::vector<std::string> rect(int x0, int x1, int y0, int y1)
	{
		std::vector<std::string> out;
		for (int y = y0 < 0 ? 0 : y0; y <= y1 && y < SCRN_H; y++)
			for (int x = x0 < 0 ? 0 : x0; x <= x1 && x < SCRN_W; x++)
				out.push_back(std::to_string(x) + "," + std::to_string(y));
		return out;
	}
	const uint8 *pixel(int x, int y) const { return &fb[((size_t) y * SCRN_W + x) * 4]; }
};

TEST_F(FontFixture, MetricsFromTheLimitsSheet)
{
	struct { int c; int bearing, width; } cases[] = {
		{' ', 0, 16},		// no ink at all
		{'A', 2, 3},
		{'B', 1, 16},		// ink in a single column gives no width
		{0xE9, 1, 6},		// a Latin-1 byte above 127
	};
	for (auto &c : cases)
	{
		EXPECT_EQ(font.left_bearing[c.c - 32], c.bearing) << c.c;
		EXPECT_EQ(font.glyph_width[c.c - 32], c.width) << c.c;
	}
	EXPECT_EQ(font.w, 8);
	EXPECT_EQ(font.h, 4);
	EXPECT_EQ(font.spacing, -5);
}

// The bearing is found by a running sum over the columns, not per column:
// two faint columns add up to an edge where neither alone would be one
TEST_F(FontFixture, FaintColumnsAddUpToAnEdge)
{
	SheetPair p;
	p.ink_columns(p.limits, 'C', 1, 1, 254);	// 4 rows x 1 = 4 of ink
	p.ink_columns(p.limits, 'C', 2, 2, 254);	// 8 by now
	p.ink_columns(p.limits, 'C', 6, 6);
	p.ink_columns(p.limits, 'D', 0, 0, 255 - 1);	// 4 of ink, never 8 from the left alone
	p.ink_columns(p.limits, 'D', 5, 5);
	load(p, -5);
	EXPECT_EQ(font.left_bearing['C' - 32], 2);
	EXPECT_EQ(font.glyph_width['C' - 32], 4);
	EXPECT_EQ(font.left_bearing['D' - 32], 5);
	EXPECT_EQ(font.glyph_width['D' - 32], 16);	// the right edge is found at the bearing too
}

TEST_F(FontFixture, WidthRule)
{
	// spacing -5: its half truncates to -2, not -3
	struct { const char *s; int width; } cases[] = {
		{"", -2 - 0 + 5 + 3},
		{"A", -2 - 0 + 3 + 3},
		{"AA", -2 + 3 + (-5 + 3) + 3},
		{"A B", -2 + 3 + (-5 + 16) + (-5 + 16) + 3},	// B has no width, so 16
		{"\x01", -2 + 16 + 3},		// below 32: counted as a space
		{"\xE9", -2 + 6 + 3},
	};
	for (auto &c : cases)
		EXPECT_EQ(text_width(c.s, font), c.width) << '"' << c.s << '"';
}

// The bytes that fit a width: whole characters only, a two-byte "é" kept or
// cut whole, and everything when the text fits
TEST_F(FontFixture, FitTakesWholeCharactersUpToTheWidth)
{
	// a spacing that lets each letter add to the width
	SheetPair p;
	p.ink_columns(p.sheet, 'A', 2, 5);
	p.ink_columns(p.limits, 'A', 2, 5);
	p.ink_columns(p.sheet, 0xE9, 1, 7);
	p.ink_columns(p.limits, 0xE9, 1, 7);
	load(p, 2);
	ASSERT_LT(text_width("AA", font), text_width("AAA", font));
	struct { const char *s; int width; size_t bytes; } cases[] = {
		{"AAA", text_width("AAA", font), 3},
		{"AAA", text_width("AA", font), 2},
		{"AAA", text_width("AA", font) - 1, 1},
		{"A\u00e9A", text_width("A\u00e9", font), 3},
		{"A\u00e9A", text_width("A\u00e9", font) - 1, 1},
		{"AAA", -100, 0},
		{"", 0, 0},
	};
	for (auto &c : cases)
		EXPECT_EQ(text_fit_bytes(c.s, c.width, font), c.bytes) << '"' << c.s << "\" in " << c.width;
}

TEST_F(FontFixture, WidthSubtractsTheSpacesBearing)
{
	SheetPair p;
	p.ink_columns(p.limits, ' ', 3, 6);	// the space: bearing 3, width 3
	p.ink_columns(p.limits, 'A', 2, 5);
	load(p, -4);
	EXPECT_EQ(text_width("A", font), -2 - 3 + 3 + 3);
	EXPECT_EQ(text_width("", font), -2 - 3 + 4 + 3);
}

// 'A' inks cell columns 2..5 and all 4 rows; with spacing -5 the pen starts at
// x - 2, so a left-aligned 'A' at x inks x .. x + 3
TEST_F(FontFixture, ClippedOnAllFourSides)
{
	struct { const char *name; int x, y; } cases[] = {
		{"inside", 5, 2},
		{"left", -2, 3},
		{"top left", -2, 0},
		{"right", SCRN_W - 2, 3},
		{"top", 6, -2},
		{"bottom", 6, SCRN_H - 1},
		{"corner", SCRN_W - 1, SCRN_H - 1},
		{"entirely left", -4, 3},
		{"entirely above", 6, -4},
		{"far off", -1000, -1000},
	};
	for (auto &c : cases)
	{
		fb.assign(fb.size(), background);
		char text[TEXT_SLOT_LEN] = "A", drawn[TEXT_SLOT_LEN] = "";
		text_slot_t slot = {&font, c.x, c.y, text, drawn, TEXT_LEFT, 0, 0, 0};
		blit_text(&slot, fb.data(), 0, 0, 0);
		EXPECT_EQ(inked(), rect(c.x, c.x + 3, c.y, c.y + 3)) << c.name;
	}
}

TEST_F(FontFixture, InkColourAndGreyedInk)
{
	char text[TEXT_SLOT_LEN] = "A", drawn[TEXT_SLOT_LEN] = "";
	text_slot_t slot = {&font, 5, 2, text, drawn, TEXT_LEFT, 0, 0, 0};
	blit_text(&slot, fb.data(), 0, 0, 0);
	// full ink: (255 - 0) x colour / 256 + old x 0 / 256
	EXPECT_EQ(pixel(5, 2)[0], 10 * 255 / 256);
	EXPECT_EQ(pixel(5, 2)[1], 20 * 255 / 256);
	EXPECT_EQ(pixel(5, 2)[2], 30 * 255 / 256);
	EXPECT_EQ(pixel(5, 2)[3], background);	// the fourth byte is left alone
	fb.assign(fb.size(), background);
	blit_text(&slot, fb.data(), 0, 0, 1);
	// half strength: 127 x colour / 256 + old x 128 / 256
	EXPECT_EQ(pixel(5, 2)[0], 127 * 10 / 256 + background * 128 / 256);
	EXPECT_EQ(pixel(5, 2)[2], 127 * 30 / 256 + background * 128 / 256);
	EXPECT_EQ(pixel(5, 2)[3], background);
}

TEST_F(FontFixture, AnchorsAndRecordsWhatItDrew)
{
	// width of "A" is 4: right-aligned at 12 inks 8..11, centred on 12 inks 10..13
	struct { const char *name; int flags; int x0; } cases[] = {
		{"left", TEXT_LEFT, 12},
		{"right", TEXT_RIGHT, 8},
		{"right wins over left", TEXT_RIGHT | TEXT_LEFT, 8},
		{"centred", 0, 10},
	};
	for (auto &c : cases)
	{
		fb.assign(fb.size(), background);
		char text[TEXT_SLOT_LEN] = "A", drawn[TEXT_SLOT_LEN] = "old";
		text_slot_t slot = {&font, 12, 3, text, drawn, c.flags, 1, 1, 1};
		blit_text(&slot, fb.data(), 0, 0, 0);
		EXPECT_EQ(inked(), rect(c.x0, c.x0 + 3, 3, 6)) << c.name;
		EXPECT_STREQ(slot.drawn_text, "A") << c.name;
		EXPECT_EQ(slot.drawn_x, 12) << c.name;
		EXPECT_EQ(slot.drawn_y, 3) << c.name;
		EXPECT_EQ(slot.dirty, 0) << c.name;
	}
}

// A centred text that has changed is erased with the old text's width, so
// none of the old ink is left beside the new text
TEST_F(FontFixture, ErasesAChangedCentredText)
{
	const int bg = palette_pixels[4];
	std::vector<uint8> fresh((size_t) SCRN_W * SCRN_H * 4, bg);
	fb.assign(fb.size(), bg);
	char text[TEXT_SLOT_LEN] = "AAA", drawn[TEXT_SLOT_LEN] = "";
	text_slot_t slot = {&font, 10, 3, text, drawn, TEXT_ERASE, 0, 0, 0};
	blit_text(&slot, fb.data(), 0, 1, 0);
	snprintf(text, sizeof text, "A");
	blit_text(&slot, fb.data(), 0, 1, 0);

	char text2[TEXT_SLOT_LEN] = "A", drawn2[TEXT_SLOT_LEN] = "";
	text_slot_t only = {&font, 10, 3, text2, drawn2, 0, 0, 0, 0};
	blit_text(&only, fresh.data(), 0, 0, 0);
	EXPECT_TRUE(fb == fresh);

	// without TEXT_ERASE nothing is erased first: the old ink stays
	slot.flags = 0;
	snprintf(text, sizeof text, "AAA");
	blit_text(&slot, fb.data(), 0, 1, 0);
	snprintf(text, sizeof text, "A");
	blit_text(&slot, fb.data(), 0, 1, 0);
	EXPECT_FALSE(fb == fresh);
	// erase_text on its own takes away exactly the drawn ink
	std::vector<uint8> blank((size_t) SCRN_W * SCRN_H * 4, bg);
	erase_text(&only, fresh.data());
	EXPECT_TRUE(fresh == blank);
}

TEST_F(FontFixture, ControlCharactersDrawNothing)
{
	char text[TEXT_SLOT_LEN] = "\x01\x1f", drawn[TEXT_SLOT_LEN] = "";
	text_slot_t slot = {&font, 2, 2, text, drawn, TEXT_LEFT, 0, 0, 0};
	blit_text(&slot, fb.data(), 0, 0, 0);
	EXPECT_TRUE(inked().empty());
	// a Latin-1 byte above 127 draws its own glyph: cell columns 1..7 at pen x - 2
	snprintf(text, sizeof text, "\xE9");
	blit_text(&slot, fb.data(), 0, 0, 0);
	EXPECT_EQ(inked(), rect(1, 7, 2, 5));
}

// A sheet that can't be used leaves an empty font that measures 0 and draws nothing
TEST(BitmapFont, UnusableSheetsLeaveAnEmptyFont)
{
	TempFolder folder{"font_bad"};
	SheetPair p;
	p.ink_columns(p.sheet, 'A', 0, 7);
	p.ink_columns(p.limits, 'A', 0, 7);
	std::string good = folder.path("good.png"), limits = folder.path("limits.png");
	std::string short_sheet = folder.path("short.png"), narrow = folder.path("narrow.png");
	std::string odd = folder.path("odd.png"), one_col = folder.path("one.png");
	ASSERT_TRUE(write_grey_png(good, p.sheet.data(), p.w, p.h * FONT_GLYPH_COUNT));
	ASSERT_TRUE(write_grey_png(limits, p.limits.data(), p.w, p.h * FONT_GLYPH_COUNT));
	ASSERT_TRUE(write_grey_png(short_sheet, p.limits.data(), p.w, p.h * 100));	// fewer cells
	ASSERT_TRUE(write_grey_png(narrow, p.limits.data(), p.w / 2, p.h * FONT_GLYPH_COUNT));	// other width
	std::vector<uint8> taller = p.limits;
	taller.resize(taller.size() + p.w, 255);
	ASSERT_TRUE(write_grey_png(odd, taller.data(), p.w, p.h * FONT_GLYPH_COUNT + 1));	// not whole cells
	std::vector<uint8> column((size_t) FONT_GLYPH_COUNT * 4, 0);
	ASSERT_TRUE(write_grey_png(one_col, column.data(), 1, FONT_GLYPH_COUNT * 4));
	struct { const char *name; std::string sheet, limits; } cases[] = {
		{"missing sheet", folder.path("none.png"), limits},
		{"missing limits", good, folder.path("none.png")},
		{"limits with fewer cells", good, short_sheet},
		{"limits of another width", good, narrow},
		{"sheet of fewer cells than 224", short_sheet, short_sheet},
		{"limits of fewer cells than 224", short_sheet, good},
		{"height not whole cells", odd, odd},
		{"one column wide", one_col, one_col},
	};
	int saved_w = SCRN_W, saved_h = SCRN_H;
	SCRN_W = 16;
	SCRN_H = 8;
	for (auto &c : cases)
	{
		bitmap_font_t font;
		memset(&font, 0x5a, sizeof font);	// font_load must not trust what was there
		font_load(&font, c.sheet.c_str(), c.limits.c_str(), -5);
		EXPECT_EQ(font.glyph_count, 0) << c.name;
		EXPECT_EQ(font.sheet, nullptr) << c.name;
		EXPECT_EQ(font.limits, nullptr) << c.name;
		EXPECT_EQ(font.glyph_width, nullptr) << c.name;
		EXPECT_EQ(text_width("AA", font), 0) << c.name;
		std::vector<uint8> fb((size_t) SCRN_W * SCRN_H * 4, 100);
		char text[TEXT_SLOT_LEN] = "AA", drawn[TEXT_SLOT_LEN] = "AA";
		text_slot_t slot = {&font, 0, 0, text, drawn, TEXT_LEFT | TEXT_ERASE, 0, 0, 0};
		blit_text(&slot, fb.data(), 0, 1, 0);
		EXPECT_TRUE(std::all_of(fb.begin(), fb.end(), [](uint8 b) { return b == 100; })) << c.name;
		font_free(&font);
	}
	bitmap_font_t font;
	font_load(&font, good.c_str(), limits.c_str(), -5);
	EXPECT_EQ(font.glyph_count, FONT_GLYPH_COUNT);
	font_free(&font);
	SCRN_W = saved_w;
	SCRN_H = saved_h;
}

// Texts are UTF-8: a character of Latin-1 in two bytes is its glyph, not two
// glyphs of its bytes; past Latin-1 the sheet's letters stand in for what it
// lacks, marks take no room, and a character it can't show at all is a box
// (twice as wide for CJK), never nothing. Each text must draw and measure as
// the one beside it, or (with no equivalent) as a box of the given advance.
TEST_F(FontFixture, Utf8TextDrawsWithTheSheetsLetters)
{
	SheetPair p;
	for (int c : std::initializer_list<int>{'o', 'e', 'u', 'r', 'h', 'C', 'O', 'E', 'n', 'M', 'H', '-', '"', 'f', 'i', '.', 0xE9})
	{
		p.ink_columns(p.sheet, c, 1 + c % 5, 2 + c % 5);	// a glyph of its own place in each cell
		p.ink_columns(p.limits, c, 1, 2 + c % 4);
	}
	p.ink_columns(p.limits, 'M', 0, 7);	// wide enough for a box of two letters
	load(p, -5);
	SCRN_W = 400;
	SCRN_H = 8;
	const int n_adv = font.glyph_width['n' - 32], wide_adv = 2 * font.glyph_width['M' - 32] - 5;
	struct { const char *text, *same; int boxes_adv; } cases[] = {
		{"\xC3\xA9", "\xE9", 0},				// é in UTF-8 as the Latin-1 glyph
		{"Ch\xC5\x93ur", "Choeur", 0},				// Chœur: œ spelled oe
		{"\xC5\x92", "OE", 0},					// Œ
		{"\xC5\x91", "o", 0},					// ő: its letter without the mark
		{"e\xCC\x81", "e", 0},					// e and a combining acute: the mark takes no room
		{"\xE2\x80\x93\xE2\x80\x9C\xE2\x80\x9D", "-\"\"", 0},	// – “ ”
		{"\xE2\x80\xA6", "...", 0},				// …
		{"\xEF\xAC\x81", "fi", 0},				// the ligature ﬁ
		{"\xE9", "\xE9", 0},					// a byte of no UTF-8 is still its Latin-1 character
		{"\xE6\x97\xA5\xE6\x9C\xAC", "", 2 * (wide_adv - 5)},	// 日本: two wide boxes
		{"\xD0\x96", "", n_adv - 5},				// Ж, which the sheet lacks: a box
	};
	for (auto &c : cases)
	{
		char text[TEXT_SLOT_LEN], drawn[TEXT_SLOT_LEN] = "";
		snprintf(text, sizeof text, "%s", c.text);
		fb.assign((size_t) SCRN_W * SCRN_H * 4, background);
		text_slot_t slot = {&font, 3, 2, text, drawn, TEXT_LEFT, 0, 0, 0};
		blit_text(&slot, fb.data(), 0, 0, 0);
		std::vector<std::string> got = inked();
		int got_width = text_width(text, font);

		snprintf(text, sizeof text, "%s", c.same);
		fb.assign((size_t) SCRN_W * SCRN_H * 4, background);
		text_slot_t same = {&font, 3, 2, text, drawn, TEXT_LEFT, 0, 0, 0};
		blit_text(&same, fb.data(), 0, 0, 0);
		if (c.boxes_adv == 0)
		{
			EXPECT_EQ(got, inked()) << c.text;
			EXPECT_EQ(got_width, text_width(c.same, font)) << c.text;
		}
		else
		{
			EXPECT_FALSE(got.empty()) << c.text << ": nothing drawn";
			EXPECT_EQ(got_width, text_width("", font) + c.boxes_adv) << c.text;
		}
		// erasing takes the ink away again, whatever the text held
		fb.assign((size_t) SCRN_W * SCRN_H * 4, background);
		snprintf(text, sizeof text, "%s", c.text);
		text_slot_t er = {&font, 3, 2, text, drawn, TEXT_LEFT | TEXT_ERASE, 0, 0, 0};
		blit_text(&er, fb.data(), 0, 0, 0);
		text[0] = 0;
		blit_text(&er, fb.data(), 1, 1, 0);
		for (const std::string &px : inked())
		{
			int x = atoi(px.c_str()), y = atoi(px.c_str() + px.find(',') + 1);
			EXPECT_EQ(pixel(x, y)[0], 77) << c.text << ": left at " << px;
		}
	}
}
