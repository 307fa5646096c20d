/*
 * Tests the double-double type, where hi holds the nearest double and lo the remainder. Arithmetic
 * is compared with __float128 on random operands, while comparison, rounding and string parsing
 * are checked on hand-picked values whose outcome hangs on lo. The helpers at the top build the
 * operands, widen results to quad and measure the relative error.
 */
#include <gtest/gtest.h>
#include <cmath>
#include <random>
#include "support/math/double_double_arithmetic.h"

typedef __float128 f128;

// The sum is exact as long as hi and lo together span no more than the 113 bits of a __float128.
static f128 to128(ddouble_t a)
{
	return (f128) a.hi + (f128) a.lo;
}

// Relative error of got as a non-negative number. For a reference of zero it returns the absolute
// error instead of dividing by zero.
static double rel_err(ddouble_t got, f128 ref)
{
	f128 d = to128(got) - ref;
	if (d < 0)
		d = -d;
	if (ref < 0)
		ref = -ref;
	return ref == 0 ? (double) d : (double) (d / ref);
}

// A random lo part for hi: between a quarter and half an ulp, so that hi + lo
// spans at most 108 bits and is exact in __float128
static double random_lo(std::mt19937_64 &rng, double hi)
{
	std::uniform_real_distribution<double> frac(0.25, 0.5);
	// The factor stays below 2^-54, so lo is at most half an ulp of hi and hi + lo still rounds to
	// hi. The random bit picks the sign.
	return hi * frac(rng) * (rng() & 1 ? 0x1p-53 : -0x1p-53);
}

// Draws a normalised value of either sign with magnitude below 2^40, so products and quotients
// stay far from overflow.
static ddouble_t random_q(std::mt19937_64 &rng)
{
	std::uniform_real_distribution<double> mant(-1., 1.);
	std::uniform_int_distribution<int> ex(-40, 40);
	double hi = ldexp(mant(rng), ex(rng));
	return add_dd_q_quick(hi, random_lo(rng, hi));
}

// In a normalised pair lo is too small to change hi when added in double precision.
static bool is_normalised(ddouble_t a)
{
	return a.hi + a.lo == a.hi;
}

TEST(DoubleDouble, ArithmeticAgainstQuad)
{
	// The fixed seed makes every run use the same operands, so a failure can be repeated.
	std::mt19937_64 rng(12345);
	// Pairs each function with its quad reference. The lambdas capture nothing, which is what lets
	// them convert to plain function pointers.
	struct op_t {
		const char *name;
		ddouble_t (*f)(ddouble_t, ddouble_t);
		f128 (*ref)(f128, f128);
	} ops[] = {
		{"add_qq", add_qq, [](f128 a, f128 b) { return a + b; }},
		{"sub_qq", sub_qq, [](f128 a, f128 b) { return a - b; }},
		{"mul_qq", mul_qq, [](f128 a, f128 b) { return a * b; }},
		{"div_qq", div_qq, [](f128 a, f128 b) { return a / b; }},
	};
	for (auto &op : ops) {
		double worst = 0;
		for (int i = 0; i < 20000; i++) {
			ddouble_t a = random_q(rng), b = random_q(rng);
			if (i % 4 == 0) {	// near-cancellation for the sums: hi parts agree to 30 bits
				// b.hi becomes -a.hi * (1 + k * 2^-40) with k from 0 to 999. For k = 0 the hi
				// parts cancel completely in add_qq and the result consists of the lo parts alone.
				double hi = -a.hi * (1. + ldexp((double) (rng() % 1000), -40));
				b = add_dd_q_quick(hi, random_lo(rng, hi));
			}
			ddouble_t r = op.f(a, b);
			f128 ref = op.ref(to128(a), to128(b));
			double e = rel_err(r, ref);
			if (e > worst)
				worst = e;
			// The 106 bits of two mantissas resolve about 1.2e-32, so the bound allows a few units
			// in the last place. Inputs are printed in hexadecimal so that they can be reproduced
			// exactly.
			ASSERT_LE(e, 1e-31) << op.name << " of " << std::hexfloat << a.hi << "+" << a.lo << ", " << b.hi << "+" << b.lo;
			ASSERT_TRUE(is_normalised(r)) << op.name;
		}
	}

	// Mixed-type forms
	for (int i = 0; i < 20000; i++) {
		ddouble_t a = random_q(rng), b = random_q(rng);
		// b.hi serves as the plain double operand, and its lo part is ignored in these cases.
		double d = b.hi;
		struct { const char *name; ddouble_t got; f128 ref; } cases[] = {
			{"add_qd", add_qd(a, d), to128(a) + d},
			{"sub_qd", sub_qd(a, d), to128(a) - d},
			{"sub_dq", sub_dq(d, a), d - to128(a)},
			{"mul_qd", mul_qd(a, d), to128(a) * d},
			{"div_qd", div_qd(a, d), to128(a) / d},
			{"div_dq", div_dq(d, a), d / to128(a)},
			{"recip_q", recip_q(a), 1 / to128(a)},
			{"sq_q", sq_q(a), to128(a) * to128(a)},
		};
		for (auto &c : cases)
			ASSERT_LE(rel_err(c.got, c.ref), 1e-31) << c.name;

		// a*b + c may cancel: its error is bounded relative to abs(a*b) + abs(c)
		f128 ab = to128(a) * to128(b), ref = ab + to128(a);
		// When b is near -1, a*b + a almost vanishes and an error relative to the result would be
		// meaningless. The scale adds the magnitudes of the two terms instead.
		f128 scale = (ab < 0 ? -ab : ab) + (a.hi < 0 ? -to128(a) : to128(a));
		f128 err = to128(mad_qqq(a, b, a)) - ref;
		ASSERT_LE((double) ((err < 0 ? -err : err) / scale), 1e-31) << "mad_qqq";
	}
}

