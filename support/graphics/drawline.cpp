#include "support/graphics/drawline.h"
#include <cmath>
#include <cstdlib>
#include "support/graphics/framebuffer.h"
#include "support/geometry/intersection.h"
#include "support/approximations/fixed_point.h"
#include "support/approximations/fast_float.h"

int32_t intensity_to_weight(double intensity)
{
	if (!(intensity > 0.))
		return 0;
	double m = intensity * 32768. + 0.5;
	return m >= 65535. ? 65535 : (int32_t) m;
}

// 1 when the segment p1 -> p2 meets the box (sorted) at all, by Liang-Barsky.
// line_rect_clip pushes the ends of a segment that misses the box onto its
// border, which would draw a faint line along the frame's edge.
static int segment_meets_box(xy_t p1, xy_t p2, rect_t box)
{
	double t0 = 0., t1 = 1., d[2] = {p2.x - p1.x, p2.y - p1.y};
	double lo[2] = {box.p0.x - p1.x, box.p0.y - p1.y}, hi[2] = {box.p1.x - p1.x, box.p1.y - p1.y};
	for (int i = 0; i < 2; i++)
	{
		if (d[i] == 0.)
		{
			if (lo[i] > 0. || hi[i] < 0.)
				return 0;
			continue;
		}
		double a = lo[i] / d[i], b = hi[i] / d[i];
		if (a > b)
			std::swap(a, b);
		t0 = fmax(t0, a);
		t1 = fmin(t1, b);
		if (t0 > t1)
			return 0;
	}
	return 1;
}

// The pixels a line touches: rows parallel to the segment, each one a
// Bresenham line shifted one pixel further along the minor axis, together
// covering the band of half-width g around the segment, extended by sqrt(2) g
// beyond each end. Rows never share a pixel, so each pixel is blended once.
struct line_band_t
{
	xyi_t s, t;		// first row, from s to t
	xyi_t step;		// from one row to the next
	int rows;
};

// 0 when the line has no length or no finite direction
static int make_line_band(xy_t p1, xy_t p2, double g, line_band_t *band)
{
	xy_t d = sub_xy(p2, p1);
	double len = hypot(d.x, d.y);
	if (!(len > 0.) || !std::isfinite(len))
		return 0;
	xy_t u = div_xy(d, set_xy(len));
	double ady = fabs(d.y);

	// Rows step towards the right-hand side of travel (y down): mostly right
	// (0, 1), mostly left (0, -1), mostly down (-1, 0), mostly up (1, 0); of
	// the exact diagonals down-left counts as left, down-right as down and
	// both upward ones as up
	int horizontal;
	if (d.x > ady)
		horizontal = 1, band->step = xyi(0, 1);
	else if (-d.x > ady || (d.x < 0. && -d.x == d.y))
		horizontal = 1, band->step = xyi(0, -1);
	else if (d.y > 0.)
		horizontal = 0, band->step = xyi(-1, 0);
	else
		horizontal = 0, band->step = xyi(1, 0);

	// The row-step line through the extended start q crosses the band's left
	// edge (the segment moved by g (uy, -ux)) at s
	const double ext = M_SQRT2 * g;
	xy_t q = sub_xy(p1, mul_xy(u, set_xy(ext)));
	xy_t left = add_xy(p1, xy(g * u.y, -g * u.x));
	xy_t s;
	if (horizontal)
		s = xy(q.x, left.y + (q.x - left.x) * u.y / u.x);
	else
		s = xy(left.x + (q.y - left.y) * u.x / u.y, q.y);
	xy_t t = add_xy(add_xy(s, d), mul_xy(u, set_xy(2. * ext)));

	// Whole pixels towards the side the rows come from
	int positive = band->step.x + band->step.y > 0;
	auto rnd = [positive](double v) { return positive ? floor(v) : ceil(v); };
	band->s = xyi((int) rnd(s.x), (int) rnd(s.y));
	band->t = xyi((int) rnd(t.x), (int) rnd(t.y));

	// Rounding must not make the rows steeper than one minor step per major step
	int *smin = horizontal ? &band->s.y : &band->s.x, *tmin = horizontal ? &band->t.y : &band->t.x;
	int major = horizontal ? abs(band->t.x - band->s.x) : abs(band->t.y - band->s.y);
	if (abs(*tmin - *smin) > major)
		*tmin = *smin + (*tmin > *smin ? major : -major);

	// From s's minor coordinate to its mirror image across q. The mirror is
	// rounded away from the rows' start, beyond the band's far edge: rounded
	// inwards, the far side lost pixels of 0.5% of the line's colour, 6/255
	// beside black
	double s_minor = horizontal ? s.y : s.x, q_minor = horizontal ? q.y : q.x;
	double mirror = positive ? ceil(2. * q_minor - s_minor) : floor(2. * q_minor - s_minor);
	band->rows = g > 0. ? (int) fabs(mirror - *smin) + 1 : 1;	// a margin of 0 is the one row along the segment
	return 1;
}

