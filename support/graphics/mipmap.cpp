#include "support/graphics/mipmap.h"
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include "support/general/wrappers.h"
#include "support/general/intrinsics.h"
#include "support/graphics/blit_rotated.h"
#include "support/graphics/framebuffer.h"
#include "support/graphics/view.h"
#include "support/graphics/srgb.h"
#include "support/graphics/sqrgb.h"
#include "support/graphics/data_cl.h"

// Size of tile (tx, ty): the nominal size, cut at the level's right and bottom edges
static xyi_t tile_dim_in_level(const mipmap_level_t *lvl, xyi_t tile)
{
	return min_xyi(lvl->tiledim, sub_xyi(lvl->fulldim, mul_xyi(lvl->tiledim, tile)));
}

static inline raster_t *level_tile(const mipmap_level_t *lvl, xyi_t tile)
{
	return &lvl->r[(size_t) tile.y * lvl->tilecount.x + tile.x];
}

int alloc_mipmap_level(mipmap_level_t *lvl, xyi_t fulldim, xyi_t tiledim, int mode)
{
	memset(lvl, 0, sizeof(*lvl));
	size_t es = get_raster_mode_elem_size(mode);
	if (es == 0 || fulldim.x <= 0 || fulldim.y <= 0 || tiledim.x <= 0 || tiledim.y <= 0 || (int64) fulldim.x * fulldim.y > INT32_MAX)
	{
		wrfprintf(stderr, "alloc_mipmap_level(): can't make a %d x %d level of %d x %d tiles in mode %d\n", fulldim.x, fulldim.y, tiledim.x, tiledim.y, mode);
		return 0;
	}

	xyi_t count = div_round_up_xyi(fulldim, tiledim);
	size_t ntiles = (size_t) count.x * count.y, npix = (size_t) fulldim.x * fulldim.y;

	// Plain calloc rather than the never-failing allocator: a mipmap of a large
	// picture is optional, and its caller can go on without it
	uint8 *block = (uint8 *) calloc(npix, es);
	raster_t *tiles = (raster_t *) calloc(ntiles, sizeof(raster_t));
	if (block == NULL || tiles == NULL)
	{
		free(block);
		free(tiles);
		wrfprintf(stderr, "alloc_mipmap_level(): not enough memory for a %d x %d level\n", fulldim.x, fulldim.y);
		return 0;
	}

	lvl->fulldim = fulldim;
	lvl->tiledim = tiledim;
	lvl->tilecount = count;
	lvl->r = tiles;

	// Each tile is a raster pointing into the block, built here rather than by
	// make_raster, which would free a refused pointer that is not its to free
	size_t off = 0;
	for (int ty = 0; ty < count.y; ty++)
		for (int tx = 0; tx < count.x; tx++)
		{
			raster_t *t = level_tile(lvl, xyi(tx, ty));
			*t = make_raster_empty();
			t->dim = tile_dim_in_level(lvl, xyi(tx, ty));
			t->as = t->dim.x * t->dim.y;
			*get_raster_buffer_for_mode_ptr(t, mode) = &block[off];
			if (mode == IMAGE_USE_BUF)
				t->buf_size = t->as;
			off += (size_t) t->as * es;
		}

	lvl->total_bytes = npix * es + 72 * ntiles;
	return 1;
}

void free_mipmap_level(mipmap_level_t *lvl)
{
	if (lvl == NULL || lvl->r == NULL)
		return;

	size_t ntiles = (size_t) lvl->tilecount.x * lvl->tilecount.y;
	for (size_t i = ntiles; i-- > 0; )
	{
		raster_t *t = &lvl->r[i];
		void **planes[] = {(void **) &t->srgb, (void **) &t->l, (void **) &t->f, (void **) &t->sq, (void **) &t->buf};
		for (void **p : planes)
		{
			if (*p == NULL)
				continue;
			cl_data_table_remove_entry_by_host_ptr(*p);
			if (i == 0)	// tile 0's plane is the start of the level's block
				free(*p);
			*p = NULL;
		}
	}
	free(lvl->r);
	memset(lvl, 0, sizeof(*lvl));
}

