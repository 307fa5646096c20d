// layer_convolution.cpp: 2D convolution of layers by FFT, with the cache of
// spectra and results keyed by the pixels.
#include "app/graphics/layer_convolution.h"
#include "support/general/wrappers.h"
#include "support/general/hashing.h"
#include "support/graphics/blit.h"
#include "support/math/dsp.h"
#include "support/memory/alloc.h"
#include <atomic>
#include <climits>
#include <cstring>
#include <mutex>

conv_cache_entry_t *conv_cache = NULL;
size_t conv_cache_as = 0;
cfft_plan_t plan_2D_conv = {};
clctx_t clctx = {};
clfft_plan_2d_t cl_plan_2D_conv = {};

static std::atomic<int> opencl_ready{0}, opencl_failed{0};

int init_opencl()
{
	// The About window may ask from another thread than the compositing one
	static std::once_flag once;
	int code = INT_MIN;
	std::call_once(once, [&code] {
		opencl_failed = 1;
		code = init_cl_context(&clctx, 0);
		if (code != 0)
		{
			wrfprintf(stderr, "%s failed (err %d: %s)\n", "init_cl_context", code, get_cl_error_string(code));
			return;
		}
		opencl_failed = 0;
		opencl_ready = 1;
	});
	if (code != INT_MIN)
		return code;
	return opencl_ready ? 0 : -1;
}

int conv_device_allow_cpu = 0;

// The device of the transforms: a GPU, or any device once allowed; NULL for the CPU path
static clctx_t *conv_device()
{
	if (init_opencl() != 0)
		return NULL;
	cl_device_type type = 0;
	if (clGetDeviceInfo(clctx.device, CL_DEVICE_TYPE, sizeof(type), &type, NULL) != CL_SUCCESS)
		return NULL;
	return (type & CL_DEVICE_TYPE_GPU) || conv_device_allow_cpu ? &clctx : NULL;	// see conv_device_allow_cpu
}

//==== Cache ====

float *search_conv_cache(int kind, uint64 key1, uint64 key2, int padded_w, int padded_h)
{
	for (size_t i = 0; i < conv_cache_as; i++)
	{
		conv_cache_entry_t *e = &conv_cache[i];
		if (e->kind == kind && e->key1 == key1 && (kind != 2 || e->key2 == key2)
			&& e->padded_w == padded_w && e->padded_h == padded_h)
		{
			e->used = 1;
			return e->data;
		}
	}
	return NULL;
}

int add_conv_result_to_cache(int kind, uint64 key1, uint64 key2, float *data, int padded_w, int padded_h)
{
	size_t i = conv_cache_as;
	while (i > 0 && conv_cache[i - 1].kind != 0)
		i--;
	if (i == 0)	// no free slot: grow, and take the first new one
	{
		size_t as = alloc_enough2((void **) &conv_cache, conv_cache_as + 1, conv_cache_as, sizeof(conv_cache_entry_t), 2.);
		if (as <= conv_cache_as)
			return -1;
		i = conv_cache_as + 1;
		conv_cache_as = as;
	}
	conv_cache_entry_t *e = &conv_cache[i - 1];
	e->kind = kind;
	e->used = 1;
	e->key1 = key1;
	e->key2 = kind == 2 ? key2 : 0;
	e->data = data;
	e->padded_w = padded_w;
	e->padded_h = padded_h;
	return 0;
}

void conv_cache_purge_unused()
{
	for (size_t i = 0; i < conv_cache_as; i++)
	{
		conv_cache_entry_t *e = &conv_cache[i];
		if (e->used == 0 && e->data)
		{
			free(e->data);
			memset(e, 0, sizeof(*e));
		}
		e->used = 0;
	}
}

uint64 conv_image_key(float **rows, xyi_t dim)
{
	struct { uint64 hash; int32 x, y; } k;
	k.hash = get_2D_buffer_hash((void **) rows, (size_t) dim.x * sizeof(float), (size_t) dim.y);
	k.x = dim.x;
	k.y = dim.y;
	return get_buffer_hash(&k, sizeof(k));
}

