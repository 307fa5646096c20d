// layer_operations.cpp: whole-layer operations of the Operations menu and the "Operation" lines.
#include "app/graphics/layer_operations.h"
#include "app/graphics/image_state.h"
#include "app/spectral/freq_axis.h"
#include "app/graphics/resize_float.h"
#include "app/sound/sound_state.h"
#include "support/general/parallel_rows.h"
#include "support/general/wrappers.h"
#include "support/math/cpu_functions.h"
#include <algorithm>
#include <emmintrin.h>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

const char *const layer_operation_name[OP_COUNT] = {
	"erase", "invert", "mask invert", "horizontal flip", "vertical flip", "horizontal average",
	"vertical average", "horizontal curves", "vertical curves", "fill to left", "fill to bottom",
	"normalisation", "set sum to 1", "horizontal normalisation", "vertical normalisation", "1/x",
	"square", "square root", "fill white", "fill pink", "fill brown", "group to semitone",
	"rotation by 90", "rotation by 180", "rotation by 270",
};

static float **current_data(image_state_t *img)
{
	layer_t *l = current_layer(img);
	if (l == NULL || img->w < 1 || img->h < 1)
		return NULL;
	return l->data;
}

// The failure of an operation's working memory; returns 0, the operation's "not run"
static int out_of_memory(const char *op)
{
	wrfprintf(stderr, "Not enough memory for the %s of the layer; it is unchanged\n", op);
	return 0;
}

//==== Frequency weights ====

float log_basef(float x, float b)
{
	if (b == 1.f)
		return x;
	return logf(x) / logf(b);
}

// The axis terms of the row weights: the exponent's base B and bpo, or 0 for bpo
// when the axis has none (one row, an empty or reversed frequency range, a base
// where log_B means nothing): every k / bpo then counts as 0 and each weight as 1
struct row_axis_t {
	float B;
	double bpo;
};

static row_axis_t row_axis(sound_state_t *s, int h)
{
	row_axis_t a = { 1.f, 0. };
	if (s == NULL || !std::isfinite(s->logbase) || s->logbase <= 0.f || s->logbase == 1.f)
		return a;
	a.B = s->logbase;
	double range = (double) log_basef(s->fmax, a.B) - (double) log_basef(s->fmin, a.B);
	double bpo = (double) (h - 1) / range;
	if (std::isfinite(bpo) && bpo > 0.)
		a.bpo = bpo;
	return a;
}

static double k_over_bpo(const row_axis_t &a, int k)
{
	return a.bpo > 0. ? (double) k / a.bpo : 0.;
}

static float axis_weight(const row_axis_t &a, int k)
{
	if (a.B == 1.f)
		return 1.f;
	return (float) pow(k_over_bpo(a, k) + 1., a.B * 0.5 - 0.5);
}

float height_freq_weight(sound_state_t *s, int k)
{
	int h = s && s->img ? s->img->h : 0;
	return axis_weight(row_axis(s, h), k);
}

float row_freq_weight(sound_state_t *s, int y)
{
	int h = s && s->img ? s->img->h : 0;
	return axis_weight(row_axis(s, h), h - 1 - y);
}

// W(y) of every row of an image of h rows; NULL when out of memory
static float *row_weights(sound_state_t *s, int h)
{
	float *wt = (float *) malloc((size_t) h * sizeof(float));
	if (wt == NULL)
	{
		wrfprintf(stderr, "Not enough memory for the row weights of %d rows; the layer is unchanged\n", h);
		return NULL;
	}
	row_axis_t a = row_axis(s, h);
	for (int y = 0; y < h; y++)
		wt[y] = axis_weight(a, h - 1 - y);
	return wt;
}

// The tilt of the vertical bars and fills: every row times W'(h/2) / W(y), on a
// logarithmic scale only
static void tilt_by_inverse_weight(sound_state_t *s, float **d, int w, int h, const float *wt)
{
	row_axis_t a = row_axis(s, h);
	if (a.B == 1.f)
		return;
	float mid = axis_weight(a, h / 2);
	for (int y = 0; y < h; y++)
	{
		float f = mid / wt[y];
		for (int x = 0; x < w; x++)
			d[y][x] *= f;
	}
}