void *get_tile_pixel_ptr(xyi_t pos, int mode, mipmap_level_t lvl)
{
	if (lvl.r == NULL || pos.x < 0 || pos.y < 0 || pos.x >= lvl.fulldim.x || pos.y >= lvl.fulldim.y)
		return NULL;
	int single = mode & -mode;
	raster_t *t = level_tile(&lvl, div_xyi(pos, lvl.tiledim));
	uint8 *plane = (uint8 *) get_raster_buffer_for_mode(single, *t);
	if (plane == NULL)
		return NULL;
	size_t index = (size_t) (pos.x % lvl.tiledim.x) + (size_t) (pos.y % lvl.tiledim.y) * t->dim.x;
	return &plane[index * get_raster_mode_elem_size(single)];
}

void copy_from_raster_to_tiles(int mode, raster_t r, mipmap_level_t lvl)
{
	size_t es = get_raster_mode_elem_size(mode);
	const uint8 *src = (const uint8 *) get_raster_buffer_for_mode(mode, r);
	if (es == 0 || src == NULL || lvl.r == NULL || !equal_xyi(r.dim, lvl.fulldim))
	{
		wrfprintf(stderr, "copy_from_raster_to_tiles(): a %d x %d raster doesn't fit a %d x %d level in mode %d\n", r.dim.x, r.dim.y, lvl.fulldim.x, lvl.fulldim.y, mode);
		return;
	}

	// One row of tiles at a time, so the source is read in order
	for (int ty = 0; ty < lvl.tilecount.y; ty++)
	{
		int h = tile_dim_in_level(&lvl, xyi(0, ty)).y;
		for (int y = 0; y < h; y++)
		{
			size_t row = ((size_t) ty * lvl.tiledim.y + y) * r.dim.x;
			for (int tx = 0; tx < lvl.tilecount.x; tx++)
			{
				raster_t *t = level_tile(&lvl, xyi(tx, ty));
				uint8 *dst = (uint8 *) get_raster_buffer_for_mode(mode, *t);
				memcpy(&dst[(size_t) y * t->dim.x * es], &src[(row + (size_t) tx * lvl.tiledim.x) * es], t->dim.x * es);
			}
		}
	}
}

void tile_pixel_sum_float(raster_t *src, int si, raster_t *dst, int di, int w, int edge)
{
	const frgb_t *s = src->f;
	frgb_t a = s[si], o;
	switch (edge)
	{
		case 0:
		{
			frgb_t b = s[si+1], c = s[si+w], d = s[si+w+1];
			o = frgb_t{(a.r + b.r + c.r + d.r) * 0.25f, (a.g + b.g + c.g + d.g) * 0.25f,
				(a.b + b.b + c.b + d.b) * 0.25f, (a.a + b.a + c.a + d.a) * 0.25f};
			break;
		}
		case 1:	// only the left column: the pixels of the right one count as black
		{
			frgb_t c = s[si+w];
			o = frgb_t{(a.r + c.r) * 0.25f, (a.g + c.g) * 0.25f, (a.b + c.b) * 0.25f, (a.a + c.a) * 0.25f};
			break;
		}
		case 2:
		{
			frgb_t b = s[si+1];
			o = frgb_t{(a.r + b.r) * 0.25f, (a.g + b.g) * 0.25f, (a.b + b.b) * 0.25f, (a.a + b.a) * 0.25f};
			break;
		}
		default:
			o = frgb_t{a.r * 0.25f, a.g * 0.25f, a.b * 0.25f, a.a * 0.25f};
	}
	dst->f[di] = o;
}

void tile_pixel_sum_sq(raster_t *src, int si, raster_t *dst, int di, int w, int edge)
{
	const uint32 *s = src->sq;
	uint32 o;
	switch (edge)
	{
		case 0:		o = average_sqrgb_4(s[si], s[si+1], s[si+w], s[si+w+1]);	break;
		case 1:		o = average_sqrgb_2(s[si], s[si+w]);	break;
		case 2:		o = average_sqrgb_2(s[si], s[si+1]);	break;
		default:	o = average_sqrgb_1(s[si]);
	}
	dst->sq[di] = o;
}

