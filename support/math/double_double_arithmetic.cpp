// double_double_arithmetic.cpp: see the header.
#include "support/math/double_double_arithmetic.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cctype>
#include <bit>
#include <cstdint>

const ddouble_t Q_PI = {0x1.921fb54442d18p+1, 0x1.1a62633145c07p-53};
const ddouble_t Q_E = {0x1.5bf0a8b145769p+1, 0x1.4d57ee2b1013ap-53};
const ddouble_t Q_NAN = {std::bit_cast<double>(UINT64_C(0x7ff8000000000000)), std::bit_cast<double>(UINT64_C(0x7ff8000000000000))};

// Fast two-sum of a pair whose first member dominates: the final step of most operations
static inline ddouble_t renorm(double s, double e)
{
	double hi = s + e;
	return {hi, e - (hi - s)};
}

ddouble_t ddouble(double x)
{
	return {x, 0.};
}

ddouble_t add_dd_q_quick(double a, double b)
{
	double s = a + b;
	return {s, b - (s - a)};
}

ddouble_t add_dd_q(double a, double b)
{
	double s = a + b, v = s - a;
	return {s, (b - v) + (a - (s - v))};
}

ddouble_t sub_dd_q(double a, double b)
{
	double d = a - b, v = d - a;
	return {d, (a - (d - v)) - (b + v)};
}

ddouble_t mul_dd_q(double a, double b)
{
	double p = a * b;
	return {p, fma(a, b, -p)};
}

ddouble_t add_qq(ddouble_t a, ddouble_t b)
{
	double s = a.hi + b.hi;
	double e1 = (b.hi - (s - a.hi)) + (a.hi - (s - (s - a.hi)));
	double t = a.lo + b.lo;
	double e2 = (b.lo - (t - a.lo)) + (a.lo - (t - (t - a.lo)));
	double c = t + e1;
	double h = s + c;
	c = c - (h - s);
	c = c + e2;
	return renorm(h, c);
}

ddouble_t sub_qq(ddouble_t a, ddouble_t b)
{
	double s = a.hi - b.hi, v = s - a.hi;
	double e1 = (a.hi - (s - v)) - (b.hi + v);
	double t = a.lo - b.lo, w = t - a.lo;
	double e2 = (a.lo - (t - w)) - (b.lo + w);
	double c = t + e1;
	double h = s + c;
	c = c - (h - s);
	c = c + e2;
	return renorm(h, c);
}

ddouble_t add_qd(ddouble_t a, double b)
{
	ddouble_t s = add_dd_q(a.hi, b);
	return renorm(s.hi, s.lo + a.lo);
}

ddouble_t sub_qd(ddouble_t a, double b)
{
	ddouble_t s = sub_dd_q(a.hi, b);
	return renorm(s.hi, s.lo + a.lo);
}

ddouble_t sub_dq(double a, ddouble_t b)
{
	ddouble_t s = add_dd_q(a, -b.hi);
	return renorm(s.hi, s.lo - b.lo);
}

ddouble_t neg_q(ddouble_t a)
{
	return {-a.hi, -a.lo};
}

ddouble_t abs_q(ddouble_t a)
{
	return a.hi < 0. ? neg_q(a) : a;
}

ddouble_t copysign_q(ddouble_t a, double s)
{
	if ((a.hi > 0. && s < 0.) || (a.hi < 0. && s > 0.))
		return neg_q(a);
	return a;
}

ddouble_t mul_qd(ddouble_t a, double b)
{
	double p = a.hi * b;
	double e = fma(a.lo, b, fma(a.hi, b, -p));
	return renorm(p, e);
}

ddouble_t mul_qd_simple(ddouble_t a, double b)
{
	return {a.hi * b, a.lo * b};
}

// Dekker's split of a double into two halves of 26 significant bits each
static inline void split(double x, double *h, double *l)
{
	double s = 134217729. * x;
	*h = (x - s) + s;
	*l = x - *h;
}

// Dekker product a*b as an unrenormalised pair
static inline ddouble_t mul_qq_raw(ddouble_t a, ddouble_t b)
{
	double p = a.hi * b.hi, ah, al, bh, bl;
	split(a.hi, &ah, &al);
	split(b.hi, &bh, &bl);
	double err = al * bl + (bh * al + (ah * bl + (ah * bh - p)));
	double e = b.lo * a.hi + a.lo * b.hi + err;
	return {p, e};
}

ddouble_t mul_qq(ddouble_t a, ddouble_t b)
{
	ddouble_t r = mul_qq_raw(a, b);
	return renorm(r.hi, r.lo);
}

