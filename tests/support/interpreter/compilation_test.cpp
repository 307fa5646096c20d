#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include <string>
#include "support/interpreter/compilation.h"
#include "support/interpreter/execution.h"
#include "support/interpreter/decompilation.h"

// Compiles a listing, runs it once and keeps the log.
struct run_t {
	ksip_t k = {};
	// Stays without a buffer when nothing is logged, which is why text() falls back to an empty
	// string.
	buffer_t log = {};
	int code = 0;
	double value = NAN;

	// Executes even after a failed compile. The interpreter then refuses the program and stores
	// NaN in ret_d, so value is NaN for a rejected listing whether or not ret_d exists.
	run_t(const char *listing, const ksip_input_t *in = NULL, int n = 0, int ret_count = 1)
	{
		k = ksip_compile(listing, in, n, ret_count, &log);
		int go = 1;
		k.stop_flag = &go;
		code = ksip_execute_opcode(&k);
		value = k.ret_d ? k.ret_d[0] : NAN;
	}
	~run_t()
	{
		free_ksip(&k);
		free_buf(&log);
	}
	const char *text() { return log.buf ? log.buf : ""; }
	std::string code_text()
	{
		buffer_t out = {};
		ksip_decompile(&out, &k);
		std::string s = out.buf ? out.buf : "";
		free_buf(&out);
		return s;
	}
};

TEST(Compilation, LoopExample)
{
	// n is incremented before the comparison, so the body runs for n = 1 to 10 and x reaches 10 *
	// 0.5 = 5.
	run_t r("d x = 0\n"
		"i n = 0\n"
		"loop:\n"
		"x = add x 0.5\n"
		"inc1 n\n"
		"i c = cmpi n < 10\n"
		"if c goto loop\n"
		"return x\n");
	ASSERT_EQ(r.k.valid, 1) << r.text();
	EXPECT_EQ(r.code, 1);
	EXPECT_EQ(r.value, 5.);
	std::string code = r.code_text();
	EXPECT_NE(code.find("op_jmp_cond"), std::string::npos) << code;
	// A nop_ name marks a jump that was never given its target; the interpreter stops on
	// nop_jmp_cond as an invalid opcode.
	EXPECT_EQ(code.find("nop_"), std::string::npos) << code;
	EXPECT_NE(code.find("op_cmp_ii_lt"), std::string::npos) << code;
}

TEST(Compilation, ForwardJumpIsPatched)
{
	run_t r("i one = 1\n"
		"d x = 1\n"
		"if one goto skip\n"
		"x = 2\n"
		"skip:\n"
		"return x\n");
	ASSERT_EQ(r.k.valid, 1) << r.text();
	// The jump passes over x = 2, so 1 survives.
	EXPECT_EQ(r.value, 1.);
	EXPECT_EQ(r.code_text().find("nop_jmp_cond"), std::string::npos);

	run_t u("i one = 1\nif one goto nowhere\nreturn 1\n");
	EXPECT_EQ(u.k.valid, 0);
	EXPECT_NE(strstr(u.text(), "There are 1 unresolved forward jumps\n"), nullptr) << u.text();
}

TEST(Compilation, ValuesOfSmallListings)
{
	double xd = 2.5;
	int64 xi = 7;
	ksip_input_t in[] = {
		{"xd", &xd, "d"}, {"xi", &xi, "i"},
		{"sin", (void *) (double (*)(double)) sin, "fdd"},
		{"fmax", (void *) (double (*)(double, double)) fmax, "fddd"},
	};
	// Some results are easy to misread. Storing into an i variable truncates, so sqrt 99 = 9.95
	// gives 9. 1;6 means 1 + 6/12. Text after a label's colon is ignored, so y = 7 never happens,
	// and an assignment with nothing on its right leaves the variable as it was. set0 xd and inc1
	// xi change only the program's copy: a later case still gets 2 * 2.5 = 5 from xd.
	struct { const char *listing; double want; } cases[] = {
		{"d y = sin xi\nreturn y\n", sin(7.)},
		{"i k = sqrt 2\nreturn k\n", 1.},
		{"i k = sqrt 99\nreturn k\n", 9.},
		{"d y = fmax xd 4\nreturn y\n", 4.},
		{"d y = 2*pi\nreturn y\n", 2. * M_PI},
		{"d y = 1;6\nreturn y\n", 1.5},
		{"i q = divi 7 0\nreturn q\n", 0.},
		{"i q = modi -7 2\nreturn q\n", -1.},
		{"d y = cmp xd >= 2.5\nreturn y\n", 1.},
		{"return 1\nreturn 2\n", 2.},
		{"d y = 3\ny =\nreturn y\n", 3.},
		{"d d = 4\nreturn d\n", 4.},
		{"d y = 1\ny = aad y y y\nreturn y\n", 3.},
		{"set0 xd\nreturn xd\n", 0.},
		{"inc1 xi\nreturn xi\n", 8.},
		{"d y = 0\nexpr y = 2*xd + sin(0)\nreturn y\n", 5.},
		{"i c = 0\nexpr c = xi > 3\nreturn c\n", 1.},
		{"d y = 1\nhere: y = 7\nreturn y\n", 1.},
		{"anything else is ignored\n\n\nreturn 9", 9.},
		{"d y = 5\r\nreturn y\r\n", 5.},
	};
	for (auto &c : cases) {
		run_t r(c.listing, in, 4);
		EXPECT_EQ(r.k.valid, 1) << c.listing << r.text();
		EXPECT_EQ(r.value, c.want) << c.listing << r.text();
	}
}