//==== The pixel work: each returns 1 when it ran, 0 when it left the layer as it was ====

typedef int (*op_func_t)(sound_state_t *s, image_state_t *img, float **d);

static int op_hflip(sound_state_t *, image_state_t *img, float **d)
{
	int w = img->w, h = img->h;
	for (int y = 0; y < h; y++)
		std::reverse(d[y], d[y] + w);
	if (img->pic && img->pic_w > 0 && img->pic_h > 0)
	{
		uint32_t *p = (uint32_t *) img->pic;
		for (int y = 0; y < img->pic_h; y++)
			std::reverse(&p[(size_t) y * img->pic_w], &p[(size_t) (y + 1) * img->pic_w]);
	}
	return 1;
}

static int op_vflip(sound_state_t *, image_state_t *img, float **d)
{
	int w = img->w, h = img->h;
	for (int y = 0; y < h / 2; y++)
		std::swap_ranges(d[y], d[y] + w, d[h - 1 - y]);
	if (img->pic && img->pic_w > 0 && img->pic_h > 0)
	{
		size_t row = (size_t) img->pic_w * 4;
		for (int y = 0; y < img->pic_h / 2; y++)
			std::swap_ranges(&img->pic[y * row], &img->pic[(y + 1) * row], &img->pic[(img->pic_h - 1 - y) * row]);
	}
	return 1;
}

// 1 - sqrt clamped to 0 .. 1, squared: four pixels at a time as the scalar
// tail does each (max then min keep a NaN, as std::clamp does), to the bit.
// Pixelwise, so the layer of an hour-long sound (200 million pixels) goes to
// the cores in pieces, and after an Open into pages of its own as it is copied.
static void invert_span(const float *src, float *dst, size_t n)
{
	const __m128 zero = _mm_setzero_ps(), one = _mm_set1_ps(1.f);
	size_t i = 0;
	for (; i + 4 <= n; i += 4)
	{
		__m128 v = _mm_min_ps(one, _mm_max_ps(zero, _mm_loadu_ps(&src[i])));
		v = _mm_sub_ps(one, _mm_sqrt_ps(v));
		_mm_storeu_ps(&dst[i], _mm_mul_ps(v, v));
	}
	for (; i < n; i++)
	{
		float v = 1.f - sqrtf(std::clamp(src[i], 0.f, 1.f));
		dst[i] = v * v;
	}
}

static int op_mask_invert(sound_state_t *, image_state_t *img, float **d)
{
	layer_t *l = current_layer(img);
	if (l->orig == NULL)
		return 1;
	int w = std::min(img->w, l->orig_w), h = std::min(img->h, l->orig_h);
	for (int y = 0; y < h; y++)
		for (int x = 0; x < w; x++)
			d[y][x] = l->orig[y][x] - d[y][x];
	return 1;
}

// v / max; a layer with no positive pixel (or an infinite one) is left as it is
// rather than filled with NaN
static int normalise(image_state_t *img, float **d)
{
	size_t n = (size_t) img->w * img->h;
	float *p = d[0];
	float m = 0.f;
	for (size_t i = 0; i < n; i++)
		if (p[i] > m)
			m = p[i];
	if (!(m > 0.f) || !std::isfinite(m))
	{
		wrfprintf(stderr, "The layer has no finite positive pixel to normalise by; it is unchanged\n");
		return 1;
	}
	for (size_t i = 0; i < n; i++)
		p[i] /= m;
	return 1;
}

static int op_normalisation(sound_state_t *, image_state_t *img, float **d)
{
	return normalise(img, d);
}

static int op_set_sum(sound_state_t *, image_state_t *img, float **d)
{
	size_t n = (size_t) img->w * img->h;
	float *p = d[0];
	double sum = 0.;
	for (size_t i = 0; i < n; i++)
		sum += p[i];
	if (sum == 0. || !std::isfinite(sum))
	{
		wrfprintf(stderr, "The pixels of the layer sum to %g; it is unchanged\n", sum);
		return 1;
	}
	for (size_t i = 0; i < n; i++)
		p[i] = (float) (p[i] / sum);
	return 1;
}

