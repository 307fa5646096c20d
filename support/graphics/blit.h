// blit.h: putting pictures into the frame buffer on the CPU, and the scaled
// accumulation of one float image into another.
// The scaled blits resample with the flat-top filter of flattop.h: source
// pixel (i, j) lands on destination position (i*xscale + xoff, j*yscale +
// yoff), pixel centres at integers, and is ADDED to what is there. To get a
// plain scaled copy, clear the destination first:
//
//	memset(layer[0], 0, ...);	// a contiguous 2D array of floats
//	blit_scale_float(layer, xyi(w, h), rows, xyi(pw, ph), 1, get_pixel_address_2d, 2., 2., 0.5, 0.5);
//
// Images are reached through a pixel-address function, so one blit serves a
// contiguous float array (get_pixel_address_contig) and a table of row
// pointers (get_pixel_address_2d); both lay each row out contiguously, which
// the blit relies on. blit_scale_float touches nothing shared, so any thread
// may run it (the file loader does, on its own thread). The frame buffer
// blits draw into fb (the calling thread's, graphics/framebuffer.h) and clip
// to its r.dim. Callers usually go through the dispatcher blit_scale
// (graphics/blit_rotated.h).
#pragma once
#include "support/general/xyz.h"
#include "support/geometry/rect.h"
#include "support/graphics/raster.h"
#include "support/graphics/blending.h"

// Address of the first channel of pixel pos of an image of dim pixels
typedef float *(*pixel_address_func_t)(void *base, xyi_t dim, xyi_t pos, int channels);
// base is one float array, row after row
float *get_pixel_address_contig(void *base, xyi_t dim, xyi_t pos, int channels);
// base is a table of row pointers (float **)
float *get_pixel_address_2d(void *base, xyi_t dim, xyi_t pos, int channels);

// Clipping of an unscaled copy of src_dim pixels into dst_dim pixels with
// source pixel (0, 0) at offset: out->p0 is the first visible source pixel,
// out->p1 the end of the visible part, EXCLUDED (unlike recti_t's usual
// inclusive corners). Returns 1 when nothing is visible, else 0.
int calc_blit_bounds(xyi_t src_dim, xyi_t dst_dim, xyi_t offset, recti_t *out);
int calc_blit_bounds(xyi_t src_dim, xyi_t dst_dim, xyi_t offset, xyi_t bounds[2]);	// the same into two corners

// Alignment codes of the sprite functions
enum
{
	SPRITE_ALIGN_CENTRE = 0,	// x and y: pos is the middle column or row
	SPRITE_ALIGN_LEFT = 1,		// x: pos is the first column (any code but 0 and 2)
	SPRITE_ALIGN_RIGHT = 2,		// x: pos is the last column
	SPRITE_ALIGN_TOP = 1,		// y: pos is the first row (any code but 0 and 4)
	SPRITE_ALIGN_BOTTOM = 4,	// y: pos is the last row
};

// Moves *pos by the alignment codes for a sprite of dim pixels, copies it to
// *adjusted and gives the visible part of the sprite in fb's frame as start
// .. end (end excluded, sprite coordinates). Returns 1 when nothing is visible.
int sprite_offsets(xyi_t *pos, xyi_t *adjusted, xyi_t *start, xyi_t *end, int xalign, int yalign, xyi_t dim);
// The same with a frame of fb_w x fb_h and every value as its own integer
int sprite_offsets_old(int fb_w, int fb_h, int w, int h, int *x, int *y, int *ax, int *ay, int *sx, int *sy, int *ex, int *ey, int xalign, int yalign);

// The l plane of sprite, unscaled, through bf at full intensity into fb's l plane
void blit_sprite(xyi_t pos, blend_func_t bf, int xalign, int yalign, raster_t sprite);
// A frame-sized lrgb layer over fb's l plane by the layer's alpha; a layer of
// another size is composited over the part the two share
void blit_layout(raster_t layer);
// Nearest-neighbour copy of r's l plane over the destination rectangle start
// .. end (end excluded, clipped to the frame); destination x takes source
// column nearbyint((x - pos.x) * inv_scale.x), clamped into the picture
void blit_scale_nearest(raster_t r, xyi_t start, xyi_t end, xy_t pos, xy_t inv_scale);

// Flat-top scaled blit added into fb's l plane: the source plane is sq, else
// f (clamped to [0, 1]), else l; the result is clamped to [0, 1], alpha too
void blit_scale_lrgb(raster_t r, xy_t scale, xy_t pos);
// The same into fb's f plane from r's f plane, not clamped
void blit_scale_frgb(raster_t r, xy_t scale, xy_t pos);

// Adds src, of channels (1 to 4) floats per pixel, scaled by (xscale,
// yscale) and placed at (xoff, yoff), into dst. Nothing for a NULL image or
// address function, or channels outside 1..4. dst and src are whatever addr
// expects (float * or float **). With scale 1 and offset 0 each source pixel
// is added to the destination pixel at the same position.
void blit_scale_float(void *dst, xyi_t dst_dim, void *src, xyi_t src_dim, int channels, pixel_address_func_t addr, double xscale, double yscale, double xoff, double yoff);
// blit_scale_float with the source stretched exactly over the destination:
// the outer edges of the two images coincide
void blit_scale_float_autoscale(void *dst, xyi_t dst_dim, void *src, xyi_t src_dim, int channels, pixel_address_func_t addr);
