#include <gtest/gtest.h>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>
#include "support/interpreter/execution.h"
#include "support/interpreter/decompilation.h"
#include "support/interpreter/compilation.h"

// A hand-built program over small variable arrays, for testing single opcodes.
struct hand_program_t {
	std::vector<int16> op;
	double vd[8] = {};
	int64 vi[8] = {};
	// Starts at 0, so a run that stores nothing can be told from one that does.
	double ret[1] = {};
	int go = 1;
	ksip_t k = {};

	// Appends op_end, so call it once per program. k only borrows the member arrays here and must
	// not go to free_ksip.
	int run()
	{
		op.push_back(op_end);
		k.op = op.data();
		k.vd = vd;
		k.vi = vi;
		k.ret_d = ret;
		k.ret_count = 1;
		k.valid = 1;
		k.stop_flag = &go;
		return ksip_execute_opcode(&k);
	}
};

TEST(Execution, OpcodeNumbering)
{
	// An opcode is its length in words times 1024 plus an index from 1: op_ret_d is 2 * 1024 + 1 =
	// 2049, for the opcode and one operand. Inserting an opcode in a group shifts those after it
	// and breaks these values.
	struct { int opcode; int value; const char *name; } cases[] = {
		{op_end, 1025, "op_end"},
		{op_ret_d, 2049, "op_ret_d"},
		{op_inc1_i, 2056, "op_inc1_i"},
		{op_ret_dd, 3073, "op_ret_dd"},
		{op_jmp_cond, 3089, "op_jmp_cond"},
		{op_func0_r, 3092, "op_func0_r"},
		{op_ret_ddd, 4097, "op_ret_ddd"},
		{op_mod_ii, 4107, "op_mod_ii"},
		{op_mod_dd, 4108, "op_mod_dd"},
		{op_cmp_dd_eq, 4114, "op_cmp_dd_eq"},
		{op_cmp_rr_ge, 4131, "op_cmp_rr_ge"},
		{op_func1_rr, 4135, "op_func1_rr"},
		{op_ret_dddd, 5121, "op_ret_dddd"},
		{op_func2_rrr, 5128, "op_func2_rrr"},
		{op_func3_dddd, 6145, "op_func3_dddd"},
		{op_func3_rrrr, 6147, "op_func3_rrrr"},
		{op_1word_ops, 1024, "op_1word_ops"},
		{op_8word_ops, 8192, "op_8word_ops"},
	};
	for (auto &c : cases) {
		EXPECT_EQ(c.opcode, c.value) << c.name;
		EXPECT_STREQ(ksip_get_op_name(c.value), c.name) << c.value;
	}
	// Several of these sit one past the last opcode of a group, such as 2057 after op_inc1_i at
	// 2056.
	for (int bad : {0, 5, 1023, 1026, 2057, 3093, 4136, 5129, 6148, 7169, 9216, -1})
		EXPECT_STREQ(ksip_get_op_name(bad), "Unknown op") << bad;
}

TEST(Execution, InvalidProgramGivesNaN)
{
	double ret = 5.;
	ksip_t k = {};
	k.ret_d = &ret;
	EXPECT_EQ(ksip_execute_opcode(&k), -1);
	EXPECT_TRUE(std::isnan(ret));

	ksip_t empty = {};
	EXPECT_EQ(ksip_execute_opcode(&empty), -1);	// no ret_d: nothing written
}

TEST(Execution, StopFlagZeroRunsNothing)
{
	hand_program_t p;
	p.vd[1] = 3.;
	p.op = {op_ret_d, 1};
	p.go = 0;
	EXPECT_EQ(p.run(), 0);
	EXPECT_EQ(p.ret[0], 0.);
}

TEST(Execution, InvalidOpcodeStops)
{
	// A group marker, an unpatched jump and a number past the 4-word group: none of them can be
	// executed.
	for (int16 bad : {(int16) 0, (int16) op_3word_ops, (int16) nop_jmp_cond, (int16) 4136}) {
		hand_program_t p;
		p.op = {bad, 0, 0};
		EXPECT_EQ(p.run(), -2) << bad;
	}
}

