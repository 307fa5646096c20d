#include "support/graphics/drawpolygon.h"
#include <cmath>
#include "support/graphics/framebuffer.h"
#include "support/graphics/drawline.h"
#include "support/graphics/drawing_dispatch.h"
#include "support/approximations/fixed_point.h"
#include "support/approximations/fast_float.h"
#include "support/math/functions.h"
#include "support/memory/alloc.h"
#include "support/general/wrappers.h"
#include <algorithm>
#include <cstring>
#include <emmintrin.h>

// Circles centred or reaching beyond this many pixels from the origin, or on
// a larger frame, are not drawn: it keeps squared 16.16 distances within 64 bits
#define CIRCLE_LIMIT 16384.

void draw_circle_lrgb(int mode, lrgb_t colour, blend_func_t bf, xy_t centre, double circle_radius, double blur_radius, double intensity)
{
	int32 m = intensity_to_weight(intensity);
	if (m == 0 || fb->r.l == NULL || fb->w <= 0 || fb->h <= 0 || fb->w > CIRCLE_LIMIT || fb->h > CIRCLE_LIMIT)
		return;
	if (!(blur_radius > 0.) || !(circle_radius >= 0.) || !(fabs(centre.x) < CIRCLE_LIMIT) || !(fabs(centre.y) < CIRCLE_LIMIT))
		return;
	// Ib = 65536 / blur multiplies 16.16 distances of up to twice
	// CIRCLE_LIMIT pixels: a blur much below 1/256 pixel would overflow the
	// product beyond 64 bits, which 1/256 keeps below 2^56. A blur that small
	// is a hard edge either way.
	blur_radius = fmax(blur_radius, 1. / 256.);
	double g = gaussrad(intensity, blur_radius), reach = g + circle_radius;
	if (!(reach < CIRCLE_LIMIT))
		return;

	const int w = fb->w, h = fb->h;
	double bx0 = fmax(ceil(centre.x - reach), 0.), bx1 = fmin(floor(centre.x + reach), w - 1.);
	double by0 = fmax(ceil(centre.y - reach), 0.), by1 = fmin(floor(centre.y + reach), h - 1.);
	if (bx0 > bx1 || by0 > by1)
		return;

	auto fx = [](double v) { return (int64) roundaway(v * 65536.); };
	const int64 F = fx(reach) * fx(reach);
	const int64 inner = fx(fmax(circle_radius - g, 0.));
	// The ring leaves its middle untouched; a ring no wider than its blur has
	// no middle, and its exact centre must not be left out either
	const int64 B = mode == 1 && inner > 0 ? inner * inner : -1;
	const int64 Ib = fx(1. / blur_radius), R16 = fx(circle_radius);
	const int64 CX = fx(centre.x), CY = fx(centre.y);

	lrgb_t *l = fb->r.l;
	for (int y = (int) by0; y <= (int) by1; y++)
	{
		int64 dy = (int64) y * 65536 - CY;
		for (int x = (int) bx0; x <= (int) bx1; x++)
		{
			int64 dx = (int64) x * 65536 - CX;
			int64 D = dx * dx + dy * dy;
			if (D <= B || D >= F)
				continue;
			int64 v = (R16 - (int64) isqrt_d1i((uint64) D)) * Ib >> 16;
			int32 c;
			if (mode == 1)
				c = fp_gauss_1_15(v < 0 ? -v : v);
			else
				c = fp_erfr_1_15(v);
			bf(&l[(size_t) y * w + x], colour, (int32) ((int64) c * m >> 15));
		}
	}
}

// Points farther than this from the origin are not drawn, keeping their 16.16
// coordinates and products within 64 bits
#define POINT_LIMIT 1048576.

