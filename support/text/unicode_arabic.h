// unicode_arabic.h: contextual presentation forms of Arabic letters.
// The letters U+0622..U+064A take an isolated, final, initial or medial form,
// found among the presentation forms U+FE70..U+FEFF of the Unicode table by
// their decomposition. Walking a string, the caller passes the text after the
// current character and, after each character whose shaped form is not a
// nonspacing mark, sets prev_connects = unicode_arabic_can_connect(cp, 1):
//	int prev = 0;
//	for (size_t i = 0; s[i]; i++) {
//		int32_t cp = utf8_to_unicode32(&s[i], &i);
//		uint32_t shaped = get_arabic_form(cp, &s[i+1], len - (i+1), prev);
//		if (get_unicode_data(shaped).bidi != bidi_NSM)
//			prev = unicode_arabic_can_connect(cp, 1);
//	}
#pragma once
#include <cstdint>

// Forms as decomposition types
enum { arabic_form_initial = 2, arabic_form_medial = 3, arabic_form_final = 4, arabic_form_isolated = 5 };

// Side 0: whether cp joins the letter before it; side 1: the letter after it
int unicode_arabic_can_connect(uint32_t cp, int side);
// The presentation form of cp in that form; cp itself for the isolated form, outside U+0622..U+064A or when there is none
uint32_t find_arabic_form(uint32_t cp, int form);
// The contextual form of cp given the text after it (next_len bytes, negative = strlen) and whether the letter before joins
uint32_t get_arabic_form(uint32_t cp, const char *next, int next_len, int prev_connects);
