// fallback_font.h: a small vector font compiled into the program, in the
// glyph block file form (header lines "glyph 'A'" or "glyph 2610", then the
// glyph's lines). Used when a font index cannot be read.
#pragma once

extern const char *const fallback_font_lines[];
extern const int fallback_font_line_count;
