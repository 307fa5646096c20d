// execution.h: the bytecode and the loop that runs it.
// A program is a flat array of int16 words. Each instruction is an opcode word
// (L << 10) + n, L being the instruction's length in words including the opcode
// and n numbering the opcodes of that length from 1, followed by L - 1 operand
// words: slots into vd, vi and ptr, byte offsets into vr for reals, or for jumps an
// offset in words from the jump's own opcode word. Every program ends with op_end.
// The words L << 10 alone (L = 1 to 8) are group markers, never instructions.
//
// ksip_execute_opcode re-reads *stop_flag before every instruction, so another
// thread may end a long run by setting it to 0. A program must not be run by two
// threads at once: its variables are its own arrays.
#pragma once
#include "support/interpreter/interpreter.h"

enum ksip_opcode_t {
	op_1word_ops = 1 << 10,
	op_end,

	op_2word_ops = 2 << 10,
	op_ret_d, op_ret_r, op_jmp, nop_jmp, op_set0_d, op_set0_i, op_inc1_d, op_inc1_i,

	op_3word_ops = 3 << 10,
	op_ret_dd, op_ret_rr, op_load_d, op_load_i, op_load_r, op_set_d, op_set_i, op_set_r,
	op_cvt_i_d, op_cvt_d_i, op_cvt_r_d, op_cvt_d_r, op_cvt_r_i, op_cvt_i_r,
	op_sq_d, op_sqrt_d, op_jmp_cond, nop_jmp_cond, op_func0_d, op_func0_r,

	op_4word_ops = 4 << 10,
	op_ret_ddd, op_ret_rrr, op_add_dd, op_add_ii, op_sub_dd, op_sub_ii, op_mul_dd, op_mul_ii,
	op_div_dd, op_div_ii, op_mod_ii, op_mod_dd, op_sqadd_dd, op_sqsub_dd, op_diff_dd,
	op_and_ii, op_or_ii,
	op_cmp_dd_eq, op_cmp_ii_eq, op_cmp_rr_eq, op_cmp_dd_ne, op_cmp_ii_ne, op_cmp_rr_ne,
	op_cmp_dd_lt, op_cmp_ii_lt, op_cmp_rr_lt, op_cmp_dd_le, op_cmp_ii_le, op_cmp_rr_le,
	op_cmp_dd_gt, op_cmp_ii_gt, op_cmp_rr_gt, op_cmp_dd_ge, op_cmp_ii_ge, op_cmp_rr_ge,
	op_func1_dd, op_func1_di, op_func1_ii, op_func1_rr,

	op_5word_ops = 5 << 10,
	op_ret_dddd, op_ret_rrrr, op_aad_ddd, op_mmul_ddd, op_mad_ddd, op_adm_ddd, op_func2_ddd, op_func2_rrr,

	op_6word_ops = 6 << 10,
	op_func3_dddd, op_func3_dddi, op_func3_rrrr,

	op_7word_ops = 7 << 10,
	op_8word_ops = 8 << 10,
};

// Runs k from its first word: 1 when op_end is reached, 0 when *stop_flag was found 0,
// -2 on an invalid opcode (printed), -1 when k is not valid (then ret_d[0] = NaN when ret_d exists).
int ksip_execute_opcode(ksip_t *k);
