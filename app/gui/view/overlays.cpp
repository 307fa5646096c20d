// overlays.cpp: see overlays.h
#include "app/gui/view/overlays.h"
#include "app/gui/control_panel.h"
#include "app/gui/key_flags.h"
#include "app/sound/sound_blocks.h"
#include "app/sound/sound_flags.h"
#include "app/graphics/image_view.h"
#include "app/graphics/window_screen.h"
#include "app/io/config.h"
#include "app/graphics/image_state.h"
#include "app/graphics/painting.h"
#include "app/graphics/tools.h"
#include "app/io/units.h"
#include "app/sound/sound_state.h"
#include "support/gui/mouse.h"
#include <cmath>
#include <cstring>

// The view's pixel under screen point (x, y), NULL outside the view
static const uint8 *view_pixel(const image_state_t *img, int x, int y)
{
	int vx = x - img->screen_x, vy = y - img->screen_y;
	if (img->display == NULL || vx < 0 || vy < 0 || vx >= img->display_w || vy >= img->display_h)
		return NULL;
	return &img->display[((size_t) vy * img->display_w + vx) * 4];
}

static int on_screen(int x, int y)
{
	return x >= 0 && y >= 0 && x < SCRN_W && y < SCRN_H;
}

// White over a dark sum of (R + 2G + B) over n pixels, black otherwise
static uint32 contrast_of_sum(long sum, int n)
{
	return n > 0 && sum < 513L * n ? 0xFFFFFFFFu : 0u;
}

static long brightness(const uint8 *p)
{
	return p[0] + 2 * p[1] + p[2];
}

// A mark pixel at (x, y) in the contrast colour of its own view pixel
static void mark(uint32 *fb, const image_state_t *img, int x, int y)
{
	const uint8 *p = view_pixel(img, x, y);
	if (p && on_screen(x, y))
		fb[(size_t) y * SCRN_W + x] = contrast_of_sum(brightness(p), 1);
}

// Puts the view's pixel back at (x, y)
static void restore(uint32 *fb, const image_state_t *img, int x, int y)
{
	const uint8 *p = view_pixel(img, x, y);
	if (p && on_screen(x, y))
		memcpy(&fb[(size_t) y * SCRN_W + x], p, 4);
}

static int has_view(const image_state_t *img)
{
	return img && img->display && img->display_w > 0 && img->display_h > 0 && SCRN_W > 0 && SCRN_H > 0;
}

// ---- the play bar ----

static int bar_prev_x, bar_on;

static void restore_column(uint32 *fb, const image_state_t *img, int vx)
{
	if (vx >= 0 && vx < img->display_w)
		for (int vy = 0; vy < img->display_h; vy++)
			restore(fb, img, img->screen_x + vx, img->screen_y + vy);
}

void draw_bar(uint32 *fb, image_state_t *img, int *redraw, int force, sound_state_t *s)
{
	if (fb == NULL || !has_view(img) || s == NULL || img->w < 1)
		return;
	int len = s->length, pos = s->play_pos;
	int x = -1;
	if (len >= 1 && pos > 0 && pos != len && image_view.crop_w > 1)
	{
		double col = img->display_w * ((double) img->w * pos / len - image_view.crop_x) / view_steps(image_view.crop_w) + 0.5;
		x = col > -1. && col < img->display_w ? (int) col : -1;
		if (x >= 0 && x < img->display_w && (x != bar_prev_x || force || !bar_on))
		{
			if (bar_on)
				restore_column(fb, img, bar_prev_x);
			for (int vy = 0; vy < img->display_h; vy++)
				mark(fb, img, img->screen_x + x, img->screen_y + vy);
			// drawn again where it was (force) it looks as presented: asking
			// for a present each frame would keep a paused window busy
			if (x != bar_prev_x || !bar_on)
				*redraw = 1;
			bar_on = 1;
			bar_prev_x = x;
			return;
		}
		if (x >= 0)
			return;
	}
	if (bar_on)
	{
		restore_column(fb, img, bar_prev_x);
		*redraw = 1;
		bar_on = 0;
	}
}

// ---- the visible frequency range ----

// The frequencies at the bottom and the top of the view
static void visible_range(const sound_state_t *s, const image_state_t *img, float *lo, float *hi)
{
	*lo = s->fmin;
	*hi = s->fmax;
	if (img->h == 0)
		return;
	float H = (float) img->h;
	*lo = log_pos_b(1.f - (float) (image_view.crop_y + image_view.crop_h) / H, s->fmin, s->fmax, s->logbase);
	*hi = log_pos_b(1.f - (float) image_view.crop_y / H, s->fmin, s->fmax, s->logbase);
}

// ---- the tool cursor ----

static int cur_prev_x, cur_prev_y, magnet_ax_prev, magnet_ay_prev;

