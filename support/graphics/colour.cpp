/*
 * Builds, converts and combines colours held as 16-bit linear, float linear or 8-bit sRGB values.
 * Doubles enter the 16-bit form multiplied by 32768, rounded and cut to 16 bits. Integer sRGB
 * input becomes linear through one table kept between calls, and its float form is derived from
 * the 16-bit one. Float arithmetic is unlimited until a caller applies rangelimit_frgb.
 */
#include "support/graphics/colour.h"
#include <cmath>
#include "support/approximations/fast_float.h"
#include "support/graphics/srgb.h"

static inline uint16 to_1_15(double v)
{
	return (uint16) (int) (v * 32768. + 0.5);	// kept in 16 bits, not clamped
}

lrgb_t make_colour_lin(double r, double g, double b, double a)
{
	return lrgb_t{to_1_15(r), to_1_15(g), to_1_15(b), to_1_15(a)};
}

lrgb_t make_grey_l(double v)
{
	uint16 g = to_1_15(v);
	return lrgb_t{g, g, g, 32768};
}

frgb_t make_colour_frgb(double r, double g, double b, double a)
{
	return frgb_t{(float) r, (float) g, (float) b, (float) a};
}

frgb_t make_grey_f(double v)
{
	return frgb_t{(float) v, (float) v, (float) v, 1.f};
}

srgb_t make_colour_srgb_s(int r, int g, int b, int a)
{
	return srgb_t{(uint8) r, (uint8) g, (uint8) b, (uint8) a};
}

lrgb_t make_colour_srgb_l(int r, int g, int b, int a)
{
	// Built on the first call and then reused. The & 0xFF below keeps each index in 0..255, so an
	// input of 256 reads entry 0.
	static const lut_t lut = get_lut_slrgb();
	return lrgb_t{(uint16) lut.lut[r & 0xFF], (uint16) lut.lut[g & 0xFF], (uint16) lut.lut[b & 0xFF], (uint16) lut.lut[a & 0xFF]};
}

frgb_t make_colour_srgb_f(int r, int g, int b, int a)
{
	// Going through the 16-bit form makes the results multiples of 1/32768: 128 gives 7073 /
	// 32768, about 0.2159.
	lrgb_t l = make_colour_srgb_l(r, g, b, a);
	return frgb_t{l.r / 32768.f, l.g / 32768.f, l.b / 32768.f, l.a / 32768.f};
}

static inline uint8 f_to_s8(float v)
{
	// Both comparisons are false for NaN, so NaN becomes 0 here.
	v = v > 0.f ? (v < 1.f ? v : 1.f) : 0.f;
	float s = fast_lsrgbf(v) * 255.f + 0.5f;
	// Clamped again after the approximated curve, because converting a float outside the range of
	// uint8 is undefined.
	s = s < 0.f ? 0.f : (s > 255.f ? 255.f : s);
	return (uint8) s;
}

srgb_t make_colour_f_srgb(float r, float g, float b, float a)
{
	return srgb_t{f_to_s8(r), f_to_s8(g), f_to_s8(b), f_to_s8(a)};
}

lrgb_t xyz_to_lrgb(xyz_t v)
{
	return lrgb_t{(uint16) (int) (v.x * 32768. + 0.5), (uint16) (int) (v.y * 32768. + 0.5), (uint16) (int) (v.z * 32768. + 0.5), 32768};
}

lrgb_t xyz_to_col(xyz_t v)
{
	return xyz_to_lrgb(v);
}

frgb_t xyz_to_frgb(xyz_t v)
{
	return frgb_t{(float) v.x, (float) v.y, (float) v.z, 1.f};
}

double get_lrgb_channel(lrgb_t c, int ch)
{
	switch (ch)
	{
		case 0:	return c.r / 32768.;
		case 1:	return c.g / 32768.;
		case 2:	return c.b / 32768.;
		case 3:	return c.a / 32768.;
	}
	return 0.;
}

double get_frgb_channel(frgb_t c, int ch)
{
	switch (ch)
	{
		case 0:	return c.r;
		case 1:	return c.g;
		case 2:	return c.b;
		case 3:	return c.a;
	}
	return 0.;
}

void set_lrgb_channel(lrgb_t *c, int ch, double v)
{
	// A channel number outside 0..3 matches no case and leaves the colour unchanged.
	switch (ch)
	{
		case 0:	c->r = to_1_15(v);	break;
		case 1:	c->g = to_1_15(v);	break;
		case 2:	c->b = to_1_15(v);	break;
		case 3:	c->a = to_1_15(v);	break;
	}
}

void set_frgb_channel(frgb_t *c, int ch, float v)
{
	switch (ch)
	{
		case 0:	c->r = v;	break;
		case 1:	c->g = v;	break;
		case 2:	c->b = v;	break;
		case 3:	c->a = v;	break;
	}
}

void lrgb_to_rgb(lrgb_t c, double *r, double *g, double *b)
{
	*r = c.r / 32768.;
	*g = c.g / 32768.;
	*b = c.b / 32768.;
}

void frgb_to_rgb(frgb_t c, double *r, double *g, double *b)
{
	*r = c.r;
	*g = c.g;
	*b = c.b;
}

