// high_prec.h: elementary functions of the double-double type ddouble_t, to about
// 31 significant digits: cosine and sine in radians and in turns, square root,
// arcsine, 2^x and e^x, the error function and the Gaussian exp(-x^2), and the
// Chebyshev nodes in double-double.
// Each reduces its argument and sums a Chebyshev series with double-double
// coefficients (high_prec_coefs.h), or refines a double estimate with Halley steps.
//
//	ddouble_t minus_one = cos_q(Q_PI);	// -1 within a few units of the low part
//	ddouble_t e = exp_q(ddouble(1.));	// Q_E
//
// Arguments outside a function's domain give Q_NAN; NaN arguments propagate.
// Precision is relative, also near the zeros of the cosine and the sine down to
// about 1e-6 from a zero (the three-part pi/2 of the reduction runs out there) and
// for the sine of tiny arguments. Arguments of cos_q and sin_q from 2^52 quarter
// turns on go without the exact reduction and lose about 1e-32 x abs(x) turns.
#pragma once
#include "support/math/double_double_arithmetic.h"

ddouble_t cos_tr_q(ddouble_t t);	// cos(2 pi t), t in turns
ddouble_t sin_tr_q(ddouble_t t);	// sin(2 pi t)
ddouble_t cos_q(ddouble_t x);	// radians
ddouble_t sin_q(ddouble_t x);
ddouble_t sqrt_q(ddouble_t x);	// Q_NAN unless x >= 0
ddouble_t asin_q(ddouble_t x);	// Q_NAN when abs(x) > 1; +-pi/2 exactly at +-1
ddouble_t exp2_q(ddouble_t x);	// Q_NAN when x.hi < -1022 or x.hi >= 1024
ddouble_t exp_q(ddouble_t x);	// exp2_q(x log2(e)), so Q_NAN below about -708.4 and from 709.8
ddouble_t erf_q(ddouble_t x);	// exactly +-1 where erfc is below the smallest normal double
ddouble_t gaussian_q(ddouble_t x);	// exp(-x^2); 0 where that is below the smallest normal double
ddouble_t chebyshev_node_q(double n, double i);	// chebyshev_node (math/polynomials.h) to double-double precision
