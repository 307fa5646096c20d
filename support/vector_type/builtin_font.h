// builtin_font.h: the program's built-in vector font, a zlib-compressed file
// bundle kept in constant data (made by tools/ from the glyph files there).
// vector_font_load_from_header() builds the global font from it.
#pragma once
#include <cstddef>

extern const unsigned char builtin_font_zball[];
extern const size_t builtin_font_zball_size;