TEST(Compilation, IntegerArgumentGoesThroughRegisterTwo)
{
	int64 x = 3;
	ksip_input_t in[] = {{"x", &x, "i"}, {"sin", (void *) (double (*)(double)) sin, "fdd"}};
	run_t r("d y = sin x\nreturn y\n", in, 2);
	ASSERT_EQ(r.k.valid, 1) << r.text();
	// rd2 is slot 2; x is the first integer input after ri0..ri7 (slot 8), y the double after rd0..rd7 (slot 8),
	// and sin's pointer slot 0
	EXPECT_EQ(r.code_text(),
		"op_cvt_i_d\t     2\t     8\t\n"
		"op_func1_dd\t     8\t     0\t     2\t\n"
		"op_ret_d\t     8\t\n"
		"op_end\t\n");
}

TEST(Compilation, OutsideVariableLoadsOncePerRun)
{
	double x = 1.;
	// The type pd makes x an outside variable that is read through its pointer when the program
	// runs, where a plain d is taken at compile time.
	ksip_input_t in[] = {{"x", &x, "pd"}};
	ksip_t k = ksip_compile("d y = add x x\nx = 10\nreturn y\n", in, 1, 1, NULL);
	ASSERT_EQ(k.valid, 1);
	buffer_t out = {};
	ksip_decompile(&out, &k);
	std::string code = out.buf;
	// Position 0 means the load opens the program. The search from 1 then proves that using x
	// twice adds no second load.
	EXPECT_EQ(code.find("op_load_d"), 0u) << code;
	EXPECT_EQ(code.find("op_load_d", 1), std::string::npos) << code;
	int go = 1;
	k.stop_flag = &go;
	// The second run must see the new x without recompiling: 4 + 4 = 8.
	for (double v : {1., 4.}) {
		x = v;
		ksip_execute_opcode(&k);
		EXPECT_EQ(k.ret_d[0], 2. * v);
		EXPECT_EQ(x, v) << "assigning to the copy leaves the outside variable alone";
	}
	free_ksip(&k);
	free_buf(&out);
}

TEST(Compilation, ErrorsAreReportedWithTheLine)
{
	int64 n = 0;
	// fxyz and p are deliberately unsupported types, there to trigger their own messages.
	ksip_input_t in[] = {{"n", &n, "i"}, {"f", (void *) (double (*)(double)) sin, "fdd"}, {"g", (void *) sin, "fxyz"},
		{"p", &n, "p"}};
	// Line numbers in messages count from 0. Messages are matched as substrings, so some entries
	// stop before the quoted line.
	struct { const char *listing; const char *message; } cases[] = {
		{"x = 5\nreturn x\n", "Undeclared variable 'x' used in line 0: 'x = 5'\n"},
		{"d y = 2*x\nreturn y\n", "Invalid expression '2*x'\n"},
		{"d y = q\nreturn y\n", "Symbol 'q' unknown\n"},
		{"d y = 1\n", "The 'return' command is missing or invalid\n"},
		{"d y = zz 1\nreturn y", "Unidentified 'zz' in line 0: 'd y = zz 1'\n"},
		{"d y = add 1\nreturn y\n", "Argument missing (2 arguments expected) in line 0: 'd y = add 1'\n"},
		{"d y = add 1 w\nreturn y\n", "Argument 'w' unidentified in line 0: 'd y = add 1 w'\n"},
		{"i c = cmp 1 <> 2\nreturn c\n", "Comparator invalid in line 0: 'i c = cmp 1 <> 2'\n"},
		{"i c = cmp 1 <\nreturn c\n", "Argument missing (2 arguments expected) in line 0"},
		{"d y = 1\nif y goto l\nreturn y\n", "Not an integer variable 'y' in line 1: 'if y goto l'\n"},
		{"if m goto l\nreturn 1\n", "Variable 'm' not found in line 0: 'if m goto l'\n"},
		{"if n l\nreturn 1\n", "Incorrect 'if <integer variable> goto <loc>' command in line 0: 'if n l'\n"},
		{"d l = 1\nif n goto l\nreturn 1\n", "Not a location 'l' in line 1: 'if n goto l'\n"},
		{"set0 w\nreturn 1\n", "Value not found for command 'set0' in line 0: 'set0 w'\n"},
		{"inc1 f\nreturn 1\n", "Command 'inc1' can't use type 'fdd' in line 0: 'inc1 f'\n"},
		{"f = 1\nreturn 1\n", "Assignment to variable 'f' of invalid type 'fdd' used in line 0: 'f = 1'\n"},
		{"d y = g 1\nreturn y\n", "Function type 'fxyz' not implemented in line 0: 'd y = g 1'\n"},
		{"r y = 1\nreturn y\n", "Real-type variable declaration without valid functions (ksip_real_functions_t) provided in ksip_compile()'s inputs\n"},
		{"expr y 2\nreturn 1\n", "Malformed expression in line 0: 'expr y 2'\n"},
		{"d y = 0\nexpr y = (\nreturn y\n", "The above error comes from the expression in line 1: 'expr y = ('\n"},
		// a function or a location used as a value has no conversion: it must fail, not end the run early
		{"return f\n", "'f' of type 'fdd' can't be used as a value in line 0: 'return f'\n"},
		{"d y = add f 1\nreturn y\n", "'f' of type 'fdd' can't be used as a value in line 0"},
		{"d y = p\nreturn y\n", "Unidentified 'p' in line 0"},
		{"l:\nreturn l\n", "'l' of type 'l' can't be used as a value in line 1"},
	};
	for (auto &c : cases) {
		run_t r(c.listing, in, 4);
		EXPECT_EQ(r.k.valid, 0) << c.listing;
		EXPECT_TRUE(std::isnan(r.value)) << c.listing;
		EXPECT_NE(strstr(r.text(), c.message), nullptr) << c.listing << "\nlogged: " << r.text();
		// A failed compile still leaves an op array here, unlike ksip_expression_compile on text
		// it can't convert.
		ASSERT_NE(r.k.op, nullptr) << c.listing;
	}
}