TEST(DoubleDouble, ExactBuildingBlocks)
{
	// 1e-30 is far below half an ulp of 1, so it lands in lo unchanged. Taking the 1 away again
	// must move it up into hi and leave lo zero.
	EXPECT_EQ(add_qq(ddouble(1), ddouble(1e-30)).hi, 1.);
	EXPECT_EQ(add_qq(ddouble(1), ddouble(1e-30)).lo, 1e-30);
	ddouble_t back = add_qq(add_qq(ddouble(1), ddouble(1e-30)), ddouble(-1));
	EXPECT_EQ(back.hi, 1e-30);
	EXPECT_EQ(back.lo, 0.);

	// The square is 1 + 2^-29 + 2^-60, which needs 61 bits, so the last term can only be kept in
	// lo.
	ddouble_t p = mul_dd_q(1. + 0x1p-30, 1. + 0x1p-30);
	EXPECT_EQ(to128(p), ((f128) 1 + (f128) 0x1p-30) * ((f128) 1 + (f128) 0x1p-30));
	ddouble_t d = sub_dd_q(1., 0x1p-60);
	EXPECT_EQ(to128(d), (f128) 1 - (f128) 0x1p-60);

	// The constant and the parsed decimal must agree in both parts, which ties Q_PI to
	// string_to_ddouble.
	EXPECT_EQ(to128(Q_PI), to128(string_to_ddouble("3.14159265358979323846264338327950288", NULL)));
	EXPECT_TRUE(std::isnan(Q_NAN.hi) && std::isnan(Q_NAN.lo));
}

TEST(DoubleDouble, SignsComparisonsAndLimits)
{
	ddouble_t one = ddouble(1), one_plus = {1, 1e-20}, one_minus = {1, -1e-20};
	EXPECT_EQ(cmp_qq(&one, &one), 0);
	EXPECT_EQ(cmp_qq(&one_plus, &one), 1);
	EXPECT_EQ(cmp_qq(&one_minus, &one), -1);
	// A NaN on either side compares as -1. Swapping the arguments therefore does not flip the
	// sign, and a result of -1 does not prove that the first is smaller.
	ddouble_t nan = Q_NAN;
	EXPECT_EQ(cmp_qq(&nan, &one), -1);
	EXPECT_EQ(cmp_qq(&one, &nan), -1);
	EXPECT_EQ(cmp_qd(one_plus, 1.), 1);
	EXPECT_EQ(cmp_qd(one_minus, 1.), -1);
	EXPECT_EQ(cmp_qd(one, 1.), 0);
	EXPECT_EQ(cmp_qd(one, 2.), -1);

	// Ties return the second argument: tell them apart by the sign of a zero lo
	ddouble_t a = {2, 0.}, b = {2, -0.};
	// 0. and -0. compare equal, so only signbit can tell which argument came back.
	EXPECT_TRUE(std::signbit(min_qq(a, b).lo));
	EXPECT_TRUE(std::signbit(max_qq(a, b).lo));
	EXPECT_EQ(min_qq(one_plus, one).lo, 0.);
	EXPECT_EQ(max_qq(one_plus, one).lo, 1e-20);

	ddouble_t lo_lim = ddouble(0), hi_lim = ddouble(1);
	// one_plus exceeds the upper limit by its lo part only, and must still be replaced by the
	// limit itself.
	EXPECT_EQ(rangelimit_qqq(one_plus, lo_lim, hi_lim).lo, 0.);
	EXPECT_EQ(rangelimit_qqq(ddouble(-3), lo_lim, hi_lim).hi, 0.);
	EXPECT_EQ(rangelimit_qqq(ddouble(0.5), lo_lim, hi_lim).hi, 0.5);

	// The value is -(1 - 1e-20), so its absolute value is {1, -1e-20}: a change of sign negates
	// both parts. copysign_q does the same, and a sign argument of 0 counts as positive.
	EXPECT_EQ(abs_q({-1, 1e-20}).lo, -1e-20);
	EXPECT_EQ(copysign_q({2, 1e-20}, -1).hi, -2.);
	EXPECT_EQ(copysign_q({2, 1e-20}, 0).hi, 2.);
	EXPECT_EQ(copysign_q({-2, 1e-20}, 5).lo, -1e-20);
}

