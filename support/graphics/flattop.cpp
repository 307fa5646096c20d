#include "support/graphics/flattop.h"
#include <cmath>

// The filter of one axis for a half-width of pscale source pixels. The flat top
// reaches out to the distance from pscale to its nearest integer R, and the
// heights are those that make the samples under the trapezoid, wherever its
// centre falls, add up to 1.
static void interp_param_for_pscale(interp_param_t *ip, double pscale)
{
	if (!(pscale > 0.5))
	{
		// No trapezoid reaching at least half a pixel: a box holding at most one sample
		*ip = interp_param_t{1., pscale > 0. ? pscale : 0., 0., 0., blit_scale_func_modlin};
		return;
	}
	double knee = 0.5 - fabs(pscale - floor(pscale) - 0.5);
	double R = floor(pscale + 0.5);
	ip->knee = knee;
	ip->flat = (1. - knee / pscale) / (2. * R - R * R / pscale);
	ip->slope = ip->flat / (knee - pscale);
	ip->intercept = -pscale * ip->slope;
	// For an integer pscale the trapezoid is the tent, which is cheaper to evaluate
	ip->func = pscale == floor(pscale) ? blit_scale_func_linear : blit_scale_func_modlin;
}

void calc_interp_param_modlin(interp_param_t *ip, double scale)
{
	interp_param_for_pscale(ip, 1. / scale);
}

double calc_flattop_slope(double pscale)
{
	interp_param_t ip;
	interp_param_for_pscale(&ip, pscale);
	return ip.slope;
}

double blit_scale_func_linear(double d, double ipscale, interp_param_t ip)
{
	(void) ip;
	return (1. - fabs(d) * ipscale) * ipscale;
}

double blit_scale_func_modlin(double d, double ipscale, interp_param_t ip)
{
	(void) ipscale;
	d = fabs(d);
	if (d < ip.knee)
		return ip.flat;
	return d * ip.slope + ip.intercept;
}

// The destination range [*start, *end) that source pixels 0 .. n-1 of one axis
// can reach: their positions widened by one source pixel, inside 0 .. dst_n.
// Computed in double and clamped before any conversion, so no offset or scale
// can overflow an int; anything not finite gives an empty range.
static void axis_loop(double scale, double off, int n, int dst_n, int *start, int *end)
{
	double a = off - scale, b = n * scale + off;
	*start = *end = 0;
	if (!std::isfinite(a) || !std::isfinite(b) || scale == 0. || n <= 0 || dst_n <= 0)
		return;
	double lo = floor(fmin(a, b)), hi = ceil(fmax(a, b)) + 1.;
	lo = fmax(lo, 0.);
	hi = fmin(hi, (double) dst_n);
	if (hi <= lo)
		return;
	*start = (int) lo;
	*end = (int) hi;
}

static void axis_param(double scale, double *inv, double *pscale, double *ipscale, interp_param_t *ip)
{
	double s = fabs(scale);
	*inv = 1. / scale;
	*pscale = s >= 1. ? 1. : 1. / s;
	if (!std::isfinite(*pscale))	// a zero or NaN scale, whose loop is empty anyway
		*pscale = 1.;
	*ipscale = 1. / *pscale;
	interp_param_for_pscale(ip, *pscale);
}

void flattop_init_param(flattop_param_t *p, xyi_t dst_dim, xyi_t src_dim, double xscale, double yscale, double xoff, double yoff)
{
	*p = flattop_param_t{};
	p->src_dim = src_dim;
	axis_param(xscale, &p->inv_scale.x, &p->pscale.x, &p->ipscale.x, &p->ipx);
	axis_param(yscale, &p->inv_scale.y, &p->pscale.y, &p->ipscale.y, &p->ipy);
	axis_loop(xscale, xoff, src_dim.x, dst_dim.x, &p->dst_start.x, &p->dst_end.x);
	axis_loop(yscale, yoff, src_dim.y, dst_dim.y, &p->dst_start.y, &p->dst_end.y);
	if (p->dst_start.x == p->dst_end.x || p->dst_start.y == p->dst_end.y)
		p->dst_end = p->dst_start;	// nothing on either axis is nothing at all
	p->dst_pos = p->dst_start;
}

// The source pixels i with |i - u| < pscale, inside 0 .. n
static inline void axis_window(double u, double pscale, int n, int *start, int *end)
{
	double lo = fmax(floor(u - pscale) + 1., 0.), hi = fmin(ceil(u + pscale), (double) n);
	if (!(hi > lo))	// also NaN
	{
		*start = *end = 0;
		return;
	}
	*start = (int) lo;
	*end = (int) hi;
}

void flattop_calc_j_bounds(flattop_param_t *p, double xoff, double yoff)
{
	p->pos.x = (p->dst_pos.x - xoff) * p->inv_scale.x;
	p->pos.y = (p->dst_pos.y - yoff) * p->inv_scale.y;
	axis_window(p->pos.x, p->pscale.x, p->src_dim.x, &p->src_start.x, &p->src_end.x);
	axis_window(p->pos.y, p->pscale.y, p->src_dim.y, &p->src_start.y, &p->src_end.y);
}

void flattop_calc_weight_y(flattop_param_t *p, int j)
{
	p->wy = p->ipy.func(j - p->pos.y, p->ipscale.y, p->ipy);
}

double flattop_calc_weight(flattop_param_t *p, int i)
{
	return p->ipx.func(i - p->pos.x, p->ipscale.x, p->ipx) * p->wy;
}
