// unicode.cpp: UTF-8 and UTF-16 codecs.
#include "support/text/unicode.h"
#include "support/general/wrappers.h"

#include <cstring>

static inline int is_continuation(uint8_t c)
{
	return (c & 0xC0) == 0x80;
}

int utf8_char_size(const char *p)
{
	const uint8_t *u = (const uint8_t *) p;
	int size;
	if (u[0] < 0x80)
		return 1;
	if (is_continuation(u[0]))
		return 0;
	if ((u[0] & 0xE0) == 0xC0)
		size = 2;
	else if ((u[0] & 0xF0) == 0xE0)
		size = 3;
	else if ((u[0] & 0xF8) == 0xF0)
		size = 4;
	else
		return -1;
	// Stops at the first byte that isn't a continuation, so a NUL ends the check
	// and nothing past the string is read
	for (int i = 1; i < size; i++)
		if (!is_continuation(u[i]))
			return -1;
	return size;
}

int codepoint_utf8_size(uint32_t cp)
{
	if (cp < 0x80) return 1;
	if (cp < 0x800) return 2;
	if (cp < 0x10000) return 3;
	if (cp < 0x110000) return 4;
	return 0;
}

int32_t utf8_to_unicode32(const char *p, size_t *index)
{
	if (p == NULL)
		return 0;
	const uint8_t *u = (const uint8_t *) p;
	int size = utf8_char_size(p);
	if (size < 1)
		return -1;
	if (index)
		*index += size - 1;
	switch (size) {
		case 1: return u[0];
		case 2: return (u[0] & 0x1F) << 6 | (u[1] & 0x3F);
		case 3: return (u[0] & 0x0F) << 12 | (u[1] & 0x3F) << 6 | (u[2] & 0x3F);
		default: return (u[0] & 0x07) << 18 | (u[1] & 0x3F) << 12 | (u[2] & 0x3F) << 6 | (u[3] & 0x3F);
	}
}

char *sprint_unicode(char *out, uint32_t cp)
{
	uint8_t *u = (uint8_t *) out;
	if (out == NULL)
		return NULL;
	if (cp < 0x80) {
		u[0] = cp;
		u[1] = 0;
	} else if (cp < 0x800) {
		u[0] = 0xC0 | cp >> 6;
		u[1] = 0x80 | (cp & 0x3F);
		u[2] = 0;
	} else if (cp < 0x10000) {
		u[0] = 0xE0 | cp >> 12;
		u[1] = 0x80 | (cp >> 6 & 0x3F);
		u[2] = 0x80 | (cp & 0x3F);
		u[3] = 0;
	} else if (cp < 0x200000) {
		u[0] = 0xF0 | cp >> 18;
		u[1] = 0x80 | (cp >> 12 & 0x3F);
		u[2] = 0x80 | (cp >> 6 & 0x3F);
		u[3] = 0x80 | (cp & 0x3F);
		u[4] = 0;
	} else
		u[0] = 0;
	return out;
}

int find_prev_utf8_char(const char *s, int pos)
{
	if (pos < 1)
		return pos;
	int i = pos - 1;
	while (i > 0 && is_continuation(s[i]))
		i--;
	return i;
}

int find_next_utf8_char(const char *s, int pos)
{
	if (pos < 0 || (size_t) pos >= strlen(s))
		return pos;
	int size = utf8_char_size(&s[pos]);
	return pos + (size >= 1 ? size : 1);
}

size_t strlen_utf16(const uint16_t *s)
{
	size_t n = 0;
	while (s[n])
		n++;
	return n;
}

int utf16_char_size(const uint16_t *p)
{
	if (p[0] >= 0xD800 && p[0] <= 0xDFFF && p[1] != 0)
		return 2;
	return 1;
}

int codepoint_utf16_size(uint32_t cp)
{
	if (cp < 0x10000) return 1;
	if (cp < 0x110000) return 2;
	return 0;
}

uint32_t utf16_to_unicode32(const uint16_t *p, size_t *index)
{
	int size = utf16_char_size(p);
	if (index)
		*index += size - 1;
	if (size == 2)
		return ((uint32_t) p[0] * 1024 % 0x100000 + p[1] % 1024) + 0x10000;
	return p[0];
}

uint16_t *sprint_utf16(uint16_t *out, uint32_t cp)
{
	if (out == NULL)
		return NULL;
	if (cp >= 0x10000 && cp < 0x110000) {
		out[0] = 0xD800 + ((cp - 0x10000) >> 10);
		out[1] = 0xDC00 + (cp & 1023);
		out[2] = 0;
	} else if (cp >= 0x10000)
		out[0] = 0;
	else {
		out[0] = cp;
		if (cp)
			out[1] = 0;
	}
	return out;
}

size_t strlen_utf8_to_utf16(const char *s)
{
	size_t n = 0;
	for (size_t i = 0; s[i]; i++) {
		int32_t cp = utf8_to_unicode32(&s[i], &i);
		if (cp > 0)	// 0 only comes from an overlong form, which would end the text early
			n += codepoint_utf16_size(cp);
	}
	return n;
}

size_t strlen_utf16_to_utf8(const uint16_t *s)
{
	size_t n = 0;
	for (size_t i = 0; s[i]; i++)
		n += codepoint_utf8_size(utf16_to_unicode32(&s[i], &i));
	return n;
}

uint16_t *utf8_to_utf16(const char *s, uint16_t *out)
{
	if (s == NULL)
		return NULL;
	if (out == NULL)
		out = (uint16_t *) wrcalloc(strlen_utf8_to_utf16(s) + 1, sizeof(uint16_t));
	size_t j = 0;
	for (size_t i = 0; s[i]; i++) {
		int32_t cp = utf8_to_unicode32(&s[i], &i);
		if (cp <= 0 || cp >= 0x110000)
			continue;
		sprint_utf16(&out[j], cp);
		j += codepoint_utf16_size(cp);
	}
	out[j] = 0;
	return out;
}

char *utf16_to_utf8(const uint16_t *s, char *out)
{
	if (s == NULL)
		return NULL;
	if (out == NULL)
		out = (char *) wrcalloc(strlen_utf16_to_utf8(s) + 1, 1);
	size_t j = 0;
	for (size_t i = 0; s[i]; i++) {
		uint32_t cp = utf16_to_unicode32(&s[i], &i);
		if (cp >= 0x110000)
			continue;
		sprint_unicode(&out[j], cp);
		j += codepoint_utf8_size(cp);
	}
	out[j] = 0;
	return out;
}

void utf8_to_latin1_bounded(char *dst, int size, const char *src)
{
	if (dst == NULL || size < 1)
		return;
	int n = 0;
	for (size_t i = 0; src && src[i] && n < size - 1; i++)
	{
		int32_t cp = utf8_to_unicode32(&src[i], &i);
		dst[n++] = cp > 0 && cp < 256 ? (char) cp : '?';
	}
	dst[n] = 0;
}

int utf8_copy_bounded(char *dst, int size, const char *src)
{
	if (dst == NULL || size < 1)
		return 0;
	int n = (int) strnlen(src ? src : "", (size_t) size);
	if (n >= size)
	{
		// step back over continuation bytes to the start of the character cut in two
		n = size - 1;
		int start = n;
		while (start > 0 && ((unsigned char) src[start] & 0xC0) == 0x80)
			start--;
		n = start;
	}
	if (n > 0)
		memcpy(dst, src, (size_t) n);
	dst[n] = 0;
	return n;
}
