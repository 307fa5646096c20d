// compositing.cpp: blend modes, groups, the composite, its live copy by column and the live-volume thread.
#include "app/graphics/compositing.h"
#include "support/general/parallel_rows.h"
#include "app/graphics/image_state.h"
#include "app/graphics/layer_convolution.h"
#include "app/sound/live_synthesis.h"
#include "app/sound/sound_state.h"
#include "app/graphics/image_flags.h"
#include "app/sound/sound_flags.h"
#include "support/general/wrappers.h"
#include "support/general/threading.h"
#include "support/memory/alloc.h"
#include <algorithm>
#include <cfloat>
#include <deque>
#include <vector>
#include <cmath>
#include <cstdlib>
#include <cstring>

const char *const blending_name[BLEND_MODE_COUNT] = {
	"addition", "multiplication", "division", "reverse division", "subtraction", "reverse subtraction",
	"difference", "minimum", "maximum", "vertical propagation", "horizontal propagation",
	"horizontal propagation looped", "convolution", "convolution looped",
};

const char *const blending_tag[BLEND_MODE_COUNT] = {
	"Add", "Mul", "Div", "RDiv", "Sub", "RSub", "Diff", "Min", "Max", "VProp", "HProp", "HPropL", "Conv", "ConvL",
};

// 0 and NaN pixels take no part in propagation and convolution sums
static inline int contributes(float v)
{
	return v != 0.f && v == v;
}

// A modulo that stays in 0 .. n-1 for negative a, where C's % would not
static inline int true_mod(long long a, int n)
{
	long long m = a % n;
	return (int) (m < 0 ? m + n : m);
}

//==== Pixel modes ====

#ifdef __SSE2__
#include <emmintrin.h>

// Four pixels of modes 0 to 8 at a time (SSE2 is part of every x86-64). Each mask
// is chosen so that NaN pixels give what the scalar comparisons below give.
static int blend_row_sse2(const float *s, float *d, int w, int mode)
{
	const __m128 zero = _mm_setzero_ps(), abs_mask = _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff));
	int x = 0;
	switch (mode)
	{
#define ROW4(expr) for (; x + 4 <= w; x += 4) { __m128 S = _mm_loadu_ps(&s[x]), D = _mm_loadu_ps(&d[x]); _mm_storeu_ps(&d[x], (expr)); }
		case BLEND_ADD: ROW4(_mm_add_ps(D, S)) break;
		case BLEND_MUL: ROW4(_mm_mul_ps(D, S)) break;
		// S neither 0 nor NaN
		case BLEND_DIV: ROW4(_mm_and_ps(_mm_and_ps(_mm_cmpneq_ps(S, zero), _mm_cmpord_ps(S, S)), _mm_div_ps(D, S))) break;
		// not (D <= 0): a NaN destination divides
		case BLEND_RDIV: ROW4(_mm_and_ps(_mm_cmpnle_ps(D, zero), _mm_div_ps(S, D))) break;
		case BLEND_SUB: ROW4(_mm_and_ps(_mm_cmpgt_ps(_mm_sub_ps(D, S), zero), _mm_sub_ps(D, S))) break;
		case BLEND_RSUB: ROW4(_mm_and_ps(_mm_cmpgt_ps(_mm_sub_ps(S, D), zero), _mm_sub_ps(S, D))) break;
		case BLEND_DIFF: ROW4(_mm_and_ps(abs_mask, _mm_sub_ps(S, D))) break;
		case BLEND_MIN: ROW4(_mm_or_ps(_mm_and_ps(_mm_cmpge_ps(S, D), D), _mm_andnot_ps(_mm_cmpge_ps(S, D), S))) break;
		case BLEND_MAX: ROW4(_mm_or_ps(_mm_and_ps(_mm_cmpgt_ps(S, D), S), _mm_andnot_ps(_mm_cmpgt_ps(S, D), D))) break;
#undef ROW4
	}
	return x;
}
#endif

