// conv_fft.cpp: the convolution's complex FFTs on FFTW, scaled like the
// transforms the convolution was designed around (forward by 1/N, backward not).
// The convolution was written for FFTPACK 5.1's complex transforms (cfft1i/f/b,
// cfft2i/f/b), but Debian packages no FFTPACK 5.1; FFTW (libfftw3, which the
// engine's real FFT already links) computes the same DFT. So a plan holds FFTW
// plans, made on its first transform, where FFTPACK would hold work arrays
// made with the plan, and planning has no error code to print: a plan FFTW
// cannot make is reported at the transform, which then returns -1.
#include "app/graphics/conv_fft.h"
#include "support/general/wrappers.h"
#include "support/memory/alloc.h"
#include <fftw3.h>
#include <cstdio>
#include <cstring>
#include <mutex>

// FFTW's planner keeps global state. The engine's real FFT plans from the
// synthesis threads under a lock of its own, which this file cannot take, so
// FFTW's own planner lock is switched on before the first plan made here. The
// double-precision library has a planner of its own, locked the same way.
static void make_planner_thread_safe()
{
	static std::once_flag once;
	std::call_once(once, [] {
		fftwf_make_planner_thread_safe();
		fftw_make_planner_thread_safe();
	});
}

void cfft_init()
{
	make_planner_thread_safe();
}

static size_t plan_points(const cfft_plan_t *p)
{
	return (size_t) p->n_x * (size_t) p->n_y;
}

static void plan_set(cfft_plan_t *p, int n_x, int n_y, size_t elem_size)
{
	memset(p, 0, sizeof(*p));
	if (n_x <= 0 || n_y <= 0)
		return;
	if (elem_size != 4 && elem_size != 8)
	{
		wrfprintf(stderr, "FFT plans are single or double precision, not of %zu-byte elements\n", elem_size);
		return;
	}
	p->elem_size = elem_size;
	p->n_x = n_x;
	p->n_y = n_y;
}

void cfft_1D_create_plan(cfft_plan_t *p, int n, size_t elem_size)
{
	if (p == NULL)
		return;
	cfft_plan_free(p);
	plan_set(p, n, 1, elem_size);
}

void cfft_2D_create_plan(cfft_plan_t *p, xyi_t n, size_t elem_size)
{
	if (p == NULL)
		return;
	cfft_plan_free(p);
	plan_set(p, n.x, n.y, elem_size);
}

void cfft_plan_free(cfft_plan_t *p)
{
	if (p == NULL)
		return;
	void *plans[4] = { p->fwd, p->bwd, p->fwd_u, p->bwd_u };
	for (void *pl : plans)
		if (pl)
		{
			make_planner_thread_safe();
			if (p->elem_size == 8)
				fftw_destroy_plan((fftw_plan) pl);
			else
				fftwf_destroy_plan((fftwf_plan) pl);
		}
	memset(p, 0, sizeof(*p));
}

static int alignment_of(const cfft_plan_t *p, void *data)
{
	return p->elem_size == 8 ? fftw_alignment_of((double *) data) : fftwf_alignment_of((float *) data);
}

// A new in-place plan of p's size and precision over data
static void *make_fftw_plan(const cfft_plan_t *p, void *data, int sign, unsigned flags)
{
	if (p->elem_size == 8)
	{
		fftw_complex *c = (fftw_complex *) data;
		if (p->n_y == 1)
			return fftw_plan_dft_1d(p->n_x, c, c, sign, flags);
		return fftw_plan_dft_2d(p->n_y, p->n_x, c, c, sign, flags);	// row-major: n_y rows of n_x values
	}
	fftwf_complex *c = (fftwf_complex *) data;
	if (p->n_y == 1)
		return fftwf_plan_dft_1d(p->n_x, c, c, sign, flags);
	return fftwf_plan_dft_2d(p->n_y, p->n_x, c, c, sign, flags);
}

