// lossless_synthesis.cpp: the band split of a block of the original sound, each
// band times its row's mask, summed back in one spectrum.
#include "app/spectral/lossless_synthesis.h"
#include "app/spectral/analysis.h"
#include "app/spectral/bmsq_kernel.h"
#include "app/spectral/envelope_table.h"
#include "app/spectral/engine_helpers.h"
#include "app/spectral/freq_axis.h"
#include "app/spectral/noise_synthesis.h"
#include "app/fftf.h"
#include "support/general/wrappers.h"
#include "support/general/threading.h"
#include "support/math/dsp.h"
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

// Largest transform: 2^28 floats (1 GiB)
const int LOSSLESS_MAX_SIZE = 1 << 28;

// The axis and transform size of one filtering. 0 when the parameters give none.
struct lossless_plan_t {
	freq_axis_t ax;
	double fmin_n, fmax_n;
	int N;
};

// The axis alone, for a transform size given by the caller
int make_axis(lossless_plan_t *pl, int samplerate, float b, float fmin, float logbase, int h)
{
	if (h < 2 || samplerate < 1 || !(fmin > 0.f) || !(b > 0.f) || !std::isfinite(b))
		return 0;
	pl->fmin_n = (double) fmin / samplerate;
	pl->fmax_n = logbase == 1.f ? (double) b : pl->fmin_n * pow((double) logbase, (h - 1) / (double) b);
	if (!(pl->fmax_n > pl->fmin_n) || !std::isfinite(pl->fmax_n))
		return 0;
	pl->ax = make_freq_axis(logbase, pl->fmin_n, pl->fmax_n);
	return 1;
}

int make_plan(lossless_plan_t *pl, int block_len, int samplerate, float b, float fmin, float logbase, int h)
{
	if (block_len < 4 || !make_axis(pl, samplerate, b, fmin, logbase, h))
		return 0;
	double u = 1. / (h - 1);
	// five periods of the lowest row's bandwidth, as in the analysis
	double M = logbase == 1.f ? round_even(5. * (h - 1) / (pl->fmax_n - pl->fmin_n))
		: round_even(5. / (pl->fmin_n - freq_axis_pos(&pl->ax, -u)));
	double T = (double) block_len + M;
	T -= fmod(T, 2.);
	if (!(T >= block_len) || T > (double) LOSSLESS_MAX_SIZE)
		return 0;
	pl->N = nextlprime((int) T);
	return pl->N >= block_len;
}

}

float lossless_row_density(int h, float fmin, float fmax, float logbase, int samplerate)
{
	if (logbase == 1.f)
		return fmax / samplerate;
	return (float) ((h - 1) / (log((double) fmax / fmin) / log((double) logbase)));
}

int lossless_transform_size(int block_len, int samplerate, float b, float fmin, float logbase, int h)
{
	lossless_plan_t pl;
	return make_plan(&pl, block_len, samplerate, b, fmin, logbase, h) ? pl.N : 0;
}

