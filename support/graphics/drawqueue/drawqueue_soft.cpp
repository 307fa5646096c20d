#include "support/graphics/drawqueue/drawqueue_soft.h"
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <emmintrin.h>
#include <SDL2/SDL.h>
#include "support/general/wrappers.h"
#include "support/memory/alloc.h"
#include "support/general/threading.h"
#include "support/approximations/simd.h"
#include "support/graphics/framebuffer.h"
#include "support/graphics/drawqueue.h"
#include "support/graphics/srgb.h"
#include "support/graphics/screen.h"
#include "support/graphics/colour_spaces.h"
#include "support/graphics/drawpolygon.h"
#include "support/graphics/frame_timing.h"
#include "support/general/time.h"

// The shapes' erf and gaussian terms count as saturated beyond this many radii
#define DQS_SAT 2.96f

// The hand-over record between the main thread and the renderer. The main
// thread writes every field but running while no frame is in flight; the
// renderer reads them between start (posted by the main thread) and done
// (posted by the renderer), so the semaphores order every access.
struct dqs_data_t
{
	std::atomic<int> running;	// cleared by drawq_soft_quit
	ks_thread_t thread;
	ks_sem_t start, done;
	int pending;			// main thread only: 1 while a frame is in flight
	uint8 *data;			// copy of the data mirror
	int32 *queue, *sector_pos, *entry_list;
	size_t data_as, queue_as, sector_pos_as, entry_list_as;
	size_t data_size;
	int sector_size, sector_w, sector_total;
	int pitch;			// texture row length in pixels
	int order;			// srgb_change_order's order
	uint32 *pixels;
	xyi_t size;
	float *block;			// DQS_BLOCK_COUNT blocks of 4 planes of side x side floats
	int first_row, row_step;
	// The frame's render start and end, taken by the renderer; the main
	// thread puts them into the frame's timing record once it has waited for
	// the frame, so that the renderer never writes into the frame buffer's
	// ring, which may be freed or made anew meanwhile
	double render_start, render_end;
	frame_timing_t *timing;		// main thread only: the record of the frame in flight, NULL for none
	frame_timing_t *timing_ring;	// main thread only: fb->timing when the frame was handed over
};

static dqs_data_t *dqs_data = NULL;

static inline __m128 erfr4(__m128 x) { return _mm_erfr_d1_ps(x); }
static inline __m128 gauss4(__m128 x) { return _mm_gaussian_d1_ps(x); }
static inline float erfr1(float x) { return _mm_cvtss_f32(_mm_erfr_d1_ps(_mm_set1_ps(x))); }

static inline void add4(float *plane, int i, __m128 v) { _mm_storeu_ps(&plane[i], _mm_add_ps(_mm_loadu_ps(&plane[i]), v)); }

// x coordinates of four neighbouring block pixels
static inline __m128 px4(double x0, int x) { return _mm_add_ps(_mm_set1_ps((float) (x0 + x)), _mm_setr_ps(0.f, 1.f, 2.f, 3.f)); }

void dqsb_draw_line_thin_add(const float *le, float *block, int side, int plane, double x0, double y0)
{
	const float r1x = le[0], r1y = le[1], r2x = le[2], costh = le[3], sinth = le[4];
	const __m128 sat = _mm_set1_ps(DQS_SAT), nsat = _mm_set1_ps(-DQS_SAT), absmask = _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF));
	for (int y = 0; y < side; y++)
	{
		const float py = (float) (y0 + y);
		for (int x = 0; x < side; x += 4)
		{
			__m128 px = px4(x0, x);
			__m128 rpx = _mm_sub_ps(_mm_mul_ps(px, _mm_set1_ps(costh)), _mm_set1_ps(py * sinth));
			__m128 a = _mm_sub_ps(rpx, _mm_set1_ps(r1x)), b = _mm_sub_ps(rpx, _mm_set1_ps(r2x));
			__m128 e = _mm_and_ps(_mm_sub_ps(_mm_add_ps(_mm_mul_ps(px, _mm_set1_ps(sinth)), _mm_set1_ps(py * costh)), _mm_set1_ps(r1y)), absmask);
			__m128 in = _mm_and_ps(_mm_and_ps(_mm_cmplt_ps(b, sat), _mm_cmpgt_ps(a, nsat)), _mm_cmplt_ps(e, sat));
			if (_mm_movemask_ps(in) == 0)
				continue;
			// Beyond the saturation point on all four pixels, an end's erfr
			// term is exactly 1 (past the start) or 0 (before the end); far
			// inside the line on both ends only the gaussian across it is left
			const int past_start = _mm_movemask_ps(_mm_cmplt_ps(a, sat)) == 0, before_end = _mm_movemask_ps(_mm_cmpgt_ps(b, nsat)) == 0;
			__m128 along;
			if (past_start && before_end)
				along = _mm_set1_ps(1.f);
			else
				along = _mm_sub_ps(past_start ? _mm_set1_ps(1.f) : erfr4(a), before_end ? _mm_setzero_ps() : erfr4(b));
			__m128 v = _mm_and_ps(in, _mm_mul_ps(gauss4(e), along));
			int i = y * side + x;
			add4(block, i, _mm_mul_ps(v, _mm_set1_ps(le[5])));
			add4(block + plane, i, _mm_mul_ps(v, _mm_set1_ps(le[6])));
			add4(block + 2 * plane, i, _mm_mul_ps(v, _mm_set1_ps(le[7])));
			add4(block + 3 * plane, i, _mm_mul_ps(v, _mm_set1_ps(le[8])));
		}
	}
}

