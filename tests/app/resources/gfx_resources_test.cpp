// gfx_resources_test.cpp: the committed pictures of gfx/, loaded through the
// program's own loaders, have what the panel, the display and the fonts rely on.
#include <gtest/gtest.h>
#include "app/font/bitmap_font.h"
#include "app/io/file_loading.h"
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

static std::string gfx_path(const char *name)
{
	return std::string(MIRAVOLANTEX_SOURCE_DIR) + "/gfx/" + name;
}

struct picture_t {
	int w = 0, h = 0;
	std::vector<uint8> px;	// 4 bytes a pixel, or 1 for grey
	picture_t(const char *name, int grey)
	{
		uint8 *p = load_image_mv(gfx_path(name).c_str(), &w, &h, grey);
		if (p)
			px.assign(p, p + (size_t) w * h * (grey ? 1 : 4));
		free(p);
	}
};

// The panel's templates: frame count, hit centre and hit radius
struct sprite_case_t { const char *name; int frames; int cx, cy, radius; };
static const sprite_case_t sprites[] = {
	{"knob.png", 1, 50, 50, 28},
	{"knob_anim.png", 193, 50, 50, 28},
	{"button_big.png", 4, 54, 56, 48},
	{"button_med.png", 4, 27, 28, 25},
	{"button_small.png", 4, 18, 18, 16},
	{"corner.png", 3, -1, -1, 0},
};

TEST(GfxResources, SpritesHoldWholeFramesAroundTheirHitCircles)
{
	picture_t knob("knob.png", 0);
	for (auto &c : sprites)
	{
		picture_t p(c.name, 0);
		ASSERT_GT(p.w, 0) << c.name;
		EXPECT_EQ(p.h % c.frames, 0) << c.name;
		int fh = p.h / c.frames;
		if (c.cx >= 0)
		{
			// the hit circle lies inside one frame
			EXPECT_GE(c.cx - c.radius, 0) << c.name;
			EXPECT_LT(c.cx + c.radius, p.w) << c.name;
			EXPECT_GE(c.cy - c.radius, 0) << c.name;
			EXPECT_LT(c.cy + c.radius, fh) << c.name;
		}
	}
	// the frames of angle are drawn over the base at the same place
	picture_t anim("knob_anim.png", 0);
	EXPECT_EQ(anim.w, knob.w);
	EXPECT_EQ(anim.h / 193, knob.h);
}

// The opaque sprites are copied onto the screen, so what lies outside the
// control must be the screen's background grey; the knob frames multiply,
// so outside the dial they must leave the screen as it is (255)
TEST(GfxResources, SpritesBlendWithTheBackground)
{
	picture_t palette("palette.png", 0);
	ASSERT_GE(palette.w * palette.h, 7);
	const uint8 bg = palette.px[4];
	EXPECT_EQ(palette.px[5], bg);
	EXPECT_EQ(palette.px[6], bg);
	for (auto &c : sprites)
	{
		picture_t p(c.name, 0);
		ASSERT_GT(p.w, 0) << c.name;
		int fh = p.h / c.frames;
		uint8 outside = strcmp(c.name, "knob_anim.png") == 0 ? 255 : bg;
		// the ink frames of the buttons (2 and 3) are not shown as they are
		int shown = strstr(c.name, "button") ? 2 : c.frames;
		for (int f = 0; f < shown; f++)
		{
			const int corners[][2] = {{0, 0}, {p.w - 1, 0}, {0, fh - 1}, {p.w - 1, fh - 1}};
			for (auto &xy : corners)
			{
				const uint8 *px = &p.px[(((size_t) f * fh + xy[1]) * p.w + xy[0]) * 4];
				if (strcmp(c.name, "corner.png") == 0 && xy[0] == p.w - 1 && xy[1] == fh - 1)
					continue;	// the grip reaches the window's corner
				for (int k = 0; k < 3; k++)
					EXPECT_EQ(px[k], outside) << c.name << " frame " << f << " at " << xy[0] << "," << xy[1];
			}
		}
	}
}

// Each frame of the knob shows its own angle
TEST(GfxResources, KnobFramesDiffer)
{
	picture_t anim("knob_anim.png", 1);
	ASSERT_EQ(anim.h % 193, 0);
	size_t frame = (size_t) anim.w * (anim.h / 193);
	for (int f = 0; f + 1 < 193; f++)
		EXPECT_NE(memcmp(&anim.px[f * frame], &anim.px[(f + 1) * frame], frame), 0) << "frames " << f << " and " << f + 1;
}

