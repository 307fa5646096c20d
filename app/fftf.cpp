// fftf.cpp: FFTW's real transforms behind the engine's half-complex convention.
// FFTW's own half-complex kind (FFTW_R2HC/FFTW_HC2R) has the layout of fftf.h
// already, but FFTW runs it through slower code paths than its real-to-complex
// kind: 2 to 7 times slower at the engine's sizes (8.8M points: 740 ms against
// 330 ms; 20062: 0.65 ms against 0.09 ms). So the transform runs as r2c/c2r
// between the caller's buffer and a complex scratch array, and one pass moves
// the bins between the two layouts and applies the 1/sqrt(n).
#include "app/fftf.h"
#include "support/general/wrappers.h"
#include "support/general/threading.h"
#include <fftw3.h>
#include <atomic>
#include <cmath>
#include <cstring>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace {

// One cached plan. A plan made without FFTW_UNALIGNED may use SIMD loads that
// need the caller's buffer at the alignment it was planned on (what
// fftwf_alignment_of reports as 0, which every malloc'd buffer has); other
// buffers get a plan made with FFTW_UNALIGNED. The scratch array always comes
// from fftwf_malloc. Entries are never freed.
struct plan_entry_t {
	int n, mode, aligned;
	fftwf_plan plan;
};

// Open-addressed table read without a lock: a slot, once published with a
// release store, never changes. Writers (the planner) hold plan_lock(), which
// also serialises every call into FFTW's planner, which is not thread-safe.
enum { PLAN_SLOTS = 4096, PLAN_SLOTS_USED_MAX = PLAN_SLOTS * 3 / 4 };
std::atomic<plan_entry_t *> plan_table[PLAN_SLOTS];
int plan_slots_used;	// guarded by plan_lock()

ks_mutex_t *plan_lock()
{
	static ks_mutex_t *m = ks_mutex_init_alloc();	// made by the first transform, kept
	return m;
}

unsigned plan_hash(int n, int mode, int aligned)
{
	uint32 h = (uint32) n * 4u + (uint32) mode * 2u + (uint32) aligned;
	h *= 2654435761u;
	return h >> 20;		// top 12 bits: 0 to PLAN_SLOTS-1
}

fftwf_plan make_plan(int n, int mode, int aligned, float *buf, fftwf_complex *scratch)
{
	// FFTW_ESTIMATE neither reads nor writes the arrays while planning
	unsigned flags = FFTW_ESTIMATE | (aligned ? 0 : FFTW_UNALIGNED);
	if (mode == 0)
		return fftwf_plan_dft_r2c_1d(n, buf, scratch, flags);
	return fftwf_plan_dft_c2r_1d(n, scratch, buf, flags);	// destroys the scratch, which is ours
}

// Walks the table from slot start to the plan for (n, mode, aligned), or to the
// first empty slot, whose index goes to *empty; lock-free, as entries are only added
static fftwf_plan probe_plan(unsigned start, int n, int mode, int aligned, unsigned *empty)
{
	for (unsigned i = start; ; i = (i + 1) & (PLAN_SLOTS - 1)) {
		plan_entry_t *e = plan_table[i].load(std::memory_order_acquire);
		if (e == NULL) {
			*empty = i;
			return NULL;
		}
		if (e->n == n && e->mode == mode && e->aligned == aligned)
			return e->plan;
	}
}

// The plan for (n, mode, aligned) from the table, or a new one put into it;
// NULL when the table is full. Under plan_lock().
fftwf_plan add_plan(unsigned start, int n, int mode, int aligned, float *buf, fftwf_complex *scratch)
{
	unsigned i;
	// Another thread may have added it, or something else, since the look-up
	fftwf_plan found = probe_plan(start, n, mode, aligned, &i);
	if (found)
		return found;
	if (plan_slots_used >= PLAN_SLOTS_USED_MAX)
		return NULL;

	plan_entry_t *e = (plan_entry_t *) wrcalloc(1, sizeof(plan_entry_t));
	e->n = n;
	e->mode = mode;
	e->aligned = aligned;
	e->plan = make_plan(n, mode, aligned, buf, scratch);
	if (e->plan == NULL) {
		free(e);
		return NULL;
	}
	plan_slots_used++;
	plan_table[i].store(e, std::memory_order_release);
	return e->plan;
}

// Finds the plan for (n, mode, aligned), making it if needed. Returns NULL when
// the table is full: the caller then plans for this one call.
fftwf_plan find_plan(int n, int mode, int aligned, float *buf, fftwf_complex *scratch)
{
	unsigned start = plan_hash(n, mode, aligned), i;

	fftwf_plan found = probe_plan(start, n, mode, aligned, &i);
	if (found)
		return found;

	ks_mutex_lock(plan_lock());
	fftwf_plan plan = add_plan(start, n, mode, aligned, buf, scratch);
	ks_mutex_unlock(plan_lock());
	return plan;
}

// The complex scratch array, one per thread, kept between calls up to
// SCRATCH_KEEP bins; a larger one is made for its call and freed after it
// (its page faults cost little beside a transform of that size).
enum { SCRATCH_KEEP = 1 << 20 };

struct scratch_t {
	fftwf_complex *p;
	size_t bins;
	~scratch_t() { fftwf_free(p); }
};
thread_local scratch_t scratch_kept;

