/*
 * Turns an Ogg Vorbis stream in memory into one malloc'ed block of interleaved floats, which the
 * caller frees. The memory loader checks the size, runs the whole-stream decoder and maps its
 * error codes and an empty result to NULL. The decoder pulls frames through the interleaving
 * helper until that returns 0.
 */
#include "app/io/sound_vorbis.h"
#include "app/io/sound_pcm.h"
#include "support/general/wrappers.h"

#include <cstdlib>

#define STB_VORBIS_HEADER_ONLY
#include <stb_vorbis.h>

int stb_vorbis_get_frame_float_interleaved(stb_vorbis *v, int channels, float *buffer, int num_floats)
{
	float **out;
	int sch;
	int n = stb_vorbis_get_frame_float(v, &sch, &out);
	if (n <= 0 || channels < 1)
		return 0;
	// Cuts to whole frames: 1024 stereo frames into 1001 floats give 500, and the rest of that
	// decoded frame is lost.
	if (n * channels > num_floats)
		n = num_floats / channels;
	int cc = sch < channels ? sch : channels;
	for (int i = 0; i < n; i++)
	{
		// c runs on through both loops: stereo into 4 channels copies 0 and 1, then zeroes 2 and
		// 3.
		int c = 0;
		for (; c < cc; c++)
			buffer[i * channels + c] = out[c][i];
		for (; c < channels; c++)
			buffer[i * channels + c] = 0.f;
	}
	return n;
}

int stb_vorbis_decode_memory_fl32(const uint8 *data, int len, int *channels, int *rate, float **output)
{
	int err;
	*output = NULL;
	stb_vorbis *v = stb_vorbis_open_memory(data, len, &err, NULL);
	if (v == NULL)
		return -1;
	stb_vorbis_info info = stb_vorbis_get_info(v);
	int ch = info.channels;
	*channels = ch;
	*rate = info.sample_rate;
	// a frame holds at most blocksize_1 / 2 samples per channel (at most 4096)
	size_t limit = (size_t) ch * 4096, total = 0;
	float *buf = (float *) malloc(limit * sizeof(float));
	if (buf == NULL)
	{
		stb_vorbis_close(v);
		return -2;
	}
	size_t offset = 0;
	while (1)
	{
		int n = stb_vorbis_get_frame_float_interleaved(v, ch, &buf[offset], limit - offset);
		if (n == 0)
			break;
		total += n;
		offset += (size_t) n * ch;
		// Keeps room for a largest frame, so the helper never has to cut one. In stereo, 1024
		// frames fill 2048 of 8192 floats, and 2048 + 8192 > 8192 doubles the buffer.
		if (offset + (size_t) ch * 4096 > limit)
		{
			if (total > 0x3FFFFFFF)	// the frame count must stay an int
				break;
			limit *= 2;
			float *p = (float *) realloc(buf, limit * sizeof(float));
			if (p == NULL)
			{
				free(buf);
				stb_vorbis_close(v);
				return -2;
			}
			buf = p;
		}
	}
	stb_vorbis_close(v);
	*output = buf;
	return (int) total;
}

float *load_sound_vorbis_mem(const uint8 *data, size_t size, size_t *frames, int *channels, int *rate)
{
	*frames = 0;
	if (size > 0x7FFFFFFF)	// stb_vorbis takes the length as an int
	{
		wrfprintf(stderr, "In load_sound_vorbis_mem(): %zu bytes are too many for the Ogg Vorbis decoder\n", size);
		return NULL;
	}
	float *out;
	int n = stb_vorbis_decode_memory_fl32(data, (int) size, channels, rate, &out);
	// n is tested first because *channels and *rate stay unset when opening fails.
	if (n <= 0 || *channels < 1 || *rate < 1)
	{
		wrfprintf(stderr, "In load_sound_vorbis_mem(): the Ogg Vorbis stream can't be decoded\n");
		free(out);
		return NULL;
	}
	*frames = n;
	return out;
}

float *load_sound_vorbis_file(const char *path, size_t *frames, int *channels, int *rate)
{
	return load_sound_file_with(path, frames, channels, rate, load_sound_vorbis_mem);
}