TEST(Execution, IntegerArithmeticIsDefinedEverywhere)
{
	// These wrapped or zero results are the interpreter's own rules. In plain C++ signed overflow,
	// division by 0 and INT64_MIN / -1 are undefined, so the operations can't be written as bare
	// operators.
	struct { int opcode; int64 a, b, want; const char *what; } cases[] = {
		{op_div_ii, 7, 2, 3, "7 / 2"},
		{op_div_ii, -7, 2, -3, "-7 / 2 truncates toward zero"},
		{op_mod_ii, -7, 2, -1, "remainder takes the dividend's sign"},
		{op_div_ii, 5, 0, 0, "division by 0"},
		{op_mod_ii, 5, 0, 0, "remainder by 0"},
		{op_div_ii, INT64_MIN, -1, INT64_MIN, "INT64_MIN / -1 wraps"},
		{op_mod_ii, INT64_MIN, -1, 0, "INT64_MIN % -1"},
		{op_add_ii, INT64_MAX, 1, INT64_MIN, "addition wraps"},
		{op_sub_ii, INT64_MIN, 1, INT64_MAX, "subtraction wraps"},
		{op_mul_ii, INT64_MAX, 2, -2, "multiplication wraps"},
		{op_and_ii, 12, 10, 8, "and"},
		{op_or_ii, 12, 10, 14, "or"},
	};
	for (auto &c : cases) {
		hand_program_t p;
		p.vi[1] = c.a;
		p.vi[2] = c.b;
		p.op = {(int16) c.opcode, 0, 1, 2};
		EXPECT_EQ(p.run(), 1) << c.what;
		EXPECT_EQ(p.vi[0], c.want) << c.what;
	}

	hand_program_t p;
	p.vi[0] = INT64_MAX;
	p.op = {op_inc1_i, 0};
	p.run();
	EXPECT_EQ(p.vi[0], INT64_MIN);
}

TEST(Execution, DoubleToIntegerConversion)
{
	// Values are truncated toward zero, and whatever doesn't fit becomes INT64_MIN. The last case
	// is 2^63 - 1024, the largest double that still fits.
	struct { double v; int64 want; } cases[] = {
		{-2.7, -2}, {2.7, 2}, {-0.5, 0}, {NAN, INT64_MIN}, {INFINITY, INT64_MIN}, {-INFINITY, INT64_MIN},
		{1e300, INT64_MIN}, {9223372036854775808.0, INT64_MIN}, {-9223372036854775808.0, INT64_MIN},
		{9223372036854774784.0, 9223372036854774784LL},
	};
	for (auto &c : cases) {
		hand_program_t p;
		p.vd[1] = c.v;
		p.op = {op_cvt_d_i, 0, 1};
		p.run();
		EXPECT_EQ(p.vi[0], c.want) << c.v;
	}
}

TEST(Execution, DoubleComparisonsWithNaN)
{
	// With a NaN operand lt, le and eq give 1 and ne gives 0, the reverse of the C++ operators,
	// while gt and ge give 0 as in C++.
	struct { int opcode; double a, b; int64 want; } cases[] = {
		{op_cmp_dd_lt, NAN, 1., 1}, {op_cmp_dd_gt, NAN, 1., 0}, {op_cmp_dd_eq, NAN, NAN, 1},
		{op_cmp_dd_ne, NAN, NAN, 0}, {op_cmp_dd_le, 1., NAN, 1}, {op_cmp_dd_ge, 1., NAN, 0},
		{op_cmp_dd_lt, 1., 2., 1}, {op_cmp_dd_ge, 1., 2., 0}, {op_cmp_dd_eq, 2., 2., 1}, {op_cmp_dd_ne, 1., 2., 1},
	};
	for (auto &c : cases) {
		hand_program_t p;
		p.vd[1] = c.a;
		p.vd[2] = c.b;
		p.op = {(int16) c.opcode, 0, 1, 2};
		p.run();
		EXPECT_EQ(p.vi[0], c.want) << ksip_get_op_name(c.opcode) << " " << c.a << " " << c.b;
	}
}

