// image_display.cpp: the image view, its zoom and crop, and the resamplers.
// See image_display.h.
#include "app/gui/view/image_display.h"
#include "app/gui/control_panel.h"
#include "app/gui/key_flags.h"
#include "app/io/command_flags.h"
#include "app/gui/view/overlays.h"
#include "app/gui/view/pixel_blit.h"
#include "app/gui/view/view_resample.h"
#include "app/gui/view/waveform_strip.h"
#include "app/graphics/compositing.h"
#include "app/graphics/gamma_jobs.h"
#include "app/graphics/image_flags.h"
#include "app/graphics/image_state.h"
#include "app/graphics/image_view.h"
#include "app/graphics/window_screen.h"
#include "app/io/config.h"
#include "app/shell_seam.h"
#include "app/sound/sound_state.h"
#include "support/approximations/fast_float.h"
#include "support/general/threading.h"
#include "support/general/time.h"
#include "support/gui/main_loop.h"
#include <algorithm>
#include <atomic>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

// The image view (crop_x .. crop_h, app/graphics/image_view.h) is set through change_zoom_mv
float zoom_h = 1.f, zoom_v = 1.f, zoom_center_x = 0.f, zoom_center_y = 0.f;

//==== Zoom and crop ====

// One axis of the view: the crop's size and start for an image of n pixels
static void crop_axis(int n, float zoom, float centre, int *start, int *size)
{
	int c = (int) (n / zoom + 0.5f);
	if (c <= 9)
		c = std::min(n, 10);
	c = std::max(1, std::min(c, n));
	int half = c / 2;
	int s = (int) (centre - (float) half);
	if (centre + (float) (c - half) >= (float) n)
		s = n - c;
	*start = std::max(0, s);
	*size = c;
}

void change_zoom_mv(image_state_t *img, float zh, float zv, float cx, float cy)
{
	if (img == NULL || img->w <= 0 || img->h <= 0)
		return;
	// NaN fails every comparison, so the tests are written to let it through to the fix
	if (!(cx >= 0.f))
		cx = 0.f;
	if (cx >= (float) img->w)
		cx = (float) (img->w - 1);
	if (!(cy >= 0.f))
		cy = 0.f;
	if (cy >= (float) img->h)
		cy = (float) (img->h - 1);
	if (!(zh >= 1.f))
		zh = 1.f;
	if (!(zv >= 1.f))
		zv = 1.f;

	crop_axis(img->w, zh, cx, &image_view.crop_x, &image_view.crop_w);
	crop_axis(img->h, zv, cy, &image_view.crop_y, &image_view.crop_h);
	zoom_h = (float) img->w / (float) image_view.crop_w;
	zoom_v = (float) img->h / (float) image_view.crop_h;
	zoom_center_x = (float) image_view.crop_x + (float) image_view.crop_w * 0.5f;
	zoom_center_y = (float) image_view.crop_y + (float) image_view.crop_h * 0.5f;
}

void change_zoom_focused(image_state_t *img, float factor_h, float factor_v, float fx, float fy)
{
	if (!(factor_h > 0.f) || !(factor_v > 0.f))
		return;
	change_zoom_mv(img, zoom_h * factor_h, zoom_v * factor_v, fx + (zoom_center_x - fx) / factor_h,
		fy + (zoom_center_y - fy) / factor_v);
}

// The view takes the window's image area; a view of another size is dropped,
// as the frame drawing blits display at display_w x display_h
void view_to_image_area(image_state_t *img)
{
	int x, y, w, h;
	panel_image_area(MARGIN_Y, &x, &y, &w, &h);
	ks_mutex_lock(&img->flip_mutex);
	ks_mutex_lock(&img->display_mutex);
	img->screen_x = x;
	img->screen_y = y;
	view_width_hint.store(w, std::memory_order_relaxed);
	if (w != img->display_w || h != img->display_h)
	{
		free(img->display);
		img->display = NULL;
		img->display_w = w;
		img->display_h = h;
	}
	ks_mutex_unlock(&img->display_mutex);
	ks_mutex_unlock(&img->flip_mutex);
}

// A loaded document and new dimensions both show the whole image, unzoomed
void display_fit_view(image_state_t *img)
{
	if (img == NULL)
		return;
	view_to_image_area(img);
	change_zoom_mv(img, 1.f, 1.f, (float) img->w * 0.5f, (float) img->h * 0.5f);
}