// One row of modes 0 to 8. Each mode is its own loop so that the compiler keeps
// the branch out of the pixels.
static void blend_row(const float *__restrict s, float *__restrict d, int w, int mode)
{
#ifdef __SSE2__
	int done = blend_row_sse2(s, d, w, mode);
	s += done;
	d += done;
	w -= done;
#endif
	switch (mode)
	{
		case BLEND_ADD:
			for (int x = 0; x < w; x++)
				d[x] = d[x] + s[x];
			break;
		case BLEND_MUL:
			for (int x = 0; x < w; x++)
				d[x] = d[x] * s[x];
			break;
		case BLEND_DIV:
			for (int x = 0; x < w; x++)
				d[x] = (s[x] != 0.f && s[x] == s[x]) ? d[x] / s[x] : 0.f;
			break;
		case BLEND_RDIV:
			for (int x = 0; x < w; x++)
				d[x] = d[x] <= 0.f ? 0.f : s[x] / d[x];
			break;
		case BLEND_SUB:
			for (int x = 0; x < w; x++)
			{
				float v = d[x] - s[x];
				d[x] = v > 0.f ? v : 0.f;
			}
			break;
		case BLEND_RSUB:
			for (int x = 0; x < w; x++)
			{
				float v = s[x] - d[x];
				d[x] = v > 0.f ? v : 0.f;
			}
			break;
		case BLEND_DIFF:
			for (int x = 0; x < w; x++)
				d[x] = fabsf(s[x] - d[x]);
			break;
		case BLEND_MIN:
			// written so that a NaN source (every comparison false) wins
			for (int x = 0; x < w; x++)
				d[x] = s[x] >= d[x] ? d[x] : s[x];
			break;
		case BLEND_MAX:
			for (int x = 0; x < w; x++)
				d[x] = s[x] > d[x] ? s[x] : d[x];
			break;
	}
}

//==== Propagation ====

void blend_layers_vconv_line(float **src, float **dst, float *out, int x, int h, int centre_y)
{
	for (int j = 0; j < h; j++)
	{
		float sv = src[j][x];
		if (!contributes(sv))
			continue;
		// out(y) gets S(j) D(i) where i = y - j + centre_y
		long long shift = (long long) j - centre_y;
		for (int i = 0; i < h; i++)
		{
			float dv = dst[i][x];
			if (!contributes(dv))
				continue;
			long long y = i + shift;
			if (y >= 0 && y < h)
				out[y] += sv * dv;
		}
	}
}

// Mode 9 on every column. The column of each image is gathered first: the
// layers are stored by row, and the sums would otherwise stride through memory
// once per kernel pixel.
static void blend_vprop(float **src, float **dst, int w, int h, int centre_y)
{
	float *buf = (float *) wrcalloc((size_t) h * 3, sizeof(float));
	float *sc = buf, *dc = buf + h, *out = buf + 2 * (size_t) h;
	int *nz = (int *) wrcalloc((size_t) h, sizeof(int));
	for (int x = 0; x < w; x++)
	{
		int ns = 0, nd = 0;
		for (int y = 0; y < h; y++)
		{
			sc[y] = src[y][x];
			dc[y] = dst[y][x];
			if (contributes(sc[y]))
				ns++;
			out[y] = 0.f;
		}
		// an all-zero kernel column gives zeros, an all-zero destination stays zero
		if (ns > 0)
		{
			for (int y = 0; y < h; y++)
				if (contributes(dc[y]))
					nz[nd++] = y;
			for (int j = 0; j < h; j++)
			{
				float sv = sc[j];
				if (!contributes(sv))
					continue;
				long long shift = (long long) j - centre_y;
				for (int n = 0; n < nd; n++)
				{
					long long y = nz[n] + shift;
					if (y >= 0 && y < h)
						out[y] += sv * dc[nz[n]];
				}
			}
		}
		for (int y = 0; y < h; y++)
			dst[y][x] = out[y];
	}
	free(nz);
	free(buf);
}

// Modes 10 and 11 on every row: out(x) = sum over k of S(k) D(x - k + centre_x),
// the index of D dropped outside the row (10) or taken modulo w (11)
static void blend_hprop(float **src, float **dst, int w, int h, int centre_x, int looped)
{
	float *out = (float *) wrcalloc((size_t) w, sizeof(float));
	int *nz = (int *) wrcalloc((size_t) w, sizeof(int));
	for (int y = 0; y < h; y++)
	{
		const float *s = src[y];
		float *d = dst[y];
		int nd = 0;
		for (int x = 0; x < w; x++)
		{
			out[x] = 0.f;
			if (contributes(d[x]))
				nz[nd++] = x;
		}
		for (int k = 0; k < w && nd > 0; k++)
		{
			float sv = s[k];
			if (!contributes(sv))
				continue;
			long long shift = (long long) k - centre_x;
			for (int n = 0; n < nd; n++)
			{
				long long x = nz[n] + shift;
				if (looped)
					out[true_mod(x, w)] += sv * d[nz[n]];
				else if (x >= 0 && x < w)
					out[x] += sv * d[nz[n]];
			}
		}
		memcpy(d, out, (size_t) w * sizeof(float));
	}
	free(nz);
	free(out);
}

//==== Convolution without the FFT ====

