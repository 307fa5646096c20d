// sound_flac.h: reading FLAC files through libFLAC, all channels interleaved,
// as 32-bit floats at +-1 full scale. libFLAC, not the single-header dr_flac:
// Debian packages libFLAC and not dr_flac, and the program takes its
// libraries from Debian's packages.
//
//	size_t frames; int channels, rate;
//	float *s = load_sound_flac_file("a.flac", &frames, &channels, &rate);
//	...	// frames * channels samples; free(s)
//
// The decoder reads the stream from memory through callbacks; a stream whose
// channel count or sample rate changes midway, or that gives no frame, gives
// NULL, 0 frames and one message line (a rate change is named, with both rates
// and where it happens). Frames that lose sync are skipped by libFLAC. A stream
// that ends before the length its stream information states gives the frames
// decoded and notes the shortfall (sound_read_note.h).
#pragma once
#include <cstddef>
#include "support/general/int_types.h"

float *load_sound_flac_file(const char *path, size_t *frames, int *channels, int *rate);
float *load_sound_flac_mem(const uint8 *data, size_t size, size_t *frames, int *channels, int *rate);
