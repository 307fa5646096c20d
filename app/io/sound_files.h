// sound_files.h: reading sound files into 32-bit float samples and writing
// 32-bit float WAV and AIFC files, the format chosen by the file's extension.
//
//	size_t frames; int channels, rate;
//	float *s = load_sound_fl32_select_chan("a.wav", &frames, &channels, &rate, 0);
//	...	// frames * channels interleaved samples at rate Hz; free(s)
//	save_sound_fl32_file("b.wav", s, frames, channels, rate);
//
// The file kind comes from the lower-case extension: "wav"/"wave", "aif"/"aiff"/
// "aifc", "mp3", "flac"/"fla", "ogg"/"oga". Each format has a file of its own,
// included here so that callers need only this header: WAV (sound_wav.h) and
// AIFF (sound_aiff.h) are read by our own readers over the PCM decoding of
// sound_pcm.h; FLAC goes through libFLAC (sound_flac.h), Ogg Vorbis through
// stb_vorbis (sound_vorbis.h) and MP3 through libmpg123 (sound_mp3.h), each
// behind a few functions so that a decoder can be swapped in one place. The
// channel modes and their converters are in sound_convert.h.
//
// Levels: full scale reads as +-1 in every format: integer PCM is divided by
// 2^(8 * bytes per sample - 1), float data is taken as it is.
// Channel modes: 0 mix to mono (average), 1 left, 2 right (channel 0 of a mono
// file), 3 stereo pair (channel 0 twice for a mono file), others keep all.
//
// Every reader returns NULL with *frames = 0 when the file can't be decoded: a
// truncated header, a chunk outside the file, a sample format we can't read, no
// channels, or a sample rate that isn't a positive number all fail with one
// message line. A file that declares more frames than it holds (a WAV or AIFF
// cut short, a FLAC stream that ends before its stated length, an MP3 shorter
// than its Xing or Info header says) gives the frames
// that are there, and the shortfall is noted for the caller (sound_read_note.h;
// the note is cleared as each read begins). An unknown extension or a file that can't be read fails without
// one (the file loader reports those). The returned buffer is malloc'ed; free it
// with free().
#pragma once
#include <cstddef>
#include <cstdint>
#include "support/general/int_types.h"
#include "app/io/sound_pcm.h"
#include "app/io/sound_convert.h"
#include "app/io/sound_wav.h"
#include "app/io/sound_aiff.h"
#include "app/io/sound_flac.h"
#include "app/io/sound_vorbis.h"
#include "app/io/sound_mp3.h"

struct sound_sample_t
{
	float *samples;
	size_t frames;
	size_t length;		// the same count as frames
	int channels;
	int rate;
};

// The sound formats we know, told by a path's extension
enum sound_format_t
{
	SOUND_FORMAT_NONE,	// not a sound file we read
	SOUND_FORMAT_WAV,
	SOUND_FORMAT_AIFF,	// AIFF and AIFC
	SOUND_FORMAT_MP3,
	SOUND_FORMAT_FLAC,
	SOUND_FORMAT_VORBIS,
};
sound_format_t sound_format_of_path(const char *path);

// The whole file in the channels of mode (above); *channels is the result's count
float *load_sound_fl32_select_chan(const char *path, size_t *frames, int *channels, int *rate, int mode);
void load_sound_sample(sound_sample_t *rec, const char *path, int mode);

// Writers. Nothing is written for NULL samples, 0 frames, no channels, a rate
// below 1 or data over 4 GiB (the 32-bit header sizes can't hold it), nor, for
// WAV, over 16383 channels or 2^32 bytes a second (its 16-bit frame size and
// 32-bit byte rate). The file is written beside its target, under a name of its
// own, and renamed over it, so saves of one path from two threads don't mix.
// Return 0 on success. The AIFC and WAV writers, save_sound_aiff_fl32_file and
// save_sound_wav_fl32_file, are declared with their readers (sound_aiff.h,
// sound_wav.h), which this header includes.
int save_sound_fl32_file(const char *path, const float *samples, size_t frames, int channels, int rate);	// AIFC or WAV by the extension
