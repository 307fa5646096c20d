// analysis.cpp: sound -> image, and the engine's downsampler.
//
// Sizes: the sound is padded by a margin of five periods of the lowest row's
// bandwidth (so the lowest band's ringing does not wrap around), to a fast
// transform size N whose column count N * px_per_sample is itself close to a
// fast size. Each row's band of nb bins is inverse-transformed at the column
// count K when it fits there, else at a larger fast size m and then downsampled
// to K: one complex transform of the band alone (bins 1..nb, the others 0),
// whose magnitude is the envelope of the band's analytic signal. Which m a row
// gets depends on the rows before it (a row that fits in the previous row's m
// keeps it), so every row's m is worked out first, in order; the rows
// themselves then run on any number of threads.
//
// The column count K is not a fast size (it fixes the instants the columns
// sample), and when it has a large prime factor a transform of K points runs
// 3 to 5 times slower a point than one of a fast size. The rows at K then run
// as a chirp-z (Bluestein) transform: with w = e^(i pi / K),
// e^(2 pi i k n / K) = w^(k^2) w^(n^2) w^(-(n - k)^2), so the row's
// z_n = w^(n^2) sum_k (Y_k w^(k^2)) w^(-(n - k)^2), a linear convolution of
// the chirped band with the chirp w^(-j^2), done circularly at a fast size
// M >= K + nb: a forward transform of M points, a product with the chirp's
// transform (made once a job for each M, shared by the rows), a backward one.
// The last factor w^(n^2) has magnitude 1 and is left out, as only |z_n| is
// kept. At most two M serve a job (anal_plan_chirps).
//
// Threads: the forward transform of the padded sound is split into a fixed
// number of pieces (fftf_split_*, app/fftf.h) that the same threads run before
// the rows; the pieces do not depend on the thread count, so neither does the
// image, bit for bit.
//
// Memory: the spectrum and the image are the large blocks, and they are never
// whole at once. The rows run top first; as they pass, the spectrum's pages no
// row left to do reads go back to the system (give_back_spectrum), while an
// image in a memory file gets its pages from the rows that write them. Each
// thread's buffers follow the size of its rows.
#include "app/spectral/analysis.h"
#include "app/spectral/bmsq_kernel.h"
#include "app/spectral/engine_helpers.h"
#include "app/spectral/freq_axis.h"
#include "app/spectral/image_limits.h"
#include "app/fftf.h"
#include "support/general/wrappers.h"
#include "support/general/threading.h"
#include "support/general/parallel_rows.h"
#include "support/math/dsp.h"
#include "support/math/functions.h"
#include "support/memory/alloc.h"
#include "support/memory/comparison.h"
#include "support/memory/shared_pages.h"
#include "support/general/time.h"
#include <sanitizer/asan_interface.h>
#include <sys/mman.h>
#include <unistd.h>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

std::atomic<double> anal_progress;
anal_stages_t anal_last_stages;
std::atomic<int> anal_chirp_use{ANAL_CHIRP_AUTO};

void anal_progress_reset() { anal_progress = 0.; }

namespace {

void blackman_downsample_into(const float *in, int in_count, float *out, int out_count);	// out_count >= 1, in_count >= 1

// Room for the rows' working buffers of all threads together; past it fewer
// threads run, since a row may need as many floats as the whole transform.
const double ANAL_WORKER_BYTES_MAX = 3. * 1024 * 1024 * 1024;

struct anal_row_t {
	double G;	// band half-width in rows
	double pL, pR;	// row positions of the band's edge bins, before clipping
	int L, nb;	// first bin and bin count after clipping to 1..N/2
	int m;		// size of the row's inverse transform; K for a chirp-z row, whose transforms are of chirps[chirp].M
	int size;	// its entry in the job's own plans, -1 for a row without a band or run as a chirp-z transform
	int chirp;	// the chirp-z size it runs at (anal_chirp_t), -1 for its own transform of m points
};

// At most this many chirp-z sizes a job: each holds a table and two plans of
// its size, and the rows' widths make one or two enough
enum { ANAL_CHIRPS_MAX = 2 };	// anal_plan_chirps makes two at most

// A size M the rows at the column count K run their chirp-z transform at
// (see the top)
struct anal_chirp_t {
	int M;		// a fast size >= K + nb of each of its rows
	int nb_max;	// the widest band among its rows
	fftf_cplan_t *fwd, *bwd;	// complex plans of M points; NULL when out of memory, which fails its rows
	float *B;	// the chirp's transform over M, divided by M: M complex values at a 64-byte line; made by chirp_tables
};

// A transform size of the rows, which this analysis alone is likely to use:
// its plan is the job's, given back by the last of its rows (a plan holds
// tables of about m points)
struct anal_size_t {
	int m;
	fftf_cplan_t *plan;		// complex, backward; NULL when out of memory, which fails its rows
	// rows of this size not done yet, and 1 more while the planner thread
	// has the plan to make (anal_planner_thread); freed by the last of them
	std::atomic<int> rows_left;
};

struct anal_job_t {
	const float *spec;	// the padded sound's spectrum, N floats
	int packed;		// spec in fftf_split's packed layout, else half-complex
	int N, K, w, h;
	float **out;
	freq_axis_t axis;
	float logbase;
	int sinc;		// spectrum mode: windowed-sinc band weights
	const anal_row_t *rows;
	anal_size_t *sizes;	// the sizes of the rows with a band, in row order
	int size_count;
	// The chirp-z transforms of rows at K: their sizes, and the chirp
	// w^(j^2), j = 0..K-1 (K complex values), shared with the tables by every
	// thread once made (chirp_tables)
	anal_chirp_t chirps[ANAL_CHIRPS_MAX];
	int chirp_count;
	float *chirp;
	std::atomic<int> chirp_state;	// CHIRP_*: who makes the tables, and whether they are there
	std::atomic<int> next_row, rows_done;
	// The split forward transform, run by every thread before the rows; NULL
	// when the main thread transformed the sound already
	const fftf_split_t *split;
	std::atomic<int> piece_next[FFTF_SPLIT_PHASES], piece_done[FFTF_SPLIT_PHASES];
	std::atomic<int> failed;	// a piece found no memory: the spectrum is unusable
	// Giving the spectrum back as the rows pass (see give_back_spectrum)
	const int *reach;		// reach[idx]: highest bin the rows from the idx-th taken on read; reach[h] = 0
	std::atomic<unsigned char> *row_finished;	// [idx]: 1 once the idx-th row taken is written (release)
	std::atomic<int> giving_back;	// 1 while a thread gives pages back; the others don't wait for it
	int frontier;			// rows taken before it are all finished; under giving_back
	char *kept_lo, *kept_hi;	// the spectrum's pages in [kept_lo, kept_hi) are given back; under giving_back
	// The analysis's own new blocks (the spectrum when transformed here, and
	// the image unless it is in a memory file), mapped by every thread first,
	// a piece at a time
	void *fresh[2];
	size_t fresh_bytes[2];
	std::atomic<size_t> fresh_next, fresh_done;
	// Where the time goes (anal_last_stages): the first thread past each
	// barrier stamps it, and each thread adds its rows' parts as it ends
	std::atomic<double> t_mapped, t_forward, t_planned;	// t_planned: the planner's last plan made
	std::atomic<double> row_buffers, row_bands, row_inverse, row_magnitudes, row_reduction, plans;
};

// A thread's own sums of its rows' parts, added to the job's as it ends
struct row_times_t {
	double buffers, bands, inverse, magnitudes, reduction;
};

// The first thread past a barrier stamps it
void stamp_once(std::atomic<double> *stamp)
{
	double none = 0.;
	stamp->compare_exchange_strong(none, get_time_hr());
}

void publish_progress(anal_job_t *job)
{
	int done = job->rows_done.fetch_add(1) + 1;
	double p = (double) done / job->h, cur = anal_progress.load();
	// Rows finish out of order on several threads: never let the value go back
	while (cur < p && !anal_progress.compare_exchange_weak(cur, p))
		;
}

// The weights of a row's nb bins into w: the Hann window (or, for a spectrum,
// the windowed sinc) of each bin's place x between the band's edges. A wide
// band would spend more on a logarithm and a cosine per bin than on its
// transforms, so x is worked out exactly at the ends of segments short enough
// (a relative frequency span below 1e-4) that it is linear inside them to
// float precision, and the cosine is carried along a segment by rotation.
void band_weights(const anal_job_t *job, const anal_row_t *r, float *w)
{
	const int N = job->N, nb = r->nb, L = r->L;
	const double inv_width = 1. / (r->pR - r->pL);
	auto place = [&](int k) { return (freq_axis_pos_inv(&job->axis, (double) (L + k) / N) - r->pL) * inv_width; };
	if (job->sinc) {
		for (int k = 0; k < nb; k++)
			w[k] = windowed_sinc_weight(place(k));
		return;
	}
	double x0 = place(0);
	for (int k0 = 0; k0 < nb; ) {
		int step = (int) (1e-4 * (L + k0));
		if (step < 1)
			step = 1;
		int k1 = k0 + step < nb ? k0 + step : nb;
		double x1 = place(k1);
		double dx = (x1 - x0) / (k1 - k0);
		double c = cos(2. * M_PI * x0), sn = sin(2. * M_PI * x0);
		const double cd = cos(2. * M_PI * dx), sd = sin(2. * M_PI * dx);
		int k = k0;
		if (k1 - k0 >= 8) {
			// One rotation chain waits on itself at every bin: four lanes
			// take every fourth bin each, rotating by four steps, and lane
			// 0 stands at k when they stop
			const double cd4 = cos(8. * M_PI * dx), sd4 = sin(8. * M_PI * dx);
			double cl[4] = {c}, sl[4] = {sn};
			for (int l = 1; l < 4; l++) {
				cl[l] = cl[l - 1] * cd - sl[l - 1] * sd;
				sl[l] = sl[l - 1] * cd + cl[l - 1] * sd;
			}
			for (; k + 4 <= k1; k += 4)
				for (int l = 0; l < 4; l++) {
					w[k + l] = (float) (0.5 - 0.5 * cl[l]);
					double c2 = cl[l] * cd4 - sl[l] * sd4;
					sl[l] = sl[l] * cd4 + cl[l] * sd4;
					cl[l] = c2;
				}
			c = cl[0];
			sn = sl[0];
		}
		for (; k < k1; k++) {
			w[k] = (float) (0.5 - 0.5 * c);
			double c2 = c * cd - sn * sd;
			sn = sn * cd + c * sd;
			c = c2;
		}
		k0 = k1;
		x0 = x1;
	}
}

// Real and imaginary part of spectrum bin 1 <= bin <= N/2, in either layout
inline void spec_bin(const anal_job_t *job, int bin, float *re, float *im)
{
	const float *spec = job->spec;
	const int N = job->N;
	if (job->packed) {
		*re = 2 * bin < N ? spec[2 * bin] : spec[1];
		*im = 2 * bin < N ? spec[2 * bin + 1] : 0.f;
	} else {
		*re = spec[bin];
		*im = N - bin > bin ? spec[N - bin] : 0.f;	// the Nyquist bin has no imaginary part
	}
}

// c[j] = sqrt((Re c_j^2 + Im c_j^2) scale) for the m complex values c
// (interleaved), in place, 0 below FLT_MIN: value j goes where values up
// to j / 2 were, all read by then. sqrtf must keep errno and so
// stays scalar; the SSE square root is exact all the same, four at a time.
void magnitudes(float *c, int m, float scale)
{
	int j = 0;
#ifdef __SSE2__
	const __m128 vs = _mm_set1_ps(scale), vmin = _mm_set1_ps(FLT_MIN);
	for (; j + 4 <= m; j += 4) {
		__m128 a = _mm_loadu_ps(&c[2 * j]), b = _mm_loadu_ps(&c[2 * j + 4]);	// re im re im, twice
		__m128 re = _mm_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0)), im = _mm_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1));
		__m128 v = _mm_mul_ps(_mm_add_ps(_mm_mul_ps(re, re), _mm_mul_ps(im, im)), vs);
		_mm_storeu_ps(&c[j], _mm_and_ps(_mm_cmpge_ps(v, vmin), _mm_sqrt_ps(v)));
	}