void dqsb_draw_point_add(const float *le, float *block, int side, int plane, double x0, double y0)
{
	const float cx = le[0], cy = le[1], ir = le[2];
	const __m128 sat = _mm_set1_ps(DQS_SAT);
	for (int y = 0; y < side; y++)
	{
		float dy = ((float) (y0 + y) - cy) * ir;
		if (fabsf(dy) >= DQS_SAT)
			continue;
		for (int x = 0; x < side; x += 4)
		{
			__m128 dx = _mm_mul_ps(_mm_sub_ps(px4(x0, x), _mm_set1_ps(cx)), _mm_set1_ps(ir));
			__m128 d = _mm_sqrt_ps(_mm_add_ps(_mm_mul_ps(dx, dx), _mm_set1_ps(dy * dy)));
			__m128 in = _mm_cmplt_ps(d, sat);
			if (_mm_movemask_ps(in) == 0)
				continue;
			__m128 v = _mm_and_ps(in, gauss4(d));
			int i = y * side + x;
			add4(block, i, _mm_mul_ps(v, _mm_set1_ps(le[3])));
			add4(block + plane, i, _mm_mul_ps(v, _mm_set1_ps(le[4])));
			add4(block + 2 * plane, i, _mm_mul_ps(v, _mm_set1_ps(le[5])));
			add4(block + 3 * plane, i, v);
		}
	}
}

// The separable weight of a soft box on one axis: erfr(a) - erfr(b)
static inline float box_weight1(float a, float b)
{
	float wa = a >= DQS_SAT ? 1.f : erfr1(a), wb = b <= -DQS_SAT ? 0.f : erfr1(b);
	return wa - wb;
}

// Lanes of mask take on, the others off
static inline __m128 select4(__m128 mask, __m128 on, __m128 off) { return _mm_or_ps(_mm_and_ps(mask, on), _mm_andnot_ps(mask, off)); }

enum { DQS_RECT_ADD, DQS_RECT_BLACK, DQS_RECT_BLACK_INV };

// Rectangle (DQS_RECT_ADD), black rectangle (DQS_RECT_BLACK, intensity le[5])
// or inverted black rectangle (DQS_RECT_BLACK_INV), which darkens by the
// intensity everywhere outside the box and so touches every pixel of the block
static void dqs_render_rect(const float *le, float *block, int side, int plane, double x0, double y0, int mode)
{
	const float bx0 = le[0], by0 = le[1], bx1 = le[2], by1 = le[3], ir = le[4];
	const __m128 sat = _mm_set1_ps(DQS_SAT), nsat = _mm_set1_ps(-DQS_SAT), one = _mm_set1_ps(1.f);
	for (int y = 0; y < side; y++)
	{
		float py = (float) (y0 + y), ay = (py - by0) * ir, by = (py - by1) * ir;
		int row_in = ay > -DQS_SAT && by < DQS_SAT;
		if (!row_in && mode != DQS_RECT_BLACK_INV)
			continue;
		float wy = row_in ? box_weight1(ay, by) : 0.f;
		for (int x = 0; x < side; x += 4)
		{
			__m128 w = _mm_setzero_ps();
			if (row_in)
			{
				__m128 px = px4(x0, x);
				__m128 a = _mm_mul_ps(_mm_sub_ps(px, _mm_set1_ps(bx0)), _mm_set1_ps(ir));
				__m128 b = _mm_mul_ps(_mm_sub_ps(px, _mm_set1_ps(bx1)), _mm_set1_ps(ir));
				__m128 in = _mm_and_ps(_mm_cmpgt_ps(a, nsat), _mm_cmplt_ps(b, sat));
				if (_mm_movemask_ps(in) != 0)
				{
					__m128 wa = _mm_min_ps(erfr4(a), one);
					__m128 wb = _mm_max_ps(erfr4(b), _mm_setzero_ps());
					if (_mm_movemask_ps(_mm_cmplt_ps(a, sat)) == 0)
						wa = one;
					if (_mm_movemask_ps(_mm_cmpgt_ps(b, nsat)) == 0)
						wb = _mm_setzero_ps();
					w = _mm_and_ps(in, _mm_mul_ps(_mm_sub_ps(wa, wb), _mm_set1_ps(wy)));
				}
				else if (mode != DQS_RECT_BLACK_INV)
					continue;
			}
			int i = y * side + x;
			if (mode == DQS_RECT_ADD)
			{
				add4(block, i, _mm_mul_ps(w, _mm_set1_ps(le[5])));
				add4(block + plane, i, _mm_mul_ps(w, _mm_set1_ps(le[6])));
				add4(block + 2 * plane, i, _mm_mul_ps(w, _mm_set1_ps(le[7])));
				add4(block + 3 * plane, i, w);
				continue;
			}
			__m128 k;
			if (mode == DQS_RECT_BLACK)
				k = _mm_sub_ps(one, _mm_mul_ps(w, _mm_set1_ps(le[5])));
			else
				k = _mm_add_ps(_mm_mul_ps(w, _mm_set1_ps(le[5])), _mm_set1_ps(1.f - le[5]));
			for (int c = 0; c < 4; c++)
				_mm_storeu_ps(&block[c * plane + i], _mm_mul_ps(_mm_loadu_ps(&block[c * plane + i]), k));
		}
	}
}

void dqsb_draw_rect_full_add(const float *le, float *block, int side, int plane, double x0, double y0)
{
	dqs_render_rect(le, block, side, plane, x0, y0, DQS_RECT_ADD);
}