fftwf_complex *get_scratch(size_t bins)
{
	if (bins > SCRATCH_KEEP)
		return (fftwf_complex *) fftwf_malloc(bins * sizeof(fftwf_complex));
	if (scratch_kept.bins < bins) {
		fftwf_free(scratch_kept.p);
		scratch_kept.p = (fftwf_complex *) fftwf_malloc(bins * sizeof(fftwf_complex));
		scratch_kept.bins = scratch_kept.p ? bins : 0;
	}
	return scratch_kept.p;
}

void release_scratch(fftwf_complex *c, size_t bins)
{
	if (bins > SCRATCH_KEEP)
		fftwf_free(c);
}

// Complex bins 0..n/2 -> half-complex, times s. This pass is all that fftf
// adds to FFTW's time, so it moves four bins at a time: real parts forward
// from the start, imaginary parts backward from the end.
void complex_to_halfcomplex(const fftwf_complex *__restrict c, float *__restrict out, int n, float s)
{
	int k = 1, half = (n - 1) / 2;
	out[0] = c[0][0] * s;
#ifdef __SSE2__
	const __m128 vs = _mm_set1_ps(s);
	for (; k + 3 <= half; k += 4) {
		__m128 a = _mm_loadu_ps(&c[k][0]), b = _mm_loadu_ps(&c[k + 2][0]);	// re im re im, twice
		__m128 re = _mm_mul_ps(_mm_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0)), vs);
		__m128 im = _mm_mul_ps(_mm_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1)), vs);
		_mm_storeu_ps(&out[k], re);
		_mm_storeu_ps(&out[n - k - 3], _mm_shuffle_ps(im, im, _MM_SHUFFLE(0, 1, 2, 3)));
	}
#endif
	for (; k <= half; k++) {
		out[k] = c[k][0] * s;
		out[n - k] = c[k][1] * s;
	}
	if ((n & 1) == 0)
		out[n / 2] = c[n / 2][0] * s;
}

// Half-complex -> complex bins 0..n/2, times s
void halfcomplex_to_complex(const float *__restrict in, fftwf_complex *__restrict c, int n, float s)
{
	int k = 1, half = (n - 1) / 2;
	c[0][0] = in[0] * s;
	c[0][1] = 0.f;
#ifdef __SSE2__
	const __m128 vs = _mm_set1_ps(s);
	for (; k + 3 <= half; k += 4) {
		__m128 re = _mm_mul_ps(_mm_loadu_ps(&in[k]), vs);
		__m128 im = _mm_loadu_ps(&in[n - k - 3]);
		im = _mm_mul_ps(_mm_shuffle_ps(im, im, _MM_SHUFFLE(0, 1, 2, 3)), vs);
		_mm_storeu_ps(&c[k][0], _mm_unpacklo_ps(re, im));
		_mm_storeu_ps(&c[k + 2][0], _mm_unpackhi_ps(re, im));
	}
#endif
	for (; k <= half; k++) {
		c[k][0] = in[k] * s;
		c[k][1] = in[n - k] * s;
	}
	if ((n & 1) == 0) {
		c[n / 2][0] = in[n / 2] * s;
		c[n / 2][1] = 0.f;
	}
}

void run_plan(fftwf_plan plan, int mode, float *buf, fftwf_complex *c)
{
	if (mode == 0)
		fftwf_execute_dft_r2c(plan, buf, c);
	else
		fftwf_execute_dft_c2r(plan, c, buf);
}

}

int fftf(float *in, float *out, int n, int mode)
{
	if (n < 1 || in == NULL || out == NULL)
		return 0;

	if (mode != 0 && mode != 1) {
		memset(out, 0, (size_t) n * sizeof(float));
		return 0;
	}

	if (in != out)
		memmove(out, in, (size_t) n * sizeof(float));

	if (n == 1)
		return 0;

	const float s = (float) (1. / sqrt((double) n));
	size_t bins = (size_t) n / 2 + 1;
	fftwf_complex *c = get_scratch(bins);
	if (c == NULL) {
		wrfprintf(stderr, "fftf(): no memory for a transform of %d points\n", n);
		memset(out, 0, (size_t) n * sizeof(float));
		return 0;
	}
	if (mode == 1)
		halfcomplex_to_complex(out, c, n, s);

	int aligned = fftwf_alignment_of(out) == 0;
	fftwf_plan plan = find_plan(n, mode, aligned, out, c);
	if (plan) {
		run_plan(plan, mode, out, c);
	} else {
		// Every slot of the cache is taken: plan, run and destroy this one
		ks_mutex_lock(plan_lock());
		plan = make_plan(n, mode, aligned, out, c);
		if (plan == NULL) {
			ks_mutex_unlock(plan_lock());
			wrfprintf(stderr, "fftf(): FFTW could not plan a transform of %d points\n", n);
			memset(out, 0, (size_t) n * sizeof(float));
			release_scratch(c, bins);
			return 0;
		}
		run_plan(plan, mode, out, c);
		fftwf_destroy_plan(plan);
		ks_mutex_unlock(plan_lock());
	}

	if (mode == 0)
		complex_to_halfcomplex(c, out, n, s);
	release_scratch(c, bins);
	return 0;
}

float cosfastf(float x)
{
	float u, v, v2;

	u = fabsf(fmodf(x * 0.636619747f, 4.f));	// quarter turns, 0 to 4
	v = fabsf(u - 2.f) - 1.f;			// -1 to 1, cos(x) = sin(pi v / 2)
	v2 = v * v;
	return v * (1.57079482f + v2 * (-0.645920992f + v2 * (0.0794876665f - 0.00436247606f * v2)));
}
