// double_double_arithmetic.h: an extended-precision real held as the sum of two doubles.
// A ddouble_t {hi, lo} has the value hi + lo exactly, about 106 bits of significand.
// After any renormalising operation hi is the double nearest to the sum and
// abs(lo) is at most half an ulp of hi. Everything is passed by value, nothing
// allocates or fails; NaN and infinities propagate as double arithmetic makes them.
// Suffixes name the operand types in order: q a ddouble_t, d a double
// (add_qq, mul_qd, sub_dq). string_to_ddouble reads decimal text to full precision.
//
// The arithmetic depends on unfused IEEE double operations: this file must be
// compiled without -ffast-math and with -ffp-contract=off (fma() is called explicitly).
#pragma once

struct ddouble_t {
	double hi;
	double lo;
};

extern const ddouble_t Q_PI;
extern const ddouble_t Q_E;
extern const ddouble_t Q_NAN;

// Building blocks on two doubles
ddouble_t ddouble(double x);	// {x, 0}
ddouble_t add_dd_q_quick(double a, double b);	// exact sum, requires abs(a) >= abs(b)
ddouble_t add_dd_q(double a, double b);	// exact sum, any magnitudes
ddouble_t sub_dd_q(double a, double b);	// exact difference
ddouble_t mul_dd_q(double a, double b);	// exact product (fma)

// Sums and differences
ddouble_t add_qq(ddouble_t a, ddouble_t b);	// accurate: keeps the errors of both parts
ddouble_t sub_qq(ddouble_t a, ddouble_t b);
ddouble_t add_qd(ddouble_t a, double b);
ddouble_t sub_qd(ddouble_t a, double b);
ddouble_t sub_dq(double a, ddouble_t b);
ddouble_t neg_q(ddouble_t a);
ddouble_t abs_q(ddouble_t a);
ddouble_t copysign_q(ddouble_t a, double s);	// a with the sign of s; s = 0 or a.hi = 0 change nothing

// Products and quotients
ddouble_t mul_qd(ddouble_t a, double b);
ddouble_t mul_qd_simple(ddouble_t a, double b);	// both parts times b, not renormalised (exact for powers of two)
ddouble_t mul_qq(ddouble_t a, ddouble_t b);	// Dekker product, no fma
ddouble_t sq_q(ddouble_t a);
ddouble_t mad_qqq(ddouble_t a, ddouble_t b, ddouble_t c);	// a*b + c
ddouble_t div_qd(ddouble_t a, double b);
ddouble_t div_qq(ddouble_t a, ddouble_t b);
ddouble_t recip_q(ddouble_t a);
ddouble_t div_dq(double a, ddouble_t b);

// Comparisons. cmp_qq takes pointers so that it can serve as a comparison callback.
int cmp_qq(ddouble_t *a, ddouble_t *b);	// 1, 0 or -1; -1 when either hi is NaN
int cmp_qd(ddouble_t a, double b);
ddouble_t min_qq(ddouble_t a, ddouble_t b);	// a tie gives b
ddouble_t max_qq(ddouble_t a, ddouble_t b);	// a tie gives b
ddouble_t rangelimit_qqq(ddouble_t x, ddouble_t min, ddouble_t max);

// Rounding to integers, of the whole value hi + lo
ddouble_t floor_q(ddouble_t a);
ddouble_t ceil_q(ddouble_t a);
ddouble_t trunc_q(ddouble_t a);
ddouble_t nearbyint_q(ddouble_t a);	// ties to even
ddouble_t floorceiltrunc_q(double (*f)(double), ddouble_t a);	// f is floor, ceil, trunc, nearbyint or rint

// Decimal text to ddouble_t: hi = strtod(s), lo = the nearest double to the exact
// decimal remainder. Text that is not plain decimal (hexadecimal, inf, nan) gives {strtod(s), 0}.
// *end, when end is not NULL, is set as strtod sets it.
ddouble_t string_to_ddouble(const char *s, char **end);
