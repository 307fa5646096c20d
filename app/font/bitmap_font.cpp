// bitmap_font.cpp: loading, measuring and drawing the panel's bitmap fonts.
// See bitmap_font.h. A character c uses glyph c - 32; bytes below 32 count as
// the space for their width and draw nothing.
#include "app/font/bitmap_font.h"
#include "app/graphics/image_state.h"
#include "app/graphics/picture_bytes.h"
#include "app/graphics/window_screen.h"
#include "support/general/wrappers.h"
#include <cstdio>
#include <cstdlib>
#include <cstring>

bitmap_font_t futura12 = {}, futura16 = {}, futura24 = {};

// A limits column counts as inked once the ink (255 - value) summed over the
// columns scanned so far reaches this, so a faint stray pixel is not an edge
#define FONT_INK_THRESHOLD 8
// Width given to a glyph whose limits show no extent
#define FONT_EMPTY_WIDTH 16

void font_free(bitmap_font_t *font)
{
	free(font->sheet);
	free(font->limits);
	free(font->left_bearing);
	free(font->glyph_width);
	memset(font, 0, sizeof *font);
}

// Column of the cell where the ink summed from column `start` in steps of
// `step` first reaches the threshold, -1 when it never does
static int find_ink_column(const uint8 *cell, int w, int h, int start, int step)
{
	int sum = 0;
	for (int j = start; j >= 0 && j < w; j += step)
	{
		for (int i = 0; i < h; i++)
			sum += 255 - cell[(size_t) i * w + j];
		if (sum >= FONT_INK_THRESHOLD)
			return j;
	}
	return -1;
}

static void measure_glyphs(bitmap_font_t *font)
{
	for (int g = 0; g < FONT_GLYPH_COUNT; g++)
	{
		const uint8 *cell = &font->limits[(size_t) g * font->h * font->w];
		int left = find_ink_column(cell, font->w, font->h, 0, 1);
		int right = find_ink_column(cell, font->w, font->h, font->w - 1, -1);
		font->left_bearing[g] = left < 0 ? 0 : left;
		font->glyph_width[g] = right < 0 ? 0 : right - font->left_bearing[g];
		if (font->glyph_width[g] == 0)
			font->glyph_width[g] = FONT_EMPTY_WIDTH;
	}
}

bitmap_font_t *font_load(bitmap_font_t *font, const char *sheet_path, const char *limits_path, int spacing)
{
	memset(font, 0, sizeof *font);
	int sw, sh, lw, lh;
	uint8 *sheet = load_image_mv(sheet_path, &sw, &sh, 1);
	uint8 *limits = load_image_mv(limits_path, &lw, &lh, 1);
	const char *fault = NULL;
	if (sheet == NULL || limits == NULL)
		fault = "a sheet could not be read";
	else if (sh % FONT_GLYPH_COUNT != 0)
		fault = "the glyph sheet's height is not a whole number of 224 cells";
	else if (lw != sw || lh != sh)
		fault = "the limits sheet's size differs from the glyph sheet's";
	// a cell must be at least 2 columns wide for a glyph to have a width,
	// and bearings and widths are 16-bit
	else if (sw < 2 || sw > 32767)
		fault = "the glyph sheet's width is not that of a glyph cell";
	if (fault)
	{
		wrfprintf(stderr, "font_load(): %s (%s %dx%d, %s %dx%d); the font is left empty\n", fault,
			sheet_path, sheet ? sw : 0, sheet ? sh : 0, limits_path, limits ? lw : 0, limits ? lh : 0);
		free(sheet);
		free(limits);
		return font;
	}
	font->w = sw;
	font->h = sh / FONT_GLYPH_COUNT;
	font->glyph_count = FONT_GLYPH_COUNT;
	font->spacing = spacing;
	font->sheet = sheet;
	font->limits = limits;
	font->left_bearing = (int16 *) calloc(FONT_GLYPH_COUNT, sizeof(int16));
	font->glyph_width = (int16 *) calloc(FONT_GLYPH_COUNT, sizeof(int16));
	if (font->left_bearing == NULL || font->glyph_width == NULL)
	{
		wrfprintf(stderr, "font_load(): out of memory for %s; the font is left empty\n", sheet_path);
		font_free(font);
		return font;
	}
	measure_glyphs(font);
	return font;
}

// Glyph of a byte: the space for anything outside 32..255
static int glyph_of(char c)
{
	int g = (uint8) c - 32;
	return g >= 0 && g < FONT_GLYPH_COUNT ? g : 0;
}

static int glyph_drawn(char c)
{
	return (uint8) c >= 32;
}