TEST(DoubleDouble, Rounding)
{
	// If hi is an integer, the sign of lo tells on which side of it the value lies: {3, -e} floors
	// to 2 and {-3, e} truncates to -2. If hi is 2.5, lo matters only to nearbyint, where it
	// breaks the tie; with lo zero the tie goes to the even neighbour, 2 for 2.5 and 4 for 3.5.
	struct { const char *name; ddouble_t (*f)(ddouble_t); ddouble_t in; double want; } cases[] = {
		{"floor {3,-e}", floor_q, {3, -1e-20}, 2},
		{"floor {2.5,e}", floor_q, {2.5, 1e-20}, 2},
		{"floor {-3,e}", floor_q, {-3, 1e-20}, -3},
		{"ceil {3,e}", ceil_q, {3, 1e-20}, 4},
		{"ceil {3,-e}", ceil_q, {3, -1e-20}, 3},
		{"trunc {3,-e}", trunc_q, {3, -1e-20}, 2},
		{"trunc {3,e}", trunc_q, {3, 1e-20}, 3},
		{"trunc {-3,e}", trunc_q, {-3, 1e-20}, -2},
		{"trunc {-3,-e}", trunc_q, {-3, -1e-20}, -3},
		{"trunc {-2.5,e}", trunc_q, {-2.5, 1e-20}, -2},
		{"nearbyint {2.5,e}", nearbyint_q, {2.5, 1e-20}, 3},
		{"nearbyint {2.5,-e}", nearbyint_q, {2.5, -1e-20}, 2},
		{"nearbyint {2.5,0}", nearbyint_q, {2.5, 0}, 2},
		{"nearbyint {3.5,0}", nearbyint_q, {3.5, 0}, 4},
		{"nearbyint {-2.5,-e}", nearbyint_q, {-2.5, -1e-20}, -3},
		{"nearbyint {-2.5,e}", nearbyint_q, {-2.5, 1e-20}, -2},
	};
	for (auto &c : cases) {
		ddouble_t r = c.f(c.in);
		EXPECT_EQ(r.hi, c.want) << c.name;
		EXPECT_EQ(r.lo, 0.) << c.name;
	}
	// Integers beyond 2^53 keep their low part
	EXPECT_EQ(to128(nearbyint_q({0x1p60, 1.5})), (f128) 0x1p60 + 2);
	// The tie between 2^60 and 2^60 + 1 goes to the even 2^60, just as 1.5 went to 2 above.
	EXPECT_EQ(to128(nearbyint_q({0x1p60, 0.5})), (f128) 0x1p60);
	// Doubles just below 2^60 are 128 apart, so 2^60 - 1 exists only as a pair.
	EXPECT_EQ(to128(floor_q({0x1p60, -0.5})), (f128) 0x1p60 - 1);
	EXPECT_EQ(to128(trunc_q({-0x1p60, 0.5})), (f128) -0x1p60 + 1);

	// The generic form with a function pointer follows the same rules
	EXPECT_EQ(floorceiltrunc_q(trunc, {3, -1e-20}).hi, 2.);
	// Rounding hi alone would give 2; the positive lo has to push the result past the tie to 3.
	EXPECT_EQ(floorceiltrunc_q(nearbyint, {2.5, 1e-20}).hi, 3.);
	EXPECT_EQ(floorceiltrunc_q(floor, {3, -1e-20}).hi, 2.);
	EXPECT_EQ(floorceiltrunc_q(ceil, {3, 1e-20}).hi, 4.);
}

