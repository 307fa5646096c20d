// view_resample.cpp: the image view's resampling kernels on bands of rows, one
// band a thread. See view_resample.h.
#include "app/gui/view/view_resample.h"
#include "app/graphics/image_view.h"
#include "support/general/parallel_rows.h"
#include <algorithm>
#include <cmath>
#include <vector>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

//==== Mapping ====

struct max_job_t {
	float **rows;
	int w;
	std::vector<float> band_max;	// one per chunk of rows, indexed by its first row
	int n;
};

static void max_band(void *ctx, int y0, int y1)
{
	max_job_t *j = (max_job_t *) ctx;
	float m = 0.f;
	for (int y = y0; y < y1; y++)
		if (j->rows[y])
			for (int x = 0; x < j->w; x++)
				m = std::max(m, j->rows[y][x]);
	j->band_max[y0] = m;
}

float view_rows_max(float **rows, int w, int h)
{
	if (rows == NULL || w <= 0 || h <= 0)
		return 0.f;
	// std::max never takes a NaN in, so the largest of the bands' largest is
	// the one a single pass finds
	max_job_t j{rows, w, std::vector<float>(h, 0.f), h};
	parallel_rows(h, w, max_band, &j);
	float m = 0.f;
	for (float v : j.band_max)
		m = std::max(m, v);
	return m;
}

// n values of a row mapped to pixels, value x being row[at(x)]: the kind is
// looked at once a row, and a grey pixel is one 32-bit store
template <class Index>
static inline void map_row(const view_map_t *m, const float *row, const uint8 *tint, int n, Index at, uint8 *o)
{
	const float inv = m->inv_max;
	if (m->kind == VIEW_MAP_GRADIENT)
		for (int x = 0; x < n; x++)
			view_gradient_pixel(view_brightness(row[at(x)], inv), m->gradient, m->gradient_w, &o[(size_t) x * 4]);
	else if (m->kind == VIEW_MAP_TINT && tint)
		for (int x = 0; x < n; x++)
			view_tint_pixel(view_brightness(row[at(x)], inv), &tint[(size_t) at(x) * 4], &o[(size_t) x * 4]);
	else
		for (int x = 0; x < n; x++)
		{
			const uint32 px = 0x010101u * view_byte_of(255.f * view_brightness(row[at(x)], inv) + 0.5f);
			memcpy(&o[(size_t) x * 4], &px, 4);
		}
}

struct map_job_t {
	const view_map_t *m;
	float **rows;
	uint8 **pic_rows;
	int w;
	uint8 *out;
};

static void map_band(void *ctx, int y0, int y1)
{
	map_job_t *j = (map_job_t *) ctx;
	for (int y = y0; y < y1; y++)
	{
		uint8 *o = &j->out[(size_t) y * j->w * 4];
		const float *row = j->rows[y];
		const uint8 *tint = j->pic_rows ? j->pic_rows[y] : NULL;
		if (row == NULL)
			for (int x = 0; x < j->w; x++)
				memcpy(&o[(size_t) x * 4], j->m->no_data, 4);
		else
			map_row(j->m, row, tint, j->w, [](int x) { return x; }, o);
	}
}

void view_map_rows(const view_map_t *m, float **rows, uint8 **pic_rows, int w, int h, uint8 *out)
{
	if (m == NULL || rows == NULL || out == NULL || w <= 0 || h <= 0)
		return;
	map_job_t j{m, rows, pic_rows, w, out};
	parallel_rows(h, w, map_band, &j);
}

//==== The tent filter ====

// The taps of each output position along one axis, each position's weights
// padded with zeros to the same count: adding 0 x a finite byte leaves a sum
// of non-negative terms as it was, so the padding changes no result
struct tent_taps_t {
	int taps;			// weights per position
	std::vector<int> first;		// per position: the first source index
	std::vector<float> weight;	// taps per position; the padding's are 0
	std::vector<float> sum;		// per position: the sum of its weights
};