int text_width(const char *s, bitmap_font_t font)
{
	if (font.glyph_count < FONT_GLYPH_COUNT || s == NULL)
		return 0;
	int sp = font.spacing;
	int w = sp / 2 - font.left_bearing[0];
	for (; *s; s++)
		w += sp + font.glyph_width[glyph_of(*s)];
	return w - sp + 3;
}

// Left edge of a text's pen for an anchor per the slot flags
static int text_left(const char *s, int x, int flags, bitmap_font_t *font)
{
	if ((flags & (TEXT_LEFT | TEXT_RIGHT)) == 0)
		x -= text_width(s, *font) / 2;
	if (flags & TEXT_RIGHT)
		x -= text_width(s, *font);
	return x + font->spacing / 2 - font->left_bearing[0];
}

// What a cell pixel does to the frame buffer: the ink of sheet value v
// (never 255) over the pixel p
typedef void (*ink_func_t)(uint8 *p, int v, const uint8 *colour);

static void ink_normal(uint8 *p, int v, const uint8 *colour)
{
	for (int k = 0; k < 3; k++)
		p[k] = (255 - v) * colour[k] / 256 + p[k] * v / 256;
}

// the same blend at half strength
static void ink_greyed(uint8 *p, int v, const uint8 *colour)
{
	int l = v / 2, k = 127 - l;
	if (k == 0)
		return;
	for (int b = 0; b < 3; b++)
		p[b] = k * colour[b] / 256 + p[b] * (l + 128) / 256;
}

// colour is the background grey in all three bytes
static void ink_erase(uint8 *p, int, const uint8 *colour)
{
	p[0] = p[1] = p[2] = colour[0];
}

// Every inked pixel of the cells of s, the pen starting at (x, y), clipped to
// the window
static void draw_cells(const char *s, int x, int y, bitmap_font_t *font, uint8 *fb, ink_func_t ink, const uint8 *colour)
{
	const int w = font->w, h = font->h;
	const int i0 = y < 0 ? -y : 0, i1 = SCRN_H - y < h ? SCRN_H - y : h;
	for (; *s; s++)
	{
		int g = glyph_of(*s);
		if (glyph_drawn(*s) && i0 < i1 && x < SCRN_W && x + w > 0)
		{
			const int j0 = x < 0 ? -x : 0, j1 = SCRN_W - x < w ? SCRN_W - x : w;
			const uint8 *cell = &font->sheet[(size_t) g * h * w];
			for (int i = i0; i < i1; i++)
			{
				uint8 *row = &fb[(size_t) (y + i) * SCRN_W * 4];
				for (int j = j0; j < j1; j++)
				{
					int v = cell[i * w + j];
					if (v != 255)
						ink(&row[(size_t) (x + j) * 4], v, colour);
				}
			}
		}
		x += font->spacing + font->glyph_width[g];
	}
}

// Palette pixel i's first three bytes, black when the palette has no such pixel
static void palette_colour(int i, uint8 *colour)
{
	colour[0] = colour[1] = colour[2] = 0;
	if (palette.pic && i >= 0 && i < palette.pic_w * palette.pic_h)
		memcpy(colour, &palette.pic[(size_t) i * 4], 3);
}

static int slot_drawable(text_slot_t *slot, uint8 *fb)
{
	return slot && fb && slot->font && slot->font->glyph_count == FONT_GLYPH_COUNT && SCRN_W > 0 && SCRN_H > 0;
}

void erase_text(text_slot_t *slot, uint8 *fb)
{
	if (!slot_drawable(slot, fb) || slot->drawn_text == NULL || slot->drawn_text[0] == 0)
		return;
	uint8 background[3];
	palette_colour(1, background);
	int x = text_left(slot->drawn_text, slot->drawn_x, slot->flags, slot->font);
	draw_cells(slot->drawn_text, x, slot->drawn_y, slot->font, fb, ink_erase, background);
}

// The slot remembers what it shows, so that the next erase finds its ink
static void record_drawn(text_slot_t *slot)
{
	if (slot->drawn_text && slot->drawn_text != slot->text)
		snprintf(slot->drawn_text, TEXT_SLOT_LEN, "%s", slot->text ? slot->text : "");
	slot->drawn_x = slot->x;
	slot->drawn_y = slot->y;
	slot->dirty = 0;
}

void blit_text(text_slot_t *slot, uint8 *fb, int colour_index, int erase_first, int greyed)
{
	if (!slot_drawable(slot, fb))
		return;
	uint8 colour[3];
	palette_colour(colour_index, colour);
	if (erase_first && (slot->flags & TEXT_ERASE))
		erase_text(slot, fb);
	if (slot->text && slot->text[0])
	{
		int x = text_left(slot->text, slot->x, slot->flags, slot->font);
		draw_cells(slot->text, x, slot->y, slot->font, fb, greyed ? ink_greyed : ink_normal, colour);
	}
	record_drawn(slot);
}
