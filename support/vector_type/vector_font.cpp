/*
 * Maps codepoints to letters and builds a letter's vector object, from its text or its CJK
 * decomposition, when get_dominant_letter first reaches it. Lookups go through
 * codepoint_letter_lut, which holds indexes rather than pointers and so stays valid when the
 * letter array moves. Creating a letter appends it and records its index; removing one closes the
 * gap and renumbers the letters behind it. The focused edit can lie inside a letter, so both
 * operations repoint cur_textedit once memory has moved. A letter_t pointer must not be kept
 * across either of them.
 */
#include "support/vector_type/vector_font.h"
#include <cstring>
#include <cstdlib>
#include "support/general/wrappers.h"
#include "support/memory/alloc.h"
#include "support/text/unicode_data.h"
#include "support/vector_type/glyph_language.h"
#include "support/vector_type/cjk_composition.h"

#define CODEPOINT_COUNT 0x110000

// Aliases, decompositions and case mappings come from files; a cycle among
// them must not hang the drawing, so resolution gives up after this many steps
#define DOMINANT_MAX_STEPS 64

int32_t get_letter_index(vector_font_t *font, uint32_t cp)
{
	if (font == NULL || cp >= CODEPOINT_COUNT || font->codepoint_letter_lut == NULL)
		return -1;
	return font->codepoint_letter_lut[cp];
}

letter_t *get_letter(vector_font_t *font, uint32_t cp)
{
	int32_t i = get_letter_index(font, cp);
	if (i < 0 || i >= font->letter_count || font->letter == NULL)
		return NULL;
	return &font->letter[i];
}

vobj_t *get_letter_obj(vector_font_t *font, uint32_t cp)
{
	letter_t *l = get_letter(font, cp);
	return l ? l->obj : NULL;
}

char *get_letter_glyphdata(vector_font_t *font, uint32_t cp)
{
	letter_t *l = get_letter(font, cp);
	return l ? l->glyphdata.string : NULL;
}

int is_cjkdec_glyph(vector_font_t *font, uint32_t cp)
{
	if (font == NULL || cp >= CODEPOINT_COUNT || font->cjkdec_lut == NULL)
		return 0;
	return font->cjkdec_lut[cp] >= 0;
}

letter_t *get_dominant_letter(vector_font_t *font, uint32_t cp, int *small_caps)
{
	if (font == NULL)
		return NULL;

	// Each round moves c one step towards a letter with a glyph. With no letter for U+00E9, its
	// decomposition leads to U+0065; if that has none either, its uppercase U+0045 is tried and
	// small_caps is set. Decomposition goes first, so the accent is dropped before the case
	// changes.
	uint32_t c = cp;
	for (int step = 0; step < DOMINANT_MAX_STEPS && c < CODEPOINT_COUNT; step++)
	{
		int32_t index = get_letter_index(font, c);
		if (index >= 0)
		{
			// Building comes before the test of obj; a letter left with neither obj nor alias
			// falls through to the Unicode data.
			process_one_glyph(font, index);
			letter_t *l = &font->letter[index];
			if (l->obj)
				return l;
			if (l->alias > 0)
			{
				c = l->alias;
				continue;
			}
		}

		unicode_data_t ud = get_unicode_data(c);
		if (ud.decomp[0] > 0)
			c = ud.decomp[0];
		else if (ud.upper > 0)
		{
			if (small_caps)
				*small_caps = 1;
			c = ud.upper;
		}
		else
			return NULL;
	}
	return NULL;
}

void process_one_glyph(vector_font_t *font, int32_t index)
{
	if (font == NULL || index < 0 || index >= font->letter_count)
		return;

	letter_t *l = &font->letter[index];
	// A letter with an alias gets no glyph of its own, and a built glyph is kept until its obj is
	// cleared.
	if (l->alias || l->obj)
		return;

	if (l->glyphdata.string)
	{
		glyph_parse_state_t *state = (glyph_parse_state_t *) wrcalloc(1, sizeof(glyph_parse_state_t));
		process_glyphdata(font, l, state);
		make_glyph_vobj(l, state);
		free(state);
	}
	else
		make_cjkdec_vobj(font, l);
}

uint32_t substitute_rtl_punctuation(uint32_t cp)
{
	if (cp >= CODEPOINT_COUNT)
		return cp;
	// The two arrows are math symbols; named here so that a Unicode table
	// without the arrows block still mirrors them
	if (cp == 0x2190)
		return 0x2192;
	if (cp == 0x2192)
		return 0x2190;

	switch (get_unicode_data(cp).category)
	{
		case uccat_Ps:
			if (cp == '[')	return ']';
			if (cp == '{')	return '}';
			// Round brackets are neighbours, U+0028 and U+0029, so one step reaches the partner;
			// square and curly ones have a character in between (U+005B and U+005D) and are
			// handled above.
			return cp + 1;

		case uccat_Pe:
			if (cp == ']')	return '[';
			if (cp == '}')	return '{';
			return cp - 1;

		case uccat_Sm:
			if (cp == '<')	return '>';
			if (cp == '>')	return '<';
			return cp;
	}
	return cp;
}

vector_font_t *alloc_vector_font()
{
	vector_font_t *font = (vector_font_t *) wrcalloc(1, sizeof(vector_font_t));
	font->letter_as = 256;
	font->letter = (letter_t *) wrcalloc(font->letter_as, sizeof(letter_t));
	font->codepoint_letter_lut = (int32_t *) wrmalloc(CODEPOINT_COUNT * sizeof(int32_t));
	// Bytes of 0xFF make each 32-bit entry -1, the mark for no letter.
	memset(font->codepoint_letter_lut, 0xFF, CODEPOINT_COUNT * sizeof(int32_t));
	return font;
}

