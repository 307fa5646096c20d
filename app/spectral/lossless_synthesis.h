// lossless_synthesis.h: re-filters the original sound of one block by the ratio
// of the edited image to the original one.
// The block's original samples are split into one band per image row with a
// filter whose response, in row position, is a Blackman-windowed sinc over
// three rows either side, zero at every other row centre, so the bands of all
// rows add up to the source. Each band is multiplied sample by sample by its
// row's mask (edited / original, app/sound/sound_blocks.h mask_block)
// interpolated over the block (in mode 5, by the mask over the band's own
// envelope). With a mask of 1 everywhere the block comes back as 1.5 times the
// source (the three kernel taps' sum); playback normalises the level.
//
//	int len;
//	float *out = filter_mask_filter(orig_snd + q, orig_len - q, mask, block_w, block_len,
//		SOUND_SAMPLERATE, r, (float) w / length, fmin, base, &len, h, 0, 6, &stop);
//	... keep the middle half of the first block_len samples; free(out);
#pragma once
#include <atomic>

// Rows per unit of the base-b logarithm of frequency for an image of h rows
// from fmin to fmax (Hz): the b argument of filter_mask_filter. On a linear
// scale (base 1) it is fmax / samplerate instead.
float lossless_row_density(int h, float fmin, float fmax, float logbase, int samplerate);

// The filtered block, malloc'd; its length N (the padded transform size, at
// least block_len, or the size of a spectrum handed over) in *out_count when
// not NULL. mask holds h rows of block_w values, row 0 at the top. *len
// receives block_w. The modes:
//  6  the mask multiplies each band (the program's use); the columns past the
//     image's, up to the last block_w of the padded block, count as 1, and
//     those last ones, before the block's start round the circle, hold each
//     row's first column (the interpolation reads round the circle);
//  5  the mask divided by the band's own envelope multiplies the band, so the
//     band's level follows the mask whatever the source's level was; the
//     padded columns count as 0 and where a band is silent it stays so;
//  3  as 6 on a spectrum of block_len bins.
// With spectrum_size 0 and mode 5 or 6, src holds `available` samples from the
// block's first one; at most block_len of them are read and fewer (none for
// available <= 0) leave zeros; src is left alone. With mode 3 or a nonzero
// spectrum_size, src is a malloc'd half-complex spectrum (app/fftf.h) of
// spectrum_size bins (block_len when spectrum_size is 0), `available` is not
// read, and the function takes src over and frees it, on every return.
// stop is polled between rows: set, the block is all zeros. Every yield_every
// rows the thread yields. NULL with a message for parameters it cannot filter
// with (another mode, fewer than 2 rows, a spectrum under 4 bins, ...).
float *filter_mask_filter(const float *src, int available, const float *mask, int block_w, int block_len,
	int samplerate, float b, float px_per_sample, float fmin, float logbase, int *len, int h,
	int spectrum_size, int mode, std::atomic<int> *stop, int *out_count = nullptr, int yield_every = 64);

// The transform size filter_mask_filter uses for these parameters (0 when it refuses).
int lossless_transform_size(int block_len, int samplerate, float b, float fmin, float logbase, int h);