#endif
	for (; j < m; j++) {
		float re = c[2 * j], im = c[2 * j + 1];
		float v = (re * re + im * im) * scale;
		c[j] = v < FLT_MIN ? 0.f : sqrtf(v);
	}
}

// Who makes the chirp-z tables (chirp_tables), and whether they are there
enum { CHIRP_NONE, CHIRP_MAKING, CHIRP_MADE, CHIRP_FAILED };

// chirp[j] = w^(j^2) = e^(i pi q / K), q = j^2 mod 2K, for j = 0..K-1. q is
// carried exactly in integers ((j + 1)^2 = j^2 + 2j + 1), and the angle
// pi q / K is split as q = s S + r over two small tables of exact angles,
// multiplied in double, so that nothing drifts along the chirp. 0 when out of
// memory.
int make_chirp(float *chirp, int K)
{
	const long long two_k = 2LL * K;
	const int S = (int) ceil(sqrt((double) two_k));
	const int hi_count = (int) ((two_k + S - 1) / S);
	double *t = (double *) malloc(2 * ((size_t) S + hi_count) * sizeof(double));
	if (t == NULL)
		return 0;
	double *lo = t, *hi = t + 2 * (size_t) S;
	for (int r = 0; r < S; r++) {
		lo[2 * r] = cos(M_PI * r / K);
		lo[2 * r + 1] = sin(M_PI * r / K);
	}
	for (int q = 0; q < hi_count; q++) {
		hi[2 * q] = cos(M_PI * ((double) q * S) / K);
		hi[2 * q + 1] = sin(M_PI * ((double) q * S) / K);
	}
	long long q = 0;	// j^2 mod 2K
	for (int j = 0; j < K; j++) {
		const double *a = &lo[2 * (q % S)], *b = &hi[2 * (q / S)];
		chirp[2 * j] = (float) (a[0] * b[0] - a[1] * b[1]);
		chirp[2 * j + 1] = (float) (a[0] * b[1] + a[1] * b[0]);
		q = (q + 2LL * j + 1) % two_k;
	}
	free(t);
	return 1;
}

// The chirp and each size's table: B = FFT_M(b) / M of the chirp
// b_j = w^(-j^2) laid out circularly, j = 0..K-1 at j and j = -nb_max..-1 at
// M + j (M >= K + nb_max, so they do not meet). A row of nb <= nb_max bins
// reads b only at j = n - k in [-nb, K - 2] for the n < K it keeps, so one
// table serves every row of its size; the values between are never read
// there and are 0. The 1/M undoes the unscaled pair of transforms. 0 when out
// of memory or a plan failed.
int make_chirp_tables(anal_job_t *job)
{
	const int K = job->K;
	if (posix_memalign((void **) &job->chirp, 64, 2 * (size_t) K * sizeof(float)) != 0) {
		job->chirp = NULL;
		return 0;
	}
	if (!make_chirp(job->chirp, K))
		return 0;
	for (int g = 0; g < job->chirp_count; g++) {
		anal_chirp_t *ch = &job->chirps[g];
		const int M = ch->M;
		// b is laid out in a buffer of its own and transformed into B, as
		// the rows transform theirs: on the same plan
		float *b = NULL;
		if (posix_memalign((void **) &ch->B, 64, 2 * (size_t) M * sizeof(float)) != 0)
			ch->B = NULL;
		if (ch->B == NULL || posix_memalign((void **) &b, 64, 2 * (size_t) M * sizeof(float)) != 0)
			return 0;
		float *B = ch->B;
		memset(b, 0, 2 * (size_t) M * sizeof(float));
		for (int j = 0; j < K; j++) {
			b[2 * j] = job->chirp[2 * j];
			b[2 * j + 1] = -job->chirp[2 * j + 1];
		}
		for (int j = 1; j <= ch->nb_max; j++) {
			b[2 * (M - j)] = job->chirp[2 * j];
			b[2 * (M - j) + 1] = -job->chirp[2 * j + 1];
		}
		const int failed = fftf_cplanned(ch->fwd, b, B) != 0;
		free(b);
		if (failed)
			return 0;
		const float inv = (float) (1. / M);
		for (size_t v = 0; v < 2 * (size_t) M; v++)
			B[v] *= inv;
	}
	return 1;
}

// The chirp-z tables, made by the first thread to need them (the planner, or
// a row), which the others wait for. 0 when they could not be made.
int chirp_tables(anal_job_t *job)
{
	int state = job->chirp_state.load(std::memory_order_acquire);
	if (state == CHIRP_NONE && job->chirp_state.compare_exchange_strong(state, CHIRP_MAKING, std::memory_order_acquire)) {
		state = make_chirp_tables(job) ? CHIRP_MADE : CHIRP_FAILED;
		job->chirp_state.store(state, std::memory_order_release);
		job->chirp_state.notify_all();
		return state == CHIRP_MADE;
	}
	while ((state = job->chirp_state.load(std::memory_order_acquire)) == CHIRP_MAKING)
		job->chirp_state.wait(CHIRP_MAKING, std::memory_order_acquire);
	return state == CHIRP_MADE;
}

// c_j *= B_j for m complex values (interleaved), each product rounded as
// (re re' - im im', re im' + im re'), two at a time or alone alike
void complex_product(float *c, const float *B, int m)
{
	int j = 0;
#ifdef __SSE2__
	const __m128 sign = _mm_castsi128_ps(_mm_set_epi32(0, (int) 0x80000000, 0, (int) 0x80000000));
	for (; j + 2 <= m; j += 2) {
		__m128 a = _mm_loadu_ps(&c[2 * j]), b = _mm_load_ps(&B[2 * j]);	// re im re im
		__m128 b_re = _mm_shuffle_ps(b, b, _MM_SHUFFLE(2, 2, 0, 0)), b_im = _mm_shuffle_ps(b, b, _MM_SHUFFLE(3, 3, 1, 1));
		__m128 a_swap = _mm_shuffle_ps(a, a, _MM_SHUFFLE(2, 3, 0, 1));	// im re im re
		// re re' + -(im im'), im re' + re im'
		__m128 p = _mm_add_ps(_mm_mul_ps(a, b_re), _mm_xor_ps(_mm_mul_ps(a_swap, b_im), sign));
		_mm_storeu_ps(&c[2 * j], p);
	}
#endif
	for (; j < m; j++) {
		float re = c[2 * j], im = c[2 * j + 1], bre = B[2 * j], bim = B[2 * j + 1];
		c[2 * j] = re * bre + -(im * bim);
		c[2 * j + 1] = im * bre + re * bim;
	}
}

// A thread's buffers for its rows: c and o of m complex values each (M for a
// chirp-z row), ds of K floats. A row's band goes into c, and its transform
// from c into o, which leaves c as it was: past the band c stays 0 from one
// row to the next, and a row zeroes only what the rows before it wrote past
// its own band, rather than all of c, most of which is 0 (the band is at
// most half of it).
struct row_buffers_t {
	void *block;	// all three, NULL before the first row
	size_t bytes;	// its size, a multiple of 2 MiB
	int m;		// the size they were made for
	float *c, *o, *ds;	// each at a 64-byte line, c at the block's start
	size_t dirty;	// floats at c's start that may not be 0; all past them are
};

