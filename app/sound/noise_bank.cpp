// noise_bank.cpp: building and publishing the live noise bank.
#include "app/sound/noise_bank.h"
#include "app/fftf.h"
#include "support/platform/platform_linux.h"
#include "support/general/wrappers.h"
#include "app/sound/live_synthesis.h"
#include "app/shell_seam.h"
#include "app/spectral/bmsq_kernel.h"
#include "app/spectral/engine_helpers.h"
#include "app/spectral/freq_axis.h"
#include "app/spectral/noise_synthesis.h"
#include "support/math/dsp.h"
#include "support/memory/alloc.h"
#include <new>
#if defined(__SSE2__)
#include <immintrin.h>
#endif
#include <unistd.h>
#include <cmath>
#include <cstdlib>
#include <cstring>


size_t noise_bank_max_bytes()
{
	long pages = sysconf(_SC_PHYS_PAGES), page = sysconf(_SC_PAGESIZE);
	if (pages <= 0 || page <= 0)
		return (size_t) 8 << 30;
	return (size_t) pages / 2 * (size_t) page;
}

int noise_bank_length(int block_w, int samplerate, float pps)
{
	double n = nearbyint((block_w / 2) * (double) samplerate / pps);	// ties to even
	if (!(n >= 1.) || n > 1e9)
		return 0;
	return next_fast_fft_size((int) n);
}

static int cancelled(const std::atomic<int> *cancel)
{
	return cancel && cancel->load(std::memory_order_relaxed);
}

// Row i's band (i = 0 lowest, at fmin) cut from the spectrum into bins, the
// complex bins 0..len/2 of fftf_inverse_bins, zeroed first, and scaled by
// 1/sqrt(len) as fftf's inverse would. The Hann window runs over the exact
// row positions i-1 .. i+1, so the windows of adjacent rows sum to 1 wherever
// they overlap.
static void band_of_row(const noise_bank_job_t *j, const freq_axis_t *ax, int i, float *bins)
{
	int len = j->len, h = j->h;
	int half = len / 2;
	memset(bins, 0, ((size_t) half + 1) * 2 * sizeof(float));
	double pa, pb;
	if (h == 1)
	{
		pa = 0.;	// a lone row covers the whole axis
		pb = 1.;
	}
	else
	{
		double u = 1. / (h - 1);
		pa = (i - 1) * u;
		pb = (i + 1) * u;
	}
	double fa = freq_axis_pos(ax, pa) * len, fb = freq_axis_pos(ax, pb) * len;	// in bins
	double lo_d = std::isfinite(fa) ? floor(fa) : 1., hi_d = std::isfinite(fb) ? ceil(fb) : (double) half;
	if (lo_d < 1.)
		lo_d = 1.;
	if (hi_d > half)
		hi_d = half;
	if (!(lo_d <= hi_d))
		return;	// the band lies above Nyquist (or is empty): silence
	int lo = (int) lo_d, hi = (int) hi_d;
	double span = pb - pa, s = 1. / sqrt((double) len);
	for (int k = lo; k <= hi; k++)
	{
		double x = (freq_axis_pos_inv(ax, (double) k / len) - pa) / span;
		if (!(x > 0. && x < 1.))
			continue;
		float wgt = (float) ((0.5 - 0.5 * cos(2. * M_PI * x)) * s);
		bins[2 * k] = j->spectrum[k] * wgt;
		if (k < len - k)	// the Nyquist bin of an even length has no imaginary part
			bins[2 * k + 1] = j->spectrum[len - k] * wgt;
	}
}

