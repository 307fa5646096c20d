// fftf.cpp: FFTW's real transforms behind the engine's half-complex convention.
// The convention is that of FFTPACK's rfftf1/rfftb1, which Debian does not
// package; FFTW (libfftw3) does, and computes the same transform. Its plans are
// made once per size and kept (FFTPACK recomputes its twiddles on every call),
// since a plan of millions of points costs far more than the transform.
// FFTW's own half-complex kind (FFTW_R2HC/FFTW_HC2R) has the layout of fftf.h
// already, but FFTW runs it through slower code paths than its real-to-complex
// kind: 2 to 7 times slower at the engine's sizes (8.8M points: 740 ms against
// 330 ms; 20062: 0.65 ms against 0.09 ms). So the transform runs as r2c/c2r
// between the caller's buffer and a complex scratch array, and one pass moves
// the bins between the two layouts and applies the 1/sqrt(n). The complex
// transforms (fftf_cplan_*) are FFTW's own, in place or apart, on the same planner lock.
#include "app/fftf.h"
#include "support/general/wrappers.h"
#include "support/general/threading.h"
#include "support/memory/alloc.h"
#include <fftw3.h>
#include <atomic>
#include <mutex>
#include <vector>
#include <new>
#include <cmath>
#include <cstdlib>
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
// The scratch of a call is kept by its thread up to SCRATCH_KEEP bins rather
// than allocated and freed by every call: the block workers transform rows of
// the same few sizes thousands of times a block, and a fresh allocation of
// that size would cost its page faults each time.
enum { SCRATCH_KEEP = 1 << 20 };

// A larger one is a mapping of its own, unmapped after its call (see
// map_2m_block: freed to glibc, it would stay resident in the thread's arena)
fftwf_complex *map_scratch(size_t bins)
{
	size_t bytes;
	return (fftwf_complex *) map_2m_block(bins * sizeof(fftwf_complex), &bytes);
}

void unmap_scratch(fftwf_complex *c, size_t bins)
{
	const size_t huge = FRESH_PIECE_BYTES;
	unmap_2m_block(c, (bins * sizeof(fftwf_complex) + huge - 1) / huge * huge);
}

fftwf_complex *alloc_scratch(size_t bins)
{
	void *p = NULL;
	return posix_memalign(&p, 64, bins * sizeof(fftwf_complex)) == 0 ? (fftwf_complex *) p : NULL;
}

struct scratch_t {
	fftwf_complex *p;
	size_t bins;
	~scratch_t() { free(p); }
};
thread_local scratch_t scratch_kept;

fftwf_complex *get_scratch(size_t bins)
{
	if (bins > SCRATCH_KEEP)
		return map_scratch(bins);
	if (scratch_kept.bins < bins) {
		free(scratch_kept.p);
		scratch_kept.p = alloc_scratch(bins);
		scratch_kept.bins = scratch_kept.p ? bins : 0;
	}
	return scratch_kept.p;
}

