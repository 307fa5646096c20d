#include "support/graphics/blit.h"
#include <algorithm>
#include <cmath>
#include <cstring>
#include <immintrin.h>
#include "support/general/wrappers.h"
#include "support/graphics/flattop.h"
#include "support/graphics/framebuffer.h"
#include "support/graphics/sqrgb.h"

float *get_pixel_address_contig(void *base, xyi_t dim, xyi_t pos, int channels)
{
	return (float *) base + ((size_t) pos.y * dim.x + pos.x) * channels;
}

float *get_pixel_address_2d(void *base, xyi_t dim, xyi_t pos, int channels)
{
	(void) dim;
	return ((float **) base)[pos.y] + (size_t) pos.x * channels;
}

// Clamps a 64-bit result into int, for offsets near the ends of the range
static inline int32 clamp_int(int64 v)
{
	return v < INT32_MIN ? INT32_MIN : v > INT32_MAX ? INT32_MAX : (int32) v;
}

int calc_blit_bounds(xyi_t src_dim, xyi_t dst_dim, xyi_t offset, recti_t *out)
{
	recti_t b;
	b.p0.x = clamp_int(offset.x < 0 ? -(int64) offset.x : 0);
	b.p0.y = clamp_int(offset.y < 0 ? -(int64) offset.y : 0);
	b.p1.x = clamp_int(std::min<int64>(src_dim.x, (int64) dst_dim.x - offset.x));
	b.p1.y = clamp_int(std::min<int64>(src_dim.y, (int64) dst_dim.y - offset.y));
	if (out)
		*out = b;
	return b.p0.x >= b.p1.x || b.p0.y >= b.p1.y;
}

int calc_blit_bounds(xyi_t src_dim, xyi_t dst_dim, xyi_t offset, xyi_t bounds[2])
{
	recti_t b;
	int empty = calc_blit_bounds(src_dim, dst_dim, offset, &b);
	if (bounds)
	{
		bounds[0] = b.p0;
		bounds[1] = b.p1;
	}
	return empty;
}

// Sprites

// One axis of sprite_offsets: the aligned position and the visible range of
// a sprite of n pixels in a frame of frame_n
static int sprite_axis(int *pos, int *start, int *end, int align, int far_code, int n, int frame_n)
{
	int64 p = *pos;
	if (align == 0)
		p -= n >> 1;
	else if (align == far_code)
		p += 1 - (int64) n;
	*pos = clamp_int(p);
	*start = clamp_int(p < 0 ? -p : 0);
	*end = clamp_int(std::min<int64>(n, frame_n - p));
	return *start >= *end;
}

int sprite_offsets_old(int fb_w, int fb_h, int w, int h, int *x, int *y, int *ax, int *ay, int *sx, int *sy, int *ex, int *ey, int xalign, int yalign)
{
	int empty_x = sprite_axis(x, sx, ex, xalign, 2, w, fb_w);
	int empty_y = sprite_axis(y, sy, ey, yalign, 4, h, fb_h);
	*ax = *x;
	*ay = *y;
	return empty_x || empty_y;
}

int sprite_offsets(xyi_t *pos, xyi_t *adjusted, xyi_t *start, xyi_t *end, int xalign, int yalign, xyi_t dim)
{
	return sprite_offsets_old(fb->r.dim.x, fb->r.dim.y, dim.x, dim.y, &pos->x, &pos->y, &adjusted->x, &adjusted->y,
		&start->x, &start->y, &end->x, &end->y, xalign, yalign);
}

void blit_sprite(xyi_t pos, blend_func_t bf, int xalign, int yalign, raster_t sprite)
{
	xyi_t p = pos, start, end;
	if (sprite.l == NULL || fb->r.l == NULL || bf == NULL || sprite.dim.x <= 0 || sprite.dim.y <= 0)
		return;
	if (sprite_offsets(&pos, &p, &start, &end, xalign, yalign, sprite.dim))
		return;
	int fw = fb->r.dim.x;
	for (int j = start.y; j < end.y; j++)
	{
		const lrgb_t *s = &sprite.l[(size_t) j * sprite.dim.x];
		lrgb_t *d = &fb->r.l[(size_t) (p.y + j) * fw + p.x];
		if (bf == blend_solid)
			memcpy(&d[start.x], &s[start.x], (size_t) (end.x - start.x) * sizeof(lrgb_t));
		else
			for (int i = start.x; i < end.x; i++)
				bf(&d[i], s[i], 32768);
	}
}

