// text_caret.h: the caret, the selection and click placement of the focused
// text edit, drawn while its string is drawn.
// draw_string_full (draw_string.h) calls cursor_processing for every character
// of a string that lies inside cur_textedit's string, and once more after the
// last one (codepoint 0). Here the selection gets its boxes, the caret is
// drawn and its position recorded (cursor_pos, glyph units from the string's
// origin), a pending click (click_flag) moves the cursor to the nearest
// character of the clicked line, and the characters nearest to the caret on
// the lines above and below become up_target and down_target.
//
// The selection range, the three closest distances and the caret's pulse are
// process-wide: only the GUI thread draws the focused edit.
#pragma once
#include <cstdint>
#include "support/general/xyz.h"
#include "support/graphics/raster.h"
#include "support/vector_type/vector_font.h"

extern lrgb_t text_sel_col;	// selection colour; a dark blue is put there when it is still zero at first use

// The best distances of one drawing pass: click, line above, line below.
// draw_string_full resets them to FLT_MAX at depth 0.
enum { text_closest_click, text_closest_up, text_closest_down, text_closest_count };
extern double text_closest[text_closest_count];
void reset_text_closest(double *closest);

// index: byte position of cp in string; cursor_offset: the cursor's byte
// position relative to string; (dx, dy): the click in pen coordinates;
// nested: cp starts a run of the other direction, which draws its own boxes
void cursor_processing(vector_font_t *font, const char *string, uint32_t cp, int index, int cursor_offset, int depth, xy_t pos, xy_t pen,
	double scale, double dx, double dy, double thickness, int mode, int direction, int nested, double *closest);
// The caret at pen point (x, y): two strokes above and below the middle of the
// capitals whose gap pulses open and shut; green in left-to-right text, orange-red otherwise
void draw_textedit_cursor(int direction, double x, double y, double scale, double thickness);
// The caret's pulse, advanced by each draw (GUI thread): phase in [0, 1), 0
// the closed bar and 0.5 the widest gap; last_ms the wall clock at the last draw
struct caret_pulse_t
{
	double phase;
	uint32_t last_ms;
	int started;	// 0 until the first draw, which doesn't advance the phase
};
extern caret_pulse_t caret_pulse;
// When (x, y) is on the line of the target (within 5 units) and nearer than
// *closest horizontally: *closest becomes the distance and *out index
void check_closest_cursor(double *closest, int index, int *out, double x, double y, double scale, double target_x, double target_y);
