// high_prec.cpp: see the header. The series coefficients are in high_prec_coefs.h,
// written by tools/make_hp_tables.py.
#include "support/approximations/high_prec.h"
#include "support/approximations/high_prec_coefs.h"
#include "support/math/polynomials.h"

#include <cmath>

static const ddouble_t Q_INV_2PI = {0.15915494309189535, -9.839338337591243e-18};
static const ddouble_t Q_LOG2E = {1.4426950408889634, 2.0355273740931033e-17};

// A table's series at u; the degree is one below the table's length
#define SERIES(table, u) eval_chebyshev_polynomial_q(table, (int) (sizeof(table) / sizeof(table[0])) - 1, u)

// a > b for a double-double a and a double b
static int gt_qd(ddouble_t a, double b)
{
	return a.hi > b || (a.hi == b && a.lo > 0.);
}

// 2 pi and ln 2 as sums of three doubles, for reductions whose multiple n of the
// constant must vanish to well beyond the double-double's last digit
static const double TWO_PI_3[3] = {6.283185307179586, 2.4492935982947064e-16, -5.989539619436679e-33};
static const double LN2_3[3] = {0.6931471805599453, 2.3190468138462996e-17, 5.707708438416212e-34};

// x - n c, with n whole and below 2^52, so each n c[i] is formed exactly
static ddouble_t reduce_q(ddouble_t x, const double c[3], double n)
{
	ddouble_t r = sub_qq(x, mul_dd_q(n, c[0]));
	r = sub_qq(r, mul_dd_q(n, c[1]));
	return sub_qd(r, n * c[2]);
}

// sin r by its Taylor series for abs(r) <= 1/8, where the last term kept is below
// 1e-38 of the first: the way through the cosine would keep only an absolute 1e-32
static ddouble_t sin_small_q(ddouble_t r)
{
	ddouble_t r2 = sq_q(r), term = r, s = r;
	for (int k = 1; k <= 11; k++) {
		term = neg_q(div_qd(mul_qq(term, r2), (double) (2 * k * (2 * k + 1))));
		s = add_qq(s, term);
	}
	return s;
}

ddouble_t cos_tr_q(ddouble_t t)
{
	if (!std::isfinite(t.hi))
		return Q_NAN;
	// Folded onto [0, 1/4] by the cosine's symmetries: f in [0, 1), then about 1/2, then 1/4
	ddouble_t f = sub_qq(t, floor_q(t));
	double sign = 1.;
	if (gt_qd(f, 0.5))
		f = sub_dq(1., f);
	if (gt_qd(f, 0.25)) {
		f = sub_dq(0.5, f);
		sign = -1.;
	}
	ddouble_t r;
	if (gt_qd(f, 0.25 - 1. / 64.))	// near the zero the series keeps only an absolute 1e-32
		r = sin_small_q(mul_qq(sub_dq(0.25, f), ddouble_t{TWO_PI_3[0], TWO_PI_3[1]}));
	else
		r = SERIES(hp_cos_coefs, sub_qd(mul_qd_simple(sq_q(f), 32.), 1.));
	return {r.hi * sign, r.lo * sign};
}

ddouble_t sin_tr_q(ddouble_t t)
{
	if (!std::isfinite(t.hi))
		return Q_NAN;
	ddouble_t f = sub_qq(t, nearbyint_q(t));
	if (fabs(f.hi) <= 0.125 / 6.283185307179586)
		return sin_small_q(mul_qq(f, ddouble_t{TWO_PI_3[0], TWO_PI_3[1]}));
	return cos_tr_q(sub_qd(t, 0.25));
}

// Whole quarter turns are taken off in radians against a three-part pi/2 before
// the conversion to turns: multiplying a large x by the double-double 1/(2 pi)
// alone would leave an error of about 1e-32 x abs(x) turns, and the remainder r,
// within pi/4, keeps its relative precision where the result is near a zero.
// Gives the quadrant, 0 to 3, or -1 when x is too large for the reduction.
static int reduce_to_quadrant(ddouble_t x, ddouble_t *r)
{
	static const double HALF_PI_3[3] = {TWO_PI_3[0] * 0.25, TWO_PI_3[1] * 0.25, TWO_PI_3[2] * 0.25};
	double n = nearbyint(x.hi * 0.6366197723675814);	// 2/pi
	if (!(fabs(n) < 4503599627370496.))	// 2^52, and NaN or infinities
		return -1;
	*r = reduce_q(x, HALF_PI_3, n);
	return (int) (((long long) n % 4 + 4) % 4);
}

