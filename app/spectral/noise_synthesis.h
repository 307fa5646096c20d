// noise_synthesis.h: renders one block of image columns into samples as bands
// of noise. Every row of the block becomes a band of noise whose amplitude
// follows the row's pixels over time; the rows are summed in the frequency domain.
//
// Two stages. When synthesis restarts, init_noise_array() prepares for every
// row a baseband noise signal holding that row's band (the band noise). Then
// for each block synt_noise() modulates each row's noise by the row's envelope
// (the row's columns interpolated with the Blackman-square kernel), moves the
// band back up to its frequency and sums:
//
//	int block_len;
//	band_noise_t *bn = init_noise_array(block_w, h, &block_len, SOUND_SAMPLERATE, fmin, pps, fmax, logbase);
//	float *samples = synt_noise(block_image, block_w, h, block_len, SOUND_SAMPLERATE, bn, pps, &stop, 100);
//	... block_len samples; free(samples); free_noise_array(&bn);
//
// The band noise keeps, per row, the band's bins and the length of its buffer,
// so the per-block stage never recomputes a size that could differ from the one
// the buffer was made with. The level carries the factor 1.5 of the kernel's
// three taps; playback normalises the sound by its peak.
#pragma once
#include <atomic>

struct band_noise_t {
	float **rows;	// h baseband noise buffers, row 0 (the top, fmax) first
	int *len;	// each row's buffer length
	int *lo, *hi;	// each row's band bins in the block's spectrum, lo..hi (empty when hi <= lo)
	int h;
	int block_len, block_w;
	int pad;	// D: bins of room either side of the band in a row's buffer
	float fmin, fmax, logbase;	// the axis it was made for (Hz; the base as synth_logbase gives it)
};

// Block length in samples: nextlprime(2 round((block_w/2) samplerate / pps)),
// also stored in *block_len (when not NULL). 0 with a message when there is none.
// The rate is the caller's, not SOUND_SAMPLERATE: init_noise_array makes its
// band noise for the rate it is given, and a block length taken at another
// rate would not span the block's columns at that rate.
int init_block_len(int block_w, int *block_len, int samplerate, float pps);

// Base of the synthesis scale: the image's base, 1 (linear) for one below 1 or NaN.
float synth_logbase(float logbase);

// The band noise of an image of h rows (fmin, fmax in Hz). *block_len receives
// the block length. NULL with a message for fewer than 2 rows, a range that is
// not positive and increasing, a block_w below 2 or a non-positive pps.
// Draws its noise from rand_u32, so not for two threads at once.
band_noise_t *init_noise_array(int block_w, int h, int *block_len, int samplerate, float fmin, float pps, float fmax, float logbase);
void free_noise_array(band_noise_t **bn);	// frees and sets *bn to NULL

// One block's samples (block_len floats, malloc'd). block_image holds h rows of
// block_w values, row 0 at the top. stop is polled between rows: when it is set
// the block comes back all zeros. Every sleep_every rows the thread yields.
// NULL with a message when bn was made for another height or block length.
float *synt_noise(const float *block_image, int block_w, int h, int block_len, int samplerate,
	const band_noise_t *bn, float pps, std::atomic<int> *stop, int sleep_every);

// The core of synt_noise: rows are the block's h rows of block_w values (read
// only); px_per_sample is pps / samplerate.
float *filter_mask(const band_noise_t *bn, const float *const *rows, int block_w, int block_len, int h,
	float px_per_sample, std::atomic<int> *stop, int sleep_every);

// The shaped noise spectrum on its own: block_len samples of noise that repeats
// once, transformed and tilted by k^(0.5 - base/2) (malloc'd, *block_len set).
float *init_noise(int block_w, int *block_len, int samplerate, float pps, float logbase);
