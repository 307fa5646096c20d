/*
 * Converts linear RGB to and from a luminance-weighted HSL, CIE lightness and YUV, and builds
 * colours from them. The HSL constructors run in a fixed order: hue to thirds of the circle, one
 * profile per channel, scaling to the wanted luminance, mixing with grey, then blow-out, and last
 * the storing in 16 bits or float. The reverse path removes the grey first and then reads the hue
 * from the ratio of the two largest channels. The lightness curve is shared by the hue ramps, the
 * inversions and the colour sequences.
 */
#include "support/graphics/colour_spaces.h"
#include "support/graphics/srgb.h"
#include "support/math/functions.h"
#include <cmath>
#include <cstdint>

// The three add up to 1, so white has luminance 1 and mixing a colour with the grey of its own
// luminance leaves that luminance unchanged.
static const double WR = 0.16, WG = 0.73, WB = 0.11;

static double lab_f(double y)
{
	// The straight part replaces the cube root near 0, where its slope grows without bound, and
	// also takes negative y. Both parts give about 0.2069 at the threshold, so the curve has no
	// step.
	return y > 0.008856451679035631 ? cbrt(y) : 7.787037037037037 * y + 0.13793103448275862;
}

double linear_to_Lab_L(double y) { return 1.16 * lab_f(y) - 0.16; }

double Lab_L_to_linear(double L)
{
	// Undoes the 1.16 and 0.16 of linear_to_Lab_L, so p is the lab_f value: L = 0.5 gives p =
	// 0.569 and a linear value of 0.184. The switch to the straight part falls at L = 0.08.
	double p = 0.8620689655172414 * L + 0.13793103448275865;
	if (p > 0.20689655172413793)
		return p * p * p;
	return L * 0.1107056459879454 + 3.564330756822738e-18;
}

static frgb_t map_rgb(frgb_t c, double (*f)(double))
{
	c.r = f(c.r); c.g = f(c.g); c.b = f(c.b);
	return c;
}

frgb_t linear_to_Lab_L_f(frgb_t c) { return map_rgb(c, linear_to_Lab_L); }
frgb_t Lab_L_to_linear_f(frgb_t c) { return map_rgb(c, Lab_L_to_linear); }
// Reverses the lightness instead of the linear value: 0.18 has L* of about 0.495 and becomes about
// 0.188, where a linear inversion gives 0.82.
double Lab_L_invert(double y) { return Lab_L_to_linear(1. - linear_to_Lab_L(y)); }
frgb_t col_invert_Lab_f(frgb_t c) { return map_rgb(c, Lab_L_invert); }

frgb_t col_invert_linear_f(frgb_t c)
{
	c.r = 1.f - c.r; c.g = 1.f - c.g; c.b = 1.f - c.b;
	return c;
}

frgb_t frgb_perceptual_diff(frgb_t a, frgb_t b)
{
	// The offset of 0.16 in L* cancels in a difference, so only the factor 1.16 is applied.
	frgb_t d;
	d.r = fabs(lab_f(a.r) - lab_f(b.r)) * 1.16;
	d.g = fabs(lab_f(a.g) - lab_f(b.g)) * 1.16;
	d.b = fabs(lab_f(a.b) - lab_f(b.b)) * 1.16;
	d.a = fabs(lab_f(a.a) - lab_f(b.a)) * 1.16;
	return d;
}

static double hue_to_thirds(double H, int hue_unit)
{
	// The factors are 3 / (2 pi) and 1 / 120, so 240 degrees becomes 2, which is blue.
	if (hue_unit == 0)
		return H * 0.477464829275686;
	if (hue_unit == 1)
		return H * 0.008333333333333333;
	return H;
}

static double hue_from_thirds(double H, int hue_unit)
{
	if (hue_unit == 0)
		return H * 2.0943951023931953;
	if (hue_unit == 1)
		return H * 120.;
	return H;
}

// 1 within half a third of the channel's primary, then down to 0 at one
// third along a perceptually even ramp
static double channel_profile(double H, int c)
{
	// The range -1 to 2 spans three thirds, one whole turn. Distances beyond 1 are then cut to 1,
	// where the ramp below has reached 0.
	double x = rangewrap(H - c, -1., 2.);
	x = x < -1. ? -1. : x > 1. ? 1. : x;
	if (fabs(x) <= 0.5)
		return 1.;
	// The ramp's lightness falls from 1 at a distance of 0.5 to 0 at 1; at 0.75 it is 0.5, a
	// linear value of 0.184.
	return Lab_L_to_linear(2. - 2. * fabs(x));
}

