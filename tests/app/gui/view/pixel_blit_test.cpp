// pixel_blit_test.cpp: the pixel GUI's sprite blits against a per-byte
// reference of each mode, clipped at every edge of the window.
#include "../panel_fixture.h"
#include "app/gui/view/pixel_blit.h"
#include "support/math/rand.h"
#include <SDL2/SDL.h>
#include <algorithm>
#include <cstring>

// What one screen byte c (0..3) becomes under one sprite byte
static uint8 reference(int flags, int mode, int c, uint8 d, uint8 s)
{
	// In a multiply, 255 must be tested first: the division is by 256, so a byte 200 under 255
	// would otherwise drop to 199. Byte 3 of the pixel is kept whatever the sprite holds.
	if (flags & BLIT_MULTIPLY)
	{
		if (c == 3 || s == 255)
			return d;
		// A nonzero mode first moves the sprite byte halfway to 255, which weakens the darkening:
		// d = 200 under s = 100 gives 78 in mode 0, but 200 * 177 / 256 = 138 in mode 1.
		return (uint8) (mode ? d * ((s + 255) / 2) / 256 : d * s / 256);
	}
	// Without the multiply, a nonzero mode averages sprite and screen, rounding down, and again
	// keeps byte 3; mode 0 copies all four bytes.
	if (mode)
		return c == 3 ? d : (uint8) ((s + d) / 2);
	return s;
}

TEST(PixelBlit, EveryModeMatchesItsPerByteRuleAndIsClipped)
{
	const int W = 23, H = 17;
	struct { int flags, mode, w, h, x, y; } cases[] = {
		{BLIT_CORNER, 0, 7, 5, 3, 4}, {BLIT_CORNER, 1, 7, 5, 3, 4},
		{BLIT_CORNER | BLIT_MULTIPLY, 0, 11, 6, 2, 1}, {BLIT_CORNER | BLIT_MULTIPLY, 1, 11, 6, 2, 1},
		// across each edge of the window, and the whole window and more
		{BLIT_CORNER | BLIT_MULTIPLY, 0, 9, 9, -4, -3}, {BLIT_CORNER | BLIT_MULTIPLY, 0, 9, 9, W - 5, H - 2},
		{BLIT_CORNER, 0, 9, 9, -4, H - 4}, {BLIT_CORNER | BLIT_MULTIPLY, 0, 40, 30, -6, -5},
		// centred on (x, y)
		{BLIT_MULTIPLY, 0, 6, 4, 10, 8}, {0, 1, 5, 5, 0, 0},
		// entirely outside
		{BLIT_CORNER, 0, 5, 5, W, 0}, {BLIT_CORNER | BLIT_MULTIPLY, 0, 5, 5, -5, -5},
		// flag 1 without the multiply draws nothing
		{BLIT_NOTHING | BLIT_CORNER, 0, 5, 5, 2, 2},
	};
	for (auto &c : cases)
	{
		PanelScreen screen(W, H);
		for (size_t i = 0; i < screen.pixels.size(); i++)
			screen.pixels[i] = (uint8) (rand32() >> 24);
		// The copy has to be taken before the blit, since the expected value is worked out from
		// the old screen byte.
		std::vector<uint8> before = screen.pixels, sprite((size_t) c.w * c.h * 4);
		// As 5 and 4 share no factor, the 255s fall on each of a pixel's four bytes in turn.
		for (size_t i = 0; i < sprite.size(); i++)
			sprite[i] = (i % 5 == 0) ? 255 : (uint8) (rand32() >> 24);	// many untouched bytes
		blit_sprite_mv(screen.pixels.data(), sprite.data(), c.w, c.h, c.x, c.y, c.flags, c.mode);

		// Halves round down: 5 x 5 centred on (0, 0) starts at (-2, -2), so only its last 3 x 3
		// pixels are on screen.
		int x0 = c.flags & BLIT_CORNER ? c.x : c.x - c.w / 2, y0 = c.flags & BLIT_CORNER ? c.y : c.y - c.h / 2;
		bool draws = !(c.flags & BLIT_NOTHING) || (c.flags & BLIT_MULTIPLY);
		int wrong = 0;
		for (int y = 0; y < H; y++)
			for (int x = 0; x < W; x++)
				for (int b = 0; b < 4; b++)
				{
					size_t k = ((size_t) y * W + x) * 4 + b;
					int sx = x - x0, sy = y - y0;
					// Pixels off the sprite must keep their old bytes, so a clipped row that wraps
					// to the other side of the window is caught too.
					uint8 want = before[k];
					if (draws && sx >= 0 && sx < c.w && sy >= 0 && sy < c.h)
						want = reference(c.flags, c.mode, b, before[k], sprite[((size_t) sy * c.w + sx) * 4 + b]);
					// Reports at most three wrong bytes per case.
					if (screen.pixels[k] != want && wrong++ < 3)
						ADD_FAILURE() << "flags " << c.flags << " mode " << c.mode << " at " << c.x << "," << c.y
							<< ": pixel " << x << "," << y << " byte " << b << " is " << (int) screen.pixels[k] << ", not " << (int) want;
				}
	}
}

