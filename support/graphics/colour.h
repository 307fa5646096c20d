// colour.h: colour values, their channels and colour arithmetic.
// Colours travel as lrgb_t (16-bit linear, 1.0 = 32768) and, on float rasters,
// as frgb_t. Channel numbers are 0 r, 1 g, 2 b, 3 alpha.
//
//	lrgb_t c = make_colour_srgb_l(255, 128, 0, 255);	// (32768, 7073, 0, 32768)
//	lrgb_t dim = colour_mul(c, 0.25);			// alpha becomes 32768
//
// The blend functions that combine a colour with a pixel are in blending.h.
#pragma once
#include "support/general/xyz.h"
#include "support/graphics/raster.h"

// Constructors
lrgb_t make_colour_lin(double r, double g, double b, double a);	// (int)(v*32768+0.5) each, not clamped
lrgb_t make_grey_l(double v);
frgb_t make_colour_frgb(double r, double g, double b, double a);
frgb_t make_grey_f(double v);
srgb_t make_colour_srgb_s(int r, int g, int b, int a);
lrgb_t make_colour_srgb_l(int r, int g, int b, int a);	// 8-bit sRGB values, alpha too, to linear
frgb_t make_colour_srgb_f(int r, int g, int b, int a);
srgb_t make_colour_f_srgb(float r, float g, float b, float a);	// as frgb_to_srgb
lrgb_t xyz_to_lrgb(xyz_t v);	// alpha 32768
lrgb_t xyz_to_col(xyz_t v);	// the same function under its older name
frgb_t xyz_to_frgb(xyz_t v);	// alpha 1

// Accessors
double get_lrgb_channel(lrgb_t c, int ch);	// 0 for a channel outside 0..3
double get_frgb_channel(frgb_t c, int ch);
void set_lrgb_channel(lrgb_t *c, int ch, double v);
void set_frgb_channel(frgb_t *c, int ch, float v);	// ch must be 0..3
void lrgb_to_rgb(lrgb_t c, double *r, double *g, double *b);
void frgb_to_rgb(frgb_t c, double *r, double *g, double *b);
xyz_t lrgb_to_xyz(lrgb_t c);
xyz_t frgb_to_xyz(frgb_t c);
int is0_col(lrgb_t c);
double frgb_to_grey_level(frgb_t c);	// 0.16 r + 0.73 g + 0.11 b

// lrgb arithmetic
lrgb_t colour_mul(lrgb_t c, double f);	// not saturated, alpha 32768
lrgb_t add_lrgb(lrgb_t a, lrgb_t b);	// saturating at 32768, alpha too
lrgb_t mul_scalar_lrgb(lrgb_t c, int s);	// s in 1.15, alpha unchanged
lrgb_t mix_colours(lrgb_t a, lrgb_t b, double t);	// a at t = 0, b at t = 1, alpha 32768
lrgb_t adjust_colour_lum(lrgb_t c, double lum);	// scaled to weighted luminance lum, alpha 32768

// frgb arithmetic: the plain forms keep a's alpha, the _frgba forms include it
frgb_t add_frgb(frgb_t a, frgb_t b);
frgb_t add_frgba(frgb_t a, frgb_t b);
frgb_t sub_frgb(frgb_t a, frgb_t b);
frgb_t mul_frgb(frgb_t a, frgb_t b);
frgb_t div_frgb(frgb_t a, frgb_t b);
frgb_t mul_scalar_frgb(frgb_t c, float s);
frgb_t mul_scalar_frgba(frgb_t c, float s);
frgb_t func1_frgb(float (*f)(float), frgb_t c);
frgb_t frgb_diff(frgb_t a, frgb_t b);	// abs of each difference, alpha too
void rangelimit_frgb(frgb_t *c);	// r, g, b into [0, 1]
float min_of_frgb(frgb_t c);	// of r, g, b
float max_of_frgb(frgb_t c);