// Progress of one build, shared by its workers. Step 0 maps the fresh memory
// of the build a huge page at a time (see map_fresh_piece: the transforms'
// rows and the writing items don't line up with huge pages); then step 1 + 2c transforms chunk c's rows into the chunk
// buffer and step 2 + 2c writes them into the bank. A worker takes an item of
// step t from next[t] and counts it in done[t] when finished (or skipped, once
// cancelled, so that no worker waits for ever), and starts on step t only
// when done[t - 1] reached its count: the chunk buffer is overwritten only
// once it has been written out.
enum { NOISE_BANK_REGIONS = 3 };	// the bank, the chunk buffer, the workers' bins
struct noise_bank_steps_t {
	int chunks;				// ceil of the range's rows / chunk_rows
	int samples_per_item;			// samples of a writing item, a multiple of 16
	void *region[NOISE_BANK_REGIONS];	// the memory step 0 maps
	size_t region_bytes[NOISE_BANK_REGIONS];
	int map_pieces;				// fresh_piece_count_list of the regions
	std::atomic<int> *next, *done;		// 1 + 2 x chunks each
};

static int step_items(const noise_bank_job_t *j, int t)
{
	const noise_bank_steps_t *st = j->steps;
	if (t == 0)
		return st->map_pieces;
	if (t % 2 == 1)
	{
		int c0 = j->row_begin + (t - 1) / 2 * j->chunk_rows;
		return j->row_end - c0 < j->chunk_rows ? j->row_end - c0 : j->chunk_rows;
	}
	return (j->len + st->samples_per_item - 1) / st->samples_per_item;
}

static void step_wait(const noise_bank_job_t *j, int t)
{
	if (t == 0)
		return;
	std::atomic<int> &done = j->steps->done[t - 1];
	int n = step_items(j, t - 1);
	for (int d = done.load(std::memory_order_acquire); d < n; d = done.load(std::memory_order_acquire))
		done.wait(d, std::memory_order_acquire);
}

static void step_count(const noise_bank_job_t *j, int t)
{
	std::atomic<int> &done = j->steps->done[t];
	if (done.fetch_add(1, std::memory_order_acq_rel) + 1 == step_items(j, t))
		done.notify_all();
}

// Row r of the range, item k of its chunk: transformed into the chunk buffer
// (left as it is once the build is cancelled: the band is cut first)
static void transform_row(const noise_bank_job_t *j, const freq_axis_t *ax, int r, int k)
{
	float *w = j->chunk + (size_t) k * j->chunk_stride;
	band_of_row(j, ax, j->h - 1 - r, j->bins);
	if (cancelled(j->cancel))
		return;
	fftf_inverse_bins(j->bins, w, j->len);
	j->row_rms[r] = root_mean_squaref(w, (size_t) j->len);
}

// n floats from src to dst; the cache lines dst covers whole are streamed
// past the caches: the bank is far larger than they are and is not read
// back here, so fetching each line before overwriting it would only double
// the traffic. The partial lines at either end take plain stores, as the
// neighbouring chunks write the rest of them.
static void store_run(float *dst, const float *src, int n)
{
#if defined(__SSE2__)
	int i = 0;
	for (; i < n && ((uintptr_t) (dst + i) & 63) != 0; i++)
		dst[i] = src[i];
	for (; i + 16 <= n; i += 16)
	{
		_mm_stream_ps(dst + i, _mm_loadu_ps(src + i));
		_mm_stream_ps(dst + i + 4, _mm_loadu_ps(src + i + 4));
		_mm_stream_ps(dst + i + 8, _mm_loadu_ps(src + i + 8));
		_mm_stream_ps(dst + i + 12, _mm_loadu_ps(src + i + 12));
	}
	for (; i < n; i++)
		dst[i] = src[i];
#else
	memcpy(dst, src, (size_t) n * sizeof(float));
#endif
}

