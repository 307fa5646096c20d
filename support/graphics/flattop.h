// flattop.h: the flat-top resampling filter of the scaled blits.
// One separable filter serves magnification and minification: per axis a
// trapezoid whose half-width pscale is 1 source pixel when magnifying (then it
// is the tent of linear interpolation) and 1/scale source pixels when
// minifying (then it averages every source pixel that falls on one destination
// pixel). Its flat top, knee and slope are chosen so that the weights of the
// samples under it always add up to 1: a constant picture stays constant.
//
//	flattop_param_t p;
//	flattop_init_param(&p, dst_dim, src_dim, xscale, yscale, xoff, yoff);
//	for (p.dst_pos.y = p.dst_start.y; p.dst_pos.y < p.dst_end.y; p.dst_pos.y++)
//	for (p.dst_pos.x = p.dst_start.x; p.dst_pos.x < p.dst_end.x; p.dst_pos.x++)
//	{
//		flattop_calc_j_bounds(&p, xoff, yoff);
//		for (int j = p.src_start.y; j < p.src_end.y; j++)
//		{
//			flattop_calc_weight_y(&p, j);
//			for (int i = p.src_start.x; i < p.src_end.x; i++)
//				sum += pixel(i, j) * flattop_calc_weight(&p, i);
//		}
//	}
//
// Source pixel (i, j) lands on destination position (i*xscale + xoff,
// j*yscale + yoff), pixel centres at integers. A negative scale mirrors that
// axis (the filter uses its size). blit.h runs this same filter with weight
// tables made once per call; these functions are its definition.
#pragma once
#include "support/general/xyz.h"

struct interp_param_t;
// Weight of a sample at distance d from the filter's centre; ipscale = 1/pscale
typedef double (*interp_func_t)(double d, double ipscale, interp_param_t ip);

// The filter of one axis
struct interp_param_t
{
	double flat;		// height of the flat top
	double knee;		// half-width of the flat top
	double intercept;	// of the falling edge
	double slope;		// of the falling edge, negative
	interp_func_t func;	// blit_scale_func_linear or blit_scale_func_modlin
};

// The state of one scaled blit
struct flattop_param_t
{
	xy_t inv_scale;		// 1/xscale, 1/yscale: destination to source
	xy_t pos;		// source coordinate of the current destination pixel
	xy_t pscale;		// filter half-width in source pixels, per axis, >= 1
	xy_t ipscale;		// 1/pscale
	double wy;		// y weight of the current source row
	xyi_t dst_pos;		// the current destination pixel, set by the caller
	xyi_t dst_start, dst_end;	// destination loop, end excluded, inside the destination
	xyi_t src_start, src_end;	// source window of the current pixel, end excluded
	xyi_t src_dim;
	interp_param_t ipx, ipy;
};

// Prepares a blit of src_dim pixels into dst_dim pixels. A scale or offset
// that is zero, infinite or NaN leaves an empty destination loop.
void flattop_init_param(flattop_param_t *p, xyi_t dst_dim, xyi_t src_dim, double xscale, double yscale, double xoff, double yoff);
// Source coordinate and source window (the pixels strictly closer than
// pscale) of p->dst_pos
void flattop_calc_j_bounds(flattop_param_t *p, double xoff, double yoff);
void flattop_calc_weight_y(flattop_param_t *p, int j);	// stores the y weight of row j
double flattop_calc_weight(flattop_param_t *p, int i);	// x weight of column i times the stored y weight

// The axis filter for pscale = 1/scale, not limited to 1. Above a scale of 2
// (pscale < 0.5) no trapezoid of that form adds up to 1, so the filter is a
// box of height 1 and half-width pscale: at most one sample, weight 1.
void calc_interp_param_modlin(interp_param_t *ip, double scale);
double calc_flattop_slope(double pscale);	// the slope of the axis filter of that pscale

// The tent of half-width 1/ipscale and area 1; ip is not read
double blit_scale_func_linear(double d, double ipscale, interp_param_t ip = interp_param_t{});
// flat inside the knee, then the falling edge
double blit_scale_func_modlin(double d, double ipscale, interp_param_t ip);