// The plan for this direction and the alignment of data, made when missing.
// FFTW_ESTIMATE neither reads nor writes the array while planning.
static void *get_plan(cfft_plan_t *p, void *data, int backward)
{
	make_planner_thread_safe();
	if (p->fwd == NULL && p->bwd == NULL)
		p->align = alignment_of(p, data);
	int aligned = alignment_of(p, data) == p->align;
	void **slot = backward ? (aligned ? &p->bwd : &p->bwd_u) : (aligned ? &p->fwd : &p->fwd_u);
	if (*slot == NULL)
	{
		unsigned flags = FFTW_ESTIMATE | (aligned ? 0 : FFTW_UNALIGNED);
		*slot = make_fftw_plan(p, data, backward ? FFTW_BACKWARD : FFTW_FORWARD, flags);
		if (*slot == NULL)
			wrfprintf(stderr, "FFTW could not plan a transform of %d x %d points\n", p->n_x, p->n_y);
	}
	return *slot;
}

static int transform(cfft_plan_t *p, void *data, int backward)
{
	if (p == NULL || data == NULL || (p->elem_size != 4 && p->elem_size != 8) || p->n_x <= 0 || p->n_y <= 0)
		return -1;
	void *plan = get_plan(p, data, backward);
	if (plan == NULL)
		return -1;
	size_t n = plan_points(p);
	if (p->elem_size == 8)
	{
		double *d = (double *) data;
		fftw_execute_dft((fftw_plan) plan, (fftw_complex *) d, (fftw_complex *) d);
		if (backward == 0)
		{
			double scale = 1. / (double) n;
			for (size_t i = 0; i < n * 2; i++)
				d[i] *= scale;
		}
		return 0;
	}
	float *d = (float *) data;
	fftwf_execute_dft((fftwf_plan) plan, (fftwf_complex *) d, (fftwf_complex *) d);
	if (backward == 0)
	{
		float scale = (float) (1. / (double) n);
		for (size_t i = 0; i < n * 2; i++)
			d[i] *= scale;
	}
	return 0;
}

int cfft_1D(cfft_plan_t *p, void *data, int backward)
{
	// a 2D plan holds FFTW plans of its own shape, none for one of its rows:
	// refused, the data untouched, as for a plan that could not be made
	if (p && p->n_y != 1)
		return -1;
	return transform(p, data, backward);
}

int cfft_2D(cfft_plan_t *p, void *data, int backward)
{
	return transform(p, data, backward);
}

//==== Copies ====

static inline double get_elem(const void *a, size_t elem, size_t i)
{
	return elem == 8 ? ((const double *) a)[i] : (double) ((const float *) a)[i];
}

static inline void set_elem(void *a, size_t elem, size_t i, double v)
{
	if (elem == 8)
		((double *) a)[i] = v;
	else
		((float *) a)[i] = (float) v;
}

int cfft_copy_r2c_pad(void *src, size_t src_elem, void **dst, size_t dst_elem, size_t *dst_alloc, xyi_t src_dim, xyi_t padded)
{
	if (dst == NULL || dst_alloc == NULL || padded.x < 0 || padded.y < 0 || src_dim.x < 0 || src_dim.y < 0
		|| src_dim.x > padded.x || src_dim.y > padded.y || (src == NULL && src_dim.x > 0 && src_dim.y > 0))
		return -1;
	size_t n = (size_t) padded.x * (size_t) padded.y;
	size_t as = alloc_enough2(dst, n, *dst_alloc, 2 * dst_elem, 1.);
	if (as < n)
		return -1;
	*dst_alloc = as;
	if (n == 0)
		return 0;
	memset(*dst, 0, n * 2 * dst_elem);
	if (src_elem == 4 && dst_elem == 4)
	{
		const float *s = (const float *) src;
		float *d = (float *) *dst;
		for (int y = 0; y < src_dim.y; y++)
		{
			float *drow = &d[(size_t) y * padded.x * 2];
			const float *srow = &s[(size_t) y * src_dim.x];
			for (int x = 0; x < src_dim.x; x++)
				drow[x * 2] = srow[x];
		}
		return 0;
	}
	for (int y = 0; y < src_dim.y; y++)
		for (int x = 0; x < src_dim.x; x++)
			set_elem(*dst, dst_elem, ((size_t) y * padded.x + x) * 2, get_elem(src, src_elem, (size_t) y * src_dim.x + x));
	return 0;
}

