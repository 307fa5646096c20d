#include "support/graphics/drawqueue/drawqueue_soft.h"
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <emmintrin.h>
#include <SDL2/SDL.h>
#include "app/util.h"
#include "support/memory/alloc.h"
#include "support/general/threading.h"
#include "support/general/time.h"
#include "support/approximations/simd.h"
#include "support/graphics/framebuffer.h"
#include "support/graphics/drawqueue.h"
#include "support/graphics/srgb.h"
#include "support/graphics/screen.h"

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
	float *block;			// 4 planes of side x side floats
	int first_row, row_step;
	frame_timing_t *timing;
};

static dqs_data_t *dqs_data = NULL;

static inline __m128 erfr4(__m128 x) { return _mm_erfr_d1_ps(x); }
static inline __m128 gauss4(__m128 x) { return _mm_gaussian_d1_ps(x); }
static inline float erfr1(float x) { return _mm_cvtss_f32(_mm_erfr_d1_ps(_mm_set1_ps(x))); }
static inline float gauss1(float x) { return _mm_cvtss_f32(_mm_gaussian_d1_ps(_mm_set1_ps(x))); }

static inline void add4(float *plane, int i, __m128 v) { _mm_storeu_ps(&plane[i], _mm_add_ps(_mm_loadu_ps(&plane[i]), v)); }

// x coordinates of four neighbouring block pixels
static inline __m128 px4(double x0, int x) { return _mm_add_ps(_mm_set1_ps((float) (x0 + x)), _mm_setr_ps(0.f, 1.f, 2.f, 3.f)); }

static void dqs_render_line(const float *le, float *block, int side, double x0, double y0)
{
	const float r1x = le[0], r1y = le[1], r2x = le[2], costh = le[3], sinth = le[4];
	const __m128 sat = _mm_set1_ps(DQS_SAT), nsat = _mm_set1_ps(-DQS_SAT), absmask = _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF));
	const int plane = side * side;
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
			__m128 v = _mm_and_ps(in, _mm_mul_ps(gauss4(e), _mm_sub_ps(erfr4(a), erfr4(b))));
			int i = y * side + x;
			add4(block, i, _mm_mul_ps(v, _mm_set1_ps(le[5])));
			add4(block + plane, i, _mm_mul_ps(v, _mm_set1_ps(le[6])));
			add4(block + 2 * plane, i, _mm_mul_ps(v, _mm_set1_ps(le[7])));
			add4(block + 3 * plane, i, _mm_mul_ps(v, _mm_set1_ps(le[8])));
		}
	}
}