void draw_point_lrgb(lrgb_t colour, blend_func_t bf, xy_t p, double radius, double intensity)
{
	int32 m = intensity_to_weight(intensity);
	if (m == 0 || fb->r.l == NULL || fb->w <= 0 || fb->h <= 0)
		return;
	if (!(radius > 0.) || !(fabs(p.x) < POINT_LIMIT) || !(fabs(p.y) < POINT_LIMIT))
		return;
	// A = 2^29 / radius multiplies offsets of up to half a pixel (2^15 in
	// 16.16) beyond the gaussian's reach: a radius much below 1/1024 pixel
	// would overflow A or those products beyond 64 bits, which 1/1024 keeps
	// below 2^55. A point that narrow lights only pixels within 4/1024 of its
	// centre either way.
	radius = fmax(radius, 1. / 1024.);
	double g = gaussrad(intensity, radius);
	const int w = fb->w, h = fb->h;
	double x0 = fmax(ceil(p.x - g), 0.), x1 = fmin(floor(p.x + g), w - 1.);
	double y0 = fmax(ceil(p.y - g), 0.), y1 = fmin(floor(p.y + g), h - 1.);
	if (x0 > x1 || y0 > y1)
		return;

	const int64 A = (int64) roundaway(536870912. / radius);	// 2^29 / radius
	const int64 X = (int64) roundaway(p.x * 65536.), Y = (int64) roundaway(p.y * 65536.);
	lrgb_t *l = fb->r.l;
	for (int j = (int) y0; j <= (int) y1; j++)
	{
		int64 ey = A * (Y - (int64) j * 65536) >> 29;
		int32 gy = fp_gauss_1_15(ey < 0 ? -ey : ey);
		for (int i = (int) x0; i <= (int) x1; i++)
		{
			int64 ex = A * (X - (int64) i * 65536) >> 29;
			int32 gx = fp_gauss_1_15(ex < 0 ? -ex : ex);
			int32 weight = (int32) ((int64) m * (((gy * gx) >> 15) & 0x1FFFF) >> 15);
			bf(&l[(size_t) j * w + i], colour, weight);
		}
	}
}

void draw_point_frgb(blend_func_fl_t bf, xy_t p, double radius, frgb_t colour, double intensity)
{
	if (fb->r.f == NULL || fb->w <= 0 || fb->h <= 0 || !(radius > 0.) || !(intensity > 0.))
		return;
	if (!(fabs(p.x) < POINT_LIMIT) || !(fabs(p.y) < POINT_LIMIT))
		return;
	float g = (float) (4. * radius);
	const int w = fb->w, h = fb->h;
	double x0 = fmax(ceil(p.x - g), 0.), x1 = fmin(floor(p.x + g), w - 1.);
	double y0 = fmax(ceil(p.y - g), 0.), y1 = fmin(floor(p.y + g), h - 1.);
	if (x0 > x1 || y0 > y1)
		return;
	const float ir = (float) (1. / radius), k = (float) intensity;
	frgb_t *f = fb->r.f;
	for (int j = (int) y0; j <= (int) y1; j++)
	{
		float gy = fastgaussianf_d1(fabsf((float) (p.y - j)) * ir);
		for (int i = (int) x0; i <= (int) x1; i++)
			bf(&f[(size_t) j * w + i], colour, fastgaussianf_d1(fabsf((float) (p.x - i)) * ir) * k * gy);
	}
}

void draw_line_dashed(lrgb_t colour, blend_func_t bf, xy_t p1, xy_t p2, double period, double dash_ratio, double phase, double radius, double intensity)
{
	double len = hypot(p2.x - p1.x, p2.y - p1.y);
	if (!(period > 0.) || !(len > 0.) || !std::isfinite(len) || len / period > 1e6)
		return;	// no dashes, or more than anyone could see
	double s = phase * period;
	if (s < 0.)
		s += floor(-s / period) * period;	// skip whole periods before p1 without drawing them
	for (; s < len; s += period)
		draw_line_thin_short(p1, p2, fmax(s, 0.) / len, fmin(s + dash_ratio * period, len) / len, radius, colour, bf, intensity);
}