// dst(x, y) = sum over (i, j) of S(i, j) D(x + cx - i, y + cy - j), terms outside
// the image being 0; looped adds the same at x + w and x - w, so that a shift
// within one width wraps around in time. The FFT convolution gives this up to rounding.
void blend_layers_conv_direct(float **src, float **dst, int w, int h, int centre_x, int centre_y, int looped)
{
	size_t n = (size_t) w * h;
	float *old = (float *) wrmalloc(n * sizeof(float));
	for (int y = 0; y < h; y++)
	{
		memcpy(&old[(size_t) y * w], dst[y], (size_t) w * sizeof(float));
		memset(dst[y], 0, (size_t) w * sizeof(float));
	}
	const long long offsets[3] = { 0, w, -(long long) w };
	for (int j = 0; j < h; j++)
		for (int i = 0; i < w; i++)
		{
			float sv = src[j][i];
			if (!contributes(sv))
				continue;
			for (int y = 0; y < h; y++)
			{
				long long sy = (long long) y + centre_y - j;
				if (sy < 0 || sy >= h)
					continue;
				const float *orow = &old[(size_t) sy * w];
				float *drow = dst[y];
				for (int o = 0; o < (looped ? 3 : 1); o++)
				{
					// x + centre_x + offset - i must lie in 0 .. w-1
					long long base = (long long) centre_x + offsets[o] - i;
					long long x0 = -base, x1 = (long long) w - base;
					if (x0 < 0)
						x0 = 0;
					if (x1 > w)
						x1 = w;
					for (long long x = x0; x < x1; x++)
						drow[x] += sv * orow[x + base];
				}
			}
		}
	free(old);
}

//==== Two layers ====

// Modes 0 to 8 and the copy of an empty destination work row by row, each row
// alone: bands of rows go to the cores (a layer of an hour-long sound is 800 MB)
struct row_blend_job_t {
	float **src, **dst;
	int w;
	int mode;	// a pixel mode, or -1 to copy
};

static void row_blend_band(void *ctx, int y0, int y1)
{
	const row_blend_job_t *j = (const row_blend_job_t *) ctx;
	for (int y = y0; y < y1; y++)
		if (j->src[y] && j->dst[y])
		{
			if (j->mode < 0)
				memcpy(j->dst[y], j->src[y], (size_t) j->w * sizeof(float));
			else
				blend_row(j->src[y], j->dst[y], j->w, j->mode);
		}
}

static int copies_over_empty(int mode)
{
	return mode == BLEND_ADD || mode == BLEND_RSUB || mode == BLEND_DIFF || mode == BLEND_MAX;
}

void blend_two_layers(float **src, float **dst, int w, int h, int centre_x, int centre_y, int mode, int dst_filled)
{
	if (src == NULL || dst == NULL || w <= 0 || h <= 0 || mode < 0 || mode >= BLEND_MODE_COUNT)
		return;

	if (dst_filled == 0)
	{
		// an empty destination: the modes whose result over zero is the source copy it
		if (copies_over_empty(mode))
		{
			row_blend_job_t j = {src, dst, w, -1};
			parallel_rows(h, (size_t) w, row_blend_band, &j);
		}
		return;
	}

	switch (mode)
	{
		case BLEND_VPROP:
			blend_vprop(src, dst, w, h, centre_y);
			break;
		case BLEND_HPROP:
		case BLEND_HPROP_LOOPED:
			blend_hprop(src, dst, w, h, centre_x, mode == BLEND_HPROP_LOOPED);
			break;
		case BLEND_CONV:
		case BLEND_CONV_LOOPED:
			blend_layers_conv(src, dst, xyi_t{w, h}, xyi_t{centre_x, centre_y}, mode == BLEND_CONV_LOOPED);
			break;
		default:
		{
			row_blend_job_t j = {src, dst, w, mode};
			parallel_rows(h, (size_t) w, row_blend_band, &j);
		}
	}
}

//==== The stack ====

void process_layer_disabling(image_state_t *img)
{
	int group_off = 0;
	for (int k = 0; k < img->count; k++)
	{
		layer_t *l = &img->layers[k];
		if (l->data == NULL)
			group_off = l->off;
		l->disabled = l->off || group_off;
	}
}

struct zero_job_t {
	float *p;
	size_t w;
};

static void zero_band(void *ctx, int y0, int y1)
{
	const zero_job_t *j = (const zero_job_t *) ctx;
	memset(&j->p[(size_t) y0 * j->w], 0, (size_t) (y1 - y0) * j->w * sizeof(float));
}

static void zero_image(float **p, int w, int h)
{
	if (p == NULL)
		return;
	zero_job_t j = {p[0], (size_t) w};
	parallel_rows(h, (size_t) w, zero_band, &j);
}

