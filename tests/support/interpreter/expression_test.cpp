/*
 * Checks the path from typed text to number: an expression becomes a listing, the listing is
 * compiled, and the program is run. The tests cover values, log messages, the exact listing text,
 * use from several threads, foreign locales and oversized or malformed input. Text that can't be
 * evaluated gives NaN, with the reason in the log if one was passed. One shared table of
 * expressions serves both the plain and the threaded test, so a case added there runs in both.
 */
#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include <clocale>
#include <string>
#include <thread>
#include <vector>
#include "support/interpreter/expression.h"
#include "support/interpreter/expression_to_listing.h"
#include "support/interpreter/compilation.h"
#include "support/interpreter/execution.h"
#include "support/interpreter/real_functions.h"

static const double nan_ = NAN;

// One expression with its expected value. A computed NaN such as 0/0 looks the same as rejected
// text here; the message test is what tells why a text was refused.
struct value_case_t {
	const char *expr;
	double want;	// NaN means the text must fail
};

// Expressions as a user types them or an archive line carries them
static const value_case_t value_cases[] = {
	// precedence and grouping
	{"2+3*4", 14}, {"2^3^2", 512}, {"-2^2", -4}, {"(2+3)*4", 20}, {"8/4/2", 1}, {"10-4-3", 3},
	{"-x^2", nan_}, {"2*-3", -6}, {"3--2", 5}, {"2^-1", 0.5}, {"2^ -1", 0}, {"2^+3", 8}, {"+5", 5}, {"--1", 1}, {"-+-2", 2}, {"2*--3", 6}, {"-2*-3", 6},
	{"((7))", 7}, {"7 % 4", 3}, {"-7 % 4", -3},
	// implied multiplication
	{"2(3+4)", 14}, {"2 (3+4)", 14}, {"2 3", 6}, {"2pi", 6.283185307179586}, {"(2)(3)", 6}, {"sqrt(4)3", 6},
	// numbers
	{"1;6", 1.5}, {"1;6;3", 1.5208333333333333}, {"1e3", 1000}, {"0x10", 16}, {"inf", INFINITY}, {".5", 0.5},
	{"1; 6", nan_}, {"1;", nan_}, {"nan", nan_}, {"440", 440},
	// comparisons
	{"3>2", 1}, {"3<2", 0}, {"1==1", 1}, {"2!=2", 0}, {"2<=2", 1}, {"1>=2", 0}, {"1=1", nan_}, {"1<-2", nan_},
	// functions of the table, each once
	{"abs(-3)", 3}, {"acos(1)", 0}, {"asin(0)", 0}, {"atan(0)", 0}, {"atan2(1, 0)", M_PI / 2}, {"ceil(1.2)", 2},
	{"cos(0)", 1}, {"cosh(0)", 1}, {"exp(0)", 1}, {"floor(-1.5)", -2}, {"log(e)", 1}, {"log10(1000)", 3},
	{"log2(8)", 3}, {"pow(2, 10)", 1024}, {"copysign(3, -1)", -3}, {"sin(0)", 0}, {"sinh(0)", 0}, {"tan(0)", 0},
	{"tanh(0)", 0}, {"gaussian(0)", 1}, {"erf(0)", 0}, {"erfr(0)", 0.5}, {"erfinv(0)", 0},
	{"integral_erfr(100)", 100}, {"short_erf(0, 1)", 0}, {"sinc(0, 1)", 1}, {"lab_to_linear(1)", 1},
	{"linear_to_lab(1)", 1}, {"lab_invert(1)", 0}, {"lsrgb(1)", 1}, {"slrgb(1)", 1}, {"db_to_vol(20)", 10},
	{"vol_to_db(10)", 20}, {"nearbyint(2.5)", 2}, {"min(1, 2)", 1}, {"max(1, 2)", 2}, {"clamp(1.5)", 1},
	{"rangelimit(5, 0, 3)", 3}, {"rangewrap(5, 0, 3)", 2}, {"mix(1, 3, 0.5)", 2}, {"sign(-4)", -1},
	{"trunc(-2.7)", -2},
	// the listing's own operations, called like functions
	{"sqrt(16)", 4}, {"sq(3)", 9}, {"diff(2, 5)", 3}, {"mad(2, 3, 4)", 10},
	// NaN rules of the built-ins
	{"min(1, 0/0)", nan_}, {"min(0/0, 1)", 1}, {"clamp(0/0)", 0}, {"sign(-0)", 0}, {"1/0", INFINITY},
	{"0/0", nan_}, {"log(-1)", nan_}, {"rangewrap(inf, 0, 1)", nan_},
	// invalid text
	{"", nan_}, {"   ", nan_}, {"x", nan_}, {"2*x", nan_}, {"(", nan_}, {")", nan_}, {"(1", nan_}, {"1)", nan_},
	{"1+", nan_}, {"*2", nan_}, {"(1,2)", nan_}, {"1, 2", nan_}, {"f()", nan_}, {"atan2(1)", nan_}, {"()", nan_}, {"(+)", nan_}, {"1 @ 2", nan_}, {"\xc3\xa9", nan_},
	// a table function named without its brackets is not a number (it used to read as 0)
	{"sin", nan_}, {"2*log", nan_}, {"log+1", nan_}, {"rand01", nan_},
};

