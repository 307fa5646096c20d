// high_prec_test.cpp: the double-double functions against reference values taken
// at 80 digits (hp_reference_table.h, written by tools/make_hp_tables.py), and
// their domain edges.
#include <gtest/gtest.h>
#include "support/approximations/high_prec.h"
#include "tests/support/approximations/hp_reference_table.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>

// Finds a function by the name stored in the reference table. An unknown name records a failure
// and returns NaN, and as comparisons with NaN are false, the error bound in the caller fails as
// well.
static ddouble_t call(const char *name, ddouble_t x)
{
	static const struct { const char *name; ddouble_t (*f)(ddouble_t); } funcs[] = {
		{"cos_q", cos_q}, {"sin_q", sin_q}, {"cos_tr_q", cos_tr_q}, {"sin_tr_q", sin_tr_q},
		{"sqrt_q", sqrt_q}, {"asin_q", asin_q}, {"exp2_q", exp2_q}, {"exp_q", exp_q},
		{"erf_q", erf_q}, {"gaussian_q", gaussian_q},
	};
	for (auto &f : funcs)
		if (strcmp(f.name, name) == 0)
			return f.f(x);
	ADD_FAILURE() << "no function " << name;
	return Q_NAN;
}

// |got - want| / |want|, the difference taken in double-double
static double relative_error(ddouble_t got, ddouble_t want)
{
	ddouble_t d = sub_qq(got, want);
	// The high parts are enough for the size of a ratio, but want must not be zero: 0 / 0 gives
	// NaN, which fails any upper bound.
	return fabs(d.hi) / fabs(want.hi);
}

TEST(HighPrec, MatchesReferenceValuesWithin1e30Relative)
{
	// Keyed by function name, so the summary prints one line per function in alphabetical order.
	std::map<std::string, double> worst;
	for (auto &r : hp_reference_table) {
		ddouble_t got = call(r.function, r.x);
		double err = relative_error(got, r.y);
		EXPECT_LE(err, 1e-30) << r.function << "(" << r.text << ") = {" << got.hi << ", " << got.lo
			<< "}, want {" << r.y.hi << ", " << r.y.lo << "}";
		// std::max keeps its first argument when the second is NaN, so a NaN result shows as a
		// failed expectation above but not in the printed maximum.
		worst[r.function] = std::max(worst[r.function], err);
	}
	for (auto &w : worst)
		printf("%-11s max relative error %.2e\n", w.first.c_str(), w.second);
}

TEST(HighPrec, ExactEdges)
{
	// Both halves are compared exactly. Halving Q_PI is exact for each part, as it only changes
	// the exponent, so pi/2 can be expected to the last bit.
	struct { const char *what; ddouble_t got; double hi, lo; } cases[] = {
		{"asin_q(1)", asin_q(ddouble(1.)), Q_PI.hi * 0.5, Q_PI.lo * 0.5},
		{"asin_q(-1)", asin_q(ddouble(-1.)), -Q_PI.hi * 0.5, -Q_PI.lo * 0.5},
		{"erf_q(30)", erf_q(ddouble(30.)), 1., 0.},
		{"erf_q(100)", erf_q(ddouble(100.)), 1., 0.},
		{"erf_q(-100)", erf_q(ddouble(-100.)), -1., 0.},
		{"erf_q(1e300)", erf_q(ddouble(1e300)), 1., 0.},
		{"erf_q(0)", erf_q(ddouble(0.)), 0., 0.},
		{"sqrt_q(0)", sqrt_q(ddouble(0.)), 0., 0.},
		{"gaussian_q(0)", gaussian_q(ddouble(0.)), 1., 0.},
		{"gaussian_q(30)", gaussian_q(ddouble(30.)), 0., 0.},
		{"gaussian_q(-inf)", gaussian_q(ddouble(-INFINITY)), 0., 0.},
		{"exp2_q(10)", exp2_q(ddouble(10.)), 1024., 0.},
		{"cos_tr_q(0)", cos_tr_q(ddouble(0.)), 1., 0.},
	};
	for (auto &c : cases) {
		EXPECT_EQ(c.got.hi, c.hi) << c.what;
		EXPECT_EQ(c.got.lo, c.lo) << c.what;
	}
}