struct cursor_extent_t { int x0, x1, y0, y1; };	// half-open

// The crosshair's extent around (x, y) with half size R, within the image area
static cursor_extent_t cursor_extent(const image_state_t *img, int x, int y, int R)
{
	cursor_extent_t e;
	int ax1 = img->screen_x + img->display_w, ay1 = img->screen_y + img->display_h;
	e.x0 = x - R > img->screen_x ? x - R : img->screen_x;
	e.x1 = x + R + 1 < ax1 ? x + R + 1 : ax1;
	e.y0 = y - R > img->screen_y ? y - R : img->screen_y;
	e.y1 = y + R + 1 < ay1 ? y + R + 1 : ay1;
	return e;
}

static const int magnet_offsets[8][2] = {{-3, -3}, {-2, -2}, {3, -3}, {2, -2}, {-3, 3}, {-2, 2}, {3, 3}, {2, 2}};

typedef void (*pixel_op_t)(uint32 *fb, const image_state_t *img, int x, int y);

// The crosshair's two lines, leaving a gap around the centre
static void crosshair(uint32 *fb, const image_state_t *img, int x, int y, cursor_extent_t e, int gap, pixel_op_t op)
{
	for (int r = e.y0; r < e.y1; r++)
		if (abs(r - y) > gap)
			op(fb, img, x, r);
	for (int c = e.x0; c < e.x1; c++)
		if (abs(c - x) > gap)
			op(fb, img, c, y);
}

// A row worked out in floats, as an int: NaN (an axis no line lets through,
// but a float cast of it is undefined) stays on y, and far rows stay far
static int row_of(float r, int y)
{
	if (r != r)
		return y;
	return r < -1e6f ? -1000000 : r > 1e6f ? 1000000 : (int) r;
}

// Row of the k-th harmonic above the pointer's row y, in the view
static int harmonic_row(const sound_state_t *s, const image_state_t *img, int y, int k)
{
	float lo, hi;
	visible_range(s, img, &lo, &hi);
	float rows = (float) (img->display_h - 1);
	if (s->logbase > 1.f && lo > 0.f && hi > lo)
	{
		float lb = logf(s->logbase);
		float P = rows / (logf(hi) / lb - logf(lo) / lb);
		return row_of((float) y - logf((float) k) / lb * P, y);
	}
	// a linear scale: the harmonic k f of the frequency f under the pointer
	if (hi <= lo || rows <= 0.f)
		return y;
	float q = (float) (img->screen_y + img->display_h - 1 - y) / rows;
	float freq = lo + (hi - lo) * q;
	return row_of((float) y - (float) (k - 1) * freq / (hi - lo) * rows, y);
}

static void harmonic_marks(uint32 *fb, const sound_state_t *s, const image_state_t *img, int x, int y, int R, int gap, pixel_op_t op)
{
	for (int k = 2; k <= 5; k++)
	{
		int yk = harmonic_row(s, img, y, k);
		int m = (int) (R / sqrtf((float) k));
		if (m < 2)
			m = 2;
		for (int r = yk - m; r <= yk + m; r++)
			if (abs(r - yk) > m / 5 && r >= img->screen_y && r < img->screen_y + img->display_h)
				op(fb, img, x, r);
		cursor_extent_t e = cursor_extent(img, x, yk, R);
		if (yk >= img->screen_y && yk < img->screen_y + img->display_h)
			for (int c = e.x0; c < e.x1; c++)
				if (abs(c - x) > gap)
					op(fb, img, c, yk);
	}
}

int tool_cursor_drawn(const image_state_t *img, int mouse_x, int mouse_y, int tool)
{
	if (!has_view(img))
		return 0;
	int spray_or_rect = tool_is_spray(tool) || tool == TOOL_RECTANGLE;
	int inside = mouse_x >= img->screen_x && mouse_x < img->screen_x + img->display_w
		&& mouse_y >= img->screen_y && mouse_y < img->screen_y + img->display_h;
	return spray_or_rect && img->composite && (inside || tools.slow_mouse);
}

