// fast_float.h: table-driven approximations in float and double.
// log2, 2^x, powers, square roots, the sRGB encoding curve, the gaussian
// exp(-x^2), erfr(x) = (1 + erf(x))/2, atan2, a limited exponential and a
// self-fitting short error-function step. Each takes a segment index from the
// bits of its argument and evaluates that segment's polynomial from its table
// (approx_tables.h). Every function clamps or checks its argument so that no
// input (NaN, infinities, huge values) reads outside a table; arguments outside
// a function's domain fall back to the exact library function where it has one.
//
// fastshort_erf keeps a fitted table per thread, rebuilt when w changes.
#pragma once

// Generic evaluators: the polynomial of `degree` (0 to 6) whose degree + 1
// coefficients, lowest first, start at lut + index * (degree + 1); NaN for another degree
double polynomial_from_lut(const double *lut, int index, int degree, double x);
float polynomial_from_lutf(const float *lut, int index, int degree, float x);

double fastlog2(double x);	// abs error 9e-9 for positive normal x
double fastexp2(double x);	// rel error 7e-9 for -1022 <= x < 1024
double fastpow(double x, double y);	// fastexp2(y fastlog2(x))
double fastsqrt(double x);	// rel error 1e-9 for positive normal x
float fast_lsrgbf(float x);	// linear to sRGB, x clamped to [0, 1] (NaN gives the value at 1), abs error 1.5e-5
float fastgaussianf_d0(float x);	// exp(-x^2), nearest of 1/256 steps, 0 beyond 3 (and for NaN)
float fastgaussianf_d1(float x);	// exp(-x^2) piecewise linear, error 3.1e-5, 0 beyond 4 (and for NaN)
float fasterfrf_d0(float x);	// erfr, nearest of 1/128 steps, 0 below -3 (and NaN), 1 above 3
float fasterfrf_d1(float x);	// erfr piecewise linear, error 3e-5, 0 below -4 (and NaN), 1 above 4
double fastatan2(double y, double x);	// radians in (-pi, pi] through fpatan2_d2; NaN for NaN
double fastexp_limited(double x);	// exp(x) for -13 < x <= 0, error 9e-5; 0 below; NaN and a message once for x > 0

double short_erf_fit_func(double x);	// short_erf(x, the width being fitted on this thread)
double fastshort_erf(double x, double w);	// short_erf(x, w) from a per-thread fitted table; w positive and finite
