// fast_cos.h: cosines of an angle in turns (1 turn = 2 pi) at five accuracies.
// Each reduces t to its fraction f = t - floor(t), takes a segment from the bits
// of f + 2 and evaluates that segment's polynomial in f itself:
//	fastcosf_tr_d2	float	error 3.9e-6
//	fastcos_tr_d2	double	6.2e-7
//	fastcos_tr_d3	double	1.9e-9 (also two lanes at once, simd.h)
//	fastcos_tr_d4	double	4.6e-12, folded to half a turn
//	fastcos_tr_d5	double	1.4e-15, folded to a quarter turn
// t and t + 1 give the same cosine; NaN and infinite t give NaN.
#pragma once
#include "support/general/int_types.h"
#include "support/general/xyz.h"

double fastcos_tr_d2(double t);
double fastcos_tr_d3(double t);
double fastcos_tr_d4(double t);
double fastcos_tr_d5(double t);
float fastcosf_tr_d2(float t);
xy_t fastcos_tr_d3_xy(double tx, double ty);	// both cosines at once

// Reduction helpers. fastcos_get_param stores the fraction of *t in *t, folds it
// by symmetry (<= 2: f > 0.5 becomes 1 - f; 1: then f > 0.25 becomes 0.5 - f and
// *sign is set to -1) and returns the leading 20 bits of f
uint32 fastcos_get_param(double *t, double *sign, int symmetry);
uint32 fastcosf_get_param(float *t);	// stores t - floorf(t), returns the 23 bits of f + 2