// One row of the image: row index i counts from the bottom (fmin), into
// the thread's buffers b (see row_buffers_t; made for a size of at least the
// row's). 0 when its transform could not be had (out of memory).
//
// The band X_(L+1) .. X_(L+nb), weighted, goes to bins 1..nb of an otherwise
// empty spectrum of m bins: bin k holds Y_k = w X_(L+k), and the complex
// inverse transform is z_j = sum_k Y_k e^(2 pi i j k / m). The real inverse
// transform of that band with its mirror image is 2 Re z, that of the band
// times i (its quadrature partner) -2 Im z, so one complex transform gives
// both, for about half the cost of the two real ones. The envelope is their
// magnitude, as fftf would scale them (1/sqrt(m) each), times sqrt(m / G):
// sqrt(|z|^2 4 / G).
//
// A row run as a chirp-z transform (r->chirp >= 0, m = K; see the top) has
// c of M complex values instead, and ends with the same |z_n|, n < K.
int anal_row(anal_job_t *job, int i, row_buffers_t *b, row_times_t *times)
{
	float *c = b->c, *o = b->o;
	const anal_row_t *r = &job->rows[i];
	const int nb = r->nb, L = r->L, K = job->K;
	float *dst = job->out[job->h - 1 - i];

	if (nb <= 0)
		return 1;	// above Nyquist: the row stays 0
	// a chirp-z row's c holds M values, of which the first K are its row
	const anal_chirp_t *ch = r->chirp >= 0 ? &job->chirps[r->chirp] : NULL;
	const int m = ch ? ch->M : r->m, count = ch ? K : r->m;
	double t = get_time_hr();
	if (ch) {
		if (!chirp_tables(job))
			return 0;
		times->inverse += get_time_diff_hr(&t);
	}

	// The band, shifted down by L bins, weighted by its place between the
	// edges (and, for a chirp-z row, times the chirp: a_k = Y_k w^(k^2)).
	// The weights wait in o, which the transform then writes whole.
	float *w = o;
	band_weights(job, r, w);
	const float *chirp = ch ? job->chirp : NULL;
	for (int k = 0; k < nb; k++) {
		float re, im;
		spec_bin(job, L + k + 1, &re, &im);
		if (chirp) {
			const double yr = (double) re * w[k], yi = (double) im * w[k];
			const double cr = chirp[2 * k + 2], ci = chirp[2 * k + 3];
			c[2 * k + 2] = (float) (yr * cr - yi * ci);
			c[2 * k + 3] = (float) (yr * ci + yi * cr);
		} else {
			c[2 * k + 2] = re * w[k];
			c[2 * k + 3] = im * w[k];
		}
	}
	c[0] = c[1] = 0.f;
	const size_t band_end = 2 * (size_t) nb + 2;
	if (b->dirty > band_end)
		memset(&c[band_end], 0, (b->dirty - band_end) * sizeof(float));
	b->dirty = band_end;
	times->bands += get_time_diff_hr(&t);

	// the envelope ends in z: o, or for a chirp-z row c, which its second
	// transform writes whole
	float *z = o;
	if (ch) {
		if (fftf_cplanned(ch->fwd, c, o) != 0)
			return 0;
		complex_product(o, ch->B, m);
		b->dirty = 2 * (size_t) m;
		if (fftf_cplanned(ch->bwd, o, c) != 0)
			return 0;
		z = c;
	} else if (fftf_cplanned(job->sizes[r->size].plan, c, o) != 0)
		return 0;
	times->inverse += get_time_diff_hr(&t);

	// a chirp-z row's |z_n| for n < K: the factor w^(n^2) left out has
	// magnitude 1
	magnitudes(z, count, (float) (4. / r->G));
	times->magnitudes += get_time_diff_hr(&t);

	const float *row = z;
	if (count > K) {
		blackman_downsample_into(z, count, b->ds, K);	// ds has room for K values
		row = b->ds;
	}
	memcpy(dst, row, (job->w < K ? job->w : K) * sizeof(float));
	times->reduction += get_time_diff_hr(&t);
	return 1;
}

// Pages the rows no longer read go back to the system. Under AddressSanitizer
// they are also poisoned until the spectrum is freed, so that a row that still
// read one is reported there rather than taking zeros for its band.
void give_back_pages(char *p, size_t bytes)
{
	madvise(p, bytes, MADV_DONTNEED);
	ASAN_POISON_MEMORY_REGION(p, bytes);
}

// The spectrum's pages that no row left to do reads go back to the system as
// the rows pass, so that it shrinks while the image grows. Rows are taken top
// first and a row's band lies below the top of the rows taken before it,
// except where wide low bands reach above narrower ones (reach[] takes the
// highest of all the rows left). Whole huge pages only: a part of one would
// split it. In the packed layout bin k is at 2k and 2k + 1, so the pages above
// the highest bin go; in the half-complex one it is at k and N - k, so the
// pages between the two go. Whichever thread finishes a row and finds no other
// giving back does it; a row finished meanwhile is seen at the next.
void give_back_spectrum(anal_job_t *job)
{
	if (job->giving_back.exchange(1, std::memory_order_acquire))
		return;
	int f = job->frontier;
	while (f < job->h && job->row_finished[f].load(std::memory_order_acquire))
		f++;
	job->frontier = f;

	const uintptr_t huge = FRESH_PIECE_BYTES;
	const long top = job->reach[f], N = job->N;
	const uintptr_t base = (uintptr_t) job->spec;
	// the floats still read: [0, lo) and, half-complex, [hi, N) too
	long lo = job->packed ? 2 * top + 2 : top + 1, hi = job->packed ? N : N - top;
	if (lo > hi)
		lo = hi;
	char *from = (char *) ((base + (uintptr_t) lo * sizeof(float) + huge - 1) & ~(huge - 1));
	char *to = (char *) ((base + (uintptr_t) hi * sizeof(float)) & ~(huge - 1));
	if (from < to) {
		if (job->kept_lo == NULL)
			job->kept_lo = job->kept_hi = to;	// nothing given back yet
		if (from < job->kept_lo)
			give_back_pages(from, job->kept_lo - from);
		if (to > job->kept_hi)
			give_back_pages(job->kept_hi, to - job->kept_hi);
		job->kept_lo = from < job->kept_lo ? from : job->kept_lo;
		job->kept_hi = to > job->kept_hi ? to : job->kept_hi;
	}
	job->giving_back.store(0, std::memory_order_release);
}

// The pieces of the split transform, phase by phase: each thread takes pieces
// while there are any, then waits for the pieces others took
void run_split_phases(anal_job_t *job)
{
	if (job->split == NULL)
		return;
	for (int ph = 0; ph < FFTF_SPLIT_PHASES; ph++) {
		for (int p; (p = job->piece_next[ph].fetch_add(1)) < FFTF_SPLIT_PIECES; ) {
			if (!fftf_split_piece(job->split, ph, p))
				job->failed.store(1);
			if (job->piece_done[ph].fetch_add(1) + 1 == FFTF_SPLIT_PIECES)
				job->piece_done[ph].notify_all();
		}
		for (int d; (d = job->piece_done[ph].load()) < FFTF_SPLIT_PIECES; )
			job->piece_done[ph].wait(d);
	}
}

// The pieces of the new blocks (see map_fresh_piece): the split transform's
// tiles and the rows of the image don't line up with huge pages, and left to
// them most pages would be zeroed by several threads at once. No thread goes
// on before every piece is mapped, as mapping writes to the blocks.
void map_fresh_blocks(anal_job_t *job)
{
	size_t n = fresh_piece_count_list(job->fresh, job->fresh_bytes, 2);
	for (size_t k; (k = job->fresh_next.fetch_add(1)) < n; ) {
		map_fresh_piece_list(job->fresh, job->fresh_bytes, 2, k);
		if (job->fresh_done.fetch_add(1) + 1 == n)
			job->fresh_done.notify_all();
	}
	for (size_t d; (d = job->fresh_done.load()) < n; )
		job->fresh_done.wait(d);
}


// The buffers are a mapping of their own (map_2m_block): made and freed as
// the rows shrink, through malloc they would stay in the arenas for good
void free_row_block(row_buffers_t *b)
{
	unmap_2m_block(b->block, b->bytes);
	b->block = NULL;
}

// Buffers for a row of size m: those of the rows before while m is no larger
// and more than half their size, else new ones. The rows come largest first,
// so the few widest rows alone hold buffers of the widest size, and a thread
// done with them gives those back. c lies at the block's start, which is at a 64-byte line whatever the size: the transforms'
// plans depend on the alignment of their buffer, and so, to the last bit,
// may their result. 0 when out of memory.
int fit_row_buffers(row_buffers_t *b, const anal_job_t *job, int m)
{
	if (b->block && m <= b->m && 2 * (size_t) m > (size_t) b->m)
		return 1;
	free_row_block(b);
	const size_t huge = (size_t) 2 << 20;
	const size_t part = (2 * (size_t) m + 15) / 16 * 16;	// c's and o's floats, whole lines
	size_t bytes = ((2 * part + job->K) * sizeof(float) + huge - 1) / huge * huge;
	b->block = map_2m_block(bytes, &bytes);
	if (b->block == NULL)
		return 0;
	b->bytes = bytes;
	b->m = m;
	b->c = (float *) b->block;
	b->o = b->c + part;
	b->ds = b->o + part;
	b->dirty = 0;	// a new mapping is all 0
	return 1;
}

// One row of the size (or the planner's hold on it) is done: the last one
// gives its plan back
void size_row_done(anal_job_t *job, int size)
{
	if (size < 0 || job->sizes[size].rows_left.fetch_sub(1) != 1)
		return;
	fftf_cplan_free(job->sizes[size].plan);
	// Its tables, megabytes for the widest rows, came from the arena of the
	// thread that planned it, which would keep them resident to the end of
	// the analysis: their pages go back now
	give_back_free_heap();
}

// How far the planner may be ahead of the rows: the sizes it has planned and
// no row has started yet hold at most this many points of tables together.
// All of them at once held a quarter of a gigabyte more at 60 minutes,
// where the rows take seconds and the planner has time.
const double PLAN_POINTS_AHEAD = 4194304.;

// 1 while size c would take the planner too far ahead of the rows taken so far
int planner_too_far(const anal_job_t *job, int c)
{
	const int idx = job->next_row.load();
	const int next = idx < job->h ? job->rows[job->h - 1 - idx].size : -1;
	if (next < 0 || c >= next || job->failed.load())
		return 0;	// every size started (or a row without a band next), this one started, or no need
	double points = 0.;
	for (int k = c; k < next; k++)
		points += job->sizes[k].m;
	return points > PLAN_POINTS_AHEAD;
}

// FFTW plans one size at a time, up to milliseconds each for the rows'
// sizes (some 54 of them in a default analysis of minutes of sound): made
// by the workers as they reach each size, they kept the
// others waiting for the planner. This thread makes them from the
// start, while the workers run the forward transform and the first rows,
// in the order the rows are taken (the widest first), for the buffers a
// worker's rows lie in (fit_row_buffers: at a 64-byte line), so that each
// plan is the one the row would have made.
void *anal_planner_thread(void *arg)
{
	anal_job_t *job = (anal_job_t *) arg;
	double planning = 0.;
	for (int c = job->size_count - 1; c >= 0; c--) {
		while (planner_too_far(job, c))
			sleep_ms(1);
		if (!job->failed.load() && job->sizes[c].rows_left.load() > 1) {
			double t = get_time_hr();
			fftf_cplan_ahead(job->sizes[c].plan, 1);
			planning += get_time_diff_hr(&t);
		}
		size_row_done(job, c);
	}
	// The chirp-z rows at K come last: their tables, and their plans
	if (job->chirp_count > 0) {
		while (planner_too_far(job, 0))
			sleep_ms(1);
		double t = get_time_hr();
		if (!job->failed.load() && chirp_tables(job))
			for (int g = 0; g < job->chirp_count; g++)
				fftf_cplan_ahead(job->chirps[g].bwd, 1);
		planning += get_time_diff_hr(&t);
	}
	job->plans.fetch_add(planning);
	job->t_planned.store(get_time_hr());
	return NULL;
}

}