void display_reset_view(image_state_t *img)
{
	display_fit_view(img);
}

//==== Brightness mappings ====

// The mappings themselves are inline in view_resample.h, where the kernels use them
void display_grey_pixel(float s, uint8 *out)
{
	view_grey_pixel(s, out);
}

void display_tint_pixel(float s, const uint8 *tint, uint8 *out)
{
	view_tint_pixel(s, tint, out);
}

void display_gradient_pixel(float s, uint8 *out)
{
	view_gradient_pixel(s, gradient.pic, gradient.pic ? gradient.pic_w : 0, out);
}

// The mappings take the brightness s of a value against the crop's largest
enum { MAP_GREY = VIEW_MAP_GREY, MAP_TINT = VIEW_MAP_TINT, MAP_GRADIENT = VIEW_MAP_GRADIENT };

// The mapping of the block's values, by their largest value max (below 0: found
// here); rows without data show the palette's fourth colour
static view_map_t make_map(float **rows, int w, int h, int kind, float max = -1.f)
{
	const uint8 no_data[4] = {(uint8) palette_byte(12), (uint8) palette_byte(13), (uint8) palette_byte(14), 0};
	if (max < 0.f)
		max = view_rows_max(rows, w, h);
	return view_map(kind, max, gradient.pic, gradient.pic ? gradient.pic_w : 0, no_data);
}

// The w x h block mapped to 4-byte pixels
static uint8 *map_block(float **rows, uint8 **pic_rows, int w, int h, int kind, float max = -1.f)
{
	uint8 *out = (uint8 *) malloc((size_t) w * h * 4);
	if (out == NULL)
		return NULL;
	view_map_t m = make_map(rows, w, h, kind, max);
	view_map_rows(&m, rows, pic_rows, w, h, out);
	return out;
}

//==== The tent filter ====

// The source span and weights of each output position along one axis
struct tent_axis_t {
	std::vector<int> first, count;	// per output position
	std::vector<float> weight;	// count weights each, in order
	std::vector<float> sum;		// per output position
	std::vector<size_t> offset;	// index of the first weight
};

static tent_axis_t tent_axis(int n, int dn, double step)
{
	tent_axis_t a;
	const double b = std::max(step, 1.);
	a.first.resize(dn);
	a.count.resize(dn);
	a.sum.resize(dn);
	a.offset.resize(dn);
	for (int i = 0; i < dn; i++)
	{
		const double c = i * step;
		int k0 = std::max(0, (int) ceil(c - b)), k1 = std::min(n, (int) ceil(c + b));
		a.first[i] = k0;
		a.count[i] = std::max(0, k1 - k0);
		a.offset[i] = a.weight.size();
		float sum = 0.f;
		for (int k = k0; k < k1; k++)
		{
			float wgt = (float) (1. - fabs(k - c) / b);
			a.weight.push_back(wgt);
			sum += wgt;
		}
		a.sum[i] = sum;
	}
	return a;
}

// Output (x, y) channel c = the weighted sum of src(k, l, c) over the tents,
// divided by the weights' sum unless both steps are at most 1 (enlargement)
template <class Get, class Put>
static void tent_filter(int w, int h, int dw, int dh, double ay, double ax, int channels, Get src, Put put)
{
	if (w <= 0 || h <= 0 || dw <= 0 || dh <= 0)
		return;
	const tent_axis_t X = tent_axis(w, dw, ax), Y = tent_axis(h, dh, ay);
	const bool divide = !(std::max(ay, 1.) == 1. && std::max(ax, 1.) == 1.);
	std::vector<float> acc((size_t) dw * channels);
	for (int y = 0; y < dh; y++)
	{
		std::fill(acc.begin(), acc.end(), 0.f);
		for (int i = 0; i < Y.count[y]; i++)
		{
			const int k = Y.first[y] + i;
			const float wy = Y.weight[Y.offset[y] + i];
			for (int x = 0; x < dw; x++)
				for (int j = 0; j < X.count[x]; j++)
				{
					const float wgt = wy * X.weight[X.offset[x] + j];
					for (int c = 0; c < channels; c++)
						acc[(size_t) x * channels + c] += wgt * src(k, X.first[x] + j, c);
				}
		}
		for (int x = 0; x < dw; x++)
		{
			const float sum = Y.sum[y] * X.sum[x];
			for (int c = 0; c < channels; c++)
			{
				float v = acc[(size_t) x * channels + c];
				put(x, y, c, divide ? (sum > 0.f ? v / sum : 0.f) : v);
			}
		}
	}
}

