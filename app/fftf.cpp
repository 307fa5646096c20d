// fftf.cpp: FFTW's real-to-half-complex transforms behind the engine's convention.
// FFTW_R2HC and FFTW_HC2R already use the half-complex layout of fftf.h, with
// the e^(-i...) sign forward, and are unnormalised both ways; the 1/sqrt(n) is
// applied here.
#include "app/fftf.h"
#include "app/util.h"
#include <fftw3.h>
#include <atomic>
#include <cmath>
#include <cstring>
#include <mutex>

namespace {

// One cached plan. A plan made without FFTW_UNALIGNED may use SIMD loads that
// need the buffer at the alignment it was planned on (what fftwf_alignment_of
// reports as 0, which every malloc'd buffer has); other buffers get a plan made
// with FFTW_UNALIGNED. Entries are never freed.
struct plan_entry_t {
	int n, mode, aligned;
	fftwf_plan plan;
};

// Open-addressed table read without a lock: a slot, once published with a
// release store, never changes. Writers (the planner) hold plan_mutex, which
// also serialises every call into FFTW's planner, which is not thread-safe.
enum { PLAN_SLOTS = 4096, PLAN_SLOTS_USED_MAX = PLAN_SLOTS * 3 / 4 };
std::atomic<plan_entry_t *> plan_table[PLAN_SLOTS];
int plan_slots_used;	// guarded by plan_mutex
std::mutex plan_mutex;

unsigned plan_hash(int n, int mode, int aligned)
{
	uint32 h = (uint32) n * 4u + (uint32) mode * 2u + (uint32) aligned;
	h *= 2654435761u;
	return h >> 20;		// top 12 bits: 0 to PLAN_SLOTS-1
}

fftwf_plan make_plan(int n, int mode, int aligned, float *buf)
{
	unsigned flags = FFTW_ESTIMATE | (aligned ? 0 : FFTW_UNALIGNED);
	// FFTW_ESTIMATE neither reads nor writes buf while planning
	return fftwf_plan_r2r_1d(n, buf, buf, mode == 0 ? FFTW_R2HC : FFTW_HC2R, flags);
}

// Finds the plan for (n, mode, aligned), making it if needed. Returns NULL when
// the table is full: the caller then plans for this one call.
fftwf_plan find_plan(int n, int mode, int aligned, float *buf)
{
	unsigned start = plan_hash(n, mode, aligned), i;

	// Lock-free look-up: stop at the first empty slot
	for (i = start; ; i = (i + 1) & (PLAN_SLOTS - 1)) {
		plan_entry_t *e = plan_table[i].load(std::memory_order_acquire);
		if (e == NULL)
			break;
		if (e->n == n && e->mode == mode && e->aligned == aligned)
			return e->plan;
	}

	std::lock_guard<std::mutex> lock(plan_mutex);
	// Another thread may have added it, or something else, since the look-up
	for (i = start; ; i = (i + 1) & (PLAN_SLOTS - 1)) {
		plan_entry_t *e = plan_table[i].load(std::memory_order_acquire);
		if (e == NULL)
			break;
		if (e->n == n && e->mode == mode && e->aligned == aligned)
			return e->plan;
	}
	if (plan_slots_used >= PLAN_SLOTS_USED_MAX)
		return NULL;

	plan_entry_t *e = (plan_entry_t *) wrcalloc(1, sizeof(plan_entry_t));
	e->n = n;
	e->mode = mode;
	e->aligned = aligned;
	e->plan = make_plan(n, mode, aligned, buf);
	if (e->plan == NULL) {
		free(e);
		return NULL;
	}
	plan_slots_used++;
	plan_table[i].store(e, std::memory_order_release);
	return e->plan;
}

void scale_buffer(float *p, int n, float s)
{
	for (int i = 0; i < n; i++)
		p[i] *= s;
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

	int aligned = fftwf_alignment_of(out) == 0;
	fftwf_plan plan = find_plan(n, mode, aligned, out);
	if (plan) {
		fftwf_execute_r2r(plan, out, out);
	} else {
		// Every slot of the cache is taken: plan, run and destroy this one
		std::lock_guard<std::mutex> lock(plan_mutex);
		plan = make_plan(n, mode, aligned, out);
		if (plan == NULL) {
			wrfprintf(stderr, "fftf(): FFTW could not plan a transform of %d points\n", n);
			memset(out, 0, (size_t) n * sizeof(float));
			return 0;
		}
		fftwf_execute_r2r(plan, out, out);
		fftwf_destroy_plan(plan);
	}

	scale_buffer(out, n, (float) (1. / sqrt((double) n)));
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