// The sum of each row (calloc'd, NULL when out of memory) and the largest of them, at least 0
static double *row_sums(float **d, int w, int h, double *max)
{
	double *r = (double *) calloc((size_t) h, sizeof(double));
	*max = 0.;
	if (r == NULL)
		return NULL;
	for (int y = 0; y < h; y++)
	{
		for (int x = 0; x < w; x++)
			r[y] += d[y][x];
		if (r[y] > *max)
			*max = r[y];
	}
	return r;
}

static int op_hnorm(sound_state_t *, image_state_t *img, float **d)
{
	int w = img->w, h = img->h;
	double M;
	double *r = row_sums(d, w, h, &M);
	if (r == NULL)
		return out_of_memory("horizontal normalisation");
	// an infinite row sum would turn every other row into NaN or 0: the layer
	// is left as it is
	if (std::isfinite(M))
		for (int y = 0; y < h; y++)
		{
			float f = r[y] != 0. ? (float) (M / r[y]) : 0.f;
			for (int x = 0; x < w; x++)
				d[y][x] *= f;
		}
	free(r);
	return 1;
}

static int op_vnorm(sound_state_t *s, image_state_t *img, float **d)
{
	int w = img->w, h = img->h;
	float *wt = row_weights(s, h);
	double *c = (double *) calloc((size_t) w * 2, sizeof(double));
	if (wt == NULL || c == NULL)
	{
		free(wt);
		free(c);
		return out_of_memory("vertical normalisation");
	}
	double *plain = &c[w];
	for (int y = 0; y < h; y++)
		for (int x = 0; x < w; x++)
		{
			c[x] += (double) wt[y] * d[y][x];
			plain[x] += d[y][x];
		}
	double M = 0.;
	for (int x = 0; x < w; x++)
		if (plain[x] > M)
			M = plain[x];
	// as in the horizontal normalisation, an infinite column sum leaves the layer
	if (std::isfinite(M))
	{
		for (int x = 0; x < w; x++)
			plain[x] = c[x] != 0. ? M / c[x] : 0.;
		for (int y = 0; y < h; y++)
			for (int x = 0; x < w; x++)
				d[y][x] *= (float) plain[x];
	}
	free(wt);
	free(c);
	return 1;
}

static void reciprocal_span(const float *src, float *dst, size_t n)
{
	for (size_t i = 0; i < n; i++)
		dst[i] = src[i] > 0.f ? 1.f / src[i] : 0.f;
}

static void square_span(const float *src, float *dst, size_t n)
{
	for (size_t i = 0; i < n; i++)
		dst[i] = src[i] * src[i];
}

static void sqrt_span(const float *src, float *dst, size_t n)
{
	for (size_t i = 0; i < n; i++)
		dst[i] = sse_sqrtf_raw(src[i]);
}

static int op_erase(sound_state_t *, image_state_t *img, float **d)
{
	layer_t *l = current_layer(img);
	memset(d[0], 0, (size_t) img->w * img->h * sizeof(float));
	if (l->orig)
	{
		int w = std::min(img->w, l->orig_w), h = std::min(img->h, l->orig_h);
		for (int y = 0; y < h; y++)
			memcpy(d[y], l->orig[y], (size_t) std::max(w, 0) * sizeof(float));
	}
	return 1;
}

static int op_fill_white(sound_state_t *s, image_state_t *img, float **d)
{
	float *wt = row_weights(s, img->h);
	if (wt == NULL)
		return 0;
	for (int y = 0; y < img->h; y++)
		std::fill(d[y], d[y] + img->w, wt[y]);
	free(wt);
	return normalise(img, d);
}

static int op_fill_pink(sound_state_t *, image_state_t *img, float **d)
{
	std::fill(d[0], d[0] + (size_t) img->w * img->h, 1.f);
	return normalise(img, d);
}

static int op_fill_brown(sound_state_t *s, image_state_t *img, float **d)
{
	int h = img->h;
	row_axis_t a = row_axis(s, h);
	for (int y = 0; y < h; y++)
	{
		float v = a.B == 1.f ? 1.f : (float) pow(k_over_bpo(a, h - 1 - y) + 1., a.B * 0.5 - 1.5);
		std::fill(d[y], d[y] + img->w, v);
	}
	return normalise(img, d);
}

