#include "app/io/sound_length.h"
#include "app/io/sound_aiff.h"
#include "app/io/sound_bytes.h"
#include "app/io/sound_files.h"
#include "support/fileio/open.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>

namespace {

// The first bytes of a file are enough for the headers written in practice;
// a header past them predicts nothing
enum { HEAD_BYTES = 1 << 16 };

int wav_length(const uint8 *d, size_t have, uint64 file_size, size_t *frames, int *rate)
{
	if (have < 12 || memcmp(d, "RIFF", 4) != 0 || memcmp(&d[8], "WAVE", 4) != 0)
		return 0;
	uint64 frame_bytes = 0;
	for (size_t pos = 12; pos + 8 <= have; ) {
		uint64 size = rd_le32(&d[pos + 4]);
		if (memcmp(&d[pos], "fmt ", 4) == 0 && pos + 8 + 16 <= have) {
			*rate = (int) rd_le32(&d[pos + 12]);
			frame_bytes = rd_le16(&d[pos + 20]);	// the block alignment
		} else if (memcmp(&d[pos], "data", 4) == 0) {
			if (frame_bytes == 0 || *rate <= 0 || size == 0xFFFFFFFFu || size == 0)
				return 0;
			uint64 start = pos + 8, avail = file_size > start ? file_size - start : 0;
			*frames = (size_t) ((size < avail ? size : avail) / frame_bytes);
			return *frames > 0;
		}
		pos += 8 + size + (size & 1);
	}
	return 0;
}

int aiff_length(const uint8 *d, size_t have, uint64 file_size, size_t *frames, int *rate)
{
	if (have < 12 || memcmp(d, "FORM", 4) != 0 || (memcmp(&d[8], "AIFF", 4) != 0 && memcmp(&d[8], "AIFC", 4) != 0))
		return 0;
	uint64 stated = 0, frame_bytes = 0;
	for (size_t pos = 12; pos + 8 <= have; ) {
		uint64 size = rd_be32(&d[pos + 4]);
		if (memcmp(&d[pos], "COMM", 4) == 0 && pos + 8 + 18 <= have) {
			uint32 ch = rd_be16(&d[pos + 8]), bits = rd_be16(&d[pos + 14]);
			stated = rd_be32(&d[pos + 10]);
			frame_bytes = (uint64) ch * ((bits + 7) / 8);
			if (memcmp(&d[8], "AIFC", 4) == 0 && pos + 8 + 22 <= have) {
				// the float kinds store their own widths whatever the bits say
				if (memcmp(&d[pos + 26], "fl32", 4) == 0 || memcmp(&d[pos + 26], "FL32", 4) == 0)
					frame_bytes = (uint64) ch * 4;
				else if (memcmp(&d[pos + 26], "fl64", 4) == 0 || memcmp(&d[pos + 26], "FL64", 4) == 0)
					frame_bytes = (uint64) ch * 8;
			}
			double r = read_BE80_float_to_double(&d[pos + 16], NULL);
			*rate = r >= 1. && r < 1e9 ? (int) lrint(r) : 0;
		} else if (memcmp(&d[pos], "SSND", 4) == 0) {
			if (stated == 0 || frame_bytes == 0 || *rate <= 0 || pos + 16 > have)
				return 0;
			uint64 start = pos + 16 + rd_be32(&d[pos + 8]), avail = file_size > start ? file_size - start : 0;
			uint64 there = avail / frame_bytes;
			*frames = (size_t) (stated < there ? stated : there);
			return *frames > 0;
		}
		pos += 8 + size + (size & 1);
	}
	return 0;
}

int flac_length(const uint8 *d, size_t have, size_t *frames, int *rate)
{
	// "fLaC", then STREAMINFO, always the first metadata block
	if (have < 8 + 34 || memcmp(d, "fLaC", 4) != 0 || (d[4] & 0x7f) != 0)
		return 0;
	const uint8 *si = &d[8];
	*rate = (int) ((uint32) si[10] << 12 | (uint32) si[11] << 4 | si[12] >> 4);
	uint64 total = (uint64) (si[13] & 0x0f) << 32 | rd_be32(&si[14]);
	*frames = (size_t) total;
	return total > 0 && *rate > 0;	// 0: the encoder did not know the length
}

}

int sound_file_stated_length(const char *path, size_t *frames, int *rate)
{
	*frames = 0;
	*rate = 0;
	sound_format_t format = sound_format_of_path(path);
	if (format != SOUND_FORMAT_WAV && format != SOUND_FORMAT_AIFF && format != SOUND_FORMAT_FLAC)
		return 0;
	FILE *f = fopen_regular(path, NULL);
	struct stat st;
	if (f == NULL || fstat(fileno(f), &st) != 0 || !S_ISREG(st.st_mode)) {
		if (f)
			fclose(f);
		return 0;
	}
	// On the heap for the call: a thread-local block would be in every
	// thread's static TLS, which the C library carves from each stack, and
	// SDL's audio thread starts on one of 64 kB; a block this size on the
	// stack would overflow a small one
	uint8 *head = (uint8 *) malloc(HEAD_BYTES);
	if (head == NULL) {
		fclose(f);
		return 0;
	}
	size_t have = fread(head, 1, HEAD_BYTES, f);
	fclose(f);
	int ok = format == SOUND_FORMAT_WAV ? wav_length(head, have, (uint64) st.st_size, frames, rate)
		: format == SOUND_FORMAT_AIFF ? aiff_length(head, have, (uint64) st.st_size, frames, rate)
		: flac_length(head, have, frames, rate);
	free(head);
	if (!ok) {
		*frames = 0;
		*rate = 0;
	}
	return ok;
}