// sin and cos of abs(r) <= pi/4 (a little beyond, by rounding)
static ddouble_t sin_reduced_q(ddouble_t r)
{
	if (fabs(r.hi) <= 0.125)
		return sin_small_q(r);
	return cos_tr_q(sub_qd(mul_qq(r, Q_INV_2PI), 0.25));
}

static ddouble_t cos_reduced_q(ddouble_t r)
{
	return cos_tr_q(mul_qq(r, Q_INV_2PI));
}

ddouble_t cos_q(ddouble_t x)
{
	if (!std::isfinite(x.hi))
		return Q_NAN;
	ddouble_t r;
	switch (reduce_to_quadrant(x, &r)) {
	case 0: return cos_reduced_q(r);
	case 1: return neg_q(sin_reduced_q(r));
	case 2: return neg_q(cos_reduced_q(r));
	case 3: return sin_reduced_q(r);
	}
	return cos_tr_q(mul_qq(x, Q_INV_2PI));
}

ddouble_t sin_q(ddouble_t x)
{
	if (!std::isfinite(x.hi))
		return Q_NAN;
	ddouble_t r;
	switch (reduce_to_quadrant(x, &r)) {
	case 0: return sin_reduced_q(r);
	case 1: return cos_reduced_q(r);
	case 2: return neg_q(sin_reduced_q(r));
	case 3: return neg_q(cos_reduced_q(r));
	}
	return cos_tr_q(sub_qd(mul_qq(x, Q_INV_2PI), 0.25));
}

// One Halley step from the double root c triples its 53 correct bits:
// c - 2c (c^2 - x) / (3c^2 + x)
ddouble_t sqrt_q(ddouble_t x)
{
	if (!(x.hi >= 0.))
		return Q_NAN;
	if (x.hi == 0.)
		return {0., 0.};
	if (std::isinf(x.hi))
		return {x.hi, 0.};
	double c = sqrt(x.hi);
	ddouble_t c2 = mul_dd_q(c, c);
	ddouble_t num = mul_qd(sub_qq(c2, x), 2. * c);
	ddouble_t den = add_qq(mul_qd(c2, 3.), x);
	return sub_dq(c, div_qq(num, den));
}

// asin for abs(x) <= 1/2: a polynomial start good to about 1.2e-8, then two
// rounds of Halley's method on sin y = x, each of which triples the correct digits
static ddouble_t asin_halley_q(ddouble_t x)
{
	static const double P[12] = {1.918e-8, 1.99999412, -0.99969704, 1.32709065, -1.93150055, 2.93612186,
		-4.03300466, 4.514331632, -3.76647442, 2.14575625, -0.73547003, 0.1136485};
	double d = 1. - sqrt(1. - fabs(x.hi));
	ddouble_t y = {copysign(eval_polynomial(P, 11, d), x.hi), 0.};
	for (int round = 0; round < 2; round++) {
		ddouble_t s = sin_q(y);
		ddouble_t c = sqrt_q(sub_dq(1., sq_q(s)));
		ddouble_t num = mul_qd_simple(mul_qq(c, sub_qq(x, s)), 2.);
		ddouble_t den = sub_dq(2., mul_qq(s, add_qq(s, x)));
		y = add_qq(y, div_qq(num, den));
	}
	return y;
}

// Near +-1 the Halley correction is multiplied by cos y, which vanishes, so the
// start's error would stay: above 1/2 the half-angle identity
// asin x = pi/2 - 2 asin(sqrt((1 - x)/2)) keeps the argument of the iteration small.
ddouble_t asin_q(ddouble_t x)
{
	if (std::isnan(x.hi))
		return Q_NAN;
	ddouble_t a = abs_q(x);
	if (gt_qd(a, 1.))
		return Q_NAN;
	ddouble_t half_pi = mul_qd_simple(Q_PI, 0.5);
	if (a.hi == 1. && a.lo == 0.)
		return copysign_q(half_pi, x.hi);
	if (!gt_qd(a, 0.5))
		return asin_halley_q(x);
	ddouble_t z = sqrt_q(mul_qd_simple(sub_dq(1., a), 0.5));
	ddouble_t r = sub_qq(half_pi, mul_qd_simple(asin_halley_q(z), 2.));
	return copysign_q(r, x.hi);
}

