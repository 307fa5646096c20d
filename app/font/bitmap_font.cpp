// bitmap_font.cpp: loading, measuring and drawing the panel's bitmap fonts.
// See bitmap_font.h. A character c of 32..255 uses glyph c - 32; bytes below
// 32 count as the space for their width and draw nothing.
#include "app/font/bitmap_font.h"
#include "app/graphics/image_state.h"
#include "app/graphics/picture_bytes.h"
#include "app/graphics/window_screen.h"
#include "support/general/wrappers.h"
#include "support/text/unicode.h"
#include "support/text/unicode_data.h"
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

// Text comes as UTF-8 (every text of the program is), and the sheet holds
// the characters 32..255 of ISO 8859-1. A character past them is drawn with
// what the sheet has: a letter with a mark as its letter (the decomposition
// of the Unicode data, "ő" as "o"), a ligature or a typographic sign spelled
// with its plain letters ("œ" as "oe", "“" as '"'); a combining mark or a
// format character takes no room; anything else (CJK, say) is a box as wide
// as a letter, so that the reader sees a character is there. A byte that
// begins no UTF-8 sequence is taken as a Latin-1 character, as it was.
namespace {

enum { ITEM_END = -1, ITEM_BOX = -2, ITEM_WIDE_BOX = -3, ITEM_CONTROL = -4 };

struct spelled_t { uint32_t cp; const char *letters; };
const spelled_t spelled[] = {
	{0x0110, "D"}, {0x0111, "d"}, {0x0126, "H"}, {0x0127, "h"}, {0x0131, "i"}, {0x0132, "IJ"}, {0x0133, "ij"},
	{0x0141, "L"}, {0x0142, "l"}, {0x0152, "OE"}, {0x0153, "oe"}, {0x0166, "T"}, {0x0167, "t"},
	{0x2010, "-"}, {0x2011, "-"}, {0x2012, "-"}, {0x2013, "-"}, {0x2014, "-"}, {0x2015, "-"},
	{0x2018, "'"}, {0x2019, "'"}, {0x201A, ","}, {0x201B, "'"}, {0x201C, "\""}, {0x201D, "\""}, {0x201E, "\""},
	{0x2020, "+"}, {0x2022, "\xB7"}, {0x2026, "..."}, {0x2032, "'"}, {0x2033, "\""},
	{0x2039, "<"}, {0x203A, ">"}, {0x20AC, "EUR"}, {0x2122, "TM"}, {0x2212, "-"},
	{0xFB00, "ff"}, {0xFB01, "fi"}, {0xFB02, "fl"}, {0xFB03, "ffi"}, {0xFB04, "ffl"}, {0xFFFD, "?"},
};

// Where the characters of a text stand in the sheet, one after the other
struct glyph_reader_t {
	const char *s;		// the text still to read
	char sub[8];		// the letters a character is spelled with, NUL-terminated
	int sub_pos;
};

// a character below 32 counts as the space for its width and draws nothing
int glyph_of_byte(uint8 c)
{
	return c >= 32 ? c - 32 : ITEM_CONTROL;
}

// The sheet's letters for cp (>= 256) into out; ITEM_END when it has none,
// 0 for a character that takes no room, else the count of letters
int letters_of(uint32_t cp, char *out)
{
	for (const spelled_t &e : spelled)
		if (e.cp == cp)
		{
			snprintf(out, 8, "%s", e.letters);
			return (int) strlen(out);
		}
	unicode_data_t d = get_unicode_data(cp);
	if (d.codepoint == 0)
		return ITEM_END;	// not in the data: no decomposition, no category
	if (d.category == uccat_Mn || d.category == uccat_Me || d.category == uccat_Cf)
		return 0;
	// a letter and its mark, or a compatibility form of up to two letters
	// (the ligature "ﬁ", the fullwidth "Ａ"); a base past 255 decomposes again
	for (int depth = 0; depth < 4 && d.decomp_type != decomp_none && d.decomp[0] > 0; depth++)
	{
		uint32_t a = (uint32_t) d.decomp[0], b = (uint32_t) d.decomp[1];
		if (a >= 32 && a < 256)
		{
			int n = 0;
			out[n++] = (char) a;
			if (d.decomp_type != decomp_canonical && b >= 32 && b < 128)
				out[n++] = (char) b;
			out[n] = 0;
			return n;
		}
		d = get_unicode_data(a);
		if (d.codepoint == 0)
			break;
	}
	return ITEM_END;
}

// East Asian wide characters get a box as wide as two letters
int is_wide(uint32_t cp)
{
	return (cp >= 0x1100 && cp <= 0x115F) || (cp >= 0x2E80 && cp <= 0xA4CF) || (cp >= 0xAC00 && cp <= 0xD7A3) ||
		(cp >= 0xF900 && cp <= 0xFAFF) || (cp >= 0xFE30 && cp <= 0xFE4F) || (cp >= 0xFF00 && cp <= 0xFF60) ||
		(cp >= 0xFFE0 && cp <= 0xFFE6) || (cp >= 0x1F300 && cp <= 0x1F64F) || (cp >= 0x20000 && cp <= 0x3FFFD);
}

// The next glyph of the text (0..223), a box, or ITEM_END at its end
int next_glyph(glyph_reader_t *r)
{
	for (;;)
	{
		if (r->sub[r->sub_pos])
			return glyph_of_byte((uint8) r->sub[r->sub_pos++]);
		if (r->s == NULL || *r->s == 0)
			return ITEM_END;
		int n = utf8_char_size(r->s);
		if (n <= 1)
			return glyph_of_byte((uint8) *r->s++);	// ASCII, or a byte of no UTF-8: Latin-1
		size_t i = 0;
		int32_t cp = utf8_to_unicode32(r->s, &i);
		if (cp < 0)
			return glyph_of_byte((uint8) *r->s++);
		r->s += n;
		if (cp < 256)
			return glyph_of_byte((uint8) cp);
		r->sub_pos = 0;
		int got = letters_of((uint32_t) cp, r->sub);
		if (got == 0)
			continue;
		if (got < 0)
		{
			r->sub[0] = 0;
			return is_wide((uint32_t) cp) ? ITEM_WIDE_BOX : ITEM_BOX;
		}
	}
}

glyph_reader_t read_glyphs(const char *s)
{
	glyph_reader_t r = {};
	r.s = s;
	return r;
}

// The advance of an item before the spacing: a glyph's width, the space's for
// a control character; a box that of "n", or of "M" twice less a spacing for a wide one
int box_advance(const bitmap_font_t *font, int item)
{
	if (item >= 0)
		return font->glyph_width[item];
	if (item == ITEM_CONTROL)
		return font->glyph_width[0];
	int n = font->glyph_width['n' - 32], m = font->glyph_width['M' - 32];
	return item == ITEM_WIDE_BOX ? 2 * m + font->spacing : n;
}

}