struct transpose_job_t {
	float **src, **dst;
	int x0, y0, y1;	// the rectangle's first column, and its rows y0 .. y1 - 1
};

// Columns x0 + xa .. x0 + xb - 1 of the rectangle, as rows of the transposed
// image. 32 x 32 blocks: one block of each side (4 KiB each) stays in L1
// while it is read by rows and written by columns
static void transpose_band(void *ctx, int xa, int xb)
{
	const transpose_job_t *j = (const transpose_job_t *) ctx;
	enum { B = 32 };
	xa += j->x0;
	xb += j->x0;
	for (int y0 = j->y0; y0 < j->y1; y0 += B)
	{
		int y1 = y0 + B < j->y1 ? y0 + B : j->y1;
		for (int x0 = xa; x0 < xb; x0 += B)
		{
			int x1 = x0 + B < xb ? x0 + B : xb;
			for (int x = x0; x < x1; x++)
			{
				float *d = j->dst[x];
				for (int y = y0; y < y1; y++)
					d[y] = j->src[y][x];
			}
		}
	}
}

// Bands of the transposed image's rows on every core: each thread writes rows
// of its own, so no cache line is written by two of them. On one core the
// copy of a 3-minute sound's image took 40 to 90 ms after each composite, and
// a stroke's frame over an hour-long sound shown whole (18000 columns of 75
// rows) 3 ms read column by column.
static void transpose_rect(float **src, float **dst, int x0, int y0, int x1, int y1)
{
	if (x1 <= x0 || y1 <= y0)
		return;
	transpose_job_t j = {src, dst, x0, y0, y1};
	parallel_rows(x1 - x0, (size_t) (y1 - y0), transpose_band, &j);
}

void transpose_image(float **src, float **dst, int w, int h)
{
	transpose_rect(src, dst, 0, 0, w, h);
}

// View Current Group Only's picture, under image_mutex, once the composite is
// made (group_acc is free then): every layer that has data, is not off (its own
// flag; the group's separator being off does not matter here) and is in the
// current layer's group, blended in index order. The view alone shows it: the
// option is no edit, so the composite the history describes stays the same.
static void composite_group_view(image_state_t *img)
{
	int w = img->w, h = img->h;
	zero_image(img->group_acc, w, h);
	img->group_view = 1;
	if (img->current < 0 || img->current >= img->count)
		return;
	int g = img->layers[img->current].group, filled = 0;
	for (int k = 0; k < img->count; k++)
	{
		layer_t *l = &img->layers[k];
		if (l->data == NULL || l->off || l->group != g)
			continue;
		blend_two_layers(l->data, img->group_acc, w, h, l->centre_x, l->centre_y, l->mode, filled);
		filled = 1;
	}
}

// The stack under image_mutex: steps of grouping, disabling and blending
// A stack without separators that has one layer on, in a mode that copies it
// over the empty composite, as an Open leaves it: while that layer's pixels
// are still those its memory file was sealed with (the analysis's image), the
// composite becomes a view of the same file, not a copy of its pages. 1 when
// it did; 0 leaves the composite to be blended.
static int composite_as_view(image_state_t *img, const layer_t **view_of)
{
	layer_t *only = NULL;
	for (int k = 0; k < img->count; k++)
		if (!img->layers[k].disabled)
		{
			if (only)
				return 0;
			only = &img->layers[k];
		}
	if (only == NULL || only->data == NULL)
		return 0;
	if (!copies_over_empty(only->mode))
		return 0;
	if (!unwritten_2d_contig((void **) only->data))
		return 0;
	// live synthesis may be reading the composite's pages: it waits out the remap
	ks_mutex_lock(&img->transposed_mutex);
	int ok = remap_2d_contig((void **) img->composite, (void **) only->data);
	if (ok && img->live_reads_composite)
		img->transposed_ready = 1;	// another layer's pixels, perhaps
	ks_mutex_unlock(&img->transposed_mutex);
	if (ok)
		*view_of = only;
	return ok;
}

// Before the composite is written, which the caller does holding
// transposed_mutex when *holding comes back 1: while live synthesis reads its
// columns from the composite, it keeps the columns it holds until the write is
// done (the audio callback only tries the lock), then reads the new ones there
// until process_layers makes the copy by column. Copying the old pixels into
// transposed first, for the moment of the write, cost a pass over the whole
// image by column (seconds for an hour-long sound). A composite whose block
// is a view (of a layer's pages, perhaps since written by a stroke's parts)
// is made zeros of its own memory: written as a view, each of its pages
// would first be copied from the file, to be overwritten at once. Returns 1
// when the composite is zeros already.
static int composite_before_write(image_state_t *img, int *holding)
{
	img->composite_is_view = 0;
	ks_mutex_lock(&img->transposed_mutex);
	int zeroed = sealed_2d_contig((void **) img->composite) && zero_2d_contig_remappable((void **) img->composite);
	*holding = img->live_reads_composite;
	if (!*holding)
		ks_mutex_unlock(&img->transposed_mutex);
	return zeroed;
}