// Plans of the rows' sizes made before the sound is read (anal_plans_start).
// An analysis takes the plans made so far and does not wait for the one in
// the making: the thread makes no other once it is told to stop, and FFTW
// remembers what it worked out, so the analysis's own planner makes that
// size again in a fraction of the time.
enum { AHEAD_WAITING, AHEAD_PLANNING, AHEAD_MADE, AHEAD_TAKEN };
struct anal_plans_t {
	int count;
	int *m;			// the sizes of the rows with a band, in row order (the widest last), after
				// the chirp-z sizes, which the rows need last
	int *mode;		// mode[c]: the plan's direction, 0 forward (chirp-z only) or 1 backward
	fftf_cplan_t **plan;	// plan[c] is the analysis's once state[c] is AHEAD_TAKEN
	std::atomic<int> *state;	// AHEAD_*: the thread moves it to MADE, an analysis from MADE to TAKEN
	std::atomic<int> stop;	// set by the analysis that takes the plans
	ks_thread_t thread;
};

namespace {

// Widest first, as the rows take them, and no more of them than the rows'
// own planner keeps ahead (PLAN_POINTS_AHEAD)
void *anal_plans_thread(void *arg)
{
	anal_plans_t *p = (anal_plans_t *) arg;
	double points = 0.;
	for (int c = p->count - 1; c >= 0 && !p->stop.load(); c--) {
		points += p->m[c];
		if (c < p->count - 1 && points > PLAN_POINTS_AHEAD)
			break;
		p->state[c].store(AHEAD_PLANNING);
		fftf_cplan_ahead(p->plan[c], 1);
		p->state[c].store(AHEAD_MADE, std::memory_order_release);
	}
	return NULL;
}

// A plan of size m and direction mode made ahead, now the caller's; else a new one
fftf_cplan_t *take_plan(anal_plans_t *p, int m, int mode)
{
	for (int c = 0; p && c < p->count; c++) {
		int made = AHEAD_MADE;
		// a plan that found no memory ahead is left to anal_plans_free
		if (p->m[c] == m && p->mode[c] == mode && p->plan[c]
			&& p->state[c].compare_exchange_strong(made, AHEAD_TAKEN, std::memory_order_acquire))
			return p->plan[c];
	}
	return fftf_cplan_make(m, mode);
}

void *anal_worker_thread(void *arg)
{
	anal_job_t *job = (anal_job_t *) arg;
	LOGBASE = job->logbase;	// for anything below that reads the thread's base
	map_fresh_blocks(job);
	stamp_once(&job->t_mapped);
	run_split_phases(job);
	stamp_once(&job->t_forward);
	if (job->failed.load())
		return NULL;
	give_back_spectrum(job);	// what lies above the top row's band

	// Top rows first: with the widest bands they take longest, and starting
	// them early keeps the threads busy until the end
	row_buffers_t b = {};
	row_times_t times = {};
	for (int idx; (idx = job->next_row.fetch_add(1)) < job->h; ) {
		const int i = job->h - 1 - idx, size = job->rows[i].size;
		double t = get_time_hr();
		const int chirp = job->rows[i].chirp, c_size = chirp >= 0 ? job->chirps[chirp].M : job->rows[i].m;
		if (job->rows[i].nb > 0 && !fit_row_buffers(&b, job, c_size)) {
			job->failed.store(1);
			break;
		}
		times.buffers += get_time_diff_hr(&t);
		if (!anal_row(job, i, &b, &times)) {
			job->failed.store(1);
			break;
		}
		size_row_done(job, size);
		job->row_finished[idx].store(1, std::memory_order_release);
		give_back_spectrum(job);
		publish_progress(job);
	}

	free_row_block(&b);
	job->row_buffers.fetch_add(times.buffers);
	job->row_bands.fetch_add(times.bands);
	job->row_inverse.fetch_add(times.inverse);
	job->row_magnitudes.fetch_add(times.magnitudes);
	job->row_reduction.fetch_add(times.reduction);
	return NULL;
}

// The transform size for n samples. 0 when it would pass ANAL_MAX_FFT_SIZE,
// after a message when tell is set.
int anal_transform_size(int n, double b, double px_per_sample, int tell = 1)
{
	const double max = ANAL_MAX_FFT_SIZE;
	double M = round_even(5. / b);
	double T = (double) n + M;
	T -= fmod(T, 2.);	// made even, rounding down

	double Cd = round_even(T * px_per_sample);
	if (!(T <= max) || !(Cd <= max)) {
		if (tell)
			wrfprintf(stderr, "The analysis would need a transform of %.4g samples (the sound has %d, the margin for the lowest frequency adds %.4g), more than the limit of %d. Raise the lowest frequency or analyse a shorter sound.\n", T, n, M, (int) max);
		return 0;
	}
	int C = next_fast_fft_size((int) Cd);
	double Nd = round_even(C / px_per_sample);
	if (!(Nd <= max)) {
		if (tell)
			wrfprintf(stderr, "The analysis would need a transform of %.4g samples for %d columns, more than the limit of %d. Raise the time resolution or the lowest frequency.\n", Nd, C, (int) max);
		return 0;
	}
	int N = next_fast_fft_size((int) Nd);

	// N must be smooth, and so must be the fast size of its column count
	for (int tries = 0; tries < 1000 && N <= max; tries++) {
		double cols = round_even(N * px_per_sample);
		if (find_largest_prime_factor(N) <= 17 && cols <= INT_MAX && find_largest_prime_factor(next_fast_fft_size((int) cols)) <= 7)
			return N;
		N = next_fast_fft_size(N + 1);
	}
	if (tell)
		wrfprintf(stderr, "The analysis found no transform size for %d samples within the limit of %d.\n", n, (int) max);
	return 0;
}

// Works out every row's band and transform size, in order (see the top)
void anal_plan_rows(anal_row_t *rows, const freq_axis_t *axis, int h, int N, int K, int samplerate,
	float bpo, float min_bpo, float transition_pps, int constant_tr)
{
	const double u = 1. / (h - 1);
	int prev_m = 0;

	for (int i = 0; i < h; i++) {
		anal_row_t *r = &rows[i];

		double bw = freq_axis_pos(axis, (i + 1) * u) - freq_axis_pos(axis, (i - 1) * u);
		double G = transition_pps / (bw * samplerate);
		if (!constant_tr && min_bpo > 0.f) {
			double G_max = (double) bpo / min_bpo;
			if (G > G_max)
				G = G_max;
		}
		if (!(G >= 1.))		// also for a NaN
			G = 1.;
		r->G = G;

		double Ld = round_even(freq_axis_pos(axis, (i - G) * u) * N);
		double Rd = round_even(freq_axis_pos(axis, (i + G) * u) * N);
		r->pL = freq_axis_pos_inv(axis, Ld / N);
		r->pR = freq_axis_pos_inv(axis, Rd / N);
		if (!(Rd <= N / 2))
			Rd = N / 2;
		if (!(Ld >= 1.))
			Ld = 1.;
		// An edge at or below 0 Hz has no position on a logarithmic axis: take the clipped one
		if (!std::isfinite(r->pL))
			r->pL = freq_axis_pos_inv(axis, Ld / N);
		r->L = Ld > N / 2 ? N / 2 : (int) Ld;
		r->nb = Rd > Ld ? (int) (Rd - Ld) : 0;
		if (!(std::isfinite(r->pL) && std::isfinite(r->pR) && r->pR > r->pL))
			r->nb = 0;	// no usable edges (only from degenerate parameters): the row stays 0

		r->size = -1;
		int need = 2 * r->nb + 1;
		if (need <= K)
			r->m = K;
		else if (need > prev_m)
			r->m = next_fast_fft_size(need);
		else
			r->m = prev_m;
		prev_m = r->m;
	}
}

// Which rows at K run as a chirp-z transform, and at which sizes (see the
// top): rows[i].chirp and chirps[0..count-1], count returned. A transform of
// K points whose largest prime factor passes CHIRP_PRIME_MIN (FFTW has
// straight-line code for the primes up to 13) ran 3 to 5 times slower a point
// than a fast size on the machine this was measured on (20062 = 2 7 1433:
// 0.24 ms, 12 ns a point; 62694 = 2 3^6 43: 0.78 ms; 365631 = 3 7 23 757:
// 11 ms, 30 ns a point; fast sizes near them 3 to 7 ns), and a chirp-z row
// runs two transforms of M >= K + nb (chirp_size) and a product, so that it
// pays where M stays within CHIRP_SIZE_RATIO of K: at 1.5 K, two transforms at
// 4 to 6 ns a point and the product about break even with one of K at 12 ns a
// point, and gain a third at 30; the wider rows keep their transform of K.
// Of the rows that pay, those up to some width take the size of the widest of
// them, the others that of the widest row: the split of least M log M over
// the rows.
const int CHIRP_PRIME_MIN = 13;
const double CHIRP_SIZE_RATIO = 1.5;

// The size of the chirp-z transform for rows of up to nb bins: the least
// 2^a 3^b 5^c >= K + nb with 4 <= a <= 8, b <= 3, c <= 4, 0 past the largest
// (4.32 million). FFTW's estimated plans ran those at 3 to 6.6 ns a point on
// the machine this was measured on, where other 5-smooth sizes near them, the
// next fast sizes of the analysis's table among them, ran up to twice as slow
// (odd ones, large powers of 2 or 5: 405000 = 2^3 3^4 5^4 4.9 ms, 409600 =
// 2^14 5^2 4.2 ms, 455625 = 3^6 5^4 4.9 ms, against 2.8 ms for 432000 and
// 480000), which made the chirp-z rows no faster than the transforms of K.
int chirp_size(int K, int nb)
{
	const long long need = (long long) K + nb;
	long long best = 0;
	for (long long p2 = 16; p2 <= 256; p2 *= 2)
		for (long long p3 = p2; p3 <= p2 * 27; p3 *= 3)
			for (long long p5 = p3; p5 <= p3 * 625; p5 *= 5)
				if (p5 >= need && (best == 0 || p5 < best))
					best = p5;
	return (int) best;
}

int anal_plan_chirps(anal_row_t *rows, int h, int K, anal_chirp_t *chirps)
{
	for (int i = 0; i < h; i++)
		rows[i].chirp = -1;
	const int use = anal_chirp_use.load();
	if (use == ANAL_CHIRP_NEVER || (use == ANAL_CHIRP_AUTO && find_largest_prime_factor(K) <= CHIRP_PRIME_MIN))
		return 0;
	auto pays = [&](const anal_row_t *r) {
		const int M = r->nb > 0 && r->m == K ? chirp_size(K, r->nb) : 0;
		return M > 0 && (use == ANAL_CHIRP_ALWAYS || M <= CHIRP_SIZE_RATIO * K);
	};
	int *nb = (int *) wrcalloc(h, sizeof(int)), n = 0;
	for (int i = 0; i < h; i++)
		if (pays(&rows[i])) {
			rows[i].chirp = 0;	// marked: its size is chosen below
			nb[n++] = rows[i].nb;
		}
	if (n == 0) {
		free(nb);
		return 0;
	}
	qsort(nb, n, sizeof(int), cmp_int);
	auto cost = [](double rows, int M) { return rows * M * log2((double) M); };
	const int M_wide = chirp_size(K, nb[n - 1]);
	int split = n - 1;	// rows nb[0..split] take the narrower size
	double best = cost(n, M_wide);
	for (int s = 0; s < n - 1; s++) {
		if (nb[s] == nb[s + 1])
			continue;
		double c = cost(s + 1, chirp_size(K, nb[s])) + cost(n - 1 - s, M_wide);
		if (c < best) {
			best = c;
			split = s;
		}
	}
	int count = 0;
	const int M_narrow = chirp_size(K, nb[split]);
	if (M_narrow < M_wide)
		chirps[count++] = {M_narrow, nb[split], NULL, NULL, NULL};
	chirps[count++] = {M_wide, nb[n - 1], NULL, NULL, NULL};
	free(nb);
	for (int i = 0; i < h; i++)
		if (rows[i].chirp == 0)
			rows[i].chirp = count == 2 && rows[i].nb > chirps[0].nb_max;
	return count;
}

float **anal_refuse(int *w_out, const char *why)
{
	wrfprintf(stderr, "Analysis refused: %s\n", why);
	if (w_out)
		*w_out = 0;
	return NULL;
}

}