void draw_cursor(uint32 *fb, sound_state_t *s, image_state_t *img, int mouse_x, int mouse_y, int tool_width, int tool, int *redraw)
{
	if (fb == NULL || s == NULL || !has_view(img))
		return;
	int spray_or_rect = tool_is_spray(tool) || tool == TOOL_RECTANGLE;
	int drawn = tool_cursor_drawn(img, mouse_x, mouse_y, tool);

	int R = tool_width / 2 + 2, gap = R / 5;
	int mx = 0, my = 0;
	if (image_view.crop_w > 1 && image_view.crop_h > 1)
	{
		mx = (int) (img->display_w * (double) (tools.magnet_x - image_view.crop_x) / view_steps(image_view.crop_w) + img->screen_x + 0.5);
		my = (int) (img->screen_y + 0.5 + img->display_h * (double) (tools.magnet_y - image_view.crop_y) / view_steps(image_view.crop_h));
	}
	cursor_extent_t prev = cursor_extent(img, cur_prev_x, cur_prev_y, R);
	// the erasing below may cover the bar
	draw_bar(fb, img, redraw, prev.x0 < prev.x1, s);

	if (img->composite)
	{
		if (tools.magnet)
			for (auto &o : magnet_offsets)
				restore(fb, img, magnet_ax_prev + o[0], magnet_ay_prev + o[1]);
		if (spray_or_rect)
			crosshair(fb, img, cur_prev_x, cur_prev_y, prev, -1, restore);
		if (tool != TOOL_RECTANGLE && tools.harmonics)
			harmonic_marks(fb, s, img, cur_prev_x, cur_prev_y, R, -1, restore);
	}
	if (drawn)
	{
		if (tools.magnet)
			for (auto &o : magnet_offsets)
				mark(fb, img, mx + o[0], my + o[1]);
		crosshair(fb, img, mouse_x, mouse_y, cursor_extent(img, mouse_x, mouse_y, R), gap, mark);
		if (tool != TOOL_RECTANGLE && tools.harmonics)
			harmonic_marks(fb, s, img, mouse_x, mouse_y, R, gap, mark);
	}
	if (mouse_x != cur_prev_x || mouse_y != cur_prev_y || mx != magnet_ax_prev || my != magnet_ay_prev)
		*redraw = 1;
	cur_prev_x = mouse_x;
	cur_prev_y = mouse_y;
	magnet_ax_prev = mx;
	magnet_ay_prev = my;
}

// ---- the guides ----

// One dash: rows r0..r1 of view column vx (or columns c0..c1 of view row vy)
// in one contrast colour from the mean of the view under it
static void vertical_dash(uint32 *fb, const image_state_t *img, int vx, int r0, int r1)
{
	long sum = 0;
	int n = 0;
	for (int r = r0; r <= r1; r++)
		if (const uint8 *p = view_pixel(img, img->screen_x + vx, img->screen_y + r))
		{
			sum += brightness(p);
			n++;
		}
	uint32 c = contrast_of_sum(sum, n);
	for (int r = r0; r <= r1; r++)
		if (view_pixel(img, img->screen_x + vx, img->screen_y + r) && on_screen(img->screen_x + vx, img->screen_y + r))
			fb[(size_t) (img->screen_y + r) * SCRN_W + img->screen_x + vx] = c;
}

static void horizontal_dash(uint32 *fb, const image_state_t *img, int vy, int c0, int c1)
{
	long sum = 0;
	int n = 0;
	for (int c = c0; c <= c1; c++)
		if (const uint8 *p = view_pixel(img, img->screen_x + c, img->screen_y + vy))
		{
			sum += brightness(p);
			n++;
		}
	uint32 col = contrast_of_sum(sum, n);
	for (int c = c0; c <= c1; c++)
		if (view_pixel(img, img->screen_x + c, img->screen_y + vy) && on_screen(img->screen_x + c, img->screen_y + vy))
			fb[(size_t) (img->screen_y + vy) * SCRN_W + img->screen_x + c] = col;
}

void draw_beat_bars(uint32 *fb, sound_state_t *s)
{
	image_state_t *img = s ? s->img : NULL;
	if (fb == NULL || !key.rhythm_overlay_on || !has_view(img) || image_view.crop_w < 2)
		return;
	ks_mutex_lock(&img->display_mutex);
	for (int i = 0; i < 16; i++)
	{
		double col = img->display_w * (i * 0.0625 * img->w - image_view.crop_x) / view_steps(image_view.crop_w) + 0.5;
		if (col < 0. || col >= img->display_w)
			continue;
		int x = (int) col;
		int bar_start = i % 4 == 0;
		int every = bar_start ? 48 : 16, above = bar_start ? 12 : 2, below = bar_start ? 19 : 1;
		for (int start = 0; start - above < img->display_h; start += every)
			vertical_dash(fb, img, x, start - above, start + below);
	}
	ks_mutex_unlock(&img->display_mutex);
}