// The same box for sRGB and 16-bit pixels, through linear floats, so that the
// plain builder (the one for processors without SSE4.1) takes every mode the
// backwards builder takes
static void tile_pixel_sum_converted(int mode, raster_t *src, int si, raster_t *dst, int di, int w, int edge)
{
	int idx[4] = {si, si + 1, si + w, si + w + 1};
	int present[4] = {1, edge == 0 || edge == 2, edge == 0 || edge == 1, edge == 0};
	frgb_t o = {0.f, 0.f, 0.f, 0.f};
	for (int i = 0; i < 4; i++)
	{
		if (present[i] == 0)
			continue;
		frgb_t p = mode == IMAGE_USE_SRGB ? srgb_to_frgb(src->srgb[idx[i]]) : lrgb_to_frgb(src->l[idx[i]]);
		o = frgb_t{o.r + p.r, o.g + p.g, o.b + p.b, o.a + p.a};
	}
	o = frgb_t{o.r * 0.25f, o.g * 0.25f, o.b * 0.25f, o.a * 0.25f};
	if (mode == IMAGE_USE_SRGB)
		dst->srgb[di] = frgb_to_srgb(o);
	else
		dst->l[di] = frgb_to_lrgb(o);
}

void tile_downscale_box_2x2(int mode, mipmap_level_t src, mipmap_level_t dst)
{
	for (int ty = 0; ty < src.tilecount.y; ty++)
		for (int tx = 0; tx < src.tilecount.x; tx++)
		{
			raster_t *s = level_tile(&src, xyi(tx, ty));
			raster_t *d = level_tile(&dst, xyi(tx / 2, ty / 2));
			// Four source tiles make one destination tile, each its quarter
			xyi_t off = xyi(tx & 1 ? dst.tiledim.x / 2 : 0, ty & 1 ? dst.tiledim.y / 2 : 0);
			xyi_t sd = s->dim;

			for (int y = 0; y < sd.y; y += 2)
				for (int x = 0; x < sd.x; x += 2)
				{
					int edge = (x + 1 == sd.x) | (y + 1 == sd.y) << 1;
					int si = y * sd.x + x;
					int di = (off.y + y / 2) * d->dim.x + off.x + x / 2;
					if (mode == IMAGE_USE_SQRGB)
						tile_pixel_sum_sq(s, si, d, di, sd.x, edge);
					else if (mode == IMAGE_USE_FRGB)
						tile_pixel_sum_float(s, si, d, di, sd.x, edge);
					else
						tile_pixel_sum_converted(mode, s, si, d, di, sd.x, edge);
				}
		}
}

void mipmap_set_functions(mipmap_t *m, int mode)
{
	switch (mode)
	{
		case IMAGE_USE_SRGB:
			m->get_pixel = _mm_get_raster_pixel_srgb_to_ps;
			m->set_pixel = _mm_set_raster_pixel_ps_to_srgb;
			break;
		case IMAGE_USE_LRGB:
			m->get_pixel = _mm_get_raster_pixel_lrgb_to_ps;
			m->set_pixel = _mm_set_raster_pixel_ps_to_lrgb;
			break;
		case IMAGE_USE_FRGB:
			m->get_pixel = _mm_get_raster_pixel_frgb_to_ps;
			m->set_pixel = _mm_set_raster_pixel_ps_to_frgb;
			break;
		case IMAGE_USE_SQRGB:
			m->get_pixel = _mm_get_raster_pixel_sqrgb_to_ps;
			m->set_pixel = _mm_set_raster_pixel_ps_to_sqrgb;
			break;
		default:
			wrfprintf(stderr, "Invalid raster mode %d specified in mipmap_set_functions()\n", mode);
	}
}

// Levels down to where the larger side (relative to mindim) is about 1, at
// least one: 1024 x 1024 with mindim 4 gives 9, the last 4 x 4
static int mipmap_level_count(xyi_t dim, xyi_t mindim)
{
	double q = fmax(dim.x / (double) (mindim.x > 0 ? mindim.x : 1), dim.y / (double) (mindim.y > 0 ? mindim.y : 1));
	if (!(q >= 1.))
		return 1;
	int n = (int) (log2(q) + 1.);
	return n < 1 ? 1 : n;
}

