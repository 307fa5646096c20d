// painting.cpp: spray dabs, their strokes and the paint queue.
#include "app/graphics/painting.h"
#include "app/graphics/tools.h"
#include "app/graphics/image_state.h"
#include "app/sound/sound_state.h"
#include "app/sound/sound_blocks.h"
#include "app/graphics/image_flags.h"
#include "app/graphics/resize_float.h"
#include "app/shell_seam.h"
#include "support/general/wrappers.h"
#include "support/general/threading.h"
#include "support/math/cpu_functions.h"
#include <cmath>
#include <emmintrin.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// A coordinate range [lo, hi] of pixels clipped to 0 .. n-1: from max(0, trunc(lo))
// while <= hi. Returns 0 when empty (also for values that aren't finite).
static int pixel_range(double lo, double hi, int n, int *first, int *last)
{
	if (!(lo <= hi) || !std::isfinite(lo) || !std::isfinite(hi) || hi < 0. || n <= 0)
		return 0;
	double f = lo < 0. ? 0. : trunc(lo);
	double l = floor(hi);
	if (l > n - 1)
		l = n - 1;
	if (f > l)
		return 0;
	*first = (int) f;
	*last = (int) l;
	return 1;
}

//==== One dab ====

// Marks the synthesis blocks a dab of half-width 1.5 rx around xc touches.
// Blocks overlap by half, so block i covers columns i*bw/2 .. i*bw/2 + bw - 1.
static void mark_dab_blocks(sound_state_t *s, float xc, float rx)
{
	if (s->block_status == NULL || s->block_w <= 0 || s->block_count <= 0)
		return;
	double k = 2. / s->block_w;
	double lo = trunc(((double) xc - 1.5 * rx) * k - 1.), hi = ((double) xc + 1.5 * rx) * k;
	if (!std::isfinite(lo) || !std::isfinite(hi))
		return;
	// only the blocks that exist, however far the dab reaches
	if (lo < 0.)
		lo = 0.;
	if (hi > s->block_count - 1)
		hi = s->block_count - 1;
	for (int i = (int) lo; i <= hi; i++)
		block_mark_redo(s, i);
}

// Smart erase of one column: with q = o / gy, the running minimum of q down the
// column, and r the value that minimum had before its last decrease, each pixel
// is lowered towards the minimum's level by t = (gy gx strength (r - o) + o) / o
// where t < 1. Pixels with no positive original have no level and stay.
static void smart_erase_column(float **data, float **orig, int x, int y0, int y1, const float *gy, float gx, float strength)
{
	float m = 1e30f, r = 1e30f;
	for (int y = y0; y <= y1; y++)
	{
		float q = orig[y][x] / gy[y - y0];
		if (q < m)
		{
			r = m;
			m = q;
		}
	}
	for (int y = y0; y <= y1; y++)
	{
		float o = orig[y][x];
		if (!(o > 0.f))
			continue;
		float t = (gy[y - y0] * gx * strength * (r - o) + o) / o;
		if (t < 1.f)
			data[y][x] *= t;
	}
}

// What a dab does to a pixel v, with g its weight there
enum dab_kind_t {
	DAB_NONE,
	DAB_SCALE_DOWN,		// (1 - g) v: darken, and erase above the bottom layer
	DAB_TOWARD_ONE,		// (1 - g) v + g: white
	DAB_BRIGHTEN,		// (1 + gain g) v
	DAB_BACK_TO_ORIG,	// v + g (o - v): erase of the bottom layer toward its original o
};