void draw_semitone_overlay(uint32 *fb, sound_state_t *s)
{
	image_state_t *img = s ? s->img : NULL;
	if (fb == NULL || !key.semitone_overlay_on || !has_view(img) || img->h == 0)
		return;
	float lo, hi;
	visible_range(s, img, &lo, &hi);
	if (!(lo > 0.f) || !(hi > lo))
		return;
	auto pos = [&](float freq) { return log_pos_inv_b(freq, lo, hi, s->logbase); };
	float D = (pos(17.323914f) - pos(16.351599f)) * img->display_h;
	auto note = [](float freq) { return logf(freq / 440.f) * 17.31234049066756f + 57.f; };
	float n_hi = note(hi);
	for (int n = (int) note(lo); (float) n < n_hi; n++)
	{
		float c = pos(440.f * exp2f((float) n / 12.f - 4.75f));
		if (!(c > 0.f && c < 1.f))
			continue;
		int p = ((n % 12) + 12) % 12;
		if (D < 16.f && (0xD6A >> p & 1))
			continue;
		if (D < 8.f && (0x295 >> p & 1))
			continue;
		int r = img->display_h - 1 - (int) (c * img->display_h);
		int natural = 0xAB5 >> p & 1;
		if (natural)
			for (int start = 0; start - 6 < img->display_w; start += 32)
				horizontal_dash(fb, img, r, start - 6, start + 9);
		else
			for (int start = 0; start < img->display_w; start += 16)
				horizontal_dash(fb, img, r, start, start + 3);
	}
}

void draw_overlays(uint32 *fb, sound_state_t *s, image_state_t *img, int mouse_x, int mouse_y, int tool_width, int tool, int *redraw)
{
	draw_cursor(fb, s, img, mouse_x, mouse_y, tool_width, tool, redraw);
	draw_beat_bars(fb, s);
	draw_semitone_overlay(fb, s);
}

// ---- the progress strip ----

// Screen column of sample t in the strip, limited to 0..limit
static int strip_column(const sound_state_t *s, const image_state_t *img, double t, int strip_crop_x, int limit)
{
	double c = (double) img->display_w / view_steps(image_view.crop_w) * ((double) img->w * t / s->length - strip_crop_x) + 0.5;
	if (!(c > 0.))
		return 0;
	return c > limit ? limit : (int) c;
}

void draw_progress(uint8 *fb, sound_state_t *s, uint8 *strip, int *redraw, int force, int strip_crop_x)
{
	image_state_t *img = s ? s->img : NULL;
	if (fb == NULL || strip == NULL || img == NULL || img->strip_w != img->display_w || img->display_w < 1)
		return;
	if (!force && !s->blocks_changed)
		return;
	s->blocks_changed = 0;
	const int top = 45, left = 120, w = img->display_w;
	if (left + w > SCRN_W || top + image_view.WAVEFORM_H > SCRN_H)
		return;
	ks_mutex_lock(&img->strip_mutex);
	if (synthesis_mode().live_on)
		for (int r = 0; r < image_view.WAVEFORM_H; r++)
			memcpy(&fb[((size_t) (top + r) * SCRN_W + left) * 4], &strip[(size_t) r * w * 4], (size_t) w * 4);
	else if (s->length > 0 && image_view.crop_w > 1 && s->block_status)
		for (int i = 0; i < s->block_count; i++)
		{
			// the samples the block puts into the sound, which start where
			// its columns lie and not at i x block_len / 2: that length is a
			// fast transform size above the block's span, and the spans drawn
			// from it fell 0.4% behind the sound (a block at 50 s drawn
			// 0.18 s late)
			block_geometry_t g = block_geometry_of(s, img->w);
			double start = (double) block_keep_start(i, g), end = (double) block_keep_start(i + 1, g);
			int e = strip_column(s, img, start, strip_crop_x, w - 1), to = strip_column(s, img, end, strip_crop_x, w);
			int c = s->block_status[i];
			const uint8 *colour = palette.pic && 4 + c < palette.pic_w * palette.pic_h ? &palette.pic[(size_t) (4 + c) * 4] : NULL;
			for (int r = 0; r < image_view.WAVEFORM_H; r++)
			{
				uint8 *row = &fb[((size_t) (top + r) * SCRN_W + left) * 4];
				if (c == 2 || sound_flags.suspend_on || colour == NULL)
					memcpy(&row[(size_t) e * 4], &strip[((size_t) r * w + e) * 4], (size_t) (to > e ? to - e : 0) * 4);
				else
					for (int x = e; x < to; x++)
						memcpy(&row[(size_t) x * 4], colour, 4);
			}
		}
	ks_mutex_unlock(&img->strip_mutex);
	*redraw = 1;
}

// ---- formulas of the frequency scale ----

static float scale_L(float b, float c)
{
	return (logf(c) - logf(b)) * 1.442695f;
}

float f(float a, float b, float c, float base)
{
	float G = powf(base, scale_L(b, c));
	return logf((G * b - b) * (a - b) / (c - b) + b);
}

float f_inv(float a, float b, float c, float base)
{
	float G = powf(base, scale_L(b, c));
	return powf(base, b + (c - b) * (a - b) / (G * b - b));
}

float g_inv(float a, float b, float c, float base)
{
	float G = powf(base, scale_L(b, c));
	return powf(base, b + ((logf(G * b) - logf(b)) * a - (logf(b) + b)) * (c - b) / (G * b - b));
}