// What both builders share: the checks, every level allocated (sizes and
// ratios set) and level 0 filled. 0, with a message and m empty, on refusal.
static int start_mipmap(mipmap_t *m, const char *caller, raster_t r, xyi_t tiledim, xyi_t mindim, int mode, int even_tiles)
{
	*m = mipmap_t{};
	if (mode != IMAGE_USE_SRGB && mode != IMAGE_USE_LRGB && mode != IMAGE_USE_FRGB && mode != IMAGE_USE_SQRGB)
	{
		wrfprintf(stderr, "%s(): mode %d can't be made into a mipmap\n", caller, mode);
		return 0;
	}
	if (r.dim.x <= 0 || r.dim.y <= 0 || get_raster_buffer_for_mode(mode, r) == NULL)
	{
		wrfprintf(stderr, "%s(): the %d x %d raster has no pixels in mode %d\n", caller, r.dim.x, r.dim.y, mode);
		return 0;
	}
	// The plain builder places each source tile in a quarter of a destination tile
	if (tiledim.x <= 0 || tiledim.y <= 0 || (even_tiles && ((tiledim.x | tiledim.y) & 1)))
	{
		wrfprintf(stderr, "%s(): invalid tile size %d x %d\n", caller, tiledim.x, tiledim.y);
		return 0;
	}

	int n = mipmap_level_count(r.dim, mindim);
	m->lvl = (mipmap_level_t *) calloc(n, sizeof(mipmap_level_t));
	if (m->lvl == NULL)
	{
		wrfprintf(stderr, "%s(): not enough memory for %d levels\n", caller, n);
		return 0;
	}
	m->lvl_count = n;
	m->fulldim = r.dim;
	m->total_bytes = 56 * (size_t) n;

	xyi_t dim = r.dim;
	xy_t ratio = xy(1., 1.);
	for (int i = 0; i < n; i++)
	{
		if (alloc_mipmap_level(&m->lvl[i], dim, tiledim, mode) == 0)
		{
			free_mipmap(m);
			return 0;
		}
		m->lvl[i].ratio = ratio;
		m->total_bytes += m->lvl[i].total_bytes;
		dim = ceil_rshift_xyi(dim, 1);
		ratio = mul_xy(ratio, xy(2., 2.));
	}

	copy_from_raster_to_tiles(mode, r, m->lvl[0]);
	return 1;
}

mipmap_t raster_to_tiled_mipmaps_fast(raster_t r, xyi_t tiledim, xyi_t mindim, int mode)
{
	mipmap_t m;
	if (start_mipmap(&m, "raster_to_tiled_mipmaps_fast", r, tiledim, mindim, mode, 1) == 0)
		return m;
	for (int i = 1; i < m.lvl_count; i++)
		tile_downscale_box_2x2(mode, m.lvl[i-1], m.lvl[i]);
	return m;
}

// Child d (0..3 in the order (0,0), (1,0), (0,1), (1,1)) of pixel pos of tile
// in the level above: position 2*pos + d, moving into the next tile at tiledim
static inline void child_of(xyi_t tiledim, xyi_t tile, xyi_t pos, int d, xyi_t *ct, xyi_t *cp)
{
	*cp = xyi(2 * pos.x + (d & 1), 2 * pos.y + (d >> 1));
	*ct = xyi(2 * tile.x, 2 * tile.y);
	if (cp->x >= tiledim.x) { cp->x -= tiledim.x; ct->x++; }
	if (cp->y >= tiledim.y) { cp->y -= tiledim.y; ct->y++; }
}

static inline size_t tile_index(const raster_t *t, xyi_t pos)
{
	return (size_t) pos.y * t->dim.x + pos.x;
}

static __m128 store_pixel(mipmap_t *m, int level, xyi_t tile, xyi_t pos, __m128 sum)
{
	__m128 v = _mm_mul_ps(sum, _mm_set1_ps(0.25f));
	raster_t *t = level_tile(&m->lvl[level], tile);
	m->set_pixel(t, tile_index(t, pos), v);
	return v;
}

