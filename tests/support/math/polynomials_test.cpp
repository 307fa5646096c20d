/*
 * Checks polynomials held as coefficient arrays, lowest power first, with the degree passed
 * instead of the length, so degree n means n + 1 entries. Fast or specialised evaluators are
 * compared with plain Horner evaluation, and Chebyshev series with their power form or a closed
 * form. Algebra in one and two variables is checked against hand-expanded results or direct
 * evaluation. Several functions return heap memory that the caller frees, while
 * chebyshev_coefs_cached returns a pointer into a cache kept per thread, which the tests don't
 * free.
 */
#include <gtest/gtest.h>
#include <cmath>
#include <cstdlib>
#include <string>
#include <thread>
#include "support/math/polynomials.h"
#include "support/memory/alloc.h"

TEST(Polynomials, UnrolledAgreesWithHornerAtEveryDegree)
{
	double c[30];
	for (int i = 0; i < 30; i++)
		c[i] = 1. / (i + 1) - 0.3 * (i & 1);
	// Equality is exact, so the unrolled form must round just as Horner's scheme does.
	for (int n = 0; n < 30; n++)	// above 19 too: it falls back to Horner
		for (double x : {-1.7, -0.3, 0., 0.6, 1.1})
			EXPECT_EQ(eval_polynomial_unrolled(c, n, x), eval_polynomial(c, n, x)) << n << " " << x;
	xy_t cxy[25];
	// The y lane holds the same coefficients shifted by one, so a mix-up of lanes can't go
	// unnoticed.
	for (int i = 0; i < 25; i++)
		cxy[i] = xy(c[i], c[i + 1]);
	xy_t got = eval_polynomial_unrolled_xy(cxy, 24, xy(0.5, -0.5));
	EXPECT_EQ(got.x, eval_polynomial(c, 24, 0.5));
	EXPECT_EQ(got.y, eval_polynomial(c + 1, 24, -0.5));
}

TEST(Polynomials, ChebyshevSeriesEvaluation)
{
	// Entry k of an even series multiplies T_2k, so {0, 1} there and {0, 0, 1} in the full series
	// both mean T_2 = 2x^2 - 1.
	const double t2[] = {0., 0., 1.}, even[] = {0., 1.};
	for (double x : {-1., -0.4, 0.25, 0.9}) {
		EXPECT_NEAR(eval_chebyshev_polynomial(t2, 2, x), 2. * x * x - 1., 1e-15);
		EXPECT_NEAR(eval_chebyshev_polynomial_even(even, 1, x), 2. * x * x - 1., 1e-15);
	}
	// against the power form of the same series, in double and in double-double
	const double c[] = {0.3, -1.2, 0.7, 0.25, -0.1, 0.05};
	ddouble_t cq[6];
	double p[6] = {0};
	for (int k = 0; k <= 5; k++) {
		cq[k] = ddouble(c[k]);
		const double *t = chebyshev_coefs_cached(k);
		// Adds c[k] times the power coefficients of T_k, which turns the series into an ordinary
		// polynomial in p.
		for (int i = 0; i <= k; i++)
			p[i] += c[k] * t[i];
	}
	for (double x : {-0.8, 0.1, 0.77}) {
		EXPECT_NEAR(eval_chebyshev_polynomial(c, 5, x), eval_polynomial(p, 5, x), 1e-14);
		ddouble_t q = eval_chebyshev_polynomial_q(cq, 5, ddouble(x));
		EXPECT_NEAR(q.hi + q.lo, eval_polynomial(p, 5, x), 1e-14);
		xy_t cxy[6];
		for (int k = 0; k <= 5; k++)
			cxy[k] = xy(c[k], -c[k]);
		xy_t v = eval_chebyshev_polynomial_xy(cxy, 5, xy(x, -x));
		EXPECT_EQ(v.x, eval_chebyshev_polynomial(c, 5, x));
		// The y lane is negated in both coefficients and argument, so it must equal minus the
		// scalar result at -x.
		EXPECT_EQ(v.y, -eval_chebyshev_polynomial(c, 5, -x));
		// the even series of c is the full series with c spread over the even degrees
		double spread[11] = {0};
		// Degree 5 in the even series becomes degree 10 here, hence 11 entries.
		for (int k = 0; k <= 5; k++)
			spread[2 * k] = c[k];
		EXPECT_NEAR(eval_chebyshev_polynomial_even(c, 5, x), eval_chebyshev_polynomial(spread, 10, x), 1e-14);
		ddouble_t e = eval_chebyshev_polynomial_even_q(cq, 5, ddouble(x));
		EXPECT_NEAR(e.hi, eval_chebyshev_polynomial(spread, 10, x), 1e-14);
	}
}