// The part of the image a pass composites: the whole image, or the rectangle
// a stroke changed, whose rows it reads through tables of its own (every mode
// a rectangle is composited with works pixel by pixel, so the pixels come out
// as the whole pass makes them)
struct stack_area_t {
	int x0, y0, w, h;
	int whole;
	std::deque<std::vector<float *>> tables;	// the row tables handed out, kept until the pass ends

	float **rows(float **p)
	{
		if (whole || p == NULL)
			return p;
		tables.emplace_back(h);
		std::vector<float *> &t = tables.back();
		for (int y = 0; y < h; y++)
			t[y] = p[y0 + y] + x0;
		return t.data();
	}
	void zero(float **p)
	{
		if (whole)
			zero_image(p, w, h);
		else if (p)
			for (int y = 0; y < h; y++)
				memset(p[y0 + y] + x0, 0, (size_t) w * sizeof(float));
	}
};

// Blends the layers into the composite over the area: zeroed 1 when the
// composite's area is zeros already
static void blend_stack(image_state_t *img, stack_area_t &a, int separators, int zeroed)
{
	const int w = a.w, h = a.h;
	float **composite = a.rows(img->composite);

	// A stack without separators is one group, which the loop below would
	// sum in group_acc and then copy whole into the composite (the first
	// group over an empty composite, in its head's mode: always Add): it is
	// summed in the composite itself. Three passes fewer, and group_acc
	// stays untouched: for a document just opened, its first touch alone
	// (its pages faulted in) was most of the first composite's time.
	if (separators == 0)
	{
		// the first layer on that copies over the empty composite writes
		// every pixel of it (a layer without separators has all its rows):
		// the composite needs no zeros first
		int first_copies = 0;
		for (int k = 0; k < img->count; k++)
			if (!img->layers[k].disabled)
			{
				first_copies = copies_over_empty(img->layers[k].mode);
				break;
			}
		if (!zeroed && !first_copies)
			a.zero(img->composite);
		int filled = 0;
		for (int k = 0; k < img->count; k++)
		{
			layer_t *l = &img->layers[k];
			if (l->disabled)
				continue;
			blend_two_layers(a.rows(l->data), composite, w, h, l->centre_x, l->centre_y, l->mode, filled);
			filled = 1;
		}
		return;
	}

	float **group_acc = a.rows(img->group_acc);
	if (!zeroed)
		a.zero(img->composite);
	a.zero(img->group_acc);
	int head = 0, head_mode = BLEND_ADD, layer_filled = 0, group_filled = 0;
	for (int k = 0; k <= img->count; k++)
	{
		if (k < img->count && img->layers[k].data)
		{
			layer_t *l = &img->layers[k];
			if (l->disabled)
				continue;
			blend_two_layers(a.rows(l->data), group_acc, w, h, l->centre_x, l->centre_y, l->mode, layer_filled);
			layer_filled = 1;
			continue;
		}
		// a separator or the top of the stack ends a group
		if (!(head > 0 && img->layers[head].off))
		{
			int cx = img->count > 0 ? img->layers[head].centre_x : 0;
			int cy = img->count > 0 ? img->layers[head].centre_y : 0;
			blend_two_layers(group_acc, composite, w, h, cx, cy, head_mode, group_filled);
			group_filled = 1;
		}
		a.zero(img->group_acc);
		layer_filled = 0;
		if (k < img->count)
		{
			head = k;
			head_mode = img->layers[k].mode;
		}
	}
}

// The groups numbered, the disabled layers marked; returns the separators
static int stack_groups(image_state_t *img)
{
	int group = 0, separators = 0;
	for (int k = 0; k < img->count; k++)
	{
		if (img->layers[k].data == NULL)
			group = k, separators++;
		img->layers[k].group = group;
	}
	process_layer_disabling(img);
	return separators;
}

// The stack composited; *view_of is the layer the composite became a view
// of, else left as it is
static void composite_stack(image_state_t *img, const layer_t **view_of)
{
	int separators = stack_groups(img);
	if (separators == 0 && composite_as_view(img, view_of))
	{
		img->composite_is_view = 1;
		return;
	}
	int holding = 0, zeroed = composite_before_write(img, &holding);
	stack_area_t a{0, 0, img->w, img->h, 1, {}};
	blend_stack(img, a, separators, zeroed);
	if (holding)
		ks_mutex_unlock(&img->transposed_mutex);
}