float **anal(const float *src, int n, int samplerate, int *w_out, int h, int spectrum_size,
	float fmax_n, float px_per_sample, float fmin_n, float bpo, float min_bpo, float transition_pps, float logbase, int constant_tr)
{
	return anal_threaded(src, n, samplerate, w_out, h, spectrum_size, fmax_n, px_per_sample, fmin_n,
		bpo, min_bpo, transition_pps, logbase, constant_tr, 0);
}

// anal_threaded, with the plans made ahead (or NULL)
static float **anal_run(const float *src, int n, int samplerate, int *w_out, int h, int spectrum_size,
	float fmax_n, float px_per_sample, float fmin_n, float bpo, float min_bpo, float transition_pps, float logbase,
	int constant_tr, int thread_count, anal_plans_t *plans)
{
	const double t_start = get_time_hr();
	// No more plans ahead once the sound is here: FFTW plans one at a time,
	// and the split transform's plans below would wait for all of them
	if (plans)
		plans->stop.store(1);
	int linear = logbase == 1.f;
	int own_spectrum = spectrum_size != 0;

	// Outside input (archive lines) reaches this point: check it once here
	float **result = NULL;
	char why[200];
	why[0] = 0;
	if (h < 2)
		snprintf(why, sizeof why, "an image needs at least 2 rows, not %d", h);
	else if (n < 0 || (n > 0 && src == NULL) || spectrum_size < 0)
		snprintf(why, sizeof why, "no sound to analyse");
	else if (!(logbase > 0.f) || !std::isfinite(logbase))
		snprintf(why, sizeof why, "frequency scale %g is not a positive number", logbase);
	else if (!(fmin_n >= 0.f) || (!linear && fmin_n == 0.f) || !(fmax_n > fmin_n) || !std::isfinite(fmax_n))
		snprintf(why, sizeof why, "frequency range %g Hz - %g Hz cannot be analysed", fmin_n * samplerate, fmax_n * samplerate);
	else if (!(px_per_sample > 0.f) || !std::isfinite(px_per_sample) || samplerate <= 0)
		snprintf(why, sizeof why, "time resolution %g px/s cannot be analysed", px_per_sample * samplerate);
	else if ((double) n * px_per_sample > INT_MAX || (double) h * (int) ((double) n * px_per_sample) > IMAGE_MAX_PIXELS)
		snprintf(why, sizeof why, "an image of %d rows by %.0f columns is larger than a document can be", h, floor((double) n * px_per_sample));
	if (why[0]) {
		if (own_spectrum)
			free((void *) src);
		return anal_refuse(w_out, why);
	}

	LOGBASE = logbase;
	freq_axis_t axis = make_freq_axis(logbase, fmin_n, fmax_n);
	const int w = (int) ((double) n * px_per_sample);
	const double u = 1. / (h - 1);

	// The transform of the padded sound
	int N;
	float *spec;
	if (own_spectrum) {
		N = spectrum_size;
		spec = (float *) src;
	} else {
		// bandwidth of one row at the bottom
		double b = linear ? (fmax_n - fmin_n) * u : fmin_n - freq_axis_pos(&axis, -u);
		N = anal_transform_size(n, b, px_per_sample);
		if (N == 0)
			return anal_refuse(w_out, "the transform would be too large");
		// Not zeroed: the transform below writes all of it, on every thread
		spec = (float *) wrmalloc((size_t) N * sizeof(float));
	}
	double Kd = round_even((double) px_per_sample * N);
	if (!(Kd >= 1. && Kd <= ANAL_MAX_FFT_SIZE)) {
		free(spec);
		return anal_refuse(w_out, "the time resolution gives no columns for this transform");
	}
	const int K = (int) Kd;

	// in a memory file, so that the document's originals of it can share its
	// pages (support/memory/shared_pages.h); from calloc where there is none
	result = (float **) calloc_2d_contig_shared(h, w, sizeof(float));
	if (result == NULL) {
		free(spec);
		return anal_refuse(w_out, "not enough memory for the image");
	}
	*w_out = w;
	anal_progress = 0.;

	if (w == 0) {
		free(spec);
		anal_progress = 1.;
		return result;
	}

	// The forward transform runs in pieces on all the threads below when its
	// size splits; otherwise here, whole
	fftf_split_t split;
	int packed = 0;
	double t_whole = get_time_hr(), whole = 0.;	// the transform made here, whole
	if (!own_spectrum) {
		packed = fftf_split_init(&split, src, n, spec, N);
		if (!packed) {
			memcpy(spec, src, (size_t) n * sizeof(float));
			memset(&spec[n], 0, (size_t) (N - n) * sizeof(float));
			// a plan of this size alone, not kept: its tables are as large as the sound
			fftf_plan_t *own = fftf_plan_make(N, 0);
			if (own)
				fftf_planned(own, spec, spec);
			else
				fftf(spec, spec, N, 0);
			fftf_plan_free(own);
			whole = get_time_diff_hr(&t_whole);
		}
	}

	anal_row_t *rows = (anal_row_t *) wrcalloc(h, sizeof(anal_row_t));
	anal_plan_rows(rows, &axis, h, N, K, samplerate, bpo, min_bpo, transition_pps, constant_tr);

	anal_job_t job;
	job.spec = spec;
	job.packed = packed;
	job.N = N;
	job.K = K;
	job.w = w;
	job.h = h;
	job.out = result;
	job.axis = axis;
	job.logbase = logbase;
	job.sinc = own_spectrum;
	job.rows = rows;
	// rows of the same size are neighbours: their m grows with the row
	job.sizes = new anal_size_t[h];
	job.size_count = 0;
	job.chirp_count = anal_plan_chirps(rows, h, K, job.chirps);
	for (int g = 0; g < job.chirp_count; g++) {
		job.chirps[g].fwd = take_plan(plans, job.chirps[g].M, 0);
		job.chirps[g].bwd = take_plan(plans, job.chirps[g].M, 1);
	}
	job.chirp = NULL;
	job.chirp_state = CHIRP_NONE;
	for (int i = 0; i < h; i++) {
		if (rows[i].nb <= 0 || rows[i].chirp >= 0)
			continue;
		int c = job.size_count;
		if (c == 0 || job.sizes[c - 1].m != rows[i].m) {
			job.sizes[c].m = rows[i].m;
			job.sizes[c].plan = take_plan(plans, rows[i].m, 1);
			job.sizes[c].rows_left = 0;
			job.size_count = ++c;
		}
		job.sizes[c - 1].rows_left.fetch_add(1);
		rows[i].size = c - 1;
	}
	int max_m = K;
	for (int i = 0; i < h; i++)
		if (rows[i].m > max_m)
			max_m = rows[i].m;
	for (int g = 0; g < job.chirp_count; g++)
		if (job.chirps[g].M > max_m)
			max_m = job.chirps[g].M;
	job.next_row = 0;
	job.rows_done = 0;
	job.split = packed ? &split : NULL;
	for (int ph = 0; ph < FFTF_SPLIT_PHASES; ph++) {
		job.piece_next[ph] = 0;
		job.piece_done[ph] = 0;
	}
	job.failed = 0;
	// the rows taken from the idx-th on (row h - 1 - idx first) read bins up to reach[idx]
	int *reach = (int *) wrcalloc(h + 1, sizeof(int));
	for (int idx = h - 1; idx >= 0; idx--) {
		const anal_row_t *r = &rows[h - 1 - idx];
		int top = r->nb > 0 ? r->L + r->nb : 0;
		reach[idx] = top > reach[idx + 1] ? top : reach[idx + 1];
	}
	job.reach = reach;
	job.row_finished = new std::atomic<unsigned char>[h];
	for (int idx = 0; idx < h; idx++)
		job.row_finished[idx] = 0;
	job.giving_back = 0;
	job.frontier = 0;
	job.kept_lo = job.kept_hi = NULL;
	job.fresh[0] = own_spectrum || !packed ? NULL : spec;	// the whole transform wrote it already
	job.fresh_bytes[0] = (size_t) N * sizeof(float);
	// An image in a memory file is left to the rows, which fill it top first,
	// so that it grows as the spectrum shrinks: its small pages are each
	// zeroed once whichever thread writes them first. Anonymous memory may
	// come in huge pages (where the system gives them unasked), which threads
	// writing rows side by side would zero twice.
	job.fresh[1] = shared_pages_is_block(result[0]) ? NULL : result[0];
	job.fresh_bytes[1] = (size_t) h * w * sizeof(float);
	job.fresh_next = 0;
	job.fresh_done = 0;
	job.t_mapped = 0.;
	job.t_forward = 0.;
	job.t_planned = 0.;
	job.row_buffers = job.row_bands = job.row_inverse = job.row_magnitudes = job.row_reduction = job.plans = 0.;

	// Threads: as asked, or one per processor this process may run on, no
	// more than there are rows or than the buffers' memory allows
	int threads = thread_count > 0 ? thread_count : parallel_thread_count();
	double per_thread = (4. * max_m + K) * sizeof(float);
	int mem_threads = (int) fmax(1., floor(ANAL_WORKER_BYTES_MAX / per_thread));
	if (threads > mem_threads)
		threads = mem_threads;
	if (threads > h)
		threads = h;

	// the planner holds every size until it has made its plan
	ks_thread_t planner = 0;
	if (threads > 1 && job.size_count > 0) {
		for (int c = 0; c < job.size_count; c++)
			job.sizes[c].rows_left.fetch_add(1);
		if (!ks_thread_create(&planner, anal_planner_thread, &job))
			for (int c = 0; c < job.size_count; c++)
				job.sizes[c].rows_left.fetch_sub(1);	// the workers plan as they go
	}
	const double t_threads = get_time_hr();
	ks_thread_t *handles = (ks_thread_t *) wrcalloc(threads, sizeof(ks_thread_t));
	for (int t = 1; t < threads; t++)
		// The helpers keep the priority of the thread that started the
		// analysis (the loader lowers its own); a failed start leaves its
		// share of rows to the others
		ks_thread_create(&handles[t], anal_worker_thread, &job);
	anal_worker_thread(&job);	// this thread works too
	for (int t = 1; t < threads; t++)
		ks_thread_join_and_null(&handles[t]);
	const double t_rows = get_time_hr();
	free(handles);
	ks_thread_join_and_null(&planner);
	if (packed)
		fftf_split_free(&split);
	// the plans of rows a failure left undone
	for (int c = 0; c < job.size_count; c++)
		if (job.sizes[c].rows_left.load() > 0)
			fftf_cplan_free(job.sizes[c].plan);
	for (int g = 0; g < job.chirp_count; g++) {
		fftf_cplan_free(job.chirps[g].fwd);
		fftf_cplan_free(job.chirps[g].bwd);
		free(job.chirps[g].B);
	}
	free(job.chirp);
	fftf_plans_flush();	// plans freed while the planner was busy
	delete[] job.sizes;
	delete[] job.row_finished;
	free(reach);
	if (job.kept_lo)
		ASAN_UNPOISON_MEMORY_REGION(job.kept_lo, job.kept_hi - job.kept_lo);	// for free()

	// a thread past the split transform stamps it; a failure in it stamps nothing after
	const double t_mapped = job.t_mapped.load() > 0. ? job.t_mapped.load() : t_rows;
	const double t_forward = job.t_forward.load() > 0. ? job.t_forward.load() : t_rows;
	anal_last_stages.setup = t_threads - t_start - whole;
	anal_last_stages.fresh = t_mapped - t_threads;
	anal_last_stages.forward = t_forward - t_mapped + whole;
	anal_last_stages.rows = t_rows - t_forward;
	anal_last_stages.row_buffers = job.row_buffers.load();
	anal_last_stages.row_bands = job.row_bands.load();
	anal_last_stages.row_inverse = job.row_inverse.load();
	anal_last_stages.row_magnitudes = job.row_magnitudes.load();
	anal_last_stages.row_reduction = job.row_reduction.load();
	anal_last_stages.plans = job.plans.load();
	anal_last_stages.plans_past_forward = job.t_planned.load() > t_forward ? job.t_planned.load() - t_forward : 0.;
	anal_last_stages.threads = threads;

	anal_progress = 1.;
	free(rows);
	free(spec);
	// the threads' work buffers come from arenas of their own, which keep
	// what was freed: give those pages back now, not at the next large free
	give_back_free_heap();
	anal_last_stages.total = get_time_hr() - t_start;
	if (job.failed.load()) {
		free_2d((void **) result, 1);
		return anal_refuse(w_out, "not enough memory for the transform and the rows' buffers");
	}
	return result;
}

