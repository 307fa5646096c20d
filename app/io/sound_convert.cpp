#include "app/io/sound_convert.h"
#include "support/general/wrappers.h"
#include "support/general/parallel_rows.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <type_traits>

// A source sample as a float of the result's scale; float samples pass unscaled
template <typename T, int shift>
static inline float scaled(T v)
{
	if constexpr (shift == 0)
		return (float) v;
	else
		return (float) v * (1.f / (float) (1 << shift));
}

template <typename T, int shift, sound_pick_t pick>
int convert_samples(const T *src, float *dst, size_t frames, int channels, int sel)
{
	if constexpr (pick == SOUND_PICK_ALL || pick == SOUND_PICK_ALL_ADDED)
	{
		if constexpr (pick == SOUND_PICK_ALL && shift == 0 && std::is_same_v<T, float>)
			memcpy(dst, src, frames * channels * sizeof(float));
		else
			for (size_t i = 0; i < frames * channels; i++)
			{
				if constexpr (pick == SOUND_PICK_ALL_ADDED)
					dst[i] += scaled<T, shift>(src[i]);
				else
					dst[i] = scaled<T, shift>(src[i]);
			}
		return channels;
	}
	else if constexpr (pick == SOUND_PICK_MONO)
	{
		// the sum is scaled once, with the averaging
		const float k = scaled<float, shift>(1.f) / channels;
		for (size_t i = 0; i < frames; i++)
		{
			float s = 0.f;
			for (int c = 0; c < channels; c++)
				s += src[i * channels + c];
			dst[i] = s * k;
		}
		return 1;
	}
	else if constexpr (pick == SOUND_PICK_STEREO_ADDED)
	{
		int r = channels > 1 ? 1 : 0;
		for (size_t i = 0; i < frames; i++)
		{
			dst[i * 2] += scaled<T, shift>(src[i * channels]);
			dst[i * 2 + 1] += scaled<T, shift>(src[i * channels + r]);
		}
		return 2;
	}
	else
	{
		if constexpr (pick == SOUND_PICK_LEFT)
			sel = 0;
		if constexpr (pick == SOUND_PICK_RIGHT)
			sel = 1;
		if (sel > channels - 1)
			sel = channels - 1;
		if (sel < 0)
			sel = 0;
		for (size_t i = 0; i < frames; i++)
			dst[i] = scaled<T, shift>(src[i * channels + sel]);
		return 1;
	}
}

// The instances named in the header
template int convert_samples<float, 0, SOUND_PICK_ALL>(const float *, float *, size_t, int, int);
template int convert_samples<float, 0, SOUND_PICK_MONO>(const float *, float *, size_t, int, int);
template int convert_samples<float, 0, SOUND_PICK_LEFT>(const float *, float *, size_t, int, int);
template int convert_samples<float, 0, SOUND_PICK_RIGHT>(const float *, float *, size_t, int, int);
template int convert_samples<float, 0, SOUND_PICK_STEREO_ADDED>(const float *, float *, size_t, int, int);
template int convert_samples<float, 0, SOUND_PICK_SELECTED>(const float *, float *, size_t, int, int);
template int convert_samples<int16, 15, SOUND_PICK_ALL_ADDED>(const int16 *, float *, size_t, int, int);
template int convert_samples<int16, 15, SOUND_PICK_MONO>(const int16 *, float *, size_t, int, int);
template int convert_samples<int16, 15, SOUND_PICK_LEFT>(const int16 *, float *, size_t, int, int);
template int convert_samples<int16, 15, SOUND_PICK_RIGHT>(const int16 *, float *, size_t, int, int);
template int convert_samples<int16, 15, SOUND_PICK_STEREO_ADDED>(const int16 *, float *, size_t, int, int);
template int convert_samples<int16, 15, SOUND_PICK_SELECTED>(const int16 *, float *, size_t, int, int);

int convert_samples_f32_interleaved_to_f32_planar(const float *src, float *dst, size_t frames, int channels, int)
{
	for (int c = 0; c < channels; c++)
		for (size_t i = 0; i < frames; i++)
			dst[c * frames + i] = src[i * channels + c];
	return 1;
}

int calc_bytes_per_sample_f32(int channels) { return 4 * channels; }
int calc_bytes_per_sample_f32_mono(int) { return 4; }
int calc_bytes_per_sample_f32_stereo(int) { return 8; }

sound_converter_t sound_converter_of_mode(int mode)
{
	switch (mode)
	{
		case 0: return convert_samples_f32_to_f32_mono;
		case 1: return convert_samples_f32_left_to_f32;
		case 2: return convert_samples_f32_right_to_f32;
		case 3: return convert_samples_f32_to_f32_stereo;
		default: return convert_samples_f32_to_f32;
	}
}

