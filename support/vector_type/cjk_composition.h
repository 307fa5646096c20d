// cjk_composition.h: ideographs drawn from their components. A decomposition
// file (one line per ideograph: the character, a type number, up to three
// component characters, all UTF-8) says how each ideograph is made; the font
// builds its glyph on first use by fitting the components' glyphs into place:
// side by side (types 0..3), stacked (14..18), the first with its mirror image
// to the right (62..65), or overlaid as they are (any other type).
//
//	cjkdec_load_data("font/cjk/cjk_decomp.txt", font);	// once, for a font on disk
//	... process_one_glyph builds a listed ideograph through make_cjkdec_vobj
//
// Records in font->cjkdec_data: codepoint, (count << 16) | type, components.
// Components that are themselves composed are built in turn, to a depth of
// CJKDEC_MAX_DEPTH (so a cycle in the data ends).
#pragma once
#include "support/geometry/rect.h"
#include "support/vector_type/vector_font.h"

#define CJKDEC_MAX_DEPTH 16

extern const char *const cjkdec_type_name[108];	// the type numbers' names, for reference

void cjkdec_load_data(const char *path, vector_font_t *font);	// replaces the font's tables; nothing when the file can't be opened
void make_cjkdec_vobj(vector_font_t *font, letter_t *l);	// builds l->obj from its record, when it has none
// A new object of count components (objects[i] within rects[i]) laid out by type; NULL for none
vobj_t *make_cjkdec_vobj_switch(int type, int count, vobj_t **objects, rect_t *rects);
// Every segment of the objects, object i mapped from sources[i] onto targets[i] (z 0)
vobj_t *vobj_fitted_cat(vobj_t **objects, int count, rect_t *targets, rect_t *sources);