void dqsb_draw_black_rect(const float *le, float *block, int side, int plane, double x0, double y0)
{
	dqs_render_rect(le, block, side, plane, x0, y0, DQS_RECT_BLACK);
}

// A fill covers the block whatever its place: x0 and y0 are there for the
// renderers' common form
void dqsb_draw_plain_fill_add(const float *le, float *block, int side, int plane, double x0, double y0)
{
	(void) side;
	(void) x0;
	(void) y0;
	const __m128 c[4] = {_mm_set1_ps(le[0]), _mm_set1_ps(le[1]), _mm_set1_ps(le[2]), _mm_set1_ps(1.f)};
	for (int ch = 0; ch < 4; ch++)
		for (int i = 0; i < plane; i += 4)
			add4(block + ch * plane, i, c[ch]);
}

// Disc (hollow = 0) or ring (hollow = 1). With dc the distance to the centre,
// dn = (R - dc) / blur is the signed distance inside the rim and df = -(R + dc)
// / blur its mirror through the centre, which only matters for circles not
// much wider than their blur: the disc weighs erfr(dn) - erfr(df), the ring
// gaussian(dn) + gaussian(df)
static void dqs_render_circle(const float *le, float *block, int side, double x0, double y0, int hollow)
{
	const float cx = le[0], cy = le[1], cr = le[2], ir = le[3];
	const __m128 sat = _mm_set1_ps(DQS_SAT), nsat = _mm_set1_ps(-DQS_SAT), absmask = _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF));
	const __m128 vcr = _mm_set1_ps(cr), vir = _mm_set1_ps(ir), one = _mm_set1_ps(1.f);
	const int plane = side * side;
	for (int y = 0; y < side; y++)
	{
		float dy = (float) (y0 + y) - cy;
		if ((fabsf(dy) - cr) * ir >= DQS_SAT)
			continue;	// the whole row lies beyond the rim's reach
		__m128 dy2 = _mm_set1_ps(dy * dy);
		for (int x = 0; x < side; x += 4)
		{
			__m128 dx = _mm_sub_ps(px4(x0, x), _mm_set1_ps(cx));
			__m128 dc = _mm_sqrt_ps(_mm_add_ps(_mm_mul_ps(dx, dx), dy2));
			__m128 dn = _mm_mul_ps(_mm_sub_ps(vcr, dc), vir);
			__m128 df = _mm_mul_ps(_mm_sub_ps(_mm_setzero_ps(), _mm_add_ps(vcr, dc)), vir);
			__m128 v;
			if (hollow)
			{
				__m128 in_n = _mm_cmplt_ps(_mm_and_ps(dn, absmask), sat), in_f = _mm_cmpgt_ps(df, nsat);
				if (_mm_movemask_ps(_mm_or_ps(in_n, in_f)) == 0)
					continue;
				v = _mm_add_ps(_mm_and_ps(in_n, gauss4(dn)), _mm_and_ps(in_f, gauss4(df)));
			}
			else
			{
				__m128 in = _mm_cmpgt_ps(dn, nsat);
				if (_mm_movemask_ps(in) == 0)
					continue;
				__m128 wn = select4(_mm_cmpge_ps(dn, sat), one, erfr4(dn));
				__m128 wf = _mm_and_ps(_mm_cmpgt_ps(df, nsat), erfr4(df));
				v = _mm_and_ps(in, _mm_sub_ps(wn, wf));
			}
			int i = y * side + x;
			add4(block, i, _mm_mul_ps(v, _mm_set1_ps(le[4])));
			add4(block + plane, i, _mm_mul_ps(v, _mm_set1_ps(le[5])));
			add4(block + 2 * plane, i, _mm_mul_ps(v, _mm_set1_ps(le[6])));
			add4(block + 3 * plane, i, v);
		}
	}
}

// sRGB to linear by the square, which is near enough for video: below 0
// (colours outside what RGB can show) is 0, where the square would turn a
// strongly negative channel bright
static inline float dqs_video_srgb_to_linear(float c)
{
	c = fmaxf(c * (1.f / 255.f), 0.f);
	return c * c;
}

void dqs_raw_yuv_to_lrgb(float Y, float U, float V, float depth_mul, float *out)
{
	const float y = Y * depth_mul * 1.1643835f - 18.630136f, u = U * depth_mul - 128.f, v = V * depth_mul - 128.f;
	out[0] = dqs_video_srgb_to_linear(1.596f * v + y);
	out[1] = dqs_video_srgb_to_linear(y - 0.391f * u - 0.813f * v);
	out[2] = dqs_video_srgb_to_linear(2.018f * u + y);
	out[3] = 1.f;
}

void dqs_read_yuv420p8_pixel(const uint8 *src, xyi_t size, int x, int y, float *out)
{
	// Chroma planes of (w/2) x (h/2): the last column and row of an odd size
	// share the chroma before them rather than read past the plane
	const int cw = size.x / 2, ch = size.y / 2;
	const size_t luma = (size_t) size.x * size.y, c = (size_t) std::min(y / 2, ch - 1) * cw + std::min(x / 2, cw - 1);
	dqs_raw_yuv_to_lrgb(src[(size_t) y * size.x + x], src[luma + c], src[luma + (size_t) cw * ch + c], 1.f, out);
}

void dqs_read_frgb_pixel(const uint8 *src, size_t index, float *out)
{
	memcpy(out, src + index * 16, 16);
}

