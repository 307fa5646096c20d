// stb_input.h: what is checked before picture bytes go to stb_image and
// after it hands pixels back. The packaged stb_image refuses some files of
// the formats it reads (RLE BMP, BMP with colour masks or a gap before the
// pixels, GIF without a colour table or whose codes go on past a full
// table), misreads others (TGA stored right to left, OS/2 BMP palettes,
// indices past a BMP's palette, a BMP pixel offset inside its palette) and reads missing PSD pixel data as black;
// it reports a too large picture as an unknown format. Here the format is told by the file's first bytes, its header is
// read for the size and the features stb can't read, files stb refuses only
// for their layout are rewritten into one it reads, and the rest is refused
// with a line naming the feature.
//
//	int fmt = stb_format_of(data, size);
//	buffer_t fixed = {};
//	if (stb_input_check(fmt, data, size, &fixed) == 0) ...	// refused, a line printed
//	... decode fixed.buf when fixed.len, else data ...
//	stb_output_fix(fmt, data, size, pixels, w, h);		// after an 8-bit RGBA decode
//	free_buf(&fixed);
#pragma once
#include <cstddef>
#include "support/general/int_types.h"
#include "support/memory/buffer.h"

enum { STB_FMT_UNKNOWN, STB_FMT_PNG, STB_FMT_BMP, STB_FMT_GIF, STB_FMT_PSD, STB_FMT_PIC, STB_FMT_HDR, STB_FMT_TGA };

int stb_format_of(const uint8 *data, size_t size);	// by the first bytes; TGA by a plausible header
const char *stb_format_name(int fmt);	// "PNG", "BMP", ...; "picture" for STB_FMT_UNKNOWN
// 1 when the bytes may go to stb_image: *fixed then holds a rewritten file to
// decode instead when it isn't empty. 0 with a line saying why otherwise.
int stb_input_check(int fmt, const uint8 *data, size_t size, buffer_t *fixed);
// Puts right what stb_image decoded wrongly (4-channel 8-bit pixels)
void stb_output_fix(int fmt, const uint8 *data, size_t size, uint8 *rgba, int w, int h);
