// sound_vorbis.h: reading Ogg Vorbis files through stb_vorbis, all channels
// interleaved, as 32-bit floats at +-1 full scale.
//
//	size_t frames; int channels, rate;
//	float *s = load_sound_vorbis_file("a.ogg", &frames, &channels, &rate);
//	...	// frames * channels samples; free(s)
//
// stb_vorbis decodes whole streams to 16-bit integers only; the float
// counterpart here decodes frame after frame into a buffer that doubles as it
// fills. The decoder drops what the granule positions mark as padding, so the
// length is the encoded one. A stream that can't be opened or gives no frame
// gives NULL, 0 frames and one message line.
#pragma once
#include <cstddef>
#include "support/general/int_types.h"

float *load_sound_vorbis_file(const char *path, size_t *frames, int *channels, int *rate);
float *load_sound_vorbis_mem(const uint8 *data, size_t size, size_t *frames, int *channels, int *rate);

// Whole-stream decoder: returns frames, -1 when the stream can't be opened, -2
// when memory runs out; *output is malloc'ed (NULL on failure)
struct stb_vorbis;
int stb_vorbis_decode_memory_fl32(const uint8 *data, int len, int *channels, int *rate, float **output);

// The next frame of v written interleaved for channels channels (extra ones
// zero), at most num_floats / channels frames; returns the frames written, 0 at the end
int stb_vorbis_get_frame_float_interleaved(stb_vorbis *v, int channels, float *buffer, int num_floats);