void cfft_copy_c2r(void *src, size_t src_elem, void *dst, size_t dst_elem, xyi_t dim)
{
	if (src == NULL || dst == NULL || dim.x <= 0 || dim.y <= 0)
		return;
	size_t n = (size_t) dim.x * (size_t) dim.y;
	if (src_elem == 4 && dst_elem == 4)
	{
		const float *s = (const float *) src;
		float *d = (float *) dst;
		for (size_t i = 0; i < n; i++)
			d[i] = s[i * 2];
		return;
	}
	for (size_t i = 0; i < n; i++)
		set_elem(dst, dst_elem, i, get_elem(src, src_elem, i * 2));
}

//==== Transforms with their plan kept up to date ====

// Remakes p when its size or precision is not the one asked for
static void update_plan(cfft_plan_t *p, int n_x, int n_y, size_t elem_size)
{
	if (p->n_x == n_x && p->n_y == n_y && p->elem_size == elem_size)
		return;
	if (n_y == 1)
		cfft_1D_create_plan(p, n_x, elem_size);
	else
		cfft_2D_create_plan(p, xyi_t{n_x, n_y}, elem_size);
}

int cfft_1D_c2c_fft(cfft_plan_t *p, void *data, size_t elem_size, int n)
{
	if (p == NULL)
		return -1;
	update_plan(p, n, 1, elem_size);
	return cfft_1D(p, data, 0);
}

int cfft_1D_r2c_padded_fft(cfft_plan_t *p, void *src, size_t src_elem, void **dst, size_t dst_elem, size_t *dst_alloc, int n_src, int n_padded)
{
	if (p == NULL || cfft_copy_r2c_pad(src, src_elem, dst, dst_elem, dst_alloc, xyi_t{n_src, 1}, xyi_t{n_padded, 1}))
		return -1;
	return cfft_1D_c2c_fft(p, *dst, dst_elem, n_padded);
}

int cfft_2D_r2c_padded_fft(cfft_plan_t *p, void *src, size_t src_elem, void **dst, size_t dst_elem, size_t *dst_alloc, xyi_t src_dim, xyi_t padded)
{
	if (p == NULL || cfft_copy_r2c_pad(src, src_elem, dst, dst_elem, dst_alloc, src_dim, padded))
		return -1;
	update_plan(p, padded.x, padded.y, dst_elem);
	return cfft_2D(p, *dst, 0);
}

int cfft_1D_c2r_full_ifft(cfft_plan_t *p, void *src, size_t src_elem, void *dst, size_t dst_elem, int n)
{
	if (p == NULL)
		return -1;
	update_plan(p, n, 1, src_elem);
	int ret = cfft_1D(p, src, 1);
	if (ret == 0)
		cfft_copy_c2r(src, src_elem, dst, dst_elem, xyi_t{n, 1});
	return ret;
}

int cfft_2D_c2r_full_ifft(cfft_plan_t *p, void *src, size_t src_elem, void *dst, size_t dst_elem, xyi_t dim)
{
	if (p == NULL)
		return -1;
	update_plan(p, dim.x, dim.y, src_elem);
	int ret = cfft_2D(p, src, 1);
	if (ret == 0)
		cfft_copy_c2r(src, src_elem, dst, dst_elem, dim);
	return ret;
}

//==== Products ====

void cfft_complex_mul_f(const float *a, const float *b, float *out)
{
	float re = a[0] * b[0] - a[1] * b[1];
	float im = a[0] * b[1] + a[1] * b[0];
	out[0] = re;
	out[1] = im;
}

void cfft_complex_mul_d(const double *a, const double *b, double *out)
{
	double re = a[0] * b[0] - a[1] * b[1];
	double im = a[0] * b[1] + a[1] * b[0];
	out[0] = re;
	out[1] = im;
}

void cfft_complex_mul_2D_f(const float *a, const float *b, float *out, xyi_t dim)
{
	if (dim.x <= 0 || dim.y <= 0)
		return;
	size_t n = (size_t) dim.x * (size_t) dim.y;
	for (size_t i = 0; i < n; i++)
		cfft_complex_mul_f(&a[i * 2], &b[i * 2], &out[i * 2]);
}

void cfft_complex_mul_2D_d(const double *a, const double *b, double *out, xyi_t dim)
{
	if (dim.x <= 0 || dim.y <= 0)
		return;
	size_t n = (size_t) dim.x * (size_t) dim.y;
	for (size_t i = 0; i < n; i++)
		cfft_complex_mul_d(&a[i * 2], &b[i * 2], &out[i * 2]);
}