// Item k of chunk c's writing step: its samples of the n rows of the chunk
// buffer into the bank from storage row c0 on, through a tile of TILE
// samples that turns the rows' runs into the samples' runs.
static void write_samples(const noise_bank_job_t *j, int c0, int n, int k)
{
	enum { TILE = 32 };
	float tile[TILE * 256];	// 32 KiB
	const int h = j->h;
	int s0 = k * j->steps->samples_per_item, s1 = s0 + j->steps->samples_per_item;
	if (s1 > j->len)
		s1 = j->len;
	for (int s = s0; s < s1; s += TILE)
	{
		// a cancel is taken within a tile: the bank is thrown away then
		if (cancelled(j->cancel))
			break;
		int m = s + TILE <= s1 ? TILE : s1 - s;
		for (int r0 = 0; r0 < n; r0 += 256)
		{
			int rn = n - r0 < 256 ? n - r0 : 256;
			for (int r = 0; r < rn; r++)
			{
				const float *src = j->chunk + (size_t) (r0 + r) * j->chunk_stride + s;
				for (int q = 0; q < m; q++)
					tile[q * 256 + r] = src[q];
			}
			for (int q = 0; q < m; q++)
				store_run(j->bank + (size_t) (s + q) * h + c0 + r0, tile + q * 256, rn);
		}
	}
#if defined(__SSE2__)
	_mm_sfence();	// the streamed stores reach memory before the item is counted
#endif
}

int noise_array_loop_thread(noise_bank_job_t *j)
{
	freq_axis_t ax = make_freq_axis(j->base, j->fmin, j->fmax);
	noise_bank_steps_t *st = j->steps;
	for (int t = 0; t < 1 + 2 * st->chunks; t++)
	{
		step_wait(j, t);
		int c = (t - 1) / 2, c0 = j->row_begin + c * j->chunk_rows, rows = t > 0 ? step_items(j, 1 + 2 * c) : 0;
		for (int k = st->next[t].fetch_add(1); k < step_items(j, t); k = st->next[t].fetch_add(1))
		{
			if (!cancelled(j->cancel))
			{
				if (t == 0)
					map_fresh_piece_list(st->region, st->region_bytes, NOISE_BANK_REGIONS, k);
				else if (t % 2 == 1)
					transform_row(j, &ax, c0 + k, k);
				else
					write_samples(j, c0, rows, k);
			}
			step_count(j, t);
		}
	}
	return 0;
}

// The helpers keep the priority of the thread that builds (the builder thread
// lowers its own): helpers lowered below their caller starve on a busy machine
// and leave it every row
static void *loop_thread_body(void *arg)
{
	noise_array_loop_thread((noise_bank_job_t *) arg);
	return NULL;
}

// The tilted full-band spectrum of a new white noise; NULL when cancelled
static float *tilted_noise_spectrum(int len, double base, const std::atomic<int> *cancel)
{
	float *spec = (float *) calloc((size_t) len, sizeof(float));
	if (spec == NULL)
		return NULL;
	for (int i = 0; i < len; i++)
		spec[i] = dblrand();
	if (cancelled(cancel))
	{
		free(spec);
		return NULL;
	}
	fftf(spec, spec, len, 0);
	// equal energy per row: 1/sqrt(k) on a base-2 axis, white on a linear one
	double e = 0.5 - base / 2.;
	for (int k = 1; k < (len + 1) / 2; k++)
	{
		if ((k & 0xFFFF) == 0 && cancelled(cancel))
		{
			free(spec);
			return NULL;
		}
		float f = (float) pow((double) k, e);
		spec[k] *= f;
		spec[len - k] *= f;
	}
	if (len % 2 == 0)
		spec[len / 2] *= (float) pow((double) (len / 2), e);
	return spec;
}

// The bank and the build's buffers. Small blocks come zeroed; large ones are
// written whole by the workers.
// Either is aligned to a cache line, so that the transforms' buffers align
// alike in every build.
static float *alloc_bank(size_t count)
{
	const size_t bytes = count * sizeof(float), large = (size_t) 2 << 20;
	void *p = NULL;
	if (posix_memalign(&p, 64, bytes ? bytes : 1) != 0)
		return NULL;
	if (bytes < large)
		memset(p, 0, bytes);	// a large one is not zeroed: the workers write every value
	return (float *) p;
}