xyz_t lrgb_to_xyz(lrgb_t c) { return xyz(c.r / 32768., c.g / 32768., c.b / 32768.); }
xyz_t frgb_to_xyz(frgb_t c) { return xyz(c.r, c.g, c.b); }
int is0_col(lrgb_t c) { return c.r == 0 && c.g == 0 && c.b == 0 && c.a == 0; }
// The weights add up to 1, so a grey keeps its value.
double frgb_to_grey_level(frgb_t c) { return 0.16 * c.r + 0.73 * c.g + 0.11 * c.b; }

lrgb_t colour_mul(lrgb_t c, double f)
{
	return lrgb_t{(uint16) (int) (c.r * f + 0.5), (uint16) (int) (c.g * f + 0.5), (uint16) (int) (c.b * f + 0.5), 32768};
}

static inline uint16 sat_add(int a, int b)
{
	// Summed in int, where two 16-bit channels cannot wrap: 20000 + 20000 is 40000, stored as
	// 32768.
	int s = a + b;
	return s > 32768 ? 32768 : s;
}

lrgb_t add_lrgb(lrgb_t a, lrgb_t b)
{
	return lrgb_t{sat_add(a.r, b.r), sat_add(a.g, b.g), sat_add(a.b, b.b), sat_add(a.a, b.a)};
}

// The shift drops the fraction instead of rounding: a channel of 3 with s = 16384 gives 49152 >>
// 15 = 1.
lrgb_t mul_scalar_lrgb(lrgb_t c, int s)
{
	// Unsigned 64-bit product: s may be large and the channel is up to 65535
	return lrgb_t{(uint16) (((uint64) c.r * (uint32) s) >> 15), (uint16) (((uint64) c.g * (uint32) s) >> 15), (uint16) (((uint64) c.b * (uint32) s) >> 15), c.a};
}

lrgb_t mix_colours(lrgb_t a, lrgb_t b, double t)
{
	// Channels of 0 and 32768 at t = 0.25 give 8192; t is not limited, so values outside 0..1
	// extrapolate.
	return lrgb_t{
		(uint16) (int) (b.r * t + 0.5 + a.r * (1. - t)),
		(uint16) (int) (b.g * t + 0.5 + a.g * (1. - t)),
		(uint16) (int) (b.b * t + 0.5 + a.b * (1. - t)),
		32768};
}

lrgb_t adjust_colour_lum(lrgb_t c, double lum)
{
	double l = (0.16 * c.r + 0.73 * c.g + 0.11 * c.b) / 32768.;
	if (l <= 0.)	// black has no hue to scale: keep it
		return lrgb_t{c.r, c.g, c.b, 32768};
	// One factor for all three channels keeps their ratios, and with them the hue: l = 0.25 and
	// lum = 0.5 double each channel.
	double k = lum / l;
	return lrgb_t{(uint16) (int) (c.r * k + 0.5), (uint16) (int) (c.g * k + 0.5), (uint16) (int) (c.b * k + 0.5), 32768};
}

frgb_t add_frgb(frgb_t a, frgb_t b) { return frgb_t{a.r + b.r, a.g + b.g, a.b + b.b, a.a}; }
frgb_t add_frgba(frgb_t a, frgb_t b) { return frgb_t{a.r + b.r, a.g + b.g, a.b + b.b, a.a + b.a}; }
frgb_t sub_frgb(frgb_t a, frgb_t b) { return frgb_t{a.r - b.r, a.g - b.g, a.b - b.b, a.a}; }
frgb_t mul_frgb(frgb_t a, frgb_t b) { return frgb_t{a.r * b.r, a.g * b.g, a.b * b.b, a.a}; }
frgb_t div_frgb(frgb_t a, frgb_t b) { return frgb_t{a.r / b.r, a.g / b.g, a.b / b.b, a.a}; }
frgb_t mul_scalar_frgb(frgb_t c, float s) { return frgb_t{c.r * s, c.g * s, c.b * s, c.a}; }
frgb_t mul_scalar_frgba(frgb_t c, float s) { return frgb_t{c.r * s, c.g * s, c.b * s, c.a * s}; }
frgb_t func1_frgb(float (*f)(float), frgb_t c) { return frgb_t{f(c.r), f(c.g), f(c.b), c.a}; }
frgb_t frgb_diff(frgb_t a, frgb_t b) { return frgb_t{fabsf(a.r - b.r), fabsf(a.g - b.g), fabsf(a.b - b.b), fabsf(a.a - b.a)}; }

void rangelimit_frgb(frgb_t *c)
{
	// fmaxf returns its other operand when one is NaN, so the inner call turns NaN into 0; alpha
	// is left alone.
	c->r = fminf(fmaxf(c->r, 0.f), 1.f);
	c->g = fminf(fmaxf(c->g, 0.f), 1.f);
	c->b = fminf(fmaxf(c->b, 0.f), 1.f);
}

float min_of_frgb(frgb_t c) { return fminf(fminf(c.r, c.g), c.b); }
float max_of_frgb(frgb_t c) { return fmaxf(fmaxf(c.r, c.g), c.b); }