//==== Device side (clFFT) ====

// clFFT's own state is process-wide and not made for concurrent callers: one
// lock serialises every call below, and the plan count keeps the teardown
// from destroying plans that records still hold
static std::recursive_mutex clfft_lock;
static int clfft_state = 0;	// 1 once set up
static int clfft_plan_count = 0;	// plans made and not yet destroyed

static int clfft_fail(const char *where, int err)
{
	print_cl_error(where, err);
	return err;
}

int clfft_setup(int state)
{
	std::lock_guard<std::recursive_mutex> g(clfft_lock);
	if (state == clfft_state)
		return 0;
	if (state == 1)
	{
		clfftSetupData d;
		clfftInitSetupData(&d);
		d.debugFlags = 0;
		int err = clfftSetup(&d);
		if (err)
			return clfft_fail("clfftSetup (in clfft_setup)", err);
		clfft_state = 1;
		return 0;
	}
	if (clfft_plan_count > 0)
		return 0;	// a teardown now would destroy the plans still in use
	clfftTeardown();
	clfft_state = 0;
	return 0;
}

void print_clfft_version()
{
	cl_uint major = 0, minor = 0, patch = 0;
	if (clfftGetVersion(&major, &minor, &patch) == CLFFT_SUCCESS)
		wrfprintf(stdout, "clFFT v%d.%d.%d\n", (int) major, (int) minor, (int) patch);
}

static void destroy_plan(clfftPlanHandle *h)
{
	if (clfftDestroyPlan(h) == CLFFT_SUCCESS)
		clfft_plan_count--;
	*h = 0;
}

int clfft_create_tmpbuf(clctx_t *ctx, clfftPlanHandle h, cl_mem *tmp)
{
	size_t size = 0;
	int err = clfftGetTmpBufSize(h, &size);
	if (err)
		return clfft_fail("clfftGetTmpBufSize (in clfft_create_tmpbuf)", err);
	if (*tmp)
	{
		size_t have = 0;
		clGetMemObjectInfo(*tmp, CL_MEM_SIZE, sizeof(have), &have, NULL);
		if (have == size && size)
			return 0;
		clReleaseMemObject(*tmp);
		*tmp = NULL;
	}
	if (size == 0)
		return 0;
	*tmp = clCreateBuffer(ctx->context, CL_MEM_READ_WRITE, size, NULL, &err);
	if (err)
	{
		*tmp = NULL;
		return clfft_fail("clCreateBuffer (in clfft_create_tmpbuf)", err);
	}
	return 0;
}

// A plan of dim dimensions and lengths, baked on ctx's queue; where names the caller
static int make_plan(clctx_t *ctx, clfftPlanHandle *h, clfftDim dim, const size_t *lengths, float fwd_scale,
	int precision, int in_layout, int out_layout, int location, const char *where)
{
	char name[96];
	int err = clfft_setup(1);
	if (err)
		return err;
	err = clfftCreateDefaultPlan(h, ctx->context, dim, lengths);
	if (err)
	{
		snprintf(name, sizeof(name), "clfftCreateDefaultPlan (in %s)", where);
		return clfft_fail(name, err);
	}
	clfft_plan_count++;
	const char *step = NULL;
	if ((err = clfftSetPlanPrecision(*h, (clfftPrecision) precision)))
		step = "clfftSetPlanPrecision";
	else if ((err = clfftSetLayout(*h, (clfftLayout) in_layout, (clfftLayout) out_layout)))
		step = "clfftSetLayout";
	else if ((err = clfftSetResultLocation(*h, (clfftResultLocation) location)))
		step = "clfftSetResultLocation";
	else if ((err = clfftSetPlanScale(*h, CLFFT_FORWARD, fwd_scale)) || (err = clfftSetPlanScale(*h, CLFFT_BACKWARD, 1.f)))
		step = "clfftSetPlanScale";
	else if ((err = clfftBakePlan(*h, 1, &ctx->command_queue, NULL, NULL)))
		step = "clfftBakePlan";
	if (step)
	{
		snprintf(name, sizeof(name), "%s (in %s)", step, where);
		destroy_plan(h);
		return clfft_fail(name, err);
	}
	return 0;
}