static int check_params(const noise_bank_params_t *p, int *len)
{
	*len = noise_bank_length(p->block_w, p->samplerate, p->pps);
	if (p->h < 1 || *len < 1 || !(p->fmin > 0.f) || !(p->fmax > p->fmin) || !std::isfinite(p->fmax) || p->samplerate < 1)
	{
		wrfprintf(stderr, "The live noise bank can't be built for %d rows from %g to %g Hz at %d Hz; live synthesis stays silent\n",
			p->h, p->fmin, p->fmax, p->samplerate);
		return 0;
	}
	size_t max = noise_bank_max_bytes() / sizeof(float);
	if ((size_t) *len > max / (size_t) p->h)
	{
		wrfprintf(stderr, "The live noise bank of %d rows x %d samples (%.1f GiB) is too large; live synthesis stays silent\n",
			p->h, *len, (double) *len * p->h * sizeof(float) / (1 << 30));
		return 0;
	}
	return 1;
}

int noise_bank_build(const noise_bank_params_t *p, float **bank, float **row_rms, int *len, const std::atomic<int> *cancel)
{
	*bank = NULL;
	*row_rms = NULL;
	int n;
	if (!check_params(p, &n))
		return 0;
	*len = n;
	int h = p->h;
	// the base of the block synthesis, so that live rows sound where the image's rows lie
	double base = synth_logbase(p->logbase);

	float *spec = tilted_noise_spectrum(n, base, cancel);
	float *b = alloc_bank((size_t) n * h);
	float *rms = (float *) calloc((size_t) h, sizeof(float));
	if (spec == NULL || b == NULL || rms == NULL)
	{
		if (!cancelled(cancel))
			wrfprintf(stderr, "Out of memory for the live noise bank of %d rows x %d samples; live synthesis stays silent\n", h, n);
		free(spec);
		free(b);
		free(rms);
		return 0;
	}

	// The rows a chunk at a time (at least 128, so that each sample's run in
	// the bank is mostly whole cache lines), the chunks as even as they go;
	// the writing items about 2 MiB of the bank each
	int wk = p->workers < 1 ? 1 : p->workers > h ? h : p->workers;
	int want = wk * 16 > 128 ? wk * 16 : 128;
	noise_bank_steps_t steps = {};
	steps.chunks = (h + want - 1) / want;
	int chunk_rows = (h + steps.chunks - 1) / steps.chunks;
	int per = (int) (((size_t) 2 << 20) / ((size_t) h * sizeof(float))) / 16 * 16;
	steps.samples_per_item = per < 16 ? 16 : per > n ? (n + 15) / 16 * 16 : per;
	steps.next = new (std::nothrow) std::atomic<int>[1 + 2 * steps.chunks]();
	steps.done = new (std::nothrow) std::atomic<int>[1 + 2 * steps.chunks]();
	// the chunk's rows and the workers' bins a whole number of cache lines
	// apart, so every row and every bins array is aligned alike
	size_t stride = ((size_t) n + 15) / 16 * 16, bins_stride = ((size_t) n / 2 + 1) * 2;
	bins_stride = (bins_stride + 15) / 16 * 16;
	float *chunk = alloc_bank(stride * chunk_rows), *bins = alloc_bank(bins_stride * wk);
	float *region[NOISE_BANK_REGIONS] = {b, chunk, bins};
	size_t region_floats[NOISE_BANK_REGIONS] = {(size_t) n * h, stride * chunk_rows, bins_stride * wk};
	for (int i = 0; i < NOISE_BANK_REGIONS; i++)
	{
		steps.region[i] = region[i];
		steps.region_bytes[i] = region_floats[i] * sizeof(float);
	}
	steps.map_pieces = (int) fresh_piece_count_list(steps.region, steps.region_bytes, NOISE_BANK_REGIONS);
	noise_bank_job_t *jobs = (noise_bank_job_t *) calloc((size_t) wk, sizeof(noise_bank_job_t));
	ks_thread_t *th = (ks_thread_t *) calloc((size_t) wk, sizeof(ks_thread_t));
	int ok = jobs && th && chunk && bins && steps.next && steps.done;
	for (int k = 0; ok && k < wk; k++)
	{
		noise_bank_job_t *j = &jobs[k];
		j->len = n;
		j->h = h;
		j->spectrum = spec;
		j->fmin = (double) p->fmin / p->samplerate;
		j->fmax = (double) p->fmax / p->samplerate;
		j->base = base;
		j->bank = b;
		j->chunk = chunk;
		j->chunk_stride = stride;
		j->chunk_rows = chunk_rows;
		j->row_rms = rms;
		j->cancel = cancel;
		j->row_begin = 0;
		j->row_end = h;
		j->steps = &steps;
		j->bins = bins + bins_stride * k;
	}
	if (ok)
	{
		for (int k = 1; k < wk; k++)
			ks_thread_create(&th[k], loop_thread_body, &jobs[k]);	// one that can't start leaves its items to the others
		noise_array_loop_thread(&jobs[0]);
		for (int k = 1; k < wk; k++)
			ks_thread_join_and_null(&th[k]);
	}
	else
		wrfprintf(stderr, "Out of memory for the live noise bank's work buffers; live synthesis stays silent\n");
	delete[] steps.next;
	delete[] steps.done;
	free(chunk);
	free(bins);
	free(jobs);
	free(th);
	free(spec);

	if (!ok || cancelled(cancel))
	{
		free(b);
		free(rms);
		return 0;
	}
	*bank = b;
	*row_rms = rms;
	return 1;
}