TEST(PixelBlit, GreyRectsAndTheBackgroundStayInTheWindow)
{
	PanelScreen screen(10, 8);
	// Covers columns 8 to 11 and rows -3 to 16, of which columns 8 and 9 are visible, over the
	// full height.
	blit_grey_rect(screen.pixels.data(), 77, 4, 20, 8, -3);	// over the right and top edges
	for (int y = 0; y < 8; y++)
		for (int x = 0; x < 10; x++)
			EXPECT_EQ(screen.at(x, y)[3], x >= 8 && y < 17 ? 77 : 0) << x << "," << y;
	blit_grey_rect(screen.pixels.data(), 9, -3, 2, 1, 1);	// no width: nothing
	EXPECT_EQ(screen.at(1, 1)[0], 0);
	screen_background(screen.pixels.data());
	for (uint8 b : screen.pixels)
		ASSERT_EQ(b, 90);	// the palette's byte 4
	// without a palette picture: black, never a read past it
	palette.pic_w = 0;
	EXPECT_EQ(palette_byte(4), 0);
	EXPECT_EQ(palette_byte(-1), 0);
}

TEST(PixelBlit, RectOfAPixelValueIsClippedOnEverySide)
{
	const int W = 9, H = 7;
	// The third case leaves just 2 x 1 pixels in the bottom right corner; the last starts one
	// column past the right edge.
	struct { int w, h, x, y; } cases[] = { {3, 2, 4, 3}, {5, 5, -2, -3}, {6, 4, W - 2, H - 1}, {20, 20, -5, -5}, {3, 3, W, 0} };
	for (auto &c : cases)
	{
		PanelScreen screen(W, H);
		std::fill(screen.pixels.begin(), screen.pixels.end(), (uint8) 7);
		blit_rect((uint32 *) screen.pixels.data(), 0x11223344u, c.w, c.h, c.x, c.y);
		for (int y = 0; y < H; y++)
			for (int x = 0; x < W; x++)
			{
				uint32 v;
				memcpy(&v, &screen.pixels[((size_t) y * W + x) * 4], 4);
				bool inside = x >= c.x && x < c.x + c.w && y >= c.y && y < c.y + c.h;
				ASSERT_EQ(v, inside ? 0x11223344u : 0x07070707u) << c.w << "x" << c.h << " at " << c.x << "," << c.y << ": " << x << "," << y;
			}
	}
}

TEST(PixelBlit, ArrayIntoASurfaceFollowsItsPitchAndSize)
{
	SDL_Surface *surface = SDL_CreateRGBSurfaceWithFormat(0, 5, 3, 32, SDL_PIXELFORMAT_ARGB8888);
	ASSERT_NE(surface, nullptr);
	ASSERT_GE(surface->pitch, 5 * 4);
	memset(surface->pixels, 0, (size_t) surface->pitch * surface->h);
	std::vector<uint32> src(7 * 4);	// wider and taller than the surface
	// Values start at 1 so that none equals the cleared surface.
	for (size_t i = 0; i < src.size(); i++)
		src[i] = (uint32) (i + 1);
	surf_array_o(surface, src.data(), 7, 4);
	// Source rows are 7 pixels apart, surface rows pitch bytes: pixel (0, 1) must be src[7].
	for (int y = 0; y < 3; y++)
		for (int x = 0; x < 5; x++)
			EXPECT_EQ(((uint32 *) ((uint8 *) surface->pixels + (size_t) y * surface->pitch))[x], src[(size_t) y * 7 + x]) << x << "," << y;
	SDL_FreeSurface(surface);
}