// The tent filter on 4-byte pixels, with the given row step; byte 3 is 0
static void tent_bytes(const uint8 *src, uint8 *dst, int w, int h, int dw, int dh, double ay)
{
	view_tent_bytes(src, w, h, dst, dw, dh, (double) (w - 1) / dw, ay, view_rect_t{0, 0, dw, dh});
}

float **resize_rows_float(float **rows, int w, int h, int dw, int dh)
{
	if (rows == NULL || w <= 0 || h <= 0 || dw <= 0 || dh <= 0)
		return NULL;
	float **out = (float **) calloc(dh, sizeof(float *));
	if (out == NULL)
		return NULL;
	for (int y = 0; y < dh; y++)
		if ((out[y] = (float *) calloc(dw, sizeof(float))) == NULL)
		{
			for (int i = 0; i < y; i++)
				free(out[i]);
			free(out);
			return NULL;
		}
	tent_filter(w, h, dw, dh, (double) (h - 1) / dh, (double) (w - 1) / dw, 1,
		[&](int k, int l, int) { return rows[k] ? rows[k][l] : 0.f; },
		[&](int x, int y, int, float v) { out[y][x] = v; });
	return out;
}

// Mapped, then scaled by the tent filter
static uint8 *resize_smooth(float **rows, uint8 **pic_rows, int w, int h, int dw, int dh, int kind, float max = -1.f)
{
	if (rows == NULL || w <= 0 || h <= 0 || dw <= 0 || dh <= 0)
		return NULL;
	uint8 *block = map_block(rows, pic_rows, w, h, kind, max);
	uint8 *out = (uint8 *) malloc((size_t) dw * dh * 4);	// the filter writes every byte
	if (block && out)
		tent_bytes(block, out, w, h, dw, dh, (double) (h - 1) / dh);
	free(block);
	if (block == NULL)
	{
		free(out);
		return NULL;
	}
	return out;
}

// Each output pixel maps its nearest source pixel
static uint8 *resize_nearest(float **rows, uint8 **pic_rows, int w, int h, int dw, int dh, int kind, float max = -1.f)
{
	if (rows == NULL || w <= 0 || h <= 0 || dw <= 0 || dh <= 0)
		return NULL;
	uint8 *out = (uint8 *) malloc((size_t) dw * dh * 4);
	if (out == NULL)
		return NULL;
	view_map_t m = make_map(rows, w, h, kind, max);
	view_nearest(&m, rows, pic_rows, w, h, out, dw, dh, view_rect_t{0, 0, dw, dh});
	return out;
}

uint8 *resize_image(float **rows, uint8 **pic_rows, int w, int h, int dw, int dh)
{
	return resize_smooth(rows, pic_rows, w, h, dw, dh, MAP_TINT);
}

uint8 *resize_image_nearest(float **rows, uint8 **pic_rows, int w, int h, int dw, int dh)
{
	return resize_nearest(rows, pic_rows, w, h, dw, dh, MAP_TINT);
}

uint8 *resize_image_gradient(float **rows, int w, int h, int dw, int dh)
{
	return resize_smooth(rows, NULL, w, h, dw, dh, MAP_GRADIENT);
}

uint8 *resize_image_gradient_nearest(float **rows, int w, int h, int dw, int dh)
{
	return resize_nearest(rows, NULL, w, h, dw, dh, MAP_GRADIENT);
}

//==== The crop ====

struct view_crop_t {
	int x, y, w, h;
};

static view_crop_t current_crop()
{
	return view_crop_t{image_view.crop_x, image_view.crop_y, image_view.crop_w, image_view.crop_h};
}

enum : size_t { SMOOTH_CROP_PIXELS_MAX = (size_t) 1 << 25 };	// 128 MB of mapped bytes

static bool use_smooth(int fast, int cw)
{
	return (!fast && cw <= 1999 && !key.force_fast_on) || key.force_smooth_on;
}