// The 16 x 16 block of level-0 pixels below a level-4 pixel lies inside one
// tile of each level when tiles are a multiple of 16 pixels: the flat walk
// needs that, the general recursion is used otherwise
static int tiles_hold_lvl4_blocks(const mipmap_t *m)
{
	xyi_t t = m->lvl[0].tiledim;
	return m->lvl_count > 4 && (t.x & 15) == 0 && (t.y & 15) == 0;
}

struct lvl4_block_t
{
	raster_t *t[5];		// the tile of each level 0 to 4 that holds the block
	size_t base[5];		// index of the block's top-left pixel in that tile
};

// Pixel (x, y) of level k inside the block, with all its descendants, in Z order
static __m128 lvl4_block_pixel(mipmap_t *m, const lvl4_block_t *b, int k, int x, int y)
{
	if (k == 0)
		return m->get_pixel(b->t[0], b->base[0] + (size_t) y * b->t[0]->dim.x + x);
	__m128 s = lvl4_block_pixel(m, b, k - 1, 2*x, 2*y);
	s = _mm_add_ps(s, lvl4_block_pixel(m, b, k - 1, 2*x + 1, 2*y));
	s = _mm_add_ps(s, lvl4_block_pixel(m, b, k - 1, 2*x, 2*y + 1));
	s = _mm_add_ps(s, lvl4_block_pixel(m, b, k - 1, 2*x + 1, 2*y + 1));
	__m128 v = _mm_mul_ps(s, _mm_set1_ps(0.25f));
	m->set_pixel(b->t[k], b->base[k] + (size_t) y * b->t[k]->dim.x + x, v);
	return v;
}

static __m128 fast_pixel(mipmap_t *m, int level, xyi_t tile, xyi_t pos, int use_lvl4);

__m128 mipmap_make_fast_pixel_lvl4(mipmap_t *m, xyi_t tile, xyi_t pos)
{
	if (tiles_hold_lvl4_blocks(m) == 0)
		return fast_pixel(m, 4, tile, pos, 0);

	xyi_t tiledim = m->lvl[0].tiledim;
	xyi_t p4 = add_xyi(mul_xyi(tile, tiledim), pos);
	lvl4_block_t b;
	for (int k = 0; k <= 4; k++)
	{
		xyi_t g = lshift_xyi(p4, 4 - k);	// the block's top-left pixel in level k
		xyi_t t = div_xyi(g, tiledim);
		b.t[k] = level_tile(&m->lvl[k], t);
		b.base[k] = tile_index(b.t[k], sub_xyi(g, mul_xyi(t, tiledim)));
	}
	return lvl4_block_pixel(m, &b, 4, 0, 0);
}

static __m128 fast_pixel(mipmap_t *m, int level, xyi_t tile, xyi_t pos, int use_lvl4)
{
	if (level == 4 && use_lvl4)
		return mipmap_make_fast_pixel_lvl4(m, tile, pos);

	const mipmap_level_t *cl = &m->lvl[level - 1];
	__m128 sum = _mm_setzero_ps();
	for (int d = 0; d < 4; d++)
	{
		xyi_t ct, cp;
		child_of(cl->tiledim, tile, pos, d, &ct, &cp);
		__m128 v;
		if (level == 1)
		{
			raster_t *t = level_tile(cl, ct);
			v = m->get_pixel(t, tile_index(t, cp));
		}
		else
			v = fast_pixel(m, level - 1, ct, cp, use_lvl4);
		sum = d ? _mm_add_ps(sum, v) : v;
	}
	return store_pixel(m, level, tile, pos, sum);
}

__m128 mipmap_make_fast_pixel_recursively(mipmap_t *m, int level, xyi_t tile, xyi_t pos)
{
	return fast_pixel(m, level, tile, pos, tiles_hold_lvl4_blocks(m));
}

