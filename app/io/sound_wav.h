// sound_wav.h: reading RIFF WAVE files: integer PCM of 8 to 32 bits, 32 and
// 64-bit floats, and WAVE_FORMAT_EXTENSIBLE files of those, all channels
// interleaved, as 32-bit floats.
//
//	size_t frames; int channels, rate;
//	float *s = load_sound_wav_file("a.wav", &frames, &channels, &rate);
//	...	// frames * channels samples; free(s)
//
// The file reader converts the samples a slice at a time, so a long file's
// bytes are never held whole: from a few megabytes on, in stripes on every
// core, each worker reading and converting its own (sound_pcm.h); the memory
// reader decodes a file already in memory. Both give the same samples, with the levels of sound_pcm.h. A file
// that can't be read gives NULL, 0 frames and one message line; a data chunk
// cut short gives the whole frames present and notes how many the chunk's size
// stated (sound_read_note.h).
// The float writer follows the rules of the writers in sound_files.h.
#pragma once
#include <cstddef>
#include "support/general/int_types.h"
#include "app/io/sound_convert.h"

float *load_sound_wav_file(const char *path, size_t *frames, int *channels, int *rate);
float *load_sound_wav_mem(const uint8 *data, size_t size, size_t *frames, int *channels, int *rate);
// The file reader with the channels of a converter (sound_convert.h): conv
// takes them from each slice as it is decoded; *channels is the result's count
float *load_sound_wav_file_converted(const char *path, size_t *frames, int *channels, int *rate, sound_converter_t conv, sound_frame_bytes_t conv_bytes);

// 32-bit float WAV (format tag 3) with the header non-PCM data takes: an fmt
// chunk of 18 bytes (cbSize 0), a fact chunk holding the frames, then the
// data chunk at byte 58; 0 on success
int save_sound_wav_fl32_file(const char *path, const float *samples, size_t frames, int channels, int rate);
