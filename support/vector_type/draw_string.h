// draw_string.h: drawing and measuring UTF-8 strings with the vector font.
// Positions are window pixels (y down): pos is the baseline point where the
// first line starts, the pen an offset from it, scale the pixels per glyph
// unit (cap height 6, line height 10, letter spacing 1.5). Text too small to
// read (scale below threshold, 0.2 for every caller) is drawn as one line per
// word; below min_scale (0.01) nothing is drawn at all.
//
//	draw_string(font, "Gain", make_grey_l(1.), ALIG_CENTER, NULL, pos, 2., 1., drawing_thickness);
//	double w = calc_strwidth(font, "Gain", 0, 2.);	// its width in pixels
//
// In-band codepoints: U+E001..U+E009 switch the colour of what follows (see
// TEXT_COLOUR_*); U+E010..U+E030 are spacers whose run, ended by U+E0100 + n,
// reports insert rect n (insert_rect.h). Right-to-left letters form nested
// runs drawn leftwards (text/unicode_bidi.h), Arabic letters take their
// contextual forms. The string of the focused text edit (cur_textedit) also
// gets its selection, caret and click placement (text_caret.h).
// GUI thread only: glyphs are built into the font on first use.
#pragma once
#include <cstdint>
#include "support/general/xyz.h"
#include "support/graphics/raster.h"
#include "support/vector_type/vector_font.h"

// Text flags (mode): bits 0-1 alignment, bits 2-3 spacing, bit 4 box placement
#define ALIG_LEFT	0	// the start side of the writing direction
#define ALIG_CENTER	1
#define ALIG_RIGHT	2	// the end side of the writing direction
#define MONOSPACE	4	// every character in a 5.5-unit cell, centred in it
#define MONODIGITS	8	// only the digits 0-9 monospaced (tabular figures)
#define MONOADVANCE	12	// every character advances 5.5 units, placed as in proportional text
#define ALIG_TOP	16	// box fitting (fit_string.h): the first line at the top of the box

#define TEXT_MONO_ADVANCE	5.5	// glyph units
#define TEXT_LINE_HEIGHT	10.
#define TEXT_TAB_STOP		44.
#define TEXT_LETTER_SPACING	1.5

// The colour that an in-band code U+E001..U+E009 selects; other codepoints give 0 with *found 0
lrgb_t text_colour_code(uint32_t cp, int *found);
int is_text_colour_code(uint32_t cp);

// Drawing. direction: 2 left to right, -2 right to left, 1 a number run inside
// right-to-left text; depth 0 for callers; reserved is handed on, never read.
void draw_string_full(vector_font_t *font, const char *string, lrgb_t colour, int mode, int len, int direction, xy_t pos, xy_t pen,
	double scale, double intensity, double thickness, double threshold, double min_scale, int depth, void *reserved);
void draw_string(vector_font_t *font, const char *string, lrgb_t colour, int mode, void *reserved, xy_t pos, double scale, double intensity, double thickness);
void draw_string_len(vector_font_t *font, const char *string, lrgb_t colour, int mode, int len, void *reserved, xy_t pos, double scale, double intensity, double thickness);
// printf-formatted text at world point (x, y) of the thread's view, scale in world units
void print_to_screen(lrgb_t colour, int mode, const char *format, double x, double y, double scale, double intensity, ...) __attribute__((format(printf, 3, 8)));

// One codepoint at pos + pen; 1 when something was drawn
int draw_vector_char(vector_font_t *font, uint32_t cp, lrgb_t colour, int mode, int direction, xy_t pos, xy_t pen, double scale, double thickness);
// A base character with the combining marks after it, or a spacer run with its
// report; returns the bytes of following consumed
int draw_vector_char_lookahead(vector_font_t *font, uint32_t cp, const char *following, xy_t *pen, lrgb_t colour, int mode,
	double pos_x, double pos_y, double scale, double thickness, int direction);
// A grey square for a codepoint that only has CJK decomposition data; 1 when drawn
int draw_cjkdec_glyph(vector_font_t *font, uint32_t cp, double x, double y, double scale, double thickness);

// Measuring, in pixels at scale
double glyph_width(vector_font_t *font, uint32_t cp, int mode, double pen_x, double scale);	// advance; tabs go to the next stop from pen_x
double letter_width(vector_font_t *font, uint32_t cp, int mode, double pen_x, double scale);	// glyph_width, 0 for marks, 7.5 units for wide forms
double calc_strwidth_len(vector_font_t *font, const char *string, int mode, int len, double scale);	// len < 0: all
double calc_strwidth(vector_font_t *font, const char *string, int mode, double scale);
// Width up to the first newline; *index (when given) moves past that line and the newlines after it
double calc_strwidth_firstline(vector_font_t *font, const char *string, int mode, int len, int *index, double scale);