static int op_haverage(sound_state_t *, image_state_t *img, float **d)
{
	int w = img->w, h = img->h;
	for (int y = 0; y < h; y++)
	{
		double sum = 0.;
		for (int x = 0; x < w; x++)
			sum += d[y][x];
		std::fill(d[y], d[y] + w, (float) (sum / w));
	}
	return 1;
}

static int op_vaverage(sound_state_t *s, image_state_t *img, float **d)
{
	int w = img->w, h = img->h;
	float *wt = row_weights(s, h);
	double *c = (double *) calloc((size_t) w, sizeof(double));
	if (wt == NULL || c == NULL)
	{
		free(wt);
		free(c);
		return out_of_memory("vertical average");
	}
	for (int y = 0; y < h; y++)
		for (int x = 0; x < w; x++)
			c[x] += (double) wt[y] * d[y][x];
	for (int y = 0; y < h; y++)
		for (int x = 0; x < w; x++)
			d[y][x] = (float) (c[x] / h);
	free(wt);
	free(c);
	return 1;
}

// Bar length = scale x sum / M: n whole pixels at 1, then the fraction; 0 for a
// negative bar, for M 0 and for what is not a number. A sum is at most M, so
// the bar fits in len; only infinite sums could make it longer, and it is cut
// at len rather than written past the row
static void bar_of(double scale, double sum, double M, int len, int *n, float *frac)
{
	double b = M > 0. ? scale * sum / M : 0.;
	if (!(b > 0.))
		b = 0.;
	if (b > len)
		b = len;
	*n = (int) b;
	*frac = (float) (b - *n);
}

static int op_hcurves(sound_state_t *, image_state_t *img, float **d)
{
	int w = img->w, h = img->h;
	double M;
	double *r = row_sums(d, w, h, &M);
	if (r == NULL)
		return out_of_memory("horizontal curves");
	for (int y = 0; y < h; y++)
	{
		int n;
		float frac;
		bar_of(0.9 * w, r[y], M, w, &n, &frac);
		std::fill(d[y], d[y] + w, 0.f);
		std::fill(d[y], d[y] + n, 1.f);
		if (n < w)
			d[y][n] = frac;
	}
	free(r);
	return 1;
}

static int op_vcurves(sound_state_t *s, image_state_t *img, float **d)
{
	int w = img->w, h = img->h;
	float *wt = row_weights(s, h);
	double *c = (double *) calloc((size_t) w, sizeof(double));
	int *n = (int *) calloc((size_t) w, sizeof(int));
	float *frac = (float *) calloc((size_t) w, sizeof(float));
	int ok = wt && c && n && frac;
	if (ok)
	{
		for (int y = 0; y < h; y++)
			for (int x = 0; x < w; x++)
				c[x] += (double) wt[y] * d[y][x];
		double M = 0.;
		for (int x = 0; x < w; x++)
			if (c[x] > M)
				M = c[x];
		for (int x = 0; x < w; x++)
			bar_of(0.9 * h, c[x], M, h, &n[x], &frac[x]);
		// rows h-n .. h-1 at 1, row h-1-n the fraction, the rows above 0
		for (int y = 0; y < h; y++)
			for (int x = 0; x < w; x++)
			{
				int up = h - 1 - y;
				d[y][x] = up < n[x] ? 1.f : up == n[x] ? frac[x] : 0.f;
			}
		tilt_by_inverse_weight(s, d, w, h, wt);
	}
	free(wt);
	free(c);
	free(n);
	free(frac);
	return ok ? 1 : out_of_memory("vertical curves");
}

static float layer_max_at_least_0(image_state_t *img, float **d)
{
	size_t n = (size_t) img->w * img->h;
	float G = 0.f;
	for (size_t i = 0; i < n; i++)
		if (d[0][i] > G)
			G = d[0][i];
	return G;
}

// What a chosen maximum scales its row or column by: up to G, at most tenfold
static float fill_factor(float G, float best)
{
	return best > 0.f ? std::min(G / best, 10.f) : 0.f;
}

// Whether value v at distance weight pw replaces the best so far, at weight bw:
// the weight favours maxima further from the edge being filled towards; a much
// stronger one wins anywhere
static inline bool replaces_best(float v, double pw, float best, double bw)
{
	return v > best / 3.f && ((double) v * pw > (double) best * bw || v > 3.f * best);
}

