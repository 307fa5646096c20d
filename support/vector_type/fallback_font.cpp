/*
 * Supplies the glyph lines that make_fallback_font feeds to the block parser.
 */
#include "support/vector_type/fallback_font.h"

const char *const fallback_font_lines[] = {
	"glyph ' '",
	"\tbounds 0 3",
	"",
};
const int fallback_font_line_count = sizeof(fallback_font_lines) / sizeof(fallback_font_lines[0]);
