// noise_bank.cpp: building and publishing the live noise bank.
#include "app/sound/noise_bank.h"
#include "app/fftf.h"
#include "support/libraries/platform_linux.h"
#include "support/general/wrappers.h"
#include "app/graphics/compositing.h"
#include "app/shell_seam.h"
#include "app/spectral/bmsq_kernel.h"
#include "app/spectral/engine_helpers.h"
#include "app/spectral/freq_axis.h"
#include "support/math/dsp.h"
#include <sys/mman.h>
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

// The first row of the worker's next group, or -1 when none is left
static int next_group_start(noise_bank_job_t *j, int previous)
{
	int g0 = j->next_group ? j->row_begin + j->next_group->fetch_add(1) * NOISE_BANK_GROUP
		: previous < 0 ? j->row_begin : previous + NOISE_BANK_GROUP;
	return g0 < j->row_end ? g0 : -1;
}

// Writes the n rows of the work buffer to the bank from storage row g0 on:
// each sample's values share a cache line or two of the bank, lines the
// other groups write too, so they are cold by now. A block of samples at a
// time, with the next block's lines asked for ahead, keeps many of those
// misses in flight instead of one after another.
static void write_group(const noise_bank_job_t *j, int g0, int n)
{
	enum { BLOCK = 64 };
	const int len = j->len, h = j->h;
	for (int s0 = 0; s0 < len; s0 += BLOCK)
	{
		int s1 = s0 + BLOCK < len ? s0 + BLOCK : len;
		for (int s = s0 + BLOCK; s < s1 + BLOCK && s < len; s++)
			__builtin_prefetch(j->bank + (size_t) s * h + g0, 1);
		for (int r = 0; r < n; r++)
		{
			const float *src = j->work + (size_t) r * len;
			float *dst = j->bank + g0 + r;
			for (int s = s0; s < s1; s++)
				dst[(size_t) s * h] = src[s];
		}
	}
}

int noise_array_loop_thread(noise_bank_job_t *j)
{
	freq_axis_t ax = make_freq_axis(j->base, j->fmin, j->fmax);
	int len = j->len, h = j->h;
	for (int g0 = next_group_start(j, -1); g0 >= 0; g0 = next_group_start(j, g0))
	{
		int g1 = g0 + NOISE_BANK_GROUP < j->row_end ? g0 + NOISE_BANK_GROUP : j->row_end;
		for (int r = g0; r < g1; r++)
		{
			if (cancelled(j->cancel))
				return 0;
			float *w = j->work + (size_t) (r - g0) * len;
			band_of_row(j, &ax, h - 1 - r, j->bins);
			fftf_inverse_bins(j->bins, w, len);
			j->row_rms[r] = root_mean_squaref(w, (size_t) len);
		}
		write_group(j, g0, g1 - g0);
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
		float f = (float) pow((double) k, e);
		spec[k] *= f;
		spec[len - k] *= f;
	}
	if (len % 2 == 0)
		spec[len / 2] *= (float) pow((double) (len / 2), e);
	return spec;
}

// The bank and the workers' buffers, on huge pages where the system gives
// them: the workers write them all at once, and small pages cost a fault each
// (a trap to the hypervisor on a virtual machine) and a TLB miss per sample
// row. Small blocks come zeroed; large ones are written whole by the workers.
static float *alloc_bank(size_t count)
{
	size_t bytes = count * sizeof(float), huge = (size_t) 2 << 20;
	if (bytes < huge)
		return (float *) calloc(count, sizeof(float));
	void *p = NULL;
	size_t rounded = (bytes + huge - 1) / huge * huge;
	if (posix_memalign(&p, huge, rounded) != 0)
		return NULL;
	madvise(p, rounded, MADV_HUGEPAGE);	// a hint: when refused, small pages serve
	return (float *) p;	// not zeroed: the workers write every value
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
	double base = p->logbase;
	if (!(base >= 1.))
		base = 1.;
	if (base > 2.)
		base = 2.;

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

	// Share the rows by groups that fill whole cache lines of the bank, taken
	// one at a time: on a busy machine the threads that run do the groups
	// the others don't get to
	int groups = (h + NOISE_BANK_GROUP - 1) / NOISE_BANK_GROUP;
	std::atomic<int> next_group(0);
	int wk = p->workers < 1 ? 1 : p->workers > groups ? groups : p->workers;
	noise_bank_job_t *jobs = (noise_bank_job_t *) calloc((size_t) wk, sizeof(noise_bank_job_t));
	ks_thread_t *th = (ks_thread_t *) calloc((size_t) wk, sizeof(ks_thread_t));
	int ok = jobs && th;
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
		j->row_rms = rms;
		j->cancel = cancel;
		j->row_begin = 0;
		j->row_end = h;
		j->next_group = &next_group;
		j->work = alloc_bank((size_t) NOISE_BANK_GROUP * n);
		j->bins = fftf_alloc_bins(n);
		if (j->work == NULL || j->bins == NULL)
			ok = 0;
	}
	if (ok)
	{
		for (int k = 1; k < wk; k++)
			if (ks_thread_create(&th[k], loop_thread_body, &jobs[k]) == 0)
				noise_array_loop_thread(&jobs[k]);	// no thread: do its rows here
		noise_array_loop_thread(&jobs[0]);
		for (int k = 1; k < wk; k++)
			ks_thread_join_and_null(&th[k]);
	}
	else
		wrfprintf(stderr, "Out of memory for the live noise bank's work buffers; live synthesis stays silent\n");
	for (int k = 0; jobs && k < wk; k++)
	{
		free(jobs[k].work);
		fftf_free_bins(jobs[k].bins);
	}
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
	cancel_and_join(s);
	noise_bank_publish(s, NULL, 0, 0, NULL);
	s->noise_bank_rebuilding.store(0, std::memory_order_relaxed);
}

void noise_bank_rebuild(sound_state_t *s)
{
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