void hsl_to_rgb_cw(double *r, double *g, double *b, int hue_unit, int secondary_boost, double wr, double wg, double wb, double H, double S, double L)
{
	H = hue_to_thirds(H, hue_unit);
	double pr = channel_profile(H, 0), pg = channel_profile(H, 1), pb = channel_profile(H, 2);
	// Scales the pure hue to luminance L. Red at L = 0.4 needs 0.4 / 0.16 = 2.5, so a channel may
	// well exceed 1 and callers that need a displayable colour apply the blow-out afterwards.
	double v = L / (wr * pr + wg * pg + wb * pb);
	// The factor is 1 at the three primaries and 2 halfway between them, so with the boost the
	// luminance no longer equals L away from the primaries.
	if (secondary_boost)
		v *= 1.5 + 0.5 * cos(2. * M_PI * (rangewrap(H, 0., 1.) - 0.5));
	v *= S;
	double grey = (1. - S) * L;
	*r = pr * v + grey;
	*g = pg * v + grey;
	*b = pb * v + grey;
}

void hsl_to_rgb(double *r, double *g, double *b, int hue_unit, int secondary_boost, double H, double S, double L)
{
	hsl_to_rgb_cw(r, g, b, hue_unit, secondary_boost, WR, WG, WB, H, S, L);
}

void rgb_to_hsl_cw(double *H, double *S, double *L, int hue_unit, double wr, double wg, double wb, double r, double g, double b)
{
	double c[3] = {r, g, b};
	double l = wr * r + wg * g + wb * b;
	double mx = fmax(r, fmax(g, b)), mn = fmin(r, fmin(g, b));
	*L = l;
	// Beside the grey (max = min): a luminance of 0, or one equal to the
	// smallest channel, both possible when a weight is 0 (that channel then
	// adds nothing to l), would divide by a zero l or a zero saturation below
	// and return a NaN hue and saturation; such a colour is taken as grey
	if (mx == mn || l == 0. || l == mn) {
		*H = 0.;
		*S = 0.;
		return;
	}
	// In hsl_to_rgb_cw the smallest channel is the grey part (1 - S) * L alone, so S is 1 - mn /
	// l. Dividing by s below then removes the grey and brings the smallest p to 0.
	double s = (l - mn) / l;
	double p[3];
	for (int i = 0; i < 3; i++)
		p[i] = l + (c[i] - l) / s;

	// m is the largest pure component and n the larger of the other two, so the hue lies between
	// primaries m and n, nearer to m. On a tie n stays the next channel after m.
	int m = 0;
	for (int i = 1; i < 3; i++)
		if (p[i] > p[m])
			m = i;
	int n = (m + 1) % 3, o = (m + 2) % 3;
	if (p[o] > p[n])
		n = o;
	// The largest pure component is 0 or below only for colours with
	// negative channels (l < 0); the ratio would then be NaN or out of 0..1
	double ratio = p[m] > 0. ? p[n] / p[m] : 0.;
	// Inverts the ramp of channel_profile: a ratio of 0 gives 0, exactly on the primary, and a
	// ratio of 1 gives 0.5, halfway to the neighbour.
	double half_L = 0.58 * lab_f(ratio) - 0.08;	// L*(ratio) / 2
	double e = (n == (m + 1) % 3) ? 1. : -1.;
	double h = m + e * half_L;
	if (h < 0.)
		h += 3.;		// red towards blue lies between 2 and 3
	*H = hue_from_thirds(h, hue_unit);
	*S = s;
}

void rgb_to_hsl(double *H, double *S, double *L, int hue_unit, double r, double g, double b)
{
	rgb_to_hsl_cw(H, S, L, hue_unit, WR, WG, WB, r, g, b);
}

void lrgb_to_hsl(lrgb_t c, double *H, double *S, double *L, int hue_unit)
{
	rgb_to_hsl(H, S, L, hue_unit, c.r / 32768., c.g / 32768., c.b / 32768.);
}

void frgb_to_hsl(frgb_t c, double *H, double *S, double *L, int hue_unit)
{
	rgb_to_hsl(H, S, L, hue_unit, c.r, c.g, c.b);
}