void blit_layout(raster_t layer)
{
	if (layer.l == NULL || fb->r.l == NULL)
		return;
	int w = std::min(layer.dim.x, fb->r.dim.x), h = std::min(layer.dim.y, fb->r.dim.y);
	for (int y = 0; y < h; y++)
	{
		const lrgb_t *s = &layer.l[(size_t) y * layer.dim.x];
		lrgb_t *d = &fb->r.l[(size_t) y * fb->r.dim.x];
		for (int x = 0; x < w; x++)
		{
			int a = s[x].a;
			if (a == 0)
				continue;
			// An alpha above 1.0 would overshoot the layer and wrap the
			// channels, so it replaces like 1.0 does
			if (a >= 32768)
			{
				d[x] = s[x];
				continue;
			}
			d[x].r = d[x].r + ((a * (s[x].r - d[x].r)) >> 15);
			d[x].g = d[x].g + ((a * (s[x].g - d[x].g)) >> 15);
			d[x].b = d[x].b + ((a * (s[x].b - d[x].b)) >> 15);
		}
	}
}

// The source index of destination d: nearbyint((d - pos) * inv_scale) in 0 .. n-1
static inline int nearest_index(int d, double pos, double inv_scale, int n)
{
	double v = nearbyint((d - pos) * inv_scale);
	if (!(v > 0.))	// also NaN
		return 0;
	return v >= n - 1 ? n - 1 : (int) v;
}

void blit_scale_nearest(raster_t r, xyi_t start, xyi_t end, xy_t pos, xy_t inv_scale)
{
	// Column indices, kept for the widest frame so far; per thread since each
	// thread draws into its own frame buffer, freed when the thread ends
	struct col_table_t
	{
		int *cols = NULL;
		int w = 0;
		~col_table_t() { free(cols); }
	};
	static thread_local col_table_t table;

	if (r.l == NULL || fb->r.l == NULL || r.dim.x <= 0 || r.dim.y <= 0)
		return;
	start.x = std::max(start.x, 0);
	start.y = std::max(start.y, 0);
	end.x = std::min(end.x, fb->r.dim.x);
	end.y = std::min(end.y, fb->r.dim.y);
	if (start.x >= end.x || start.y >= end.y)
		return;

	if (fb->r.dim.x > table.w)
	{
		free(table.cols);
		table.w = fb->r.dim.x;
		table.cols = (int *) wrmalloc((size_t) table.w * sizeof(int));
	}
	int *col_table = table.cols;
	for (int x = start.x; x < end.x; x++)
		col_table[x] = nearest_index(x, pos.x, inv_scale.x, r.dim.x);

	for (int y = start.y; y < end.y; y++)
	{
		const lrgb_t *s = &r.l[(size_t) nearest_index(y, pos.y, inv_scale.y, r.dim.y) * r.dim.x];
		lrgb_t *d = &fb->r.l[(size_t) y * fb->r.dim.x];
		for (int x = start.x; x < end.x; x++)
			d[x] = s[col_table[x]];
	}
}

// Scaled blits

// The flat-top weights of one axis, made once per blit: for destination index
// d of the loop, the source window start[d - d0] .. end[d - d0] (excluded) and
// its weights from w + woff[d - d0]. They are the values the flattop_*
// functions give, so a blit through these tables is exactly the per-pixel
// definition of flattop.h.
struct axis_table_t
{
	int d0, d1;
	int *start, *end;
	size_t *woff;
	double *w;
	int s0, s1;	// all the source indices the windows use
};

static void free_axis_table(axis_table_t *t)
{
	free(t->start);
	free(t->end);
	free(t->woff);
	free(t->w);
	*t = axis_table_t{};
}