void draw_point_on_row(lrgb_t colour, blend_func_t bf, double x, double row, double radius, double intensity)
{
	int32 m = intensity_to_weight(intensity);
	// A row outside the frame would index beyond the plane
	if (m == 0 || fb->r.l == NULL || fb->w <= 0 || !(row >= 0.) || !(row < fb->h))
		return;
	if (!(radius > 0.) || !(fabs(x) < POINT_LIMIT))
		return;
	// As in draw_point_lrgb: below 1/1024 pixel the 16.16 products of J
	// would overflow 64 bits
	radius = fmax(radius, 1. / 1024.);
	double g = gaussrad(intensity, radius);
	double x0 = fmax(ceil(x - g), 0.), x1 = fmin(floor(x + g), fb->w - 1.);
	const int64 J = (int64) roundaway(65536. / radius), X = (int64) roundaway(x * 65536.);
	for (int i = (int) x0; i <= (int) x1; i++)
	{
		int64 e = J * (X - (int64) i * 65536) >> 16;
		int32 weight = (int32) ((int64) m * fp_gauss_1_15(e < 0 ? -e : e) >> 15);
		bf(&fb->r.l[(size_t) (i + fb->w * row)], colour, weight);
	}
}

int get_dist_to_roundrect(int x0, int y0, int x1, int y1, int corner, int px, int py)
{
	int64 dx = px < x0 ? (int64) x0 - px : px > x1 ? (int64) px - x1 : 0;
	int64 dy = py < y0 ? (int64) y0 - py : py > y1 ? (int64) py - y1 : 0;
	int64 d;
	if (dx == 0 || dy == 0)
		d = dx + dy;	// inside (0) or straight beside one side
	else
		d = isqrt_d1i((uint64) (dx * dx + dy * dy));
	return (int) (d - corner);
}

// A rounded rectangle prepared for the per-pixel distance: its box shrunk by
// the corner radius, in 16.16. Coordinates are limited to +-30000 pixels and
// corners to 16384 so that the distances fit in 16.16; every pixel of a frame
// up to 16384 pixels wide lies within that range.
struct roundrect_fp_t { int x0, y0, x1, y1, corner; };

static roundrect_fp_t make_roundrect_fp(rect_t box, double corner)
{
	box = sort_rect(box);
	corner = fmin(fmax(corner, 0.), 16384.);
	auto fx = [](double v) { return (int) roundaway(fmin(fmax(v, -30000.), 30000.) * 65536.); };
	return roundrect_fp_t{fx(box.p0.x + corner), fx(box.p0.y + corner), fx(box.p1.x - corner), fx(box.p1.y - corner), fx(corner)};
}

// erfr(-k) in 1.15 for k = distance in 16.16 radius units
static int32 roundrect_coverage(const roundrect_fp_t &r, int64 ib, int px, int py)
{
	int64 k = ib * get_dist_to_roundrect(r.x0, r.y0, r.x1, r.y1, r.corner, px, py) >> 16;
	return fp_erfr_1_15(-k);
}

// Blends every pixel within reach of outer; inner (when given) is cut out
static void draw_roundrect_core(lrgb_t colour, blend_func_t bf, rect_t outer, double outer_corner, const rect_t *inner, double inner_corner, double radius, double intensity)
{
	int32 m = intensity_to_weight(intensity);
	if (m == 0 || fb->r.l == NULL || fb->w <= 0 || fb->h <= 0 || fb->w > 16384 || fb->h > 16384)
		return;
	if (!(radius > 0.) || std::isnan(outer.p0.x) || std::isnan(outer.p0.y) || std::isnan(outer.p1.x) || std::isnan(outer.p1.y))
		return;
	radius = fmax(radius, 1. / 256.);
	outer = sort_rect(outer);
	double g = gaussrad(intensity, radius);
	const int w = fb->w, h = fb->h;
	double x0 = fmax(ceil(outer.p0.x - g), 0.), x1 = fmin(floor(outer.p1.x + g), w - 1.);
	double y0 = fmax(ceil(outer.p0.y - g), 0.), y1 = fmin(floor(outer.p1.y + g), h - 1.);
	if (!(x0 <= x1 && y0 <= y1))
		return;

	roundrect_fp_t o = make_roundrect_fp(outer, outer_corner), in{};
	if (inner)
		in = make_roundrect_fp(*inner, inner_corner);
	const int64 ib = (int64) roundaway(65536. / radius);
	lrgb_t *l = fb->r.l;
	for (int y = (int) y0; y <= (int) y1; y++)
		for (int x = (int) x0; x <= (int) x1; x++)
		{
			int px = x * 65536, py = y * 65536;
			int32 c = roundrect_coverage(o, ib, px, py);
			if (inner)
				c = c - roundrect_coverage(in, ib, px, py);
			if (c < 0)
				c = 0;	// an inner box reaching beyond the outer one
			bf(&l[(size_t) y * w + x], colour, (int32) ((int64) m * c >> 15));
		}
}