int text_width(const char *s, bitmap_font_t font)
{
	if (font.glyph_count < FONT_GLYPH_COUNT || s == NULL)
		return 0;
	int sp = font.spacing;
	int w = sp / 2 - font.left_bearing[0];
	glyph_reader_t r = read_glyphs(s);
	for (int g; (g = next_glyph(&r)) != ITEM_END;)
		w += sp + box_advance(&font, g);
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

size_t text_fit_bytes(const char *s, int width, bitmap_font_t font)
{
	if (s == NULL)
		return 0;
	size_t len = strlen(s);
	if (font.glyph_count < FONT_GLYPH_COUNT || text_width(s, font) <= width)
		return len;
	// text_width summed glyph by glyph; a character made of several glyphs
	// (a letter and its mark) is kept whole or not at all
	const int sp = font.spacing;
	int w = sp / 2 - font.left_bearing[0];
	size_t fit = 0;
	glyph_reader_t r = read_glyphs(s);
	for (int g; (g = next_glyph(&r)) != ITEM_END;)
	{
		w += sp + box_advance(&font, g);
		if (w - sp + 3 > width)
			break;
		if (r.sub[r.sub_pos] == 0)
			fit = (size_t) (r.s - s);
	}
	return fit;
}

int text_slot_left(const text_slot_t *slot)
{
	if (slot == NULL || slot->font == NULL)
		return 0;
	if (slot->font->glyph_count < FONT_GLYPH_COUNT)
		return slot->x;	// an empty font draws nothing, and has no bearings
	return text_left(slot->text ? slot->text : "", slot->x, slot->flags, slot->font);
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

// The rows of the cell that "H" inks: a box stands from its top to its foot
static void box_rows(const bitmap_font_t *font, int *top, int *bottom)
{
	const int w = font->w, h = font->h;
	const uint8 *cell = &font->sheet[(size_t) ('H' - 32) * h * w];
	*top = -1;
	*bottom = -1;
	for (int i = 0; i < h; i++)
		for (int j = 0; j < w; j++)
			if (cell[i * w + j] != 255)
			{
				if (*top < 0)
					*top = i;
				*bottom = i;
				break;
			}
	if (*top < 0)
	{
		*top = h / 4;
		*bottom = h * 3 / 4;
	}
}

// Every inked pixel of the cells of s, the pen starting at (x, y), clipped to
// the fb_w x fb_h buffer
static void draw_cells(const char *s, int x, int y, bitmap_font_t *font, uint8 *fb, int fb_w, int fb_h, ink_func_t ink, const uint8 *colour)
{
	const int w = font->w, h = font->h;
	const int i0 = y < 0 ? -y : 0, i1 = fb_h - y < h ? fb_h - y : h;
	glyph_reader_t r = read_glyphs(s);
	for (int g; (g = next_glyph(&r)) != ITEM_END;)
	{
		if (g == ITEM_BOX || g == ITEM_WIDE_BOX)
		{
			// the outline of a box over the room the pen moves by (the advance
			// with the spacing), less a column each side, from cap height to the foot
			int adv = box_advance(font, g), top, bottom;
			box_rows(font, &top, &bottom);
			int left = x + font->left_bearing['n' - 32] + 1, right = left + adv + font->spacing - 3;
			if (right < left + 2)
				right = left + 2;	// seen, in a font whose letters overlap that much
			for (int i = top; i <= bottom; i++)
				for (int j = left; j <= right; j++)
				{
					int edge = i == top || i == bottom || j == left || j == right;
					if (edge && y + i >= 0 && y + i < fb_h && j >= 0 && j < fb_w)
						ink(&fb[((size_t) (y + i) * fb_w + j) * 4], 64, colour);
				}
			x += font->spacing + adv;
			continue;
		}
		if (g >= 0 && i0 < i1 && x < fb_w && x + w > 0)
		{
			const int j0 = x < 0 ? -x : 0, j1 = fb_w - x < w ? fb_w - x : w;
			const uint8 *cell = &font->sheet[(size_t) g * h * w];
			for (int i = i0; i < i1; i++)
			{
				uint8 *row = &fb[(size_t) (y + i) * fb_w * 4];
				for (int j = j0; j < j1; j++)
				{
					int v = cell[i * w + j];
					if (v != 255)
						ink(&row[(size_t) (x + j) * 4], v, colour);
				}
			}
		}
		x += font->spacing + box_advance(font, g);
	}
}

void draw_text_at(uint8 *fb, int fb_w, int fb_h, const char *s, int x, int y, bitmap_font_t *font, const uint8 *colour)
{
	if (fb == NULL || s == NULL || font->glyph_count < FONT_GLYPH_COUNT)
		return;
	draw_cells(s, x + font->spacing / 2 - font->left_bearing[0], y, font, fb, fb_w, fb_h, ink_normal, colour);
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
	draw_cells(slot->drawn_text, x, slot->drawn_y, slot->font, fb, SCRN_W, SCRN_H, ink_erase, background);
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
		draw_cells(slot->text, x, slot->y, slot->font, fb, SCRN_W, SCRN_H, greyed ? ink_greyed : ink_normal, colour);
	}
	record_drawn(slot);
}