TEST(Compilation, OperandsPastSixteenBitsFail)
{
	// 40,000 distinct constants cannot all have an int16 slot
	std::string listing = "d y = 0\n";
	// An int16 index ends at 32,767, and every value from 0 to 39,999 would need its own slot.
	for (int i = 0; i < 40000; i++)
		listing += "y = add y " + std::to_string(i) + "\n";
	listing += "return y\n";
	run_t r(listing.c_str());
	EXPECT_EQ(r.k.valid, 0);
	EXPECT_NE(strstr(r.text(), "for 16-bit operands"), nullptr) << r.text();

	// a backward jump over more than 32,767 words
	std::string far = "d y = 0\ni c = 0\ntop:\n";
	// An add takes 4 words (opcode, destination, two operands), so 9000 of them put 36,000 words
	// between jump and label. The constant 1 is the same throughout, which keeps the slot limit
	// out of this test.
	for (int i = 0; i < 9000; i++)
		far += "y = add y 1\n";
	far += "if c goto top\nreturn y\n";
	run_t j(far.c_str());
	EXPECT_EQ(j.k.valid, 0);
	EXPECT_NE(strstr(j.text(), "doesn't fit in 16 bits"), nullptr) << j.text();

	// and a forward one
	std::string fwd = "d y = 0\ni c = 0\nif c goto end\n";
	for (int i = 0; i < 9000; i++)
		fwd += "y = add y 1\n";
	fwd += "end:\nreturn y\n";
	run_t f(fwd.c_str());
	EXPECT_EQ(f.k.valid, 0);
	EXPECT_NE(strstr(f.text(), "doesn't fit in 16 bits"), nullptr) << f.text();

	// just inside the range runs
	std::string ok = "d y = 0\ni c = 0\nif c goto end\n";
	// 8000 * 4 = 32,000 words still fit. c is 0, so the jump isn't taken and all the additions
	// run.
	for (int i = 0; i < 8000; i++)
		ok += "y = add y 1\n";
	ok += "end:\nreturn y\n";
	run_t o(ok.c_str());
	EXPECT_EQ(o.k.valid, 1) << o.text();
	EXPECT_EQ(o.value, 8000.);
}

TEST(Compilation, ReturnCountsAndRegisters)
{
	ksip_t k = ksip_compile("return 1 2 3\n", NULL, 0, 3, NULL);
	ASSERT_EQ(k.valid, 1);
	int go = 1;
	k.stop_flag = &go;
	ksip_execute_opcode(&k);
	EXPECT_EQ(k.ret_d[0], 1.);
	EXPECT_EQ(k.ret_d[1], 2.);
	EXPECT_EQ(k.ret_d[2], 3.);
	free_ksip(&k);

	buffer_t log = {};
	// Five results are requested from a listing that returns one. free_ksip is called on failed
	// programs too.
	k = ksip_compile("return 1\n", NULL, 0, 5, &log);
	EXPECT_EQ(k.valid, 0);
	EXPECT_NE(log.buf, nullptr);
	free_ksip(&k);
	free_buf(&log);

	k = ksip_compile(NULL, NULL, 0, 1, NULL);
	EXPECT_EQ(k.valid, 0);
	free_ksip(&k);
}