int clfft_make_plan_2d(clctx_t *ctx, clfft_plan_2d_t *p, xyi_t n, int precision, int in_layout, int out_layout, int location)
{
	std::lock_guard<std::recursive_mutex> g(clfft_lock);
	memset(p, 0, sizeof(*p));
	if (ctx == NULL || ctx->context == NULL || n.x <= 0 || n.y <= 0)
		return CL_INVALID_VALUE;
	const size_t lengths[2] = {(size_t) n.x, (size_t) n.y};
	int err = make_plan(ctx, &p->plan, CLFFT_2D, lengths, (float) (1. / ((double) n.x * n.y)), precision, in_layout, out_layout, location, "clfft_make_plan_2d");
	if (err)
		return err;
	err = clfft_create_tmpbuf(ctx, p->plan, &p->tmp_buf);
	if (err == 0)
	{
		p->data_buf = clCreateBuffer(ctx->context, CL_MEM_READ_WRITE, (size_t) n.x * n.y * 2 * sizeof(float), NULL, &err);
		if (err)
		{
			p->data_buf = NULL;
			print_cl_error("clCreateBuffer (in clfft_make_plan_2d)", err);
		}
	}
	if (err)
	{
		clfft_free_plan(p);
		return err;
	}
	p->n_x = n.x;
	p->n_y = n.y;
	return 0;
}

int clfft_make_plan_1d(clctx_t *ctx, clfftPlanHandle *h, int n, int precision, int in_layout, int out_layout, int location, cl_mem *tmp)
{
	std::lock_guard<std::recursive_mutex> g(clfft_lock);
	*h = 0;
	if (ctx == NULL || ctx->context == NULL || n <= 0)
		return CL_INVALID_VALUE;
	const size_t len = (size_t) n;
	int err = make_plan(ctx, h, CLFFT_1D, &len, 1.f / n, precision, in_layout, out_layout, location, "clfft_make_plan_1d");
	if (err)
		return err;
	err = clfft_create_tmpbuf(ctx, *h, tmp);
	if (err)
		destroy_plan(h);
	return err;
}

void clfft_free_plan(clfft_plan_2d_t *p)
{
	std::lock_guard<std::recursive_mutex> g(clfft_lock);
	if (p == NULL)
		return;
	if (p->data_buf)
		clReleaseMemObject(p->data_buf);
	if (p->tmp_buf)
		clReleaseMemObject(p->tmp_buf);
	if (p->plan)
		destroy_plan(&p->plan);
	memset(p, 0, sizeof(*p));
}

int clfft_update_plan_2d(clctx_t *ctx, clfft_plan_2d_t *p, xyi_t n)
{
	std::lock_guard<std::recursive_mutex> g(clfft_lock);
	if (p->plan && p->n_x == n.x && p->n_y == n.y)
		return 0;
	clfft_free_plan(p);
	return clfft_make_plan_2d(ctx, p, n, CLFFT_SINGLE, CLFFT_COMPLEX_INTERLEAVED, CLFFT_COMPLEX_INTERLEAVED, CLFFT_INPLACE);
}

int clfft_2d(clctx_t *ctx, clfft_plan_2d_t *p, float *data, xyi_t n, int backward)
{
	std::lock_guard<std::recursive_mutex> g(clfft_lock);
	if (ctx == NULL || ctx->command_queue == NULL || p == NULL || data == NULL)
		return CL_INVALID_VALUE;
	int err = clfft_update_plan_2d(ctx, p, n);
	if (err)
		return err;
	cl_command_queue q = ctx->command_queue;
	const size_t bytes = (size_t) n.x * n.y * 2 * sizeof(float);
	err = clEnqueueWriteBuffer(q, p->data_buf, CL_FALSE, 0, bytes, data, 0, NULL, NULL);
	if (err)
	{
		// The queue must be empty before returning: nothing may still read
		// from or write into the caller's array
		clFinish(q);
		return clfft_fail("clEnqueueWriteBuffer (in clfft_2d)", err);
	}
	err = clfftEnqueueTransform(p->plan, backward ? CLFFT_BACKWARD : CLFFT_FORWARD, 1, &q, 0, NULL, NULL, &p->data_buf, NULL, p->tmp_buf);
	if (err)
	{
		clFinish(q);
		return clfft_fail("clfftEnqueueTransform (in clfft_2d)", err);
	}
	// The read is queued last, so every failure to queue leaves data as it
	// was. Only a clFinish that fails once the read is queued (a device lost
	// meanwhile) may leave it part read, which nothing here can tell.
	err = clEnqueueReadBuffer(q, p->data_buf, CL_FALSE, 0, bytes, data, 0, NULL, NULL);
	int fin = clFinish(q);
	if (err)
		return clfft_fail("clEnqueueReadBuffer (in clfft_2d)", err);
	if (fin)
		return clfft_fail("clFinish (in clfft_2d)", fin);
	return 0;
}

