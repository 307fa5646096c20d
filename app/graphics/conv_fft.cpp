// conv_fft.cpp: the convolution's complex FFTs on FFTW, scaled like the
// transforms the convolution was designed around (forward by 1/N, backward not).
#include "app/graphics/conv_fft.h"
#include "support/general/wrappers.h"
#include "support/memory/alloc.h"
#include <fftw3.h>
#include <cstring>
#include <mutex>

// FFTW's planner keeps global state. The engine's real FFT plans from the
// synthesis threads under a lock of its own, which this file cannot take, so
// FFTW's own planner lock is switched on before the first plan made here.
static void make_planner_thread_safe()
{
	static std::once_flag once;
	std::call_once(once, [] { fftwf_make_planner_thread_safe(); });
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
	if (elem_size != 4)
	{
		wrfprintf(stderr, "Only single-precision FFT plans can be made, not of %zu-byte elements\n", elem_size);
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
			fftwf_destroy_plan((fftwf_plan) pl);
		}
	memset(p, 0, sizeof(*p));
}

// The plan for this direction and the alignment of data, made when missing.
// FFTW_ESTIMATE neither reads nor writes the array while planning.
static fftwf_plan get_plan(cfft_plan_t *p, float *data, int backward)
{
	make_planner_thread_safe();
	if (p->fwd == NULL && p->bwd == NULL)
		p->align = fftwf_alignment_of(data);
	int aligned = fftwf_alignment_of(data) == p->align;
	void **slot = backward ? (aligned ? &p->bwd : &p->bwd_u) : (aligned ? &p->fwd : &p->fwd_u);
	if (*slot == NULL)
	{
		unsigned flags = FFTW_ESTIMATE | (aligned ? 0 : FFTW_UNALIGNED);
		int sign = backward ? FFTW_BACKWARD : FFTW_FORWARD;
		fftwf_complex *c = (fftwf_complex *) data;
		if (p->n_y == 1)
			*slot = fftwf_plan_dft_1d(p->n_x, c, c, sign, flags);
		else	// row-major: n_y rows of n_x values
			*slot = fftwf_plan_dft_2d(p->n_y, p->n_x, c, c, sign, flags);
		if (*slot == NULL)
			wrfprintf(stderr, "FFTW could not plan a transform of %d x %d points\n", p->n_x, p->n_y);
	}
	return (fftwf_plan) *slot;
}

static int transform(cfft_plan_t *p, void *data, int backward)
{
	if (p == NULL || data == NULL || p->elem_size != 4 || p->n_x <= 0 || p->n_y <= 0)
		return -1;
	float *d = (float *) data;
	fftwf_plan plan = get_plan(p, d, backward);
	if (plan == NULL)
		return -1;
	fftwf_execute_dft(plan, (fftwf_complex *) d, (fftwf_complex *) d);
	if (backward == 0)
	{
		size_t n = plan_points(p);
		float scale = (float) (1. / (double) n);
		for (size_t i = 0; i < n * 2; i++)
			d[i] *= scale;
	}
	return 0;
}

int cfft_1D(cfft_plan_t *p, void *data, int backward)
{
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