void dqs_read_sqrgb_pixel(const uint8 *src, size_t index, float *out)
{
	uint32 v;
	memcpy(&v, src + index * 4, 4);
	const float r = (float) (v & 1023), g = (float) ((v >> 10) & 4095), b = (float) (v >> 22);
	out[0] = r * r * 9.555397e-7f;	// 1 / 1023^2
	out[1] = g * g * 5.972123e-8f;	// 1 / 4092^2
	out[2] = b * b * 9.555397e-7f;
	out[3] = 1.f;
}

void dqs_read_srgb_pixel(const uint8 *src, size_t index, float *out)
{
	static const float *s8 = get_lut_slrgb().flut;
	const uint8 *p = src + index * 4;
	for (int c = 0; c < 4; c++)
		out[c] = s8[p[c]];
}

// One source pixel of a blit in linear light
static inline void dqs_read_pixel(const uint8 *src, int fmt, xyi_t size, int x, int y, float *out)
{
	const size_t index = (size_t) y * size.x + x;
	if (fmt == 0)
	{
		dqs_read_frgb_pixel(src, index, out);
		return;
	}
	if (fmt == 3)
	{
		uint16 v[4];
		memcpy(v, src + index * 8, 8);
		for (int c = 0; c < 3; c++)
			out[c] = v[c] * (1.f / 32768.f);
		out[3] = 1.f;
		return;
	}
	if (fmt == 10)
	{
		dqs_read_yuv420p8_pixel(src, size, x, y, out);
		return;
	}
	if (fmt == 1)
		dqs_read_sqrgb_pixel(src, index, out);
	else
		dqs_read_srgb_pixel(src, index, out);
}

// The picture of a blit entry inside the copied data
struct dqs_picture_t
{
	const uint8 *src;
	xyi_t size;
	int fmt;
};

// The picture at the entry's offset (words 0, 1) of the size in words 2, 3 and
// the format in word fmt_word; 0 when the entry names an unknown format or
// points outside the copy (then it draws nothing)
static int dqs_blit_source(const int32 *lei, int fmt_word, const uint8 *data, size_t data_size, dqs_picture_t *pic)
{
	uint64 offset = (uint64) (uint32) lei[0] | (uint64) (uint32) lei[1] << 32;
	pic->size = xyi(lei[2], lei[3]);
	pic->fmt = lei[fmt_word];
	size_t bytes = drawq_picture_bytes(pic->fmt, pic->size);
	if (bytes == 0 || offset > data_size || bytes > data_size - offset)
		return 0;
	pic->src = data + offset;
	return 1;
}

float dqs_calc_flattop_weight(xyf_t pif, xyi_t i, xyf_t knee, xyf_t slope, xyf_t radius)
{
	float wx = slope.x * (fmaxf(fabsf(pif.x - i.x), knee.x) - radius.x);
	float wy = slope.y * (fmaxf(fabsf(pif.y - i.y), knee.y) - radius.y);
	return wx * wy;
}

void dqs_image_filter_flattop(const uint8 *src, xyi_t size, int fmt, xyi_t last, xyf_t pif, xyf_t radius, xyf_t slope, xyf_t knee, float *out)
{
	out[0] = out[1] = out[2] = out[3] = 0.f;
	// 16-bit linear pictures (3) too: a blit of a raster that has only that
	// plane queues it, and the kernel draws it
	if (fmt != 0 && fmt != 1 && fmt != 2 && fmt != 3 && fmt != 10)
		return;
	if (!(pif.x + radius.x >= 0.f && pif.x - radius.x <= last.x && pif.y + radius.y >= 0.f && pif.y - radius.y <= last.y))
		return;	// also for NaN positions
	const int i0 = (int) fmaxf(0.f, ceilf(pif.x - radius.x)), i1 = (int) fminf((float) last.x, floorf(pif.x + radius.x));
	const int j0 = (int) fmaxf(0.f, ceilf(pif.y - radius.y)), j1 = (int) fminf((float) last.y, floorf(pif.y + radius.y));
	float px[4];
	for (int j = j0; j <= j1; j++)
	{
		float wy = slope.y * (fmaxf(fabsf(pif.y - j), knee.y) - radius.y);
		for (int i = i0; i <= i1; i++)
		{
			float wgt = wy * slope.x * (fmaxf(fabsf(pif.x - i), knee.x) - radius.x);
			dqs_read_pixel(src, fmt, size, i, j, px);
			for (int c = 0; c < 4; c++)
				out[c] += px[c] * wgt;
		}
	}
}

// The flat-top filter's knee for a footprint radius: 0.5 - |fmod(radius, 1) - 0.5|
static inline float flattop_knee(float radius) { return 0.5f - fabsf(fmodf(radius, 1.f) - 0.5f); }

