// unicode_bidi.cpp: bidi directions and section lengths.
#include "support/text/unicode_bidi.h"
#include "support/text/unicode.h"
#include "support/text/unicode_data.h"

#include <cstring>

int bidicat_direction(int bidi_class)
{
	static const int dir[bidi_count] = {
		2, 2, 2,		// L, LRE, LRO
		-2, -2, -2, -2,		// R, AL, RLE, RLO
		10,			// PDF
		1, 1, 1, 1, 1,		// EN, ES, ET, AN, CS
		0, 0, 0, 0, 0, 0,	// NSM, BN, B, S, WS, ON
	};
	if ((unsigned) bidi_class >= bidi_count)
		return 0;
	return dir[bidi_class];
}

int find_len_bidi_section(const char *s, int len, int direction)
{
	if (direction == bidi_dir_ltr)
		return len;
	if (s == NULL)
		return 0;
	if (len < 0)
		len = strlen(s);
	if (len == 0)
		return 0;

	init_unicode_data();
	// a character that straddles len still counts when it starts below it, but the
	// run reported never goes past len
	int ret = 0, last_base = 0;	// ret: end of the run so far; last_base: start of the last character that isn't a mark
	for (size_t i = 0; i < (size_t) len && s[i]; i++) {
		int start = i;
		int32_t cp = utf8_to_unicode32(&s[i], &i);
		int end = i + 1;
		if (cp == '\n')
			break;
		int c = unicode_data[codepoint_lut[(uint32_t) cp > 0x10FFFF ? 0x10FFFF : cp]].bidi;
		int d = bidicat_direction(c);
		if (direction == bidi_dir_rtl && d > 1)
			break;
		if (direction == bidi_dir_number && d != 1)
			break;
		if (d == direction)
			ret = end;
		if (c == bidi_NSM) {
			// a mark directly after a character that ends the run joins the run
			if (ret >= last_base)
				ret = end;
		} else
			last_base = start;
	}
	return ret < len ? ret : len;
}