float **anal_threaded(const float *src, int n, int samplerate, int *w_out, int h, int spectrum_size,
	float fmax_n, float px_per_sample, float fmin_n, float bpo, float min_bpo, float transition_pps, float logbase,
	int constant_tr, int thread_count)
{
	return anal_run(src, n, samplerate, w_out, h, spectrum_size, fmax_n, px_per_sample, fmin_n,
		bpo, min_bpo, transition_pps, logbase, constant_tr, thread_count, NULL);
}

float **anal_with_plans(const float *src, int n, int samplerate, int *w_out, int h,
	float fmax_n, float px_per_sample, float fmin_n, float bpo, float min_bpo, float transition_pps, float logbase,
	int constant_tr, int thread_count, anal_plans_t *plans)
{
	return anal_run(src, n, samplerate, w_out, h, 0, fmax_n, px_per_sample, fmin_n,
		bpo, min_bpo, transition_pps, logbase, constant_tr, thread_count, plans);
}

anal_plans_t *anal_plans_start(int n, int samplerate, int h, float fmax_n, float px_per_sample, float fmin_n,
	float bpo, float min_bpo, float transition_pps, float logbase, int constant_tr)
{
	// the sizes as anal_threaded works them out, for a sound of n samples
	if (h < 2 || n < 1 || !(fmin_n > 0.f) || !(fmax_n > fmin_n) || !(px_per_sample > 0.f) || !(logbase > 0.f) || samplerate <= 0)
		return NULL;
	if ((double) n * px_per_sample > INT_MAX || (double) h * (int) ((double) n * px_per_sample) > IMAGE_MAX_PIXELS)
		return NULL;	// the analysis refuses it, and says why then
	freq_axis_t axis = make_freq_axis(logbase, fmin_n, fmax_n);
	const double u = 1. / (h - 1);
	double b = logbase == 1.f ? (fmax_n - fmin_n) * u : fmin_n - freq_axis_pos(&axis, -u);
	int N = anal_transform_size(n, b, px_per_sample, 0);	// the analysis tells why, if it comes to it
	double Kd = round_even((double) px_per_sample * N);
	if (N == 0 || !(Kd >= 1. && Kd <= ANAL_MAX_FFT_SIZE))
		return NULL;
	const int K = (int) Kd;
	anal_row_t *rows = (anal_row_t *) wrcalloc(h, sizeof(anal_row_t));
	anal_plan_rows(rows, &axis, h, N, K, samplerate, bpo, min_bpo, transition_pps, constant_tr);

	anal_chirp_t chirps[ANAL_CHIRPS_MAX];
	const int chirp_count = anal_plan_chirps(rows, h, K, chirps);

	anal_plans_t *p = new anal_plans_t;
	const int most = h + 2 * chirp_count;
	p->m = (int *) wrcalloc(most, sizeof(int));
	p->mode = (int *) wrcalloc(most, sizeof(int));
	p->plan = (fftf_cplan_t **) wrcalloc(most, sizeof(fftf_cplan_t *));
	p->state = new std::atomic<int>[most];
	for (int i = 0; i < most; i++)
		p->state[i] = AHEAD_WAITING;
	p->count = 0;
	auto add = [&](int m, int mode) {
		p->m[p->count] = m;
		p->mode[p->count] = mode;
		p->plan[p->count] = fftf_cplan_make(m, mode);
		p->count++;
	};
	for (int g = 0; g < chirp_count; g++) {
		add(chirps[g].M, 0);
		add(chirps[g].M, 1);
	}
	for (int i = 0, prev_m = 0; i < h; i++) {
		if (rows[i].nb <= 0 || rows[i].chirp >= 0 || rows[i].m == prev_m)
			continue;
		add(rows[i].m, 1);
		prev_m = rows[i].m;
	}
	free(rows);
	p->stop = 0;
	p->thread = 0;
	if (p->count == 0 || !ks_thread_create(&p->thread, anal_plans_thread, p)) {
		anal_plans_free(p);	// nothing to plan, or no thread: the analysis plans as always
		return NULL;
	}
	return p;
}

void anal_plans_free(anal_plans_t *p)
{
	if (p == NULL)
		return;
	p->stop.store(1);
	ks_thread_join_and_null(&p->thread);
	for (int c = 0; c < p->count; c++)
		if (p->state[c].load() != AHEAD_TAKEN)
			fftf_cplan_free(p->plan[c]);
	fftf_plans_flush();	// plans freed while another thread planned
	free(p->m);
	free(p->mode);
	free(p->plan);
	delete[] p->state;
	delete p;
}

int anal_transform_sizes(int n, int samplerate, int h, float fmax_n, float px_per_sample, float fmin_n,
	float bpo, float min_bpo, float transition_pps, float logbase, int constant_tr, int **sizes)
{
	*sizes = NULL;
	if (h < 2 || n < 1 || !(fmin_n > 0.f) || !(fmax_n > fmin_n) || !(px_per_sample > 0.f) || !(logbase > 0.f) || samplerate <= 0)
		return 0;
	freq_axis_t axis = make_freq_axis(logbase, fmin_n, fmax_n);
	const double u = 1. / (h - 1);
	double b = logbase == 1.f ? (fmax_n - fmin_n) * u : fmin_n - freq_axis_pos(&axis, -u);
	int N = anal_transform_size(n, b, px_per_sample);
	if (N == 0)
		return 0;
	int K = (int) round_even((double) px_per_sample * N);

	anal_row_t *rows = (anal_row_t *) wrcalloc(h, sizeof(anal_row_t));
	anal_plan_rows(rows, &axis, h, N, K, samplerate, bpo, min_bpo, transition_pps, constant_tr);
	anal_chirp_t chirps[ANAL_CHIRPS_MAX];
	anal_plan_chirps(rows, h, K, chirps);
	int *t = (int *) wrcalloc(4 * h + 1, sizeof(int)), count = 0;
	t[count++] = N;
	for (int i = 0; i < h; i++)
		if (rows[i].nb > 0)
			for (int k = 0; k < (rows[i].chirp >= 0 ? 4 : 2); k++)
				t[count++] = rows[i].chirp >= 0 ? chirps[rows[i].chirp].M : rows[i].m;
	free(rows);
	*sizes = t;
	return count;
}

float windowed_sinc_weight(float x)
{
	double z = 6. * x - 3.;
	if (z == 0.)
		return 1.f;
	double y = (z / 6. + 0.5) * M_PI;
	return sin(M_PI * z) / (M_PI * z) * (0.42 - 0.5 * cos(2. * y) + 0.08 * cos(4. * y));
}

