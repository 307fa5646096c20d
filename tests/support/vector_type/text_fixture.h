// text_fixture.h: a small font of plain strokes and a black frame buffer for
// the text drawing tests.
// Most glyphs are one vertical stroke at x = 0 from the baseline to the cap
// height, with bounds that give them a known width, so that where a glyph was
// drawn shows as one lit column: strokes() lists those columns along a row.
#pragma once
#include <gtest/gtest.h>
#include <cstdlib>
#include <cstring>
#include <vector>
#include "support/graphics/blending.h"
#include "support/graphics/framebuffer.h"
#include "support/gui/textedit.h"
#include "support/gui/zoom.h"
#include "support/vector_type/vector_font.h"

#define STROKE "p1 0 0\np2 0 6\nlines p1 p2\n"

struct TextFixture : ::testing::Test
{
	framebuffer_t *mine = NULL;
	vector_font_t *f = NULL, *saved_font = NULL;
	blend_func_t saved_blend = NULL;

	void glyph(uint32_t cp, const char *text)
	{
		font_create_letter(f, cp);
		letter_t *l = get_letter(f, cp);
		free(l->glyphdata.string);
		l->glyphdata.string = strdup(text);
		l->glyphdata.alloc = strlen(text) + 1;
	}

	void SetUp() override
	{
		mine = fb = init_framebuffer(xyi(400, 120), xyi(0, 0), IMAGE_USE_LRGB);
		zc = init_zoom(NULL, drawing_thickness);
		calc_screen_limits(&zc);
		f = alloc_vector_font();
		glyph('A', STROKE "bounds 0 4\n");	// advance 5.5
		glyph('B', STROKE "bounds 0 2\n");	// advance 3.5
		glyph(' ', "bounds 0 3\n");		// advance 4.5
		glyph('1', STROKE "bounds 0 1\n");
		glyph('8', STROKE "bounds 0 3\n");
		glyph('e', STROKE "bounds 0 4\n");
		glyph(0x0301, "p1 0 7\np2 2 8\nlines p1 p2\n");	// an acute above the cap height
		glyph(0x05D0, STROKE "bounds 0 4\n");	// alef
		glyph(0x05D1, STROKE "bounds 0 2\n");	// bet
		glyph(0xE01C, "bounds 0 12\n");		// a spacer 12 units wide
		saved_font = font;
		font = f;
		saved_blend = cur_blend;
		cur_blend = blend_add;
		cur_textedit = NULL;
	}

	void TearDown() override
	{
		cur_textedit = NULL;
		cur_blend = saved_blend;
		font = saved_font;
		free_font(f);
		free_raster(&mine->r);
		free(mine);
		fb = &fbs;
	}

	lrgb_t &px(int x, int y) { return fb->r.l[y * fb->w + x]; }
	void clear() { memset(fb->r.l, 0, sizeof(lrgb_t) * fb->w * fb->h); }
	// The frame's bytes, so that two drawings compare with ==
	std::vector<uint16_t> snapshot() { return std::vector<uint16_t>(&fb->r.l[0].r, &fb->r.l[0].r + 4 * fb->w * fb->h); }
	int count_lit()
	{
		int n = 0;
		for (int i = 0; i < fb->w * fb->h; i++)
			n += fb->r.l[i].r + fb->r.l[i].g + fb->r.l[i].b > 0;
		return n;
	}

	// Intensity-weighted centres of the runs of lit pixels along row y
	// (channel 0 red, 1 green, 2 blue, -1 their sum)
	std::vector<double> strokes(int y, int channel = -1, double floor = 1000.)
	{
		std::vector<double> out;
		double sum = 0., moment = 0.;
		for (int x = 0; x <= fb->w; x++)
		{
			double v = 0.;
			if (x < fb->w)
			{
				lrgb_t p = px(x, y);
				v = channel == 0 ? p.r : channel == 1 ? p.g : channel == 2 ? p.b : p.r + p.g + p.b;
			}
			if (v > floor)
			{
				sum += v;
				moment += v * x;
			}
			else if (sum > 0.)
			{
				out.push_back(moment / sum);
				sum = moment = 0.;
			}
		}
		return out;
	}
};

// Strokes expected at pos_x + units * scale
static inline void expect_strokes(const std::vector<double> &got, double pos_x, double scale, std::vector<double> units, const char *what)
{
	ASSERT_EQ(got.size(), units.size()) << what;
	for (size_t i = 0; i < units.size(); i++)
		EXPECT_NEAR(got[i], pos_x + units[i] * scale, 0.35) << what << ", stroke " << i;
}