// axis 0 for x, 1 for y; p is the blit's state, its dst_pos is changed
static void make_axis_table(axis_table_t *t, flattop_param_t *p, int axis, double xoff, double yoff)
{
	*t = axis_table_t{};
	t->d0 = axis ? p->dst_start.y : p->dst_start.x;
	t->d1 = axis ? p->dst_end.y : p->dst_end.x;
	size_t n = t->d1 - t->d0;
	t->start = (int *) wrmalloc(n * sizeof(int));
	t->end = (int *) wrmalloc(n * sizeof(int));
	t->woff = (size_t *) wrmalloc(n * sizeof(size_t));
	t->s0 = INT32_MAX;
	t->s1 = INT32_MIN;

	// The windows first, to size the weights
	size_t total = 0;
	p->dst_pos = p->dst_start;
	for (size_t k = 0; k < n; k++)
	{
		(axis ? p->dst_pos.y : p->dst_pos.x) = t->d0 + (int) k;
		flattop_calc_j_bounds(p, xoff, yoff);
		t->start[k] = axis ? p->src_start.y : p->src_start.x;
		t->end[k] = axis ? p->src_end.y : p->src_end.x;
		t->woff[k] = total;
		total += t->end[k] - t->start[k];
		if (t->start[k] < t->end[k])
		{
			t->s0 = std::min(t->s0, t->start[k]);
			t->s1 = std::max(t->s1, t->end[k]);
		}
	}
	if (t->s0 > t->s1)
		t->s0 = t->s1 = 0;

	t->w = (double *) wrmalloc((total ? total : 1) * sizeof(double));
	for (size_t k = 0; k < n; k++)
	{
		(axis ? p->dst_pos.y : p->dst_pos.x) = t->d0 + (int) k;
		flattop_calc_j_bounds(p, xoff, yoff);
		double *w = &t->w[t->woff[k]];
		for (int i = t->start[k]; i < t->end[k]; i++)
			if (axis)
			{
				flattop_calc_weight_y(p, i);
				w[i - t->start[k]] = p->wy;
			}
			else
			{
				p->wy = 1.;	// so the weight is the x weight alone
				w[i - t->start[k]] = flattop_calc_weight(p, i);
			}
	}
}

// Both axis tables of a blit; 0 when the blit touches nothing
static int make_tables(axis_table_t *tx, axis_table_t *ty, xyi_t dst_dim, xyi_t src_dim, double xscale, double yscale, double xoff, double yoff)
{
	flattop_param_t p;
	*tx = *ty = axis_table_t{};
	if (dst_dim.x <= 0 || dst_dim.y <= 0 || src_dim.x <= 0 || src_dim.y <= 0)
		return 0;
	flattop_init_param(&p, dst_dim, src_dim, xscale, yscale, xoff, yoff);
	if (p.dst_start.x >= p.dst_end.x || p.dst_start.y >= p.dst_end.y)
		return 0;
	make_axis_table(tx, &p, 0, xoff, yoff);
	make_axis_table(ty, &p, 1, xoff, yoff);
	return 1;
}

// The accumulation of one destination pixel over its window, the products
// and sums in double, each sum stored as float, the source rows outer as the
// filter's definition orders them. The reader gives the CH channels of source
// pixel i of the row it was last set to.
template <int CH, typename Reader>
static inline void accumulate(float *acc, const axis_table_t &tx, const axis_table_t &ty, size_t kx, size_t ky, Reader &rd)
{
	const double *wx = &tx.w[tx.woff[kx]], *wy = &ty.w[ty.woff[ky]];
	const int i0 = tx.start[kx], i1 = tx.end[kx], j0 = ty.start[ky], j1 = ty.end[ky];
	for (int j = j0; j < j1; j++)
	{
		const double wj = wy[j - j0];
		rd.set_row(j);
		for (int i = i0; i < i1; i++)
		{
			const double w = wx[i - i0] * wj;
			float v[4];
			rd.get(i, v);
			for (int k = 0; k < CH; k++)
				acc[k] = (float) ((double) acc[k] + (double) v[k] * w);
		}
	}
}