// The focused text edit may be the glyph text of a letter that moves in memory
static void repoint_cur_textedit(uintptr_t old_start, size_t old_bytes, letter_t *new_start, ptrdiff_t index_shift)
{
	// cur_textedit points at the glyphdata inside a letter, so the division below rounds down to
	// that letter's index. Addresses are compared as integers because the old block may already be
	// freed.
	uintptr_t p = (uintptr_t) cur_textedit;
	if (cur_textedit == NULL || p < old_start || p >= old_start + old_bytes)
		return;
	size_t index = (p - old_start) / sizeof(letter_t);
	cur_textedit = &new_start[(ptrdiff_t) index + index_shift].glyphdata;
}

int32_t font_alloc_one(vector_font_t *font)
{
	if (font == NULL)
		return 0;

	// Both values describe the array before it grows and can't be recovered afterwards.
	uintptr_t old_start = (uintptr_t) font->letter;
	size_t old_bytes = (size_t) font->letter_as * sizeof(letter_t);
	size_t as = alloc_enough2((void **) &font->letter, font->letter_count + 1, font->letter_as, sizeof(letter_t), 2.);
	if (as < (size_t) font->letter_count + 1)
		return font->letter_as;	// alloc_enough2 said why
	font->letter_as = as;
	repoint_cur_textedit(old_start, old_bytes, font->letter, 0);

	// The slot can hold leftover bytes, and process_one_glyph relies on alias 0 and a NULL obj to
	// see an unbuilt letter.
	memset(&font->letter[font->letter_count], 0, sizeof(letter_t));
	font->letter_count++;
	return font->letter_as;
}

void add_codepoint_letter_lut_reference(vector_font_t *font)
{
	if (font == NULL || font->letter_count < 1)
		return;
	// Only the last letter is looked at, so its codepoint must be set before this call and no
	// other letter appended in between.
	uint32_t cp = font->letter[font->letter_count-1].codepoint;
	if (cp < CODEPOINT_COUNT)
		font->codepoint_letter_lut[cp] = font->letter_count - 1;
}

void font_create_letter(vector_font_t *font, uint32_t cp)
{
	if (font == NULL)
		return;
	if (cp >= CODEPOINT_COUNT)
	{
		wrfprintf(stderr, "Codepoint %X is beyond U+10FFFF, font_create_letter() makes no letter for it\n", cp);
		return;
	}

	// font_alloc_one returns an allocation size on failure too, so an unchanged letter_count is
	// what shows that nothing was appended.
	int32_t count = font->letter_count;
	font_alloc_one(font);
	if (font->letter_count == count)
		return;

	letter_t *l = &font->letter[font->letter_count-1];
	l->codepoint = cp;
	textedit_init(&l->glyphdata, 1);
	if (l->glyphdata.max_scale == 0.)
		l->glyphdata.max_scale = 1e30;
	add_codepoint_letter_lut_reference(font);
}

static void free_letter_contents(letter_t *l)
{
	free_vobj(l->obj);
	l->obj = NULL;
	textedit_free(&l->glyphdata);
}

void font_remove_letter(vector_font_t *font, uint32_t cp)
{
	int32_t index = get_letter_index(font, cp);
	if (index < 0 || index >= font->letter_count)
		return;

	// The contents go first, since the shift below overwrites this slot and its pointers.
	free_letter_contents(&font->letter[index]);

	// Removing index 1 of 5 letters shifts 3 of them, from places 2..4 to 1..3.
	int32_t moved = font->letter_count - 1 - index;
	if (moved > 0)
	{
		uintptr_t old_start = (uintptr_t) &font->letter[index + 1];
		memmove(&font->letter[index], &font->letter[index + 1], moved * sizeof(letter_t));
		repoint_cur_textedit(old_start, moved * sizeof(letter_t), &font->letter[index], 0);
	}
	font->letter_count--;
	// After a shift this slot still holds a copy of pointers that now belong to the letter one
	// place lower; zeroing it leaves them a single owner.
	memset(&font->letter[font->letter_count], 0, sizeof(letter_t));

	// Every entry that named a moved letter now names its new place
	for (int32_t i = index; i < font->letter_count; i++)
	{
		uint32_t c = font->letter[i].codepoint;
		// An entry is changed only if it named this letter's old place, so one that names another
		// letter with the same codepoint stays as it is.
		if (c < CODEPOINT_COUNT && font->codepoint_letter_lut[c] == i + 1)
			font->codepoint_letter_lut[c] = i;
	}
	font->codepoint_letter_lut[cp] = -1;
}

void clear_font_vobjs(vector_font_t *font)
{
	if (font == NULL || font->letter == NULL)
		return;
	for (int32_t i = 0; i < font->letter_count; i++)
	{
		free_vobj(font->letter[i].obj);
		// The NULL is what makes process_one_glyph build the glyph again.
		font->letter[i].obj = NULL;
	}
}

void free_font(vector_font_t *font)
{
	if (font == NULL)
		return;
	for (int32_t i = 0; i < font->letter_count; i++)
		free_letter_contents(&font->letter[i]);
	free(font->codepoint_letter_lut);
	free(font->letter);
	free(font->cjkdec_lut);
	free(font->cjkdec_data);
	free(font);
}
