// live_synthesis.cpp: live synthesis on the audio thread, and the live level it divides by.
#include "app/sound/live_synthesis.h"
#include "app/sound/sound_flags.h"
#include "app/spectral/bmsq_kernel.h"
#include "app/spectral/engine_helpers.h"
#include "support/general/intrinsics.h"
#include "support/general/threading.h"
#include "support/general/wrappers.h"
#include <atomic>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

live_synth_state_t live_synth = {-3, 0, 0, 0., 0., 0};
float live_cursor_fps = 20.f;

void live_synth_reset()
{
	live_synth = {-3, 0, 0, 0., 0., 0};
	live_sum_choose();
}

int live_cursor_interval()
{
	if (!(live_cursor_fps > 0.f))
		return 100;
	double n = SOUND_SAMPLERATE / (double) live_cursor_fps;
	return n < 1. ? 1 : n > INT_MAX ? INT_MAX : (int) n;
}

#if defined(__x86_64__) || defined(__i386__)
enum { LIVE_PREFETCH_AHEAD = 4 };	// samples ahead

// The same sum eight rows at a time, for processors with AVX
__attribute__((target("avx"))) static float live_sum_avx(const float *a, const float *b, const float *c, const float *noise, int rows, float w0, float w1, float w2)
{
	int r = 0;
	__m256 a0 = _mm256_setzero_ps(), b0 = a0, c0 = a0, a1 = a0, b1 = a0, c1 = a0;
	for (; r + 16 <= rows; r += 16)
	{
		// the next samples' rows follow this one's: ask for them ahead of the
		// loads (a hint, which never faults past the bank's end)
		_mm_prefetch((const char *) (noise + r + LIVE_PREFETCH_AHEAD * rows), _MM_HINT_T0);
		__m256 n0 = _mm256_loadu_ps(noise + r), n1 = _mm256_loadu_ps(noise + r + 8);
		a0 = _mm256_add_ps(a0, _mm256_mul_ps(_mm256_loadu_ps(a + r), n0));
		b0 = _mm256_add_ps(b0, _mm256_mul_ps(_mm256_loadu_ps(b + r), n0));
		c0 = _mm256_add_ps(c0, _mm256_mul_ps(_mm256_loadu_ps(c + r), n0));
		a1 = _mm256_add_ps(a1, _mm256_mul_ps(_mm256_loadu_ps(a + r + 8), n1));
		b1 = _mm256_add_ps(b1, _mm256_mul_ps(_mm256_loadu_ps(b + r + 8), n1));
		c1 = _mm256_add_ps(c1, _mm256_mul_ps(_mm256_loadu_ps(c + r + 8), n1));
	}
	alignas(32) float va[8], vb[8], vc[8];
	_mm256_store_ps(va, _mm256_add_ps(a0, a1));
	_mm256_store_ps(vb, _mm256_add_ps(b0, b1));
	_mm256_store_ps(vc, _mm256_add_ps(c0, c1));
	float sa = ((va[0] + va[1]) + (va[2] + va[3])) + ((va[4] + va[5]) + (va[6] + va[7]));
	float sb = ((vb[0] + vb[1]) + (vb[2] + vb[3])) + ((vb[4] + vb[5]) + (vb[6] + vb[7]));
	float sc = ((vc[0] + vc[1]) + (vc[2] + vc[3])) + ((vc[4] + vc[5]) + (vc[6] + vc[7]));
	for (; r < rows; r++)
	{
		sa += a[r] * noise[r];
		sb += b[r] * noise[r];
		sc += c[r] * noise[r];
	}
	return sa * w0 + sb * w1 + sc * w2;
}
#endif

