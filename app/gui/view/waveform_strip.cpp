// waveform_strip.cpp: the waveform strip and its thread. See waveform_strip.h.
#include "app/gui/view/waveform_strip.h"
#include "app/gui/view/view_resample.h"
#include "app/gui/view/image_display.h"
#include "app/gui/key_flags.h"
#include "app/graphics/image_flags.h"
#include "app/sound/sound_flags.h"
#include "app/gui/view/pixel_blit.h"
#include "app/graphics/image_state.h"
#include "app/graphics/resize_float.h"
#include "app/graphics/image_view.h"
#include "app/graphics/window_screen.h"
#include "app/sound/sound_state.h"
#include "support/general/time.h"
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <pthread.h>
#include <vector>

std::atomic<uint8 *> strip{NULL};
static uint8 *retired_strip;	// the strip replaced last, freed at the next replacement

constexpr int STRIP_SAMPLES = 4096;

// Working buffers, kept from one generation to the next; guarded by the image's
// image_mutex, which waveform_gen holds throughout
static std::vector<float> bands;	// n x 4096
static std::vector<float> row_sum;	// the summed visible columns of a band's rows
static std::vector<uint8> picture;	// 4096 x strip_h pixels
static int strip_h_made;		// height the strip was allocated for

// Pixel i of a picture's pixels, black beyond them
static void picture_pixel(const image_state_t *pic, int i, uint8 *out)
{
	if (pic->pic && i >= 0 && (size_t) i < (size_t) pic->pic_w * pic->pic_h)
		memcpy(out, &pic->pic[(size_t) i * 4], 4);
	else
		memset(out, 0, 4);
}

// The weight of image row r of h: high rows count more on a logarithmic scale,
// as they hold fewer rows per octave's worth of sound
static std::vector<float> row_weights(const sound_state_t *s, int h)
{
	std::vector<float> wgt(h, 1.f);
	const double b = s->logbase;
	if (!(b > 1.) || !(s->fmin > 0.f) || !(s->fmax > s->fmin))
		return wgt;
	const double d = view_steps(h) / (log(s->fmax) / log(b) - log(s->fmin) / log(b));
	for (int r = 0; r < h; r++)
		wgt[r] = (float) pow(1. + (h - 1 - r) / d, b * 0.5 - 0.5);
	return wgt;
}

// Adds colour x fraction (0..256) to the first three bytes
static void add_part(uint8 *p, const uint8 *colour, int fraction)
{
	for (int c = 0; c < 3; c++)
		p[c] = (uint8) std::min(255, p[c] + colour[c] * fraction / 256);
}

// One band of one column, from lo to hi in 1/256 pixel up from the middle row
static void fill_span(uint8 *column, int pitch, int rows, int lo, int hi, const uint8 *colour)
{
	if (hi <= lo)
		return;
	const int r0 = lo >> 8, r1 = hi >> 8;
	auto px = [&](int r) { return &column[(size_t) r * pitch]; };
	if (r0 == r1)
	{
		if (r0 < rows)
			add_part(px(r0), colour, (hi & 255) - (lo & 255));
		return;
	}
	// the part of the row above the lower edge: a whole row when the edge is on its boundary
	if (r0 < rows)
		add_part(px(r0), colour, 256 - (lo & 255));
	for (int r = r0 + 1; r < r1 && r < rows; r++)
		memcpy(px(r), colour, 4);
	if (r1 < rows)
		add_part(px(r1), colour, hi & 255);
}

// The bands' energies of the visible columns: band j sums the rows h j / n .. h (j + 1) / n - 1
static void sum_bands(const image_state_t *img, const std::vector<float> &wgt, int n, int display_w)
{
	const int cx = std::max(0, std::min(image_view.crop_x, img->w - 1));
	const int cw = std::max(1, std::min(image_view.crop_w, img->w - cx));
	const double e = (double) (cw - 1) / STRIP_SAMPLES;
	const bool point_sampled = cw > STRIP_SAMPLES || display_w < cw;
	for (int j = 0; j < n; j++)
	{
		float *band = &bands[(size_t) j * STRIP_SAMPLES];
		const int r0 = (int) ((long long) img->h * j / n), r1 = (int) ((long long) img->h * (j + 1) / n);
		if (point_sampled)
		{
			for (int r = r0; r < r1; r++)
			{
				const float *row = img->composite[r];
				for (int k = 0; k < STRIP_SAMPLES; k++)
					band[k] += wgt[r] * row[cx + (int) (k * e + 0.5)];
			}
			continue;
		}
		std::fill(row_sum.begin(), row_sum.begin() + cw, 0.f);
		for (int r = r0; r < r1; r++)
		{
			const float *row = &img->composite[r][cx];
			for (int x = 0; x < cw; x++)
				row_sum[x] += wgt[r] * row[x];
		}
		resize_float(row_sum.data(), band, cw, 1, STRIP_SAMPLES, 1);
	}
}

// The background: rainbow pixel n, or palette colour 4 while the strip does not
// show the sound being heard (the live bank rebuilding, processing suspended)
static void background_colour(const sound_state_t *s, int n, uint8 *out)
{
	const bool live = synthesis_mode().live_on, suspended = sound_flags.suspend_on;
	if ((live && s->noise_bank_rebuilding && !suspended) || (suspended && !live))
		picture_pixel(&palette, 4, out);
	else
		picture_pixel(&rainbow, n, out);
}