void colour_blowout_double_cw(double *r, double *g, double *b, double wr, double wg, double wb)
{
	double m = fmax(*r, fmax(*g, *b));
	// Written as a negation so that a NaN maximum also returns here.
	if (!(m > 1.))
		return;
	double Y = wr * *r + wg * *g + wb * *b;
	if (Y >= 1.) {
		*r = *g = *b = 1.;
		return;
	}
	// Solves Y + t * (m - Y) = 1, and m > 1 > Y keeps the divisor positive. For (2.5, 0, 0) with
	// the default weights Y is 0.4 and t is 0.286, which gives about (1, 0.286, 0.286), still of
	// luminance 0.4.
	double t = (1. - Y) / (m - Y);
	*r = *r * t + (1. - t) * Y;
	*g = *g * t + (1. - t) * Y;
	*b = *b * t + (1. - t) * Y;
}

void colour_blowout_double(double *r, double *g, double *b)
{
	colour_blowout_double_cw(r, g, b, WR, WG, WB);
}

void colour_blowout_int_cw(int wr, int wg, int wb, int *r, int *g, int *b)
{
	int m = *r > *g ? *r : *g;
	m = m > *b ? m : *b;
	if (m <= 32768)
		return;
	int64_t Y = (int64_t) wr * *r + (int64_t) wg * *g + (int64_t) wb * *b;	// 30 fractional bits
	if (Y > 32768LL * 32768 + 32767) {
		*r = *g = *b = 32768;
		return;
	}
	// Y15 is at most 32768 after the test above and m above 32768, so the
	// divisor is at least 1 whatever the weights
	int64_t Y15 = Y >> 15;
	int64_t den = m - Y15;
	// Clearing the low 15 bits of Y makes the numerator (32768 - Y15) << 15, so t is a 1.15
	// fraction. With the default weights, (65536, 0, 0) gives Y15 = 10486, t = 13263 and k = 6241,
	// and ends as (32767, 6241, 6241) because the divisions truncate.
	int64_t t = ((1LL << 30) - (Y & ~(int64_t) 32767)) / den;
	int64_t k = ((32768 - t) * Y15) >> 15;
	int *ch[3] = {r, g, b};
	for (int i = 0; i < 3; i++) {
		int64_t v = k + (int64_t) *ch[i] * t / 32768;
		*ch[i] = (int) (v > 32768 ? 32768 : v);
	}
}

void colour_blowout_int(int *r, int *g, int *b)
{
	// The default weights in 1.15; they add up to exactly 32768.
	colour_blowout_int_cw(5243, 23921, 3604, r, g, b);
}

static int to_l16(double v)
{
	return (int) (v * 32768. + 0.5);
}

// Channels clamped to 0..32768 before they go into 16 bits: a negative or
// NaN value (a negative lightness) would otherwise wrap
static uint16_t store_l16(double v)
{
	if (!(v > 0.))
		return 0;
	int i = to_l16(v);
	// Values above 1 are kept up to the 16-bit maximum: 1.5 is stored as 49152.
	return i > 65535 ? 65535 : i;
}

lrgb_t make_colour_hsl_cw_l(int hue_unit, int secondary_boost, double wr, double wg, double wb, double H, double S, double L)
{
	double r, g, b;
	hsl_to_rgb_cw(&r, &g, &b, hue_unit, secondary_boost, wr, wg, wb, H, S, L);
	// Must come before the storing, and with the same weights as the conversion, or the luminance
	// would shift. Pure red at L = 0.4 ends as (32768, 9362, 9362).
	colour_blowout_double_cw(&r, &g, &b, wr, wg, wb);
	lrgb_t c = {store_l16(r), store_l16(g), store_l16(b), 32768};
	return c;
}

lrgb_t make_colour_hsl_l(int hue_unit, int secondary_boost, double H, double S, double L)
{
	return make_colour_hsl_cw_l(hue_unit, secondary_boost, WR, WG, WB, H, S, L);
}

frgb_t make_colour_hsl_cw_f(int hue_unit, int secondary_boost, double wr, double wg, double wb, double H, double S, double L)
{
	double r, g, b;
	hsl_to_rgb_cw(&r, &g, &b, hue_unit, secondary_boost, wr, wg, wb, H, S, L);
	colour_blowout_double_cw(&r, &g, &b, wr, wg, wb);
	frgb_t c = {(float) r, (float) g, (float) b, 1.f};
	return c;
}

frgb_t make_colour_hsl_f(int hue_unit, int secondary_boost, double H, double S, double L)
{
	return make_colour_hsl_cw_f(hue_unit, secondary_boost, WR, WG, WB, H, S, L);
}