float *blackman_downsampling(const float *in, int in_count, int out_count)
{
	if (out_count < 1)
		return NULL;
	float *out = (float *) wrcalloc(out_count, sizeof(float));
	if (in != NULL && in_count >= 1)
		blackman_downsample_into(in, in_count, out, out_count);
	return out;
}

// The window evaluated output by output, each output's taps weighted afresh:
// about 2 in_count / out_count taps an output. What blackman_downsample_into
// runs when it resamples to as many values or more, where a window may hold
// no tap at all or only taps of weight 0.
void blackman_downsample_direct(const float *in, int in_count, float *out, int out_count)
{
	const double a = (double) in_count / out_count, step = M_PI / a;
	const double cs = cos(step), sn = sin(step), cs4 = cos(4. * step), sn4 = sin(4. * step);

	// The window's phase pi t0 at the first tap of output i is that of output
	// i - 1 plus pi k / a - pi, k the taps between their first taps: floor(a)
	// or one more. So a rotation carries it from output to output in place of
	// a cosine and a sine each, worked out afresh every ANCHOR outputs (and
	// for any other k, at the clipped ends) so that rounding cannot build up.
	enum { ANCHOR = 64 };
	const int kf = (int) floor(a);
	const double rot_c[2] = {cos(M_PI * kf / a), cos(M_PI * (kf + 1) / a)};
	const double rot_s[2] = {sin(M_PI * kf / a), sin(M_PI * (kf + 1) / a)};
	double prev_c = 1., prev_s = 0.;
	int prev_j0 = 0;

	for (int i = 0; i < out_count; i++) {
		double b = i * a;
		int j0 = (int) ceil(b - a), j1 = (int) floor(b + a);
		if (j0 < 0)
			j0 = 0;
		if (j1 > in_count - 1)
			j1 = in_count - 1;

		// The window 0.42 - 0.5 cos(pi t) + 0.08 cos(2 pi t), t = (j - b + a)/a,
		// with cos and sin of pi t carried from tap to tap by a rotation. One
		// rotation chain would wait on itself at every tap, so four lanes take
		// every fourth tap each, rotating by four steps.
		double c[4], s[4], sum[4] = {}, wsum[4] = {};
		int k = j0 - prev_j0;
		if (i % ANCHOR != 0 && (k == kf || k == kf + 1)) {
			double rc = rot_c[k - kf], rs = rot_s[k - kf];
			c[0] = -(prev_c * rc - prev_s * rs);
			s[0] = -(prev_s * rc + prev_c * rs);
		} else {
			double t0 = (j0 - b + a) / a;
			c[0] = cos(M_PI * t0);
			s[0] = sin(M_PI * t0);
		}
		prev_c = c[0];
		prev_s = s[0];
		prev_j0 = j0;
		for (int l = 1; l < 4; l++) {
			c[l] = c[l - 1] * cs - s[l - 1] * sn;
			s[l] = s[l - 1] * cs + c[l - 1] * sn;
		}
		int j = j0;
		for (; j + 3 <= j1; j += 4)
			for (int l = 0; l < 4; l++) {
				double g = 0.42 - 0.5 * c[l] + 0.08 * (2. * c[l] * c[l] - 1.);
				sum[l] += g * in[j + l];
				wsum[l] += g;
				double c2 = c[l] * cs4 - s[l] * sn4;
				s[l] = s[l] * cs4 + c[l] * sn4;
				c[l] = c2;
			}
		for (int l = 0; j + l <= j1; l++) {	// the last taps: lane l stands at j + l
			double g = 0.42 - 0.5 * c[l] + 0.08 * (2. * c[l] * c[l] - 1.);
			sum[l] += g * in[j + l];
			wsum[l] += g;
		}
		double total = (sum[0] + sum[1]) + (sum[2] + sum[3]), weight = (wsum[0] + wsum[1]) + (wsum[2] + wsum[3]);
		out[i] = weight > 0. ? total / weight : 0.;
	}
}

