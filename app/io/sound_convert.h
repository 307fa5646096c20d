// sound_convert.h: turning decoded interleaved samples into the channels a
// reader was asked for, and joining two channels into a stereo buffer.
//
//	sound_converter_t conv = sound_converter_of_mode(mode);
//	float *out = (float *) calloc(frames, sound_bytes_per_frame_of_mode(mode)(channels));
//	channels = conv(decoded, out, frames, channels, 0);
//
// Channel modes: 0 mix to mono (average), 1 left, 2 right (channel 0 of a mono
// source), 3 stereo pair (channel 0 twice for a mono source), others keep all.
//
// Every converter is one instance of convert_samples<T, shift, pick>: T the
// source sample type, each sample scaled by 2^-shift (15 for int16, so full
// scale reads as +-1), pick the channels taken. A converter reads frames *
// channels source samples, writes (or, for the "added" picks, adds to) the
// destination and returns the channel count of the result. The readers zero
// their destinations first, so "added" equals "written" there. A reader that
// decodes a whole file first hands it to convert_sound_to_mode.
#pragma once
#include <cstddef>
#include "support/general/int_types.h"

// Which channels of the source a converter takes
enum sound_pick_t
{
	SOUND_PICK_ALL,		// every channel, written; returns channels
	SOUND_PICK_ALL_ADDED,	// every channel, added; returns channels
	SOUND_PICK_MONO,	// the average of the channels; returns 1
	SOUND_PICK_LEFT,	// channel 0; returns 1
	SOUND_PICK_RIGHT,	// channel 1, channel 0 of a mono source; returns 1
	SOUND_PICK_SELECTED,	// channel min(sel, channels - 1); returns 1
	SOUND_PICK_STEREO_ADDED,	// channels 0 and 1 (0 twice for mono), added; returns 2
};

template <typename T, int shift, sound_pick_t pick>
int convert_samples(const T *src, float *dst, size_t frames, int channels, int sel);

// The converter of a channel mode and the bytes of one frame of its result
typedef int (*sound_converter_t)(const float *src, float *dst, size_t frames, int channels, int sel);
typedef int (*sound_frame_bytes_t)(int channels);
sound_converter_t sound_converter_of_mode(int mode);
sound_frame_bytes_t sound_bytes_per_frame_of_mode(int mode);

// The converters by name: float and 16-bit sources
typedef int (*sound_i16_converter_t)(const int16 *src, float *dst, size_t frames, int channels, int sel);
inline constexpr sound_converter_t convert_samples_f32_to_f32 = convert_samples<float, 0, SOUND_PICK_ALL>;
inline constexpr sound_converter_t convert_samples_f32_to_f32_mono = convert_samples<float, 0, SOUND_PICK_MONO>;
inline constexpr sound_converter_t convert_samples_f32_left_to_f32 = convert_samples<float, 0, SOUND_PICK_LEFT>;
inline constexpr sound_converter_t convert_samples_f32_right_to_f32 = convert_samples<float, 0, SOUND_PICK_RIGHT>;
inline constexpr sound_converter_t convert_samples_f32_to_f32_stereo = convert_samples<float, 0, SOUND_PICK_STEREO_ADDED>;
inline constexpr sound_converter_t convert_samples_f32_sel_chan_to_f32 = convert_samples<float, 0, SOUND_PICK_SELECTED>;
inline constexpr sound_i16_converter_t convert_samples_i16_to_f32 = convert_samples<int16, 15, SOUND_PICK_ALL_ADDED>;
inline constexpr sound_i16_converter_t convert_samples_i16_to_f32_mono = convert_samples<int16, 15, SOUND_PICK_MONO>;
inline constexpr sound_i16_converter_t convert_samples_i16_left_to_f32 = convert_samples<int16, 15, SOUND_PICK_LEFT>;
inline constexpr sound_i16_converter_t convert_samples_i16_right_to_f32 = convert_samples<int16, 15, SOUND_PICK_RIGHT>;
inline constexpr sound_i16_converter_t convert_samples_i16_to_f32_stereo = convert_samples<int16, 15, SOUND_PICK_STEREO_ADDED>;
inline constexpr sound_i16_converter_t convert_samples_i16_sel_chan_to_f32 = convert_samples<int16, 15, SOUND_PICK_SELECTED>;

// All channels, planar: channel after channel, frames samples each; returns 1
int convert_samples_f32_interleaved_to_f32_planar(const float *src, float *dst, size_t frames, int channels, int sel);

// Bytes of one frame of a converter's result
int calc_bytes_per_sample_f32(int channels);	// 4 * channels
int calc_bytes_per_sample_f32_mono(int channels);	// 4
int calc_bytes_per_sample_f32_stereo(int channels);	// 8

// 1 for a converter that adds into its destination (which must be zeroed
// first), 0 for one that writes every float of it
int sound_converter_adds(sound_converter_t conv);

// A whole decoded sound into conv's channels: all (frames * *channels samples,
// taken over) itself for every channel, all shrunk for one channel or the
// mix-down (converted in place, no second block), else a new block and all
// freed; *channels becomes the result's count. NULL with *frames = 0 when out
// of memory. A long sound is converted in place on the worker threads
// (parallel_rows.h), in waves that never overwrite a source not yet read; the
// floats are those of one pass.
float *convert_sound_to_mode(float *all, size_t *frames, int *channels, sound_converter_t conv, sound_frame_bytes_t conv_bytes);

float *sound_join_channels(const float *left, const float *right, size_t count);	// new interleaved stereo; NULL for NULL input or count 0
