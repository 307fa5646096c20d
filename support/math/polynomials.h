// polynomials.h: evaluation and algebra of polynomials and Chebyshev series.
// A polynomial of degree n is n + 1 coefficients, lowest first: c[0] + c[1] x + ...
// + c[n] x^n; every operation takes the degree, not the count. A Chebyshev series
// has the same layout: c[0] T_0(x) + ... + c[n] T_n(x).
// Two-variable polynomials are calloc_2d_contig arrays (free with free_2d(p, 1)):
// row i holds the coefficients of y^i, entry j that of x^j y^i; their degrees are
// an xyi_t (x the last column, y the last row). The _xy forms run two lanes.
//
//	double c[] = {1, -2, 3};
//	double y = eval_polynomial(c, 2, 0.5);	// 3x^2 - 2x + 1 at 0.5
//	char *s = print_polynomial(c, 2, "x");	// "3*x^2 - 2*x + 1", free it
//
// Everything is pure except chebyshev_coefs_cached, whose cache is per thread.
// The algebra's out arrays are supplied by the caller unless a result is returned.
#pragma once
#include "support/general/xyz.h"
#include "support/math/double_double_arithmetic.h"

// Evaluation
double eval_polynomial(const double *c, int n, double x);	// Horner
double eval_polynomial_unrolled(const double *c, int n, double x);	// written out up to degree 19, Horner above
ddouble_t eval_polynomial_q(const ddouble_t *c, int n, ddouble_t x);
xy_t eval_polynomial_xy(const xy_t *c, int n, xy_t p);	// x parts at p.x, y parts at p.y
xy_t eval_polynomial_unrolled_xy(const xy_t *c, int n, xy_t p);
double eval_polynomial_2d(double **c, xyi_t n, double x, double y);
double eval_chebyshev_polynomial(const double *c, int n, double x);	// Clenshaw
double eval_chebyshev_polynomial_even(const double *c, int n, double x);	// sum c[k] T_2k(x)
ddouble_t eval_chebyshev_polynomial_q(const ddouble_t *c, int n, ddouble_t x);
ddouble_t eval_chebyshev_polynomial_even_q(const ddouble_t *c, int n, ddouble_t x);
xy_t eval_chebyshev_polynomial_xy(const xy_t *c, int n, xy_t p);

// Integration and error. out[1 .. n+1] receive the Chebyshev coefficients of the
// antiderivative over an interval of the given width; out[0] is left alone.
void integrate_chebyshev_coefs(const double *c, int n, double *out, double width);
void integrate_chebyshev_coefs_q(const ddouble_t *c, int n, ddouble_t *out, ddouble_t width);
// The largest error at 1001 even points of [a, b]; relative: p/f - 1 or f/p - 1, whichever is positive
double get_polynomial_error(double (*f)(double), const double *c, int n, int relative, double a, double b);
double get_polynomial_error_2d(double (*f)(double, double), double **c, xyi_t n, int relative, double x0, double y0, double x1, double y1);	// 201 x 201 grid
double get_polynomial_error_from_points(const double *xs, const double *ys, int count, const double *c, int n, int relative);	// 0 for no points
char *print_polynomial(const double *c, int n, const char *var);	// new text; NULL for n < 0 or no coefficient of 1e-12 or more

// Algebra
void polynomial_addition(const double *a, int na, const double *b, int nb, double *out);	// out degree max(na, nb)
void polynomial_subtraction(const double *a, int na, const double *b, int nb, double *out);
void polynomial_scalar_mul(const double *a, int n, double *out, double s);	// out may be a
void polynomial_scalar_mul_2d(double **a, xyi_t n, double **out, double s);
void polynomial_scalar_muladd_2d(double **a, xyi_t n, double **out, double s);	// out += s a
// Accumulates a b into out up to max_degree; returns the highest degree whose running sum was non-zero
int polynomial_multiplication(const double *a, int na, const double *b, int nb, double *out, int max_degree);
xyi_t polynomial_multiplication_2d(double **a, xyi_t na, double **b, xyi_t nb, double **out, xyi_t max_degrees);
double *polynomial_power(const double *p, int n, int k, int *out_degree);	// new array of n k + 1 coefficients
double **polynomial_power_2d(double **p, xyi_t n, int k, xyi_t *out_degrees);
void polynomial_x_substitution(const double *c, int n, const double *s, int sn, double *out);	// out += c(s(x)), degree n sn
void polynomial_x_substitution_2d(double **c, xyi_t n, const double *sx, const double *sy, xyi_t s_degrees, double **out);	// out += c(sx(x), sy(y))
double *chebyshev_coefs(int n);	// new array: the power coefficients of T_n
const double *chebyshev_coefs_cached(int n);	// the same from a per-thread cache; not freed, valid until the next call that grows it
double **chebyshev_coefs_2d(xyi_t n);	// T_(n.x)(x) T_(n.y)(y)
double chebyshev_node(double n, double i);	// cos((i + 0.5) pi / n), 0 outside 0 <= i + 0.5 <= n
