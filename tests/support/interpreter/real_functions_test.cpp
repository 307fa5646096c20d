/*
 * Checks expressions evaluated in double-double arithmetic, where a value is the unrounded sum hi
 * + lo of two doubles, against expected pairs. Several tests hand a string to
 * ksip_expression_interp_ddouble and look at both parts. The others go one level lower: they copy
 * ksip_ddouble_table, append their own inputs, compile a short listing against it, set the stop
 * flag, execute, and copy the result out before freeing the program. That route can feed in a pair
 * such as {2, -1e-20} directly.
 */
#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include "support/interpreter/real_functions.h"
#include "support/interpreter/compilation.h"
#include "support/interpreter/execution.h"

// Gives the bit pattern of x, so that a constant can be compared with a hexadecimal literal
// without any decimal rounding. memcpy does this without breaking the aliasing rules.
static uint64 bits(double x)
{
	uint64 b;
	memcpy(&b, &x, 8);
	return b;
}

TEST(RealFunctions, OneThirdIsTheNearestDoubleDouble)
{
	ddouble_t v = ksip_expression_interp_ddouble("1/3", NULL);
	EXPECT_EQ(v.hi, 0.3333333333333333);
	// The nearest double to 1/3 lies slightly below it, so lo is the positive remainder, about
	// 1.85e-17.
	EXPECT_EQ(v.lo, 1.850371707708594e-17);
}

TEST(RealFunctions, ConstantsAndLiteralsKeepFullPrecision)
{
	ddouble_t pi = ksip_expression_interp_ddouble("pi", NULL);
	EXPECT_EQ(bits(pi.hi), 0x400921FB54442D18ull);
	EXPECT_EQ(bits(pi.lo), 0x3CA1A62633145C07ull);
	ddouble_t e = ksip_expression_interp_ddouble("e", NULL), ef = ksip_expression_interp_ddouble("e()", NULL);
	EXPECT_EQ(bits(e.hi), 0x4005BF0A8B145769ull);
	EXPECT_EQ(bits(e.lo), 0x3CA4D57EE2B1013Aull);
	EXPECT_EQ(e.hi, ef.hi);
	EXPECT_EQ(e.lo, ef.lo);
	ddouble_t tenth = ksip_expression_interp_ddouble("0.1", NULL);
	EXPECT_EQ(tenth.hi, 0.1);
	// The double 0.1 is slightly larger than a tenth, which makes the correction in lo negative.
	EXPECT_EQ(tenth.lo, -5.551115123125783e-18);
	ddouble_t half = ksip_expression_interp_ddouble("1;6", NULL);	// dozenal, folded in the real type
	EXPECT_EQ(half.hi, 1.5);
	EXPECT_EQ(half.lo, 0.);
}

TEST(RealFunctions, RowsOfTheTable)
{
	// Both parts must match exactly. The tie in nearbyint(2.5) goes to the even 2, 2^3^2 groups
	// from the right as 2^9 = 512, clamp limits to 0..1 and turns the NaN of 0/0 into 0, and an
	// empty expression counts as 0.
	struct { const char *expr; double hi, lo; } cases[] = {
		{"floor(2.5)", 2, 0}, {"ceil(2.5)", 3, 0}, {"trunc(-2.5)", -2, 0}, {"nearbyint(2.5)", 2, 0},
		{"abs(-2)", 2, 0}, {"sign(-3)", -1, 0}, {"sign(0)", 0, 0}, {"clamp(2)", 1, 0}, {"clamp(-1)", 0, 0},
		{"clamp(0/0)", 0, 0}, {"sqrt(4)", 2, 0}, {"min(1, 2)", 1, 0}, {"max(1, 2)", 2, 0}, {"pow(2, 10)", 1024, 0},
		{"copysign(3, -1)", -3, 0}, {"rangelimit(5, 0, 3)", 3, 0}, {"rangelimit(-5, 0, 3)", 0, 0},
		{"2+3*4", 14, 0}, {"2^3^2", 512, 0}, {"cos(0)", 1, 0}, {"exp(0)", 1, 0}, {"", 0, 0},
	};
	for (auto &c : cases) {
		const char *expr = c.expr;	// real mode appends the "_" of the rows itself
		ddouble_t v = ksip_expression_interp_ddouble(expr, NULL);
		EXPECT_EQ(v.hi, c.hi) << expr;
		EXPECT_EQ(v.lo, c.lo) << expr;
	}

	// sqrt to double-double precision: sqrt(2)^2 - 2 vanishes to about 1e-32
	ddouble_t r = ksip_expression_interp_ddouble("sqrt(2)*sqrt(2) - 2", NULL);
	// Plain doubles would leave about 4.4e-16 here.
	EXPECT_LT(fabs(r.hi), 1e-30);
	// 1 + 1e-20 - 1 survives only in double-double
	ddouble_t small = ksip_expression_interp_ddouble("1 + 1e-20 - 1", NULL);
	EXPECT_NEAR(small.hi, 1e-20, 1e-35);
}

