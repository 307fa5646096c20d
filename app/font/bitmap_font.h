// bitmap_font.h: the proportional bitmap fonts of the control panel, drawn
// straight into the window's 32-bit screen buffer.
// A font is two grey pictures of the same size: a sheet of 224 glyph cells
// stacked vertically for the characters 32..255 (ISO 8859-1), and a limits
// sheet in the same layout whose ink marks each glyph's extent, from which the
// left bearings and widths are measured at load time.
// Texts are UTF-8. A character past 255 is drawn with what the sheet has: a
// letter with a mark as its letter ("ő" as "o"), a ligature or typographic
// sign with its plain letters ("œ" as "oe"); a combining mark takes no room;
// any other (CJK) is an outlined box, twice as wide for a wide character. A
// byte that begins no UTF-8 sequence is the Latin-1 character it codes.
//
//	font_load(&futura12, "gfx/font/font12.png", "gfx/font/font12_limits.png", -5);
//	text_slot_t t = {&futura12, 10, 20, text_buf, drawn_buf, TEXT_LEFT};
//	blit_text(&t, sfb0, 0, 1, 0);		// palette colour 0, erase the old ink first
//	int w = text_width("Play", futura24);
//
// A sheet that is missing, whose height is not 224 cells, or that does not
// match its limits sheet leaves an empty font (glyph_count 0, no pixels): it
// is reported once when loaded, measures 0 and draws nothing. Drawing is
// clipped to the window (SCRN_W x SCRN_H pixels, 4 bytes each) and takes its
// colours from the palette picture (pixel i = colour index i; pixel 1's first
// byte is the background grey used by erase_text). Main thread only.
#pragma once
#include "support/general/int_types.h"

#define FONT_GLYPH_COUNT 224	// cells for the characters 32..255

struct bitmap_font_t {
	int w;			// width of a glyph cell (the sheet's width)
	int h;			// height of a glyph cell (the sheet's height / 224)
	int glyph_count;	// 224, or 0 for an empty font
	int spacing;		// added to every advance (negative: cells overlap)
	uint8 *sheet;		// w x (h x 224) grey bytes, 255 = no ink, 0 = full ink; glyph g from row g x h
	uint8 *limits;		// metrics sheet, same layout
	int16 *left_bearing;	// 224 left bearings, columns from the cell's left edge
	int16 *glyph_width;	// 224 advance widths before the spacing
};

// Text slot flags
#define TEXT_LEFT	0x02	// x is the left edge
#define TEXT_ERASE	0x04	// erase the previously drawn text before drawing
#define TEXT_RIGHT	0x10	// x is the right edge; with neither, centred on x

#define TEXT_SLOT_LEN 2048	// bytes of each of a slot's two text buffers

// One text drawn in a bitmap font at a place of the window, remembering what
// was drawn last so that it can be redrawn only when it changed and its old
// ink erased. The text buffers are owned by whoever builds the slot.
struct text_slot_t {
	bitmap_font_t *font;	// NULL = slot not drawn
	int x, y;		// anchor: horizontal per flags; y is the top of the glyph cells
	char *text;		// the text to show, TEXT_SLOT_LEN bytes
	char *drawn_text;	// the text drawn last, TEXT_SLOT_LEN bytes (or NULL)
	int flags;		// TEXT_LEFT, TEXT_RIGHT, TEXT_ERASE
	int drawn_x, drawn_y;	// position drawn last
	int dirty;		// 1 = draw again even if text and position did not change
};

// The three sizes loaded at start-up
extern bitmap_font_t futura12, futura16, futura24;

// Zeroes font (free a loaded one with font_free first), loads both sheets as
// grey, measures the metrics; returns font. On any failure a message is
// printed and font is left empty.
bitmap_font_t *font_load(bitmap_font_t *font, const char *sheet_path, const char *limits_path, int spacing);
void font_free(bitmap_font_t *font);	// frees the sheets and tables and zeroes the record

int text_width(const char *s, bitmap_font_t font);	// pixel width of s as blit_text draws it; 0 for an empty font
// The bytes of s whose text_width is at most width, cut between two
// characters (never inside a UTF-8 sequence); strlen(s) when all of it fits
// or the font is empty
size_t text_fit_bytes(const char *s, int width, bitmap_font_t font);
int text_slot_left(const text_slot_t *slot);	// the left edge of the slot's text as blit_text draws it
// Draws the slot's text at its place in the colour of palette pixel
// colour_index; erase_first with TEXT_ERASE erases the old text first; greyed
// draws at half strength. Then the slot records what it shows: drawn_text,
// drawn_x, drawn_y take the text and place, and dirty is cleared.
void blit_text(text_slot_t *slot, uint8 *fb, int colour_index, int erase_first, int greyed);
// Paints the background grey over the ink of the slot's drawn_text at (drawn_x, drawn_y)
void erase_text(text_slot_t *slot, uint8 *fb);
// s drawn in colour (3 bytes) into a buffer of fb_w x fb_h 32-bit pixels, the
// pen's left edge at x and the cells' top at y, clipped to the buffer (the
// in-window menus' labels)
void draw_text_at(uint8 *fb, int fb_w, int fb_h, const char *s, int x, int y, bitmap_font_t *font, const uint8 *colour);