__m128 mipmap_make_edge_pixel_recursively(mipmap_t *m, int level, xyi_t tile, xyi_t pos, int stop_level)
{
	const mipmap_level_t *cl = &m->lvl[level - 1];
	__m128 sum = _mm_setzero_ps();
	for (int d = 0; d < 4; d++)
	{
		xyi_t ct, cp;
		child_of(cl->tiledim, tile, pos, d, &ct, &cp);
		xyi_t g = add_xyi(mul_xyi(ct, cl->tiledim), cp);
		if (g.x >= cl->fulldim.x || g.y >= cl->fulldim.y)
			continue;	// past the edge: black
		__m128 v;
		if (level - 1 == stop_level)
		{
			raster_t *t = level_tile(cl, ct);
			v = m->get_pixel(t, tile_index(t, cp));
		}
		else
			v = mipmap_make_edge_pixel_recursively(m, level - 1, ct, cp, stop_level);
		sum = _mm_add_ps(sum, v);
	}
	return store_pixel(m, level, tile, pos, sum);
}

mipmap_t raster_to_tiled_mipmaps_fast_backwards(raster_t r, xyi_t tiledim, xyi_t mindim, int mode)
{
	mipmap_t m;
	if (start_mipmap(&m, "raster_to_tiled_mipmaps_fast_backwards", r, tiledim, mindim, mode, 0) == 0)
		return m;
	mipmap_set_functions(&m, mode);

	// The split level: the deepest level whose pixels over a block aligned to
	// its size hold more than 50/51 of the picture. Those are made by the fast
	// recursion, which needs no edge checks; the rest by the edge recursion.
	int64 W = r.dim.x, H = r.dim.y;
	int L = 0;
	for (int l = m.lvl_count - 1; l >= 1; l--)
	{
		int64 WL = W & ~(((int64) 1 << l) - 1), HL = H & ~(((int64) 1 << l) - 1);
		if ((W*H - WL*HL) * 50 < WL*HL)
		{
			L = l;
			break;
		}
	}

	if (L >= 1)
	{
		mipmap_level_t *lv = &m.lvl[L];
		xyi_t aligned = xyi((int32) (W >> L), (int32) (H >> L));
		for (int y = 0; y < lv->fulldim.y; y++)
			for (int x = 0; x < lv->fulldim.x; x++)
			{
				xyi_t tile = xyi(x / lv->tiledim.x, y / lv->tiledim.y);
				xyi_t pos = xyi(x % lv->tiledim.x, y % lv->tiledim.y);
				if (x < aligned.x && y < aligned.y)
					mipmap_make_fast_pixel_recursively(&m, L, tile, pos);
				else
					mipmap_make_edge_pixel_recursively(&m, L, tile, pos, 0);
			}
	}

	// The levels above the split, from the stored split level
	if (L < m.lvl_count - 1)
	{
		int top = m.lvl_count - 1;
		mipmap_level_t *lv = &m.lvl[top];
		for (int y = 0; y < lv->fulldim.y; y++)
			for (int x = 0; x < lv->fulldim.x; x++)
				mipmap_make_edge_pixel_recursively(&m, top, xyi(x / lv->tiledim.x, y / lv->tiledim.y),
						xyi(x % lv->tiledim.x, y % lv->tiledim.y), L);
	}
	return m;
}

mipmap_t raster_to_tiled_mipmaps_fast_defaults(raster_t r, int mode)
{
	// Asked once; the function-local statics are initialised safely from any thread
	static const int has_ssse3 = check_cpuinfo(CPU_HAS_SSSE3);
	static const int has_sse41 = check_cpuinfo(CPU_HAS_SSE41);
	if (has_ssse3 && has_sse41)
		return raster_to_tiled_mipmaps_fast_backwards(r, xyi(512, 512), xyi(4, 4), mode);
	return raster_to_tiled_mipmaps_fast(r, xyi(512, 512), xyi(4, 4), mode);
}

mipmap_t raster_to_mipmap_then_free(raster_t *r, int mode)
{
	mipmap_t m = raster_to_tiled_mipmaps_fast_defaults(*r, mode);
	free_raster(r);
	return m;
}

void free_mipmap(mipmap_t *m)
{
	if (m == NULL)
		return;
	if (m->lvl)
		for (int i = 0; i < m->lvl_count; i++)
			free_mipmap_level(&m->lvl[i]);
	free(m->lvl);
	*m = mipmap_t{};
}

void free_mipmap_array(mipmap_t *a, int n)
{
	if (a == NULL)
		return;
	for (int i = 0; i < n; i++)
		free_mipmap(&a[i]);
}