// The weights as the one-pixel loops made them: the same doubles, the same
// float sum in the same order
static tent_taps_t tent_taps(int n, int dn, double step)
{
	tent_taps_t a;
	const double b = std::max(step, 1.);
	a.first.resize(dn);
	a.sum.resize(dn);
	std::vector<int> count(dn);
	a.taps = 1;
	for (int i = 0; i < dn; i++)
	{
		const double c = i * step;
		int k0 = std::max(0, (int) ceil(c - b)), k1 = std::min(n, (int) ceil(c + b));
		a.first[i] = k0;
		count[i] = std::max(0, k1 - k0);
		a.taps = std::max(a.taps, count[i]);
	}
	a.weight.assign((size_t) dn * a.taps, 0.f);
	for (int i = 0; i < dn; i++)
	{
		const double c = i * step;
		const int k0 = std::max(0, (int) ceil(c - b));
		float sum = 0.f;
		for (int k = k0; k < k0 + count[i]; k++)
		{
			float wgt = (float) (1. - fabs(k - c) / b);
			a.weight[(size_t) i * a.taps + (k - k0)] = wgt;
			sum += wgt;
		}
		a.sum[i] = sum;
		// every tap, padding too, must read inside the source: when the real
		// ones end near the last pixel the start moves back and they move along
		const int start = std::max(0, std::min(a.first[i], n - a.taps)), shift = a.first[i] - start;
		if (shift > 0 && count[i] > 0)	// else the weights are all 0 already
		{
			float *wr = &a.weight[(size_t) i * a.taps];
			std::copy_backward(wr, wr + count[i], wr + count[i] + shift);
			std::fill(wr, wr + shift, 0.f);
		}
		a.first[i] = start;
	}
	return a;
}

struct tent_job_t {
	const uint8 *src;
	int w;
	uint8 *dst;
	int dw;
	view_rect_t r;
	const tent_taps_t *X, *Y;
	bool divide;
};

#ifdef __SSE2__
static inline __m128 pixel_floats(const uint8 *p)
{
	int32 v;
	memcpy(&v, p, 4);
	const __m128i z = _mm_setzero_si128();
	__m128i b = _mm_unpacklo_epi8(_mm_cvtsi32_si128(v), z);
	return _mm_cvtepi32_ps(_mm_unpacklo_epi16(b, z));
}
#endif

// One output row from x0 to x1: the taps of row y (and of each column) in the
// order the one-pixel loops summed them, rows outside, columns inside
static void tent_row(const tent_job_t *j, int y)
{
	const tent_taps_t &X = *j->X, &Y = *j->Y;
	const int TX = X.taps, TY = Y.taps;
	const float *wy = &Y.weight[(size_t) y * TY];
	const uint8 *rows = &j->src[(size_t) Y.first[y] * j->w * 4];
	uint8 *o = &j->dst[((size_t) y * j->dw + j->r.x0) * 4];
	for (int x = j->r.x0; x < j->r.x1; x++, o += 4)
	{
		const float *wx = &X.weight[(size_t) x * TX];
		const uint8 *p0 = &rows[(size_t) X.first[x] * 4];
		const float sum = Y.sum[y] * X.sum[x];
#ifdef __SSE2__
		__m128 acc = _mm_setzero_ps();
		for (int i = 0; i < TY; i++)
		{
			const uint8 *p = &p0[(size_t) i * j->w * 4];
			for (int k = 0; k < TX; k++)
				acc = _mm_add_ps(acc, _mm_mul_ps(_mm_set1_ps(wy[i] * wx[k]), pixel_floats(&p[k * 4])));
		}
		if (j->divide)
			acc = sum > 0.f ? _mm_div_ps(acc, _mm_set1_ps(sum)) : _mm_setzero_ps();
		// byte_of: NaN and negatives to 0 (max takes its second operand for a
		// NaN), 255 and over to 255, the rest truncated
		acc = _mm_add_ps(acc, _mm_set1_ps(1e-3f));
		acc = _mm_min_ps(_mm_max_ps(acc, _mm_setzero_ps()), _mm_set1_ps(255.f));
		__m128i q = _mm_cvttps_epi32(acc);
		q = _mm_packs_epi32(q, q);
		q = _mm_packus_epi16(q, q);
		uint32 px = (uint32) _mm_cvtsi128_si32(q) & 0x00FFFFFFu;
		memcpy(o, &px, 4);
#else
		float acc[3] = {0.f, 0.f, 0.f};
		for (int i = 0; i < TY; i++)
		{
			const uint8 *p = &p0[(size_t) i * j->w * 4];
			for (int k = 0; k < TX; k++)
			{
				const float wgt = wy[i] * wx[k];
				for (int c = 0; c < 3; c++)
					acc[c] += wgt * (float) p[k * 4 + c];
			}
		}
		for (int c = 0; c < 3; c++)
		{
			float v = j->divide ? (sum > 0.f ? acc[c] / sum : 0.f) : acc[c];
			o[c] = view_byte_of(v + 1e-3f);
		}
		o[3] = 0;
#endif
	}
}

static void tent_band(void *ctx, int y0, int y1)
{
	tent_job_t *j = (tent_job_t *) ctx;
	for (int y = y0; y < y1; y++)
		tent_row(j, j->r.y0 + y);
}

