// fftf.h: the spectral engine's real FFT, single precision, on FFTW.
// fftf(buf, buf, n, 0) turns n real samples into their spectrum in place;
// fftf(buf, buf, n, 1) turns the spectrum back. Both directions multiply by
// 1/sqrt(n), so a forward then an inverse transform gives back the input.
//
// The spectrum is half-complex (X_k = sum x_j e^(-2 pi i j k / n)):
//	buf[0]		Re X_0
//	buf[k]		Re X_k, for 1 <= k <= (n-1)/2
//	buf[n/2]	Re X_(n/2), for even n (the Nyquist bin has no imaginary part)
//	buf[n-k]	Im X_k, for 1 <= k <= (n-1)/2
// so a band of bins k..k+m is buf[k..k+m] (real) and buf[n-k-m..n-k] (imaginary).
//
// Any n >= 1 works; sizes whose prime factors are 2, 3 and 5 are the fast ones.
// One plan per size and direction is made on first use (FFTW_ESTIMATE, so
// planning takes microseconds even for millions of points) and kept for the
// life of the program. fftf may be called from any number of threads at once;
// each thread keeps a scratch array of up to 8 MiB between calls.
//
// A long forward transform can also be split into pieces that several threads
// run (fftf_split_*, below): the analysis of a whole sound uses it. Complex
// transforms on plans of the caller's own (fftf_cplan_*) serve the analysis's
// rows.
#pragma once

struct fftwf_plan_s;

// mode 0 forward, 1 inverse; any other mode zeroes out[0..n-1] and transforms
// nothing. in == out is the usual use; distinct arrays work too (in is then
// copied into out first and left unchanged). Returns 0.
int fftf(float *in, float *out, int n, int mode);

// A plan its maker owns, for a size used a while and then no more: the plans
// fftf keeps for the life of the program hold tables of about n points each,
// which a long analysis would leave behind for sizes it alone uses. fftf_planned
// is fftf of the plan's size and direction (the same result), from any number
// of threads at once; fftf_plan_free gives its tables back, once no thread uses it.
// FFTW's planner serves one thread at a time, and a plan of millions of
// points takes milliseconds to make: another thread can make it ahead
// (fftf_plan_ahead; the analysis's rows do so with fftf_cplan_ahead, below)
// while the transforms run, and a free that finds the
// planner busy leaves its plan for whoever plans next, or for
// fftf_plans_flush, rather than wait.
//	fftf_plan_t *p = fftf_plan_make(n, 1);	// NULL for n < 2, a mode not 0 or 1, or no memory
//	fftf_plan_ahead(p, 0);			// optional, from any thread: the plan for buffers at 64-byte lines
//	fftf_planned(p, buf, buf);		// as fftf(buf, buf, n, 1)
//	fftf_plan_free(p);
//	fftf_plans_flush();			// once nothing plans: the plans left by frees destroyed
struct fftf_plan_t;
fftf_plan_t *fftf_plan_make(int n, int mode);
int fftf_planned(fftf_plan_t *p, float *in, float *out);	// 0, as fftf; nothing for a NULL plan
// Makes p's plan now for a buffer `offset` floats past a 64-byte line (0 to
// 15), which is what a plan depends on: the plan its first fftf_planned on
// such a buffer would make, the same to the bit. Nothing when it is made
// already or for a NULL plan; 0 when memory or FFTW fails (the transform
// then plans for itself), else 1.
int fftf_plan_ahead(fftf_plan_t *p, int offset);
void fftf_plan_free(fftf_plan_t *p);
void fftf_plans_flush();