static int op_fill_left(sound_state_t *, image_state_t *img, float **d)
{
	int w = img->w, h = img->h;
	double *pw = (double *) malloc((size_t) w * sizeof(double));
	if (pw == NULL)
		return out_of_memory("fill to the left");
	for (int x = 0; x < w; x++)
		pw[x] = pow(x + 100., 10.);
	float G = layer_max_at_least_0(img, d);
	for (int y = 0; y < h; y++)
	{
		float *row = d[y], best = 0.f;
		int bx = 0;
		for (int x = 0; x < w; x++)
			if (replaces_best(row[x], pw[x], best, pw[bx]))
			{
				best = row[x];
				bx = x;
			}
		std::fill(row, row + bx, best);
		float f = fill_factor(G, best);
		for (int x = 0; x < w; x++)
			row[x] *= f;
	}
	free(pw);
	return 1;
}

static int op_fill_bottom(sound_state_t *s, image_state_t *img, float **d)
{
	int w = img->w, h = img->h;
	double *pw = (double *) malloc((size_t) h * sizeof(double));
	float *best = (float *) calloc((size_t) w, sizeof(float));
	int *by = (int *) calloc((size_t) w, sizeof(int));
	float *wt = row_weights(s, h);
	int ok = pw && best && by && wt;
	if (ok)
	{
		// the distance from the bottom edge plus 100
		for (int y = 0; y < h; y++)
			pw[y] = pow(h - y + 99., 10.);
		float G = layer_max_at_least_0(img, d);
		// every column walked from the top at once, row by row
		for (int y = 0; y < h; y++)
			for (int x = 0; x < w; x++)
				if (replaces_best(d[y][x], pw[y], best[x], pw[by[x]]))
				{
					best[x] = d[y][x];
					by[x] = y;
				}
		for (int y = 0; y < h; y++)
			for (int x = 0; x < w; x++)
			{
				float v = y >= by[x] ? best[x] : d[y][x];
				d[y][x] = v * fill_factor(G, best[x]);
			}
		tilt_by_inverse_weight(s, d, w, h, wt);
	}
	free(pw);
	free(best);
	free(by);
	free(wt);
	return ok ? 1 : out_of_memory("fill to the bottom");
}

static int op_group_semitone(sound_state_t *s, image_state_t *img, float **d)
{
	int w = img->w, h = img->h;
	// one row has no frequency step: there is nothing to group
	if (s == NULL || h < 2)
		return 1;
	for (int i = 0; i < h; i++)
	{
		float f = log_pos_b(1.f - (float) i / (float) (h - 1), s->fmin, s->fmax, s->logbase);
		float n = nearbyintf(freq_to_note(f));
		float fn = note_to_freq(n);
		float t = (float) (h - 1) - nearbyintf(log_pos_inv_b(fn, s->fmin, s->fmax, s->logbase) * (float) (h - 1));
		if (!(t >= 0.f && t < (float) h))
			continue;
		int ti = (int) t;
		if (ti == i)
			continue;
		for (int x = 0; x < w; x++)
		{
			d[ti][x] += d[i][x];
			d[i][x] = 0.f;
		}
	}
	return 1;
}

// By 90 or 270: the layer resampled to h columns x w rows, then read turned
static int rotate_quarter(image_state_t *img, float **d, int clockwise)
{
	int w = img->w, h = img->h;
	size_t n = (size_t) w * h;
	float *R = (float *) malloc(n * sizeof(float));
	if (R == NULL)
	{
		wrfprintf(stderr, "Not enough memory to rotate a layer of %d x %d pixels; it is unchanged\n", w, h);
		return 0;
	}
	resize_float_2Din(d, R, w, h, h, w);
	for (int y = 0; y < h; y++)
		for (int x = 0; x < w; x++)
			d[y][x] = clockwise ? R[(size_t) (w - 1 - x) * h + y] : R[(size_t) x * h + (h - 1 - y)];
	free(R);
	return 1;
}

static int op_rotate_90(sound_state_t *, image_state_t *img, float **d) { return rotate_quarter(img, d, 1); }
static int op_rotate_270(sound_state_t *, image_state_t *img, float **d) { return rotate_quarter(img, d, 0); }