//==== The largest value of each run of columns ====

struct max_runs_job_t {
	image_state_t *img;
	int r0, r1;	// the runs to make, of every row from y0
	int y0;
};

// The largest of row[x0 .. x1 - 1], at least 0, as the view's own scan takes
// them: a NaN never becomes the largest. Eight running maxima, which the
// compiler keeps in one vector register: a single chain waits for each
// comparison in turn, and made the runs of a 10-minute composite a pass
// twice as long as reading it. The largest is one value whatever the order
// the values are met in (a positive float has one bit pattern; +0 is never
// replaced by -0), so the order of the comparisons changes nothing.
static float run_max(const float *row, int x0, int x1)
{
	float m[8] = {};
	int x = x0;
	for (; x + 8 <= x1; x += 8)
		for (int k = 0; k < 8; k++)
		{
			const float v = row[x + k];
			m[k] = v > m[k] ? v : m[k];
		}
	float best = 0.f;
	for (; x < x1; x++)
		best = std::max(best, row[x]);
	for (int k = 0; k < 8; k++)
		best = std::max(best, m[k]);
	return best;
}

static int runs_of(int w)
{
	return (w + COMPOSITE_MAX_RUN - 1) / COMPOSITE_MAX_RUN;
}

static int spans_of(int runs)
{
	return (runs + COMPOSITE_MAX_SPAN - 1) / COMPOSITE_MAX_SPAN;
}

// Runs r0 .. r1 - 1 of one row of w pixels (runs_w runs, into out) and the spans they are in
static void row_runs(const float *row, int w, int r0, int r1, float *out, int runs_w, float *span)
{
	const int S = COMPOSITE_MAX_SPAN;
	for (int r = r0; r < r1; r++)
		out[r] = run_max(row, r * COMPOSITE_MAX_RUN, std::min(w, (r + 1) * (int) COMPOSITE_MAX_RUN));
	for (int k = r0 / S; k * S < r1; k++)
	{
		float m = 0.f;
		for (int r = k * S; r < std::min(runs_w, (k + 1) * S); r++)
			m = std::max(m, out[r]);
		span[k] = m;
	}
}

size_t composite_max_floats(int w, int h)
{
	if (w <= 0 || h <= 0)
		return 0;
	const int runs = runs_of(w);
	return ((size_t) runs + spans_of(runs)) * h;
}

void composite_max_row(const float *row, int w, int h, int y, float *maxes)
{
	if (row == NULL || maxes == NULL || w <= 0 || y < 0 || y >= h)
		return;
	const int runs = runs_of(w), spans = spans_of(runs);
	row_runs(row, w, 0, runs, &maxes[(size_t) y * runs], runs, &maxes[(size_t) runs * h + (size_t) y * spans]);
}

static void max_runs_band(void *ctx, int ya, int yb)
{
	const max_runs_job_t *j = (const max_runs_job_t *) ctx;
	image_state_t *img = j->img;
	for (int y = j->y0 + ya; y < j->y0 + yb; y++)
		row_runs(img->composite[y], img->w, j->r0, j->r1, &img->composite_max[(size_t) y * img->composite_max_w],
			img->composite_max_w, &img->composite_max_span[(size_t) y * img->composite_max_span_w]);
}

// The runs over columns x0 .. x1 - 1 of rows y0 .. y1 - 1 made again from the
// composite, and their spans (the block allocated first when it is not);
// under image_mutex
static void composite_max_update(image_state_t *img, int x0, int y0, int x1, int y1)
{
	int runs = runs_of(img->w);
	if (img->composite_max == NULL || img->composite_max_w != runs)
	{
		int spans = spans_of(runs);
		free(img->composite_max);
		img->composite_max = (float *) malloc(composite_max_floats(img->w, img->h) * sizeof(float));
		img->composite_max_w = runs;
		img->composite_max_span = img->composite_max ? img->composite_max + (size_t) runs * img->h : NULL;
		img->composite_max_span_w = spans;
		img->composite_max_valid = 0;
		if (img->composite_max == NULL)
			return;		// the view scans the pixels themselves
		x0 = y0 = 0;
		x1 = img->w;
		y1 = img->h;
	}
	max_runs_job_t j = {img, x0 / COMPOSITE_MAX_RUN, (x1 + COMPOSITE_MAX_RUN - 1) / COMPOSITE_MAX_RUN, y0};
	parallel_rows(y1 - y0, (size_t) (j.r1 - j.r0) * COMPOSITE_MAX_RUN, max_runs_band, &j);
	img->composite_max_valid = 1;
}