sound_frame_bytes_t sound_bytes_per_frame_of_mode(int mode)
{
	if (mode >= 0 && mode <= 2)
		return calc_bytes_per_sample_f32_mono;
	if (mode == 3)
		return calc_bytes_per_sample_f32_stereo;
	return calc_bytes_per_sample_f32;
}

// Converters that make one channel of a frame only once they have read all of
// it: the result's frame i lands at or before the source's frame i, so they
// can run in place and need no second buffer
static int converts_in_place(sound_converter_t conv)
{
	return conv == convert_samples_f32_to_f32_mono || conv == convert_samples_f32_left_to_f32
		|| conv == convert_samples_f32_right_to_f32 || conv == convert_samples_f32_sel_chan_to_f32;
}

// A conversion in place on the worker threads, in waves: frame i of the
// result lands at i, over the source of frame i / channels, so once frames
// 0 .. a - 1 are done, frames a .. channels * a - 1 overwrite only sources that
// are read already and read only sources that no frame of theirs overwrites:
// the stripes of such a wave can run side by side. Each frame is converted by
// the same converter as in one pass, so the floats are the same.
struct in_place_wave_t {
	float *all;		// the source, which becomes the result
	size_t from;		// the wave's first frame
	int channels;		// of the source
	sound_converter_t conv;	// one of those that convert in place
};

enum : size_t { IN_PLACE_STRIPE = 1 << 16 };	// frames per stripe of a wave

static void in_place_stripes(void *ctx, int k0, int k1)
{
	const in_place_wave_t *w = (const in_place_wave_t *) ctx;
	size_t f0 = w->from + (size_t) k0 * IN_PLACE_STRIPE, n = (size_t) (k1 - k0) * IN_PLACE_STRIPE;
	w->conv(&w->all[f0 * w->channels], &w->all[f0], n, w->channels, 0);
}

static int convert_in_place_on_threads(float *all, size_t frames, int channels, sound_converter_t conv)
{
	// the first frames at once: below a few megabytes, or on one core, all of them
	size_t done = frames < IN_PLACE_STRIPE * 16 || parallel_thread_count() < 2 ? frames
		: channels == 1 ? 0 : (size_t) IN_PLACE_STRIPE;
	int out_ch = conv(all, all, done, channels, 0);
	while (done < frames)
	{
		// a mono source converts each frame where it lies: one wave takes all
		// (done * channels fits: the source holds frames * channels floats)
		size_t end = channels == 1 || done * channels > frames ? frames : done * channels;
		in_place_wave_t w = {all, done, channels, conv};
		size_t whole = (end - done) / IN_PLACE_STRIPE;
		if (whole > (size_t) INT_MAX)
			whole = INT_MAX;
		// a stripe's conversion reads and writes its frames a few times over
		parallel_rows((int) whole, IN_PLACE_STRIPE, in_place_stripes, &w);
		done += whole * IN_PLACE_STRIPE;
		// what is left of the wave, short of a stripe, on this thread
		size_t tail = end - done < IN_PLACE_STRIPE ? end - done : 0;
		out_ch = conv(&all[done * channels], &all[done], tail, channels, 0);
		done += tail;
	}
	return out_ch;
}

int sound_converter_adds(sound_converter_t conv)
{
	return conv != convert_samples_f32_to_f32 && !converts_in_place(conv)
		&& conv != convert_samples_f32_interleaved_to_f32_planar;
}

float *convert_sound_to_mode(float *all, size_t *frames, int *channels, sound_converter_t conv, sound_frame_bytes_t conv_bytes)
{
	if (conv == convert_samples_f32_to_f32)
		return all;	// every channel: the decoded block is the result
	if (converts_in_place(conv))
	{
		// A mix-down or one channel, in the decoded block, which then gives
		// back the rest (a failed shrink keeps the larger block, which is as good)
		*channels = convert_in_place_on_threads(all, *frames, *channels, conv);
		float *smaller = (float *) realloc(all, (*frames ? *frames : 1) * (size_t) conv_bytes(*channels));
		return smaller ? smaller : all;
	}
	float *out = (float *) calloc(*frames ? *frames : 1, conv_bytes(*channels));
	if (out == NULL)
	{
		// named for the reader a caller asked, whichever format led here
		wrfprintf(stderr, "load_sound_fl32_select_chan(): out of memory for %zu frames\n", *frames);
		free(all);
		*frames = 0;
		return NULL;
	}
	*channels = conv(all, out, *frames, *channels, 0);
	free(all);
	return out;
}

float *sound_join_channels(const float *left, const float *right, size_t count)
{
	if (left == NULL || right == NULL || count == 0)
		return NULL;
	float *out = (float *) malloc(count * 2 * sizeof(float));
	if (out == NULL)
		return NULL;
	for (size_t i = 0; i < count; i++)
	{
		out[i * 2] = left[i];
		out[i * 2 + 1] = right[i];
	}
	return out;
}
