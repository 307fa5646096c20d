// unicode.h: UTF-8 and UTF-16 codecs.
// UTF-8 text is a NUL-terminated byte string; UTF-16 text an array of uint16
// units ended by a 0 unit, host byte order, no byte-order mark. Decoders never
// stop on bad input: an invalid UTF-8 sequence reads as -1 and the reader moves
// one byte on. The loop every reader of UTF-8 strings uses:
//	for (size_t i = 0; s[i]; i++) {
//		int32_t cp = utf8_to_unicode32(&s[i], &i);
//		...
//	}
#pragma once
#include <cstddef>
#include <cstdint>

// UTF-8
int utf8_char_size(const char *p);	// 1..4 for a whole sequence, 0 at a continuation byte, -1 when invalid
int codepoint_utf8_size(uint32_t cp);	// bytes cp takes in UTF-8, 0 from 0x110000 on
int32_t utf8_to_unicode32(const char *p, size_t *index);	// decodes at p, advancing *index by size - 1; -1 when invalid
char *sprint_unicode(char *out, uint32_t cp);	// writes cp's UTF-8 bytes and a NUL (out holds 5 bytes)
int find_prev_utf8_char(const char *s, int pos);	// start of the character before pos
int find_next_utf8_char(const char *s, int pos);	// start of the character after the one at pos

// UTF-16
size_t strlen_utf16(const uint16_t *s);
int utf16_char_size(const uint16_t *p);	// 2 for a surrogate followed by another unit, else 1
int codepoint_utf16_size(uint32_t cp);	// units cp takes in UTF-16, 0 from 0x110000 on
uint32_t utf16_to_unicode32(const uint16_t *p, size_t *index);	// decodes at p, advancing *index by size - 1
uint16_t *sprint_utf16(uint16_t *out, uint32_t cp);	// writes cp's units and a 0 unit (out holds 3 units)

// Whole strings; with out NULL a new array is allocated that the caller frees.
// Invalid sequences and codepoints from 0x110000 on are dropped.
size_t strlen_utf8_to_utf16(const char *s);	// units needed, without the terminator
size_t strlen_utf16_to_utf8(const uint16_t *s);	// bytes needed, without the terminator
uint16_t *utf8_to_utf16(const char *s, uint16_t *out);
char *utf16_to_utf8(const uint16_t *s, char *out);

// UTF-8 text into at most size - 1 Latin-1 bytes: characters above 255 and
// broken sequences become "?"
void utf8_to_latin1_bounded(char *dst, int size, const char *src);

// Copies src into dst (size bytes with the zero), cut at the last whole
// UTF-8 character that fits; returns the bytes copied
int utf8_copy_bounded(char *dst, int size, const char *src);