// The loader's block of the runs (image_state_t::loaded_max) taken for
// composite_max when the composite has just become a view of the very layer
// it describes, still unwritten: its pixels are those the runs were made of.
// The block is the next compositing's alone: taken or freed here, and the
// samples of the first view (loaded_view) with it. 1 when taken.
static int take_loaded_max(image_state_t *img, const layer_t *view_of)
{
	float *m = img->loaded_max;
	const float *of = img->loaded_max_of;
	img->loaded_max = NULL;
	img->loaded_max_of = NULL;
	img->loaded_view_ok = 0;
	if (m == NULL || view_of == NULL || view_of->data == NULL || view_of->data[0] != of || !img->composite_is_view)
	{
		free(m);
		free(img->loaded_view);
		img->loaded_view = NULL;
		return 0;
	}
	img->loaded_view_ok = img->loaded_view != NULL;
	free(img->composite_max);
	img->composite_max = m;
	img->composite_max_w = runs_of(img->w);
	img->composite_max_span = m + (size_t) img->composite_max_w * img->h;
	img->composite_max_span_w = spans_of(img->composite_max_w);
	img->composite_max_valid = 1;
	return 1;
}

struct crop_max_job_t {
	const image_state_t *img;
	int x0, y0, x1;
	std::vector<float> band_max;	// one per chunk of rows, indexed by its first row
};

static float max_of(float m, const float *v, int a, int b)
{
	for (int i = a; i < b; i++)
		m = std::max(m, v[i]);
	return m;
}

// The pixels at either end, the runs wholly inside, and of those the spans
// wholly inside: each value of the crop counted once, in whatever order (the
// largest is the same)
static void crop_max_band(void *ctx, int ya, int yb)
{
	crop_max_job_t *j = (crop_max_job_t *) ctx;
	const image_state_t *img = j->img;
	const int R = COMPOSITE_MAX_RUN, S = COMPOSITE_MAX_SPAN;
	const int r0 = (j->x0 + R - 1) / R, r1 = j->x1 / R;	// the runs wholly inside
	const int k0 = (r0 + S - 1) / S, k1 = r1 / S;		// the spans wholly inside them
	float m = 0.f;
	for (int y = j->y0 + ya; y < j->y0 + yb; y++)
	{
		const float *row = img->composite[y];
		if (r0 >= r1)
		{
			m = max_of(m, row, j->x0, j->x1);
			continue;
		}
		const float *runs = &img->composite_max[(size_t) y * img->composite_max_w];
		m = max_of(m, row, j->x0, r0 * R);
		if (k0 < k1)
		{
			m = max_of(m, runs, r0, k0 * S);
			m = max_of(m, &img->composite_max_span[(size_t) y * img->composite_max_span_w], k0, k1);
			m = max_of(m, runs, k1 * S, r1);
		}
		else
			m = max_of(m, runs, r0, r1);
		m = max_of(m, row, r1 * R, j->x1);
	}
	j->band_max[ya] = m;
}

float composite_crop_max(const image_state_t *img, int x0, int y0, int w, int h)
{
	if (!img->composite_max_valid || img->composite == NULL || w <= 0 || h <= 0 || x0 < 0 || y0 < 0 ||
		x0 + w > img->w || y0 + h > img->h)
		return -1.f;
	crop_max_job_t j{img, x0, y0, x0 + w, std::vector<float>(h, 0.f)};
	parallel_rows(h, (size_t) w / ((int) COMPOSITE_MAX_RUN * COMPOSITE_MAX_SPAN) + 4 * COMPOSITE_MAX_RUN, crop_max_band, &j);
	float m = 0.f;
	for (float v : j.band_max)
		m = std::max(m, v);
	return m;
}