TEST(Polynomials, IntegrationOfShortSeriesStaysInBounds)
{
	// Integration raises the degree by one, so the output needs degree + 2 entries: two for the
	// constant, three for x.
	double one[] = {1.}, out[3] = {0};
	integrate_chebyshev_coefs(one, 0, out, 2.);
	EXPECT_EQ(out[1], 1.);
	// The last argument is the width of the interval that [-1, 1] stands for; width 4 doubles the
	// integral of width 2.
	integrate_chebyshev_coefs(one, 0, out, 4.);
	EXPECT_EQ(out[1], 2.);
	double lin[] = {0., 1.};	// x on [-1, 1] integrates to x^2/2 = T_2/4 + const
	integrate_chebyshev_coefs(lin, 1, out, 2.);
	EXPECT_EQ(out[1], 0.);
	EXPECT_EQ(out[2], 0.25);
	// a longer series: the derivative of the integral's series equals the series
	const double c[] = {0.5, -0.3, 0.2, 0.1, -0.05};
	double in[6] = {0};
	integrate_chebyshev_coefs(c, 4, in, 2.);
	ddouble_t cq[5], inq[6];
	for (int k = 0; k < 5; k++)
		cq[k] = ddouble(c[k]);
	integrate_chebyshev_coefs_q(cq, 4, inq, ddouble(2.));
	for (double x : {-0.6, 0.2, 0.9}) {
		// A central difference drops the unknown constant of integration. Its error falls with
		// h^2, which leaves it well within 1e-8.
		double h = 1e-5, d = (eval_chebyshev_polynomial(in, 5, x + h) - eval_chebyshev_polynomial(in, 5, x - h)) / (2 * h);
		EXPECT_NEAR(d, eval_chebyshev_polynomial(c, 4, x), 1e-8);
	}
	// Starts at 1: the constant term isn't compared.
	for (int k = 1; k <= 5; k++)
		EXPECT_NEAR(inq[k].hi, in[k], 1e-16);
}

TEST(Polynomials, MultiplicationPowerAndSubstitution)
{
	const double a[] = {1., 1.}, b[] = {1., -1.};
	double out[3] = {0};
	// (1 + x)(1 - x) = 1 - x^2. The last argument caps the degree written and the return value is
	// the degree reached; with a cap of 1 below, the x^2 term is left out.
	EXPECT_EQ(polynomial_multiplication(a, 1, b, 1, out, 2), 2);
	EXPECT_EQ(out[0], 1.);
	EXPECT_EQ(out[1], 0.);
	EXPECT_EQ(out[2], -1.);
	double out1[3] = {0};
	EXPECT_EQ(polynomial_multiplication(a, 1, b, 1, out1, 1), 1);
	EXPECT_EQ(out1[1], 0.);
	EXPECT_EQ(out1[2], 0.);

	int deg = -1;
	// Power 0 is the constant 1 with degree 0. The result is a new block the caller frees, and its
	// degree comes back through the pointer.
	double *p0 = polynomial_power(a, 1, 0, &deg);
	EXPECT_EQ(deg, 0);
	EXPECT_EQ(p0[0], 1.);
	free(p0);
	double *p3 = polynomial_power(a, 1, 3, &deg);
	EXPECT_EQ(deg, 3);
	for (int i = 0; i < 4; i++)
		EXPECT_EQ(p3[i], ((const double[]) {1., 3., 3., 1.})[i]);
	free(p3);

	const double sq[] = {0., 0., 1.}, s[] = {1., 2.};
	double sub[3] = {10., 0., 0.};
	// (1 + 2x)^2 = 1 + 4x + 4x^2, so the first entry is 10 + 1. A caller who wants only the
	// substitution must zero the output first.
	polynomial_x_substitution(sq, 2, s, 1, sub);
	EXPECT_EQ(sub[0], 11.);	// accumulated into what was there
	EXPECT_EQ(sub[1], 4.);
	EXPECT_EQ(sub[2], 4.);
	// x + x^2 starts like the identity but isn't one: (x + x^2)^2 = x^2 + 2x^3 + x^4
	const double s2[] = {0., 1., 1.};
	double sub2[5] = {0.};
	polynomial_x_substitution(sq, 2, s2, 2, sub2);
	for (int i = 0; i < 5; i++)
		EXPECT_EQ(sub2[i], ((const double[]) {0., 0., 1., 2., 1.})[i]) << i;

	double sum[3], diff[3];
	// The output has the length of the longer input; missing high terms of the shorter count as 0.
	polynomial_addition(a, 1, sq, 2, sum);
	polynomial_subtraction(a, 1, sq, 2, diff);
	EXPECT_EQ(sum[0], 1.); EXPECT_EQ(sum[1], 1.); EXPECT_EQ(sum[2], 1.);
	EXPECT_EQ(diff[0], 1.); EXPECT_EQ(diff[1], 1.); EXPECT_EQ(diff[2], -1.);
}

