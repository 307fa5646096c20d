// noise_synthesis.cpp: band noise per row, then per block the rows' envelopes
// times their noise, moved back to their bands and summed in one spectrum.
#include "app/spectral/noise_synthesis.h"
#include "app/spectral/bmsq_kernel.h"
#include "app/spectral/envelope_table.h"
#include "app/spectral/engine_helpers.h"
#include "app/spectral/freq_axis.h"
#include "app/fftf.h"
#include "support/general/wrappers.h"
#include "support/general/threading.h"
#include "support/math/dsp.h"
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

inline int pad_bins(int block_w)
{
	return (int) round_even(block_w * 2.3333333);
}

}

float synth_logbase(float logbase)
{
	// Below 1 (or NaN), which no line or knob gives, the scale is taken as
	// linear: the band weights need a position and its inverse that agree,
	// and below 1 the inverse is linear while the map is not. Above 2 it is
	// kept as it is: the image's rows, the analysis and the scales lie on
	// that base's axis, and bands cut on another one would sound every row
	// at another row's frequency
	if (!(logbase >= 1.f))
		return 1.f;
	return logbase;
}

int init_block_len(int block_w, int *block_len, int samplerate, float pps)
{
	int len = 0;
	if (block_w >= 2 && pps > 0.f && std::isfinite(pps))
	{
		double half = round_even((double) (block_w / 2) * samplerate / pps);
		if (half >= 1. && 2. * half <= INT_MAX / 2)
			len = nextlprime((int) (2. * half));
	}
	if (len < 4)
	{
		wrfprintf(stderr, "No synthesis block length for a block of %d columns at %g px/s\n", block_w, pps);
		len = 0;
	}
	if (block_len)
		*block_len = len;
	return len;
}

float *init_noise(int block_w, int *block_len, int samplerate, float pps, float logbase)
{
	int bl = init_block_len(block_w, block_len, samplerate, pps);
	if (bl < 4)
		return NULL;
	float base = synth_logbase(logbase);
	float *noise = (float *) wrcalloc(bl, sizeof(float));
	// the noise repeats once; for an odd length the last sample stays 0
	for (int i = 0; i < bl / 2; i++)
		noise[i] = noise[bl / 2 + i] = (float) rand_u32() * (1.f / 2147483648.f) - 1.f;
	fftf(noise, noise, bl, 0);
	// tilt: pink for base 2 (equal energy per octave), white for a linear scale
	float e = 0.5f - base * 0.5f;
	for (int k = 1; k < (bl + 1) / 2; k++)
	{
		float g = powf((float) k, e);
		noise[k] *= g;
		noise[bl - k] *= g;
	}
	return noise;
}

band_noise_t *init_noise_array(int block_w, int h, int *block_len, int samplerate, float fmin, float pps, float fmax, float logbase)
{
	if (h < 2 || !(fmin > 0.f) || !(fmax > fmin) || !std::isfinite(fmax) || samplerate < 1)
	{
		wrfprintf(stderr, "No band noise for %d rows from %g Hz to %g Hz\n", h, fmin, fmax);
		return NULL;
	}
	float *spec = init_noise(block_w, block_len, samplerate, pps, logbase);
	if (spec == NULL)
		return NULL;
	int bl = *block_len;
	float base = synth_logbase(logbase);
	LOGBASE = base;
	BMSQ_LUT_SIZE = BMSQ_LUT_STEPS;

	band_noise_t *bn = (band_noise_t *) wrcalloc(1, sizeof(band_noise_t));
	bn->h = h;
	bn->block_len = bl;
	bn->block_w = block_w;
	bn->pad = pad_bins(block_w);
	bn->fmin = fmin;
	bn->fmax = fmax;
	bn->logbase = base;
	bn->rows = (float **) wrcalloc(h, sizeof(float *));
	bn->len = (int *) wrcalloc(h, sizeof(int));
	bn->lo = (int *) wrcalloc(h, sizeof(int));
	bn->hi = (int *) wrcalloc(h, sizeof(int));

	freq_axis_t ax = make_freq_axis(base, (double) fmin / samplerate, (double) fmax / samplerate);
	int D = bn->pad;
	int C = (int) round_even((double) pps * bl / samplerate);
	double u = 1. / (h - 1);
	int carried = 0;
	for (int j = 0; j < h; j++)	// from the bottom band up
	{
		int r = h - 1 - j;
		int A = bin_of(freq_axis_pos(&ax, (j - 1) * u) * bl, bl);
		int B = bin_of(freq_axis_pos(&ax, (j + 1) * u) * bl, bl);
		double pA = freq_axis_pos_inv(&ax, (double) A / bl);
		double pB = freq_axis_pos_inv(&ax, (double) B / bl);
		int lo = A > 1 ? A : 1;
		int hi = B < bl / 2 ? B : bl / 2;
		int n = hi - lo;
		long long H = 2LL * n + 4LL * D + 1;
		int m;
		if (H <= C)
			m = C;
		else if (H > carried)
			m = next_fast_fft_size((int) H);
		else
			m = carried;
		carried = m;
		bn->len[r] = m;
		bn->lo[r] = lo;
		bn->hi[r] = hi;
		float *buf = (float *) wrcalloc(m, sizeof(float));
		bn->rows[r] = buf;
		if (n <= 0)
			continue;	// a band above Nyquist: silence
		double inv = 1. / (pB - pA);
		for (int k = 0; k < n; k++)
		{
			double x = (freq_axis_pos_inv(&ax, (double) (lo + k) / bl) - pA) * inv;
			float wgt = 0.5f - 0.5f * cosf(2.f * PI * (float) x);
			int q = lo + k + 1;
			buf[D + 1 + k] = spec[q] * wgt;
			buf[m - (D + 1 + k)] = hc_im(spec, bl, q) * wgt;
		}
		fftf(buf, buf, m, 1);
	}
	free(spec);
	return bn;
}