// Library functions may be an ulp or two off a round value; the interpreter adds no error of its own.
static bool same_value(double got, double want)
{
	// NaN and infinity are settled first, since NaN equals nothing and inf - inf is NaN, which
	// would fail the tolerance test below.
	if (std::isnan(want))
		return std::isnan(got);
	if (std::isinf(want))
		return got == want;
	// The tolerance is absolute up to 1 and relative above it: 4e-16 for a wanted 0.5, about
	// 4.1e-13 for 1024.
	return fabs(got - want) <= 4e-16 * fmax(1., fabs(want));
}

static void expect_value(const char *expr, double got, double want)
{
	EXPECT_TRUE(same_value(got, want)) << "'" << expr << "' gave " << got << ", not " << want;
}

TEST(Expression, ValuesAndFailures)
{
	// Spacing and argument order can matter in the table: 2^-1 is 0.5 but 2^ -1 is 0, 1;6 is 1.5
	// but 1; 6 fails, and min returns 1 when only its first argument is NaN but NaN when only its
	// second is. % keeps the dividend's sign, so -7 % 4 is -3. A comparison doesn't take a signed
	// right side: 1<-2 fails although 2*-3 works.
	for (auto &c : value_cases)
		expect_value(c.expr, ksip_expression_interp_double(c.expr, NULL), c.want);
}

TEST(Expression, Rand01IsARepeatableHash)
{
	double a = ksip_expression_interp_double("rand01(5)", NULL);
	// Only the whole part of the argument selects the value, so 5 and 5.9 agree.
	EXPECT_EQ(a, ksip_expression_interp_double("rand01(5.9)", NULL));
	EXPECT_EQ(a, ksip_builtin_rand01(5));
	EXPECT_NE(ksip_builtin_rand01(0), 0.);
	EXPECT_GE(a, 0.);
	EXPECT_LE(a, 1.);
	// rand01(0) is the hash of 0x3243F6A8, worked by hand
	uint32 n = 0x3243F6A8u;
	n ^= n >> 16; n *= 0x21F0AAADu; n ^= n >> 15; n *= 0x735A2D97u; n ^= n >> 15;
	// Dividing by 2^32 - 1 rather than 2^32 lets the largest hash reach exactly 1.
	EXPECT_EQ(ksip_builtin_rand01(0), n / 4294967295.);
}

TEST(Expression, SameValuesFromEightThreads)
{
	std::vector<std::thread> threads;
	// One counter per thread, each written only by its own thread, so no lock is needed. They are
	// read after the joins.
	std::vector<int> failures(8, 0);
	for (int t = 0; t < 8; t++)
		threads.emplace_back([t, &failures] {
			for (int round = 0; round < 3; round++)
				for (auto &c : value_cases) {
					double v = ksip_expression_interp_double(c.expr, NULL);
					failures[t] += !same_value(v, c.want);
				}
		});
	for (auto &th : threads)
		th.join();
	for (int t = 0; t < 8; t++)
		EXPECT_EQ(failures[t], 0) << "thread " << t;
}