// The sum with SSE, which every x86-64 processor has
static float live_sum_sse(const float *a, const float *b, const float *c, const float *noise, int rows, float w0, float w1, float w2)
{
	int r = 0;
	float sa = 0.f, sb = 0.f, sc = 0.f;
#if defined(__x86_64__) || defined(__i386__)
	// three dot products sharing the noise read, two sets of accumulators
	__m128 a0 = _mm_setzero_ps(), b0 = a0, c0 = a0, a1 = a0, b1 = a0, c1 = a0;
	for (; r + 8 <= rows; r += 8)
	{
		_mm_prefetch((const char *) (noise + r + LIVE_PREFETCH_AHEAD * rows), _MM_HINT_T0);
		__m128 n0 = _mm_loadu_ps(noise + r), n1 = _mm_loadu_ps(noise + r + 4);
		a0 = _mm_add_ps(a0, _mm_mul_ps(_mm_loadu_ps(a + r), n0));
		b0 = _mm_add_ps(b0, _mm_mul_ps(_mm_loadu_ps(b + r), n0));
		c0 = _mm_add_ps(c0, _mm_mul_ps(_mm_loadu_ps(c + r), n0));
		a1 = _mm_add_ps(a1, _mm_mul_ps(_mm_loadu_ps(a + r + 4), n1));
		b1 = _mm_add_ps(b1, _mm_mul_ps(_mm_loadu_ps(b + r + 4), n1));
		c1 = _mm_add_ps(c1, _mm_mul_ps(_mm_loadu_ps(c + r + 4), n1));
	}
	alignas(16) float va[4], vb[4], vc[4];
	_mm_store_ps(va, _mm_add_ps(a0, a1));
	_mm_store_ps(vb, _mm_add_ps(b0, b1));
	_mm_store_ps(vc, _mm_add_ps(c0, c1));
	sa = (va[0] + va[1]) + (va[2] + va[3]);
	sb = (vb[0] + vb[1]) + (vb[2] + vb[3]);
	sc = (vc[0] + vc[1]) + (vc[2] + vc[3]);
#endif
	for (; r < rows; r++)
	{
		sa += a[r] * noise[r];
		sb += b[r] * noise[r];
		sc += c[r] * noise[r];
	}
	return sa * w0 + sb * w1 + sc * w2;
}

typedef float (*live_sum_fn)(const float *, const float *, const float *, const float *, int, float, float, float);

// Chosen on the main thread before the first buffer (live_sum_choose), so the
// audio thread never runs the processor check
static std::atomic<live_sum_fn> live_sum_impl{NULL};

void live_sum_choose()
{
	live_sum_fn f = live_sum_sse;
#if defined(__x86_64__) || defined(__i386__)
	if (check_cpuinfo(CPU_HAS_AVX))
		f = live_sum_avx;
#endif
	live_sum_impl.store(f, std::memory_order_release);
}

float live_sum(const float *a, const float *b, const float *c, const float *noise, int rows, float w0, float w1, float w2)
{
	live_sum_fn f = live_sum_impl.load(std::memory_order_acquire);
	if (f == NULL)
		f = live_sum_sse;
	return f(a, b, c, noise, rows, w0, w1, w2);
}

// Copies columns c0 .. c0 + 2 (rows values each) into the cache, from the
// copy by column or, while the image holds none (live_reads_composite), from
// the composite's rows; outside the image they wrap with Loop and are silent
// without it. The caller holds transposed_mutex.
static void fill_columns(float *cols, int stride, int rows, const image_state_t *img, int w, int c0, int loop)
{
	for (int k = 0; k < 3; k++)
	{
		float *dst = cols + (size_t) k * stride;
		int64_t c = (int64_t) c0 + k;
		if (c < 0 || c >= w)
		{
			if (!loop)
			{
				memset(dst, 0, (size_t) rows * sizeof(float));
				continue;
			}
			c %= w;
			if (c < 0)
				c += w;
		}
		if (img->live_reads_composite)
		{
			float **composite = img->composite;
			for (int y = 0; y < rows; y++)
				dst[y] = composite[y][c];
		}
		else
			memcpy(dst, img->transposed[c], (size_t) rows * sizeof(float));
	}
}

static int round_pos(double v)
{
	v = nearbyint(v);
	return v >= INT_MAX ? INT_MAX : v <= INT_MIN ? INT_MIN : (int) v;
}

