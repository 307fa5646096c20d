// texture_compression.h: a lossy fixed-rate block format for pictures, held as
// the byte buffer (BUF_FMT_COMPRESSED) of a raster_t.
// Each block of n x n pixels stores two colours on a perceptual (cube-root
// lightness) scale and either a few bits per pixel choosing a point between
// them by lightness (index mode, the default: 240 bits for 8 x 8 pixels), or an
// angle, offset and sharpness of an edge between them (gradient mode, pixel_bits
// 0). Blocks may overlap by a window whose weights blend neighbours, and odd
// block rows may be shifted by half a block (quincunx).
//
//	raster_t c = frgb_to_compressed_texture(r, NULL);	// defaults; r stays the caller's
//	raster_t d = compressed_texture_to_frgb(c);		// float plane, alpha 0
//	free_raster(&c); free_raster(&d);
//
// The decoder checks the header and the buffer's length against what its blocks
// need, so a buffer from a file can't make it read past its end: a bad buffer
// gives an empty raster and a message. Channel values outside [0, 1] on the
// perceptual scale are clamped when stored.
#pragma once
#include <cstddef>
#include "support/general/int_types.h"
#include "support/general/xyz.h"
#include "support/graphics/raster.h"
#include "support/graphics/mipmap.h"

struct compression_param_t
{
	int block_size;		// n, pixels per block side
	int step;		// n - window_count: distance between block origins (derived)
	int bits_per_block;	// (derived)
	int quincunx_offset;	// -(n/2) when quincunx, else 0 (derived)
	int quincunx;		// 1 shifts odd block rows by half a block
	int window_count;	// w, window weights; blocks overlap by w pixels
	const float *window;	// the w weights, from the block's edge inwards
	double centre_x, centre_y;	// n/2 - 0.5 (derived)
	int colour_bits;	// per colour channel
	int angle_bits, offset_bits, sharpness_bits;	// gradient mode fields; 0 in index mode
	int pixel_bits;		// per pixel index; 0 selects gradient mode
};

compression_param_t compression_param_defaults();	// n 8, quincunx, 8 colour bits, 3 pixel bits, derived fields filled
void calc_compression_param1(compression_param_t *p);	// fills the derived fields
float *make_windowing_block(compression_param_t p);	// n*n block weights, caller frees

uint64 bits_to_mask(int n);	// 2^n - 1
double bits_to_mul(int n);	// the same as a double
void make_compr_rgb(frgb_t c, compression_param_t p, int *r, int *g, int *b);	// channels to stored values, clamped
int cmp_frgb_alpha(const void *a, const void *b);	// qsort on .a: NaN first, then ascending

raster_t frgb_to_compressed_texture(raster_t r, const compression_param_t *p);	// p NULL: defaults
raster_t compressed_texture_to_frgb(raster_t r);	// empty raster with a message for a bad buffer
// Reads and checks the header of a compressed buffer against dim: 1 with *p
// filled (p->window NULL: the weights sit unaligned from byte 5) and *data_bit
// the first bit of the blocks; 0 when the header is bad or the buffer is
// shorter than its blocks need. A kernel reading blocks directly checks
// buffers through this first.
int compressed_texture_read_header(const uint8 *buf, size_t size, xyi_t dim, compression_param_t *p, size_t *data_bit);

// A mipmap of r (built in mode, r freed) whose tiles are compressed textures;
// levels larger than max_dim ((0, 0): no limit) are left out
mipmap_t raster_to_mipmap_compr_then_free(raster_t *r, int mode, xyi_t max_dim);