ddouble_t sq_q(ddouble_t a)
{
	double p = a.hi * a.hi, ah, al;
	split(a.hi, &ah, &al);
	double err = al * al + (((ah * ah - p) + ah * al) + ah * al);
	double e = 2. * a.lo * a.hi + err;
	return renorm(p, e);
}

ddouble_t mad_qqq(ddouble_t a, ddouble_t b, ddouble_t c)
{
	return add_qq(mul_qq_raw(a, b), c);
}

ddouble_t div_qd(ddouble_t a, double b)
{
	double q1 = a.hi / b;
	double r = (a.lo - fma(q1, b, -q1 * b) + (a.hi - q1 * b)) / b;
	return renorm(q1, r);
}

ddouble_t div_qq(ddouble_t a, ddouble_t b)
{
	double q1 = a.hi / b.hi;
	double p = q1 * b.hi;
	double e = fma(b.lo, q1, fma(b.hi, q1, -p));
	double r = (a.lo - (e - ((p + e) - p)) + (a.hi - (p + e))) / b.hi;
	return renorm(q1, r);
}

// The reciprocal as an unrenormalised pair (c, r)
static inline ddouble_t recip_q_raw(ddouble_t a)
{
	double c = 1. / a.hi;
	double d = c * a.hi;
	double e = fma(a.lo, c, fma(a.hi, c, -d));
	double r = (1. - (d + e) - (e - ((d + e) - d))) / a.hi;
	return {c, r};
}

ddouble_t recip_q(ddouble_t a)
{
	ddouble_t r = recip_q_raw(a);
	return renorm(r.hi, r.lo);
}

ddouble_t div_dq(double a, ddouble_t b)
{
	ddouble_t r = recip_q_raw(b);
	return mul_qd(add_dd_q_quick(r.hi, r.lo), a);
}

int cmp_qq(ddouble_t *a, ddouble_t *b)
{
	if (a->hi > b->hi)
		return 1;
	if (a->hi < b->hi || std::isnan(a->hi) || std::isnan(b->hi))
		return -1;
	if (a->lo > b->lo)
		return 1;
	if (a->lo < b->lo)
		return -1;
	return 0;
}

int cmp_qd(ddouble_t a, double b)
{
	if (a.hi > b)
		return 1;
	if (a.hi < b || std::isnan(a.hi) || std::isnan(b))
		return -1;
	return (a.lo > 0.) - (a.lo < 0.);
}

ddouble_t min_qq(ddouble_t a, ddouble_t b)
{
	if (a.hi > b.hi || (a.hi >= b.hi && a.lo >= b.lo))
		return b;
	return a;
}

ddouble_t max_qq(ddouble_t a, ddouble_t b)
{
	if (a.hi > b.hi || (a.hi >= b.hi && a.lo > b.lo))
		return a;
	return b;
}

ddouble_t rangelimit_qqq(ddouble_t x, ddouble_t min, ddouble_t max)
{
	ddouble_t t = (x.hi > min.hi || (x.hi == min.hi && x.lo > min.lo)) ? x : min;
	if (max.hi < t.hi || (max.hi <= t.hi && max.lo <= t.lo))
		return max;
	return t;
}

// Rounding. When hi is not integral the fraction of the sum is decided by hi
// alone (abs(lo) is below half an ulp of hi), except for trunc of a negative
// number and for nearbyint at an exact .5 of hi, where lo breaks the tie.
// When hi is integral the rounding of the sum is the rounding of lo, in the
// direction the sign of the whole value implies.

ddouble_t floor_q(ddouble_t a)
{
	double r = floor(a.hi);
	if (r != a.hi)
		return {r, 0.};
	return add_dd_q_quick(r, floor(a.lo));
}

ddouble_t ceil_q(ddouble_t a)
{
	double r = ceil(a.hi);
	if (r != a.hi)
		return {r, 0.};
	return add_dd_q_quick(r, ceil(a.lo));
}

ddouble_t trunc_q(ddouble_t a)
{
	double r = trunc(a.hi);
	if (r != a.hi)
		return {r, 0.};
	if (a.hi > 0.)	// positive sum: truncation is floor, {3, -1e-20} gives 2
		return add_dd_q_quick(r, floor(a.lo));
	if (a.hi < 0.)
		return add_dd_q_quick(r, ceil(a.lo));
	return {trunc(a.lo), 0.};
}

ddouble_t nearbyint_q(ddouble_t a)
{
	double r = nearbyint(a.hi);
	if (r != a.hi) {
		// hi exactly halfway between two integers: lo says which side the sum is on
		if (fabs(a.hi - trunc(a.hi)) == 0.5 && a.lo != 0.)
			return {a.lo > 0. ? floor(a.hi) + 1. : floor(a.hi), 0.};
		return {r, 0.};
	}
	return add_dd_q_quick(r, nearbyint(a.lo));
}