// The crop's row pointers into rows (and pic): NULL rows stay NULL. max is the
// crop's largest value when the caller knows it, else below 0
static uint8 *crop_and_resize(float **rows, uint8 *pic, int pic_w, view_crop_t c, int dw, int dh, int fast, int kind,
	float max = -1.f)
{
	if (rows == NULL || c.w <= 0 || c.h <= 0 || c.x < 0 || c.y < 0)
		return NULL;
	std::vector<float *> r(c.h);
	std::vector<uint8 *> p;
	const bool tinted = pic && kind != MAP_GRADIENT && pic_w >= c.x + c.w;
	if (tinted)
		p.resize(c.h);
	for (int i = 0; i < c.h; i++)
	{
		r[i] = rows[c.y + i] ? rows[c.y + i] + c.x : NULL;
		if (tinted)
			p[i] = &pic[((size_t) (c.y + i) * pic_w + c.x) * 4];
	}
	uint8 **pr = tinted ? p.data() : NULL;
	// the tent filter maps the whole crop to bytes first: a crop of a very tall
	// image (a few thousand columns by hundreds of thousands of rows) would
	// take gigabytes, so such a crop is sampled instead
	const bool small_enough = (size_t) c.w * c.h <= SMOOTH_CROP_PIXELS_MAX;
	if (use_smooth(fast, c.w) && small_enough)
		return resize_smooth(r.data(), pr, c.w, c.h, dw, dh, kind, max);
	return resize_nearest(r.data(), pr, c.w, c.h, dw, dh, kind, max);
}

uint8 *resize_image_generic_zoom(float **rows, uint8 *pic, int pic_w, int dw, int dh, int fast)
{
	return crop_and_resize(rows, pic, pic_w, current_crop(), dw, dh, fast, MAP_TINT);
}

uint8 *resize_image_gradient_generic_zoom(float **rows, int dw, int dh, int fast)
{
	return crop_and_resize(rows, NULL, 0, current_crop(), dw, dh, fast, MAP_GRADIENT);
}

uint8 *resize_image_zoom(float **rows, uint8 *pic, int pic_w, int dw, int dh) { return resize_image_generic_zoom(rows, pic, pic_w, dw, dh, 0); }
uint8 *resize_image_nearest_zoom(float **rows, uint8 *pic, int pic_w, int dw, int dh) { return resize_image_generic_zoom(rows, pic, pic_w, dw, dh, 1); }
uint8 *resize_image_gradient_zoom(float **rows, int dw, int dh) { return resize_image_gradient_generic_zoom(rows, dw, dh, 0); }
uint8 *resize_image_gradient_nearest_zoom(float **rows, int dw, int dh) { return resize_image_gradient_generic_zoom(rows, dw, dh, 1); }

//==== The redraw ====

// A crop that fits the image: the globals may still hold the view of an
// image that was since made smaller, until the next change_zoom_mv
static view_crop_t fitted_crop(view_crop_t c, int w, int h)
{
	c.x = std::max(0, std::min(c.x, w - 1));
	c.y = std::max(0, std::min(c.y, h - 1));
	c.w = std::max(1, std::min(c.w, w - c.x));
	c.h = std::max(1, std::min(c.h, h - c.y));
	return c;
}

// What the view in img->display was made from, so that the next redraw of a
// stroke's frame maps again only the output pixels whose source a dab changed.
// Touched only by image_redraw, one call at a time, under image_mutex.
static struct {
	int valid;		// 1 when display was made by nearest sampling of the composite from what follows
	float **composite;	// the composite then, and the whole composites made up to it
	unsigned passes;
	view_crop_t c;
	int dw, dh, kind;
	float max;		// the crop's largest value, which every pixel's brightness depends on
	const uint8 *pic, *gradient;	// the tint and the gradient picture, with their widths
	int pic_w, gradient_w;
	int part[4];		// composite pixels changed since, x0, y0, x1, y1 (empty when x0 >= x1)
} last_view;

// Output positions 0 .. n - 1 whose nearest source (along an axis of m source
// positions from first) lies in a .. b - 1, as from .. to - 1; empty when none
static void nearest_span(int n, int m, int first, int a, int b, int *from, int *to)
{
	*from = n, *to = 0;
	for (int i = 0; i < n; i++)
	{
		int k = first + view_nearest_source(i, n, m);
		if (k >= a && k < b)
		{
			*from = std::min(*from, i);
			*to = i + 1;
		}
	}
}