// The transcendental rows carry the full double-double precision, which the
// double functions of the C library would lose after 16 digits
TEST(RealFunctions, TranscendentalRowsKeepDoubleDoublePrecision)
{
	// Pi halved part by part: halving only changes the exponent, so both parts stay exact.
	ddouble_t half_pi = {1.5707963267948966, 6.123233995736766e-17};
	// The tolerance is relative to want.hi. A tolerance of 0, as for erf(100), demands an exact
	// result.
	struct { const char *expr; ddouble_t want; double tolerance; } cases[] = {
		{"cos(pi)", {-1., 0.}, 1e-31},
		{"sin(pi/2)", {1., 0.}, 1e-31},
		{"sin(pi/6)", {0.5, 0.}, 1e-31},
		{"cos(pi/3)", {0.5, 0.}, 1e-31},
		{"asin(1)", half_pi, 1e-31},
		{"6*asin(0.5)", Q_PI, 1e-31},
		{"exp(1)", Q_E, 1e-31},
		{"exp(1/3)*exp(2/3)", Q_E, 1e-31},
		{"erf(100)", {1., 0.}, 0.},
		{"erf(0.5)", {0.5204998778130465, 1.900077467916287e-17}, 1e-30},
		{"sqrt(2)*sqrt(2)", {2., 0.}, 1e-31},
	};
	for (auto &c : cases) {
		ddouble_t v = ksip_expression_interp_ddouble(c.expr, NULL);
		// The difference is taken in double-double as well. Comparing the hi parts alone would
		// hide any error below about 1e-16.
		ddouble_t d = sub_qq(v, c.want);
		EXPECT_LE(fabs(d.hi), c.tolerance * fabs(c.want.hi)) << c.expr << " = {" << v.hi << ", " << v.lo << "}";
	}
}

// Two outcomes are kept apart: an expression that uses an unknown name or operator gives NaN in
// both parts, while a blank or incomplete one gives zero.
TEST(RealFunctions, FailuresGiveZeroOrNaN)
{
	// no real-type row for % (mod_) or log_, and no variables: these do not compile
	for (const char *expr : {"5 % 3", "log(2)", "x", "2*x"}) {
		ddouble_t v = ksip_expression_interp_ddouble(expr, NULL);
		EXPECT_TRUE(std::isnan(v.hi)) << expr;
		EXPECT_TRUE(std::isnan(v.lo)) << expr;
	}
	for (const char *expr : {"", "   ", "(", "1+"}) {
		ddouble_t v = ksip_expression_interp_ddouble(expr, NULL);
		EXPECT_EQ(v.hi, 0.) << expr;
		EXPECT_EQ(v.lo, 0.) << expr;
	}

	// The 7 is a marker: when the call returns 0, the caller's variable must keep its old value.
	ddouble_t untouched = {7., 0.};
	ksip_input_t no_real[] = {{"add_", NULL, "frrr"}};
	EXPECT_EQ(ksip_expression_interp_real(&untouched, "1+1", no_real, 1, NULL), 0);
	EXPECT_EQ(untouched.hi, 7.);
}

