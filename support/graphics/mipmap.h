// mipmap.h: a picture as a pyramid of tiled levels, for drawing very large
// pictures at any zoom.
// Level 0 is the picture; each next level is half the size (rounded up), made
// by a 2x2 box filter in linear light where pixels past an odd edge count as
// black. Every level is cut into tiles of at most tiledim pixels (512 x 512
// from the builders), each tile a raster_t of one plane, so a drawing or a
// downscale step touches 512 x 512 pixels at a time.
//
//	mipmap_t m = raster_to_tiled_mipmaps_fast_defaults(r, IMAGE_USE_FRGB);	// r stays the caller's
//	remove_mipmap_levels_above_dim(&m, xyi(2048, 2048));	// the screen never needs more
//	int top = get_largest_mipmap_lvl_index(m);
//	blit_mipmap_in_rect_rotated(m, 1, 4, to_screen_coord_rect(zc, box), 0., xy(0, 0));
//	free_mipmap(&m);
//
// Storage: all tiles of a level share one zeroed block of fulldim.x*fulldim.y
// pixels, tile after tile in tile order, each tile's rows contiguous at the
// tile's own width. Tile 0 owns the block. A mipmap belongs to one thread.
#pragma once
#include <cstddef>
#include <immintrin.h>
#include "support/general/xyz.h"
#include "support/geometry/rect.h"
#include "support/graphics/raster.h"

struct mipmap_level_t
{
	raster_t *r;		// tiles row by row, tile (tx, ty) at ty*tilecount.x + tx; NULL once removed
	xyi_t fulldim;		// the level's size in pixels
	xyi_t tiledim;		// nominal tile size; right and bottom tiles may be smaller
	xyi_t tilecount;	// ceil(fulldim / tiledim) per axis
	xy_t ratio;		// level-0 pixels spanned by one pixel of this level, per axis
	size_t total_bytes;	// pixel bytes plus 72 per tile, as the mipmap file counts them
};

typedef __m128 (*mipmap_get_pixel_func_t)(raster_t *r, size_t index);
typedef void (*mipmap_set_pixel_func_t)(raster_t *r, size_t index, __m128 v);

struct mipmap_t
{
	mipmap_level_t *lvl;	// lvl_count levels, level 0 the full size
	int lvl_count;
	xyi_t fulldim;		// the source picture's size
	size_t total_bytes;	// 56 per level plus every level's total_bytes
	mipmap_get_pixel_func_t get_pixel;	// four linear floats of the mipmap's encoding, NULL when unset
	mipmap_set_pixel_func_t set_pixel;
};

// Levels
// Fills in the level's sizes and its zeroed tiles of one plane (mode); ratio is
// the caller's. Returns 0, with a message and the level zeroed, when the
// memory or the mode is refused.
int alloc_mipmap_level(mipmap_level_t *lvl, xyi_t fulldim, xyi_t tiledim, int mode);
void free_mipmap_level(mipmap_level_t *lvl);	// also removes each plane from the device data table
void *get_tile_pixel_ptr(xyi_t pos, int mode, mipmap_level_t lvl);	// the pixel's address in its tile, NULL outside the level
void copy_from_raster_to_tiles(int mode, raster_t r, mipmap_level_t lvl);	// r's plane of mode into the tiles; r has the level's size

// The box filter of the plain builder. One destination pixel (index di of dst)
// from the 2x2 block whose top-left element is si in a source tile of width w;
// edge: 0 the whole block, 1 only its left column, 2 only its top row, 3 only si.
void tile_pixel_sum_float(raster_t *src, int si, raster_t *dst, int di, int w, int edge);
void tile_pixel_sum_sq(raster_t *src, int si, raster_t *dst, int di, int w, int edge);
void tile_downscale_box_2x2(int mode, mipmap_level_t src, mipmap_level_t dst);	// fills dst from src, tile by tile

// Building. Every builder copies the raster's pixels; r stays the caller's.
// Modes 1, 2, 4 and 8 (sRGB, 16-bit, float, square-root); other modes, an empty
// raster or a raster without that plane give an empty mipmap and a message.
void mipmap_set_functions(mipmap_t *m, int mode);
mipmap_t raster_to_tiled_mipmaps_fast(raster_t r, xyi_t tiledim, xyi_t mindim, int mode);	// level by level, tile by tile; tiledim even
mipmap_t raster_to_tiled_mipmaps_fast_backwards(raster_t r, xyi_t tiledim, xyi_t mindim, int mode);	// every pixel once, from level 0 upwards through recursion
mipmap_t raster_to_tiled_mipmaps_fast_defaults(raster_t r, int mode);	// 512 x 512 tiles down to about 4 pixels
mipmap_t raster_to_mipmap_then_free(raster_t *r, int mode);	// the defaults, then frees *r

// The recursive pixel makers of the backwards builder: the four linear floats
// of one pixel of a level (tile index and position inside the tile), written
// to the level with every descendant down to level 1 on the way
__m128 mipmap_make_fast_pixel_lvl4(mipmap_t *m, xyi_t tile, xyi_t pos);
__m128 mipmap_make_fast_pixel_recursively(mipmap_t *m, int level, xyi_t tile, xyi_t pos);	// every child inside its level
__m128 mipmap_make_edge_pixel_recursively(mipmap_t *m, int level, xyi_t tile, xyi_t pos, int stop_level);	// missing children are black; level stop_level is read, not made

// Freeing and trimming
void free_mipmap(mipmap_t *m);	// every field zero afterwards; nothing for NULL
void free_mipmap_array(mipmap_t *a, int n);
int remove_mipmap_levels_above_dim(mipmap_t *m, xyi_t dim);	// frees levels larger than dim on either axis (their records stay); returns lvl_count
int get_largest_mipmap_lvl_index(mipmap_t m);	// first level still present, -1 when none
xyi_t get_largest_mipmap_lvl_dim(mipmap_t m);	// its size, (0, 0) when none

// Drawing, through blit_scale_rotated (graphics/blit_rotated.h), tile by tile.
// pscale is the screen size of one level-0 pixel and pos the screen position
// of the centre of level-0 pixel (0, 0). The level drawn is the coarsest one
// still present whose pixels are no larger than a screen pixel (level 0 when
// magnifying, or the largest present level when level 0 was removed).
void blit_mipmap_rotated(mipmap_t m, int interp, xy_t pscale, xy_t pos, double angle, xy_t rot_centre);
// Draws m into area (screen pixels, p0.x the left edge and p1.y the top one, as
// to_screen_coord_rect gives a world box), fitted and centred with its aspect
// kept when keep_aspect is set. Returns the box drawn into, in world
// coordinates of the thread's view; a fitted box comes back with p0 its
// top-left corner and p1 its bottom-right one. An empty mipmap draws nothing
// and gives the area.
rect_t blit_mipmap_in_rect_rotated(mipmap_t m, int keep_aspect, int interp, rect_t area, double angle, xy_t rot_centre);