// (x, y) <- (w-1-x, h-1-y) is the reversal of the whole contiguous block. Done in
// place rather than read from the undo copy, so it stays right when the caller
// took no undo copy
static int op_rotate_180(sound_state_t *, image_state_t *img, float **d)
{
	std::reverse(d[0], d[0] + (size_t) img->w * img->h);
	return 1;
}

struct op_entry_t {
	op_func_t func;		// the pass over the layer, or NULL for a pixelwise one
	int refresh;		// the refresh request it leaves: 0 unchanged, 1, or 3
	pixel_span_t span;	// a pixelwise operation's pass over pixels (layer_pixel_pass)
};

// In the order of the OP_ codes
static const op_entry_t op_table[] = {
	{ op_erase, 1, NULL },
	{ NULL, 0, invert_span },
	{ op_mask_invert, 0, NULL },
	{ op_hflip, 0, NULL },
	{ op_vflip, 0, NULL },
	{ op_haverage, 1, NULL },
	{ op_vaverage, 1, NULL },
	{ op_hcurves, 1, NULL },
	{ op_vcurves, 1, NULL },
	{ op_fill_left, 1, NULL },
	{ op_fill_bottom, 1, NULL },
	{ op_normalisation, 1, NULL },
	{ op_set_sum, 1, NULL },
	{ op_hnorm, 1, NULL },
	{ op_vnorm, 1, NULL },
	{ NULL, 1, reciprocal_span },
	{ NULL, 1, square_span },
	{ NULL, 1, sqrt_span },
	{ op_fill_white, 1, NULL },
	{ op_fill_pink, 1, NULL },
	{ op_fill_brown, 1, NULL },
	{ op_group_semitone, 1, NULL },
	{ op_rotate_90, 3, NULL },
	{ op_rotate_180, 3, NULL },
	{ op_rotate_270, 3, NULL },
};
static_assert(sizeof(op_table) / sizeof(op_table[0]) == OP_COUNT, "one entry per operation");

// The pass of op on the current layer of img under image_mutex, and the refresh
// request it leaves
static int run_operation(sound_state_t *s, image_state_t *img, int op)
{
	if (img == NULL || op < 0 || op >= OP_COUNT)
		return 0;
	const op_entry_t *e = &op_table[op];
	ks_mutex_lock(&img->image_mutex);
	int done = current_data(img) != NULL;
	if (done && e->span)
		layer_pixel_pass(img, e->span);
	else if (done)
	{
		// every operation writes most of the layer, if not all
		layer_own_pages(img);
		done = e->func(s, img, current_data(img));
	}
	layer_seal_pages(img);
	ks_mutex_unlock(&img->image_mutex);
	if (!done)
		return 0;
	if (e->refresh == 3)
		img->refresh.store(3);
	else if (e->refresh)
		img->refresh.fetch_or(1);
	return 1;
}

int layer_operation_on(sound_state_t *s, image_state_t *img, int op)
{
	return run_operation(s, img, op);
}

//==== The operations by name ====

static image_state_t *image_of(sound_state_t *s)
{
	return s ? s->img : NULL;
}