void play_live(sound_state_t *s, float *out, int frames, playback_keys_t *k)
{
	live_synth_state_t *L = &live_synth;
	double p = s->pps, sr = SOUND_SAMPLERATE;
	image_state_t *img = s->img;
	if (!(p > 0.) || !(sr > 0.) || img == NULL)
		return;

	if (s->paused.load(std::memory_order_relaxed) != 0)
	{
		if (k->cursor_jump)
		{
			k->cursor_jump = 0;
			double x = std::isfinite(k->current_x) ? k->current_x : 0.;
			L->x0 = L->x1 = x;
			L->xt = 0;
			s->play_x.store(x, std::memory_order_relaxed);
			s->play_pos.store(round_pos(sr * x / p), std::memory_order_relaxed);
		}
		return;
	}

	// Tried, not waited for: the audio thread never waits on a lock that a
	// bank publication or a resize may hold for long; a lock held now gives
	// one silent buffer instead of a late one for every buffer queued behind
	if (!ks_mutex_trylock(&img->live_image_mutex))
		return;
	if (!ks_mutex_trylock(&img->live_noise_mutex))
	{
		ks_mutex_unlock(&img->live_image_mutex);
		return;
	}

	const float *bank = s->live_noise;
	float *cols = s->live_columns;
	int brows = s->live_noise_rows, blen = s->live_noise_len, w = img->w;
	// a bank made for another height sounds each row in another row's band:
	// silence until the bank of this image's rows is published
	int rows = img->h;
	if (bank && cols && img->transposed && w > 0 && rows > 0 && rows == brows && blen > 0)
	{
		if (L->generation != s->live_noise_generation)
		{
			L->generation = s->live_noise_generation;
			L->cache_ok = 0;	// a new bank brings a new, empty cache
		}
		int pos = s->live_noise_pos;
		if (pos < 0 || pos >= blen)
			pos = pos < 0 ? 0 : pos % blen;

		const int since = live_cursor_interval();
		const int loop = k->loop_on || k->loop_held;
		const double step = p / sr, d = 2. * p / sr, last = w - 1;
		const float gain = s->gain;
		// Unnormalised Output: the image's own level, the kernel's factor undone;
		// the level follower still runs, for when the option is turned off
		const int unnormalised = sound_flags.unnormalised_on.load(std::memory_order_relaxed);
		float norm = s->norm.load(std::memory_order_relaxed), norm0 = norm;
		double t = s->play_x.load(std::memory_order_relaxed);
		// the cache has the bank's row count; a shorter image fills the start of each column
		const float *ca = cols, *cb = cols + brows, *cc = cols + 2 * (size_t) brows;

		for (int i = 0; i < frames; i++)
		{
			if (s->paused.load(std::memory_order_relaxed) != 0)
				break;
			if (!std::isfinite(t))
				t = 0.;
			// advance
			t += step;
			if (loop && k->play_backwards == 0 && t > last)
			{
				t = 0.;
				if (k->pause_after_loop_on)
				{
					s->paused.store(1, std::memory_order_relaxed);
					break;
				}
			}
			// direction
			if (k->loop_held)
			{
				if (k->play_backwards == 1 && t > last)
					k->play_backwards = -1;
				if (k->play_backwards == -1)
				{
					t -= d;
					if (t <= 0.)
					{
						k->play_backwards = 1;
						t = 0.;
					}
				}
			}
			else if (k->play_backwards)
			{
				t -= d;
				if (t < 0. && k->loop_on)
					t = w - d;
			}
			// following the mouse
			if (k->cursor_seek_held)
			{
				if (L->xt >= since)
				{
					L->x0 = L->x1;
					L->x1 = k->current_x;
					L->xt = 0;
				}
				if (k->cursor_jump)
				{
					k->cursor_jump = 0;
					L->x0 = L->x1 = k->current_x;
					L->xt = 0;
				}
				t = L->x1 == L->x0 ? L->x1 : L->x0 + (L->x1 - L->x0) * (double) L->xt / since;
				if (!std::isfinite(t))
					t = 0.;
			}
			// ends: with Loop the position wraps into 0 .. w (one period, so
			// a backward loop landing just under w stays there); without
			// it playback stops, unless the mouse is leading
			if (t > last || t < 0.)
			{
				if (loop)
				{
					if (t >= w || t < 0.)
					{
						t = fmod(t, (double) w);
						if (t < 0.)
							t += w;
						if (t >= w)
							t = 0.;
						if (k->pause_after_loop_on)
						{
							s->paused.store(1, std::memory_order_relaxed);
							break;
						}
					}
				}
				else if (!k->cursor_seek_held)
				{
					s->paused.store(1, std::memory_order_relaxed);
					t = 0.;
					s->play_pos.store(0, std::memory_order_relaxed);
					break;
				}
			}
			s->play_pos.store(round_pos(sr * t / p), std::memory_order_relaxed);

			// the three columns around t
			double c0d = floor(t - 0.5);
			int c0 = c0d < INT_MIN + 3. ? INT_MIN + 3 : c0d > INT_MAX - 3. ? INT_MAX - 3 : (int) c0d;
			if (c0 != L->c0 || !L->cache_ok || img->transposed_ready.load(std::memory_order_relaxed))
			{
				// compositing rewrites transposed under its mutex: refill only
				// when it is free, else keep the columns held until the next sample
				if (ks_mutex_trylock(&img->transposed_mutex))
				{
					img->transposed_ready.store(0, std::memory_order_relaxed);
					fill_columns(cols, brows, rows, img, w, c0, loop);
					ks_mutex_unlock(&img->transposed_mutex);
					L->c0 = c0;
					L->cache_ok = 1;
				}
			}
			double base = t + 1.5 - c0;
			float w0 = bmsq_kernel(base), w1 = bmsq_kernel(base - 1.), w2 = bmsq_kernel(base - 2.);
			float x = live_sum(ca, cb, cc, bank + (size_t) pos * brows, rows, w0, w1, w2);

			// level follower: a sample far above the level raises it at once
			float ax = fabsf(x);
			if (ax > 1e-30f && ax < 1e30f && ax > 10.f * norm)
				norm = 1.333333f * ax;
			float mono = !std::isfinite(x) ? 0.f : unnormalised ? x * (1.f / BMSQ_TAP_SUM) : norm > 0.f ? x / norm : 0.f;
			out[2 * i] += mono * gain;
			out[2 * i + 1] += mono * gain;

			pos = pos + 1 < blen ? pos + 1 : 0;
			L->xt++;
		}
		s->play_x.store(t, std::memory_order_relaxed);
		s->live_noise_pos = pos;
		if (norm != norm0)
			s->norm.store(norm, std::memory_order_relaxed);
		s->length = round_pos(w * sr / p);
	}
	ks_mutex_unlock(&img->live_noise_mutex);
	ks_mutex_unlock(&img->live_image_mutex);
}