// The same for four channels in SSE2 (every x86-64 processor has it): the
// channels in two pairs of doubles, each operation the same IEEE one as above,
// so the results are identical
template <typename Reader>
static inline void accumulate4(float *acc, const axis_table_t &tx, const axis_table_t &ty, size_t kx, size_t ky, Reader &rd)
{
	const double *wx = &tx.w[tx.woff[kx]], *wy = &ty.w[ty.woff[ky]];
	const int i0 = tx.start[kx], i1 = tx.end[kx], j0 = ty.start[ky], j1 = ty.end[ky];
	__m128 a = _mm_loadu_ps(acc);
	for (int j = j0; j < j1; j++)
	{
		const double wj = wy[j - j0];
		rd.set_row(j);
		for (int i = i0; i < i1; i++)
		{
			const __m128d w = _mm_set1_pd(wx[i - i0] * wj);
			float v[4];
			rd.get(i, v);
			__m128 vs = _mm_loadu_ps(v);
			__m128d lo = _mm_add_pd(_mm_cvtps_pd(a), _mm_mul_pd(_mm_cvtps_pd(vs), w));
			__m128d hi = _mm_add_pd(_mm_cvtps_pd(_mm_movehl_ps(a, a)), _mm_mul_pd(_mm_cvtps_pd(_mm_movehl_ps(vs, vs)), w));
			a = _mm_movelh_ps(_mm_cvtpd_ps(lo), _mm_cvtpd_ps(hi));
		}
	}
	_mm_storeu_ps(acc, a);
}

// Readers of the source pixels
template <int CH>
struct float_reader_t
{
	const float *const *rows;	// row j at rows[j - s0]
	int s0;
	const float *row;
	void set_row(int j) { row = rows[j - s0]; }
	void get(int i, float *v) const
	{
		for (int k = 0; k < CH; k++)
			v[k] = row[(size_t) i * CH + k];
	}
};

struct sqrgb_reader_t
{
	const uint32 *px, *row;
	size_t w;
	void set_row(int j) { row = &px[(size_t) j * w]; }
	void get(int i, float *v) const
	{
		frgb_t c = sqrgb_to_frgb(row[i]);
		v[0] = c.r, v[1] = c.g, v[2] = c.b, v[3] = c.a;
	}
};

struct frgb_reader_t
{
	const frgb_t *px, *row;
	size_t w;
	void set_row(int j) { row = &px[(size_t) j * w]; }
	void get(int i, float *v) const
	{
		frgb_t c = clamp_frgba(row[i]);
		v[0] = c.r, v[1] = c.g, v[2] = c.b, v[3] = c.a;
	}
};

struct lrgb_reader_t
{
	const lrgb_t *px, *row;
	size_t w;
	void set_row(int j) { row = &px[(size_t) j * w]; }
	void get(int i, float *v) const
	{
		lrgb_t c = row[i];
		v[0] = c.r / 32768.f, v[1] = c.g / 32768.f, v[2] = c.b / 32768.f, v[3] = c.a / 32768.f;
	}
};

template <int CH>
static void blit_scale_float_ch(void *dst, xyi_t dst_dim, void *src, xyi_t src_dim, pixel_address_func_t addr, const axis_table_t &tx, const axis_table_t &ty)
{
	// The source rows the windows use, located once
	int nrows = ty.s1 - ty.s0;
	const float **rows = (const float **) wrmalloc((nrows ? nrows : 1) * sizeof(float *));
	for (int j = ty.s0; j < ty.s1; j++)
		rows[j - ty.s0] = addr(src, src_dim, xyi(0, j), CH);
	float_reader_t<CH> rd = {rows, ty.s0, NULL};
	for (int y = ty.d0; y < ty.d1; y++)
	{
		float *d = addr(dst, dst_dim, xyi(tx.d0, y), CH);
		for (int x = tx.d0; x < tx.d1; x++, d += CH)
		{
			float acc[CH] = {};
			if constexpr (CH == 4)
				accumulate4(acc, tx, ty, x - tx.d0, y - ty.d0, rd);
			else
				accumulate<CH>(acc, tx, ty, x - tx.d0, y - ty.d0, rd);
			for (int k = 0; k < CH; k++)
				d[k] += acc[k];
		}
	}
	free(rows);
}