TEST(DoubleDouble, StringToDdouble)
{
	// Exact rationals: hi is the nearest double, lo the nearest double to the rest
	struct { const char *text; double hi, lo; } cases[] = {
		{"0.1", 0x1.999999999999ap-4, -0x1.999999999999ap-58},
		{"-0.1", -0x1.999999999999ap-4, 0x1.999999999999ap-58},
		{"1.5e-1", 0x1.3333333333333p-3, 0x1.999999999999ap-58},
		{"0.15", 0x1.3333333333333p-3, 0x1.999999999999ap-58},
		{"1e-5", 0x1.4f8b588e368f1p-17, -0x1.ee78183f91e64p-71},
		{"2.5", 2.5, 0},
		{"1234567890.0987654321", 0x1.26580b486522cp+30, 0x1.f9b08ac0c680cp-25},
		{"3.141592653589793238462643383279502884197", 0x1.921fb54442d18p+1, 0x1.1a62633145c07p-53},
		{"2.718281828459045235360287471352662497757e0", 0x1.5bf0a8b145769p+1, 0x1.4d57ee2b1013ap-53},
		{"-1.414213562373095048801688724209698078570", -0x1.6a09e667f3bcdp+0, 0x1.bdd3413b26456p-54},
		{"0.0001234567890123456789012345678901234567890", 0x1.02e85be180b74p-13, 0x1.1f3a8c5fba403p-67},
		{"6.02214076e23", 0x1.fe185ca57c517p+78, 0x1.8cp+23},
		{"1.602176634e-19", 0x1.7a4da290c1653p-63, 0x1.c3e938889dfa5p-117},
		{"123456789012345678901234567890123456789.0", 0x1.7383a69580580p+126, -0x1.3a55205cd751cp+72},
		{"9.999999999999999999999999999999999999999e-10", 0x1.12e0be826d695p-30, -0x1.34674bfabb83bp-84},
		{"1e22", 1e22, 0},
		{"1e23", 0x1.52d02c7e14af6p+76, 0x1p+23},
		{"7.5E+2", 750, 0},
		{".3", 0x1.3333333333333p-2, 0x1.999999999999ap-57},
		{"  +42.000000000000000000001", 42, 0x1.2e3b40a0e9b4fp-70},
		// not plain decimal: strtod's value, no low part
		{"0x10", 16, 0},
		{"0x1e3", 483, 0},
		{"-0x1.8p1", -3, 0},
		{"0", 0, 0},
		{"1e400", INFINITY, 0},
		{"-1e400", -INFINITY, 0},
		{"1e-400", 0, 0},
	};
	for (auto &c : cases) {
		ddouble_t r = string_to_ddouble(c.text, NULL);
		EXPECT_EQ(r.hi, c.hi) << c.text;
		EXPECT_EQ(r.lo, c.lo) << c.text;
	}

	// Kept out of the table because NaN fails EXPECT_EQ. Here lo is 0, unlike in Q_NAN, where both
	// parts are NaN.
	ddouble_t n = string_to_ddouble("nan", NULL);
	EXPECT_TRUE(std::isnan(n.hi));
	EXPECT_EQ(n.lo, 0.);

	// end is set as strtod sets it, trailing text ignored
	const char *t = "0.25 apples";
	char *end = NULL;
	ddouble_t q = string_to_ddouble(t, &end);
	EXPECT_EQ(end, t + 4);
	EXPECT_EQ(q.hi, 0.25);
	EXPECT_EQ(q.lo, 0.);
	t = "1.1e+";	// the exponent marker is not part of the number
	q = string_to_ddouble(t, &end);
	EXPECT_EQ(end, t + 3);
	// Both parts must equal those of "1.1", so the incomplete exponent may not disturb the digits
	// before it.
	EXPECT_EQ(to128(q), to128(string_to_ddouble("1.1", NULL)));

	// More decimals than the window holds: the rest is dropped, no overrun
	std::string longtext = "0." + std::string(400, '3');
	// 400 threes stand for 1/3 to far more digits than the pair can hold, so dropping the tail
	// stays within the tolerance.
	q = string_to_ddouble(longtext.c_str(), NULL);
	EXPECT_LE(rel_err(q, (f128) 1 / 3), 1e-31);
	// About 1e320 is beyond the largest double, near 1.8e308, so a long run of integer digits ends
	// in infinity.
	std::string bigint = std::string(320, '9');
	q = string_to_ddouble(bigint.c_str(), NULL);
	EXPECT_TRUE(std::isinf(q.hi));
	// This value and the next are below the smallest normal double, about 2.2e-308, so hi is
	// subnormal and must equal the correctly rounded literal.
	q = string_to_ddouble("1e-320", NULL);	// digits placed deep in the fraction
	EXPECT_EQ(q.hi, 1e-320);
	q = string_to_ddouble("123.456e-310", NULL);
	EXPECT_EQ(q.hi, 123.456e-310);
}
