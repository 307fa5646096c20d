// screen.h: getting a frame to the screen.
// Either the whole frame is drawn in linear light and converted to screen
// bytes (convert_linear_rgb_to_srgb), or the linear GUI frame is composited
// over an 8-bit sRGB picture (blit_lrgb_on_srgb) and the result put into the
// texture in the screen's byte order (srgb_change_order). All run over the
// whole window on the presenting thread every frame.
//
// The SIMD paths are chosen once from the processor's features; setting
// screen_simd_disabled to 1 forces the plain paths (they give identical bytes).
#pragma once
#include <cstddef>
#include "support/graphics/raster.h"

extern int screen_simd_disabled;	// 1 = plain paths only (tests and comparisons)

// Converts fb's drawing plane into fb->r.srgb; nothing in the draw-queue modes
void convert_linear_rgb_to_srgb(int dither);
// Composites fb's l plane (its alpha = coverage) over image into out, w*h
// pixels in r, g, b, a order. Byte 3 of out is image's alpha where the frame
// is fully transparent and is left as it was everywhere else.
void blit_lrgb_on_srgb(const srgb_t *image, srgb_t *out);
// Reorders count pixels from src to dst (dst may be src). Orders:
// 0 copy, 1 full byte reversal, 2 bytes 0 and 2 exchanged (r,g,b,a <-> b,g,r,a),
// 3 each 32-bit pixel rotated left by 8 bits (b3 b0 b1 b2).
void srgb_change_order(const srgb_t *src, srgb_t *dst, size_t count, int order);
srgb_t srgb_change_order_pixel(srgb_t v, int order);	// 0 for an order outside 0..3
