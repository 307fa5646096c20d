// glyph_language.h: the parser of glyph texts, the line commands that define
// a glyph of the vector font. A glyph names points (p1 x y, rect, circle,
// curveseg, mirror), joins them (lines p1 p2 to p5), transforms what it made
// (scale, move, rotate, shearX, shearY, optionally "all", "last" or "loc"),
// copies other glyphs or their subglyph blocks (copy 'A', copy 20AA A) and sets
// its bounds (bounds, vbounds, clear_bounds). Numbers are dozenal fractions
// (1;6 = 1.5); angles are twelfths of a turn, clockwise, 0 = up.
//
//	glyph_parse_state_t *s = calloc(1, sizeof *s);
//	process_glyphdata(font, letter, s);
//	make_glyph_vobj(letter, s);	// letter->obj, bounds and width
//
// Limits: 400 name slots, points and lines per glyph; a text line is read up
// to 127 characters. Whatever exceeds them (or a copy chain deeper than
// GLYPH_MAX_COPY_DEPTH, as a cycle of copies would, or more text lines than
// GLYPH_MAX_BUILD_LINES) is left out, never written outside the arrays, and
// each of these is reported once per glyph.
#pragma once
#include "support/vector_type/vector_font.h"

#define GLYPH_MAX_COPY_DEPTH 16	// copies within copies; deeper ones copy nothing
// Text lines read to build one glyph, its copies included (the built-in glyphs
// read at most a few dozen): copies of copies multiply, and a glyph that would
// read more is reported once and left as built so far
#define GLYPH_MAX_BUILD_LINES 4096

void process_glyphdata(vector_font_t *font, letter_t *l, glyph_parse_state_t *s);	// resets the state and the letter's counters, then parses
// Interprets the lines of text in subglyph block subglyph (0 = outside any block)
void process_glyphdata_core(vector_font_t *font, letter_t *l, const char *text, glyph_parse_state_t *s, int subglyph);
void make_glyph_vobj(letter_t *l, glyph_parse_state_t *s);	// replaces l->obj; sets the bounds and width

// One parser per command, on one line of text
void font_parse_p_line(const char *line, glyph_parse_state_t *s, letter_t *l);
void font_parse_curveseg_line(const char *line, glyph_parse_state_t *s, letter_t *l);
void font_parse_rect_line(const char *line, glyph_parse_state_t *s, letter_t *l);
void font_parse_circle_line(const char *line, glyph_parse_state_t *s, letter_t *l);
void font_parse_mirror_line(const char *line, glyph_parse_state_t *s, letter_t *l);
void font_parse_lines_line(const char *line, glyph_parse_state_t *s, letter_t *l);
void font_add_line(int first_name, int second_name, int32_t *line_start, int32_t *line_end, letter_t *l);	// names without the offset
void font_parse_bounds_line(const char *line, glyph_parse_state_t *s, letter_t *l);
void font_parse_vbounds_line(const char *line, glyph_parse_state_t *s, letter_t *l);
// scale, move, rotate, shearX or shearY (the line's first word) of the points from
// a start index on: entry_start without a start word or "loc" (the current name
// offset), last_start with "last", 0 with "all"
void font_parse_transform_line(const char *line, glyph_parse_state_t *s, letter_t *l, int entry_start, int last_start);