float *filter_mask_filter(const float *src, int available, const float *mask, int block_w, int block_len,
	int samplerate, float b, float px_per_sample, float fmin, float logbase, int *len, int h,
	int spectrum_size, int mode, std::atomic<int> *stop, int *out_count, int yield_every)
{
	if (len)
		*len = block_w;
	if (out_count)
		*out_count = 0;
	// src is a spectrum that becomes ours: mode 3 (block_len bins) or a given size
	int own = mode == 3 || spectrum_size != 0;
	float *owned = own ? (float *) src : NULL;
	if (mode != 3 && mode != 5 && mode != 6)
	{
		wrfprintf(stderr, "filter_mask_filter: no mode %d (the modes are 3, 5 and 6)\n", mode);
		free(owned);
		return NULL;
	}
	LOGBASE = logbase;
	BMSQ_LUT_SIZE = BMSQ_LUT_STEPS;
	lossless_plan_t pl;
	int planned;
	if (own)
	{
		pl.N = spectrum_size != 0 ? spectrum_size : block_len;
		planned = src != NULL && pl.N >= 4 && pl.N <= LOSSLESS_MAX_SIZE
			&& make_axis(&pl, samplerate, b, fmin, logbase, h);
	}
	else
		planned = make_plan(&pl, block_len, samplerate, b, fmin, logbase, h);
	if (block_w < 1 || mask == NULL || !planned)
	{
		if (own)
			wrfprintf(stderr, "No lossless filter for a spectrum of %d bins, %d rows, %g Hz and row density %g\n",
				spectrum_size != 0 ? spectrum_size : block_len, h, fmin, b);
		else
			wrfprintf(stderr, "No lossless filter for %d rows, blocks of %d samples, %g Hz and row density %g\n", h, block_len, fmin, b);
		free(owned);
		return NULL;
	}
	int N = pl.N;
	const freq_axis_t *ax = &pl.ax;
	double u = 1. / (h - 1);
	int D = (int) round_even(block_w * 2.3333333);
	int S = (int) round_even((double) px_per_sample * N);
	if (S < 1)
		S = 1;

	// the source's spectrum: the one handed over, or that of the source block,
	// zero past what the source holds
	float *spec = owned;
	if (!own)
	{
		spec = (float *) wrcalloc(N, sizeof(float));
		int copy = available < block_len ? available : block_len;
		if (copy > 0 && src)
			memcpy(spec, src, (size_t) copy * sizeof(float));
		fftf(spec, spec, N, 0);
	}
	float *out = (float *) wrcalloc(N, sizeof(float));

	// The rows' sizes first, so one scratch pair serves every row
	struct row_t { int lo, hi, m; double pB, pC; };
	row_t *rw = (row_t *) wrcalloc(h, sizeof(row_t));
	int carried = 0, max_m = 1;
	for (int i = 0; i < h; i++)
	{
		int B = bin_of(freq_axis_pos(ax, (i - 3) * u) * N, N);
		int C = bin_of(freq_axis_pos(ax, (i + 3) * u) * N, N);
		row_t *r = &rw[i];
		r->pB = freq_axis_pos_inv(ax, (double) B / N);
		r->pC = freq_axis_pos_inv(ax, (double) C / N);
		r->lo = B > 1 ? B : 1;
		r->hi = C < N / 2 ? C : N / 2;
		long long H = 4LL * D + 2LL * (r->hi - r->lo) + 1;
		if (H <= S)
			r->m = S;
		else if (H > carried)
			r->m = next_fast_fft_size((int) H);
		else
			r->m = carried;
		carried = r->m;
		if (r->m > max_m)
			max_m = r->m;
	}
	float *band = (float *) wrcalloc(max_m, sizeof(float));
	// mode 5: the band's quadrature partner, then its envelope
	float *quad = mode == 5 ? (float *) wrcalloc(max_m, sizeof(float)) : NULL;
	envelope_table_t table = {};
	float *ext = (float *) wrcalloc(S, sizeof(float));
	int mcopy = block_w < S ? block_w : S;

	for (int i = 0; i < h; i++)
	{
		if (stop && stop->load(std::memory_order_relaxed))
			break;
		// A yield every yield_every rows, not a 1 ms sleep every other row: the
		// workers already run at the lowest priority, so a yield hands the
		// core to any thread that wants it, while the sleeps would leave it
		// idle for h/2 ms a block (0.4 s for an 800-row image) when none does
		if (yield_every > 0 && i > 0 && i % yield_every == 0)
			thread_yield();
		const row_t *r = &rw[i];
		int lo = r->lo, hi = r->hi, m = r->m, n = hi - lo;
		if (n <= 0)
			continue;	// above Nyquist
		const float *mrow = &mask[(size_t) (h - 1 - i) * block_w];

		// the mask row over the padded block: the image's columns, then 1
		// up to the last block_w columns
		memset(ext, 0, (size_t) S * sizeof(float));
		memcpy(ext, mrow, (size_t) mcopy * sizeof(float));
		if (mode != 5 && block_w < S - block_w)
			for (int k = block_w; k < S - block_w; k++)
				ext[k] = 1.f;
		// The last block_w columns are, round the band's circle, the ones
		// before the block's first sample: they hold the row's first column
		// rather than 0, and the interpolation below reads round the circle
		// instead of leaving out the tap before column 0. With a 0 there and
		// that tap missing (up to 0.09 of the taps' 1.5), an unedited mask
		// dipped by up to 6% over the first half column and stepped up from
		// 0 at the circle's end, and each band, cut to its own bins after the
		// product, smeared the step for a few tenths of a second: a sound's
		// first 10 ms came back at 20-21 dB signal-to-error against 35-39 dB
		// for its last, and the climb pulled down the figure without the
		// first and last 0.1 s too (60 dB on a 2 s tone, 71 dB held). Only
		// block 0 keeps its first samples, and the sound has nothing before
		// them, so the value held there only keeps an edit of column 0 to
		// the sound's start.
		int circular = mode != 5;
		if (circular)
			for (int k = mcopy > S - block_w ? mcopy : S - block_w; k < S; k++)
				ext[k] = mrow[0];
		int nonzero = 0;
		for (int k = 0; k < S; k++)
			nonzero |= ext[k] != 0.f;
		if (!nonzero)
			continue;	// a row masked to 0 adds nothing

		memset(band, 0, (size_t) m * sizeof(float));
		double inv = 1. / (r->pC - r->pB);
		for (int k = 0; k < n; k++)
		{
			float z = (float) (6. * (freq_axis_pos_inv(ax, (double) (lo + k) / N) - r->pB) * inv - 3.);
			float wgt;
			if (z == 0.f)
				wgt = 1.f;
			else
			{
				float y = (z / 6.f + 0.5f) * PI;
				wgt = sinf(PI * z) / (PI * z) * (0.42f - 0.5f * cosf(2.f * y) + 0.08f * cosf(4.f * y));
			}
			int q = lo + k + 1;
			band[D + 1 + k] = spec[q] * wgt;
			band[m - (D + 1 + k)] = hc_im(spec, N, q) * wgt;
		}
		if (mode == 5)
		{
			// the band times i, so that band and partner are the analytic signal's parts
			memset(quad, 0, (size_t) m * sizeof(float));
			for (int k = 0; k < n; k++)
			{
				int q = D + 1 + k;
				quad[q] = -band[m - q];
				quad[m - q] = band[q];
			}
			fftf(quad, quad, m, 1);
		}
		fftf(band, band, m, 1);

		if (mode == 5)
		{
			// the mask over the band's own envelope, at the mask's columns;
			// where the band is silent there is nothing to scale
			for (int j = 0; j < m; j++)
			{
				float v = band[j] * band[j] + quad[j] * quad[j];
				quad[j] = v < FLT_MIN ? 0.f : sqrtf(v);
			}
			float *env = m > S ? blackman_downsampling(quad, m, S) : quad;
			for (int k = 0; k < mcopy; k++)
				ext[k] = env[k] > 0.f ? ext[k] / env[k] : 0.f;
			if (env != quad)
				free(env);
		}

		envelope_table_make(&table, S, m, circular);
		envelope_times(&table, ext, band, band);
		fftf(band, band, m, 0);

		int j0 = lo - D > 1 ? lo - D : 1;
		int end = hi + D < N / 2 ? hi + D : N / 2;
		int shift = D - lo;
		for (int q = j0; q + 1 < end; q++)
		{
			if (2 * (q + shift) <= m)
				out[q] += band[q + shift];
			int si = q + 1 + shift;
			if (2 * si < m)
				out[N - (q + 1)] += band[m - si];
		}
	}
	free(band);
	free(quad);
	envelope_table_free(&table);
	free(ext);
	free(rw);
	free(spec);
	if (stop && stop->load(std::memory_order_relaxed))
		memset(out, 0, (size_t) N * sizeof(float));
	else
		fftf(out, out, N, 1);
	if (out_count)
		*out_count = N;
	return out;
}