// One row of a dab over n pixels: g = sy gx[i] at each. Four pixels at a time,
// each by the same operations in the same order as the one-pixel tail, so the
// pixels are those of a pixel-by-pixel loop to the bit; a dab over an
// hour-long sound shown whole spans ten thousand columns
static void dab_row(dab_kind_t kind, float *row, const float *orow, const float *gx, float sy, int n)
{
	const __m128 one = _mm_set1_ps(1.f), gain = _mm_set1_ps(PAINT_NEW_CLICK_GAIN), s4 = _mm_set1_ps(sy);
	int i = 0;
	for (; i + 4 <= n; i += 4)
	{
		__m128 g = _mm_mul_ps(s4, _mm_loadu_ps(&gx[i])), v = _mm_loadu_ps(&row[i]);
		switch (kind)
		{
		case DAB_SCALE_DOWN: v = _mm_mul_ps(_mm_sub_ps(one, g), v); break;
		case DAB_TOWARD_ONE: v = _mm_add_ps(_mm_mul_ps(_mm_sub_ps(one, g), v), g); break;
		case DAB_BRIGHTEN: v = _mm_mul_ps(_mm_add_ps(one, _mm_mul_ps(gain, g)), v); break;
		case DAB_BACK_TO_ORIG: v = _mm_add_ps(v, _mm_mul_ps(g, _mm_sub_ps(_mm_loadu_ps(&orow[i]), v))); break;
		case DAB_NONE: break;
		}
		_mm_storeu_ps(&row[i], v);
	}
	for (; i < n; i++)
	{
		float g = sy * gx[i], v = row[i];
		switch (kind)
		{
		case DAB_SCALE_DOWN: v = (1.f - g) * v; break;
		case DAB_TOWARD_ONE: v = (1.f - g) * v + g; break;
		case DAB_BRIGHTEN: v = (1.f + PAINT_NEW_CLICK_GAIN * g) * v; break;
		case DAB_BACK_TO_ORIG: v = v + g * (orow[i] - v); break;
		case DAB_NONE: break;
		}
		row[i] = v;
	}
}

void paint_single_point(unsigned char *screen, sound_state_t *s, int erase, int type, float xc, float yc, float rx, float ry, float strength)
{
	(void) screen;
	if (s == NULL)
		return;
	image_state_t *img = s->img;
	layer_t *l = current_pixel_layer(img);
	// A radius of 0 would be scaled below to min_rad with no strength left:
	// it changes no pixel, so it marks no block to render again unchanged.
	// A negative one would leave a negated strength, which darkens by
	// brightening: nothing is painted for either.
	if (l == NULL || !std::isfinite(xc) || !std::isfinite(yc) || !(rx > 0.f) || !(ry > 0.f) || !std::isfinite(strength))
		return;

	// a small dab paints as a min_rad one of proportionally less strength
	if (rx < min_rad)
	{
		strength *= rx / min_rad;
		rx = min_rad;
	}
	if (ry < min_rad)
	{
		strength *= ry / min_rad;
		ry = min_rad;
	}

	mark_dab_blocks(s, xc, rx);

	int w = img->w, h = img->h;
	int uses_orig = erase || type == PAINT_SMART_ERASE;
	if (uses_orig)
	{
		if (l->orig == NULL)
			return;
		w = w < l->orig_w ? w : l->orig_w;
		h = h < l->orig_h ? h : l->orig_h;
	}
	int x0, x1, y0, y1;
	if (!pixel_range((double) xc - rx, (double) xc + rx, w, &x0, &x1) || !pixel_range((double) yc - ry, (double) yc + ry, h, &y0, &y1))
		return;

	image_mark_changed(img, x0, y0, x1, y1);

	// the bell's two factors, by column and by row
	enum { STACK_SPAN = 1024 };
	float gx_stack[STACK_SPAN], gy_stack[STACK_SPAN];
	int nx = x1 - x0 + 1, ny = y1 - y0 + 1;
	float *gx = nx <= STACK_SPAN ? gx_stack : (float *) wrmalloc(nx * sizeof(float));
	float *gy = ny <= STACK_SPAN ? gy_stack : (float *) wrmalloc(ny * sizeof(float));
	for (int x = x0; x <= x1; x++)
		gx[x - x0] = gaussianf(3.f * ((float) x - xc) / rx);
	for (int y = y0; y <= y1; y++)
		gy[y - y0] = gaussianf(3.f * ((float) y - yc) / ry);

	float **data = l->data, **orig = l->orig;
	if (type == PAINT_SMART_ERASE && !erase)
	{
		for (int x = x0; x <= x1; x++)
			smart_erase_column(data, orig, x, y0, y1, gy, gx[x - x0], strength);
	}
	else
	{
		dab_kind_t kind = erase ? (img->current == 0 ? DAB_BACK_TO_ORIG : DAB_SCALE_DOWN) :
			type == PAINT_DARK ? DAB_SCALE_DOWN : type == PAINT_WHITE ? DAB_TOWARD_ONE :
			type == PAINT_BRIGHTEN ? DAB_BRIGHTEN : DAB_NONE;
		if (kind != DAB_NONE)
			for (int y = y0; y <= y1; y++)
				dab_row(kind, &data[y][x0], uses_orig ? &orig[y][x0] : NULL, gx, strength * gy[y - y0], nx);
	}

	if (gx != gx_stack)
		free(gx);
	if (gy != gy_stack)
		free(gy);
}

