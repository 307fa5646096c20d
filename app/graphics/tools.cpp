// tools.cpp: the current tool's record and the magnet, rectangle and move tools.
#include "app/graphics/tools.h"
#include "app/graphics/painting.h"
#include "app/graphics/image_state.h"
#include "app/sound/sound_state.h"
#include "app/graphics/image_flags.h"
#include "app/graphics/image_view.h"
#include "app/graphics/resize_float.h"
#include "app/graphics/window_screen.h"
#include "support/general/wrappers.h"
#include <cmath>
#include <cstdio>
#include <cstring>
#include <cstdint>

// As a first run starts, until config_load reads the preferences
tool_state_t tools = {
	.mouse_function = 0, .slow_mouse = 0, .harmonics = 0, .magnet = 0, .magnet_x = 0, .magnet_y = 0,
	.tool_width = 20.f, .tool_intensity = 0.25f, .spray_harmonics = 8,
};

void tool_select(int mouse_function) { tools.mouse_function = mouse_function; }
void tool_set_slow_mouse(int on) { tools.slow_mouse = on; }
void tool_set_harmonics(int on) { tools.harmonics = on; }
void tool_set_magnet(int on) { tools.magnet = on; }

void tool_set_preferences(float tool_width, float tool_intensity, int spray_harmonics)
{
	tools.tool_width = tool_width;
	tools.tool_intensity = tool_intensity;
	tools.spray_harmonics = spray_harmonics;
}

// The image area's corner, which no panel margin moves
static image_area_t area_corner()
{
	return image_area(SCRN_W, SCRN_H, 0);
}

static float window_to_column(float wx, int display_w)
{
	if (display_w <= 0)
		return (float) image_view.crop_x;
	return (float) image_view.crop_x + (float) (image_view.crop_w - 1) * (wx - (float) area_corner().x) / (float) display_w;
}

static float window_to_row(float wy, int display_h)
{
	if (display_h <= 0)
		return (float) image_view.crop_y;
	return (float) image_view.crop_y + (float) (image_view.crop_h - 1) * (wy - (float) area_corner().y) / (float) display_h;
}

// Nearest integer, within the range of int
static int round_to_int(double v)
{
	v = nearbyint(v);
	if (!(v > -2e9))
		return v != v ? 0 : -2000000000;
	return v > 2e9 ? 2000000000 : (int) v;
}

float mouse_ax_to_xf(int display_w)
{
	return window_to_column((float) image_view.mouse_ax, display_w);
}

float mouse_ay_to_yf(int display_h)
{
	return window_to_row((float) image_view.mouse_ay, display_h);
}

int mouse_ax_to_x(int display_w)
{
	return round_to_int(mouse_ax_to_xf(display_w));
}

int mouse_ay_to_y(int display_h)
{
	return round_to_int(mouse_ay_to_yf(display_h));
}

//==== Magnet ====

// Rows above row i where the magnet looks for the second and third partials:
// each partial's row and the row 3 below it. Offsets that don't point above the
// row (too few rows per octave for the partials to stand apart) are left out;
// returns how many are kept.
static int magnet_offsets(sound_state_t *s, int i, int *off)
{
	image_state_t *img = s->img;
	float h1 = (float) img->h - 1.f;
	float up2, up3;
	if (s->logbase == 1.f)
	{
		// linear scale: the distance depends on the row
		float range = s->fmax - s->fmin;
		if (!(range > 0.f) || h1 <= 0.f)
			return 0;
		float f = s->fmin + (1.f - (float) i / h1) * range;
		up2 = f * h1 / range;		// 2f lies f / range of the height above f
		up3 = 2.f * f * h1 / range;
	}
	else
	{
		float lb = logf(s->logbase);
		float bpo = h1 / (logf(s->fmax) / lb - logf(s->fmin) / lb);
		up2 = bpo;
		up3 = 1.5849625f * bpo;
	}
	float o[4] = { up2 + 0.5f, up2 - 2.5f, up3 + 0.5f, up3 - 2.5f };
	int n = 0;
	for (int k = 0; k < 4; k++)
		if (o[k] >= 1.f && o[k] < 1e9f)
			off[n++] = (int) o[k];
	return n;
}

static float prev_ax = NAN, prev_ay = NAN;	// the pointer at the last search