// Calls a row of the table on raw values, through a one-line listing.
static ddouble_t call_row(const char *name, ddouble_t a, ddouble_t b)
{
	// The table's own rows come first, followed by two slots for a and b. The slots point at this
	// function's parameters, so the compiled program may only run before call_row returns.
	ksip_input_t in[ksip_ddouble_table_count + 2];
	memcpy(in, ksip_ddouble_table, sizeof(ksip_ddouble_table));
	in[ksip_ddouble_table_count] = {"a", &a, "r"};
	in[ksip_ddouble_table_count + 1] = {"b", &b, "r"};
	char listing[64];
	// The same two-operand listing serves one-argument rows such as floor_, whose cases leave b at
	// zero. The fixed text takes 25 characters, so a name of up to 38 fits in the buffer.
	snprintf(listing, sizeof(listing), "r y = %s a b\nreturn_real y\n", name);
	ksip_t k = ksip_compile(listing, in, ksip_ddouble_table_count + 2, 1, NULL);
	// If the listing does not compile, NaN stays in both parts and fails the comparison of every
	// case that wants a number.
	ddouble_t out = {NAN, NAN};
	if (k.valid) {
		int go = 1;
		k.stop_flag = &go;
		ksip_execute_opcode(&k);
		// The result lives behind k.ret_r, so it is copied before k is freed.
		memcpy(&out, k.ret_r, sizeof(out));
	}
	free_ksip(&k);
	return out;
}

TEST(RealFunctions, EdgeCasesOnRawValues)
{
	// In these cases lo decides the result. {2, -1e-20} is just below 2, so its floor is 1, and
	// {1, -1e-20} is still inside the clamp range and passes unchanged. Where the hi parts tie in
	// min_ and max_, the lo parts are compared. copysign_ flips both parts together, since
	// flipping hi alone would change the magnitude.
	struct { const char *row; ddouble_t a, b; ddouble_t want; } cases[] = {
		{"floor_", {2., -1e-20}, {}, {1., 0.}},
		{"floor_", {2.5, 0.}, {}, {2., 0.}},
		{"trunc_", {3., -1e-20}, {}, {2., 0.}},		// rounding hi and lo apart gave 3
		{"nearbyint_", {2.5, 1e-20}, {}, {3., 0.}},	// ... and 2 here
		{"ceil_", {2., 1e-20}, {}, {3., 0.}},
		{"clamp_", {1., -1e-20}, {}, {1., -1e-20}},
		{"clamp_", {1., 0.}, {}, {1., 0.}},
		{"clamp_", {0., 1e-30}, {}, {0., 1e-30}},
		{"min_", {NAN, 0.}, {1., 0.}, {NAN, 0.}},	// a NaN first argument is returned
		{"max_", {NAN, 0.}, {1., 0.}, {1., 0.}},	// max returns the second
		{"min_", {1., 1e-20}, {1., 0.}, {1., 0.}},
		{"max_", {1., 1e-20}, {1., 0.}, {1., 1e-20}},
		{"copysign_", {2., 1e-20}, {-1., 0.}, {-2., -1e-20}},
		{"copysign_", {2., 1e-20}, {0., 0.}, {2., 1e-20}},
	};
	for (auto &c : cases) {
		ddouble_t v = call_row(c.row, c.a, c.b);
		// NaN compares unequal to itself, so these cases need isnan, and only hi is looked at.
		if (std::isnan(c.want.hi))
			EXPECT_TRUE(std::isnan(v.hi)) << c.row << " " << c.a.hi;
		else {
			EXPECT_EQ(v.hi, c.want.hi) << c.row << " " << c.a.hi << " " << c.a.lo;
			EXPECT_EQ(v.lo, c.want.lo) << c.row << " " << c.a.hi << " " << c.a.lo;
		}
	}
}

TEST(RealFunctions, ListingsMixTypes)
{
	ddouble_t x = {1., 1e-20};
	ksip_input_t in[ksip_ddouble_table_count + 1];
	memcpy(in, ksip_ddouble_table, sizeof(ksip_ddouble_table));
	in[ksip_ddouble_table_count] = {"x", &x, "pr"};
	// The integer n is converted to the real type for add_: {1, 1e-20} + 3 = {4, 1e-20}. The
	// comparison and the conversion to double only have to compile and run, since their results
	// are not read.
	ksip_t k = ksip_compile("i n = 3\nr y = add_ x n\ni c = cmpr y > x\nd back = y\nreturn_real y\n", in, ksip_ddouble_table_count + 1, 1, NULL);
	ASSERT_EQ(k.valid, 1);
	int go = 1;
	k.stop_flag = &go;
	EXPECT_EQ(ksip_execute_opcode(&k), 1);
	ddouble_t y;
	memcpy(&y, k.ret_r, sizeof(y));
	EXPECT_EQ(y.hi, 4.);
	EXPECT_EQ(y.lo, 1e-20);
	free_ksip(&k);
}
