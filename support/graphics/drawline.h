// drawline.h: antialiased thin lines drawn straight into the frame buffer.
// A line is the segment p1 -> p2 blurred by a round gaussian of the given
// radius (pixels): along the segment its profile is erfr(a) - erfr(a - L/r),
// across it exp(-(d/r)^2), so a long line reads full strength on its axis,
// exp(-1) one radius away and half at each end point.
// Callers use the dispatcher draw_line_thin (graphics/drawing_dispatch.h), which picks the
// variant for the frame buffer's mode; the variants here draw at once:
//
//	draw_line_thin_lrgb(xy(10, 10), xy(30, 10), 1., make_grey_l(1.), blend_add, 1.);
//
// Coordinates are window pixels, x right, y down, the centre of pixel (i, j)
// at (i, j). Every variant clips to the frame (fb->w by fb->h) and touches
// only the band where the line's contribution is above 1/5000 of its peak.
// A line of no length, with a NaN or infinite end, a radius that is not
// positive or an intensity that rounds to 0 draws nothing.
// The 16-bit variant works in fixed point with the erfr and gaussian tables of
// approximations/approx_tables.h, which the other CPU primitives read too
// (fp_erfr_1_15 and fp_gauss_1_15 below).
#pragma once
#include "support/general/xyz.h"
#include "support/graphics/raster.h"
#include "support/graphics/blending.h"
#include "support/approximations/approx_tables.h"

// erfr(v) = (1 + erf(v))/2 in 1.15 for v in 16.16 radius units: 0 below -4,
// 32768 above 4, else the nearest table sample at or below v
static inline int32_t fp_erfr_1_15(int64_t v)
{
	if (v > 0x3FFFF)
		return 0x8000;
	if (v < -0x3FFFF)
		return 0;
	return fperfr_d0_lut[(v + 0x40000) >> 9];
}

// exp(-d^2) in 1.15 for d >= 0 in 16.16 radius units, 0 from 4 on
static inline int32_t fp_gauss_1_15(int64_t d)
{
	return d > 0x3FFFF ? 0 : fpgauss_d0_lut[d >> 8];
}

// The drawing weight in 1.15 for an intensity: round(intensity x 32768), 0
// for NaN and negative intensities, and at most 65535 so that the blend
// functions' unsigned products of a 16-bit channel and a weight cannot wrap
int32_t intensity_to_weight(double intensity);

// Into fb's 16-bit plane through bf, in fixed point
void draw_line_thin_lrgb(xy_t p1, xy_t p2, double radius, lrgb_t colour, blend_func_t bf, double intensity);
// Into fb's float plane through a float blend function, in float
void draw_line_thin_frgb(blend_func_fl_t bf, xy_t p1, xy_t p2, double radius, frgb_t colour, double intensity);

// Plot function of bresenham_line_core: the pixel and the four arguments given to it
typedef void (*bres_plot_func_t)(xyi_t pos, void *a0, void *a1, void *a2, void *a3);
// Calls plot with every pixel of the 8-connected line from p1 to p2, both ends
// included, p1 first (only p1 when the ends are equal)
void bresenham_line_core(xyi_t p1, xyi_t p2, bres_plot_func_t plot, void *a0, void *a1, void *a2, void *a3);
// Plot function for the above: a0 a raster_t *, a1 an lrgb_t * stored (not
// blended) into the raster's plane l when pos lies inside it
void bres_func_lrgb(xyi_t pos, void *raster, void *colour, void *unused2, void *unused3);