TEST(Expression, MessagesGoToTheLog)
{
	struct { const char *expr; const char *message; } cases[] = {
		{"1)", "Unmatched ')' at position 1"},
		{"(1", "Unmatched '(' at position 0"},
		{"1 @ 2", "Character '@' (0x40) unidentified"},
		{"\xc3\xa9", "Character 0xffffffc3 unidentified"},
		{"(1,2)", "Bracket '(1,2)' doesn't reduce to one symbol"},
		{"1+", "Operator '+' is the final symbol."},
		{"1, 2", "3 symbols remain instead of the expected 1."},
		{"x", "Symbol 'x' unknown"},
		{"2*x", "Symbol 'x' unknown"},
		{"nan", "Invalid expression 'nan'"},
		{"foo(1)", "Unidentified 'foo' in line 0"},
		{"atan2(1)", "Argument missing (2 arguments expected) in line 0"},
		{"sin", "'sin' of type 'fdd' can't be used as a value"},
	};
	for (auto &c : cases) {
		buffer_t log = {};
		EXPECT_TRUE(std::isnan(ksip_expression_interp_double(c.expr, &log))) << c.expr;
		ASSERT_NE(log.buf, nullptr) << c.expr;
		EXPECT_NE(strstr(log.buf, c.message), nullptr) << c.expr << " logged: " << log.buf;
		free_buf(&log);
	}

	// Unlike the failures above, blank input gives NaN without writing a message.
	buffer_t log = {};
	EXPECT_TRUE(std::isnan(ksip_expression_interp_double("  ", &log)));
	EXPECT_EQ(log.len, 0u) << "a blank text fails silently";
	free_buf(&log);
}

static std::string listing_of(const char *expr, const char *suffix, const char *prefix, const char *result, int real)
{
	buffer_t out = {};
	expression_to_ksip_listing(&out, expr, suffix, prefix, result, real, NULL, 0);
	// A conversion that fails writes no listing, so the two comma cases in the table expect an
	// empty string.
	std::string s = out.buf ? out.buf : "";
	free_buf(&out);
	return s;
}

TEST(ExpressionListing, Golden)
{
	// The suffix is added to operation names (add_), the prefix to temporaries (exprd_v0). A
	// result name receives the last operation directly and replaces the return line, while real
	// switches to r variables, cmpr and return_real. Temporaries are reused: min(2*x, 3) + 1 needs
	// only v0, overwritten at every step. Comparisons go to an integer, i0.
	struct { const char *expr, *suffix, *prefix, *result; int real; const char *listing; } cases[] = {
		{"min(2*x, 3) + 1", "", "", NULL, 0, "d v0 = mul 2 x\nd v0 = min v0 3\nd v0 = add v0 1\nreturn v0\n"},
		{"min(2*x, 3) + 1", "", "exprd_", "y", 0, "d exprd_v0 = mul 2 x\nd exprd_v0 = min exprd_v0 3\ny = add exprd_v0 1\n"},
		{"x < 2", "", "", NULL, 0, "i i0 = cmp x < 2\nreturn i0\n"},
		{"x < 2", "", "exprd_", NULL, 0, "i exprd_i0 = cmp x < 2\nreturn exprd_i0\n"},
		{"2^-x", "", "", NULL, 0, "d v1 = sub 0 x\nd v0 = pow 2 v1\nreturn v0\n"},
		{"a+b", "_", "", NULL, 1, "r v0 = add_ a b\nreturn_real v0\n"},
		{"a<b", "_", "", NULL, 1, "i i0 = cmpr a < b\nreturn_real i0\n"},
		{"a+b+c+d", "", "", NULL, 0, "d v0 = add a b\nd v0 = add v0 c\nd v0 = add v0 d\nreturn v0\n"},
		{"((x))", "", "", NULL, 0, "return x\n"},
		{"f()", "", "", NULL, 0, "d v0 = f\nreturn v0\n"},
		{"f(x)", "", "", "y", 0, "y = f x\n"},
		{"x", "", "", "y", 0, "y = x\n"},
		{"2^3^2", "", "", NULL, 0, "d v0 = pow 3 2\nd v0 = pow 2 v0\nreturn v0\n"},
		{"-x^2", "", "", NULL, 0, "d v0 = pow x 2\nd v0 = sub 0 v0\nreturn v0\n"},
		{"a--b", "", "", NULL, 0, "d v0 = sub 0 b\nd v0 = sub a v0\nreturn v0\n"},
		{"2x", "", "", NULL, 0, "d v0 = mul 2 x\nreturn v0\n"},
		{"1;6;3", "", "", NULL, 0, "return 1+6/12+3/144\n"},
		{"1=1", "", "", NULL, 0, "d v0 = ?= 1 1\nreturn v0\n"},
		{"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaabbbbbbbb", "", "", NULL, 0,
			"d v0 = mul aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa bbbbbbbb\nreturn v0\n"},
		{"info", "", "", NULL, 0, "d v0 = mul inf o\nreturn v0\n"},
		{"(a,b)", "", "", NULL, 0, ""},
		{"a, b", "", "", NULL, 0, ""},
	};
	// The conversion doesn't check names or operators itself. 1=1 still yields a listing, with ?=
	// as its command, and the compiler is what rejects it. 2^3^2 shows the right-to-left order:
	// 3^2 = 9 first, then 2^9 = 512.
	for (auto &c : cases)
		EXPECT_EQ(listing_of(c.expr, c.suffix, c.prefix, c.result, c.real), c.listing) << c.expr;
}