// The loudest column as the copy by column gives it, read from the rows: each
// column's sum of squares is added up in the same order, row 0 first, so the
// same column wins (the first of equal ones). Copies it into column and returns
// 1; 0 when the sums' memory cannot be had or stop was set meanwhile (looked
// at between rows: an hour-long image's rows are long)
static int loudest_column_by_rows(float **rows, int w, int h, float *column, int *best_x, const std::atomic<int> *stop)
{
	double *sums = (double *) calloc((size_t) w, sizeof(double));
	if (sums == NULL)
		return 0;
	for (int y = 0; y < h; y++)
	{
		if (stop->load(std::memory_order_relaxed))
		{
			free(sums);
			return 0;
		}
		const float *r = rows[y];
		for (int x = 0; x < w; x++)
			sums[x] += (double) r[x] * r[x];
	}
	int best = 0;
	double best_sum = 0.;
	for (int x = 0; x < w; x++)
		if (sums[x] > best_sum)
		{
			best_sum = sums[x];
			best = x;
		}
	free(sums);
	for (int y = 0; y < h; y++)
		column[y] = rows[y][best];
	*best_x = best;
	return 1;
}

// The live level is set off the audio thread: by the live-volume thread after each
// composite (app/graphics/compositing.h) and after each bank publication
int calc_max_vol_live(sound_state_t *s)
{
	// At most one runs and one waits; a third caller has nothing to add
	static ks_mutex_t *state_lock = ks_mutex_init_alloc();	// made on the first call, kept
	static int running = 0, waiting = 0;	// under state_lock
	ks_mutex_lock(state_lock);
	if (running)
	{
		if (waiting)
		{
			ks_mutex_unlock(state_lock);
			return 0;
		}
		waiting = 1;
		while (running)
		{
			ks_mutex_unlock(state_lock);
			thread_yield();
			ks_mutex_lock(state_lock);
		}
		waiting = 0;
	}
	running = 1;
	ks_mutex_unlock(state_lock);

	// the loudest column, kept between runs (only the running caller touches it)
	static float *column = NULL;
	static int column_h = 0;
	image_state_t *img = s->img;
	int have = 0;

	// The scan takes transposed_mutex a band of columns at a time: the
	// compositing holds image_mutex while it waits for transposed_mutex, and
	// held for the whole scan of a long document (tens of millions of values)
	// the lock kept the composite, and every edit waiting for image_mutex
	// behind it, from showing until the scan ended. A transposed image
	// replaced or resized between two bands ends the scan with nothing
	// found: its compositing asks for another scan of its own.
	ks_mutex_lock(&img->transposed_mutex);
	float **const t = img->transposed;
	const int w = img->w, h = img->h;
	ks_mutex_unlock(&img->transposed_mutex);
	if (t && w > 0 && h > 0)
	{
		if (h != column_h)
		{
			free(column);
			column = (float *) wrcalloc((size_t) h, sizeof(float));
			column_h = h;
		}
		int best = 0;
		ks_mutex_lock(&img->transposed_mutex);
		// right after an Open the columns are the composite's own (nothing
		// writes it until compositing, under this lock, fills transposed first)
		const int by_rows = img->live_reads_composite && img->transposed == t && img->w == w && img->h == h;
		if (by_rows)
			have = loudest_column_by_rows(img->composite, w, h, column, &best, &s->stop);
		ks_mutex_unlock(&img->transposed_mutex);
		const int band = h >= 65536 ? 1 : 65536 / h;	// columns per hold of the lock
		int same = !by_rows;
		double best_sum = 0.;
		// end_sound_threads, which joins this thread, asks the scan to stop
		// there: it finds nothing, and whoever stopped it asks for another
		for (int x0 = 0; same && x0 < w; x0 += band)
		{
			ks_mutex_lock(&img->transposed_mutex);
			same = img->transposed == t && img->w == w && img->h == h && !img->live_reads_composite &&
				!s->stop.load(std::memory_order_relaxed);
			for (int x = x0; same && x < w && x < x0 + band; x++)
			{
				const float *c = t[x];
				double sum = 0.;
				for (int y = 0; y < h; y++)
					sum += (double) c[y] * c[y];
				if (sum > best_sum)
				{
					best_sum = sum;
					best = x;
				}
			}
			ks_mutex_unlock(&img->transposed_mutex);
		}
		if (!by_rows)
		{
			ks_mutex_lock(&img->transposed_mutex);
			if (same && img->transposed == t && img->w == w && img->h == h && column)
			{
				memcpy(column, t[best], (size_t) h * sizeof(float));
				have = 1;
			}
			ks_mutex_unlock(&img->transposed_mutex);
		}
	}

	if (have)
	{
		ks_mutex_lock(&img->live_norm_mutex);
		if (s->live_noise && s->row_rms)
		{
			// the bank can still have the rows of the height before a resize
			int rows = h < s->live_noise_rows ? h : s->live_noise_rows;
			double sum = 0.;
			for (int y = 0; y < rows; y++)
			{
				double v = (double) column[y] * s->row_rms[y];
				sum += v * v;
			}
			s->norm = sum < FLT_MIN ? 0.f : (float) (sqrt(sum) * 5.196152);
		}
		ks_mutex_unlock(&img->live_norm_mutex);
	}

	ks_mutex_lock(state_lock);
	running = 0;
	ks_mutex_unlock(state_lock);
	return 0;
}

