// sound_blocks.cpp: the block table of the synthesised sound and the geometry of
// half-overlapping synthesis blocks.
#include "app/sound/sound_blocks.h"
#include "support/general/wrappers.h"
#include "support/memory/alloc.h"
#include <cmath>
#include <cstdlib>
#include <cstring>

int snd_block_count = 0;

int resize_sound(sound_state_t *s, float **blocks, int length)
{
	if (length < 0 || (int64_t) length > sound_max_length())
	{
		wrfprintf(stderr, "resize_sound: a sound of %d samples doesn't fit (at most %lld)\n", length, (long long) sound_max_length());
		return 0;
	}
	ks_mutex_lock(&s->stream_mutex);
	if (blocks == NULL)
	{
		if (s->blocks == NULL)
			s->blocks = (float **) wrcalloc(SOUND_BLOCK_TABLE, sizeof(float *));
		blocks = s->blocks;
	}
	int want = length / SOUND_BLOCK_SIZE + 1;
	// allocate first, so a failure leaves the sound as it was
	for (int i = 0; i < want; i++)
		if (blocks[i] == NULL)
		{
			blocks[i] = (float *) calloc(SOUND_BLOCK_SIZE, sizeof(float));
			if (blocks[i] == NULL)
			{
				ks_mutex_unlock(&s->stream_mutex);
				wrfprintf(stderr, "resize_sound: out of memory for a sound of %d samples\n", length);
				return 0;
			}
		}
	for (int i = want; i < SOUND_BLOCK_TABLE; i++)
		free_null((void **) &blocks[i]);
	if (blocks == s->blocks)
	{
		s->length = length;
		if (s == psnd)	// a copy made for saving keeps the document's count
			snd_block_count = want;
	}
	ks_mutex_unlock(&s->stream_mutex);
	return 1;
}

void free_sound_blocks(sound_state_t *s)
{
	if (s->blocks == NULL)
		return;
	ks_mutex_lock(&s->stream_mutex);
	for (int i = 0; i < SOUND_BLOCK_TABLE; i++)
		free_null((void **) &s->blocks[i]);
	free_null((void **) &s->blocks);
	s->length = 0;
	if (s == psnd)
		snd_block_count = 0;
	ks_mutex_unlock(&s->stream_mutex);
}

block_geometry_t block_geometry_of(const sound_state_t *s, int w)
{
	block_geometry_t g;
	g.block_len = s->block_len;
	g.half_w = s->block_w / 2;
	g.w = w;
	g.length = s->length;
	return g;
}

// Blocks start where their first column lies in the sound, not p*block_len/2:
// block_len is rounded up to a fast transform size (177147 samples for 400
// columns at 100 px/s, not the 176400 they span), while a block's columns are
// laid out at the image's own rate from its first sample. Spaced by half the
// rounded length, each block fell 373.5 samples (8.5 ms) further behind the
// image: noise synthesis played 0.42% slow (a burst at 50 s sounded 0.18 s
// late, and the image's last 0.4% fell past the sound's end), and an edit in
// lossless mode silenced 50.20-50.43 s for a rectangle over 50.00-50.25 s.
// The product stays below 2^63: p*half_w is at most about w + block_w and
// length at most the block table's 2^30 samples.
int64_t block_start(int p, const block_geometry_t &g)
{
	if (p <= 0 || g.w <= 0 || g.half_w <= 0 || g.length <= 0)
		return 0;
	int64_t cols = (int64_t) p * g.half_w;
	return (2 * cols * g.length + g.w) / (2 * (int64_t) g.w);
}

int64_t block_keep_start(int p, const block_geometry_t &g)
{
	if (p <= 0)
		return 0;
	return block_start(p, g) + g.block_len / 4 - 1;
}

float blit_sound(float **blocks, const float *block, int length, const block_geometry_t &g, int p)
{
	if (blocks == NULL || block == NULL || g.block_len < 4 || p < 0)
		return 0.f;
	int64_t bs = block_start(p, g);
	int64_t a = block_keep_start(p, g);
	// ending where the next block's kept range starts, so consecutive blocks
	// meet exactly however their starts were rounded
	int64_t b = block_keep_start(p + 1, g);
	// and never past the block's own samples, for a block_len made at another
	// rate than the image's (the kept range then leaves a gap, not a bad read)
	if (b > bs + g.block_len)
		b = bs + g.block_len;
	if (b > length)
		b = length;
	float peak = 0.f;
	for (int64_t i = a; i < b;)
	{
		// copy up to the end of the storage block in one run
		int64_t bi = i / SOUND_BLOCK_SIZE, off = i % SOUND_BLOCK_SIZE;
		int64_t n = SOUND_BLOCK_SIZE - off;
		if (n > b - i)
			n = b - i;
		float *dst = blocks[bi];
		const float *src = &block[i - bs];
		if (dst)
			for (int64_t k = 0; k < n; k++)
			{
				dst[off + k] = src[k];
				float v = fabsf(src[k]);
				if (v > peak)	// false for NaN
					peak = v;
			}
		i += n;
	}
	return peak;
}