void draw_roundrect(lrgb_t colour, blend_func_t bf, rect_t box, double corner, double radius, double intensity)
{
	draw_roundrect_core(colour, bf, box, corner, NULL, 0., radius, intensity);
}

void draw_roundrect_frame(rect_t outer, rect_t inner, double outer_corner, double inner_corner, double radius, double intensity, lrgb_t colour, blend_func_t bf)
{
	if (std::isnan(inner.p0.x) || std::isnan(inner.p0.y) || std::isnan(inner.p1.x) || std::isnan(inner.p1.y))
		return;
	draw_roundrect_core(colour, bf, outer, outer_corner, &inner, inner_corner, radius, intensity);
}

void draw_rect(rect_t box, double radius, lrgb_t colour, blend_func_t bf, double intensity)
{
	xy_t a = box.p0, b = rect_p01(box), c = box.p1, d = rect_p10(box);
	draw_line_thin(a, b, radius, colour, bf, intensity);
	draw_line_thin(b, c, radius, colour, bf, intensity);
	draw_line_thin(c, d, radius, colour, bf, intensity);
	draw_line_thin(d, a, radius, colour, bf, intensity);
}

void draw_rect_chamfer(rect_t box, double radius, lrgb_t colour, blend_func_t bf, double intensity, double chamfer)
{
	xy_t p0 = box.p0, p1 = box.p1;
	double c = chamfer * fmin(fabs(p1.x - p0.x), fabs(p1.y - p0.y));
	double cx = p1.x >= p0.x ? c : -c, cy = p1.y >= p0.y ? c : -c;	// inwards on each axis

	// The four sides, then the four cuts
	draw_line_thin(xy(p0.x, p0.y + cy), xy(p0.x, p1.y - cy), radius, colour, bf, intensity);
	draw_line_thin(xy(p0.x + cx, p1.y), xy(p1.x - cx, p1.y), radius, colour, bf, intensity);
	draw_line_thin(xy(p1.x, p1.y - cy), xy(p1.x, p0.y + cy), radius, colour, bf, intensity);
	draw_line_thin(xy(p1.x - cx, p0.y), xy(p0.x + cx, p0.y), radius, colour, bf, intensity);
	draw_line_thin(xy(p0.x, p1.y - cy), xy(p0.x + cx, p1.y), radius, colour, bf, intensity);
	draw_line_thin(xy(p1.x - cx, p1.y), xy(p1.x, p1.y - cy), radius, colour, bf, intensity);
	draw_line_thin(xy(p1.x, p0.y + cy), xy(p1.x - cx, p0.y), radius, colour, bf, intensity);
	draw_line_thin(xy(p0.x + cx, p0.y), xy(p0.x, p0.y + cy), radius, colour, bf, intensity);
}

void draw_circle_arc(lrgb_t colour, blend_func_t bf, xy_t centre, xy_t radii, double start, double end, double radius, double intensity)
{
	double n = fmin(fmax(fmax(radii.x, radii.y) * 2. * M_PI / radius, 8.), 2048.);
	if (std::isnan(n))
		n = 8.;
	double segs = fmax(2., nearbyint((end - start) * n));	// ties to even
	if (!(segs <= 1e6))
		return;	// a NaN span, or so many turns that drawing their segments would stall the frame
	int segments = (int) segs;
	double a0 = 2. * M_PI * start, da = (2. * M_PI * end - a0) / segments;
	// Angle 0 is the top of the circle on screen and angles grow clockwise
	auto point = [&](double a) { return xy(centre.x + radii.x * sin(a), centre.y - radii.y * cos(a)); };
	xy_t prev = point(a0);
	for (int k = 1; k <= segments; k++)
	{
		xy_t p = point(a0 + k * da);
		draw_line_thin(prev, p, radius, colour, bf, intensity);
		prev = p;
	}
}