ddouble_t exp2_q(ddouble_t x)
{
	if (!(x.hi >= -1022. && x.hi < 1024.))
		return Q_NAN;
	ddouble_t n = floor_q(x);
	ddouble_t f = sub_qq(x, n);
	ddouble_t u = sub_qd(mul_qd_simple(f, 2.), 1.);
	ddouble_t r = f.hi == 0. ? ddouble(1.) : SERIES(hp_exp2_coefs, u);	// exact powers of two
	int e = (int) n.hi;	// n.lo is 0: n.hi is whole and below 2^53
	return {ldexp(r.hi, e), ldexp(r.lo, e)};
}

// The domain is that of exp2_q(x log2(e)), but the whole powers of two are taken
// off against a three-part ln 2 first: the product with the double-double log2(e)
// alone would leave an error of about 1e-32 x abs(x) in the exponent.
ddouble_t exp_q(ddouble_t x)
{
	ddouble_t t = mul_qq(x, Q_LOG2E);
	if (!(t.hi >= -1022. && t.hi < 1024.))
		return Q_NAN;
	double n = nearbyint(t.hi);
	ddouble_t r = exp2_q(mul_qq(reduce_q(x, LN2_3, n), Q_LOG2E));
	return {ldexp(r.hi, (int) n), ldexp(r.lo, (int) n)};
}

// Up to 1 the series give erf itself; above, ln(erfc), whose exponential is
// subtracted from 1. The last range spans [10, 40]; beyond 40 erfc is far below
// anything a double-double can hold next to 1.
ddouble_t erf_q(ddouble_t x)
{
	if (std::isnan(x.hi))
		return Q_NAN;
	if (x.hi == 0.)
		return x;	// the first series need not sum to exactly 0 at its end
	ddouble_t a = abs_q(x), r;
	if (!gt_qd(a, 0.5))
		r = SERIES(hp_erf_coefs_0, sub_qd(mul_qd_simple(a, 4.), 1.));
	else if (!gt_qd(a, 1.))
		r = SERIES(hp_erf_coefs_1, sub_qd(mul_qd_simple(a, 4.), 3.));
	else {
		ddouble_t l;
		if (!gt_qd(a, 2.))
			l = SERIES(hp_erf_coefs_2, sub_qd(mul_qd_simple(a, 2.), 3.));
		else if (!gt_qd(a, 3.5))
			l = SERIES(hp_erf_coefs_3, div_qd(sub_qd(a, 2.75), 0.75));
		else if (!gt_qd(a, 6.))
			l = SERIES(hp_erf_coefs_4, div_qd(sub_qd(a, 4.75), 1.25));
		else if (!gt_qd(a, 10.))
			l = SERIES(hp_erf_coefs_5, mul_qd_simple(sub_qd(a, 8.), 0.5));
		else {
			ddouble_t m = gt_qd(a, 40.) || (a.hi == 40. && a.lo == 0.) ? ddouble(40.) : a;
			l = SERIES(hp_erf_coefs_6, div_qd(sub_qd(m, 25.), 15.));
		}
		// erfc below 2^-1022 is below the last digit of 1 by far, and exp2_q has no value there
		ddouble_t e = mul_qq(l, Q_LOG2E);
		r = e.hi < -1022. ? ddouble(1.) : sub_dq(1., exp2_q(e));
	}
	return copysign_q(r, x.hi);
}

// x^2 = h^2 + (2hl + l^2) with h^2 formed exactly: the exponential of each part
// apart keeps x^2 from being rounded to a double-double, which would cost about
// x^2 x 1e-32 of relative precision. Where exp(-h^2) is below the smallest normal
// double (x above about 26.6, and infinities) the result is 0, not exp_q's NaN.
ddouble_t gaussian_q(ddouble_t x)
{
	if (std::isnan(x.hi))
		return Q_NAN;
	double h = x.hi, l = x.lo;
	ddouble_t big = exp_q(neg_q(mul_dd_q(h, h)));
	if (std::isnan(big.hi))
		return {0., 0.};
	ddouble_t small = exp_q(neg_q(add_qd(mul_dd_q(2. * h, l), l * l)));
	return mul_qq(big, small);
}

ddouble_t chebyshev_node_q(double n, double i)
{
	if (!(n >= 1. && i + 0.5 >= 0. && i + 0.5 <= n))
		return ddouble(0.);
	return cos_q(div_qd(mul_qd(Q_PI, i + 0.5), n));
}
