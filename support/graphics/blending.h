// blending.h: the blend functions through which drawing combines a
// foreground colour, at an intensity, with a background pixel.
// Every CPU drawing primitive takes a blend_func_t and calls it once per
// touched pixel; the intensity is 1.15 fixed point (32768 = 1.0) and the
// background pixel is changed in place:
//
//	lrgb_t px = {0};
//	blend_add(&px, make_grey_l(1.), 16384);	// px becomes half grey
//
// Integer arithmetic is on unsigned channel values; saturating means
// min(value, 32768). Float rasters use the float forms (blend_add_limit_fl).
#pragma once
#include "support/graphics/raster.h"

typedef void (*blend_func_t)(lrgb_t *bg, lrgb_t fg, int intensity);
typedef void (*blend_func_fl_t)(frgb_t *bg, frgb_t fg, float intensity);

// The blending of GUI code that draws "with the current blending". Reset to
// blend_add by the application at the start of each frame; main thread only.
extern blend_func_t cur_blend;

void blend_add(lrgb_t *bg, lrgb_t fg, int i);	// saturating, alpha unchanged
void blend_sub(lrgb_t *bg, lrgb_t fg, int i);	// down to 0, alpha unchanged
void blend_solid(lrgb_t *bg, lrgb_t fg, int i);	// copies fg, alpha too; i ignored
void blend_mul(lrgb_t *bg, lrgb_t fg, int i);
void blend_mul4(lrgb_t *bg, lrgb_t fg, int i);	// multiplies by 4*fg, saturating
void blend_blend(lrgb_t *bg, lrgb_t fg, int i);	// mix towards fg, alpha unchanged
void blend_alphablendfg(lrgb_t *bg, lrgb_t fg, int i);	// fg's alpha as coverage, alpha mixed too
void blend_blendalphaonly(lrgb_t *bg, lrgb_t fg, int i);	// only the alpha is mixed
void blend_alphablend(lrgb_t *bg, lrgb_t fg, int i);	// straight-alpha "over"

void blend_add_fl(frgb_t *bg, frgb_t fg, float i);	// no limit
void blend_add_limit_fl(frgb_t *bg, frgb_t fg, float i);	// clamped to [0, 1]
blend_func_fl_t get_blend_fl_equivalent(blend_func_t bf);	// always blend_add_limit_fl

// Straight-alpha "over" with separate alphas in 1.15; returns the composite
lrgb_t blend_alphablend_sep_alpha(lrgb_t bg, lrgb_t fg, int bg_alpha, int fg_alpha);
// One colour channel of that composite: w = (32768 - fg_alpha) * bg_alpha,
// k = 2^30 / out_alpha
int alphablend_one_channel(int bg, int fg, int w, int fg_alpha, int k);
