// unicode_arabic.cpp: Arabic contextual forms from the presentation-form records.
#include "support/text/unicode_arabic.h"
#include "support/text/unicode.h"
#include "support/text/unicode_data.h"

#include <cstring>

static inline int is_shaped_letter(uint32_t cp)
{
	return cp >= 0x0622 && cp <= 0x064A;
}

int unicode_arabic_can_connect(uint32_t cp, int side)
{
	if (!is_shaped_letter(cp))
		return 0;
	init_unicode_data();
	int other = side ? arabic_form_initial : arabic_form_final;
	for (uint32_t f = 0xFE70; f <= 0xFEFF; f++) {
		const unicode_data_t *r = &unicode_data[codepoint_lut[f]];
		if (r->codepoint != (int32_t) f || r->decomp[0] != (int32_t) cp)
			continue;
		if (r->decomp_type == arabic_form_medial || r->decomp_type == other)
			return 1;
	}
	return 0;
}

uint32_t find_arabic_form(uint32_t cp, int form)
{
	if (form == arabic_form_isolated || !is_shaped_letter(cp))
		return cp;
	init_unicode_data();
	for (uint32_t f = 0xFE70; f <= 0xFEFF; f++) {
		const unicode_data_t *r = &unicode_data[codepoint_lut[f]];
		// Only forms showing the letter alone: the lam-alef ligatures and the
		// marks written on a tatweel decompose to two codepoints, and taking
		// one of those would draw a ligature or a mark that isn't in the text
		// (so a tatweel, which has no form of its own alone, stays U+0640)
		if (r->codepoint == (int32_t) f && r->decomp[0] == (int32_t) cp && r->decomp[1] == 0 && r->decomp_type == form)
			return f;
	}
	return cp;
}

uint32_t get_arabic_form(uint32_t cp, const char *next, int next_len, int prev_connects)
{
	if (cp < 0x0600 || cp > 0x06FF)
		return cp;
	int back = unicode_arabic_can_connect(cp, 0);
	int fwd = unicode_arabic_can_connect(cp, 1);

	int after = 0;
	if (fwd && next) {
		if (next_len < 0)
			next_len = strlen(next);
		for (size_t i = 0; i < (size_t) next_len && next[i]; i++) {
			int32_t c = utf8_to_unicode32(&next[i], &i);
			if (get_unicode_data(c).bidi == bidi_NSM)
				continue;
			after = unicode_arabic_can_connect(c, 0);
			break;
		}
	}

	static const int form[4] = {arabic_form_isolated, arabic_form_final, arabic_form_initial, arabic_form_medial};
	return find_arabic_form(cp, form[(prev_connects && back) + 2 * (fwd && after)]);
}