// The single-thread bank is the threaded build on one worker, the Nyquist bin
// of an even length tilted too: left as drawn, that one bin would stand about
// sqrt(len / 2) times (200 times at two seconds) above its neighbours on a
// base-2 axis, a whistle at the top row's edge
float *init_noise_array_full_bw(int block_w, int h, int *len, int samplerate, float fmin, float pps, float fmax, float logbase)
{
	noise_bank_params_t p = {block_w, h, samplerate, fmin, fmax, pps, logbase, 1};
	float *bank, *rms;
	int n = 0;
	if (!noise_bank_build(&p, &bank, &rms, &n, NULL))
		return NULL;
	free(rms);
	if (len)
		*len = n;
	return bank;
}

int noise_bank_publish(sound_state_t *s, float *bank, int rows, int len, float *row_rms)
{
	float *cols = NULL;
	int ok = 1;
	if (bank)
	{
		cols = (float *) calloc((size_t) 3 * rows, sizeof(float));
		if (cols == NULL || rows < 1 || len < 1 || row_rms == NULL)
		{
			wrfprintf(stderr, "The live noise bank could not be published; live synthesis stays silent\n");
			free(bank);
			free(row_rms);
			free(cols);
			bank = row_rms = cols = NULL;
			ok = 0;
		}
	}
	if (bank == NULL)
		rows = len = 0;

	image_state_t *img = s->img;
	if (img)
	{
		ks_mutex_lock(&img->live_norm_mutex);
		ks_mutex_lock(&img->live_noise_mutex);
	}
	float *old_bank = s->live_noise, *old_rms = s->row_rms, *old_cols = s->live_columns;
	s->live_noise = bank;
	s->row_rms = row_rms;
	s->live_columns = cols;
	s->live_noise_rows = rows;
	s->live_noise_len = len;
	s->live_noise_generation++;
	if (img)
	{
		ks_mutex_unlock(&img->live_noise_mutex);
		ks_mutex_unlock(&img->live_norm_mutex);
	}
	free(old_bank);
	free(old_rms);
	free(old_cols);
	return ok;
}