//==== Dabs with harmonics and stroke segments ====

float harmonic_row(sound_state_t *s, float y, int k)
{
	image_state_t *img = s->img;
	float h1 = (float) img->h - 1.f, B = s->logbase;
	if (B == 1.f)
	{
		// linear scale: k times the frequency of row y, back to a row
		float range = s->fmax - s->fmin;
		if (!(range != 0.f) || h1 <= 0.f)
			return h1 <= 0.f ? y : NAN;
		float f = s->fmin + (1.f - y / h1) * range;
		return h1 * (1.f - ((float) k * f - s->fmin) / range);
	}
	if (h1 <= 0.f)
		return y;
	float lb = logf(B);
	float bpo = h1 / (logf(s->fmax) / lb - logf(s->fmin) / lb);
	return y - logf((float) k) / lb * bpo;
}

// One dab and its harmonics. Caller holds image_mutex.
static void paint_dab_with_harmonics(unsigned char *screen, sound_state_t *s, int harm_count, int erase, int type,
	float x, float y, float rad_x, float rad_y, float strength)
{
	paint_single_point(screen, s, erase, type, x, y, rad_x, rad_y, strength);
	for (int k = 2; k <= harm_count; k++)
	{
		float yk = harmonic_row(s, y, k);
		if (!std::isfinite(yk))
			break;
		float r = sse_rsqrtf_newton1((float) k);
		float sk = (type == PAINT_WHITE && !erase) ? strength * r : strength;
		paint_single_point(screen, s, erase, type, x, yk, rad_x * r, rad_y * r, sk);
	}
}

// The previous point of a stroke, shared by live and replayed strokes; guarded by image_mutex
static float prev_x, prev_y;

void paint_point_abs(unsigned char *screen, sound_state_t *s, int harm_count, int erase, int type, int new_click,
	float x, float y, float rad_x, float rad_y, float strength)
{
	if (s == NULL || s->img == NULL)
		return;
	image_state_t *img = s->img;
	if (harm_count < 0)
		harm_count = 0;
	if (harm_count > HARMONICS_MAX)
		harm_count = HARMONICS_MAX;

	ks_mutex_lock(&img->image_mutex);
	if (current_pixel_layer(img) == NULL)
	{
		ks_mutex_unlock(&img->image_mutex);
		return;
	}
	if (new_click)
		paint_dab_with_harmonics(screen, s, harm_count, erase, type, x, y, rad_x, rad_y, strength * PAINT_NEW_CLICK_GAIN);
	else
	{
		// dabs spaced by a fraction of a radius, more of them with more partials
		float dx = x / rad_x - prev_x / rad_x, dy = y / rad_y - prev_y / rad_y;
		float d = sqrtf(dx * dx + dy * dy);
		float m = sqrtf((float) harm_count + 2.f) * 4.f * d;
		if (m > 0.f && std::isfinite(m))
		{
			// a segment read from a file may be absurdly long against its radii:
			// fewer, stronger dabs keep the total painted
			double nd = ceil((double) m), cap = (double) PAINT_SEGMENT_DABS_MAX / (harm_count > 1 ? harm_count : 1);
			int n = nd > cap ? (cap < 1. ? 1 : (int) cap) : (int) nd;
			float sn = strength * m / (float) n;
			for (int i = 1; i <= n; i++)
			{
				float t = (float) i / (float) n;
				float px = prev_x + t * (x - prev_x), py = prev_y + t * (y - prev_y);
				paint_dab_with_harmonics(screen, s, harm_count, erase, type, px, py, rad_x, rad_y, sn);
			}
		}
	}
	prev_x = x;
	prev_y = y;
	ks_mutex_unlock(&img->image_mutex);
}