// Calls pixel(x, y) for every pixel of the band inside the frame
template <typename F> static void for_each_band_pixel(const line_band_t &b, F pixel)
{
	const int w = fb->w, h = fb->h;
	int dx = abs(b.t.x - b.s.x), dy = abs(b.t.y - b.s.y);
	int sx = b.t.x >= b.s.x ? 1 : -1, sy = b.t.y >= b.s.y ? 1 : -1;
	// Along the major axis one step per pixel; the minor step is taken without
	// a branch, whose outcome follows the slope and would be mispredicted
	const int major = dx >= dy ? dx : dy, minor = dx >= dy ? dy : dx;
	const int mx = dx >= dy ? sx : 0, my = dx >= dy ? 0 : sy;	// major step
	const int nx = dx >= dy ? 0 : sx, ny = dx >= dy ? sy : 0;	// minor step
	for (int row = 0; row < b.rows; row++)
	{
		int x = b.s.x + row * b.step.x, y = b.s.y + row * b.step.y;
		int err = major / 2;
		for (int i = 0; i <= major; i++)
		{
			if ((unsigned) x < (unsigned) w && (unsigned) y < (unsigned) h)
				pixel(x, y);
			err -= minor;
			int carry = err >> 31;		// -1 when the minor step is due
			x += mx + (nx & carry);
			y += my + (ny & carry);
			err += major & carry;
		}
	}
}

// Clips the segment to the frame grown by margin; 0 when nothing of it is left.
// The frame's pixel coordinates and the margin must stay well inside 16.16.
static int clip_line_to_frame(xy_t *p1, xy_t *p2, double margin)
{
	if (fb->w <= 0 || fb->h <= 0 || fb->w > 16384 || fb->h > 16384)
		return 0;
	// An infinite end gives the line no computable direction
	if (!std::isfinite(p1->x) || !std::isfinite(p1->y) || !std::isfinite(p2->x) || !std::isfinite(p2->y))
		return 0;
	rect_t box = rect(xy(-margin, -margin), xy(fb->w - 1 + margin, fb->h - 1 + margin));
	if (!segment_meets_box(*p1, *p2, box))
		return 0;
	line_rect_clip(p1, p2, box);
	if (!std::isfinite(p1->x) || !std::isfinite(p1->y) || !std::isfinite(p2->x) || !std::isfinite(p2->y))
		return 0;
	return hypot(p2->x - p1->x, p2->y - p1->y) > 0.;
}

// A radius usable by the fixed-point code: 1/radius below 2^16 keeps every
// product of a pixel coordinate and a rotation term within 64 bits
static double usable_radius(double radius)
{
	if (!(radius > 0.) || !std::isfinite(radius))
		return NAN;
	return fmax(radius, 1. / 65536.);
}