// Flat-top blit, unrotated (rot 0: pscale words 4, 5, pos 6, 7, format 8,
// slopes 9, 10) or rotated (rot 1: pscale word 4 for both axes, pos 5, 6,
// format 7, slope 8, then cos and -sin of the angle in 9, 10)
static void dqs_render_blit_flattop(const int32 *lei, float *block, int side, int plane, double x0, double y0, const uint8 *data, size_t data_size, int rot)
{
	dqs_picture_t pic;
	if (!dqs_blit_source(lei, rot ? 7 : 8, data, data_size, &pic))
		return;
	const float *le = (const float *) lei;
	const xyf_t ps = rot ? xyf(le[4], le[4]) : xyf(le[4], le[5]);
	const xyf_t pos = rot ? xyf(le[5], le[6]) : xyf(le[6], le[7]);
	const xyf_t slope = rot ? xyf(le[8], le[8]) : xyf(le[9], le[10]);
	const float c = rot ? le[9] : 1.f, s = rot ? le[10] : 0.f;
	// The footprint of |pscale|: a picture drawn mirrored has a negative
	// scale, and its footprint is as wide as the unmirrored picture's (with
	// max(1, pscale) a minified mirrored picture would be sampled as if it
	// were magnified)
	const xyf_t radius = xyf(fmaxf(1.f, fabsf(ps.x)), fmaxf(1.f, fabsf(ps.y)));
	const xyf_t knee = xyf(flattop_knee(radius.x), flattop_knee(radius.y));
	const xyi_t last = xyi(pic.size.x - 1, pic.size.y - 1);
	for (int y = 0; y < side; y++)
	{
		const float qy = ((float) (y0 + y) + pos.y) * ps.y;
		if (!rot && !(qy + radius.y >= 0.f && qy - radius.y <= last.y))
			continue;
		for (int x = 0; x < side; x++)
		{
			const float qx = ((float) (x0 + x) + pos.x) * ps.x;
			xyf_t pif = rot ? xyf(qx * c - qy * s, qx * s + qy * c) : xyf(qx, qy);
			float sum[4];
			dqs_image_filter_flattop(pic.src, pic.size, pic.fmt, last, pif, radius, slope, knee, sum);
			for (int ch = 0; ch < 4; ch++)
				block[ch * plane + y * side + x] += sum[ch];
		}
	}
}

void dqsb_blit_sprite_flattop(const int32 *lei, float *block, int side, int plane, double x0, double y0, const uint8 *data, size_t data_size)
{
	dqs_render_blit_flattop(lei, block, side, plane, x0, y0, data, data_size, 0);
}

// The weight of the nearest source pixel i0 = floor(pif) on one axis: 1 over
// the part of its square that lies more than half a screen pixel inside it,
// falling linearly to 0 over the screen pixel that straddles its edge with
// i0 + 1; pscale is source pixels per screen pixel
static inline float aa_nearest_weight(float pif, float i0, float pscale)
{
	return fminf(fmaxf((0.5f - fabsf(pif - i0)) / pscale + 0.5f, 0.f), 1.f);
}

// Antialiased-nearest blit of a magnified picture: each screen pixel takes
// its nearest source pixel, and the pixels on the border between two source
// pixels mix them by how much of the screen pixel each covers. Source pixels
// outside the picture count as black, so the picture's own edges are soft too.
// Unrotated (rot 0: pscale words 4, 5, pos 6, 7, format 8) or rotated (rot 1:
// pscale word 4, pos 5, 6, format 7, cos and -sin of the angle 8, 9).
static void dqs_render_blit_aanearest(const int32 *lei, float *block, int side, double x0, double y0, const uint8 *data, size_t data_size, int rot)
{
	dqs_picture_t pic;
	const float *le = (const float *) lei;
	const xyf_t ps = rot ? xyf(le[4], le[4]) : xyf(le[4], le[5]);
	const xyf_t pos = rot ? xyf(le[5], le[6]) : xyf(le[6], le[7]);
	const float c = rot ? le[8] : 1.f, s = rot ? le[9] : 0.f;
	if (!dqs_blit_source(lei, rot ? 7 : 8, data, data_size, &pic) || !(ps.x > 0.f && ps.y > 0.f && std::isfinite(ps.x) && std::isfinite(ps.y)))
		return;
	const int w = pic.size.x, h = pic.size.y;
	const int plane = side * side;
	auto pixel = [&](int i, int j, float *out)
	{
		if (i < 0 || j < 0 || i >= w || j >= h)
			out[0] = out[1] = out[2] = out[3] = 0.f;
		else
			dqs_read_pixel(pic.src, pic.fmt, pic.size, i, j, out);
	};
	for (int y = 0; y < side; y++)
	{
		const float qy = ((float) (y0 + y) + pos.y) * ps.y;
		if (!rot && !(qy >= -1.f && qy < (float) h))
			continue;	// rows j0 and j0 + 1 both outside the picture
		for (int x = 0; x < side; x++)
		{
			const float qx = ((float) (x0 + x) + pos.x) * ps.x;
			const float pifx = rot ? qx * c - qy * s : qx, pify = rot ? qx * s + qy * c : qy;
			if (!(pifx >= -1.f && pifx < (float) w && pify >= -1.f && pify < (float) h))
				continue;
			float fi0 = floorf(pifx), wx = aa_nearest_weight(pifx, fi0, ps.x);
			float fj0 = floorf(pify), wy = aa_nearest_weight(pify, fj0, ps.y);
			int i0 = (int) fi0, j0 = (int) fj0;
			float sum[4], px[4], wxy = wx * wy;
			pixel(i0, j0, px);
			for (int ch = 0; ch < 4; ch++)
				sum[ch] = px[ch] * wxy;
			if (wxy < 1.f)
			{
				const struct { int di, dj; float wgt; } n[3] = {
					{0, 1, wx * (1.f - wy)}, {1, 0, (1.f - wx) * wy}, {1, 1, (1.f - wx) * (1.f - wy)},
				};
				for (auto &k : n)
				{
					pixel(i0 + k.di, j0 + k.dj, px);
					for (int ch = 0; ch < 4; ch++)
						sum[ch] += px[ch] * k.wgt;
				}
			}
			for (int ch = 0; ch < 4; ch++)
				block[ch * plane + y * side + x] += sum[ch];
		}
	}
}

