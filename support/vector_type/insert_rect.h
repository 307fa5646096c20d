// insert_rect.h: rectangles that drawn text reserves for controls.
// A run of spacer characters (U+E010..U+E030, glyphs with a width and no lines)
// leaves a gap in the text; a marker U+E0100 + n right after the run records
// the gap's screen rectangle as insert rect n. After drawing the text the
// caller asks for rect n in world coordinates and draws its control there:
//
//	reset_insert_rect_array();
//	draw_string_bestfit(font, label, ...);	// label holds U+E01C U+E0100 where the field goes
//	rect_t r = insert_rect_change_height(get_insert_rect_zc(0, zc), -3., 9.);
//
// The mouse's per-frame step resets every entry to unknown (all bytes 0xFF,
// every coordinate NaN). GUI thread only.
#pragma once
#include "support/general/xyz.h"
#include "support/geometry/rect.h"
#include "support/graphics/view.h"

#define INSERT_RECT_MARKER 0xE0100	// U+E0100 + n reports insert rect n
#define INSERT_RECT_COUNT 240		// markers U+E0100..U+E01EF

extern rect_t *rect_insert;	// screen pixels, index = rect number; NULL until the first report
extern int insert_rect_alloc;	// entries of rect_insert

int is_insert_rect_spacer(uint32_t cp);	// U+E010..U+E030
int is_insert_rect_marker(uint32_t cp);	// U+E0100..U+E01EF

// Reads the spacers after the spacer cp in following, moving *pen by their
// widths (leftwards for direction < 0), and reports the run's rect when a
// marker ends it. Returns the bytes of following consumed.
int parse_insert_rect_charseq(xy_t *pen, int direction, uint32_t cp, const char *following, double pos_x, double pos_y, double scale);
// Sets entry n to (x, y)..(x + w, y + h), or (x - w, y)..(x, y + h) in right-to-left text, growing the array
void report_insert_rect_pos(int direction, int n, double x, double y, double w, double h);
void reset_insert_rect_array();	// every entry unknown
rect_t get_insert_rect_zc(int n, zoom_t zc);	// entry n in world coordinates; all NaN when unknown or out of range
// r with its y range set to a..b glyph units above its bottom (r's height being the 6-unit cap height)
rect_t insert_rect_change_height(rect_t r, double a, double b);