namespace {

typedef double bd_v2d __attribute__((vector_size(16)));	// two lanes of taps (SSE2 on x86)
typedef long long bd_v2i __attribute__((vector_size(16)));	// lane masks for them
typedef float bd_v2f __attribute__((vector_size(8)));

// The first lanes of a and b, and their second lanes (unpcklpd and unpckhpd on
// x86): lane by lane, which GCC and clang both take, as they share no shuffle
// builtin
inline bd_v2d bd_lanes0(bd_v2d a, bd_v2d b) { return (bd_v2d) {a[0], b[0]}; }
inline bd_v2d bd_lanes1(bd_v2d a, bd_v2d b) { return (bd_v2d) {a[1], b[1]}; }

// Output i (centre b = i a, a = in_count / out_count) weighs tap j by
// g = 0.42 - 0.5 cos(pi t) + 0.08 cos(2 pi t), t = (j - b + a) / a, and
// pi t = pi j / a + pi (1 - i): the window's phase is the tap's own phase
// theta j (theta = pi / a) less a whole number of half turns. So
//	g = 0.34 + (-1)^i 0.5 c + 0.16 c^2,	c = cos(theta j),
// with cos 2x = 2 cos^2 x - 1. The taps between two centres, [i a, (i + 1) a)
// ("segment" i), belong to the windows of outputs i and i + 1 only (a tap on
// the next centre but one has weight 0), and weigh 0.34 + 0.16 c^2 + h c in
// output i, the same less h c in output i + 1 (h = (-1)^i 0.5). With d = h c
// and q = 0.34 + 0.64 d^2, each segment's sums of x q, q, x d and d are taken
// once, in one pass over the input, and output i is (sums of x q + x d over
// segment i, and of x q - x d over segment i - 1) / (the same of q and d). At
// the ends the segments before 0 and after out_count - 1 are empty, which is
// the clipping of the windows to the taps that exist. An infinite input makes
// NaN of one of the two outputs it reaches, where the former code mostly gave
// infinity: its x q and x d are infinities, added in one output and
// subtracted in the other. An envelope is finite.
//
// c comes from the exact phase: theta j = pi (j out_count mod 2 in_count) /
// in_count, in integers. A block of about BD_BLOCK taps takes the cosine and
// sine at its first tap jb afresh (times h, "hc" and "hs"), and
// d = hc T[k] - hs U[k] with a table of the phases theta k within a block
// (itself made afresh every BD_TABLE_ANCHOR entries), so nothing drifts along
// a row. Segments are cut by integers too: segment s starts at
// e_s = ceil(s in_count / out_count), carried with the remainder
// r_s = e_s out_count - s in_count (0 when the centre falls on a tap).
enum { BD_BLOCK = 256, BD_TABLE_ANCHOR = 16, BD_SHORT_MAX = 16 };	// segments up to BD_SHORT_MAX taps: without a loop

// A segment's sums, in lanes of two taps
struct bd_sums_t {
	bd_v2d xq, q, xd, d;
};

// Adds a pair of taps x, their d; keep_q masks out the q of lanes past a
// segment's end (whose x and d are 0 already)
inline void bd_add(bd_sums_t *t, bd_v2d x, bd_v2d d, bd_v2d keep_q)
{
	bd_v2d q = (bd_v2d) ((bd_v2i) (0.34 + 0.64 * (d * d)) & (bd_v2i) keep_q);
	t->xq += x * q;
	t->q += q;
	t->xd += x * d;
	t->d += d;
}

inline bd_v2d bd_load_in(const float *in)
{
#ifdef __SSE2__
	// one load and one conversion, which GCC does not make of the generic form
	return (bd_v2d) _mm_cvtps_pd(_mm_castsi128_ps(_mm_loadl_epi64((const __m128i *) in)));
#else
	bd_v2f xf;
	memcpy(&xf, in, sizeof xf);
	return __builtin_convertvector(xf, bd_v2d);
#endif
}

inline bd_v2d bd_load(const double *p)
{
	bd_v2d v;
	memcpy(&v, p, sizeof v);
	return v;
}

const bd_v2d bd_all = (bd_v2d) (bd_v2i) {-1, -1};	// keeps both lanes

// The sums of a first pair of taps
inline bd_sums_t bd_first(bd_v2d x, bd_v2d d, bd_v2d keep_q)
{
	bd_v2d q = (bd_v2d) ((bd_v2i) (0.34 + 0.64 * (d * d)) & (bd_v2i) keep_q);
	return {x * q, q, x * d, d};
}

// The taps [j, stop) of one block (its first tap jb, its phase times h hcb,
// hsb) added into *t, four taps a step in two chains of sums so that the
// additions do not wait on each other. Kept out of line so that the loop of
// short segments keeps its sums in registers.
__attribute__((noinline)) void bd_taps(const float *in, int j, int stop, int jb, const double *T, const double *U,
	double hcb, double hsb, bd_sums_t *t)
{
	bd_sums_t a = *t, b = {};
	for (; j + 4 <= stop; j += 4) {
		int k = j - jb;
		bd_add(&a, bd_load_in(in + j), hcb * bd_load(T + k) - hsb * bd_load(U + k), bd_all);
		bd_add(&b, bd_load_in(in + j + 2), hcb * bd_load(T + k + 2) - hsb * bd_load(U + k + 2), bd_all);
	}
	if (j + 2 <= stop) {
		bd_add(&b, bd_load_in(in + j), hcb * bd_load(T + (j - jb)) - hsb * bd_load(U + (j - jb)), bd_all);
		j += 2;
	}
	if (j < stop) {	// the last tap alone: the second lane adds nothing
		bd_v2d x = {in[j], 0.}, d = {hcb * T[j - jb] - hsb * U[j - jb], 0.};
		bd_add(&a, x, d, (bd_v2d) (bd_v2i) {-1, 0});
	}
	t->xq = a.xq + b.xq;
	t->q = a.q + b.q;
	t->xd = a.xd + b.xd;
	t->d = a.d + b.d;
}

// The lanes of the last two taps a short segment keeps, by how many of them it has
const bd_v2i bd_keep[3] = {{0, 0}, {-1, 0}, {-1, -1}};

// What one row's reduction works with
struct bd_row_t {
	const float *in;	// the input and its count m
	int in_count;
	float *out;	// the output and its count K
	int out_count;
	long long kf, mr;	// m = kf K + mr: segments of kf or kf + 1 taps
	double a, unit;	// m / K, and pi / m: tap j's phase is unit (j K mod 2m)
	const double *T, *U;	// cos and sin of the phases within a block
	bool huge;	// m K so large that the former window ends may be off by a tap anywhere
};

// Output s's {sum, weight} from segment s's sums cur (e its end) and segment
// s - 1's share *prev (e_prev its start), which then becomes segment s's share
// of output s + 1
inline bd_v2d bd_output(const bd_row_t *row, int s, int e, int e_prev, int rn, const bd_sums_t &cur, bd_v2d *prev)
{
	// Lanes of taps summed into lanes {sum, weights}
	bd_v2d even = bd_lanes0(cur.xq, cur.q) + bd_lanes1(cur.xq, cur.q);
	bd_v2d odd = bd_lanes0(cur.xd, cur.d) + bd_lanes1(cur.xd, cur.d);
	bd_v2d both = *prev + (even + odd);
	*prev = even - odd;

	// The former window ends were worked out in double: where the end past
	// segment s reached the next segment's first tap (a tap of weight 0, on a
	// centre: r = 0), or the start took segment s - 2's last (only for huge
	// sizes), that tap is counted with weight 0, so that a NaN or an infinity
	// there spreads as it always did. Elsewhere the double ends fall on the
	// integer ones, since a centre off a tap is at least 1 / K from it. The
	// one case left: where the double start rounded past a centre on a tap,
	// the former code left that tap (weight 0) out of output s, and a NaN
	// there now reaches output s too.
	if (rn == 0 || row->huge) {
		const double b = s * row->a;
		if (e < row->in_count && b + row->a >= e)
			both[0] += 0. * row->in[e];
		if (e_prev > 0 && b - row->a <= e_prev - 1)
			both[0] += 0. * row->in[e_prev - 1];
	}
	return both;
}

// The outputs from their {sum, weight}, two at a time
inline void bd_divide(const bd_v2d *both, int count, float *out)
{
	int i = 0;
	for (; i + 2 <= count; i += 2) {
		bd_v2d t = bd_lanes0(both[i], both[i + 1]);
		bd_v2d w = bd_lanes1(both[i], both[i + 1]);
		bd_v2d q = (bd_v2d) ((bd_v2i) (t / w) & (w > 0.));
		out[i] = q[0];
		out[i + 1] = q[1];
	}
	if (i < count)
		out[i] = both[i][1] > 0. ? both[i][0] / both[i][1] : 0.;
}

// Every segment of the row, each output made as soon as its second segment is
// summed. NV > 0: a segment of kf or kf + 1 <= 2 NV taps is summed without a
// loop, 2 NV taps read (while they all exist) and those past the segment
// masked out, bit for bit, so that a NaN there stays out too; the block it
// starts in runs on past its end by up to 2 NV - 1 taps. Without that,
// branches on the segments' lengths, which follow no pattern the processor
// could learn, would cost more than the sums. The segments past the last
// that can be read so, and all for NV = 0, are summed by bd_taps.
template <int NV>
void bd_segments(const bd_row_t *row)
{
	const float *in = row->in;
	const int m = row->in_count, K = row->out_count, kf = (int) row->kf, mr = (int) row->mr;
	const double *T = row->T, *U = row->U;

	bd_v2d prev = {};	// segment s - 1's share of output s: of the sum and of the weights
	int s = 0, e_prev = 0, j = 0;	// e_{s-1}, e_s
	int r = 0;	// r_s
	double h = 0.5;
	while (NV > 0 && s < K && j + 2 * NV <= m) {
		// A block from j: its phase, and the segments that start in it
		const int jb = j, block_end = jb + BD_BLOCK;
		const double p = row->unit * (double) ((long long) jb * K % (2LL * m));
		const double cb = cos(p), sb = sin(p);
		bd_v2d hc = {h * cb, h * cb}, hs = {h * sb, h * sb};	// the phase times h
		bd_v2d done[BD_BLOCK];	// the block's outputs' {sum, weight}, divided after it
		const int s0 = s;
		for (; s < K && j < block_end && j + 2 * NV <= m; s++, h = -h, hc = -hc, hs = -hs) {
			int rn = r - mr, carry = rn < 0;
			rn += carry ? K : 0;
			const int e = j + kf + carry, k = j - jb, l = 2 * (NV - 1);
			const bd_v2i keep = bd_keep[e - j - l];
			bd_v2d x = (bd_v2d) ((bd_v2i) bd_load_in(in + j + l) & keep);
			bd_v2d d = (bd_v2d) ((bd_v2i) (hc * bd_load(T + k + l) - hs * bd_load(U + k + l)) & keep);
			bd_sums_t cur = bd_first(x, d, (bd_v2d) keep);
			for (int v = 0; v < NV - 1; v++)
				bd_add(&cur, bd_load_in(in + j + 2 * v), hc * bd_load(T + k + 2 * v) - hs * bd_load(U + k + 2 * v), bd_all);
			done[s - s0] = bd_output(row, s, e, e_prev, rn, cur, &prev);
			e_prev = j;
			j = e;
			r = rn;
		}
		bd_divide(done, s - s0, row->out + s0);
	}

	int jb = 0, block_end = j;
	double cb = 1., sb = 0.;
	for (; s < K; s++, h = -h) {
		int rn = r - mr, carry = rn < 0;
		rn += carry ? K : 0;
		const int e = j + kf + carry;
		bd_sums_t cur = {};
		for (int i = j; i < e; ) {
			if (i >= block_end) {
				jb = i;
				block_end = m - jb < BD_BLOCK ? m : jb + BD_BLOCK;
				double p = row->unit * (double) ((long long) jb * K % (2LL * m));
				cb = cos(p);
				sb = sin(p);
			}
			int stop = e < block_end ? e : block_end;
			bd_taps(in, i, stop, jb, T, U, h * cb, h * sb, &cur);
			i = stop;
		}
		bd_v2d both = bd_output(row, s, e, e_prev, rn, cur, &prev);
		row->out[s] = both[1] > 0. ? both[0] / both[1] : 0.;
		e_prev = j;
		j = e;
		r = rn;
	}
}

void blackman_downsample_into(const float *in, int in_count, float *out, int out_count)
{
	if (in_count <= out_count) {
		blackman_downsample_direct(in, in_count, out, out_count);
		return;
	}
	const long long m = in_count, K = out_count;
	double T[BD_BLOCK + BD_SHORT_MAX], U[BD_BLOCK + BD_SHORT_MAX];
	bd_row_t row = {in, in_count, out, out_count, m / K, m % K, (double) in_count / out_count, M_PI / in_count, T, U,
		(double) m * K > 1e15};

	const int table = in_count < BD_BLOCK + BD_SHORT_MAX ? in_count : BD_BLOCK + BD_SHORT_MAX;
	const double cs = cos(row.unit * K), sn = sin(row.unit * K);
	for (int k = 0; k < table; k++)
		if (k % BD_TABLE_ANCHOR == 0) {
			double p = row.unit * (double) (k * K % (2 * m));
			T[k] = cos(p);
			U[k] = sin(p);
		} else {
			T[k] = T[k - 1] * cs - U[k - 1] * sn;
			U[k] = U[k - 1] * cs + T[k - 1] * sn;
		}

	switch ((row.kf + 2) / 2) {	// the vectors of two taps a segment takes
	case 1: bd_segments<1>(&row); break;
	case 2: bd_segments<2>(&row); break;
	case 3: bd_segments<3>(&row); break;
	case 4: bd_segments<4>(&row); break;
	case 5: bd_segments<5>(&row); break;
	case 6: bd_segments<6>(&row); break;
	case 7: bd_segments<7>(&row); break;
	case 8: bd_segments<8>(&row); break;
	default: bd_segments<0>(&row); break;
	}
}

}

float *envelope(float *buf, int *len, float ratio)
{
	if (buf == NULL || len == NULL || *len < 1)
		return buf;
	int n = *len;

	float *q = (float *) wrmalloc(n * sizeof(float));
	memcpy(q, buf, n * sizeof(float));
	fftf(q, q, n, 0);

	// The quadrature partner: every bin with an imaginary part multiplied by i;
	// the constant and the Nyquist bin have no partner
	float *p = (float *) wrcalloc(n, sizeof(float));
	for (int k = 1; n - k > k; k++) {
		p[k] = -q[n - k];
		p[n - k] = q[k];
	}
	fftf(p, p, n, 1);
	free(q);

	for (int j = 0; j < n; j++) {
		float v = buf[j] * buf[j] + p[j] * p[j];
		p[j] = v < FLT_MIN ? 0.f : sqrtf(v);
	}

	if (ratio == 1.f) {
		memcpy(buf, p, n * sizeof(float));
		free(p);
		return buf;
	}

	double new_len = round_even(n * (double) ratio);
	if (!(new_len >= 1. && new_len <= INT_MAX)) {
		wrfprintf(stderr, "envelope(): cannot resample %d values by %g\n", n, ratio);
		free(p);
		return buf;
	}
	float *r = blackman_downsampling(p, n, (int) new_len);
	free(p);
	*len = (int) new_len;
	return r;
}

void polar(float *spec, int n)
{
	if (spec == NULL || n < 1)
		return;
	spec[0] = fabsf(spec[0]);
	if (n <= 2)
		return;
	for (int k = 1; n - k > k; k++) {
		float re = spec[k], im = spec[n - k];
		spec[k] = sqrtf(re * re + im * im);
		spec[n - k] = atan2f(im, re);
	}
}

void dsp_array_rect(float *spec, int n)
{
	if (spec == NULL || n < 3)
		return;
	for (int k = 1; k < (n + 1) / 2; k++) {
		float m = spec[k], p = spec[n - k];
		spec[k] = m * cosf(p);
		spec[n - k] = m * sinf(p);
	}
}

void harmonics_test()
{
	LOGBASE = 2.f;
	float a[1000] = {};
	for (int k = 1; ; k++) {
		double lk = log((double) k), pos = 86.5617 * lk;
		if (!(pos < 1000.))
			break;
		a[(int) pos] = exp2(-0.18767379 * lk * lk);
	}

	// Written beside and renamed, so a failed write never leaves half a file
	FILE *f = fopen("harmonics.raw.tmp", "wb");
	if (f == NULL) {
		wrfprintf(stderr, "harmonics_test(): cannot create harmonics.raw\n");
		return;
	}
	size_t written = fwrite(a, sizeof(float), 1000, f);
	if (fclose(f) != 0 || written != 1000) {
		wrfprintf(stderr, "harmonics_test(): writing harmonics.raw failed\n");
		remove("harmonics.raw.tmp");
		return;
	}
	if (rename("harmonics.raw.tmp", "harmonics.raw") != 0) {
		wrfprintf(stderr, "harmonics_test(): cannot replace harmonics.raw\n");
		remove("harmonics.raw.tmp");
	}
}