frgb_t hsl_to_frgb(int hue_unit, int secondary_boost, double H, double S, double L)
{
	double r, g, b;
	hsl_to_rgb(&r, &g, &b, hue_unit, secondary_boost, H, S, L);
	frgb_t c = {(float) r, (float) g, (float) b, 1.f};
	return c;
}

// Black gives 16 and white at 255 about 235. In each chroma formula the coefficients cancel, so
// greys give 128.
double frgb_to_yuv_y(frgb_t c) { return 0.2569 * c.r + 0.5044 * c.g + 0.0979 * c.b + 16.; }
double frgb_to_yuv_u(frgb_t c) { return -0.1483 * c.r - 0.2911 * c.g + 0.4394 * c.b + 128.; }
double frgb_to_yuv_v(frgb_t c) { return 0.4394 * c.r - 0.3679 * c.g - 0.0715 * c.b + 128.; }

xyz_t frgb_to_yuv(frgb_t c)
{
	xyz_t v = {frgb_to_yuv_y(c), frgb_to_yuv_u(c), frgb_to_yuv_v(c)};
	return v;
}

frgb_t yuv_to_frgb(xyz_t yuv)
{
	// Stretches 16..235 to 0..255. The matrix works on sRGB values, so the conversion to linear
	// comes last.
	double y = 1.1643835616438356 * yuv.x - 18.63013698630137;
	double u = yuv.y - 128., v = yuv.z - 128.;
	frgb_t c;
	c.r = s8lrgb(y + 1.596 * v);
	c.g = s8lrgb(y - 0.391 * u - 0.813 * v);
	c.b = s8lrgb(y + 2.018 * u);
	c.a = 1.f;
	return c;
}

static frgb_t encode_255(frgb_t c)
{
	c = lsrgb_fast_frgb(c);
	c.r *= 255.f; c.g *= 255.f; c.b *= 255.f;
	return c;
}

void frgb_2x2_to_yuv420(const frgb_t row0[2], const frgb_t row1[2], float y[4], float *u, float *v)
{
	const frgb_t px[4] = {row0[0], row0[1], row1[0], row1[1]};
	frgb_t avg = {0.f, 0.f, 0.f, 1.f};
	for (int k = 0; k < 4; k++) {
		// Luma is taken per pixel, but chroma from one average formed in linear light before
		// encoding: half white and half black averages to 0.5, which encodes to about 188.
		y[k] = frgb_to_yuv_y(encode_255(px[k]));
		avg.r += px[k].r * 0.25f;
		avg.g += px[k].g * 0.25f;
		avg.b += px[k].b * 0.25f;
	}
	frgb_t e = encode_255(avg);
	*u = frgb_to_yuv_u(e);
	*v = frgb_to_yuv_v(e);
}

static double seq_sine(double x, double amplitude, double offset, double f, double p)
{
	// f counts cycles per unit of x and p is a phase in whole turns, so p = 0.25 starts at the
	// crest.
	return offset + amplitude * sin(2. * M_PI * (x * f + p));
}

lrgb_t get_colour_seq_linear(double x, double amplitude, double offset, double fr, double fg, double fb, double pr, double pg, double pb)
{
	lrgb_t c = {store_l16(seq_sine(x, amplitude, offset, fr, pr)), store_l16(seq_sine(x, amplitude, offset, fg, pg)),
		store_l16(seq_sine(x, amplitude, offset, fb, pb)), 32768};
	return c;
}

lrgb_t get_colour_seq_fullarg(double x, double amplitude, double offset, double fr, double fg, double fb, double pr, double pg, double pb)
{
	// The sine is used as a lightness here, not as a linear value: 0.5 is stored as 6035 instead
	// of 16384.
	lrgb_t c = {store_l16(Lab_L_to_linear(seq_sine(x, amplitude, offset, fr, pr))),
		store_l16(Lab_L_to_linear(seq_sine(x, amplitude, offset, fg, pg))),
		store_l16(Lab_L_to_linear(seq_sine(x, amplitude, offset, fb, pb))), 32768};
	return c;
}

lrgb_t get_colour_seq(double x, double fr, double fg, double fb, double pr, double pg, double pb)
{
	// An amplitude and offset of 0.5 make the sine cover exactly 0..1.
	return get_colour_seq_fullarg(x, 0.5, 0.5, fr, fg, fb, pr, pg, pb);
}