void process_layers(sound_state_t *s)
{
	if (s == NULL || s->img == NULL)
		return;
	image_state_t *img = s->img;
	if (image_flags.loading_layers)
		return;

	ks_mutex_lock(&img->image_mutex);
	// the composite is tested under the lock: "Clear image" frees it under the same lock
	if (img->composite == NULL || img->group_acc == NULL || img->w <= 0 || img->h <= 0 || img->layers == NULL)
	{
		ks_mutex_unlock(&img->image_mutex);
		return;
	}
	img->group_view = 0;
	const layer_t *view_of = NULL;
	composite_stack(img, &view_of);
	if (image_flags.view_group_only)
		composite_group_view(img);
	img->changed_x0 = img->changed_y0 = img->changed_x1 = img->changed_y1 = 0;
	if (!take_loaded_max(img, view_of))
		composite_max_update(img, 0, 0, img->w, img->h);
	img->composite_passes++;
	ks_mutex_unlock(&img->image_mutex);

	if (synthesis_mode().live_on)
	{
		int copied = 0;
		ks_mutex_lock(&img->image_mutex);
		ks_mutex_lock(&img->transposed_mutex);
		if (img->composite && img->transposed)
		{
			// a view's pixels stay as they are until compositing writes the
			// composite (composite_before_write): live synthesis reads them
			// there, and the copy by column is made only then
			if (img->composite_is_view)
				img->live_reads_composite = 1;
			else
			{
				transpose_image(img->composite, img->transposed, img->w, img->h);
				img->live_reads_composite = 0;
			}
			img->transposed_ready = 1;
			copied = 1;
		}
		ks_mutex_unlock(&img->transposed_mutex);
		ks_mutex_unlock(&img->image_mutex);
		if (copied)
			start_live_volume_thread(s);
	}

	conv_cache_purge_unused();
	img->needs_processing = 0;
}

// 1 when every layer on and every group's head blends pixel by pixel (modes 0 to 8)
static int stack_is_pixelwise(image_state_t *img)
{
	for (int k = 0; k < img->count; k++)
	{
		const layer_t *l = &img->layers[k];
		if ((l->data == NULL || !l->disabled) && (l->mode < 0 || l->mode > BLEND_MAX))
			return 0;
	}
	return 1;
}

int process_layers_changed(sound_state_t *s, int *part)
{
	if (s == NULL || s->img == NULL || image_flags.loading_layers)
		return 1;
	image_state_t *img = s->img;
	ks_mutex_lock(&img->image_mutex);
	int x0 = std::max(0, img->changed_x0), y0 = std::max(0, img->changed_y0);
	int x1 = std::min(img->w, img->changed_x1), y1 = std::min(img->h, img->changed_y1);
	int done = 1;
	if (img->composite == NULL || img->layers == NULL || x0 >= x1 || y0 >= y1)
		;	// nothing changed, or nothing to composite
	// the rest of the composite must be as the whole pass left it: not a
	// picture of one group only
	else if (img->group_view || image_flags.view_group_only || !stack_is_pixelwise(img))
		done = 0;
	else
	{
		// A composite that is a view of a layer's pages (as an Open or a
		// whole-layer operation leaves it) is written here too: the part's
		// rows copy their pages of the file and the view keeps the rest,
		// where a whole pass would first write 800 MB of an hour-long image
		// before the stroke's first dab showed. Live synthesis, which then
		// reads its columns from the composite, keeps those it holds while
		// the part is written (the audio callback only tries the lock).
		img->composite_is_view = 0;
		const int holding = img->live_reads_composite;	// written under image_mutex too
		if (holding)
			ks_mutex_lock(&img->transposed_mutex);
		int separators = stack_groups(img);
		stack_area_t a{x0, y0, x1 - x0, y1 - y0, 0, {}};
		blend_stack(img, a, separators, 0);
		if (holding)
		{
			img->transposed_ready = 1;
			ks_mutex_unlock(&img->transposed_mutex);
		}
		composite_max_update(img, x0, y0, x1, y1);
		img->changed_x0 = img->changed_y0 = img->changed_x1 = img->changed_y1 = 0;
		if (part)
		{
			part[0] = x0, part[1] = y0, part[2] = x1, part[3] = y1;
		}
		// otherwise live synthesis reads the columns of the copy by column
		if (synthesis_mode().live_on && img->transposed && !holding)
		{
			ks_mutex_lock(&img->transposed_mutex);
			transpose_rect(img->composite, img->transposed, x0, y0, x1, y1);
			img->transposed_ready = 1;
			ks_mutex_unlock(&img->transposed_mutex);
		}
	}
	ks_mutex_unlock(&img->image_mutex);
	// The live level is not estimated again here: its scan reads the whole
	// image, which on every frame of a stroke would take a core from the
	// frames for as long as the stroke lasts. The stroke's end composites
	// whole, which asks for it; meanwhile live synthesis's level follower
	// rises at once on a sample far above the level.
	return done;
}

void merge_two_layers(image_state_t *img)
{
	if (img == NULL || img->layers == NULL || img->current < 1 || img->current >= img->count)
		return;
	layer_t *l = &img->layers[img->current], *below = &img->layers[img->current - 1];
	if (l->data == NULL || below->data == NULL)
		return;
	blend_two_layers(l->data, below->data, img->w, img->h, l->centre_x, l->centre_y, l->mode, 1);
}
