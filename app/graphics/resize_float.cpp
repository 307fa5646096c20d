/*
 * Resamples float images and evaluates a fast Gaussian bell. The two tent entry points wrap their
 * source in a row accessor, so one template serves flat images and row pointers alike, writing
 * each output sample as a weighted sum of nearby source samples. The nearest variant copies single
 * samples instead. The bell reads a shared table, filled on the first call and only read
 * afterwards.
 */
#include "app/graphics/resize_float.h"

#include <cmath>
#include <cstring>
#include <mutex>

// Row access for both source layouts
struct flat_rows_t
{
	const float *p;
	int w;
	const float *operator[](int y) const { return &p[(size_t) y * w]; }
};

struct ptr_rows_t
{
	float **p;
	const float *operator[](int y) const { return p[y]; }
};

template <typename R>
static void resize_tent(R src, float *dst, int src_w, int src_h, int dst_w, int dst_h)
{
	if (dst == NULL || dst_w < 1 || dst_h < 1)
		return;
	memset(dst, 0, (size_t) dst_w * dst_h * sizeof(float));
	if (src_w < 1 || src_h < 1)
		return;
	// Dividing by dst_h rather than dst_h - 1 keeps positions short of the last source row: 5 rows
	// to 8 gives steps of 0.5 and a last position of 3.5.
	float sy = (float) (src_h - 1) / dst_h, sx = (float) (src_w - 1) / dst_w;
	float ry = sy > 1.f ? sy : 1.f, rx = sx > 1.f ? sx : 1.f;
	int bilinear = rx == 1.f && ry == 1.f;

	for (int i = 0; i < dst_h; i++)
	{
		float t = i * sy;
		// The range is half-open: with ry = 1, t = 2.25 gives rows 2 and 3, weighted 0.75 and
		// 0.25.
		int y0 = (int) ceilf(t - ry), y1 = (int) ceilf(t + ry);
		if (y0 < 0) y0 = 0;
		if (y1 > src_h) y1 = src_h;
		for (int j = 0; j < dst_w; j++)
		{
			float u = j * sx;
			int x0 = (int) ceilf(u - rx), x1 = (int) ceilf(u + rx);
			if (x0 < 0) x0 = 0;
			if (x1 > src_w) x1 = src_w;
			float sum = 0.f, wsum = 0.f;
			for (int y = y0; y < y1; y++)
			{
				float wy = 1.f - fabsf(y - t) / ry;
				const float *row = src[y];
				for (int x = x0; x < x1; x++)
				{
					float wgt = (1.f - fabsf(x - u) / rx) * wy;
					sum += row[x] * wgt;
					wsum += wgt;
				}
			}
			// At radius 1 the weights already sum to 1, so bilinear needs no division.
			dst[(size_t) i * dst_w + j] = bilinear ? sum : sum / wsum;
		}
	}
}

void resize_float(const float *src, float *dst, int src_w, int src_h, int dst_w, int dst_h)
{
	if (src == NULL)
		return;
	resize_tent(flat_rows_t{src, src_w}, dst, src_w, src_h, dst_w, dst_h);
}

void resize_float_2Din(float **src, float *dst, int src_w, int src_h, int dst_w, int dst_h)
{
	if (src == NULL)
		return;
	resize_tent(ptr_rows_t{src}, dst, src_w, src_h, dst_w, dst_h);
}

void resize_float_nearest(const float *src, float *dst, int src_w, int src_h, int dst_w, int dst_h)
{
	if (src == NULL || dst == NULL || src_w < 1 || src_h < 1)
		return;
	for (int i = 0; i < dst_h; i++)
	{
		int y = (int) ((double) i * (src_h - 1) / dst_h + 0.5);
		for (int j = 0; j < dst_w; j++)
		{
			int x = (int) ((double) j * (src_w - 1) / dst_w + 0.5);
			memcpy(&dst[(size_t) i * dst_w + j], &src[(size_t) y * src_w + x], sizeof(float));
		}
	}
}

static float gauss_table[33];
static const float gauss_inv_range = 0.32258067f;	// 1 / 3.1
static std::once_flag gauss_once;

float gaussianf(float x)
{
	// built once even when several painting threads start together
	std::call_once(gauss_once, []
	{
		// Entry i holds exp(-x*x) at x = 3.1 i / 32, the factor being (3.1 / 32) squared.
		for (int i = 0; i <= 32; i++)
			gauss_table[i] = expf(-0.009384765f * i * i);
	});
	float b = fabsf(x) * 32.f * gauss_inv_range;
	if (!(b < 32.f))	// also NaN
		return 0.f;
	int n = (int) b;
	if (n > 31)
		return 0.f;
	// For x = 1, b is about 10.32, so the result lies 0.32 of the way from entry 10 to entry 11,
	// about 0.369 against the exact 0.368.
	return gauss_table[n] + (gauss_table[n + 1] - gauss_table[n]) * (b - n);
}

float gaussianf_(float x)
{
	return expf(-x * x);
}