static void dqs_render_point(const float *le, float *block, int side, double x0, double y0)
{
	const float cx = le[0], cy = le[1], ir = le[2];
	const __m128 sat = _mm_set1_ps(DQS_SAT);
	const int plane = side * side;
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

// Rectangle (black = 0) or black rectangle (black = 1, intensity le[5])
static void dqs_render_rect(const float *le, float *block, int side, double x0, double y0, int black)
{
	const float bx0 = le[0], by0 = le[1], bx1 = le[2], by1 = le[3], ir = le[4];
	const __m128 sat = _mm_set1_ps(DQS_SAT), nsat = _mm_set1_ps(-DQS_SAT);
	const int plane = side * side;
	for (int y = 0; y < side; y++)
	{
		float py = (float) (y0 + y), ay = (py - by0) * ir, by = (py - by1) * ir;
		if (!(ay > -DQS_SAT && by < DQS_SAT))
			continue;
		float wy = box_weight1(ay, by);
		for (int x = 0; x < side; x += 4)
		{
			__m128 px = px4(x0, x);
			__m128 a = _mm_mul_ps(_mm_sub_ps(px, _mm_set1_ps(bx0)), _mm_set1_ps(ir));
			__m128 b = _mm_mul_ps(_mm_sub_ps(px, _mm_set1_ps(bx1)), _mm_set1_ps(ir));
			__m128 in = _mm_and_ps(_mm_cmpgt_ps(a, nsat), _mm_cmplt_ps(b, sat));
			if (_mm_movemask_ps(in) == 0)
				continue;
			__m128 wa = _mm_min_ps(erfr4(a), _mm_set1_ps(1.f));
			__m128 wb = _mm_max_ps(erfr4(b), _mm_setzero_ps());
			if (_mm_movemask_ps(_mm_cmplt_ps(a, sat)) == 0)
				wa = _mm_set1_ps(1.f);
			if (_mm_movemask_ps(_mm_cmpgt_ps(b, nsat)) == 0)
				wb = _mm_setzero_ps();
			__m128 w = _mm_and_ps(in, _mm_mul_ps(_mm_sub_ps(wa, wb), _mm_set1_ps(wy)));
			int i = y * side + x;
			if (black)
			{
				__m128 k = _mm_sub_ps(_mm_set1_ps(1.f), _mm_mul_ps(w, _mm_set1_ps(le[5])));
				for (int c = 0; c < 4; c++)
					_mm_storeu_ps(&block[c * plane + i], _mm_mul_ps(_mm_loadu_ps(&block[c * plane + i]), k));
			}
			else
			{
				add4(block, i, _mm_mul_ps(w, _mm_set1_ps(le[5])));
				add4(block + plane, i, _mm_mul_ps(w, _mm_set1_ps(le[6])));
				add4(block + 2 * plane, i, _mm_mul_ps(w, _mm_set1_ps(le[7])));
				add4(block + 3 * plane, i, w);
			}
		}
	}
}

static void dqs_render_fill(const float *le, float *block, int side)
{
	const int plane = side * side;
	const __m128 c[4] = {_mm_set1_ps(le[0]), _mm_set1_ps(le[1]), _mm_set1_ps(le[2]), _mm_set1_ps(1.f)};
	for (int ch = 0; ch < 4; ch++)
		for (int i = 0; i < plane; i += 4)
			add4(block + ch * plane, i, c[ch]);
}

// One source pixel of a blit in linear light; formats 0 frgb, 1 square-root, 2 sRGB
static inline void dqs_read_pixel(const uint8 *src, int fmt, size_t index, float *out)
{
	static const float *s8 = get_lut_slrgb().flut;
	if (fmt == 0)
		memcpy(out, src + index * 16, 16);
	else
	{
		uint32 v;
		memcpy(&v, src + index * 4, 4);
		if (fmt == 1)
		{
			float r = (float) (v & 1023), g = (float) ((v >> 10) & 4095), b = (float) (v >> 22);
			out[0] = r * r * (1.f / (1023.f * 1023.f));
			out[1] = g * g * (1.f / (4092.f * 4092.f));
			out[2] = b * b * (1.f / (1023.f * 1023.f));
		}
		else
		{
			out[0] = s8[v & 255];
			out[1] = s8[(v >> 8) & 255];
			out[2] = s8[(v >> 16) & 255];
		}
		out[3] = 1.f;
	}
}

static void dqs_render_blit_flattop(const int32 *lei, float *block, int side, double x0, double y0, const uint8 *data, size_t data_size)
{
	const float *le = (const float *) lei;
	uint64 offset = (uint64) (uint32) lei[0] | (uint64) (uint32) lei[1] << 32;
	int w = lei[2], h = lei[3], fmt = lei[8];
	if (w <= 0 || h <= 0 || (fmt != 0 && fmt != 1 && fmt != 2))
		return;
	size_t bytes = (size_t) w * h * (fmt == 0 ? 16 : 4);
	if (offset > data_size || bytes > data_size - offset)
		return;	// an entry that points outside the copied data draws nothing
	const uint8 *src = data + offset;
	const float psx = le[4], psy = le[5], posx = le[6], posy = le[7], slx = le[9], sly = le[10];
	const float rx = fmaxf(1.f, fabsf(psx)), ry = fmaxf(1.f, fabsf(psy));
	const float kx = 0.5f - fabsf(fmodf(rx, 1.f) - 0.5f), ky = 0.5f - fabsf(fmodf(ry, 1.f) - 0.5f);
	const int plane = side * side;
	for (int y = 0; y < side; y++)
	{
		float pify = ((float) (y0 + y) + posy) * psy;
		int j0 = (int) fmaxf(0.f, ceilf(pify - ry)), j1 = (int) fminf(h - 1.f, floorf(pify + ry));
		if (!(pify + ry >= 0.f && pify - ry <= h - 1.f) || j0 > j1)
			continue;
		for (int x = 0; x < side; x++)
		{
			float pifx = ((float) (x0 + x) + posx) * psx;
			if (!(pifx + rx >= 0.f && pifx - rx <= w - 1.f))
				continue;
			int i0 = (int) fmaxf(0.f, ceilf(pifx - rx)), i1 = (int) fminf(w - 1.f, floorf(pifx + rx));
			float sum[4] = {0.f, 0.f, 0.f, 0.f}, px[4];
			for (int j = j0; j <= j1; j++)
			{
				float wy = sly * (fmaxf(fabsf(pify - j), ky) - ry);
				for (int i = i0; i <= i1; i++)
				{
					float wgt = wy * slx * (fmaxf(fabsf(pifx - i), kx) - rx);
					dqs_read_pixel(src, fmt, (size_t) j * w + i, px);
					for (int c = 0; c < 4; c++)
						sum[c] += px[c] * wgt;
				}
			}
			for (int c = 0; c < 4; c++)
				block[c * plane + y * side + x] += sum[c];
		}
	}
}

void dqs_render_sector(float *block, int sector_size, const int32 *queue, const int32 *list, const uint8 *data, size_t data_size, double x0, double y0)
{
	const int side = 1 << sector_size;
	memset(block, 0, 4 * sizeof(float) * side * side);
	int n = list[0];
	for (int k = 1; k <= n; k++)
	{
		int qi = list[k];
		const int32 *lei = &queue[qi + 1];
		const float *le = (const float *) lei;
		switch (queue[qi])
		{
			case DQT_LINE_THIN_ADD:	dqs_render_line(le, block, side, x0, y0);	break;
			case DQT_POINT_ADD:	dqs_render_point(le, block, side, x0, y0);	break;
			case DQT_RECT_FULL:	dqs_render_rect(le, block, side, x0, y0, 0);	break;
			case DQT_RECT_BLACK:	dqs_render_rect(le, block, side, x0, y0, 1);	break;
			case DQT_PLAIN_FILL:	dqs_render_fill(le, block, side);		break;
			case DQT_BLIT_FLATTOP:	dqs_render_blit_flattop(lei, block, side, x0, y0, data, data_size);	break;
			default:		break;	// brackets, effects and the other shapes have no CPU renderer
		}
	}
}

void dqs_block_to_srgb(uint32 *dst, const float *block, int pitch, int order, xyi_t size, int sector_size)
{
	const int side = 1 << sector_size, plane = side * side;
	const __m128 k255 = _mm_set1_ps(255.f);
	for (int y = 0; y < size.y; y++)
		for (int x = 0; x < size.x; x++)
		{
			int i = y * side + x;
			__m128 v = _mm_setr_ps(block[i], block[plane + i], block[2 * plane + i], block[3 * plane + i]);
			// NaN counts as 0 rather than as the sRGB curve's NaN lane value of 1
			v = _mm_and_ps(v, _mm_cmpord_ps(v, v));
			__m128 s = _mm_frgb_to_srgb(_mm_min_ps(_mm_max_ps(v, _mm_setzero_ps()), _mm_set1_ps(1.f)));
			__m128i b = _mm_cvtps_epi32(_mm_mul_ps(s, k255));	// rounds to nearest
			alignas(16) int32 c[4];
			_mm_store_si128((__m128i *) c, b);
			srgb_t p = {(uint8) c[0], (uint8) c[1], (uint8) c[2], (uint8) c[3]};
			p = srgb_change_order_pixel(p, order);
			memcpy(&dst[(size_t) y * pitch + x], &p, 4);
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
			dqs_block_to_srgb(dst, d->block, d->pitch, d->order, vis, d->sector_size);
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
		if (d->pixels && d->block)
			dqs_render_frame(d);
		if (d->timing && d->first_row == 0)
			d->timing->dq_done = get_time_hr();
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
		d->block = (float *) aligned_alloc(16, 4 * sizeof(float) << (2 * fb->sector_size));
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
	d->timing = &fb->timing[fb->timing_index % FRAME_TIMING_COUNT];
	d->pixels = pixels;
	d->size = xyi(fb->w, fb->h);
	d->order = fb->srgb_order;
	d->pitch = pitch;

	d->pending = 1;
	ks_sem_post(&d->start);
}

void drawq_soft_finish()
{
	dqs_data_t *d = dqs_data;
	if (d == NULL || d->pending == 0)
		return;
	ks_sem_wait(&d->done);
	d->pending = 0;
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