// The rectangle cut to a dw x dh picture; empty when nothing is left
static view_rect_t clip_rect(view_rect_t r, int dw, int dh)
{
	r.x0 = std::max(r.x0, 0);
	r.y0 = std::max(r.y0, 0);
	r.x1 = std::min(r.x1, dw);
	r.y1 = std::min(r.y1, dh);
	if (r.x1 <= r.x0 || r.y1 <= r.y0)
		return view_rect_t{0, 0, 0, 0};
	return r;
}

void view_tent_bytes(const uint8 *src, int w, int h, uint8 *dst, int dw, int dh, double ax, double ay, view_rect_t r)
{
	if (src == NULL || dst == NULL || w <= 0 || h <= 0 || dw <= 0 || dh <= 0)
		return;
	r = clip_rect(r, dw, dh);
	if (r.x1 == 0)
		return;
	// the taps of the whole axis, so a part comes out as it does in the whole
	const tent_taps_t X = tent_taps(w, dw, ax), Y = tent_taps(h, dh, ay);
	const bool divide = !(std::max(ay, 1.) == 1. && std::max(ax, 1.) == 1.);
	tent_job_t j{src, w, dst, dw, r, &X, &Y, divide};
	parallel_rows(r.y1 - r.y0, (size_t) (r.x1 - r.x0) * X.taps * Y.taps, tent_band, &j);
}

//==== Nearest neighbour ====

struct nearest_job_t {
	const view_map_t *m;
	float **rows;
	uint8 **pic_rows;
	int h, dw, dh;
	uint8 *dst;
	view_rect_t r;
	const int *col;	// per output column of the rectangle
};

static void nearest_band(void *ctx, int y0, int y1)
{
	nearest_job_t *j = (nearest_job_t *) ctx;
	const int n = j->r.x1 - j->r.x0;
	int prev = -1;	// the source row of the band's last output row
	for (int y = j->r.y0 + y0; y < j->r.y0 + y1; y++)
	{
		const int s = view_nearest_source(y, j->dh, j->h);
		uint8 *o = &j->dst[((size_t) y * j->dw + j->r.x0) * 4];
		// an enlarged view shows a source row on two output rows or more:
		// the next ones are the same bytes, copied rather than mapped again
		// (a view of a few hundred rows of a wide composite reads a cache
		// line of it and of the tint for every pixel it maps)
		if (s == prev)
		{
			memcpy(o, o - (size_t) j->dw * 4, (size_t) n * 4);
			continue;
		}
		prev = s;
		const float *row = j->rows[s];
		const uint8 *tint = j->pic_rows ? j->pic_rows[s] : NULL;
		if (row == NULL)
			for (int x = 0; x < n; x++)
				memcpy(&o[(size_t) x * 4], j->m->no_data, 4);
		else
			map_row(j->m, row, tint, n, [j](int x) { return j->col[x]; }, o);
	}
}

void view_nearest(const view_map_t *m, float **rows, uint8 **pic_rows, int w, int h, uint8 *dst, int dw, int dh,
	view_rect_t r)
{
	if (m == NULL || rows == NULL || dst == NULL || w <= 0 || h <= 0 || dw <= 0 || dh <= 0)
		return;
	r = clip_rect(r, dw, dh);
	if (r.x1 == 0)
		return;
	std::vector<int> col(r.x1 - r.x0);
	for (int x = r.x0; x < r.x1; x++)
		col[x - r.x0] = view_nearest_source(x, dw, w);
	nearest_job_t j{m, rows, pic_rows, h, dw, dh, dst, r, col.data()};
	parallel_rows(r.y1 - r.y0, (size_t) (r.x1 - r.x0), nearest_band, &j);
}

void view_nearest_columns(const view_map_t *m, float **rows, uint8 **pic_rows, int h, const int *columns, uint8 *dst,
	int dw, int dh, view_rect_t r)
{
	if (m == NULL || rows == NULL || columns == NULL || dst == NULL || h <= 0 || dw <= 0 || dh <= 0)
		return;
	r = clip_rect(r, dw, dh);
	if (r.x1 == 0)
		return;
	nearest_job_t j{m, rows, pic_rows, h, dw, dh, dst, r, columns};
	parallel_rows(r.y1 - r.y0, (size_t) (r.x1 - r.x0), nearest_band, &j);
}

void resize_raster(const uint8 *src, uint8 *dst, int w, int h, int dw, int dh)
{
	if (src == NULL || dst == NULL)
		return;
	view_tent_bytes(src, w, h, dst, dw, dh, (double) (w - 1) / dw, (double) (h - 1) / view_steps(dh), view_rect_t{0, 0, dw, dh});
}
