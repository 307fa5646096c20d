// polynomial_fit.h: fitting polynomials to functions through their Chebyshev series.
// A function is sampled at N Chebyshev nodes of [a, b], x_i = a + (b - a)(1/2 +
// 1/2 cos((i + 0.5) pi / N)), i = 0 .. N - 1 (x_0 nearest b), its Chebyshev
// coefficients come from a discrete cosine transform, and the series truncated at
// degree n is expanded into power-basis coefficients in x itself (not in the
// normalised variable of [-1, 1]), ready for eval_polynomial (math/polynomials.h).
// The cosine is passed as a function of turns, so a table cosine (fastcos_tr_d5)
// can make refits cheap.
//
//	double c[4];
//	polynomial_fit_on_function_by_dct_count(f, c, 3, 7, fastcos_tr_d5, 0., 0.5);
//
// Two-variable grids have rows for y and columns for x (calloc_2d_contig, freed
// with free_2d(p, 1)). The fits keep a per-thread work array and nothing else.
#pragma once
#include "support/general/xyz.h"
#include "support/math/double_double_arithmetic.h"

double *polynomial_function_to_points(double (*f)(double), int N, double a, double b);	// new array of f at the N nodes
ddouble_t *polynomial_function_to_points_dq(double (*f)(double), int N, double a, double b);	// the same, zero low parts
double chebyshev_multiplier_by_dct(const double *v, int N, int k, double (*cos_turns)(double));	// c_k of the samples v
ddouble_t chebyshev_multiplier_by_dct_q(const ddouble_t *v, int N, int k);
void chebyshev_analysis_on_function(double (*f)(double), double *cheb, int n, int N, double (*cos_turns)(double), double a, double b);	// cheb[0 .. n]
void chebyshev_analysis_on_function_dq(double (*f)(double), ddouble_t *cheb, int n, int N, double a, double b);
void polynomial_fit_on_points_by_dct(const double *v, int N, double *c, int n, double (*cos_turns)(double), double a, double b);	// c[0 .. n] in x on [a, b]
void polynomial_fit_on_function_by_dct_count(double (*f)(double), double *c, int n, int N, double (*cos_turns)(double), double a, double b);
void polynomial_fit_on_function_by_dct(double (*f)(double), double *c, int n, double (*cos_turns)(double), double a, double b);	// N = 1000
void polynomial_fit_on_points(const xy_t *p, double *c, int n);	// through the n + 1 points, any degree
void polynomial_fit_on_function(double (*f)(double), double *c, int n, double a, double b);	// through the n + 1 nodes of [a, b]
// An experiment towards an equal-ripple (minimax) error: 60 passes over 10000
// samples, each adding to the fit a searched share of the error divided by its
// envelope, taken at nodes moved by that envelope; reported on stdout and in
// the debug graphs (math/debug_graph.h, which it clears first). c receives the
// best fit seen, never worse than the plain fit at the samples
void polynomial_fit_on_function_by_dct_minmax(double (*f)(double), double *c, int n, double a, double b);

// Two variables
double **polynomial_function_to_point_2d(double (*f)(double, double), xyi_t N, double x0, double y0, double x1, double y1);
double chebyshev_multiplier_by_dct_2d(double **v, xyi_t N, xyi_t k);
double **chebyshev_fit_on_points_by_dct_2d(double **v, xyi_t N, xyi_t n);	// new (n.y + 1) x (n.x + 1) coefficients
void chebyshev_coefs_to_polynomial_2d(double **cheb, xyi_t n, double **out, double x0, double y0, double x1, double y1);
double **polynomial_fit_on_points_by_dct_2d(double **v, xyi_t N, double **out, xyi_t n, double x0, double y0, double x1, double y1);	// out made when NULL
double **polynomial_fit_on_function_by_dct_2d(double (*f)(double, double), double **out, xyi_t n, double x0, double y0, double x1, double y1);

// Rounds each coefficient to as few decimal digits as keep the largest error within
// tolerance times the error before it; returns the final largest error
double reduce_digits(double (*f)(double), double *c, int n, double a, double b, double tolerance, double digits);
double reduce_digits_2d(double (*f)(double, double), double **c, xyi_t n, double x0, double y0, double x1, double y1, double tolerance, double digits);