// Triangle (3 corners) or tetragon (4): words 0 inverse radius, 1-3 the
// colour, then the corners. The weight is the direct polygon's, max(-S, 0)
// of the edge sum, so that both draw corners that go clockwise on screen.
static void dqs_render_polygon(const float *le, float *block, int side, double x0, double y0, int count)
{
	const float ir = le[0];
	const int plane = side * side;
	xy_t q[4];
	for (int y = 0; y < side; y++)
	{
		const float py = (float) (y0 + y);
		for (int x = 0; x < side; x++)
		{
			const float px = (float) (x0 + x);
			for (int i = 0; i < count; i++)
				q[i] = xy((le[4 + 2 * i] - px) * ir, (le[5 + 2 * i] - py) * ir);
			// The other turning sense draws nothing, rather than taking light away
			const float v = fmaxf(-calc_polygon_pixel_weight(q, count), 0.f);
			const int k = y * side + x;
			block[k] += v * le[1];
			block[plane + k] += v * le[2];
			block[2 * plane + k] += v * le[3];
			block[3 * plane + k] += v;
		}
	}
}
// Effects on what the block holds so far (the current bracket's content)
static void dqs_effect(int type, const float *le, float *block, int plane)
{
	const int n = 4 * plane;
	switch (type)
	{
		case DQT_GAIN:
			for (int i = 0; i < n; i++)
				block[i] *= le[0];
			break;
		case DQT_GAIN_PARAB:
			for (int i = 0; i < n; i++)
				block[i] = 1.f - powf(1.f - fminf(block[i], 1.f), le[0]);
			break;
		case DQT_CLIP:
			for (int i = 0; i < n; i++)
				block[i] = fminf(block[i], le[0]);
			break;
		case DQT_CLAMP:
			for (int i = 0; i < n; i++)
				block[i] = fminf(fmaxf(block[i], 0.f), 1.f);
			break;
		case DQT_COL_MATRIX:
			// m[3k + j] weighs input channel k in output channel j; alpha stays
			for (int i = 0; i < plane; i++)
			{
				float r = block[i], g = block[plane + i], b = block[2 * plane + i];
				for (int j = 0; j < 3; j++)
					block[j * plane + i] = le[j] * r + le[3 + j] * g + le[6 + j] * b;
			}
			break;
		case DQT_LUMA_COMPRESS:
		{
			// Raises the lightness (L*) of the pixel's luminance by that of the
			// level, then rescales so that white maps to white; a level of 0
			// leaves the pixel as it is
			const double level = le[0], P = linear_to_Lab_L(level);
			const double w1 = Lab_L_to_linear(1. + P) - level;
			if (!(w1 != 0.) || !std::isfinite(w1))
				break;
			for (int i = 0; i < plane; i++)
			{
				double g0 = 0.16 * block[i] + 0.73 * block[plane + i] + 0.11 * block[2 * plane + i];
				if (g0 == 0.)
					continue;
				double g1 = Lab_L_to_linear(linear_to_Lab_L(g0) + P) - level;
				float k = (float) ((g1 / g0) / w1);
				for (int c = 0; c < 4; c++)
					block[c * plane + i] *= k;
			}
			break;
		}
	}
}

// Composites a bracket's content (block) over the colour pushed at its open
// (below) by a dq_blend mode; the result is left in block
static void dqs_bracket_close(float *block, const float *below, int plane, int mode)
{
	const int n = 4 * plane;
	switch (mode)
	{
		case DQB_SUB:
			for (int i = 0; i < n; i++)
				block[i] = below[i] - block[i];
			break;
		case DQB_MUL:
			for (int i = 0; i < n; i++)
				block[i] = below[i] * block[i];
			break;
		case DQB_DIV:
			for (int i = 0; i < n; i++)
				block[i] = below[i] / block[i];
			break;
		case DQB_BLEND:
			// By the content's alpha: its own alpha plane is blended last, so
			// that the colour planes read it unchanged
			for (int c = 0; c < 4; c++)
				for (int i = 0; i < plane; i++)
				{
					float a = block[3 * plane + i];
					block[c * plane + i] = block[c * plane + i] * a + below[c * plane + i] * (1.f - a);
				}
			break;
		case DQB_SOLID:
			break;	// the content replaces what was below
		default:	// DQB_ADD, and a mode unknown to this renderer
			for (int i = 0; i < n; i++)
				block[i] += below[i];
			break;
	}
}