// A complex transform of n points of its maker's own on n complex values
// interleaved (Re z_0, Im z_0, Re z_1, ...): mode 0 forward,
// Z_k = sum z_j e^(-2 pi i j k / n), mode 1 backward, with e^(+2 pi i j k / n).
// Not scaled: a forward then a backward transform multiply by n. In place
// (in == out), or apart: from in into out, which must not overlap, with in
// left as it was; apart is the faster of the two at most sizes (FFTW's
// in-place plans add passes over the array), and the two round differently.
// Planned, run and freed as the real plans above (the same planner lock and
// deferred frees, fftf_plans_flush), from any number of threads at once. The
// plan for buffers at a 64-byte line is made on the first such buffers, or
// ahead on buffers of its own (fftf_cplan_ahead), the same plan to the bit:
// keep the buffers there and one plan serves them all. Any other buffer
// takes a plan of its own for unaligned buffers, slower and with other
// rounding.
//	fftf_cplan_t *p = fftf_cplan_make(n, 1);	// NULL for n < 1, a mode not 0 or 1, or no memory
//	fftf_cplan_ahead(p, 1);			// optional, from any thread: the apart plan
//	fftf_cplanned(p, in, out);		// in, out: 2 n floats each, at a 64-byte line
//	fftf_cplan_free(p);
struct fftf_cplan_t;
fftf_cplan_t *fftf_cplan_make(int n, int mode);
// 0 when done; -1 for a NULL plan or buffer, arrays that overlap without
// being the same, or when FFTW could not plan (after a message), with the
// buffers as they were
int fftf_cplanned(fftf_cplan_t *p, const float *in, float *out);
// Makes p's plan for buffers at a 64-byte line now, in place (apart 0) or
// apart: 1 when made (or made already, or p is NULL), 0 when memory or FFTW
// failed (the transform then plans for itself)
int fftf_cplan_ahead(fftf_cplan_t *p, int apart);
void fftf_cplan_free(fftf_cplan_t *p);

// The inverse transform of n/2 + 1 complex bins (re, im interleaved: Re X_0,
// Im X_0, Re X_1, ...) into n real samples in out, for a caller that builds a
// sparse spectrum straight in that layout rather than half-complex. Not
// scaled: fftf's inverse of the same bins is this times 1/sqrt(n), which the
// caller folds into its bins. bins is destroyed (FFTW's complex-to-real transform works
// in it); bins allocated with fftf_alloc_bins take the SIMD plans. Returns 0,
// or -1 with out zeroed when n < 2 or no plan can be made.
int fftf_inverse_bins(float *bins, float *out, int n);
// Room for the bins of a transform of n points (n/2 + 1 complex), aligned for
// FFTW's SIMD code and zeroed; free with fftf_free_bins. NULL when out of memory.
float *fftf_alloc_bins(int n);
void fftf_free_bins(float *bins);

// A cosine of x radians to about 1e-6, from an odd polynomial of sin(pi v / 2).
float cosfastf(float x);

// The forward transform of in (n_in samples, taken as zeros from n_in to n)
// at size n into out (n floats, not in), split into pieces for several threads:
//	fftf_split_t t;
//	if (fftf_split_init(&t, in, n_in, out, n)) {
//		for (int ph = 0; ph < FFTF_SPLIT_PHASES; ph++)
//			... fftf_split_piece(&t, ph, piece) for every piece 0..FFTF_SPLIT_PIECES-1,
//			    on any threads, in any order; a phase only once the previous one is done
//		fftf_split_free(&t);
//	}
// Scaled as fftf, but packed rather than half-complex:
//	out[0]		Re X_0
//	out[1]		Re X_(n/2)
//	out[2k], out[2k+1]	Re X_k, Im X_k, for 1 <= k < n/2
// The pieces are the same whatever threads run them, so is the result. The
// sound is seen as n/2 complex points, a m1 x m2 matrix: transforms along
// one side, a twiddle, transforms along the other, then the real spectrum
// is taken apart from the complex one.
enum { FFTF_SPLIT_PHASES = 3, FFTF_SPLIT_PIECES = 64 };

struct fftf_split_t {
	const float *in;
	int n_in, n;
	float *out;
	int m1, m2;			// n / 2 = m1 * m2
	int row_stride;			// complex values between the rows of a piece's tile
	struct fftwf_plan_s *plan1, *plan2;	// complex transforms of m2 and of m1 points
	double *tw_hi, *tw_lo;		// twiddle tables over n/2 (see fftf.cpp)
	double *tw2_hi, *tw2_lo;	// and over n
};

// 1 when set up; 0 when n does not split (odd, small, badly factored, or out of
// memory), with nothing to free: run fftf on a copy instead
int fftf_split_init(fftf_split_t *t, const float *in, int n_in, float *out, int n);
// 1 when done; 0 when the thread's scratch could not be had (out of memory),
// which leaves the result unusable
int fftf_split_piece(const fftf_split_t *t, int phase, int piece);
void fftf_split_free(fftf_split_t *t);