TEST(Polynomials, TwoVariables)
{
	// p = 1 + x y, squared and substituted, against direct evaluation
	xyi_t n = xyi(1, 1), deg;
	// Degree (1, 1) needs 2 by 2 entries; the square has degree (2, 2), hence 3 by 3 for q.
	double **p = calloc_2d_contig_t(double, 2, 2);
	p[0][0] = 1.;
	p[1][1] = 1.;
	double **p2 = polynomial_power_2d(p, n, 2, &deg);
	EXPECT_EQ(deg.x, 2);
	EXPECT_EQ(deg.y, 2);
	const double sx[] = {1., 2.}, sy[] = {0., 3.};
	double **q = calloc_2d_contig_t(double, 3, 3);
	// Replaces x by 1 + 2x and y by 3y, so q must equal (1 + (1 + 2x) 3y)^2, the w * w below.
	polynomial_x_substitution_2d(p2, deg, sx, sy, xyi(1, 1), q);
	for (double x : {-0.5, 0.3})
		for (double y : {-1., 0.7}) {
			double v = 1. + x * y;
			EXPECT_NEAR(eval_polynomial_2d(p2, deg, x, y), v * v, 1e-15);
			double w = 1. + (1. + 2. * x) * 3. * y;
			EXPECT_NEAR(eval_polynomial_2d(q, deg, x, y), w * w, 1e-13);
		}
	// The coefficients of T_2(x) T_3(y), checked through T_n(x) = cos(n acos(x)).
	double **t = chebyshev_coefs_2d(xyi(2, 3));
	for (double x : {-0.5, 0.3})
		for (double y : {-0.9, 0.7})
			EXPECT_NEAR(eval_polynomial_2d(t, xyi(2, 3), x, y), cos(2 * acos(x)) * cos(3 * acos(y)), 1e-14);
	// The 1 says that the values are in one contiguous block; with separately allocated rows it
	// would be the row count.
	free_2d((void **) p, 1);
	free_2d((void **) p2, 1);
	free_2d((void **) q, 1);
	free_2d((void **) t, 1);
}

TEST(Polynomials, ChebyshevCoefficientsAndNodes)
{
	// T_3 = 4x^3 - 3x. This copy belongs to the caller and must outlive the thread below, which
	// reads it, so it's freed only after the join.
	double *t3 = chebyshev_coefs(3);
	for (int i = 0; i < 4; i++)
		EXPECT_EQ(t3[i], ((const double[]) {0., -3., 0., 4.})[i]);
	// a fresh thread starts with an empty cache, degree 0 included
	std::thread th([t3] {
		EXPECT_EQ(chebyshev_coefs_cached(0)[0], 1.);
		const double *c = chebyshev_coefs_cached(3);
		for (int i = 0; i < 4; i++)
			EXPECT_EQ(c[i], t3[i]);
	});
	th.join();
	const double *c = chebyshev_coefs_cached(3);
	for (int i = 0; i < 4; i++)
		EXPECT_EQ(c[i], t3[i]);
	free(t3);
	// Node k of n is cos(pi (k + 1/2) / n), here cos(pi / 8). Index 4 is past the last of four
	// nodes and gives 0.
	EXPECT_EQ(chebyshev_node(4, 0), cos(M_PI / 8));
	EXPECT_EQ(chebyshev_node(4, 4), 0.);
}

TEST(Polynomials, PrintAndError)
{
	const double c[] = {1., -2., 3.}, tiny[] = {1e-13, 2.}, zero[] = {0.};
	// Terms run from the highest power down, and a negative coefficient turns the joining plus
	// into a minus.
	char *s = print_polynomial(c, 2, "x");
	EXPECT_STREQ(s, "3*x^2 - 2*x + 1");
	free(s);
	s = print_polynomial(tiny, 1, "t");
	// The 1e-13 term is dropped as negligible.
	EXPECT_STREQ(s, "2*t");
	free(s);
	// With no term to print, or a negative degree, there is no string at all: callers must handle
	// null.
	EXPECT_EQ(print_polynomial(zero, 0, "x"), nullptr);
	EXPECT_EQ(print_polynomial(c, -1, "x"), nullptr);
	// A NaN coefficient (a failed fit) is printed, not dropped as if it were small
	const double failed[] = {1., NAN};
	s = print_polynomial(failed, 1, "x");
	EXPECT_STREQ(s, "nan*x + 1");
	free(s);

	const double sq[] = {0., 0., 1.}, off[] = {0., 0., 1.01};
	// The fifth argument selects absolute (0) or relative (1) error. The fit is off by 0.01 x^2,
	// at most 0.04 at x = 2, but 0.01 relative to x^2 everywhere. The relative case starts at 1,
	// away from the zero of x^2.
	EXPECT_NEAR(get_polynomial_error([](double x) { return x * x; }, off, 2, 0, 0., 2.), 0.04, 1e-12);
	EXPECT_NEAR(get_polynomial_error([](double x) { return x * x; }, off, 2, 1, 1., 2.), 0.01, 1e-12);
	const double xs[] = {1., 2.}, ys[] = {1., 5.};
	// The misses are 0 at x = 1 and |4 - 5| = 1 at x = 2; the largest is returned, or 0 with no
	// points.
	EXPECT_EQ(get_polynomial_error_from_points(xs, ys, 2, sq, 2, 0), 1.);
	EXPECT_EQ(get_polynomial_error_from_points(xs, ys, 0, sq, 2, 0), 0.);
}