// Typed text from outside: every hostile form must give a value or NaN, never crash or hang.
TEST(Expression, HostileTextsAreBounded)
{
	// texts[2] and texts[4] are checked by index at the end of this test, so add new entries after
	// them.
	std::vector<std::string> texts = {
		std::string(100000, '('), std::string(100000, ')'), std::string(50000, '-') + "1",
		"1" + std::string(40000, '+'), std::string(20000, '(') + "1" + std::string(20000, ')'),
		"1;" + std::string(5000, '1'), "1;2;3;4;5;6;7;8;9;10;11;12;13;14;15;16;17;18;19;20;21;22;23",
		std::string(300, 'a'), "sin(" + std::string(3000, '9') + ")", "1e999999999", "0x" + std::string(500, 'f'),
		"nan(123)", "-nan", "inf-inf", "pow(", "pow(,)", "pow(1,)", "f(,)", ",", ";", "1;;2", "^", "2^^3", "<>", "!",
		"1<<<<2", "a.b.c", "_x", "1_2", "e", "pi", "pie", "\t\n\r\v\f", "1\n2", "min(min(min(min(1,2),3),4),5)",
		"2^-^3", "2^--3", "((((((((((1))))))))))+((((((((((2))))))))))", "sin(cos(tan(sin(cos(1)))))",
		std::string("1\0002", 3), "\xff\xfe", "\x7f", "rand01(-1e300)", "rand01(nan)", "sinc(1,0)", "erfinv(2)",
	};
	// 40,000 distinct literals: more constants than 16-bit operands can address
	std::string many;
	// The trailing + of the last round needs an operand, which the 0 added below supplies.
	for (int i = 0; i < 40000; i++)
		many += std::to_string(i) + "+";
	many += "0";
	texts.push_back(many);
	// a long chain of the same literal stays within range and sums exactly
	std::string chain;
	for (int i = 0; i < 30000; i++)
		chain += "1+";
	chain += "1";

	for (auto &t : texts) {
		double v = ksip_expression_interp_double(t.c_str(), NULL);
		(void) v;	// only that it returns
	}
	EXPECT_TRUE(std::isnan(ksip_expression_interp_double(many.c_str(), NULL)));
	// 30,000 ones from the loop plus the final one.
	EXPECT_EQ(ksip_expression_interp_double(chain.c_str(), NULL), 30001.);
	// 20,000 nested brackets around 1 must unwrap to 1 rather than hit a depth limit.
	EXPECT_EQ(ksip_expression_interp_double(texts[4].c_str(), NULL), 1.);
	EXPECT_EQ(ksip_expression_interp_double(texts[2].c_str(), NULL), 1.) << "an even number of minus signs";
}

