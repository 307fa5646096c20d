// sound_aiff.h: reading AIFF and AIFC files (big-endian integers of 8 to 32
// bits, also as AIFC "NONE", "twos", "in24" and "in32"; "sowt" little-endian
// integers; "raw " unsigned bytes; "fl32" and "fl64" floats), all channels
// interleaved, as 32-bit floats, and the 80-bit extended numbers their sample
// rates are written in. Other AIFC compressions (u-law, A-law, ADPCM) are
// refused.
//
//	size_t frames; int channels, rate;
//	float *s = load_sound_aiff_file("a.aifc", &frames, &channels, &rate);
//	...	// frames * channels samples; free(s)
//
// The COMM and SSND chunks are found by walking the chunks from the FORM
// header, so a chunk name inside a comment or inside the samples is not taken
// for the chunk; the samples start after the SSND chunk's offset. A chunk that
// runs past the end of a cut file ends the search; when the walk lands on bytes
// that aren't a chunk name (a wrong chunk size), the name is searched in the
// bytes after the last chunk walked. A file shorter than its COMM
// chunk says gives the whole frames present; a file that can't be read gives
// NULL, 0 frames and one message line.
// The file reader reads a long file's header from its first 256 KiB and its
// samples in stripes on every core (sound_pcm.h), each worker reading its own
// stripe's bytes; a file below a few megabytes, or whose header lies further
// in, is read whole into memory and decoded by the memory reader. Both give
// the same samples, notes and messages.
// The float writer (AIFC "fl32") follows the rules of the writers in
// sound_files.h.
#pragma once
#include <cstddef>
#include "support/general/int_types.h"
#include "app/io/sound_convert.h"

float *load_sound_aiff_file(const char *path, size_t *frames, int *channels, int *rate);
float *load_sound_aiff_mem(const uint8 *data, size_t size, size_t *frames, int *channels, int *rate);
// The file reader with the channels of a converter (sound_convert.h), taken
// from each slice as it is decoded; *channels is the result's count
float *load_sound_aiff_file_converted(const char *path, size_t *frames, int *channels, int *rate, sound_converter_t conv, sound_frame_bytes_t conv_bytes);

// 32-bit float AIFC ("fl32"); 0 on success
int save_sound_aiff_fl32_file(const char *path, const float *samples, size_t frames, int channels, int rate);

double read_BE80_float_to_double(const uint8 *p, size_t *pos);	// 80-bit big-endian extended; pos += 10 when given
void double_to_BE80_float(uint8 *out, double x);