// The view shown (img->display) made again in place, only where the stroke
// changed the composite, when it was sampled from the same crop with the same
// mapping: the output pixels whose source changed are sampled anew, holding
// the flip and display locks under which the frame drawing and the overlays
// read it. Returns 1 when done so, 0 when it can't be.
static int view_part_again(image_state_t *img, view_crop_t c, int dw, int dh, int kind, float max, int nearest)
{
	const uint8 *pic = kind == MAP_TINT ? img->pic : NULL;
	int pic_w = pic ? img->pic_w : 0;
	if (!nearest || !last_view.valid || last_view.composite != img->composite || last_view.passes != img->composite_passes ||
		memcmp(&last_view.c, &c, sizeof c) != 0 || last_view.dw != dw || last_view.dh != dh || last_view.kind != kind ||
		!(last_view.max == max) || last_view.pic != pic || last_view.pic_w != pic_w ||
		last_view.gradient != gradient.pic || last_view.gradient_w != (gradient.pic ? gradient.pic_w : 0))
		return 0;
	ks_mutex_lock(&img->flip_mutex);
	ks_mutex_lock(&img->display_mutex);
	uint8 *view = img->display;
	if (view == NULL || img->display_w != dw || img->display_h != dh)
	{
		ks_mutex_unlock(&img->display_mutex);
		ks_mutex_unlock(&img->flip_mutex);
		return 0;
	}
	int x0, x1, y0, y1;
	nearest_span(dw, c.w, c.x, last_view.part[0], last_view.part[2], &x0, &x1);
	nearest_span(dh, c.h, c.y, last_view.part[1], last_view.part[3], &y0, &y1);
	if (x0 < x1 && y0 < y1)
	{
		std::vector<float *> r(c.h);
		std::vector<uint8 *> p;
		const bool tinted = pic && pic_w >= c.x + c.w;
		if (tinted)
			p.resize(c.h);
		for (int i = 0; i < c.h; i++)
		{
			r[i] = img->composite[c.y + i] + c.x;
			if (tinted)
				p[i] = &img->pic[((size_t) (c.y + i) * pic_w + c.x) * 4];
		}
		view_map_t m = make_map(r.data(), c.w, c.h, kind, max);
		view_nearest(&m, r.data(), tinted ? p.data() : NULL, c.w, c.h, view, dw, dh, view_rect_t{x0, y0, x1, y1});
	}
	ks_mutex_unlock(&img->display_mutex);
	ks_mutex_unlock(&img->flip_mutex);
	return 1;
}

// The first view of an opened sound's image from the pixels its loader
// sampled at the view's columns (image_state_t::loaded_view), rather than from
// the composite, which is a view of the same pixels: the same values mapped
// the same way, without the composite's pages mapped in and a cache line
// read for each pixel shown (at 10 minutes, 60000 columns shown in 1740,
// most of the first view's time). NULL when they are not this view's: another
// crop, width or mapping, a tint, or the composite written or made again since.
static uint8 *view_from_samples(image_state_t *img, float **src, view_crop_t c, int dw, int dh, int kind, float max)
{
	if (!img->loaded_view_ok || img->loaded_view == NULL || src != img->composite || !img->composite_is_view ||
		img->loaded_view_w != dw || c.x != 0 || c.y != 0 || c.w != img->w || c.h != img->h || max < 0.f ||
		(kind == MAP_TINT && img->pic))
		return NULL;
	uint8 *out = (uint8 *) malloc((size_t) dw * dh * 4);
	if (out == NULL)
		return NULL;
	std::vector<float *> rows(c.h);
	for (int y = 0; y < c.h; y++)
		rows[y] = &img->loaded_view[(size_t) y * dw];
	std::vector<int> columns(dw);
	for (int x = 0; x < dw; x++)
		columns[x] = x;
	view_map_t m = make_map(rows.data(), dw, c.h, kind, max);
	view_nearest_columns(&m, rows.data(), NULL, c.h, columns.data(), out, dw, dh, view_rect_t{0, 0, dw, dh});
	return out;
}

