// srgb.h: sRGB transfer curves, their lookup tables and the frame conversions.
// All drawing is done in linear light; pictures, the screen and picture files
// are 8-bit sRGB. The tables make every conversion a lookup:
//
//	lut_t t = get_lut_lsrgb();		// lrgb channel -> sRGB * 32 (0..8160)
//	uint8 s = (t.lut[32768/2] + 16) >> 5;	// linear 0.5 -> 188
//
// Each table is built once, on its first request, under a once-only guard, so
// any thread may ask for it; it stays until exit and is never freed. The
// returned lut_t is a copy of the record: callers may keep it in a static.
//
// The frame conversions (convert_lrgb_to_srgb, convert_frgb_to_srgb) turn the
// current frame buffer fb into screen bytes (b, g, r) with an optional dither,
// and run on the presenting thread only.
#pragma once
#include <cstddef>
#include <immintrin.h>
#include "support/general/int_types.h"
#include "support/graphics/raster.h"

struct lut_t
{
	int lutsize;	// number of entries
	float *flut;	// float entries, NULL when the table has none
	int32 *lut;	// integer entries, NULL when none
	uint8 *blut;	// byte entries, NULL when none
};

// The curves in double precision
double lsrgb(double l);	// linear to sRGB
double slrgb(double s);	// sRGB to linear
double s8lrgb(double s8);	// 8-bit sRGB value to linear

// Tables (see each for its index and entries)
lut_t get_lut_lsrgb();		// 65536 int32: lrgb channel -> round(min(lsrgb, 1) * 8160)
lut_t get_lut_slrgb();		// 256 float and 256 int32 (0..32768): 8-bit sRGB -> linear
lut_t get_lut_s16lrgb();	// 65536 float: 16-bit sRGB -> linear
lut_t get_lut_lsrgb_fl();	// 16384 int32 indexed by float bits, see lsrgb_fl
void dither_lut_init(lut_t *lut);	// 16384 int32 of gaussian noise, mean 8, sd 16 (1/32 steps)
void bytecheck_lut_init(lut_t *lut, int margin);	// clamp to 0..255, blut valid from -margin to 255+margin

// Single values
float s16lrgb(int v);
// Index of a float in [0, 1] into the get_lut_lsrgb_fl table: bits 12..25 of v + 1/32
static inline int lsrgb_fl_index(float v)
{
	float w = v + 0.03125f;
	uint32 bits;
	__builtin_memcpy(&bits, &w, 4);
	return (bits >> 12) & 0x3FFF;
}
static inline int32 lsrgb_fl(const int32 *lut, float v) { return lut[lsrgb_fl_index(v)]; }
frgb_t lsrgb_fast_frgb(frgb_t c);	// r, g, b clamped and encoded to [0, 1]; alpha unchanged

// Four-float pixel access per raster mode, lanes r, g, b, alpha
__m128 _mm_lrgb_to_ps(lrgb_t c);
__m128 _mm_srgb_to_ps(srgb_t c);
__m128 _mm_sqrgb_to_ps(uint32 v);
__m128 _mm_get_raster_pixel_frgb_to_ps(raster_t *r, size_t index);
__m128 _mm_get_raster_pixel_lrgb_to_ps(raster_t *r, size_t index);
__m128 _mm_get_raster_pixel_srgb_to_ps(raster_t *r, size_t index);
__m128 _mm_get_raster_pixel_sqrgb_to_ps(raster_t *r, size_t index);
void _mm_set_raster_pixel_ps_to_frgb(raster_t *r, size_t index, __m128 v);
void _mm_set_raster_pixel_ps_to_lrgb(raster_t *r, size_t index, __m128 v);
void _mm_set_raster_pixel_ps_to_srgb(raster_t *r, size_t index, __m128 v);
void _mm_set_raster_pixel_ps_to_sqrgb(raster_t *r, size_t index, __m128 v);

// Frame-buffer conversions on fb over w*h pixels.
// The screen conversions write bytes 0, 1, 2 = blue, green, red into r.srgb,
// row by row at fb->srgb_pitch bytes when that is set and differs from 4*w.
// dither = 1 adds the dither walk (none on near-black pixels).
void convert_lrgb_to_srgb(int dither);	// byte 3 not written
void convert_frgb_to_srgb(int dither);	// channels clamped to [0, 1]; byte 3 set to 0
void convert_srgb_to_lrgb();		// srgb (r, g, b) to l; alpha of l not written
void convert_frgb_to_lrgb();		// f to l (made when absent), all four channels, clamped to [0, 2)
void convert_frgb_to_lrgb_ratio(float ratio);	// the same of v * ratio