//==== The paint queue ====

// One consumer thread, started with the first dab and kept, rather than a thread
// started for every dab that ends at once unless it is the one painting: that
// costs a thread creation every frame of a stroke, and a creation that fails
// would leave its dab queued with no painter until the next one. A kept thread
// woken by a signal paints the same ring in the same order. Producer (main thread)
// and consumer share everything below under `mutex`; the consumer waits for `wake`
// while the ring is empty, and idle waiters for `idle`. A signal is raised after
// the state changed under `mutex` and waited for without it: a raise that comes
// between a waiter's look at the state and its wait is kept for that wait, and
// every waiter looks at the state again once woken. The image mutex is never
// taken with `mutex` held.
static struct {
	ks_mutex_t mutex;
	thread_signal_t wake;	// a dab came in, or the consumer is to end
	thread_signal_t idle;	// the consumer found the ring empty, or ended
	paint_dab_t dab[PAINT_QUEUE_SLOTS];
	uint8_t valid_point[PAINT_QUEUE_SLOTS];
	int current_pos;	// next slot to paint
	int current_end;	// next slot to fill
	int current_size;	// pending dabs
	int init;		// the ring is set up
	int already_running;	// the consumer holds a dab or is finishing one
	int quit;		// the consumer is to end
	int started;		// the consumer thread exists
	ks_thread_t thread;
} pq;

// The mutex and the signals, made by whichever thread comes first
static void queue_setup_once()
{
	static const int made = [] {
		ks_mutex_init(&pq.mutex);
		thread_signal_init(&pq.wake);
		thread_signal_init(&pq.idle);
		return 1;
	}();
	(void) made;
}

// Waits for a signal; pq.mutex is held before and after
static void queue_wait(thread_signal_t *signal)
{
	ks_mutex_unlock(&pq.mutex);
	thread_signal_wait(signal, -1);
	ks_mutex_lock(&pq.mutex);
}

static void queue_reset()
{
	memset(pq.valid_point, 0, sizeof pq.valid_point);
	pq.current_pos = pq.current_end = pq.current_size = 0;
	pq.init = 1;
}

// What the frame loop asks of a drained queue after the button's release
static void after_drain(sound_state_t *s)
{
	image_state_t *img = s->img;
	if (img->refresh.load() != 0 || image_flags.stroke_active.load())
		return;
	// the last dabs' part (the stack composited whole only where it needs):
	// a whole pass would write every page of an hour-long image again
	shell_seam.image_redraw(s, 0);
	image_flags.redraw_req = 1;
	image_flags.change_level_value = 2;
	image_flags.change_level_pending = 1;
	image_flags.stroke_finish_req = 1;
}

