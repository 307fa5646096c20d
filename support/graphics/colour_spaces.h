// colour_spaces.h: colour models on top of linear RGB.
// HSL here is weighted: lightness is the luminance wr*r + wg*g + wb*b (default
// weights 0.16, 0.73, 0.11), so every hue of one lightness looks as bright as
// the others. Also the CIE L* lightness curve (perceptual inversion and
// differences), BT.601 YUV, desaturation of out-of-range colours ("blow-out",
// which keeps the luminance), and sine-based colour sequences.
//
//	lrgb_t gui = make_colour_hsl_l(1, 0, 220., 0.19, 0.4);	// hue in degrees
//	double H, S, L; rgb_to_hsl(&H, &S, &L, 1, r, g, b);
//
// Hue units: 0 radians, 1 degrees, anything else thirds of the circle
// (0 red, 1 green, 2 blue). Pure functions, any thread.
#pragma once
#include "support/general/xyz.h"
#include "support/graphics/raster.h"

// Lab lightness (0..1 for y in 0..1)
double linear_to_Lab_L(double y);
double Lab_L_to_linear(double L);
frgb_t linear_to_Lab_L_f(frgb_t c);	// on r, g, b; alpha unchanged
frgb_t Lab_L_to_linear_f(frgb_t c);
double Lab_L_invert(double y);		// perceptual inversion
frgb_t col_invert_Lab_f(frgb_t c);
frgb_t col_invert_linear_f(frgb_t c);
frgb_t frgb_perceptual_diff(frgb_t a, frgb_t b);	// |L*(a) - L*(b)| per channel, alpha too

// Hue, saturation, lightness
void hsl_to_rgb_cw(double *r, double *g, double *b, int hue_unit, int secondary_boost, double wr, double wg, double wb, double H, double S, double L);
void hsl_to_rgb(double *r, double *g, double *b, int hue_unit, int secondary_boost, double H, double S, double L);
void rgb_to_hsl_cw(double *H, double *S, double *L, int hue_unit, double wr, double wg, double wb, double r, double g, double b);
void rgb_to_hsl(double *H, double *S, double *L, int hue_unit, double r, double g, double b);
void lrgb_to_hsl(lrgb_t c, double *H, double *S, double *L, int hue_unit);
void frgb_to_hsl(frgb_t c, double *H, double *S, double *L, int hue_unit);
lrgb_t make_colour_hsl_cw_l(int hue_unit, int secondary_boost, double wr, double wg, double wb, double H, double S, double L);
lrgb_t make_colour_hsl_l(int hue_unit, int secondary_boost, double H, double S, double L);
frgb_t make_colour_hsl_cw_f(int hue_unit, int secondary_boost, double wr, double wg, double wb, double H, double S, double L);
frgb_t make_colour_hsl_f(int hue_unit, int secondary_boost, double H, double S, double L);
frgb_t hsl_to_frgb(int hue_unit, int secondary_boost, double H, double S, double L);	// no blow-out

// Out-of-range colours moved towards the grey of their luminance until the largest channel is 1
void colour_blowout_double_cw(double *r, double *g, double *b, double wr, double wg, double wb);
void colour_blowout_double(double *r, double *g, double *b);
void colour_blowout_int_cw(int wr, int wg, int wb, int *r, int *g, int *b);	// 1.15 fixed point
void colour_blowout_int(int *r, int *g, int *b);

// BT.601 video-range YUV; the RGB side of the forward formulas is sRGB 0..255
double frgb_to_yuv_y(frgb_t c);
double frgb_to_yuv_u(frgb_t c);
double frgb_to_yuv_v(frgb_t c);
xyz_t frgb_to_yuv(frgb_t c);
frgb_t yuv_to_frgb(xyz_t yuv);		// to linear, alpha 1
void frgb_2x2_to_yuv420(const frgb_t row0[2], const frgb_t row1[2], float y[4], float *u, float *v);

// Colour sequences; p: frequencies of r, g, b then phases of r, g, b
lrgb_t get_colour_seq_linear(double x, double amplitude, double offset, double fr, double fg, double fb, double pr, double pg, double pb);
lrgb_t get_colour_seq_fullarg(double x, double amplitude, double offset, double fr, double fg, double fb, double pr, double pg, double pb);
lrgb_t get_colour_seq(double x, double fr, double fg, double fb, double pr, double pg, double pb);
