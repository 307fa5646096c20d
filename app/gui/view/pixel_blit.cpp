// pixel_blit.cpp: sprite, rectangle and background blits of the pixel GUI.
// See pixel_blit.h.
#include "app/gui/view/pixel_blit.h"
#include "app/graphics/image_state.h"
#include "app/graphics/window_screen.h"
#include <algorithm>
#include <emmintrin.h>
#include <cstring>
#include <SDL2/SDL.h>

int palette_byte(int i)
{
	if (palette.pic && i >= 0 && (size_t) i < (size_t) palette.pic_w * palette.pic_h * 4)
		return palette.pic[i];
	return 0;	// black, as the bitmap font takes a missing palette colour
}

// The part of a w x h rectangle at (x, y) inside the window, as a start inside
// the rectangle (sx, sy) and a size; false when nothing is inside
static bool clip_to_window(int x, int y, int w, int h, int *sx, int *sy, int *cw, int *ch)
{
	long x0 = std::max(0L, (long) x), y0 = std::max(0L, (long) y);
	long x1 = std::min((long) SCRN_W, (long) x + w), y1 = std::min((long) SCRN_H, (long) y + h);
	if (x1 <= x0 || y1 <= y0)
		return false;
	*sx = (int) (x0 - x);
	*sy = (int) (y0 - y);
	*cw = (int) (x1 - x0);
	*ch = (int) (y1 - y0);
	return true;
}

// One row of each drawing kind; the sprite's pixels and the screen's are both r, g, b, a
static void row_copy(uint8 *d, const uint8 *s, int n) { memcpy(d, s, (size_t) n * 4); }

static void row_average(uint8 *d, const uint8 *s, int n)
{
	for (int i = 0; i < n; i++, d += 4, s += 4)
		for (int c = 0; c < 3; c++)
			d[c] = (uint8) ((s[c] + d[c]) >> 1);
}

// Multiplying the screen, four pixels at a time (SSE2 is part of x86-64):
// d x s >> 8 per byte, except where s is 255 and in the fourth byte, which
// keep the screen's. Gives the bytes of the plain loop that ends the row.
static void row_multiply(uint8 *d, const uint8 *s, int n)
{
	int i = 0;
	const __m128i zero = _mm_setzero_si128(), all = _mm_set1_epi8((char) 255);
	const __m128i fourth = _mm_set1_epi32((int) 0xFF000000);	// byte 3 of each pixel
	for (; i + 4 <= n; i += 4, d += 16, s += 16)
	{
		__m128i vs = _mm_loadu_si128((const __m128i *) s), vd = _mm_loadu_si128((const __m128i *) d);
		__m128i lo = _mm_srli_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(vd, zero), _mm_unpacklo_epi8(vs, zero)), 8);
		__m128i hi = _mm_srli_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(vd, zero), _mm_unpackhi_epi8(vs, zero)), 8);
		__m128i product = _mm_packus_epi16(lo, hi);
		__m128i keep = _mm_or_si128(_mm_cmpeq_epi8(vs, all), fourth);
		_mm_storeu_si128((__m128i *) d, _mm_or_si128(_mm_and_si128(keep, vd), _mm_andnot_si128(keep, product)));
	}
	for (; i < n; i++, d += 4, s += 4)
		for (int c = 0; c < 3; c++)
			if (s[c] != 255)
				d[c] = (uint8) ((d[c] * s[c]) >> 8);
}

static void row_multiply_greyed(uint8 *d, const uint8 *s, int n)
{
	for (int i = 0; i < n; i++, d += 4, s += 4)
		for (int c = 0; c < 3; c++)
			if (s[c] != 255)
				d[c] = (uint8) ((d[c] * ((s[c] + 255) >> 1)) >> 8);
}

void blit_sprite_mv(uint8 *screen, const uint8 *src, int w, int h, int x, int y, int flags, int mode)
{
	if (screen == NULL || src == NULL || w <= 0 || h <= 0)
		return;
	if ((flags & BLIT_NOTHING) && !(flags & BLIT_MULTIPLY))
		return;
	if (!(flags & BLIT_CORNER))
	{
		x -= w / 2;
		y -= h / 2;
	}
	int sx, sy, cw, ch;
	if (!clip_to_window(x, y, w, h, &sx, &sy, &cw, &ch))
		return;

	void (*row)(uint8 *, const uint8 *, int);
	if (flags & BLIT_MULTIPLY)
		row = mode ? row_multiply_greyed : row_multiply;
	else
		row = mode ? row_average : row_copy;

	for (int j = 0; j < ch; j++)
	{
		const uint8 *s = &src[(((size_t) (sy + j)) * w + sx) * 4];
		uint8 *d = &screen[(((size_t) (y + sy + j)) * SCRN_W + x + sx) * 4];
		row(d, s, cw);
	}
}

void blit_grey_rect(uint8 *screen, int grey, int w, int h, int x, int y)
{
	int sx, sy, cw, ch;
	if (screen == NULL || !clip_to_window(x, y, w, h, &sx, &sy, &cw, &ch))
		return;
	for (int j = 0; j < ch; j++)
		memset(&screen[(((size_t) (y + sy + j)) * SCRN_W + x + sx) * 4], grey, (size_t) cw * 4);
}

void blit_rect(uint32 *screen, uint32 value, int w, int h, int x, int y)
{
	int sx, sy, cw, ch;
	if (screen == NULL || !clip_to_window(x, y, w, h, &sx, &sy, &cw, &ch))
		return;
	for (int j = 0; j < ch; j++)
	{
		uint32 *row = &screen[((size_t) (y + sy + j)) * SCRN_W + x + sx];
		for (int i = 0; i < cw; i++)
			row[i] = value;
	}
}

void surf_array_o(SDL_Surface *surface, const uint32 *src, int w, int h)
{
	if (surface == NULL || src == NULL || w <= 0 || h <= 0)
		return;
	int cw = w < surface->w ? w : surface->w, ch = h < surface->h ? h : surface->h;
	for (int j = 0; j < ch; j++)
		memcpy((uint8 *) surface->pixels + (size_t) j * surface->pitch, &src[(size_t) j * w], (size_t) cw * 4);
}

void screen_background(uint8 *screen)
{
	if (screen && SCRN_W > 0 && SCRN_H > 0)
		memset(screen, palette_byte(4), (size_t) SCRN_W * SCRN_H * 4);
}