void image_block(float **rows, float *out, int h, int w, int block_w, int p)
{
	memset(out, 0, (size_t) h * block_w * sizeof(float));
	int64_t first = (int64_t) p * block_w / 2;
	int64_t c = first < w - 1 ? first : w - 1;
	if (c < 0)
		c = 0;
	int64_t end = first + block_w < w ? first + block_w : w;
	int64_t count = end - c;
	if (count <= 0 || w <= 0)
		return;
	if (count > block_w)
		count = block_w;
	for (int y = 0; y < h; y++)
		memcpy(&out[(size_t) y * block_w], &rows[y][c], (size_t) count * sizeof(float));
	// Past the image's end each row holds its last column rather than 0,
	// for the reason mask_block does: the envelope's interpolation spread
	// the step to 0 over the sound's last column, which then lost several dB
	// in its last 10 ms. The sound ends at the image's end all the same.
	int64_t z = w - first;
	if (z > 0 && z < block_w)
		for (int y = 0; y < h; y++)
			for (int64_t x = z; x < block_w; x++)
				out[(size_t) y * block_w + x] = rows[y][w - 1];
}

// composite / original at (x, y), 1 outside the original
static float mask_at(float **composite, float **original, int orig_w, int orig_h, int y, int64_t x)
{
	if (original == NULL || y >= orig_h || x >= orig_w)
		return 1.f;
	float a = composite[y][x], b = original[y][x];
	float r;
	if (b == 0.f)
		r = a == 0.f ? 1.f : MASK_MAX;
	else
		r = a / b;
	if (!(r <= MASK_MAX))	// also NaN
		r = MASK_MAX;
	return r;
}

void mask_block(float **composite, float **original, int orig_w, int orig_h, float *out, int h, int w, int block_w, int p)
{
	size_t n = (size_t) h * block_w;
	for (size_t i = 0; i < n; i++)
		out[i] = 1.f;
	if (w <= 0)
		return;
	int64_t first = (int64_t) p * block_w / 2;
	int64_t c = first < w - 1 ? first : w - 1;
	if (c < 0)
		c = 0;
	int64_t end = first + block_w < w ? first + block_w : w;
	if (end - c > block_w)
		end = c + block_w;
	for (int y = 0; y < h; y++)
		for (int64_t x = c; x < end; x++)
			out[(size_t) y * block_w + (x - c)] = mask_at(composite, original, orig_w, orig_h, y, x);
	// Past the image's end the mask holds the last column's value, not 0: the
	// source is silent there anyway, and the interpolation spread a step to 0
	// over the sound's last column, so an unedited sound lost some 5 dB (4.5 dB
	// signal-to-error) in its last 10 ms once blocks started where their
	// columns lie (before, only a sound ending in the first block had the step
	// at its end). Holding the value keeps an edit of the last column to the end.
	int64_t z = w - first;	// first block column past the image
	if (z < block_w)
	{
		if (z < 0)
			z = 0;
		for (int y = 0; y < h; y++)
		{
			float v = mask_at(composite, original, orig_w, orig_h, y, w - 1);
			for (int64_t x = z; x < block_w; x++)
				out[(size_t) y * block_w + x] = v;
		}
	}
}

int block_claim(sound_state_t *s, int p)
{
	uint8_t expect = 0;
	if (s->block_status[p].compare_exchange_strong(expect, 1, std::memory_order_acq_rel))
	{
		s->blocks_changed.store(1, std::memory_order_relaxed);
		return 1;
	}
	return 0;
}

void block_finish(sound_state_t *s, int p, int stopped)
{
	uint8_t expect = 1;
	// release: the samples written are visible to whoever sees the 2
	s->block_status[p].compare_exchange_strong(expect, stopped ? 0 : 2, std::memory_order_release, std::memory_order_relaxed);
	s->blocks_changed.store(1, std::memory_order_relaxed);
}

void block_mark_redo(sound_state_t *s, int p)
{
	if (s->block_status == NULL || p < 0 || p >= s->block_count)
		return;
	s->block_status[p].store(0, std::memory_order_release);
	s->blocks_changed.store(1, std::memory_order_relaxed);
}

int block_claim_next(sound_state_t *s, int start_block, int *i)
{
	int n = s->block_count;
	if (n <= 0)
		return -1;
	int start = ((start_block % n) + n) % n;
	int got = -1;
	ks_mutex_lock(&s->claim_mutex);
	for (; *i < n; (*i)++)
	{
		int p = (start + *i) % n;
		if (block_claim(s, p))
		{
			got = p;
			(*i)++;
			break;
		}
	}
	ks_mutex_unlock(&s->claim_mutex);
	return got;
}

float norm_vol(sound_state_t *s, int count, int tables)
{
	(void) tables;
	if (s->blocks == NULL)
		return 0.f;
	if (count > s->length)
		count = s->length;
	float peak = 0.f;
	for (int i = 0; i < count;)
	{
		int bi = i / SOUND_BLOCK_SIZE, off = i % SOUND_BLOCK_SIZE;
		int n = SOUND_BLOCK_SIZE - off;
		if (n > count - i)
			n = count - i;
		const float *b = s->blocks[bi];
		if (b)
			for (int k = 0; k < n; k++)
			{
				float v = fabsf(b[off + k]);
				if (v > peak)
					peak = v;
			}
		i += n;
	}
	return peak > 0.f ? 1.f / peak : 0.f;
}

float norm_from_block_peaks(const float *peaks, int count)
{
	float peak = 0.f;
	for (int i = 0; i < count; i++)
		if (peaks[i] > peak)
			peak = peaks[i];
	return peak > 0.f ? 1.f / peak : 0.f;
}