// The new view of img (under image_mutex): the current layer alone, its group
// alone or the composite. NULL with *in_place 1 when the view shown was made
// again where it is.
static uint8 *build_view(image_state_t *img, view_crop_t c, int dw, int dh, int fast, int *in_place)
{
	float **src = img->composite;
	layer_t *l = current_layer(img);
	if (cmd_flags.view_layer_only && l && l->data)
		src = l->data;
	else if (image_flags.view_group_only && img->group_view && img->group_acc && img->composite)
		src = img->group_acc;
	if (src == NULL)
		return NULL;
	// the composite's largest values by runs of columns, which compositing
	// keeps: the crop of an hour-long image is not read whole for its largest
	float max = src == img->composite ? composite_crop_max(img, c.x, c.y, c.w, c.h) : -1.f;
	const int kind = img->gradient == 1 ? MAP_GRADIENT : MAP_TINT;
	const int nearest = !(use_smooth(fast, c.w) && (size_t) c.w * c.h <= SMOOTH_CROP_PIXELS_MAX);
	*in_place = src == img->composite && max >= 0.f && view_part_again(img, c, dw, dh, kind, max, nearest);
	uint8 *view = NULL;
	if (!*in_place && nearest)
		view = view_from_samples(img, src, c, dw, dh, kind, max);
	if (!*in_place && view == NULL)
		view = kind == MAP_GRADIENT ? crop_and_resize(src, NULL, 0, c, dw, dh, fast, MAP_GRADIENT, max)
			: crop_and_resize(src, img->pic, img->pic_w, c, dw, dh, fast, MAP_TINT, max);
	last_view.valid = (*in_place || view) && src == img->composite && max >= 0.f && nearest;
	last_view.composite = img->composite;
	last_view.passes = img->composite_passes;
	last_view.c = c;
	last_view.dw = dw;
	last_view.dh = dh;
	last_view.kind = kind;
	last_view.max = max;
	last_view.pic = kind == MAP_TINT ? img->pic : NULL;
	last_view.pic_w = last_view.pic ? img->pic_w : 0;
	last_view.gradient = gradient.pic;
	last_view.gradient_w = gradient.pic ? gradient.pic_w : 0;
	last_view.part[0] = last_view.part[2] = 0;
	return view;
}

// Adds part (x0, y0, x1, y1) to the composite pixels changed since the view was made
static void view_part_changed(const int *part)
{
	int *p = last_view.part;
	if (part[0] >= part[2] || part[1] >= part[3])
		return;
	if (p[0] >= p[2])
	{
		memcpy(p, part, 4 * sizeof(int));
		return;
	}
	p[0] = std::min(p[0], part[0]);
	p[1] = std::min(p[1], part[1]);
	p[2] = std::max(p[2], part[2]);
	p[3] = std::max(p[3], part[3]);
}

static std::atomic<int> redraw_running{0};

// What the overlays were last drawn with on the main thread; guarded by flip_mutex
static struct {
	int set, mouse_x, mouse_y, tool_width, tool;
} overlay_inputs;

void display_overlay_inputs(int mouse_x, int mouse_y, int tool_width, int tool)
{
	overlay_inputs = {1, mouse_x, mouse_y, tool_width, tool};
}