void draw_circle_with_lines(lrgb_t colour, blend_func_t bf, xy_t centre, double circle_radius, double radius, double intensity)
{
	draw_circle_arc(colour, bf, centre, xy(circle_radius, circle_radius), 0., 1., radius, intensity);
}

void draw_polar_glow(lrgb_t colour, int log_mode, int erf_mode, xy_t centre, double intensity, double scale, double ring_radius, double width, double angular_mul, double angle, double erf_width, double offset)
{
	if (fb->r.l == NULL || fb->w <= 0 || fb->h <= 0)
		return;
	for (int y = 0; y < fb->h; y++)
		for (int x = 0; x < fb->w; x++)
		{
			double dx = x - centre.x, dy = y - centre.y;
			double t = 0.;
			if (fabs(dx) < 32767. && fabs(dy) < 32767.)
				t = fpatan2_d2((int32) roundaway(dy * 65536.), (int32) roundaway(dx * 65536.)) * (M_PI / 2147483648.);
			double v = (ring_radius - sqrt(dx * dx + dy * dy) / scale) / width;
			if (log_mode)
				v = v > 0. ? log(v) : 8.;
			double R = erf_mode ? fasterfrf_d1((float) (v + erf_width * 0.5)) * fasterfrf_d1((float) (erf_width * 0.5 - v)) : fastgaussianf_d1((float) fabs(v));
			double A = fastgaussianf_d1((float) fabs(rangewrap(t - angle, -M_PI, M_PI) * angular_mul));
			// Above 1 the mix would extrapolate and the channels wrap: it is kept to [0, 1]
			double k = fmin(fmax(R * intensity * A + offset, 0.), 1.);
			if (!(k >= 0.))
				k = 0.;
			int32 F = (int32) (k * 32768. + 0.5);
			lrgb_t *l = &fb->r.l[(size_t) y * fb->w + x];
			l->r = (uint16_t) ((colour.r * F + l->r * (32768 - F)) >> 15);
			l->g = (uint16_t) ((colour.g * F + l->g * (32768 - F)) >> 15);
			l->b = (uint16_t) ((colour.b * F + l->b * (32768 - F)) >> 15);
			l->a = 32768;
		}
}

void draw_gaussian_gradient(lrgb_t far_colour, lrgb_t near_colour, blend_func_t bf, xy_t centre, double scale, xy_t offset)
{
	if (fb->r.l == NULL || fb->w <= 0 || fb->h <= 0)
		return;
	for (int y = 0; y < fb->h; y++)
	{
		double gy = fastgaussianf_d1((float) fabs((centre.y - y) / scale + offset.y));
		for (int x = 0; x < fb->w; x++)
		{
			double gx = fastgaussianf_d1((float) fabs((centre.x - x) / scale + offset.x));
			int32 w8 = (int32) (gy * 32768. * gx + 0.5);
			lrgb_t c;
			c.r = (uint16_t) ((near_colour.r * w8 + far_colour.r * (32768 - w8)) >> 15);
			c.g = (uint16_t) ((near_colour.g * w8 + far_colour.g * (32768 - w8)) >> 15);
			c.b = (uint16_t) ((near_colour.b * w8 + far_colour.b * (32768 - w8)) >> 15);
			c.a = far_colour.a;
			bf(&fb->r.l[(size_t) y * fb->w + x], c, 32768);
		}
	}
}

