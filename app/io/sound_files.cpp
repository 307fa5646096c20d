/*
 * Routes loading and saving to a format's own code by the path's extension. MP3, WAV and AIFF
 * loads go to readers that deliver the requested channels themselves, while FLAC and Vorbis are
 * decoded whole and then converted here. A loaded buffer passes to the caller, who frees it.
 */
#include "app/io/sound_files.h"
#include "app/io/sound_read_note.h"
#include "support/fileio/path.h"

#include <cstdlib>
#include <cstring>

sound_format_t sound_format_of_path(const char *path)
{
	static const struct { const char *ext; sound_format_t format; } known[] = {
		{ "wav", SOUND_FORMAT_WAV }, { "wave", SOUND_FORMAT_WAV },
		{ "aif", SOUND_FORMAT_AIFF }, { "aiff", SOUND_FORMAT_AIFF }, { "aifc", SOUND_FORMAT_AIFF },
		{ "mp3", SOUND_FORMAT_MP3 },
		{ "flac", SOUND_FORMAT_FLAC }, { "fla", SOUND_FORMAT_FLAC },
		{ "ogg", SOUND_FORMAT_VORBIS }, { "oga", SOUND_FORMAT_VORBIS },
	};
	char ext[16];
	if (path == NULL || extract_file_extension(path, ext, sizeof ext) == NULL)
		return SOUND_FORMAT_NONE;
	// The comparison is exact, so an extension must equal an entry in full: "aif" doesn't match
	// "aiff".
	for (const auto &k : known)
		if (strcmp(ext, k.ext) == 0)
			return k.format;
	return SOUND_FORMAT_NONE;
}

static float *fail_sound(size_t *frames)
{
	*frames = 0;
	return NULL;
}

float *load_sound_fl32_select_chan(const char *path, size_t *frames, int *channels, int *rate, int mode)
{
	*frames = 0;
	// Cleared before the format is known, so even an unknown extension leaves no note from an
	// earlier read.
	sound_read_note_clear();
	float *d;
	sound_converter_t conv = sound_converter_of_mode(mode);
	sound_frame_bytes_t conv_bytes = sound_bytes_per_frame_of_mode(mode);
	switch (sound_format_of_path(path))
	{
		// MP3 pieces and WAV and AIFF slices are converted as they are decoded
		case SOUND_FORMAT_MP3: return load_full_mp3_float_select_chan(path, frames, channels, rate, mode);
		case SOUND_FORMAT_WAV:
			if (conv == convert_samples_f32_to_f32)	// every channel: decoded straight into the result
				return load_sound_wav_file(path, frames, channels, rate);
			return load_sound_wav_file_converted(path, frames, channels, rate, conv, conv_bytes);
		case SOUND_FORMAT_AIFF:
			if (conv == convert_samples_f32_to_f32)
				return load_sound_aiff_file(path, frames, channels, rate);
			return load_sound_aiff_file_converted(path, frames, channels, rate, conv, conv_bytes);
		case SOUND_FORMAT_FLAC: d = load_sound_flac_file(path, frames, channels, rate); break;
		case SOUND_FORMAT_VORBIS: d = load_sound_vorbis_file(path, frames, channels, rate); break;
		default: return NULL;
	}
	// The conversion reads and resizes its block without a NULL check, so a failed decode has to
	// stop here.
	if (d == NULL)
		return fail_sound(frames);
	// Takes over d, so d must not be used or freed afterwards. With mode 0, 1000 stereo frames go
	// from 2000 floats to 1000 and *channels from 2 to 1.
	return convert_sound_to_mode(d, frames, channels, conv, conv_bytes);
}

void load_sound_sample(sound_sample_t *rec, const char *path, int mode)
{
	// Overwrites any samples pointer already in rec without freeing it; after an unknown extension
	// the fields all stay zero.
	memset(rec, 0, sizeof(*rec));
	rec->samples = load_sound_fl32_select_chan(path, &rec->frames, &rec->channels, &rec->rate, mode);
	rec->length = rec->frames;
}

int save_sound_fl32_file(const char *path, const float *samples, size_t frames, int channels, int rate)
{
	switch (sound_format_of_path(path))
	{
		case SOUND_FORMAT_AIFF: return save_sound_aiff_fl32_file(path, samples, frames, channels, rate);
		case SOUND_FORMAT_WAV: return save_sound_wav_fl32_file(path, samples, frames, channels, rate);
		// Formats that can be read but not written, such as MP3, end here too.
		default: return -1;
	}
}