void blit_scale_float(void *dst, xyi_t dst_dim, void *src, xyi_t src_dim, int channels, pixel_address_func_t addr, double xscale, double yscale, double xoff, double yoff)
{
	axis_table_t tx, ty;
	if (dst == NULL || src == NULL || addr == NULL || channels < 1 || channels > 4)
		return;
	if (!make_tables(&tx, &ty, dst_dim, src_dim, xscale, yscale, xoff, yoff))
		return;
	switch (channels)
	{
		case 1: blit_scale_float_ch<1>(dst, dst_dim, src, src_dim, addr, tx, ty); break;
		case 2: blit_scale_float_ch<2>(dst, dst_dim, src, src_dim, addr, tx, ty); break;
		case 3: blit_scale_float_ch<3>(dst, dst_dim, src, src_dim, addr, tx, ty); break;
		case 4: blit_scale_float_ch<4>(dst, dst_dim, src, src_dim, addr, tx, ty); break;
	}
	free_axis_table(&tx);
	free_axis_table(&ty);
}

void blit_scale_float_autoscale(void *dst, xyi_t dst_dim, void *src, xyi_t src_dim, int channels, pixel_address_func_t addr)
{
	if (src_dim.x <= 0 || src_dim.y <= 0)
		return;
	double xscale = (double) dst_dim.x / src_dim.x, yscale = (double) dst_dim.y / src_dim.y;
	double xoff = xscale * (0.5 - src_dim.x / 2.) + (dst_dim.x / 2. - 0.5);
	double yoff = yscale * (0.5 - src_dim.y / 2.) + (dst_dim.y / 2. - 0.5);
	blit_scale_float(dst, dst_dim, src, src_dim, channels, addr, xscale, yscale, xoff, yoff);
}

// The flat-top blit into fb's l plane: each pixel's sum starts at the frame
// pixel, and the result is clamped and stored in 1.15, alpha too
template <typename Reader>
static void blit_scale_lrgb_run(const axis_table_t &tx, const axis_table_t &ty, Reader rd)
{
	const size_t fw = fb->r.dim.x;
	for (int y = ty.d0; y < ty.d1; y++)
	{
		lrgb_t *d = &fb->r.l[y * fw];
		for (int x = tx.d0; x < tx.d1; x++)
		{
			float acc[4] = {d[x].r / 32768.f, d[x].g / 32768.f, d[x].b / 32768.f, d[x].a / 32768.f};
			accumulate4(acc, tx, ty, x - tx.d0, y - ty.d0, rd);
			d[x] = frgb_to_lrgb(frgb_t{acc[0], acc[1], acc[2], acc[3]});
		}
	}
}

void blit_scale_lrgb(raster_t r, xy_t scale, xy_t pos)
{
	axis_table_t tx, ty;
	if (fb->r.l == NULL || (r.sq == NULL && r.f == NULL && r.l == NULL))
		return;
	if (!make_tables(&tx, &ty, fb->r.dim, r.dim, scale.x, scale.y, pos.x, pos.y))
		return;
	const size_t w = r.dim.x;
	if (r.sq)
		blit_scale_lrgb_run(tx, ty, sqrgb_reader_t{r.sq, NULL, w});
	else if (r.f)
		blit_scale_lrgb_run(tx, ty, frgb_reader_t{r.f, NULL, w});
	else
		blit_scale_lrgb_run(tx, ty, lrgb_reader_t{r.l, NULL, w});
	free_axis_table(&tx);
	free_axis_table(&ty);
}

void blit_scale_frgb(raster_t r, xy_t scale, xy_t pos)
{
	if (r.f == NULL || fb->r.f == NULL)
		return;
	blit_scale_float(fb->r.f, fb->r.dim, r.f, r.dim, 4, get_pixel_address_contig, scale.x, scale.y, pos.x, pos.y);
}
