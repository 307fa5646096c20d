// sound_mp3.h: reading MP3 files through libmpg123 as 32-bit floats at +-1
// full scale, converting each decoded piece into the wanted channels at once.
// libmpg123, not the single-header minimp3: Debian packages libmpg123 and not
// minimp3, and the program takes its libraries from Debian's packages.
//
//	size_t frames; int channels, rate;
//	float *s = load_full_mp3_float_select_chan("a.mp3", &frames, &channels, &rate, 0);	// mono mix
//	...	// frames * channels samples; free(s)
//
// Decoding is gapless: the encoder delay and padding that a LAME/Xing tag
// records are dropped, so the length is the encoded one. The channel count and
// rate are those of the first frame. A file in which no frame is found gives
// NULL, 0 frames and one message line. A file shorter than the length its
// Xing or Info header states gives what it holds and notes the shortfall
// (sound_read_note.h); without such a header the length is not known.
#pragma once
#include <cstddef>
#include "support/general/int_types.h"
#include "app/io/sound_convert.h"

// With the converter and frame size of a channel mode (sound_convert.h)
float *load_full_mp3_float_select_chan(const char *path, size_t *frames, int *channels, int *rate, int mode);

// With any converter: bytes_per_frame gives the bytes of one converted frame
// from the file's channel count; *channels is the converter's result count
float *load_full_mp3_fullarg(const char *path, size_t *frames, int *channels, int *rate, int (*bytes_per_frame)(int channels), sound_converter_t converter);
float *load_mp3_mem_fullarg(const uint8 *data, size_t size, size_t *frames, int *channels, int *rate, int (*bytes_per_frame)(int channels), sound_converter_t converter);