static void *paint_queue_thread(void *)
{
	ks_thread_set_priority_low();
	ks_mutex_lock(&pq.mutex);
	for (;;)
	{
		while (!pq.valid_point[pq.current_pos] && !pq.quit)
		{
			// seen empty in this critical section: a dab queued later wakes us
			if (pq.already_running)
			{
				pq.already_running = 0;
				thread_signal_raise(&pq.idle);
			}
			queue_wait(&pq.wake);
		}
		if (pq.quit)
			break;

		paint_dab_t d = pq.dab[pq.current_pos];
		pq.valid_point[pq.current_pos] = 0;
		pq.current_size--;
		pq.current_pos = (pq.current_pos + 1) % PAINT_QUEUE_SLOTS;
		if (image_flags.paint_queue_stop.load())
		{
			// opening a file: what is pending is dropped unpainted
			queue_reset();
			image_flags.paint_queue_stop = 0;
			image_flags.paint_queue_busy = 0;
			pq.already_running = 1;	// the dropped dabs were held: idle waiters are told below
			continue;
		}
		pq.already_running = 1;
		ks_mutex_unlock(&pq.mutex);

		paint_point_abs(d.screen, d.s, d.harm_count, d.erase, d.type, d.new_click, d.x, d.y, d.rad_x, d.rad_y, d.strength);

		ks_mutex_lock(&pq.mutex);
		if (!pq.valid_point[pq.current_pos])
		{
			// busy is cleared before the release is looked at, so that either the
			// frame loop sees the queue idle or this thread sees the release
			image_flags.paint_queue_busy = 0;
			ks_mutex_unlock(&pq.mutex);
			after_drain(d.s);
			ks_mutex_lock(&pq.mutex);
		}
	}
	pq.already_running = 0;
	thread_signal_raise(&pq.idle);
	ks_mutex_unlock(&pq.mutex);
	return NULL;
}

int paint_point_queue(const paint_dab_t *dab)
{
	queue_setup_once();
	ks_mutex_lock(&pq.mutex);
	if (!pq.init)
		queue_reset();
	if (!pq.started)
	{
		pq.quit = 0;
		if (ks_thread_create(&pq.thread, paint_queue_thread, NULL))
			pq.started = 1;
		else
		{
			ks_mutex_unlock(&pq.mutex);
			wrfprintf(stderr, "The painting thread couldn't be started; painting on this thread\n");
			paint_point_abs(dab->screen, dab->s, dab->harm_count, dab->erase, dab->type, dab->new_click,
				dab->x, dab->y, dab->rad_x, dab->rad_y, dab->strength);
			return 1;
		}
	}
	int accepted = pq.current_size < PAINT_QUEUE_MAX;
	if (accepted)
	{
		pq.dab[pq.current_end] = *dab;
		pq.valid_point[pq.current_end] = 1;
		pq.current_end = (pq.current_end + 1) % PAINT_QUEUE_SLOTS;
		pq.valid_point[pq.current_end] = 0;
		pq.current_size++;
		image_flags.paint_queue_busy = 1;
		thread_signal_raise(&pq.wake);
	}
	ks_mutex_unlock(&pq.mutex);
	return accepted;
}

int paint_queue_pending()
{
	queue_setup_once();
	ks_mutex_lock(&pq.mutex);
	int n = pq.current_size;
	ks_mutex_unlock(&pq.mutex);
	return n;
}

void paint_queue_wait_idle()
{
	queue_setup_once();
	ks_mutex_lock(&pq.mutex);
	int waited = 0;
	while (pq.started && (pq.valid_point[pq.current_pos] || pq.already_running))
	{
		queue_wait(&pq.idle);
		waited = 1;
	}
	ks_mutex_unlock(&pq.mutex);
	// one raise wakes one waiter: hand it on to any other
	if (waited)
		thread_signal_raise(&pq.idle);
}

void paint_queue_end()
{
	queue_setup_once();
	ks_mutex_lock(&pq.mutex);
	if (!pq.started)
	{
		ks_mutex_unlock(&pq.mutex);
		return;
	}
	pq.quit = 1;
	thread_signal_raise(&pq.wake);
	ks_mutex_unlock(&pq.mutex);
	ks_thread_join_and_null(&pq.thread);
	ks_mutex_lock(&pq.mutex);
	pq.started = 0;
	pq.quit = 0;
	queue_reset();
	image_flags.paint_queue_busy = 0;
	ks_mutex_unlock(&pq.mutex);
}