int clfft_1d_selfcontained(clctx_t *ctx, cl_mem in, cl_mem out, int direction, int n)
{
	std::lock_guard<std::recursive_mutex> g(clfft_lock);
	clfftPlanHandle h = 0;
	cl_mem tmp = NULL;
	const int fwd = direction == CLFFT_FORWARD;
	int err = clfft_make_plan_1d(ctx, &h, n, CLFFT_SINGLE, fwd ? CLFFT_REAL : CLFFT_HERMITIAN_INTERLEAVED,
		fwd ? CLFFT_HERMITIAN_INTERLEAVED : CLFFT_REAL, CLFFT_OUTOFPLACE, &tmp);
	if (err)
		return err;
	err = clfftEnqueueTransform(h, fwd ? CLFFT_FORWARD : CLFFT_BACKWARD, 1, &ctx->command_queue, 0, NULL, NULL, &in, &out, tmp);
	int fin = clFinish(ctx->command_queue);
	if (err)
		print_cl_error("clfftEnqueueTransform (in clfft_1d_selfcontained)", err);
	else if (fin)
		err = clfft_fail("clFinish (in clfft_1d_selfcontained)", fin);
	if (tmp)
		clReleaseMemObject(tmp);
	destroy_plan(&h);
	clfft_setup(0);	// torn down only when no other plan lives
	return err;
}

int clfft_1d_selfcontained_local(clctx_t *ctx, float *in, float *out, int direction, int n)
{
	if (ctx == NULL || ctx->context == NULL || in == NULL || out == NULL || n <= 0)
		return CL_INVALID_VALUE;
	const int fwd = direction == CLFFT_FORWARD;
	const size_t in_bytes = (size_t) (fwd ? n : n + 2) * sizeof(float), out_bytes = (size_t) (fwd ? n + 2 : n) * sizeof(float);
	int err = 0, err2 = 0;
	cl_mem din = clCreateBuffer(ctx->context, CL_MEM_READ_WRITE, in_bytes, NULL, &err);
	cl_mem dout = err ? NULL : clCreateBuffer(ctx->context, CL_MEM_READ_WRITE, out_bytes, NULL, &err2);
	if (err || err2)
	{
		if (din && err == 0)
			clReleaseMemObject(din);
		return clfft_fail("clCreateBuffer (in clfft_1d_selfcontained_local)", err ? err : err2);
	}
	err = clEnqueueWriteBuffer(ctx->command_queue, din, CL_TRUE, 0, in_bytes, in, 0, NULL, NULL);
	if (err)
		print_cl_error("clEnqueueWriteBuffer (in clfft_1d_selfcontained_local)", err);
	else
		err = clfft_1d_selfcontained(ctx, din, dout, direction, n);
	if (err == 0)
	{
		err = clEnqueueReadBuffer(ctx->command_queue, dout, CL_TRUE, 0, out_bytes, out, 0, NULL, NULL);
		if (err)
			print_cl_error("clEnqueueReadBuffer (in clfft_1d_selfcontained_local)", err);
	}
	clReleaseMemObject(din);
	clReleaseMemObject(dout);
	clFinish(ctx->command_queue);
	return err;
}

int fft2d_device_or_cpu(clctx_t *ctx, clfft_plan_2d_t *dev_plan, cfft_plan_t *cpu_plan, float *data, xyi_t n, int backward)
{
	if (ctx && ctx->context && dev_plan && clfft_2d(ctx, dev_plan, data, n, backward) == 0)
		return 0;
	// No device, or it failed with data untouched: the same transform on the CPU
	if (cpu_plan->n_x != n.x || cpu_plan->n_y != n.y || cpu_plan->elem_size != 4)
		cfft_2D_create_plan(cpu_plan, n, 4);
	return cfft_2D(cpu_plan, data, backward);
}