// The 4096-wide picture from the cumulative bands, mirrored about the middle row
static void draw_picture(const sound_state_t *s, int n, int strip_h)
{
	const int mid = strip_h / 2, half_rows = strip_h - mid;
	const int pitch = STRIP_SAMPLES * 4;
	float peak = 0.f;
	for (int k = 0; k < STRIP_SAMPLES && n > 0; k++)
		peak = std::max(peak, bands[k]);
	const double scale = peak > 0.f ? 256. / peak : 0.;
	const double half = strip_h / 2 + 0.5;

	std::vector<uint8> colours((size_t) (n + 1) * 4);
	for (int j = 0; j < n; j++)
		picture_pixel(&rainbow, n - 1 - j, &colours[(size_t) j * 4]);
	background_colour(s, n, &colours[(size_t) n * 4]);

	std::fill(picture.begin(), picture.end(), 0);
	std::vector<int> height(n + 1);
	for (int k = 0; k < STRIP_SAMPLES; k++)
	{
		// a band below zero (negative pixels) or past the first (a negative band
		// above it), NaN or infinite, stays within the strip's half
		for (int j = 0; j < n; j++)
		{
			double v = bands[(size_t) j * STRIP_SAMPLES + k] * scale * half + 0.5;
			height[j] = v > 0. ? (int) std::min(v, half_rows * 256.) : 0;
		}
		height[n] = 0;
		uint8 *column = &picture[((size_t) mid * STRIP_SAMPLES + k) * 4];
		for (int j = 0; j < n; j++)
			fill_span(column, pitch, half_rows, height[j + 1], height[j], &colours[(size_t) j * 4]);
		fill_span(column, pitch, half_rows, n > 0 ? height[0] : 0, half_rows * 256, &colours[(size_t) n * 4]);
	}
	for (int i = 0; i < (strip_h + 1) / 2; i++)
		if (mid - i >= 0 && mid + i < strip_h)
			memcpy(&picture[(size_t) (mid - i) * pitch], &picture[(size_t) (mid + i) * pitch], pitch);
}

uint8 *waveform_gen(sound_state_t *s, int strip_w, int strip_h)
{
	image_state_t *img = s ? s->img : NULL;
	if (img == NULL || strip_w <= 0 || strip_h <= 0)
		return strip;
	ks_mutex_lock(&img->image_mutex);
	if (img->composite == NULL || img->w <= 0 || img->h <= 0)
	{
		ks_mutex_unlock(&img->image_mutex);
		return strip;
	}

	const int n = std::max(0, (int) std::min((long long) rainbow.pic_w * rainbow.pic_h - 1, (long long) 1 << 20));
	bands.assign((size_t) n * STRIP_SAMPLES, 0.f);
	row_sum.resize(STRIP_SAMPLES);
	picture.resize((size_t) STRIP_SAMPLES * strip_h * 4);
	sum_bands(img, row_weights(s, img->h), n, img->display_w);
	// cumulative from the last band: band 0 is the total
	for (int j = n - 2; j >= 0; j--)
		for (int k = 0; k < STRIP_SAMPLES; k++)
			bands[(size_t) j * STRIP_SAMPLES + k] += bands[(size_t) (j + 1) * STRIP_SAMPLES + k];
	draw_picture(s, n, strip_h);

	ks_mutex_lock(&img->strip_mutex);
	if (strip == NULL || strip_w != img->strip_w || strip_h != strip_h_made)
	{
		uint8 *made = (uint8 *) calloc((size_t) strip_w * strip_h, 4);
		if (made)
		{
			free(retired_strip);
			retired_strip = strip.exchange(made);
			img->strip_w = strip_w;
			strip_h_made = strip_h;
		}
	}
	if (strip && img->strip_w == strip_w && strip_h_made == strip_h)
		resize_raster(picture.data(), strip.load(), STRIP_SAMPLES, strip_h, strip_w, strip_h);
	uint8 *out = strip;
	ks_mutex_unlock(&img->strip_mutex);
	ks_mutex_unlock(&img->image_mutex);
	return out;
}

// One instance generates, one may wait for it
static std::atomic<int> gen_running{0}, gen_waiting{0};

int waveform_gen_thread(sound_state_t *s)
{
	ks_thread_set_priority_low();
	if (gen_running.exchange(1))
	{
		// a running one has seen every change but a zoom made since it started
		if (key.waveform_zoom_pending <= 0 || gen_waiting.exchange(1))
			return 0;
		// a millisecond at a time: sleep_ms(0) would keep a core busy
		// for as long as the running one works
		while (gen_running.exchange(1))
			sleep_ms(1);
		gen_waiting = 0;
	}
	if (s && s->img)
	{
		ks_mutex_lock(&s->img->display_mutex);
		const int w = s->img->display_w;
		ks_mutex_unlock(&s->img->display_mutex);
		waveform_gen(s, w, image_view.WAVEFORM_H);
	}
	image_flags.redraw_req = 1;
	int pending = key.waveform_zoom_pending;
	while (pending > 0 && !key.waveform_zoom_pending.compare_exchange_weak(pending, pending - 1))
		;
	gen_running = 0;
	return 0;
}

// Threads started and not yet ended, counted from before their start
static std::atomic<int> threads_alive{0};

void *waveform_gen_thread_body(void *s)
{
	waveform_gen_thread((sound_state_t *) s);
	threads_alive--;
	return NULL;
}

int waveform_thread_start(ks_thread_t *handle, sound_state_t *s)
{
	threads_alive++;
	int ok;
	if (handle == NULL)
		ok = ks_thread_create_detached(waveform_gen_thread_body, s);
	else
	{
		if (*handle)
		{
			// an ended thread is joined at once; a running one goes on by itself
			if (pthread_tryjoin_np(*handle, NULL) != 0)
				ks_thread_detach(*handle);
			*handle = 0;
		}
		ok = ks_thread_create(handle, waveform_gen_thread_body, s);
	}
	if (!ok)
		threads_alive--;
	return ok;
}

void waveform_threads_wait()
{
	while (threads_alive > 0)
		sleep_ms(1);
}