// The build parameters, taken from s on the thread that asks for the build
static noise_bank_params_t params_of(sound_state_t *s)
{
	noise_bank_params_t p = {};
	p.block_w = s->live_block_w;
	p.samplerate = SOUND_SAMPLERATE;
	p.fmin = s->live_fmin;
	p.fmax = s->live_fmax;
	p.pps = s->live_pps;
	p.logbase = s->live_logbase;
	p.workers = CORE_COUNT < 1 ? 1 : CORE_COUNT;
	if (s->img)
	{
		ks_mutex_lock(&s->img->image_mutex);
		p.h = s->img->h;
		ks_mutex_unlock(&s->img->image_mutex);
	}
	return p;
}

static int build_and_publish(sound_state_t *s, const noise_bank_params_t *p)
{
	LOGBASE = p->logbase;
	BMSQ_LUT_SIZE = BMSQ_LUT_STEPS;
	if (p->h < 1)
	{
		s->noise_bank_rebuilding.store(0, std::memory_order_relaxed);
		return 0;
	}
	float *bank, *rms;
	int len;
	if (!noise_bank_build(p, &bank, &rms, &len, &s->noise_builder_cancel))
	{
		// a refused build ends the rebuild; a cancelled one leaves it to the next
		if (!cancelled(&s->noise_builder_cancel))
			s->noise_bank_rebuilding.store(0, std::memory_order_relaxed);
		return 0;
	}
	noise_bank_publish(s, bank, p->h, len, rms);
	if (s->img)
		calc_max_vol_live(s);
	s->noise_bank_rebuilding.store(0, std::memory_order_relaxed);
	shell_seam.start_waveform(s);
	return 0;
}

int init_noise_array_full_bw_threaded(sound_state_t *s)
{
	noise_bank_params_t p = params_of(s);
	return build_and_publish(s, &p);
}

struct builder_arg_t {
	sound_state_t *s;
	noise_bank_params_t p;
};

static void *builder_body(void *arg)
{
	builder_arg_t a = *(builder_arg_t *) arg;
	free(arg);
	ks_thread_set_priority_low();
	build_and_publish(a.s, &a.p);
	return NULL;
}

static void cancel_and_join(sound_state_t *s)
{
	if (s->noise_builder == 0)
		return;
	s->noise_builder_cancel.store(1, std::memory_order_relaxed);
	ks_thread_join_and_null(&s->noise_builder);
	s->noise_builder_cancel.store(0, std::memory_order_relaxed);
}

void noise_bank_wait(sound_state_t *s)
{
	ks_thread_join_and_null(&s->noise_builder);
}

void noise_bank_discard(sound_state_t *s)
{
	s->noise_bank_deferred = 0;
	cancel_and_join(s);
	noise_bank_publish(s, NULL, 0, 0, NULL);
	s->noise_bank_rebuilding.store(0, std::memory_order_relaxed);
}

void noise_bank_defer(sound_state_t *s)
{
	noise_bank_discard(s);
	s->noise_bank_deferred = 1;
}

int noise_bank_start_deferred(sound_state_t *s)
{
	if (!s->noise_bank_deferred)
		return 0;
	noise_bank_rebuild(s);
	return 1;
}

void noise_bank_rebuild(sound_state_t *s)
{
	s->noise_bank_deferred = 0;
	cancel_and_join(s);
	noise_bank_publish(s, NULL, 0, 0, NULL);
	s->noise_bank_rebuilding.store(1, std::memory_order_relaxed);
	// the parameters are taken here, so the caller may change them while this build runs
	builder_arg_t *a = (builder_arg_t *) wrmalloc(sizeof(builder_arg_t));
	a->s = s;
	a->p = params_of(s);
	if (ks_thread_create(&s->noise_builder, builder_body, a) == 0)
	{
		free(a);
		s->noise_bank_rebuilding.store(0, std::memory_order_relaxed);
		wrfprintf(stderr, "The live noise bank's builder could not be started; live synthesis stays silent\n");
	}
}