void dqs_render_sector(float *block, int sector_size, const int32 *queue, const int32 *list, const uint8 *data, size_t data_size, double x0, double y0)
{
	const int side = 1 << sector_size, plane = side * side;
	const size_t block_floats = 4 * (size_t) plane;
	memset(block, 0, block_floats * sizeof(float));
	// Every type the OpenCL kernel draws but its test pattern is drawn here
	// too, brackets and
	// effects included, rather than only the plain shapes and flat-top
	// blits: a renderer that left the others out would show frames without
	// their discs, polygons, rotated and nearest blits, clip brackets and
	// blended outlines (the drawn cursor's), where the kernel and direct
	// drawing show them. A queue of only a bracket and an effect still
	// renders as if neither were there, as its content is empty.
	// Brackets open deeper than the stack holds are not isolated: their
	// content adds into the enclosing bracket and their close does nothing
	int depth = 0;
	int n = list[0];
	for (int k = 1; k <= n; k++)
	{
		int qi = list[k];
		const int32 *lei = &queue[qi + 1];
		const float *le = (const float *) lei;
		switch (queue[qi])
		{
			case DQT_BRACKET_OPEN:
				if (depth < DQS_BRACKET_LEVELS)
				{
					float *below = block + (1 + depth) * block_floats;
					memcpy(below, block, block_floats * sizeof(float));
					memset(block, 0, block_floats * sizeof(float));
				}
				depth++;
				break;
			case DQT_BRACKET_CLOSE:
				if (depth == 0)
					break;	// a close without its open leaves the pixels alone
				depth--;
				if (depth < DQS_BRACKET_LEVELS)
					dqs_bracket_close(block, block + (1 + depth) * block_floats, plane, lei[0]);
				break;
			case DQT_LINE_THIN_ADD:	dqsb_draw_line_thin_add(le, block, side, plane, x0, y0);	break;
			case DQT_POINT_ADD:	dqsb_draw_point_add(le, block, side, plane, x0, y0);	break;
			case DQT_RECT_FULL:	dqsb_draw_rect_full_add(le, block, side, plane, x0, y0);	break;
			case DQT_RECT_BLACK:	dqsb_draw_black_rect(le, block, side, plane, x0, y0);	break;
			case DQT_RECT_BLACK_INV:	dqs_render_rect(le, block, side, plane, x0, y0, DQS_RECT_BLACK_INV);	break;
			case DQT_PLAIN_FILL:	dqsb_draw_plain_fill_add(le, block, side, plane, x0, y0);	break;
			case DQT_GAIN: case DQT_GAIN_PARAB: case DQT_LUMA_COMPRESS: case DQT_COL_MATRIX: case DQT_CLIP: case DQT_CLAMP:
				dqs_effect(queue[qi], le, block, plane);
				break;
			case DQT_CIRCLE_FULL:	dqs_render_circle(le, block, side, x0, y0, 0);	break;
			case DQT_CIRCLE_HOLLOW:	dqs_render_circle(le, block, side, x0, y0, 1);	break;
			case DQT_TRIANGLE:	dqs_render_polygon(le, block, side, x0, y0, 3);	break;
			case DQT_TETRAGON:	dqs_render_polygon(le, block, side, x0, y0, 4);	break;
			case DQT_BLIT_FLATTOP:	dqsb_blit_sprite_flattop(lei, block, side, plane, x0, y0, data, data_size);	break;
			case DQT_BLIT_FLATTOP_ROT:	dqs_render_blit_flattop(lei, block, side, plane, x0, y0, data, data_size, 1);	break;
			case DQT_BLIT_AANEAREST:	dqs_render_blit_aanearest(lei, block, side, x0, y0, data, data_size, 0);	break;
			case DQT_BLIT_AANEAREST_ROT:	dqs_render_blit_aanearest(lei, block, side, x0, y0, data, data_size, 1);	break;
			default:		break;	// the test pattern and unknown types
		}
	}
	// An unclosed bracket is closed by addition, as if its close had been lost
	while (depth > 0)
	{
		depth--;
		if (depth < DQS_BRACKET_LEVELS)
			dqs_bracket_close(block, block + (1 + depth) * block_floats, plane, DQB_ADD);
	}
}

void dqs_block_to_srgb(uint32 *dst, const float *block, int pitch, int order, xyi_t size, int sector_size, int plane)
{
	const int side = 1 << sector_size;
	const __m128 k255 = _mm_set1_ps(255.f);
	for (int y = 0; y < size.y; y++)
		for (int x = 0; x < size.x; x++)
		{
			int i = y * side + x;
			__m128 v = _mm_setr_ps(block[i], block[plane + i], block[2 * plane + i], block[3 * plane + i]);
			// NaN counts as 0 rather than as the sRGB curve's NaN lane value of 1
			v = _mm_and_ps(v, _mm_cmpord_ps(v, v));
			__m128 s = _mm_frgb_to_srgb(_mm_min_ps(_mm_max_ps(v, _mm_setzero_ps()), _mm_set1_ps(1.f)));
			alignas(16) int32 c[4];
			_mm_store_si128((__m128i *) c, _mm_cvtps_epi32(_mm_mul_ps(s, k255)));	// rounds to nearest
			const uint8 r = (uint8) c[0], g = (uint8) c[1], b = (uint8) c[2], a = (uint8) c[3];
			uint8 p[4] = {a, g, b, r};	// orders 0, 1 and any other
			if (order == 2)
				p[0] = b, p[1] = g, p[2] = r, p[3] = a;
			else if (order == 3)
				p[0] = a, p[1] = r, p[2] = g, p[3] = b;
			memcpy(&dst[(size_t) y * pitch + x], p, 4);
		}
}

static void dqs_render_frame(dqs_data_t *d)
{
	const int side = 1 << d->sector_size;
	const int cols = (d->size.x + side - 1) / side, rows = (d->size.y + side - 1) / side;
	for (int r = d->first_row; r < rows; r += d->row_step)
		for (int c = 0; c < cols; c++)
		{
			int x0 = c * side, y0 = r * side;
			xyi_t vis = xyi(d->size.x - x0 < side ? d->size.x - x0 : side, d->size.y - y0 < side ? d->size.y - y0 : side);
			uint32 *dst = &d->pixels[(size_t) y0 * d->pitch + x0];
			int s = r * d->sector_w + c;
			int k = c < d->sector_w && s < d->sector_total ? d->sector_pos[s] : -1;
			if (k < 0)
			{
				for (int y = 0; y < vis.y; y++)
					memset(&dst[(size_t) y * d->pitch], 0, vis.x * sizeof(uint32));
				continue;
			}
			dqs_render_sector(d->block, d->sector_size, d->queue, &d->entry_list[k], d->data, d->data_size, x0, y0);
			dqs_block_to_srgb(dst, d->block, d->pitch, d->order, vis, d->sector_size, side * side);
		}
}