//==== The live-volume thread ====

// One live-volume thread at a time. A request while it runs makes it run again
// when it ends instead of starting another thread: starting one per composite and
// keeping only the last handle would leave every other thread unjoined.
static int live_thread_busy = 0, live_thread_again = 0;	// under live_thread_lock()

static ks_mutex_t *live_thread_lock()
{
	static ks_mutex_t *m = ks_mutex_init_alloc();	// made by the first caller, kept
	return m;
}

// At the lowest priority, like the engine's other workers: its scan takes
// transposed_mutex only a band of columns at a time, so a preempted scan keeps
// no composite waiting for long
static void *live_volume_thread(void *arg)
{
	sound_state_t *s = (sound_state_t *) arg;
	ks_thread_set_priority_low();
	for (;;)
	{
		calc_max_vol_live(s);
		ks_mutex_lock(live_thread_lock());
		int again = live_thread_again;
		live_thread_again = 0;
		if (!again)
			live_thread_busy = 0;
		ks_mutex_unlock(live_thread_lock());
		if (!again)
			return NULL;
	}
}

void start_live_volume_thread(sound_state_t *s)
{
	ks_mutex_lock(live_thread_lock());
	if (live_thread_busy)
	{
		live_thread_again = 1;
		ks_mutex_unlock(live_thread_lock());
		return;
	}
	// the previous thread has ended or is returning: joining it is immediate
	ks_thread_join_and_null(&s->img->live_norm_thread);
	live_thread_busy = 1;
	if (ks_thread_create(&s->img->live_norm_thread, live_volume_thread, s) == 0)
	{
		live_thread_busy = 0;
		wrfprintf(stderr, "The live-volume thread could not be started; the live level is unchanged\n");
	}
	ks_mutex_unlock(live_thread_lock());
}

void join_live_volume_thread(sound_state_t *s)
{
	ks_mutex_lock(live_thread_lock());
	ks_thread_t t = s->img->live_norm_thread;
	s->img->live_norm_thread = 0;
	ks_mutex_unlock(live_thread_lock());
	ks_thread_join_and_null(&t);
}