void free_noise_array(band_noise_t **bn)
{
	if (bn == NULL || *bn == NULL)
		return;
	band_noise_t *b = *bn;
	if (b->rows)
		for (int r = 0; r < b->h; r++)
			free(b->rows[r]);
	free(b->rows);
	free(b->len);
	free(b->lo);
	free(b->hi);
	free(b);
	*bn = NULL;
}

float *filter_mask(const band_noise_t *bn, const float *const *rows, int block_w, int block_len, int h,
	float px_per_sample, std::atomic<int> *stop, int sleep_every)
{
	if (bn == NULL || bn->h != h || bn->block_len != block_len || block_len < 4 || block_w < 1)
	{
		wrfprintf(stderr, "The band noise was made for %d rows and blocks of %d samples, not %d rows of %d\n",
			bn ? bn->h : 0, bn ? bn->block_len : 0, h, block_len);
		return NULL;
	}
	int bl = block_len;
	int D = bn->pad;
	float *out = (float *) wrcalloc(bl, sizeof(float));
	int C = (int) round_even((double) px_per_sample * bl);
	if (C < 1)
		C = 1;
	int max_m = 0;
	for (int r = 0; r < h; r++)
		if (bn->len[r] > max_m)
			max_m = bn->len[r];
	float *ext = (float *) wrcalloc(C, sizeof(float));
	float *env = (float *) wrcalloc(max_m, sizeof(float));
	int copy = block_w < C ? block_w : C;	// a short block holds fewer columns than a row has
	envelope_table_t table = {};

	for (int i = 0; i < h; i++)
	{
		if (stop && stop->load(std::memory_order_relaxed))
			break;
		// A yield, not a 1 ms sleep: the workers already run at the lowest
		// priority, so a yield hands the core to any thread that wants it,
		// while a sleep (1 ms at best, often more) leaves it idle when none
		// does and, every 100 rows, adds several ms to every block
		if (sleep_every > 0 && i % sleep_every == 0 && i > 0)
			thread_yield();
		int r = h - 1 - i;
		int E = bn->lo[r], F = bn->hi[r], m = bn->len[r];
		if (F <= E)
			continue;	// the band lies above Nyquist
		// the row's envelope over the block
		memcpy(ext, rows[r], (size_t) copy * sizeof(float));
		int nonzero = 0;
		for (int k = 0; k < copy; k++)
			nonzero |= ext[k] != 0.f;
		if (!nonzero)
			continue;	// a dark row adds nothing
		envelope_table_make(&table, C, m);
		envelope_times(&table, ext, bn->rows[r], env);
		fftf(env, env, m, 0);
		// bin k of the small spectrum goes to bin k + E - D of the block's
		int j0 = E - D > 1 ? E - D : 1;
		int end = D + F < bl / 2 ? D + F : bl / 2;
		int shift = D - E;
		for (int q = j0; q + 1 < end; q++)
		{
			if (2 * (q + shift) <= m)
				out[q] += env[q + shift];
			int qi = q + 1, si = q + 1 + shift;
			if (2 * si < m)	// the small spectrum's imaginary parts end at (m-1)/2
				out[bl - qi] += env[m - si];
		}
	}
	free(ext);
	free(env);
	envelope_table_free(&table);
	if (stop && stop->load(std::memory_order_relaxed))
	{
		memset(out, 0, (size_t) bl * sizeof(float));
		return out;
	}
	fftf(out, out, bl, 1);
	return out;
}

float *synt_noise(const float *block_image, int block_w, int h, int block_len, int samplerate,
	const band_noise_t *bn, float pps, std::atomic<int> *stop, int sleep_every)
{
	if (bn)
	{
		LOGBASE = bn->logbase;
		BMSQ_LUT_SIZE = BMSQ_LUT_STEPS;
	}
	if (h < 1 || block_image == NULL)
		return NULL;
	const float **rows = (const float **) wrcalloc(h, sizeof(float *));
	for (int r = 0; r < h; r++)
		rows[r] = &block_image[(size_t) r * block_w];
	float *out = filter_mask(bn, rows, block_w, block_len, h, pps / samplerate, stop, sleep_every);
	free(rows);
	return out;
}