void release_scratch(fftwf_complex *c, size_t bins)
{
	if (bins > SCRATCH_KEEP && c)
		unmap_scratch(c, bins);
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

// A plan of one size and direction owned by its maker: a plan of each
// alignment, made on first use (under plan_lock(), as the planner is not
// thread-safe) and published for the other threads with a release store
struct fftf_plan_t {
	int n, mode;
	std::atomic<fftwf_plan> plan[2];	// [aligned]
};

namespace {

// Plans whose free found plan_lock() held (by a thread planning ahead):
// destroyed by the next holder, rather than the freeing thread waiting for
// a plan of milliseconds. Guarded by its own lock.
struct {
	std::mutex lock;
	std::vector<fftwf_plan> plans;
} plans_left;

// Under plan_lock()
void destroy_plans_left()
{
	std::vector<fftwf_plan> left;
	{
		std::lock_guard<std::mutex> g(plans_left.lock);
		left.swap(plans_left.plans);
	}
	for (fftwf_plan plan : left)
		fftwf_destroy_plan(plan);
}

// The plan in slot, made by make() under plan_lock() when no thread made it
// yet, and published with a release store. make() may return NULL (FFTW
// failed), which the next call tries again.
template <typename F>
fftwf_plan plan_once(std::atomic<fftwf_plan> *slot, F make)
{
	fftwf_plan plan = slot->load(std::memory_order_acquire);
	if (plan)
		return plan;
	ks_mutex_lock(plan_lock());
	plan = slot->load(std::memory_order_relaxed);
	if (plan == NULL) {
		plan = make();
		slot->store(plan, std::memory_order_release);
	}
	destroy_plans_left();
	ks_mutex_unlock(plan_lock());
	return plan;
}

// Destroys the plans of an owner's slots now when the planner is free, else
// leaves them for its next holder (plans_left)
void free_plans(std::atomic<fftwf_plan> *slots, int count)
{
	if (ks_mutex_trylock(plan_lock())) {
		for (int i = 0; i < count; i++)
			if (slots[i].load())
				fftwf_destroy_plan(slots[i].load());
		destroy_plans_left();
		ks_mutex_unlock(plan_lock());
	} else {
		std::lock_guard<std::mutex> g(plans_left.lock);
		for (int i = 0; i < count; i++)
			if (slots[i].load())
				plans_left.plans.push_back(slots[i].load());
	}
}

fftwf_plan own_plan(fftf_plan_t *own, int aligned, float *buf, fftwf_complex *scratch)
{
	return plan_once(&own->plan[aligned], [&] { return make_plan(own->n, own->mode, aligned, buf, scratch); });
}

// fftf, on the caller's own plan when own is not NULL (of size n and this mode)
int fftf_on(float *in, float *out, int n, int mode, fftf_plan_t *own)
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

	// A correctly rounded 1/sqrt(n), not a refined estimate: it is computed once
	// a call, so the estimate would save nothing and round differently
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
	fftwf_plan plan = own ? own_plan(own, aligned, out, c) : find_plan(n, mode, aligned, out, c);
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

}	// namespace

int fftf(float *in, float *out, int n, int mode)
{
	return fftf_on(in, out, n, mode, NULL);
}

fftf_plan_t *fftf_plan_make(int n, int mode)
{
	if (n < 2 || (mode != 0 && mode != 1))
		return NULL;
	fftf_plan_t *p = new (std::nothrow) fftf_plan_t;
	if (p == NULL)
		return NULL;
	p->n = n;
	p->mode = mode;
	p->plan[0] = p->plan[1] = NULL;
	return p;
}

int fftf_planned(fftf_plan_t *p, float *in, float *out)
{
	if (p == NULL)
		return 0;
	return fftf_on(in, out, p->n, p->mode, p);
}

int fftf_plan_ahead(fftf_plan_t *p, int offset)
{
	if (p == NULL || offset < 0 || offset > 15)
		return p == NULL;
	// the buffers the transform would be given: a plan depends on where
	// they lie within a line, and the scratch is always at a line's start
	float *block = (float *) fftwf_malloc(((size_t) p->n + 16) * sizeof(float));
	fftwf_complex *scratch = alloc_scratch((size_t) p->n / 2 + 1);
	float *buf = block ? (float *) (((uintptr_t) block + 63) / 64 * 64) + offset : NULL;
	int made = 0;
	if (buf && scratch)
		made = own_plan(p, fftwf_alignment_of(buf) == 0, buf, scratch) != NULL;
	fftwf_free(block);
	free(scratch);
	return made;
}

void fftf_plan_free(fftf_plan_t *p)
{
	if (p == NULL)
		return;
	free_plans(p->plan, 2);
	delete p;
}

// A complex plan of one size and direction owned by its maker: for each
// placement (in place, or from one buffer into another) one for buffers at
// a 64-byte line, made on such buffers, and one for any others, made with
// FFTW_UNALIGNED, so that which buffer a plan was first made on never
// changes what the transform gives
struct fftf_cplan_t {
	int n, sign;			// FFTW_FORWARD or FFTW_BACKWARD
	std::atomic<fftwf_plan> plan[4];	// [2 * apart + at a 64-byte line]
};

namespace {

fftwf_plan own_cplan(fftf_cplan_t *own, int at_line, const float *in, float *out)
{
	const int apart = in != out;
	return plan_once(&own->plan[2 * apart + at_line], [&] {
		// FFTW_ESTIMATE neither reads nor writes the arrays while planning;
		// a transform from one array into another leaves its input as it was
		fftwf_complex *i = (fftwf_complex *) in, *o = (fftwf_complex *) out;
		return fftwf_plan_dft_1d(own->n, i, o, own->sign,
			FFTW_ESTIMATE | (at_line ? 0 : FFTW_UNALIGNED) | (apart ? FFTW_PRESERVE_INPUT : 0));
	});
}

}

fftf_cplan_t *fftf_cplan_make(int n, int mode)
{
	if (n < 1 || (mode != 0 && mode != 1))
		return NULL;
	fftf_cplan_t *p = new (std::nothrow) fftf_cplan_t;
	if (p == NULL)
		return NULL;
	p->n = n;
	p->sign = mode == 0 ? FFTW_FORWARD : FFTW_BACKWARD;
	for (auto &slot : p->plan)
		slot = NULL;
	return p;
}

int fftf_cplanned(fftf_cplan_t *p, const float *in, float *out)
{
	if (p == NULL || in == NULL || out == NULL)
		return -1;
	if (in != out && in < out + 2 * (size_t) p->n && out < in + 2 * (size_t) p->n) {
		wrfprintf(stderr, "fftf_cplanned(): the arrays of a transform of %d points overlap\n", p->n);
		return -1;
	}
	int at_line = (uintptr_t) in % 64 == 0 && (uintptr_t) out % 64 == 0;
	fftwf_plan plan = own_cplan(p, at_line, in, out);
	if (plan == NULL) {
		wrfprintf(stderr, "fftf_cplanned(): FFTW could not plan a complex transform of %d points\n", p->n);
		return -1;
	}
	// FFTW's new-array call takes the input as writable; an apart plan
	// (FFTW_PRESERVE_INPUT) never writes it
	fftwf_execute_dft(plan, (fftwf_complex *) in, (fftwf_complex *) out);
	return 0;
}

int fftf_cplan_ahead(fftf_cplan_t *p, int apart)
{
	if (p == NULL || p->plan[2 * (apart != 0) + 1].load(std::memory_order_acquire))
		return 1;
	// buffers the plan is made on, never touched (so their pages are never
	// faulted in): only their places matter
	void *in = NULL, *out = NULL;
	const size_t bytes = (size_t) p->n * sizeof(fftwf_complex);
	if (posix_memalign(&in, 64, bytes) != 0)
		return 0;
	if (apart && posix_memalign(&out, 64, bytes) != 0) {
		free(in);
		return 0;
	}
	int made = own_cplan(p, 1, (float *) in, apart ? (float *) out : (float *) in) != NULL;
	free(in);
	free(out);
	return made;
}

void fftf_cplan_free(fftf_cplan_t *p)
{
	if (p == NULL)
		return;
	free_plans(p->plan, 4);
	delete p;
}

void fftf_plans_flush()
{
	ks_mutex_lock(plan_lock());
	destroy_plans_left();
	ks_mutex_unlock(plan_lock());
}

int fftf_inverse_bins(float *bins, float *out, int n)
{
	if (n < 2 || bins == NULL || out == NULL) {
		if (out && n > 0)
			memset(out, 0, (size_t) n * sizeof(float));
		return -1;
	}
	fftwf_complex *c = (fftwf_complex *) bins;
	int aligned = fftwf_alignment_of(out) == 0 && fftwf_alignment_of(bins) == 0;
	fftwf_plan plan = find_plan(n, 1, aligned, out, c);
	if (plan == NULL) {
		wrfprintf(stderr, "fftf_inverse_bins(): FFTW could not plan a transform of %d points\n", n);
		memset(out, 0, (size_t) n * sizeof(float));
		return -1;
	}
	fftwf_execute_dft_c2r(plan, c, out);
	return 0;
}

float *fftf_alloc_bins(int n)
{
	if (n < 1)
		return NULL;
	size_t bytes = ((size_t) n / 2 + 1) * sizeof(fftwf_complex);
	float *p = (float *) fftwf_malloc(bytes);
	if (p)
		memset(p, 0, bytes);
	return p;
}

void fftf_free_bins(float *bins)
{
	fftwf_free(bins);
}

float cosfastf(float x)
{
	float u, v, v2;

	u = fabsf(fmodf(x * 0.636619747f, 4.f));	// quarter turns, 0 to 4
	v = fabsf(u - 2.f) - 1.f;			// -1 to 1, cos(x) = sin(pi v / 2)
	v2 = v * v;
	return v * (1.57079482f + v2 * (-0.645920992f + v2 * (0.0794876665f - 0.00436247606f * v2)));
}

// The split forward transform. The n real samples are n/2 complex points
// z_j = x_2j + i x_2j+1, a matrix of m1 columns and m2 rows (j = j1 + m1 j2).
// Phase 0 transforms each column over j2 (m2 points), multiplies by the
// twiddle e^(-2 pi i j1 k2 / (n/2)) and stores it as row j1 of out, so out
// holds Y[j1 m2 + k2]. Phase 1 transforms each column k2 of that over j1 (m1
// points) in place, which leaves Z_k at out[k] in natural order. Phase 2 takes
// the real spectrum apart pair by pair (X_k and X_(n/2-k) come from Z_k and
// Z_(n/2-k) alone), also in place. A piece works through its columns a tile
// of SPLIT_TILE at a time in the thread's scratch, so the strided reads and
// writes move whole cache lines.
namespace {

enum { SPLIT_TILE = 16, SPLIT_TW = 4096, SPLIT_MIN_N = 1 << 16 };

// The tiles' rows lie far apart (a row of the matrix apart), which the
// processor's own prefetching does not follow: each row's two cache lines
// and its page's translation were waited for in turn, more than half of the
// pieces' time. The lines SPLIT_AHEAD rows on are asked for while a row is
// copied. A hint: nothing else changes.
enum { SPLIT_AHEAD = 8 };
inline void prefetch_row(const void *p, int write)
{
	if (write) {
		__builtin_prefetch(p, 1);
		__builtin_prefetch((const char *) p + 64, 1);
		__builtin_prefetch((const char *) p + 127, 1);
	} else {
		__builtin_prefetch(p, 0);
		__builtin_prefetch((const char *) p + 64, 0);
		__builtin_prefetch((const char *) p + 127, 0);
	}
}

// Twiddle table pair for e^(-2 pi i t / period), t < period: hi[t / SPLIT_TW]
// times lo[t % SPLIT_TW], each entry exact to double precision
int make_twiddles(double **hi, double **lo, long period)
{
	long count = period / SPLIT_TW + 1;
	*hi = (double *) malloc((size_t) count * 2 * sizeof(double));
	*lo = (double *) malloc((size_t) SPLIT_TW * 2 * sizeof(double));
	if (*hi == NULL || *lo == NULL)
		return 0;
	for (long a = 0; a < count; a++) {
		double ang = -2. * M_PI * (double) (a * SPLIT_TW) / (double) period;
		(*hi)[2 * a] = cos(ang);
		(*hi)[2 * a + 1] = sin(ang);
	}
	for (long b = 0; b < SPLIT_TW; b++) {
		double ang = -2. * M_PI * (double) b / (double) period;
		(*lo)[2 * b] = cos(ang);
		(*lo)[2 * b + 1] = sin(ang);
	}
	return 1;
}

inline void twiddle(const double *hi, const double *lo, unsigned long t, float *re, float *im)
{
	const double *h = &hi[2 * (t / SPLIT_TW)], *l = &lo[2 * (t % SPLIT_TW)];
	*re = (float) (h[0] * l[0] - h[1] * l[1]);
	*im = (float) (h[0] * l[1] + h[1] * l[0]);
}

// The columns [c0, c1) of a piece of a phase with `columns` columns in all
void piece_columns(int columns, int piece, int *c0, int *c1)
{
	*c0 = (int) ((long) columns * piece / FFTF_SPLIT_PIECES);
	*c1 = (int) ((long) columns * (piece + 1) / FFTF_SPLIT_PIECES);
}

void split_columns_over_j2(const fftf_split_t *t, int piece, fftwf_complex *tile)
{
	const int m1 = t->m1, m2 = t->m2, rs = t->row_stride;
	fftwf_complex *y = (fftwf_complex *) t->out;
	int c0, c1;
	piece_columns(m1, piece, &c0, &c1);
	for (int a = c0; a < c1; a += SPLIT_TILE) {
		int tc = c1 - a < SPLIT_TILE ? c1 - a : SPLIT_TILE;
		// Gather: row j2 of the tile's columns is 2 tc consecutive samples
		for (int j2 = 0; j2 < m2; j2++) {
			long s0 = 2 * ((long) a + (long) m1 * j2);
			const float *src = t->in + s0;
			if (s0 + 2L * m1 * SPLIT_AHEAD + 2 * tc <= t->n_in)
				prefetch_row(src + 2L * m1 * SPLIT_AHEAD, 0);
			if (s0 + 2 * tc <= t->n_in)
				for (int c = 0; c < tc; c++) {
					tile[(size_t) c * rs + j2][0] = src[2 * c];
					tile[(size_t) c * rs + j2][1] = src[2 * c + 1];
				}
			else
				for (int c = 0; c < tc; c++) {
					long s = s0 + 2 * c;
					tile[(size_t) c * rs + j2][0] = s < t->n_in ? src[2 * c] : 0.f;
					tile[(size_t) c * rs + j2][1] = s + 1 < t->n_in ? src[2 * c + 1] : 0.f;
				}
		}
		for (int c = 0; c < tc; c++) {
			fftwf_complex *row = &tile[(size_t) c * rs];
			fftwf_execute_dft(t->plan1, row, row);
			fftwf_complex *dst = &y[(size_t) (a + c) * m2];
			long j1 = a + c;
			for (int k2 = 0; k2 < m2; k2++) {
				float wr, wi;
				twiddle(t->tw_hi, t->tw_lo, j1 * k2, &wr, &wi);
				float re = row[k2][0], im = row[k2][1];
				dst[k2][0] = re * wr - im * wi;
				dst[k2][1] = re * wi + im * wr;
			}
		}
	}
}

void split_columns_over_j1(const fftf_split_t *t, int piece, fftwf_complex *tile)
{
	const int m1 = t->m1, m2 = t->m2, rs = t->row_stride;
	fftwf_complex *y = (fftwf_complex *) t->out;
	int c0, c1;
	piece_columns(m2, piece, &c0, &c1);
	for (int a = c0; a < c1; a += SPLIT_TILE) {
		int tc = c1 - a < SPLIT_TILE ? c1 - a : SPLIT_TILE;
		for (int j1 = 0; j1 < m1; j1++) {
			const fftwf_complex *src = &y[(size_t) j1 * m2 + a];
			if (j1 + SPLIT_AHEAD < m1)
				prefetch_row(src + (size_t) m2 * SPLIT_AHEAD, 0);
			for (int c = 0; c < tc; c++) {
				tile[(size_t) c * rs + j1][0] = src[c][0];
				tile[(size_t) c * rs + j1][1] = src[c][1];
			}
		}
		for (int c = 0; c < tc; c++) {
			fftwf_complex *row = &tile[(size_t) c * rs];
			fftwf_execute_dft(t->plan2, row, row);
		}
		for (int k1 = 0; k1 < m1; k1++) {
			fftwf_complex *dst = &y[(size_t) k1 * m2 + a];
			if (k1 + SPLIT_AHEAD < m1)
				prefetch_row(dst + (size_t) m2 * SPLIT_AHEAD, 1);
			for (int c = 0; c < tc; c++) {
				dst[c][0] = tile[(size_t) c * rs + k1][0];
				dst[c][1] = tile[(size_t) c * rs + k1][1];
			}
		}
	}
}

// X_k = (Z_k + conj Z_(h-k)) / 2 - i w^k (Z_k - conj Z_(h-k)) / 2, w = e^(-2 pi i / n),
// h = n/2; and X_(h-k) alike with w^(h-k) = -conj w^k
void split_real_spectrum(const fftf_split_t *t, int piece)
{
	const int h = t->n / 2;
	const float s = (float) (1. / sqrt((double) t->n));
	float *o = t->out;
	int k0, k1;
	piece_columns(h / 2, piece, &k0, &k1);	// pairs k = k0 + 1 .. k1
	if (piece == 0) {
		float zr = o[0], zi = o[1];
		o[0] = (zr + zi) * s;
		o[1] = (zr - zi) * s;
	}
	for (int k = k0 + 1; k <= k1; k++) {
		int q = h - k;
		float ar = o[2 * k], ai = o[2 * k + 1], br = o[2 * q], bi = o[2 * q + 1];
		float wr, wi;
		twiddle(t->tw2_hi, t->tw2_lo, k, &wr, &wi);
		// E = (a + conj b) / 2, D = (a - conj b) / 2; X_k = E - i w D
		float er = 0.5f * (ar + br), ei = 0.5f * (ai - bi);
		float dr = 0.5f * (ar - br), di = 0.5f * (ai + bi);
		float pr = wr * dr - wi * di, pi = wr * di + wi * dr;	// w D
		o[2 * k] = (er + pi) * s;
		o[2 * k + 1] = (ei - pr) * s;
		if (q != k) {
			// X_q = conj E - i (-conj w) (conj D') with D' = (b - conj a) / 2 = -conj D
			float vr = -wr, vi = wi;	// w^q = -conj w^k
			float d2r = -dr, d2i = di;	// (b - conj a) / 2
			float p2r = vr * d2r - vi * d2i, p2i = vr * d2i + vi * d2r;
			o[2 * q] = (er + p2i) * s;
			o[2 * q + 1] = (-ei - p2r) * s;
		}
	}
}

}

int fftf_split_init(fftf_split_t *t, const float *in, int n_in, float *out, int n)
{
	memset(t, 0, sizeof *t);
	if (n < SPLIT_MIN_N || (n & 1) || in == NULL || out == NULL || n_in < 0)
		return 0;
	int h = n / 2, m1 = (int) sqrt((double) h);
	while (m1 > 1 && h % m1)
		m1--;
	int m2 = h / m1;
	int rs = (m2 + 7) & ~7;	// m2 >= m1: rows 64-byte aligned, as the plans are made
	if (m1 < 8 || (size_t) rs * SPLIT_TILE > SCRATCH_KEEP)
		return 0;
	t->in = in;
	t->n_in = n_in < n ? n_in : n;
	t->out = out;
	t->n = n;
	t->m1 = m1;
	t->m2 = m2;
	t->row_stride = rs;
	if (!make_twiddles(&t->tw_hi, &t->tw_lo, h) || !make_twiddles(&t->tw2_hi, &t->tw2_lo, n)) {
		fftf_split_free(t);
		return 0;
	}
	fftwf_complex *probe = (fftwf_complex *) fftwf_malloc((size_t) m2 * sizeof(fftwf_complex));
	if (probe) {
		// FFTW_ESTIMATE leaves the array alone while planning
		ks_mutex_lock(plan_lock());
		t->plan1 = fftwf_plan_dft_1d(m2, probe, probe, FFTW_FORWARD, FFTW_ESTIMATE);
		t->plan2 = fftwf_plan_dft_1d(m1, probe, probe, FFTW_FORWARD, FFTW_ESTIMATE);
		ks_mutex_unlock(plan_lock());
		fftwf_free(probe);
	}
	if (t->plan1 == NULL || t->plan2 == NULL) {
		fftf_split_free(t);
		return 0;
	}
	return 1;
}

int fftf_split_piece(const fftf_split_t *t, int phase, int piece)
{
	if (piece < 0 || piece >= FFTF_SPLIT_PIECES || phase < 0 || phase >= FFTF_SPLIT_PHASES)
		return 0;
	if (phase == 2) {
		split_real_spectrum(t, piece);
		return 1;
	}
	// The tile stays within SCRATCH_KEEP (see fftf_split_init): the thread's
	// kept scratch, NULL only when out of memory
	fftwf_complex *tile = get_scratch((size_t) t->row_stride * SPLIT_TILE);
	if (tile == NULL)
		return 0;
	if (phase == 0)
		split_columns_over_j2(t, piece, tile);
	else
		split_columns_over_j1(t, piece, tile);
	return 1;
}

void fftf_split_free(fftf_split_t *t)
{
	ks_mutex_lock(plan_lock());
	if (t->plan1)
		fftwf_destroy_plan(t->plan1);
	if (t->plan2)
		fftwf_destroy_plan(t->plan2);
	ks_mutex_unlock(plan_lock());
	free(t->tw_hi);
	free(t->tw_lo);
	free(t->tw2_hi);
	free(t->tw2_lo);
	memset(t, 0, sizeof *t);
}