//==== Transforms ====

// Transform buffers start on a cache line, so FFTW's SIMD plans apply to every
// one of them, and free() releases them. Not wrmalloc: a layer too large to
// transform leaves the stack as it is rather than ending the program.
static float *alloc_transform_buffer(size_t count)
{
	size_t bytes = (count * sizeof(float) + 63) & ~(size_t) 63;	// aligned_alloc's size is a multiple of its alignment
	return (float *) aligned_alloc(64, bytes);
}

// The product of two spectra, transformed back in place: a scratch kept between
// passes, since fresh pages of this size cost more than the product itself
static float *product_scratch = NULL;
static size_t product_scratch_count = 0;

static float *get_product_scratch(size_t count)
{
	if (count > product_scratch_count)
	{
		free(product_scratch);
		product_scratch = alloc_transform_buffer(count);
		product_scratch_count = product_scratch ? count : 0;
	}
	return product_scratch;
}

float *make_or_find_fft2d_result(float **rows, uint64 hash, xyi_t dim, xyi_t padded)
{
	float *spectrum = search_conv_cache(1, hash, 0, padded.x, padded.y);
	if (spectrum)
		return spectrum;
	if (rows == NULL || dim.x <= 0 || dim.y <= 0 || dim.x > padded.x || dim.y > padded.y)
		return NULL;

	// The image straight into the real parts of the zeroed padded array, not
	// through a block of its own first: that block would be one more copy of
	// the layer, written and read once per transform for nothing. A NaN
	// would spread over the whole result through the transform; the direct sum
	// lets NaN take no part, so here it counts as 0.
	size_t n = (size_t) padded.x * (size_t) padded.y;
	spectrum = alloc_transform_buffer(n * 2);
	if (spectrum == NULL)
		return NULL;
	memset(spectrum, 0, n * 2 * sizeof(float));
	for (int y = 0; y < dim.y; y++)
	{
		const float *row = rows[y];
		float *out = &spectrum[(size_t) y * padded.x * 2];
		for (int x = 0; x < dim.x; x++)
		{
			float v = row[x];
			out[x * 2] = v == v ? v : 0.f;
		}
	}

	// On the device when there is one; a device failure leaves the array as
	// it was and the CPU transforms it, so no untransformed array is ever
	// cached as a spectrum
	clctx_t *dev = conv_device();
	if (fft2d_device_or_cpu(dev, &cl_plan_2D_conv, &plan_2D_conv, spectrum, padded, 0) != 0
		|| add_conv_result_to_cache(1, hash, 0, spectrum, padded.x, padded.y) != 0)
	{
		free(spectrum);
		return NULL;
	}
	return spectrum;
}

// An offset kept where it cannot overflow: beyond 2^30 nothing lands inside anyway
static int clamp_offset(int64 v)
{
	const int64 lim = 1 << 30;
	return (int) (v < -lim ? -lim : v > lim ? lim : v);
}