int remove_mipmap_levels_above_dim(mipmap_t *m, xyi_t dim)
{
	for (int i = 0; i < m->lvl_count; i++)
	{
		mipmap_level_t *lv = &m->lvl[i];
		if (lv->r && (lv->fulldim.x > dim.x || lv->fulldim.y > dim.y))
		{
			m->total_bytes -= lv->total_bytes;
			free_mipmap_level(lv);
		}
	}
	return m->lvl_count;
}

int get_largest_mipmap_lvl_index(mipmap_t m)
{
	for (int i = 0; i < m.lvl_count; i++)
		if (m.lvl[i].r)
			return i;
	return -1;
}

xyi_t get_largest_mipmap_lvl_dim(mipmap_t m)
{
	int i = get_largest_mipmap_lvl_index(m);
	return i < 0 ? xyi(0, 0) : m.lvl[i].fulldim;
}

// The coarsest present level whose pixels stay within one screen pixel: the
// walk up stops at the first present level that is too coarse, and a removed
// level 0 gives way to the first present one. -1 when no level is present.
static int choose_mipmap_level(const mipmap_t *m, xy_t pscale)
{
	int chosen = 0;
	xy_t inv = xy(1. / pscale.x, 1. / pscale.y);
	for (int i = 1; i < m->lvl_count; i++)
	{
		const mipmap_level_t *lv = &m->lvl[i];
		if (lv->r == NULL)
			continue;
		if (m->lvl[chosen].r == NULL)
			chosen = i;
		else if (inv.x >= lv->ratio.x && inv.y >= lv->ratio.y)
			chosen = i;
		else
			break;
	}
	return m->lvl[chosen].r ? chosen : -1;
}

void blit_mipmap_rotated(mipmap_t m, int interp, xy_t pscale, xy_t pos, double angle, xy_t rot_centre)
{
	if (m.lvl == NULL || m.lvl_count < 1)
		return;
	int li = choose_mipmap_level(&m, pscale);
	if (li < 0)
		return;
	const mipmap_level_t *lv = &m.lvl[li];

	// One level pixel spans ratio level-0 pixels; its left edge is the left
	// edge of level-0 pixel 0, half a level-0 pixel before pos
	xy_t s = mul_xy(lv->ratio, pscale);
	xy_t corner = sub_xy(pos, mul_xy(pscale, set_xy(0.5)));
	for (int ty = 0; ty < lv->tilecount.y; ty++)
		for (int tx = 0; tx < lv->tilecount.x; tx++)
		{
			xy_t origin = xy(tx * lv->tiledim.x + 0.5, ty * lv->tiledim.y + 0.5);
			xy_t q = add_xy(corner, mul_xy(origin, s));
			blit_scale_rotated(level_tile(lv, xyi(tx, ty)), interp, s, q, angle, rot_centre);
		}
}

rect_t blit_mipmap_in_rect_rotated(mipmap_t m, int keep_aspect, int interp, rect_t area, double angle, xy_t rot_centre)
{
	// Without levels or pixels there is no size to fit or scale by
	if (m.lvl == NULL || m.lvl_count < 1 || m.fulldim.x <= 0 || m.fulldim.y <= 0)
		return to_world_coord_rect(zc, area);

	double w = m.fulldim.x, h = m.fulldim.y, top = area.p1.y;
	if (keep_aspect)
	{
		rect_t a = sort_rect(area);
		double s = fmin((a.p1.x - a.p0.x) / w, (a.p1.y - a.p0.y) / h);
		xy_t c = mul_xy(add_xy(a.p0, a.p1), set_xy(0.5)), half = xy(0.5 * s * w, 0.5 * s * h);
		area = rect(sub_xy(c, half), add_xy(c, half));	// top-left to bottom-right on the screen
		top = area.p0.y;
	}

	xy_t pscale = xy(fabs(area.p1.x - area.p0.x) / w, fabs(area.p1.y - area.p0.y) / h);
	xy_t pos = xy(area.p0.x + 0.5 * pscale.x, top + 0.5 * pscale.y);
	blit_mipmap_rotated(m, interp, pscale, pos, angle, rot_centre);
	return to_world_coord_rect(zc, area);
}