TEST(HighPrec, OutsideTheDomainGivesNaN)
{
	// In {1., 1e-20} the high part is exactly 1 and only the low part exceeds the domain, so a
	// check of the high part alone would miss it.
	struct { const char *what; ddouble_t got; } cases[] = {
		{"asin_q(1.5)", asin_q(ddouble(1.5))},
		{"asin_q(1 + 1e-20)", asin_q({1., 1e-20})},
		{"sqrt_q(-1)", sqrt_q(ddouble(-1.))},
		{"exp2_q(-1022.5)", exp2_q(ddouble(-1022.5))},
		{"exp2_q(1024)", exp2_q(ddouble(1024.))},
		{"erf_q(NaN)", erf_q(Q_NAN)},
		{"cos_q(NaN)", cos_q(Q_NAN)},
		{"cos_q(inf)", cos_q(ddouble(INFINITY))},
		{"asin_q(NaN)", asin_q(Q_NAN)},
	};
	for (auto &c : cases)
		EXPECT_TRUE(std::isnan(c.got.hi)) << c.what;
}

// Near the zeros of the cosine the error is absolute, a few 1e-32
TEST(HighPrec, ZerosOfTheCosineWithin3e32Absolute)
{
	// A relative bound is useless where the true value is 0. Q_PI is itself rounded to two
	// doubles, so even a perfect sine of it would not be exactly 0.
	struct { const char *what; ddouble_t got; } cases[] = {
		{"cos_tr_q(1/4)", cos_tr_q(ddouble(0.25))},
		{"cos_tr_q(-3/4)", cos_tr_q(ddouble(-0.75))},
		{"sin_tr_q(0)", sin_tr_q(ddouble(0.))},
		{"sin_tr_q(1/2)", sin_tr_q(ddouble(0.5))},
		{"sin_q(pi)", sin_q(Q_PI)},
	};
	for (auto &c : cases)
		EXPECT_LE(fabs(c.got.hi), 3e-32) << c.what << " = " << c.got.hi;
}

TEST(HighPrec, Symmetries)
{
	double xs[] = {0.1, 0.37, 1.25, 2.9, 5.5, 12.3};
	for (double x : xs) {
		// A low part of 1e-17 times x stays below half a unit in the last place of x, so the pair
		// is properly normalised yet exercises the low half.
		ddouble_t q = {x, x * 1e-17};
		ddouble_t c1 = cos_tr_q(q), c2 = cos_tr_q(neg_q(q));
		EXPECT_LE(relative_error(c1, c2), 1e-31) << x;
		ddouble_t e1 = erf_q(q), e2 = erf_q(neg_q(q));
		// The odd symmetry of erf_q must hold to the bit in both halves, unlike that of the
		// cosine, which gets a tolerance.
		EXPECT_EQ(e1.hi, -e2.hi) << x;
		EXPECT_EQ(e1.lo, -e2.lo) << x;
	}
	EXPECT_EQ(erf_q(ddouble(0.5)).hi, 0.5204998778130465);
}

TEST(HighPrec, ChebyshevNodes)
{
	// Node k of n is cos((k + 0.5) pi / n), so the first of 4 is cos(pi / 8).
	ddouble_t q = chebyshev_node_q(4, 0);
	EXPECT_NEAR(q.hi, cos(M_PI / 8), 1e-16);
	// Index 4 lies past the nodes 0 to 3 and has to give 0, not the cosine the formula would
	// yield.
	EXPECT_EQ(chebyshev_node_q(4, 4).hi, 0.);
}