int get_bounding_box_for_polygon(xy_t *p, int count, recti_t *out, double mx, double my)
{
	if (p == NULL || count < 1)
		return 0;
	double x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
	for (int i = 0; i < count; i++)
	{
		x0 = fmin(x0, ceil(p[i].x - mx));
		y0 = fmin(y0, ceil(p[i].y - my));
		x1 = fmax(x1, floor(p[i].x + mx));
		y1 = fmax(y1, floor(p[i].y + my));
	}
	// Also false for NaN corners
	if (!(x1 >= 0. && y1 >= 0. && x0 <= fb->w - 1. && y0 <= fb->h - 1. && x0 <= x1 && y0 <= y1))
		return 0;
	out->p0 = xyi((int) fmax(x0, 0.), (int) fmax(y0, 0.));
	out->p1 = xyi((int) fmin(x1, fb->w - 1.), (int) fmin(y1, fb->h - 1.));
	return 1;
}

// Polygon weights

float erf_fastf(float x)
{
	float a = fminf(fabsf(x), 4.45f);
	float p = ((((-0.001133515f * a + 0.00830125f) * a - 0.003218f) * a - 0.06928657f) * a - 0.14108256f) * a + 1.f;
	p *= p;	// p^8 by three squarings
	p *= p;
	p *= p;
	return copysignf(1.f - p, x);
}

float fast_atan2pi_unitrange(float m)
{
	float m2 = m * m;
	return (((-0.00609f * m2 + 0.023075f) * m2 - 0.051014f) * m2 + 0.15901703f) * m;
}

xy_t fast_normalise(xy_t v)
{
	float l2 = (float) (v.x * v.x + v.y * v.y);
	float x = _mm_cvtss_f32(_mm_rsqrt_ss(_mm_set_ss(l2)));
	x = 0.5f * x * (3.f - x * x * l2);
	return xy(v.x * x, v.y * x);
}

float erf_right_triangle_acute_integral(float x, float s)
{
	const float X = x * x, Y = s * s;
	const float a5 = -1.6663127e-5f * Y + 5.104393e-6f;
	const float a4 = 0.00054961309f * Y - 5.30433e-5f;
	const float a3 = (0.0001584783f * Y - 0.0074115722f) * Y - 0.0018265954f;
	const float a2 = (-0.003881739f * Y + 0.052301385f) * Y + 0.04582956f;
	const float a1 = ((-0.00368418f * Y + 0.03692744f) * Y - 0.1996548f) * Y - 0.5036003f;
	const float a0 = ((-0.0012717f * Y - 0.0101518f) * Y + 0.0109084f) * Y - 1.836892f;
	const float P = ((((a5 * X + a4) * X + a3) * X + a2) * X + a1) * X + a0;
	return expf(P) * X * s;
}

float calc_right_triangle_pixel_weight(float x, float y)
{
	if (fabsf(x) >= 3.f)
	{
		// Far from the corner the triangle weighs as the wedge it spans
		if (fabsf(y) <= fabsf(x))
			return fast_atan2pi_unitrange(y / x);
		float t = 0.25f - fast_atan2pi_unitrange(fabsf(x) / fabsf(y));
		return (x < 0.f) != (y < 0.f) ? -t : t;
	}
	int obtuse = fabsf(y) > fabsf(x);
	if (obtuse)
	{
		float t = x;
		x = y;
		y = t;
	}
	float s = fabsf(x) < 1e-5f ? 0.f : y / x;
	x = fminf(fmaxf(x, -3.f), 3.f);
	float a = erf_right_triangle_acute_integral(x, s);
	if (!obtuse)
		return a;
	// The rectangle (0, 0) .. (x, y) less the acute triangle that completes it
	return copysignf(fabsf(0.25f * erf_fastf(y) * erf_fastf(x) - a), s);
}

float calc_subtriangle_pixel_weight(xy_t p0, xy_t p1)
{
	xy_t rot = fast_normalise(sub_xy(p1, p0));
	float rx = (float) rot.x, ry = (float) rot.y;
	float x0 = (float) p0.x, y0 = (float) p0.y, x1 = (float) p1.x, y1 = (float) p1.y;
	float across = rx * y0 - ry * x0;
	return calc_right_triangle_pixel_weight(across, rx * x1 + ry * y1) - calc_right_triangle_pixel_weight(across, rx * x0 + ry * y0);
}

float calc_polygon_pixel_weight(const xy_t *p, int count)
{
	float S = 0.f;
	for (int i = 0, prev = count - 1; i < count; prev = i, i++)
		S += calc_subtriangle_pixel_weight(p[prev], p[i]);
	return S;
}

