// raster.h: the picture type of the whole program and its pixel formats.
// A raster_t has one size and up to five optional pixel planes, one per
// raster mode bit, so one picture can be held in several encodings at once:
// 8-bit sRGB, 16-bit linear (1.0 = 32768), float linear, square-root RGB and a
// byte buffer whose layout is given by buf_fmt. Pixel (x, y) of a plane is at
// index y*dim.x + x. The raster owns every plane that is not NULL.
//
//	raster_t r = make_raster(NULL, xyi(640, 480), xyi(0, 0), IMAGE_USE_LRGB);
//	frgb_t p = get_raster_pixel_in_frgb(r, 10*640 + 3);
//	free_raster(&r);
//
// The pixel readers pick a plane by a fixed priority that differs per reader
// (see each one). Nothing here reports errors: a missing plane gives a neutral
// value (NULL, -1, 0 or NaN pixels).
#pragma once
#include <cstddef>
#include "support/general/int_types.h"
#include "support/general/xyz.h"

// Linear light, 16 bits per channel, 1.0 = 32768
struct lrgb_t { uint16 r, g, b, a; };
// Linear light in floats, 1.0 = white, alpha 1.0 = opaque
struct frgb_t { float r, g, b, a; };
// 8-bit sRGB. Pictures hold r, g, b, a in bytes 0..3; the screen texture
// holds b, g, r, a in the same four bytes (see srgb_change_order).
struct srgb_t { uint8 r, g, b, a; };

// Raster modes: one bit per plane, combined where several planes are asked for
typedef int raster_mode_t;
enum
{
	IMAGE_USE_SRGB = 1,	// srgb plane, 4 bytes per pixel
	IMAGE_USE_LRGB = 2,	// l plane, 8 bytes per pixel
	IMAGE_USE_FRGB = 4,	// f plane, 16 bytes per pixel
	IMAGE_USE_SQRGB = 8,	// sq plane, 4 bytes per pixel
	IMAGE_USE_BUF = 16,	// buf plane, bytes
};

// Layouts of the byte plane (buf_fmt). Pixels of these are read by the
// draw-queue renderers and the compressed-texture code.
enum
{
	BUF_FMT_YUV420_8 = 10,		// planar Y, then U and V of (w/2)*(h/2), video range
	BUF_FMT_YUV420_10 = 11,		// as 10, 16-bit samples of 10-bit values
	BUF_FMT_YUV420_12 = 12,		// as 10, 16-bit samples of 12-bit values
	BUF_FMT_YUV420_8_FULL = 15,	// as 10, full range
	BUF_FMT_COMPRESSED = 20,	// compressed texture
	BUF_FMT_GREY_FL = 31,		// one float per pixel
	BUF_FMT_RG_FL = 32,		// two interleaved floats
	BUF_FMT_RGB_FL = 33,		// three interleaved floats
	BUF_FMT_GREY_FL_PLANAR = 41,	// one float plane
	BUF_FMT_RG_FL_PLANAR = 42,	// two float planes of w*h
	BUF_FMT_RGB_FL_PLANAR = 43,	// three float planes of w*h
};

struct raster_t
{
	xyi_t dim;		// width and height in pixels
	lrgb_t *l;
	frgb_t *f;
	srgb_t *srgb;
	uint32 *sq;		// square-root RGB
	uint8 *buf;
	size_t buf_size;	// bytes in buf, set by whoever fills it
	int buf_fmt;		// layout of buf, BUF_FMT_*
	int use_frgb;		// frame buffer only: 1 = drawn in f, 0 = in l
	int as;			// pixels allocated per plane, >= dim.x*dim.y
	int table_index;	// index in the device data table, -1 = not there
};

// Bytes per pixel of a single mode, 0 for anything else
int get_raster_mode_elem_size(int mode);

// Construction and destruction
// data (from malloc, taken over) goes into the plane of mode; with data NULL
// a zeroed plane of alloc_dim (or dim when alloc_dim is 0,0) pixels is made.
raster_t make_raster(void *data, xyi_t dim, xyi_t alloc_dim, int mode);
raster_t make_raster_empty();
raster_t noop_raster(const char *name, ...);	// the stand-in for a missing picture source: a warning naming it, an empty raster (table_index -1)
raster_t copy_raster(raster_t r);	// fresh copies of every plane, as = w*h, not in the device table
void blank_raster(raster_t *r, int opaque);	// zeroes every plane, then opaque alpha when asked
void free_raster(raster_t *r);	// frees every plane and zeroes the record

// Finding a plane
int get_raster_mode(raster_t r);	// first present plane in the order srgb, l, f, sq, buf; -1 when none
void *get_raster_buffer(raster_t *r);
void **get_raster_buffer_ptr(raster_t *r);
void *get_raster_buffer_for_mode(int mode, raster_t r);	// plane of the lowest bit set in mode
void **get_raster_buffer_for_mode_ptr(raster_t *r, int mode);	// mode must be exactly one bit

// Reading one pixel; the caller keeps index inside the raster
srgb_t get_raster_pixel_in_srgb(raster_t r, size_t index);	// planes srgb, f, sq, l
frgb_t get_raster_pixel_in_frgb(raster_t r, size_t index);	// planes f, l, sq, srgb; NaN when none
frgb_t get_raster_pixel_in_frgb_xyi(raster_t r, xyi_t pos);	// 0 outside the raster

// Single-pixel conversions
frgb_t lrgb_to_frgb(lrgb_t c);
frgb_t srgb_to_frgb(srgb_t c);
lrgb_t frgb_to_lrgb(frgb_t c);	// clamped to [0, 1], rounded to nearest
lrgb_t frgb_to_lrgb_sse(frgb_t c);
srgb_t frgb_to_srgb(frgb_t c);	// clamped, encoded with the fast sRGB curve, alpha too
frgb_t clamp_frgba(frgb_t c);	// all four channels into [0, 1]

// Float channel shaping of the TIFF and FITS readers: one pixel of in_chan
// floats to out_chan floats (grey to rgb, rgb to grey, alpha 1 when missing)
void image_float_channel_conversion(const float *in, int in_chan, float *out, int out_chan);
// Grey floats to an frgb raster; with cache non-NULL a raster of the same size is reused
raster_t convert_float_array_to_frgb(const float *array, xyi_t dim, raster_t *cache);
