// sound_files.h: reading sound files into 32-bit float samples and writing
// 32-bit float WAV and AIFC files.
//
//	size_t frames; int channels, rate;
//	float *s = load_sound_fl32_select_chan("a.wav", &frames, &channels, &rate, 0);
//	...	// frames * channels interleaved samples at rate Hz; free(s)
//	save_sound_fl32_file("b.wav", s, frames, channels, rate);
//
// The file kind comes from the lower-case extension: "wav"/"wave", "aif"/"aiff"/
// "aifc", "mp3", "flac"/"fla", "ogg"/"oga". WAV and AIFF are read by our own
// readers; MP3 goes through libmpg123, FLAC through libFLAC and Ogg Vorbis
// through stb_vorbis, each behind one function of this file so that a decoder
// can be swapped in one place.
//
// Levels: integer PCM is divided by 2^(8 * bytes per sample), so full scale reads
// as +-0.5; float data is taken as it is; the compressed formats give +-1.
// Channel modes: 0 mix to mono (average), 1 left, 2 right (channel 0 of a mono
// file), 3 stereo pair (channel 0 twice for a mono file), others keep all.
//
// Every reader returns NULL with *frames = 0 when the file can't be decoded: a
// truncated header, a chunk outside the file, a sample format we can't read, no
// channels, or a sample rate that isn't a positive number all fail with one
// message line. The returned buffer is malloc'ed; free it with free().
#pragma once
#include <cstddef>
#include <cstdint>
#include "support/general/int_types.h"

struct sound_sample_t
{
	float *samples;
	size_t frames;
	size_t length;		// the same count as frames
	int channels;
	int rate;
};

float *load_sound_fl32_select_chan(const char *path, size_t *frames, int *channels, int *rate, int mode);
void load_sound_sample(sound_sample_t *rec, const char *path, int mode);

// Whole-file readers, all channels interleaved
float *load_sound_wav_file(const char *path, size_t *frames, int *channels, int *rate);
float *load_sound_aiff_file(const char *path, size_t *frames, int *channels, int *rate);
float *load_sound_wav_mem(const uint8 *data, size_t size, size_t *frames, int *channels, int *rate);
float *load_sound_aiff_mem(const uint8 *data, size_t size, size_t *frames, int *channels, int *rate);
float *load_sound_flac_file(const char *path, size_t *frames, int *channels, int *rate);
float *load_sound_flac_mem(const uint8 *data, size_t size, size_t *frames, int *channels, int *rate);
float *load_sound_vorbis_file(const char *path, size_t *frames, int *channels, int *rate);

// Vorbis whole-stream decoder: returns frames, -1 when the stream can't be
// opened, -2 when memory runs out; *output is malloc'ed
struct stb_vorbis;
int stb_vorbis_decode_memory_fl32(const uint8 *data, int len, int *channels, int *rate, float **output);
int stb_vorbis_get_frame_float_interleaved(stb_vorbis *v, int channels, float *buffer, int num_floats);	// frames written, 0 at the end

// MP3: the converter turns frames of channels interleaved floats into dst and
// returns the channel count of the result
typedef int (*sound_converter_t)(const float *src, float *dst, size_t frames, int channels, int sel);
float *load_full_mp3_float_select_chan(const char *path, size_t *frames, int *channels, int *rate, int mode);
float *load_full_mp3_fullarg(const char *path, size_t *frames, int *channels, int *rate, int (*bytes_per_frame)(int channels), sound_converter_t converter);
float *load_mp3_mem_fullarg(const uint8 *data, size_t size, size_t *frames, int *channels, int *rate, int (*bytes_per_frame)(int channels), sound_converter_t converter);

// Writers. Nothing is written for NULL samples, 0 frames, no channels, a rate
// below 1 or data over 4 GiB (the 32-bit header sizes can't hold it). The file
// is written beside its target and renamed over it. Return 0 on success.
int save_sound_fl32_file(const char *path, const float *samples, size_t frames, int channels, int rate);
int save_sound_aiff_fl32_file(const char *path, const float *samples, size_t frames, int channels, int rate);
int save_sound_wav_fl32_file(const char *path, const float *samples, size_t frames, int channels, int rate);

// A malloc'ed block for count samples (zeroed when asked). Large blocks ask the
// kernel for huge pages: first touching a few hundred megabytes page by page
// costs more than converting samples into them. Free with free().
float *alloc_sound_samples(size_t count, int zeroed);

float *sound_join_channels(const float *left, const float *right, size_t count);	// new interleaved stereo; NULL for NULL input or count 0

double read_BE80_float_to_double(const uint8 *p, size_t *pos);	// 80-bit big-endian extended; pos += 10 when given
void double_to_BE80_float(uint8 *out, double x);

// Converters: src has channels interleaved channels; dst is written (the
// "added" ones add to it). Each returns the channel count of the result.
int convert_samples_f32_to_f32(const float *src, float *dst, size_t frames, int channels, int sel);
int convert_samples_f32_to_f32_mono(const float *src, float *dst, size_t frames, int channels, int sel);
int convert_samples_f32_left_to_f32(const float *src, float *dst, size_t frames, int channels, int sel);
int convert_samples_f32_right_to_f32(const float *src, float *dst, size_t frames, int channels, int sel);
int convert_samples_f32_to_f32_stereo(const float *src, float *dst, size_t frames, int channels, int sel);	// adds
int convert_samples_f32_sel_chan_to_f32(const float *src, float *dst, size_t frames, int channels, int sel);
int convert_samples_f32_interleaved_to_f32_planar(const float *src, float *dst, size_t frames, int channels, int sel);
int convert_samples_i16_to_f32(const int16 *src, float *dst, size_t frames, int channels, int sel);	// adds
int convert_samples_i16_to_f32_mono(const int16 *src, float *dst, size_t frames, int channels, int sel);
int convert_samples_i16_left_to_f32(const int16 *src, float *dst, size_t frames, int channels, int sel);
int convert_samples_i16_right_to_f32(const int16 *src, float *dst, size_t frames, int channels, int sel);
int convert_samples_i16_to_f32_stereo(const int16 *src, float *dst, size_t frames, int channels, int sel);	// adds
int convert_samples_i16_sel_chan_to_f32(const int16 *src, float *dst, size_t frames, int channels, int sel);

int calc_bytes_per_sample_f32(int channels);
int calc_bytes_per_sample_f32_mono(int channels);
int calc_bytes_per_sample_f32_stereo(int channels);