TEST(Execution, DoubleOperations)
{
	// The operand order matters in op_diff_dd, which is b - a: 5 - 2 = 3. op_adm_ddd adds first:
	// (1 + 2) * 4 = 12.
	struct { int opcode; double a, b, c, want; } cases[] = {
		{op_mod_dd, 5., 0., 0., NAN}, {op_mod_dd, 7.5, 2., 0., 1.5}, {op_diff_dd, 2., 5., 0., 3.},
		{op_sqadd_dd, 3., 4., 0., 25.}, {op_sqsub_dd, 3., 4., 0., -7.}, {op_div_dd, 1., 0., 0., INFINITY},
		{op_aad_ddd, 1., 2., 3., 6.}, {op_mmul_ddd, 2., 3., 4., 24.}, {op_adm_ddd, 1., 2., 4., 12.},
		// not fused: 0.1*10 rounds to 1 before -1 is added, giving 0 rather than the fma's 5.55e-17
		{op_mad_ddd, 0.1, 10., -1., 0.},
	};
	for (auto &c : cases) {
		hand_program_t p;
		p.vd[1] = c.a;
		p.vd[2] = c.b;
		p.vd[3] = c.c;
		// The length in the high bits decides whether a third operand follows. A surplus word
		// after a 4-word opcode would be executed as the next opcode.
		if ((c.opcode >> 10) == 5)
			p.op = {(int16) c.opcode, 0, 1, 2, 3};
		else
			p.op = {(int16) c.opcode, 0, 1, 2};
		p.run();
		if (std::isnan(c.want))
			EXPECT_TRUE(std::isnan(p.vd[0])) << ksip_get_op_name(c.opcode);
		else
			EXPECT_EQ(p.vd[0], c.want) << ksip_get_op_name(c.opcode);
	}
}

TEST(Execution, ZeroJumpLoopsUntilStopped)
{
	hand_program_t p;
	// A jump of 0 comes back to itself, so only the stop flag can end this run.
	p.op = {op_jmp, 0};
	std::thread stopper([&] {
		std::this_thread::sleep_for(std::chrono::milliseconds(20));
		// The interpreter reads the flag from another thread during this write, so it has to be
		// atomic.
		std::atomic_ref<int>(p.go).store(0);
	});
	EXPECT_EQ(p.run(), 0);
	stopper.join();
}

TEST(Execution, LastReturnWins)
{
	hand_program_t p;
	p.vd[1] = 1.;
	p.vd[2] = 2.;
	// op_ret_d stores its value and execution goes on; op_end is what finishes the run.
	p.op = {op_ret_d, 1, op_ret_d, 2};
	EXPECT_EQ(p.run(), 1);
	EXPECT_EQ(p.ret[0], 2.);
}

TEST(Decompilation, ReturnOfAnInput)
{
	double x = 3.;
	ksip_input_t in[] = {{"x", &x, "d"}};
	ksip_t k = ksip_compile("return x\n", in, 1, 1, NULL);
	ASSERT_EQ(k.valid, 1);
	buffer_t out = {};
	bufprintf(&out, "old text that must go");
	ksip_decompile(&out, &k);
	// x comes after the 8 double registers rd0..rd7, so its slot is 8
	EXPECT_STREQ(out.buf, "op_ret_d\t     8\t\nop_end\t\n");

	int go = 1;
	k.stop_flag = &go;
	EXPECT_EQ(ksip_execute_opcode(&k), 1);
	EXPECT_EQ(k.ret_d[0], 3.);
	free_ksip(&k);
	free_buf(&out);

	int16 junk[] = {op_set_d, 1, 2, 77};
	ksip_t u = {};
	u.op = junk;
	ksip_decompile(&out, &u);
	EXPECT_STREQ(out.buf, "op_set_d\t     1\t     2\t\nUnknown op\t");
	free_buf(&out);
}