ddouble_t floorceiltrunc_q(double (*f)(double), ddouble_t a)
{
	// trunc and nearbyint need the sign and tie rules above; a generic f gets
	// the plain rule, which is exact for floor and ceil
	double (*ftrunc)(double) = trunc, (*fnearbyint)(double) = nearbyint, (*frint)(double) = rint;
	if (f == ftrunc)
		return trunc_q(a);
	if (f == fnearbyint || f == frint)
		return nearbyint_q(a);
	double r = f(a.hi);
	if (r != a.hi)
		return {r, 0.};
	return add_dd_q_quick(r, f(a.lo));
}

// Decimal parsing

enum {
	DEC_INT_DIGITS = 309,	// digit positions 1 .. 309 are 10^308 .. 10^0
	DEC_FRAC_DIGITS = 324,	// positions 311 .. 634 are 10^-1 .. 10^-324
	DEC_POINT = DEC_INT_DIGITS + 1,
	DEC_LEN = 1 + DEC_INT_DIGITS + 1 + DEC_FRAC_DIGITS,
};

// Index in the fixed decimal string of the digit of weight 10^p, -1 outside the window
static int dec_index(int64_t p)
{
	if (p >= 0)
		return p < DEC_INT_DIGITS ? (int) (DEC_INT_DIGITS - p) : -1;
	return -p <= DEC_FRAC_DIGITS ? (int) (DEC_POINT - p) : -1;
}

ddouble_t string_to_ddouble(const char *s, char **end)
{
	char *endp;
	double hi = strtod(s, &endp);
	if (end)
		*end = endp;

	if (hi == 0. || !std::isfinite(hi))
		return {hi, 0.};

	// Only plain decimal text gets a low part: [ws][sign]digits[.digits][(e|E)[sign]digits]
	const char *p = s;
	while (isspace((unsigned char) *p))
		p++;
	int negative = 0;
	if (*p == '-' || *p == '+')
		negative = *p++ == '-';
	const char *mant = p;
	int64_t int_digits = 0;
	const char *point = NULL, *exp_pos = NULL;
	for (; p < endp; p++) {
		if (isdigit((unsigned char) *p)) {
			if (point == NULL)
				int_digits++;
		} else if (*p == '.' && point == NULL)
			point = p;
		else if ((*p == 'e' || *p == 'E') && p > mant)
			break;
		else
			return {hi, 0.};	// hexadecimal or anything else strtod reads
	}
	int64_t X = 0;
	if (p < endp) {
		exp_pos = p;
		const char *q = p + 1;
		int eneg = 0;
		if (*q == '-' || *q == '+')
			eneg = *q++ == '-';
		if (q >= endp)
			return {hi, 0.};
		for (; q < endp; q++) {
			if (!isdigit((unsigned char) *q))
				return {hi, 0.};
			if (X < 100000)	// beyond this every digit is outside the window anyway
				X = X * 10 + (*q - '0');
		}
		if (eneg)
			X = -X;
	}
	const char *mant_end = exp_pos ? exp_pos : endp;

	// D: the text's mantissa placed by digit weight into the fixed window
	char D[DEC_LEN + 2], H[DEC_LEN + 2];
	snprintf(D, sizeof D, "%+0635.324f", 0.);
	int64_t weight = int_digits - 1 + X;	// weight of the first mantissa digit
	for (const char *q = mant; q < mant_end; q++) {
		if (*q == '.')
			continue;
		int i = dec_index(weight);
		if (i >= 0)
			D[i] = *q;
		weight--;
	}

	// H: the exact expansion of abs(hi)
	snprintf(H, sizeof H, "%+0635.324f", fabs(hi));

	// D = D - H, digit by digit from the last
	int borrow = 0;
	for (int i = DEC_LEN - 1; i >= 1; i--) {
		if (i == DEC_POINT)
			continue;
		int d = (D[i] - '0') - (H[i] - '0') - borrow;
		borrow = d < 0;
		D[i] = (char) ('0' + d + (borrow ? 10 : 0));
	}
	if (borrow) {
		// negative difference: take the ten's complement and flip the sign
		D[0] = D[0] == '+' ? '-' : '+';
		int carry = 1;
		for (int i = DEC_LEN - 1; i >= 1; i--) {
			if (i == DEC_POINT)
				continue;
			int d = 9 - (D[i] - '0') + carry;
			carry = d > 9;
			D[i] = (char) ('0' + d % 10);
		}
	}
	double lo = strtod(D, NULL);

	if (negative)
		return {-fabs(hi), -lo};
	return {fabs(hi), lo};
}