void magnet_coordinates(sound_state_t *s, image_state_t *img, int tool, float mouse_x, float mouse_y, float size)
{
	if (s == NULL || img == NULL)
		return;
	if (mouse_x == prev_ax && mouse_y == prev_ay)
		return;
	prev_ax = mouse_x;
	prev_ay = mouse_y;

	float mx = window_to_column(mouse_x, img->display_w), my = window_to_row(mouse_y, img->display_h);
	layer_t *l = current_pixel_layer(img);
	tools.magnet_x = round_to_int(truncf(mx));
	tools.magnet_y = round_to_int(truncf(my));
	if (l == NULL || l->orig == NULL || img->display_w <= 0 || img->display_h <= 0 || !std::isfinite(mx) || !std::isfinite(my))
		return;

	float rx = 6.f * (float) (image_view.crop_w - 1) / (float) img->display_w;
	float ry = (1.5f * size + 15.f) * (float) (image_view.crop_h - 1) / (float) img->display_h;
	if (!(rx > 0.f) || !(ry > 0.f) || !std::isfinite(rx) || !std::isfinite(ry))
		return;
	int W = img->w < l->orig_w ? img->w : l->orig_w;
	int H = img->h < l->orig_h ? img->h : l->orig_h;
	int use_harm = tool != TOOL_RECTANGLE && tools.harmonics;
	float **o = l->orig;

	// rows outside the image count through their partials only, so the search
	// stops where no partial can be inside any more
	double lo = trunc((double) my - ry), hi = (double) my + ry;
	double reach = use_harm ? 2. * H + 8. : 0.;
	if (lo < -reach)
		lo = -reach;
	if (hi > H - 1 + reach)
		hi = H - 1 + reach;
	double jlo = (double) mx - rx < 0. ? 0. : trunc((double) mx - rx), jhi = (double) mx + rx;
	if (jhi > W - 1)
		jhi = W - 1;

	float best = 0.f;
	int bi = 0, bj = 0, found = 0;
	int off[4], n_off = 0;
	if (use_harm && s->logbase != 1.f)
		n_off = magnet_offsets(s, 0, off);
	for (int i = (int) lo; i <= hi; i++)
	{
		float ky = gaussianf(3.f * ((float) i - my) / ry);
		if (use_harm && s->logbase == 1.f)
			n_off = magnet_offsets(s, i, off);
		for (int j = (int) jlo; j <= jhi; j++)
		{
			float K = ky * gaussianf(3.f * ((float) j - mx) / rx);
			float d = i >= 0 && i < H ? o[i][j] * K : 0.f;
			for (int k = 0; k < (use_harm ? n_off : 0); k++)
			{
				int r = i - off[k];
				if (r >= 0 && r < H)
					d += o[r][j] * K;
			}
			if (d > best)
			{
				best = d;
				bi = i;
				bj = j;
				found = 1;
			}
		}
	}
	if (found)
	{
		tools.magnet_x = bj;
		tools.magnet_y = bi;
	}
}

//==== Rectangle ====

// Multiplies a rectangle of the layer, clipped to the image. Caller holds image_mutex.
static void rect_multiply(image_state_t *img, float **data, int x_a, int y_a, int x_b, int y_b, float factor)
{
	int x0 = x_a < x_b ? x_a : x_b, x1 = x_a < x_b ? x_b : x_a;
	int y0 = y_a < y_b ? y_a : y_b, y1 = y_a < y_b ? y_b : y_a;
	if (x0 < 0)
		x0 = 0;
	if (y0 < 0)
		y0 = 0;
	if (x1 > img->w)
		x1 = img->w;
	if (y1 > img->h)
		y1 = img->h;
	for (int y = y0; y < y1; y++)
		for (int x = x0; x < x1; x++)
			data[y][x] *= factor;
}

void paint_rect_abs(unsigned char *screen, sound_state_t *s, int x_a, int y_a, int x_b, int y_b, float factor)
{
	(void) screen;
	if (s == NULL || s->img == NULL)
		return;
	image_state_t *img = s->img;
	ks_mutex_lock(&img->image_mutex);
	layer_t *l = current_pixel_layer(img);
	if (l)
		rect_multiply(img, l->data, x_a, y_a, x_b, y_b, factor);
	ks_mutex_unlock(&img->image_mutex);
}

