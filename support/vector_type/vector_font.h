// vector_font.h: the vector font model. Every glyph is a small set of straight
// segments described by a text in the glyph description language
// (glyph_language.h) and turned into a vector object (graphics/vobj.h) the first
// time it is needed.
//
//	letter_t *l = get_dominant_letter(font, cp, &small_caps);	// builds lazily
//	if (l && l->obj) draw_vobj_fullarg(l->obj, ...);
//
// Lookups are constant time through a table of 0x110000 letter indexes (-1 =
// none). Substitutions make letters with an alias and no text; CJK
// decomposition data (cjk_composition.h) makes letters with neither, built from
// their components. The program's font is the global `font`, built at start-up
// by vector_font_load_from_header (font_files.h).
//
// Glyph units: y up, baseline 0, cap height 6; the pen advances by the width
// plus 1.5. Fonts are used by one thread only (glyphs are built on first use
// without a lock).
#pragma once
#include <cstdint>
#include "support/general/xyz.h"
#include "support/vector_type/textedit_record.h"
#include "support/graphics/vobj.h"

#define GLYPH_MAX_NAMES 400	// name slots, points and lines per glyph, copies included

struct letter_t
{
	uint32_t codepoint;	// the codepoint this letter serves
	int32_t alias;		// codepoint drawn instead, 0 = none
	vobj_t *obj;		// the glyph, NULL until built
	double bl, br;		// horizontal bounds (left, right) in glyph units
	double bb, bt;		// vertical bounds (bottom, top)
	double width;		// br - bl
	textedit_t glyphdata;	// the glyph's description text (NULL string for substitutions and CJK letters)
	int32_t point_count;	// points made while parsing
	int32_t line_count;	// lines made while parsing
	int32_t name_offset;	// added to point names while parsing
	int32_t max_name;	// highest point name (plus offset) seen while parsing
};

struct vector_font_t
{
	letter_t *letter;	// in order of creation
	int32_t letter_count, letter_as;
	int32_t *codepoint_letter_lut;	// 0x110000 letter indexes, -1 = none
	int32_t *cjkdec_lut;	// 0x110000 record indexes into cjkdec_data, or NULL
	uint32_t *cjkdec_data;	// CJK decomposition records
	int32_t cjkdec_count, cjkdec_as;
};

// The parser's working record (glyph_language.h), reset for every glyph
struct glyph_parse_state_t
{
	int32_t bounds_set;	// 1 once "bounds" was read
	int32_t vbounds_set;	// 1 once "vbounds" was read
	int32_t name_point[GLYPH_MAX_NAMES];	// point index of each name slot, -1 = undefined
	int32_t line_start[GLYPH_MAX_NAMES];	// name slot of each line's first end
	int32_t line_end[GLYPH_MAX_NAMES];	// name slot of each line's second end
	xy_t point[GLYPH_MAX_NAMES];
	// Work done on this glyph, copies included: copies multiply, so text lines
	// are read only up to a budget (GLYPH_MAX_BUILD_LINES, glyph_language.h)
	int32_t lines_read;
	int32_t budget_reported;	// 1 once the budget ran out
	int32_t lines_full_reported;	// 1 once a line was dropped for want of room
};

extern vector_font_t *font;	// the program's font

// Lookups: -1, NULL or 0 for a NULL font or a codepoint above U+10FFFF
int32_t get_letter_index(vector_font_t *font, uint32_t cp);
letter_t *get_letter(vector_font_t *font, uint32_t cp);
vobj_t *get_letter_obj(vector_font_t *font, uint32_t cp);	// possibly not built yet
char *get_letter_glyphdata(vector_font_t *font, uint32_t cp);
int is_cjkdec_glyph(vector_font_t *font, uint32_t cp);

// The letter whose glyph stands for cp: follows aliases, decompositions (an
// accented letter falls back to its base) and uppercase mappings (which set
// *small_caps to 1; it is never cleared). Builds glyphs on the way.
letter_t *get_dominant_letter(vector_font_t *font, uint32_t cp, int *small_caps);
void process_one_glyph(vector_font_t *font, int32_t index);	// builds the letter's obj when it isn't yet
uint32_t substitute_rtl_punctuation(uint32_t cp);	// the mirrored punctuation drawn in right-to-left runs

// Letters and fonts
vector_font_t *alloc_vector_font();	// 256 zeroed letters, lookup all -1; NULL on failure
void font_create_letter(vector_font_t *font, uint32_t cp);	// appends a letter with an empty text; the lookup names it
int32_t font_alloc_one(vector_font_t *font);	// appends one zeroed letter; returns the new allocation count
void add_codepoint_letter_lut_reference(vector_font_t *font);	// points the last letter's codepoint at it
void font_remove_letter(vector_font_t *font, uint32_t cp);
void clear_font_vobjs(vector_font_t *font);	// every glyph is rebuilt from its text at its next use
void free_font(vector_font_t *font);	// NULL does nothing