void draw_line_thin_lrgb(xy_t p1, xy_t p2, double radius, lrgb_t colour, blend_func_t bf, double intensity)
{
	radius = usable_radius(radius);
	int32_t k15 = intensity_to_weight(intensity);
	if (std::isnan(radius) || k15 == 0)
		return;

	// Beyond the frame's margin 4096 pixels add nothing anyone could see, and
	// the limit keeps the clipped ends within 16.16
	double g = fmin(gaussrad(intensity, radius), 4096.);
	if (!clip_line_to_frame(&p1, &p2, g))
		return;

	int64 X1 = (int64) roundaway(p1.x * 65536.), Y1 = (int64) roundaway(p1.y * 65536.);
	int64 X2 = (int64) roundaway(p2.x * 65536.), Y2 = (int64) roundaway(p2.y * 65536.);
	int64 DX = X2 - X1, DY = Y2 - Y1;
	if (DX == 0 && DY == 0)
		return;
	while (DX > INT32_MAX || DX < -INT32_MAX || DY > INT32_MAX || DY < -INT32_MAX)
		DX /= 2, DY /= 2;
	int32 t = fpatan2_d2((int32) DY, (int32) DX);	// 2^31 = pi, so it reads as a turn angle
	double ir = 1. / radius;
	int64 Rc = (int64) (fpcos_d2(0u - (uint32) t) * ir);			// cos t / r, 2^30 units
	int64 Rs = (int64) (fpcos_d2(0u - (uint32) t - 0x40000000u) * ir);	// -sin t / r

	int64 along1 = mulshift(X1, Rc, 30) - mulshift(Y1, Rs, 30);
	int64 across1 = mulshift(Y1, Rc, 30) + mulshift(X1, Rs, 30);
	int64 along2 = mulshift(X2, Rc, 30) - mulshift(Y2, Rs, 30);

	line_band_t band;
	if (!make_line_band(p1, p2, g, &band))
		return;

	lrgb_t *l = fb->r.l;
	if (l == NULL)
		return;
	const int w = fb->w;
	for_each_band_pixel(band, [&](int x, int y)
	{
		int64 a = ((x * Rc) >> 14) - ((y * Rs) >> 14);
		int64 d = ((y * Rc) >> 14) + ((x * Rs) >> 14) - across1;
		if (d < 0)
			d = -d;
		int32 along = fp_erfr_1_15(a - along1) - fp_erfr_1_15(a - along2);
		int32 weight = (int32) ((((int64) along * fp_gauss_1_15(d)) >> 15) * k15 >> 15);
		bf(&l[y * w + x], colour, weight);
	});
}

void draw_line_thin_frgb(blend_func_fl_t bf, xy_t p1, xy_t p2, double radius, frgb_t colour, double intensity)
{
	if (!(radius > 0.) || !std::isfinite(radius) || !(intensity > 0.))
		return;
	double g = fmin(4. * radius, 4096.);
	if (!clip_line_to_frame(&p1, &p2, g))
		return;

	double t = atan2(p2.y - p1.y, p2.x - p1.x);
	float tf = (float) t;
	float ir = (float) (1. / radius);
	float O = cosf(-tf) * ir, Q = sinf(-tf) * ir;	// cos t / r and -sin t / r
	float along1 = (float) p1.x * O - (float) p1.y * Q;
	float across1 = (float) p1.y * O + (float) p1.x * Q;
	float along2 = (float) p2.x * O - (float) p2.y * Q;

	line_band_t band;
	if (!make_line_band(p1, p2, g, &band))
		return;

	frgb_t *f = fb->r.f;
	if (f == NULL)
		return;
	const int w = fb->w;
	const float k = (float) intensity;
	for_each_band_pixel(band, [&](int x, int y)
	{
		float fx = (float) x, fy = (float) y;
		float along = fx * O - fy * Q, across = fy * O + fx * Q;
		float weight = (fasterfrf_d1(along - along1) - fasterfrf_d1(along - along2)) * k * fastgaussianf_d1(fabsf(across - across1));
		bf(&f[y * w + x], colour, weight);
	});
}

void bresenham_line_core(xyi_t p1, xyi_t p2, bres_plot_func_t plot, void *a0, void *a1, void *a2, void *a3)
{
	int64 dx = llabs((int64) p2.x - p1.x), dy = -llabs((int64) p2.y - p1.y);
	int sx = p1.x < p2.x ? 1 : -1, sy = p1.y < p2.y ? 1 : -1;
	int64 err = dx + dy;
	xyi_t p = p1;
	for (;;)
	{
		plot(p, a0, a1, a2, a3);
		if (p.x == p2.x && p.y == p2.y)
			break;
		int64 e2 = 2 * err;
		if (e2 >= dy)
		{
			err += dy;
			p.x += sx;
		}
		if (e2 <= dx)
		{
			err += dx;
			p.y += sy;
		}
	}
}

void bres_func_lrgb(xyi_t pos, void *raster, void *colour, void *unused2, void *unused3)
{
	(void) unused2;
	(void) unused3;
	raster_t *r = (raster_t *) raster;
	if (r->l && pos.x >= 0 && pos.x < r->dim.x && pos.y >= 0 && pos.y < r->dim.y)
		r->l[(size_t) pos.y * r->dim.x + pos.x] = *(lrgb_t *) colour;
}
