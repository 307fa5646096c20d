// sqrgb.h: square-root RGB, linear colour in 32 bits per pixel.
// Each channel is stored as the square root of its linear value, which puts
// the precision where the eye needs it at a quarter of the memory of a float
// pixel. Bits 0-9 R = round(sqrt(r) * 1023), bits 10-21 G = round(sqrt(g) *
// 4092) (4092, not 4095), bits 22-31 B = round(sqrt(b) * 1023). No alpha:
// decoding gives alpha 1.
//
// The box averages are means of linear light (of the squares), for 2x2
// mipmap downscaling; all divide by 4 so pixels missing at an edge count as
// black.
#pragma once
#include "support/general/int_types.h"
#include "support/graphics/raster.h"
#include "support/graphics/srgb.h"

frgb_t sqrgb_to_frgb(uint32 v);
uint32 frgb_to_sqrgb(frgb_t c);	// clamped to [0, 1]
double ssqrgb(double s);	// sqrt of the linear value of sRGB s in [0, 1]
lut_t get_lut_ssqrgb();		// 256 int32: G field of each 8-bit sRGB value; R and B are entry >> 2

uint32 average_sqrgb_4(uint32 a, uint32 b, uint32 c, uint32 d);
uint32 average_sqrgb_2(uint32 a, uint32 b);
uint32 average_sqrgb_1(uint32 a);