int flip_image(image_state_t *img) { return run_operation(NULL, img, OP_HFLIP); }
int vflip_image(image_state_t *img) { return run_operation(NULL, img, OP_VFLIP); }
int invert_image(image_state_t *img) { return run_operation(NULL, img, OP_INVERT); }
int mask_invert_image(image_state_t *img) { return run_operation(NULL, img, OP_MASK_INVERT); }
int layers_normalisation(image_state_t *img) { return run_operation(NULL, img, OP_NORMALISATION); }
int layers_set_sum(image_state_t *img) { return run_operation(NULL, img, OP_SET_SUM); }
int horz_norm(image_state_t *img) { return run_operation(NULL, img, OP_HNORM); }
int vert_norm(sound_state_t *s) { return run_operation(s, image_of(s), OP_VNORM); }
int div_invert(image_state_t *img) { return run_operation(NULL, img, OP_RECIPROCAL); }
int square_layer(image_state_t *img) { return run_operation(NULL, img, OP_SQUARE); }
int sqrt_layer(image_state_t *img) { return run_operation(NULL, img, OP_SQRT); }
int erase_mask(image_state_t *img) { return run_operation(NULL, img, OP_ERASE); }
int fill_white(sound_state_t *s) { return run_operation(s, image_of(s), OP_FILL_WHITE); }
int fill_pink(sound_state_t *s) { return run_operation(s, image_of(s), OP_FILL_PINK); }
int fill_brown(sound_state_t *s) { return run_operation(s, image_of(s), OP_FILL_BROWN); }
int horz_average(image_state_t *img) { return run_operation(NULL, img, OP_HAVERAGE); }
int vert_average(sound_state_t *s, image_state_t *img) { return run_operation(s, img, OP_VAVERAGE); }
int horz_curves(sound_state_t *s) { return run_operation(s, image_of(s), OP_HCURVES); }
int vert_curves(sound_state_t *s) { return run_operation(s, image_of(s), OP_VCURVES); }
int fill_to_left(sound_state_t *s) { return run_operation(s, image_of(s), OP_FILL_LEFT); }
int fill_to_bottom(sound_state_t *s) { return run_operation(s, image_of(s), OP_FILL_BOTTOM); }
int group_to_semitone(sound_state_t *s) { return run_operation(s, image_of(s), OP_GROUP_SEMITONE); }

int rotate_image(image_state_t *img, int quarter_turns)
{
	static const int op[4] = { -1, OP_ROTATE_90, OP_ROTATE_180, OP_ROTATE_270 };
	int turn = op[quarter_turns & 3];
	return turn < 0 ? 0 : run_operation(NULL, img, turn);
}

// Each code's call of its named function, in the order of the OP_ codes
typedef int (*named_op_t)(sound_state_t *s);
static const named_op_t named_op[] = {
	[](sound_state_t *s) { return erase_mask(s->img); },
	[](sound_state_t *s) { return invert_image(s->img); },
	[](sound_state_t *s) { return mask_invert_image(s->img); },
	[](sound_state_t *s) { return flip_image(s->img); },
	[](sound_state_t *s) { return vflip_image(s->img); },
	[](sound_state_t *s) { return horz_average(s->img); },
	[](sound_state_t *s) { return vert_average(s, s->img); },
	horz_curves,
	vert_curves,
	fill_to_left,
	fill_to_bottom,
	[](sound_state_t *s) { return layers_normalisation(s->img); },
	[](sound_state_t *s) { return layers_set_sum(s->img); },
	[](sound_state_t *s) { return horz_norm(s->img); },
	vert_norm,
	[](sound_state_t *s) { return div_invert(s->img); },
	[](sound_state_t *s) { return square_layer(s->img); },
	[](sound_state_t *s) { return sqrt_layer(s->img); },
	fill_white,
	fill_pink,
	fill_brown,
	group_to_semitone,
	[](sound_state_t *s) { return rotate_image(s->img, 1); },
	[](sound_state_t *s) { return rotate_image(s->img, 2); },
	[](sound_state_t *s) { return rotate_image(s->img, 3); },
};
static_assert(sizeof(named_op) / sizeof(named_op[0]) == OP_COUNT, "one function per operation");

int layer_operation(sound_state_t *s, int op)
{
	if (s == NULL || op < 0 || op >= OP_COUNT)
		return 0;
	return named_op[op](s);
}

//==== Moving a layer in the stack ====

// Exchanges the current record with its neighbour; the caller holds image_mutex
static int exchange_with_neighbour(image_state_t *img, int direction)
{
	if (img == NULL || img->layers == NULL || img->current < 0 || img->current >= img->count)
		return 0;
	int k = img->current, to;
	if (direction == 1 && k < img->count - 1)
		to = k + 1;
	else if (direction == -1 && k > 0)
		to = k - 1;
	else
		return 0;
	std::swap(img->layers[k], img->layers[to]);
	img->current = to;
	return 1;
}

int layer_move(image_state_t *img, int direction)
{
	if (img == NULL)
		return 0;
	ks_mutex_lock(&img->image_mutex);
	int moved = exchange_with_neighbour(img, direction);
	ks_mutex_unlock(&img->image_mutex);
	if (!moved)
		return 0;
	img->refresh.fetch_or(1);
	return 1;
}