TEST(Expression, LongLiteralIsReadWhole)
{
	// 33 digits: a word cut after 30 characters would read 1000 times too small
	const char *text = "123456789012345678901234567890123";
	EXPECT_EQ(ksip_expression_interp_double(text, NULL), 123456789012345678901234567890123.);
	// The significant digits come after more than 30 characters, so a shortened word would read as
	// 0.
	EXPECT_EQ(ksip_expression_interp_double("0.000000000000000000000000000000000125", NULL), 1.25e-34);
}

TEST(Expression, IndependentOfTheProcessLocale)
{
	// The same locale is spelled differently from system to system, so both forms are tried.
	// setlocale returns NULL for one that isn't installed.
	const char *names[] = {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8", "ru_RU.UTF-8"};
	const char *found = NULL;
	for (const char *n : names)
		if (setlocale(LC_NUMERIC, n)) {
			found = n;
			break;
		}
	if (found == NULL)
		GTEST_SKIP() << "no locale with a decimal comma is installed";
	EXPECT_EQ(ksip_expression_interp_double("1.5", NULL), 1.5) << found;
	EXPECT_EQ(ksip_expression_interp_double("1;6", NULL), 1.5) << found;
	EXPECT_EQ(ksip_expression_interp_double("2*1.5", NULL), 3.) << found;
	ddouble_t tenth = ksip_expression_interp_ddouble("0.1", NULL);
	EXPECT_EQ(tenth.hi, 0.1) << found;
	// The double 0.1 is slightly above one tenth, so the low part is negative. A parser that
	// stopped at the decimal point would give 0 for both parts.
	EXPECT_EQ(tenth.lo, -5.551115123125783e-18) << found;
	// The locale belongs to the whole process, so a decimal comma left in place would reach the
	// tests that run later.
	setlocale(LC_NUMERIC, "C");
}

TEST(Expression, CompiledForRepeatedRuns)
{
	double x = 0.;
	// x is passed by pointer as pd, so each run reads its current value and one compiled program
	// serves the whole loop.
	ksip_input_t in[] = {{"x", &x, "pd"}, {"sin", (void *) (double (*)(double)) sin, "fdd"}};
	ksip_t k;
	ksip_expression_compile(&k, "2*x + sin(0)", in, 2, 0, NULL);
	ASSERT_EQ(k.valid, 1);
	int go = 1;
	k.stop_flag = &go;
	for (double v : {1., 2.5, -3.}) {
		x = v;
		EXPECT_EQ(ksip_execute_opcode(&k), 1);
		EXPECT_EQ(k.ret_d[0], 2. * v);
	}
	free_ksip(&k);

	// The bracket error ends the work before anything is compiled, so op stays null. Running and
	// freeing such a program must still be possible.
	ksip_expression_compile(&k, "(", in, 2, 0, NULL);
	EXPECT_EQ(k.valid, 0);
	EXPECT_EQ(k.op, nullptr);
	EXPECT_EQ(ksip_execute_opcode(&k), -1);
	free_ksip(&k);
}

TEST(Expression, PlainNumbersMatchTheCompiledPath)
{
	// A bare number must give exactly the same double as the same text compiled in a return line,
	// so the comparison has no tolerance. The list includes values that overflow (1e999), the
	// smallest subnormal (4.9e-324) and a hexadecimal fraction (0x1p-3 = 0.125).
	for (const char *text : {"440", " 1e3 ", "0x10", ".5", "1e999", "007", "1.5e-300", "0x1p-3", "4.9e-324", "12345678901234567890"}) {
		std::string listing = std::string("return ") + text + "\n";
		ksip_t k = ksip_compile(listing.c_str(), NULL, 0, 1, NULL);
		ASSERT_EQ(k.valid, 1) << text;
		int go = 1;
		k.stop_flag = &go;
		ksip_execute_opcode(&k);
		EXPECT_EQ(ksip_expression_interp_double(text, NULL), k.ret_d[0]) << text;
		free_ksip(&k);
	}
	// The leading minus becomes a subtraction from 0, and 0 - 0 is +0. An equality test couldn't
	// show this, since -0 equals 0.
	EXPECT_FALSE(std::signbit(ksip_expression_interp_double("-0", NULL))) << "-0 reads as 0 - 0";
}
