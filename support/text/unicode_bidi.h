// unicode_bidi.h: directions of bidi classes and the length of a run of text
// that belongs to one direction.
// A small bidirectional model, not the full Unicode algorithm: text is laid out
// left to right, and the text drawing measures a right-to-left run (direction
// -2, with the numbers and neutrals between its letters) or a number run inside
// right-to-left text (direction 1) with find_len_bidi_section(), then draws it
// as a nested section.
#pragma once

// Directions returned by bidicat_direction()
enum {
	bidi_dir_rtl = -2,	// strong right to left (R, AL, RLE, RLO)
	bidi_dir_neutral = 0,	// NSM, BN, B, S, WS, ON and unknown classes
	bidi_dir_number = 1,	// EN, ES, ET, AN, CS
	bidi_dir_ltr = 2,	// strong left to right (L, LRE, LRO)
	bidi_dir_pdf = 10,	// PDF
};

int bidicat_direction(int bidi_class);	// 0 for a class above 18 (taken as unsigned)
// Byte length of the leading run of s (len bytes, negative = strlen) that a section of that direction covers
int find_len_bidi_section(const char *s, int len, int direction);