// An icon is the size of its button's frame and has no ink outside the
// button's round cap, where the ink would stain the background
TEST(GfxResources, IconsFitTheirButtons)
{
	struct { const char *icon; const char *button; int cx, cy, radius; } cases[] = {
		{"play.png", "button_big.png", 54, 56, 48}, {"pause.png", "button_big.png", 54, 56, 48},
		{"open.png", "button_med.png", 27, 28, 25}, {"save.png", "button_med.png", 27, 28, 25},
		{"quit.png", "button_med.png", 27, 28, 25},
		{"mouse.png", "button_small.png", 18, 18, 16}, {"move.png", "button_small.png", 18, 18, 16},
		{"spray_black.png", "button_small.png", 18, 18, 16}, {"spray_white.png", "button_small.png", 18, 18, 16},
		{"flashlight.png", "button_small.png", 18, 18, 16}, {"roadroller.png", "button_small.png", 18, 18, 16},
		{"rectool.png", "button_small.png", 18, 18, 16}, {"harmonics.png", "button_small.png", 18, 18, 16},
		{"magnet.png", "button_small.png", 18, 18, 16},
	};
	for (auto &c : cases)
	{
		picture_t icon(c.icon, 1), button(c.button, 0);
		ASSERT_GT(icon.w, 0) << c.icon;
		EXPECT_EQ(icon.w, button.w) << c.icon;
		EXPECT_EQ(icon.h, button.h / 4) << c.icon;
		int ink = 0, stray = 0;
		for (int y = 0; y < icon.h; y++)
			for (int x = 0; x < icon.w; x++)
			{
				uint8 g = icon.px[(size_t) y * icon.w + x];
				ink += g < 128;
				if (g != 255 && hypot(x - c.cx, y - c.cy) > c.radius)
					stray++;
			}
		EXPECT_GT(ink, 20) << c.icon;
		EXPECT_EQ(stray, 0) << c.icon;
	}
}

TEST(GfxResources, ColourMaps)
{
	picture_t gradient("gradient.png", 0), rainbow("rainbow.png", 0), shadow("menu_shadow.png", 0);
	ASSERT_GE(gradient.w, 2);
	for (int k = 0; k < 3; k++)
		EXPECT_EQ(gradient.px[k], 0) << "a value of 0 shows black";
	EXPECT_GE(rainbow.w * rainbow.h, 2) << "at least one band and the background";
	EXPECT_GE(shadow.w, 24);
	EXPECT_GE(shadow.h, 19);
}

// The three fonts load with matching sheets and measure as text should
TEST(GfxResources, FontsLoad)
{
	struct { const char *sheet, *limits; int spacing, size; } cases[] = {
		{"font/font12.png", "font/font12_limits.png", -5, 12},
		{"font/font16.png", "font/font16_limits.png", -7, 16},
		{"font/font24.png", "font/font24_limits.png", -11, 24},
	};
	for (auto &c : cases)
	{
		bitmap_font_t font = {};
		font_load(&font, gfx_path(c.sheet).c_str(), gfx_path(c.limits).c_str(), c.spacing);
		ASSERT_EQ(font.glyph_count, FONT_GLYPH_COUNT) << c.sheet;
		EXPECT_GE(font.h, c.size) << c.sheet;
		EXPECT_LT(font.h, 2 * c.size) << c.sheet;
		EXPECT_EQ(font.left_bearing[0], 0) << c.sheet;
		int space = font.glyph_width[0] + c.spacing;
		EXPECT_GT(space, 1) << c.sheet;
		EXPECT_LT(space, c.size / 2) << c.sheet;
		EXPECT_GT(text_width("W", font), text_width("i", font)) << c.sheet;
		EXPECT_GT(text_width("\xC9", font), text_width(".", font)) << c.sheet;	// a Latin-1 capital
		// digits of one width keep the knobs' value texts still while they change
		for (char d = '1'; d <= '9'; d++)
			EXPECT_EQ(font.glyph_width[d - 32], font.glyph_width['0' - 32]) << c.sheet << " digit " << d;
		// every advance moves the pen forwards
		for (int g = 0; g < FONT_GLYPH_COUNT; g++)
			EXPECT_GT(font.glyph_width[g] + c.spacing, 0) << c.sheet << " glyph " << g;
		font_free(&font);
	}
}
