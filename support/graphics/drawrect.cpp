#include "support/graphics/drawrect.h"
#include <cmath>
#include "support/graphics/framebuffer.h"
#include "support/graphics/drawline.h"

// A pixel bound from a double, raised to lo and lowered to hi (NaN gives lo)
static int clamp_bound(double v, int lo, int hi)
{
	if (!(v > lo))
		return lo;
	return v < hi ? (int) v : hi;
}

void draw_rect_full_lrgb(rect_t box, double radius, lrgb_t colour, blend_func_t bf, double intensity)
{
	int32 m = intensity_to_weight(intensity);
	if (m == 0 || fb->r.l == NULL || fb->w <= 0 || fb->h <= 0)
		return;
	if (std::isnan(radius) || std::isnan(box.p0.x) || std::isnan(box.p0.y) || std::isnan(box.p1.x) || std::isnan(box.p1.y))
		return;
	// A radius of 0 asks for hard edges; 1/256 pixel gives them without
	// dividing by zero, and with the corners clamped below the edge terms
	// stay within 64 bits (J is at most 2^24). A larger radius only makes J
	// smaller, so it needs no upper bound.
	radius = fmax(radius, 1. / 256.);

	box = sort_rect(box);
	const double x0 = box.p0.x, y0 = box.p0.y, x1 = box.p1.x, y1 = box.p1.y, r4 = 4. * radius;
	const int w = fb->w, h = fb->h;

	// Outer range: everything within 4 radii of the box
	int ox0 = clamp_bound(ceil(x0 - r4), 0, w - 1), ox1 = clamp_bound(floor(x1 + r4), -1, w - 1);
	int oy0 = clamp_bound(ceil(y0 - r4), 0, h - 1), oy1 = clamp_bound(floor(y1 + r4), -1, h - 1);
	if (ox0 > ox1 || oy0 > oy1 || x1 + r4 < 0. || y1 + r4 < 0. || x0 - r4 > w - 1 || y0 - r4 > h - 1)
		return;
	// Inner range: 4 radii inside every edge, where the coverage is exactly 1
	int ix0 = clamp_bound(ceil(x0 + r4), 0, w - 1), ix1 = clamp_bound(floor(x1 - r4), -1, w - 1);
	int iy0 = clamp_bound(ceil(y0 + r4), 0, h - 1), iy1 = clamp_bound(floor(y1 - r4), -1, h - 1);

	// Corners in 16.16, a corner farther than 2^20 pixels moved to 2^20: still
	// more than 4 radii from every pixel of any frame, so its edge term stays
	// saturated, and the products below cannot overflow. They are int64 rather
	// than rect_to_recti_fixedpoint's int32 corners, which wrap for a box
	// more than 32768 pixels from the origin; for the same reason the edge
	// terms take fperfr_d0's table through fp_erfr_1_15, whose argument is
	// 64 bits: the term of a far corner (when the inside is clipped away and
	// both edges are weighed on every pixel) does not fit fperfr_d0's int32
	auto fx = [](double v) { v = fmin(fmax(v, -1048576.), 1048576.); return (int64) roundaway(v * 65536.); };
	const int64 X0 = fx(x0), Y0 = fx(y0), X1 = fx(x1), Y1 = fx(y1);
	const int64 J = (int64) roundaway(65536. / radius);
	auto t_of = [J](int c, int64 C) { return ((int64) c * 65536 - C) * J >> 16; };
	auto F0 = [&](int c, int64 C0) { return fp_erfr_1_15(t_of(c, C0)); };	// low edge
	auto F1 = [&](int c, int64 C1) { return fp_erfr_1_15(-t_of(c, C1)); };	// high edge

	lrgb_t *l = fb->r.l;
	if (ix0 < ix1 && iy0 < iy1)
	{
		// Nine zones: only the edge bands look up the tables
		for (int y = oy0; y <= oy1; y++)
		{
			int wy = -1;	// no row factor
			if (y < iy0)
				wy = F0(y, Y0);
			else if (y > iy1)
				wy = F1(y, Y1);
			lrgb_t *row = &l[(size_t) y * w];
			for (int x = ox0; x <= ox1; x++)
			{
				int wx = -1;
				if (x < ix0)
					wx = F0(x, X0);
				else if (x > ix1)
					wx = F1(x, X1);
				int32 weight;
				if (wy >= 0 && wx >= 0)
					weight = (int32) ((int64) m * ((wy * wx) >> 15) >> 15);
				else if (wy >= 0 || wx >= 0)
					weight = (int32) ((int64) m * (wy >= 0 ? wy : wx) >> 15);
				else
					weight = m;
				bf(&row[x], colour, weight);
			}
		}
		return;
	}

	// Too small for an inside of full coverage: both edges on every pixel
	for (int y = oy0; y <= oy1; y++)
	{
		int wy = fp_erfr_1_15(t_of(y, Y0)) - fp_erfr_1_15(t_of(y, Y1));
		lrgb_t *row = &l[(size_t) y * w];
		for (int x = ox0; x <= ox1; x++)
		{
			int wx = fp_erfr_1_15(t_of(x, X0)) - fp_erfr_1_15(t_of(x, X1));
			bf(&row[x], colour, (int32) ((int64) m * ((wy * wx) >> 15) >> 15));
		}
	}
}