void blend_layers_conv(float **src, float **dst, xyi_t dim, xyi_t centre, int looped)
{
	if (src == NULL || dst == NULL || dim.x <= 0 || dim.y <= 0)
		return;
	for (int y = 0; y < dim.y; y++)
		if (src[y] == NULL || dst[y] == NULL)
			return;

	xyi_t padded = calc_2D_fast_convolution_dim(dim, dim);
	size_t n = (size_t) padded.x * (size_t) padded.y;
	uint64 hs = conv_image_key(src, dim), hd = conv_image_key(dst, dim);

	int owned = 0;	// 1 when R could not be cached and is freed here
	float *R = search_conv_cache(2, hs, hd, padded.x, padded.y);
	if (R)
	{
		// Keep both spectra while their result is used, so that a later change
		// of one image costs the transforms of that one only
		search_conv_cache(1, hs, 0, padded.x, padded.y);
		search_conv_cache(1, hd, 0, padded.x, padded.y);
	}
	else
	{
		float *Fs = make_or_find_fft2d_result(src, hs, dim, padded);
		float *Fd = Fs ? make_or_find_fft2d_result(dst, hd, dim, padded) : NULL;
		if (Fd == NULL)
		{
			wrfprintf(stderr, "The convolution of a %d x %d layer could not be computed\n", dim.x, dim.y);
			return;
		}
		float *P = get_product_scratch(n * 2);
		R = alloc_transform_buffer(n);
		int err = P == NULL || R == NULL;
		if (err == 0)
		{
			cfft_complex_mul_2D_f(Fs, Fd, P, padded);
			clctx_t *dev = conv_device();
			err = fft2d_device_or_cpu(dev, &cl_plan_2D_conv, &plan_2D_conv, P, padded, 1);
			if (err == 0)
				cfft_copy_c2r(P, 4, R, 4, padded);
		}
		if (err)
		{
			free(R);
			wrfprintf(stderr, "The convolution of a %d x %d layer could not be computed\n", dim.x, dim.y);
			return;
		}
		owned = add_conv_result_to_cache(2, hs, hd, R, padded.x, padded.y) != 0;
	}

	// Each forward transform carries 1/N and the backward none: N R is the linear convolution
	float scale = (float) n;
	copy_to_2D_array_offset(R, dst, padded, dim, xyi_t{clamp_offset(-(int64) centre.x), clamp_offset(-(int64) centre.y)}, 0, scale);
	if (looped)
	{
		int oy = clamp_offset(-(int64) centre.y);
		copy_to_2D_array_offset(R, dst, padded, dim, xyi_t{clamp_offset(-(int64) dim.x - centre.x), oy}, 1, scale);
		copy_to_2D_array_offset(R, dst, padded, dim, xyi_t{clamp_offset((int64) dim.x - centre.x), oy}, 1, scale);
	}
	if (owned)
		free(R);
}

//==== Copies ====

void copy_to_2D_array_offset(float *src, float **dst, xyi_t src_dim, xyi_t dst_dim, xyi_t offset, int add, float scale)
{
	if (src == NULL || dst == NULL || dst_dim.x <= 0 || dst_dim.y <= 0)
		return;
	if (add == 0)
		for (int y = 0; y < dst_dim.y; y++)
			memset(dst[y], 0, (size_t) dst_dim.x * sizeof(float));
	recti_t b;
	if (calc_blit_bounds(src_dim, dst_dim, offset, &b))
		return;
	for (int y = b.p0.y; y < b.p1.y; y++)
	{
		const float *s = &src[(size_t) y * src_dim.x];
		float *d = dst[y + offset.y];
		if (add)
			for (int x = b.p0.x; x < b.p1.x; x++)
				d[x + offset.x] += s[x] * scale;
		else
			for (int x = b.p0.x; x < b.p1.x; x++)
				d[x + offset.x] = s[x] * scale;
	}
}

void copy_complex_to_2D_array_offset(float *src, float **dst, xyi_t src_dim, xyi_t dst_dim, xyi_t offset)
{
	if (src == NULL || dst == NULL || dst_dim.x <= 0 || dst_dim.y <= 0)
		return;
	for (int y = 0; y < dst_dim.y; y++)
		memset(dst[y], 0, (size_t) dst_dim.x * sizeof(float));
	recti_t b;
	if (calc_blit_bounds(src_dim, dst_dim, offset, &b))
		return;
	for (int y = b.p0.y; y < b.p1.y; y++)
	{
		const float *s = &src[(size_t) y * src_dim.x * 2];
		float *d = dst[y + offset.y];
		for (int x = b.p0.x; x < b.p1.x; x++)
			d[x + offset.x] = s[x * 2];
	}
}