void paint_rect(unsigned char *screen, sound_state_t *s, int mouse_x, int mouse_y, int inverse, int start_x, int start_y,
	int *first_block, int *last_block, float size, float intensity, rect_painted_t *painted)
{
	(void) screen;
	(void) size;
	if (painted)
		painted->painted = 0;
	if (s == NULL || s->img == NULL)
		return;
	image_state_t *img = s->img;
	float fx = window_to_column((float) mouse_x, img->display_w), fy = window_to_row((float) mouse_y, img->display_h);
	if (!std::isfinite(fx) || !std::isfinite(fy))
		return;
	int ex = round_to_int(truncf(fx)), ey = round_to_int(truncf(fy));

	ks_mutex_lock(&img->image_mutex);
	layer_t *l = current_pixel_layer(img);
	if (l == NULL)
	{
		ks_mutex_unlock(&img->image_mutex);
		return;
	}
	undo_to_layer(img);
	int x0 = ex < start_x ? ex : start_x, x1 = ex < start_x ? start_x : ex;
	int y0 = ey < start_y ? ey : start_y, y1 = ey < start_y ? start_y : ey;
	if (x0 < 0)
		x0 = 0;
	if (y0 < 0)
		y0 = 0;
	int bw = s->block_w > 0 ? s->block_w : 1;
	if (first_block)
		*first_block = (int) (2LL * x0 / bw);
	if (last_block)
		*last_block = (int) ((2LL * x1 - 2) / bw);
	// the inverse undoes a darkening of the same intensity; the cap keeps it finite
	float factor = inverse ? 1.f / (1.f - fminf(intensity, 0.99999f)) : 1.f - intensity;
	rect_multiply(img, l->data, x0, y0, x1, y1, factor);
	ks_mutex_unlock(&img->image_mutex);
	if (painted)
		*painted = { 1, ex, ey, factor };
}

//==== Move ====

void move_tool_axis_lock(image_state_t *img, int *dx, int *dy)
{
	if (!image_flags.shift_held.load())
		return;
	// |display_w dx / (crop_w - 1)| against |display_h dy / (crop_h - 1)|, without dividing
	double a = fabs((double) *dx) * img->display_w * (double) (image_view.crop_h - 1);
	double b = fabs((double) *dy) * img->display_h * (double) (image_view.crop_w - 1);
	if (fabs(a) > fabs(b))
		*dy = 0;
	else
		*dx = 0;
}

// The layer becomes undo shifted by (dx, dy). Caller holds image_mutex.
static void shift_from_undo(image_state_t *img, float **data, int dx, int dy)
{
	int w = img->w, h = img->h;
	memset(data[0], 0, (size_t) w * h * sizeof(float));
	if ((int64_t) dx >= w || (int64_t) dx <= -(int64_t) w || (int64_t) dy >= h || (int64_t) dy <= -(int64_t) h)
		return;
	int x0 = dx > 0 ? dx : 0, x1 = dx < 0 ? w + dx : w;	// target columns [x0, x1)
	for (int y = dy > 0 ? dy : 0; y < (dy < 0 ? h + dy : h); y++)
		memcpy(&data[y][x0], &img->undo[y - dy][x0 - dx], (size_t) (x1 - x0) * sizeof(float));
}

void move_tool_layer_abs(sound_state_t *s, int dx, int dy)
{
	if (s == NULL || s->img == NULL)
		return;
	image_state_t *img = s->img;
	ks_mutex_lock(&img->image_mutex);
	layer_t *l = current_pixel_layer(img);
	if (l && img->undo)
		shift_from_undo(img, l->data, dx, dy);
	ks_mutex_unlock(&img->image_mutex);
}

void move_tool_layer(sound_state_t *s, char *status_text, int dx, int dy, move_painted_t *moved)
{
	if (moved)
		*moved = {0, 0};
	if (s == NULL || s->img == NULL)
		return;
	image_state_t *img = s->img;
	ks_mutex_lock(&img->image_mutex);
	layer_t *l = current_pixel_layer(img);
	if (l == NULL || img->undo == NULL)
	{
		ks_mutex_unlock(&img->image_mutex);
		return;
	}
	move_tool_axis_lock(img, &dx, &dy);

	if (status_text)
	{
		double h1 = img->h - 1., sec = s->pps > 0.f ? dx / (double) s->pps : 0.;
		if (s->logbase > 1.f)
		{
			// 12 log2(B) (-dy) / bpo, the octaves of the range spread over h - 1 rows
			double st = h1 > 0. ? 12. * -dy * (log2((double) s->fmax) - log2((double) s->fmin)) / h1 : 0.;
			snprintf(status_text, MOVE_STATUS_TEXT_SIZE, "Moving by %.2f semitones, %.3f seconds", std::isfinite(st) ? st : 0., sec);
		}
		else
		{
			double hz = h1 > 0. ? ((double) s->fmax - s->fmin) * -dy / h1 : 0.;
			snprintf(status_text, MOVE_STATUS_TEXT_SIZE, "Moving by %.2f Hz, %.3f seconds", hz, sec);
		}
	}

	shift_from_undo(img, l->data, dx, dy);
	if (moved)
		*moved = {dx, dy};
	ks_mutex_unlock(&img->image_mutex);
}