// Corners in radius units, kept between calls so that drawing does not allocate
static thread_local xy_t *polygon_scratch = NULL;
static thread_local size_t polygon_scratch_as = 0;

// Polygons reaching beyond this many pixels are not drawn: float corner
// coordinates relative to a pixel would lose the edges' precision
#define POLYGON_LIMIT 1048576.

void draw_polygon_lrgb(xy_t *p, int count, lrgb_t colour, double radius, double intensity)
{
	int32 m = intensity_to_weight(intensity);
	if (p == NULL || count < 3 || m == 0 || fb->r.l == NULL || fb->w <= 0 || fb->h <= 0 || !(radius > 0.) || !std::isfinite(radius))
		return;
	for (int i = 0; i < count; i++)
		if (!(fabs(p[i].x) < POLYGON_LIMIT) || !(fabs(p[i].y) < POLYGON_LIMIT))
			return;
	recti_t bb;
	if (get_bounding_box_for_polygon(p, count, &bb, 3. * radius, 3. * radius) == 0)
		return;
	// The scaled corners, then their offsets from the current pixel
	polygon_scratch_as = alloc_enough2((void **) &polygon_scratch, 2 * (size_t) count, polygon_scratch_as, sizeof(xy_t), 1.5);
	if (polygon_scratch_as < 2 * (size_t) count)
		return;
	const double ir = (float) (1. / radius);
	for (int i = 0; i < count; i++)
		polygon_scratch[i] = xy(p[i].x * ir, p[i].y * ir);

	const int32 cr = (int32) ((colour.r * m) >> 15) & 0xFFFF, cg = (int32) ((colour.g * m) >> 15) & 0xFFFF, cb = (int32) ((colour.b * m) >> 15) & 0xFFFF;
	xy_t *q = &polygon_scratch[count];
	for (int y = bb.p0.y; y <= bb.p1.y; y++)
	{
		const float qy = (float) (y * ir);
		for (int x = bb.p0.x; x <= bb.p1.x; x++)
		{
			const float qx = (float) (x * ir);
			for (int i = 0; i < count; i++)
				q[i] = xy((float) polygon_scratch[i].x - qx, (float) polygon_scratch[i].y - qy);
			float wf = fmaxf(-calc_polygon_pixel_weight(q, count), 0.f) + 256.f;
			uint32 bits;
			memcpy(&bits, &wf, 4);
			const int32 w = (int32) (bits & 0x7FFFFF);	// the weight in 1.15: 256's mantissa step is 2^-15
			lrgb_t *l = &fb->r.l[(size_t) y * fb->w + x];
			l->r = (uint16) std::min(l->r + ((w * cr) >> 15), 32768);
			l->g = (uint16) std::min(l->g + ((w * cg) >> 15), 32768);
			l->b = (uint16) std::min(l->b + ((w * cb) >> 15), 32768);
		}
	}
}

void draw_polygon_wc(xy_t *p, int count, lrgb_t colour, double radius, double intensity)
{
	if (p == NULL || count <= 0)
		return;
	if (count > 16)	// more would write past sp; said, so a caller's fault shows
	{
		wrfprintf(stderr, "draw_polygon_wc(): %d corners, at most 16 are drawn\n", count);
		return;
	}
	// The y flip reverses the turning sense; the reversed order restores it
	xy_t sp[16];
	for (int i = 0; i < count; i++)
		sp[count - 1 - i] = to_screen_coord_xy(p[i], zc);
	draw_polygon(sp, count, colour, radius, intensity);
}

void draw_triangle(triangle_t t, lrgb_t colour, double radius, double intensity)
{
	xy_t p[3] = {t.a, t.b, t.c};
	draw_polygon(p, 3, colour, radius, intensity);
}

void draw_triangle_wc(triangle_t t, lrgb_t colour, double radius, double intensity)
{
	xy_t p[3] = {t.a, t.b, t.c};
	draw_polygon_wc(p, 3, colour, radius, intensity);
}