static void *drawq_soft_thread(void *arg)
{
	dqs_data_t *d = (dqs_data_t *) arg;
	thread_set_high_priority();	// may be refused without the right to; then it runs at normal priority
	for (;;)
	{
		ks_sem_wait(&d->start);
		if (d->running.load() == 0)
			break;
		if (d->first_row == 0)
			d->render_start = get_time_hr();
		if (d->pixels && d->block)
			dqs_render_frame(d);
		d->render_end = get_time_hr();
		ks_sem_post(&d->done);
	}
	return NULL;
}

// Copies count elements of src into *dst, growing it by ratio; 0 when that failed
static int copy_grow(void **dst, size_t *as, const void *src, size_t count, size_t elem, double ratio)
{
	*as = alloc_enough2(dst, count ? count : 1, *as, elem, ratio);
	if (*as < count)
		return 0;
	if (count)
		memcpy(*dst, src, count * elem);
	return 1;
}

void drawq_soft_run()
{
	if (fb->drawq_data == NULL)
		return;
	if (dqs_data == NULL)
	{
		dqs_data_t *d = (dqs_data_t *) wrcalloc(1, sizeof(dqs_data_t));
		if (d == NULL)
			return;
		d->running = 1;
		d->row_step = 1;
		ks_sem_init(&d->start, 0);
		ks_sem_init(&d->done, 0);
		if (ks_thread_create(&d->thread, drawq_soft_thread, d) == 0)
		{
			wrfprintf(stderr, "drawq_soft_run(): couldn't start the renderer thread\n");
			ks_sem_destroy(&d->start);
			ks_sem_destroy(&d->done);
			free(d);
			return;
		}
		dqs_data = d;
	}
	dqs_data_t *d = dqs_data;
	if (d->pending)
		drawq_soft_finish();	// one frame at a time

	// The block follows the sector size, which drawq_alloc may change
	if (d->block == NULL || d->sector_size != fb->sector_size)
	{
		free(d->block);
		d->block = (float *) aligned_alloc(16, DQS_BLOCK_COUNT * 4 * sizeof(float) << (2 * fb->sector_size));
		if (d->block == NULL)
			wrfprintf(stderr, "drawq_soft_run(): couldn't allocate the render blocks for sectors of %d pixels\n", 1 << fb->sector_size);
	}

	uint32 *pixels = NULL;
	int pitch = 0;
	if (fb->texture)
	{
		void *p = NULL;
		if (fb->texture_locked == 0 && SDL_LockTexture(fb->texture, NULL, &p, &pitch) == 0)
		{
			fb->texture_locked = 1;
			fb->r.srgb = (srgb_t *) p;
			fb->srgb_pitch = pitch;
		}
	}
	pixels = (uint32 *) fb->r.srgb;
	pitch = fb->srgb_pitch ? fb->srgb_pitch / 4 : fb->w;

	int ok = copy_grow((void **) &d->data, &d->data_as, fb->data_cl_host, fb->data_cl_host ? fb->data_cl_size : 0, 1, 1.)
		&& copy_grow((void **) &d->queue, &d->queue_as, fb->drawq_data, fb->drawq_data[0], sizeof(int32), 1.5)
		&& copy_grow((void **) &d->sector_pos, &d->sector_pos_as, fb->sector_pos, fb->sector_total, sizeof(int32), 1.5)
		&& copy_grow((void **) &d->entry_list, &d->entry_list_as, fb->entry_list, fb->entry_list_end, sizeof(int32), 1.5);
	if (!ok || pixels == NULL || d->block == NULL)
		return;	// growth failures were reported; the frame is not rendered

	d->data_size = fb->data_cl_host ? fb->data_cl_size : 0;
	d->sector_size = fb->sector_size;
	d->sector_w = fb->sector_w;
	d->sector_total = fb->sector_total;
	d->pixels = pixels;
	d->size = xyi(fb->w, fb->h);
	d->order = fb->srgb_order;
	d->pitch = pitch;

	d->timing = frame_timing_back(0);
	d->timing_ring = fb->timing;
	frame_timing_stamp(FT_DATA_UPLOADED);
	d->pending = 1;
	ks_sem_post(&d->start);
	frame_timing_stamp(FT_QUEUE_SUBMITTED);
}

void drawq_soft_finish()
{
	dqs_data_t *d = dqs_data;
	if (d == NULL || d->pending == 0)
		return;
	ks_sem_wait(&d->done);
	d->pending = 0;
	if (d->timing && d->timing_ring == fb->timing)
	{
		d->timing->t[FT_RENDER_START] = d->render_start;
		d->timing->t[FT_RENDER_END] = d->render_end;
	}
	d->timing = NULL;
}

void drawq_soft_quit()
{
	dqs_data_t *d = dqs_data;
	if (d == NULL)
		return;
	drawq_soft_finish();
	d->running = 0;
	ks_sem_post(&d->start);
	ks_thread_join_and_null(&d->thread);
	// The record and its copies go once the thread is joined, rather than
	// living to the end of the process: nothing reads them after, a later
	// drawq_soft_run makes them anew, and the leak checker of the tests
	// would report them
	ks_sem_destroy(&d->start);
	ks_sem_destroy(&d->done);
	free(d->data);
	free(d->queue);
	free(d->sector_pos);
	free(d->entry_list);
	free(d->block);
	free(d);
	dqs_data = NULL;
}