void image_redraw(sound_state_t *s, int fast)
{
	image_state_t *img = s ? s->img : NULL;
	if (img == NULL || img->composite == NULL || img->w <= 0 || img->h <= 0)
		return;
	if (redraw_running.exchange(1))
		return;

	// a stroke's dabs alone need the part they changed composited
	int part[4] = {0, 0, 0, 0};
	if (img->needs_processing || !process_layers_changed(s, part))
		process_layers(s);
	ks_mutex_lock(&img->image_mutex);
	view_part_changed(part);
	ks_mutex_unlock(&img->image_mutex);

	ks_mutex_lock(&img->display_mutex);
	const int dw = img->display_w, dh = img->display_h;
	ks_mutex_unlock(&img->display_mutex);

	uint8 *view = NULL;
	int in_place = 0;
	ks_mutex_lock(&img->image_mutex);
	// "Clear image" frees the composite under this lock
	if (img->composite && img->w > 0 && img->h > 0)
		view = build_view(img, fitted_crop(current_crop(), img->w, img->h), dw, dh, fast, &in_place);
	const unsigned passes = img->composite_passes;
	ks_mutex_unlock(&img->image_mutex);

	// Both locks: the frame drawing and the overlays read display under one or the other
	ks_mutex_lock(&img->flip_mutex);
	ks_mutex_lock(&img->display_mutex);
	uint8 *old = view;
	if (view && dw == img->display_w && dh == img->display_h)
	{
		old = img->display;
		img->display = view;
	}
	free(old);	// NULL for a view made again in place
	ks_mutex_unlock(&img->display_mutex);

	// the overlays are drawn again over the new view: their erasing copies
	// from it, and their kept positions are shared with the frame drawing
	if (!img->display_stopped && img->screen && img->display)
	{
		blit_sprite_mv(img->screen, img->display, img->display_w, img->display_h, img->screen_x, img->screen_y, BLIT_CORNER, 0);
		int moved = 0;	// the redraw flag is set below in any case
		if (overlay_inputs.set)
			draw_overlays((uint32 *) img->screen, s, img, overlay_inputs.mouse_x, overlay_inputs.mouse_y,
				overlay_inputs.tool_width, overlay_inputs.tool, &moved);
	}
	ks_mutex_unlock(&img->flip_mutex);

	if (!img->display_stopped && key.loading_strip)
	{
		waveform_gen(s, dw, image_view.WAVEFORM_H);
		ks_mutex_lock(&img->flip_mutex);
		ks_mutex_lock(&img->strip_mutex);
		if (img->screen && strip && img->strip_w == dw)
			blit_sprite_mv(img->screen, strip, dw, image_view.WAVEFORM_H, 120, 45, BLIT_CORNER, 0);
		ks_mutex_unlock(&img->strip_mutex);
		ks_mutex_unlock(&img->flip_mutex);
	}
	if (!img->display_stopped && img->redraw_flag)
	{
		// the frame loop clears it under the same lock when it presents
		ks_mutex_lock(&img->flip_mutex);
		*img->redraw_flag = 1;
		ks_mutex_unlock(&img->flip_mutex);
		main_loop_wake();	// the frame loop may be sleeping between frames
	}
	if (!img->display_stopped && (view || in_place))
		img->shown_passes = passes;
	redraw_running = 0;
}

// 1 when a pass of a knob drag's job asks for its composite, or is not yet
// shown: one that ended while a composite was made had its request cleared
// with that composite's. Read under image_mutex, which the pass holds
// throughout: waiting for it here, this thread takes the lock as soon as the
// pass lets it go.
static int knob_pass_waiting(image_state_t *img)
{
	ks_mutex_lock(&img->image_mutex);
	int waiting = img->needs_processing.load() || layer_pass_unshown(img);
	ks_mutex_unlock(&img->image_mutex);
	return waiting;
}

int constant_image_redraw(sound_state_t *s)
{
	static std::atomic<int> running{0};
	if (s == NULL || s->img == NULL || running.exchange(1))
		return 0;
	while (!s->img->display_stopped)
	{
		// A knob's passes ask for the composite themselves: it is made once
		// after each, and between them nothing is composited. Composited
		// on every round, an hour-long document's composites, each a pass
		// over the image under image_mutex, took the lock and the cores
		// from the passes, and a pass was shown seconds after it ended.
		if (image_flags.knob_drag_redraw)
		{
			if (!knob_pass_waiting(s->img))
			{
				sleep_ms(2);
				continue;
			}
			s->img->needs_processing = 1;
		}
		// a spray stroke's dabs mark what they change, which the redraw
		// composites alone, also once the button is let go; every other
		// writer of the layer (a drag of the Move tool) is composited whole
		else if (!image_flags.stroke_active && !image_flags.stroke_parts)
			s->img->needs_processing = 1;
		image_redraw(s, 1);
	}
	running = 0;
	return 0;
}

void *constant_image_redraw_thread(void *s)
{
	constant_image_redraw((sound_state_t *) s);
	return NULL;
}

//==== Start-up ====

// The live noise bank's builder asks for the strip on a thread nobody joins
static void seam_start_waveform(sound_state_t *s)
{
	waveform_thread_start(NULL, s);
}

void display_seam_install()
{
	shell_seam.image_redraw = image_redraw;
	shell_seam.fit_view = display_fit_view;
	shell_seam.reset_view = display_reset_view;
	shell_seam.start_waveform = seam_start_waveform;
}
