// view_resample.h: the image view's resampling kernels, spread over the cores:
// float rows mapped to 4-byte pixels by brightness, the tent filter on such
// pixels, and nearest-neighbour sampling with the mapping. Every output pixel
// comes from the same operations, in the same order, as the one-pixel-at-a-time
// loops of image_display.cpp had, so the pictures are the same bytes; what
// changed is that bands of output rows run on threads of their own
// (parallel_rows, support/general/parallel_rows.h) and the
// three channels of a pixel share one SSE2 vector (a plain loop elsewhere).
//
//	view_map_t m = view_map(VIEW_MAP_GREY, view_rows_max(rows, w, h), NULL, 0, no_data);
//	view_map_rows(&m, rows, pic_rows, w, h, block);		// w x h x 4 bytes
//	view_tent_bytes(block, w, h, view, dw, dh, (double) (w - 1) / dw, (double) (h - 1) / dh,
//		view_rect_t{0, 0, dw, dh});			// or only the part that changed
//	view_nearest(&m, rows, pic_rows, w, h, view, dw, dh, view_rect_t{0, 0, dw, dh});
//
// A rectangle names the output pixels to compute (x0 <= x < x1, y0 <= y < y1,
// cut to the picture); the others are left as they are, so a caller that knows
// which part of the view changed recomputes that part alone. The kernels may be
// called from any thread; each call waits for the threads it starts.
#pragma once
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include "support/general/int_types.h"
#include "support/approximations/approx_tables.h"
#include "app/graphics/image_view.h"

enum { VIEW_MAP_GREY, VIEW_MAP_TINT, VIEW_MAP_GRADIENT };

// How values become pixels: brightness s = sqrt(max(v, 0) / M) with M the
// largest value, then grey 255 s, a tint 3 s x its colour, or gradient entry W s
struct view_map_t {
	int kind;		// VIEW_MAP_*; a tint without a tint row shows grey
	float inv_max;		// 1 / M, 0 when M is not positive
	const uint8 *gradient;	// VIEW_MAP_GRADIENT: gradient_w RGBx entries (none: black)
	int gradient_w;
	uint8 no_data[4];	// the pixel of a row that has no data
};

struct view_rect_t {
	int x0, y0, x1, y1;	// output pixels x0 <= x < x1, y0 <= y < y1
};

static inline view_map_t view_map(int kind, float max, const uint8 *gradient, int gradient_w, const uint8 no_data[4])
{
	view_map_t m{kind, max > 0.f ? 1.f / max : 0.f, gradient, gradient_w, {0, 0, 0, 0}};
	memcpy(m.no_data, no_data, 4);
	return m;
}

// v truncated to 0..255 (NaN gives 0)
static inline uint8 view_byte_of(float v)
{
	return v >= 255.f ? 255 : v > 0.f ? (uint8) v : 0;
}

// fastsqrt (support/approximations/fast_float.h) with the same operations,
// inline so that the kernels' loops pay no call a pixel
static inline double view_fastsqrt(double x)
{
	if (!(x >= DBL_MIN && x <= DBL_MAX))
		return sqrt(x);
	uint64_t u, scale_bits;
	memcpy(&u, &x, 8);
	const int e = (int) (u >> 52) - 1023;
	const uint64_t m_bits = (u & 0xFFFFFFFFFFFFFull) | 0x3FF0000000000000ull;
	double m, scale;
	memcpy(&m, &m_bits, 8);
	scale_bits = (uint64_t) ((e >> 1) + 1023) << 52;
	memcpy(&scale, &scale_bits, 8);
	const double *c = &fastsqrt_lut[((u >> 45) & 127) * 3];
	double r = (c[0] + m * (c[1] + c[2] * m)) * scale;
	if (e & 1)
		r *= 1. + 2. * 0.20710678118654757;	// sqrt(2)
	return r;
}

static inline float view_brightness(float v, float inv_max)
{
	float x = (v < 0.f ? 0.f : v) * inv_max;	// std::max(v, 0.f): NaN goes on
	return x < FLT_MIN ? 0.f : (float) view_fastsqrt(x);
}

static inline void view_grey_pixel(float s, uint8 *out)
{
	out[0] = out[1] = out[2] = view_byte_of(255.f * s + 0.5f);
	out[3] = 0;
}

static inline void view_tint_pixel(float s, const uint8 *tint, uint8 *out)
{
	for (int k = 0; k < 3; k++)
		out[k] = view_byte_of(3.f * s * (float) tint[k] + 0.5f);
	out[3] = 0;
}

static inline void view_gradient_pixel(float s, const uint8 *gradient, int W, uint8 *out)
{
	if (gradient == NULL || W <= 0)
	{
		memset(out, 0, 4);
		return;
	}
	float fi = (float) W * s;
	int i = fi >= (float) (W - 1) ? W - 1 : fi > 0.f ? (int) fi : 0;
	memcpy(out, &gradient[(size_t) i * 4], 3);
	out[3] = 0;
}

// Value v as a pixel; tint is the pixel's RGBx tint or NULL
static inline void view_map_pixel(const view_map_t *m, float v, const uint8 *tint, uint8 *out)
{
	float s = view_brightness(v, m->inv_max);
	if (m->kind == VIEW_MAP_GRADIENT)
		view_gradient_pixel(s, m->gradient, m->gradient_w, out);
	else if (m->kind == VIEW_MAP_TINT && tint)
		view_tint_pixel(s, tint, out);
	else
		view_grey_pixel(s, out);
}

// The largest value of h rows of w (NULL rows have none), at least 0
float view_rows_max(float **rows, int w, int h);
// The w x h block (pic_rows NULL for no tint, else one RGBx row per row, NULL
// rows untinted) mapped into out, w x h x 4 bytes
void view_map_rows(const view_map_t *m, float **rows, uint8 **pic_rows, int w, int h, uint8 *out);

// The tent filter of w x h 4-byte pixels into dw x dh ones, output (x, y)
// centred on source (x ax, y ay): each tap weighs 1 - distance / max(step, 1),
// the sum is divided by the weights' sum unless both steps are at most 1, and
// each channel is truncated after adding 1e-3 (a sum of weights rounded below
// 1 must not turn 100 into 99). Bytes 0 to 2 are written and byte 3 is 0.
void view_tent_bytes(const uint8 *src, int w, int h, uint8 *dst, int dw, int dh, double ax, double ay, view_rect_t r);
// view_nearest_source(i, n, m), the source position of output position i,
// is in app/graphics/image_view.h, where a loader finds it too
// Output (x, y) maps source (view_nearest_source(x, dw, w), view_nearest_source(y, dh, h))
void view_nearest(const view_map_t *m, float **rows, uint8 **pic_rows, int w, int h, uint8 *dst, int dw, int dh,
	view_rect_t r);
// The same with the source column of each output column given: output (x, y)
// maps rows[view_nearest_source(y, dh, h)][columns[x - r.x0]], columns holding
// one entry for each column of r as clipped to dw x dh
void view_nearest_columns(const view_map_t *m, float **rows, uint8 **pic_rows, int h, const int *columns, uint8 *dst,
	int dw, int dh, view_rect_t r);

// The tent filter on 4-byte pixels (bytes 0 to 2; byte 3 of dst is 0), the
// first and last rows of src and dst aligned (the waveform strip)
void resize_raster(const uint8 *src, uint8 *dst, int w, int h, int dw, int dh);
