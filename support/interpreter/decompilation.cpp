/*
 * Turns bytecode back into text for debugging. The name lookup splits an opcode into its length in
 * words (the bits above the low ten) and its number within that length, then picks the name from
 * one table per length. The printing loop uses the same length to list the operands and step to
 * the next instruction, so the tables must follow the opcode numbering exactly.
 */
#include "support/interpreter/decompilation.h"
#include "support/interpreter/execution.h"
#include <cstring>

// Names by length L (1 to 6), in opcode order: opcode (L << 10) + n is entry n - 1.
static const char *const names_1[] = {"op_end"};
static const char *const names_2[] = {"op_ret_d", "op_ret_r", "op_jmp", "nop_jmp", "op_set0_d", "op_set0_i", "op_inc1_d", "op_inc1_i"};
static const char *const names_3[] = {"op_ret_dd", "op_ret_rr", "op_load_d", "op_load_i", "op_load_r", "op_set_d", "op_set_i", "op_set_r",
	"op_cvt_i_d", "op_cvt_d_i", "op_cvt_r_d", "op_cvt_d_r", "op_cvt_r_i", "op_cvt_i_r", "op_sq_d", "op_sqrt_d",
	"op_jmp_cond", "nop_jmp_cond", "op_func0_d", "op_func0_r"};
static const char *const names_4[] = {"op_ret_ddd", "op_ret_rrr", "op_add_dd", "op_add_ii", "op_sub_dd", "op_sub_ii", "op_mul_dd", "op_mul_ii",
	"op_div_dd", "op_div_ii", "op_mod_ii", "op_mod_dd", "op_sqadd_dd", "op_sqsub_dd", "op_diff_dd", "op_and_ii", "op_or_ii",
	"op_cmp_dd_eq", "op_cmp_ii_eq", "op_cmp_rr_eq", "op_cmp_dd_ne", "op_cmp_ii_ne", "op_cmp_rr_ne",
	"op_cmp_dd_lt", "op_cmp_ii_lt", "op_cmp_rr_lt", "op_cmp_dd_le", "op_cmp_ii_le", "op_cmp_rr_le",
	"op_cmp_dd_gt", "op_cmp_ii_gt", "op_cmp_rr_gt", "op_cmp_dd_ge", "op_cmp_ii_ge", "op_cmp_rr_ge",
	"op_func1_dd", "op_func1_di", "op_func1_ii", "op_func1_rr"};
static const char *const names_5[] = {"op_ret_dddd", "op_ret_rrrr", "op_aad_ddd", "op_mmul_ddd", "op_mad_ddd", "op_adm_ddd", "op_func2_ddd", "op_func2_rrr"};
static const char *const names_6[] = {"op_func3_dddd", "op_func3_dddi", "op_func3_rrrr"};
static const char *const markers[] = {"op_1word_ops", "op_2word_ops", "op_3word_ops", "op_4word_ops",
	"op_5word_ops", "op_6word_ops", "op_7word_ops", "op_8word_ops"};

const char *ksip_get_op_name(int opcode)
{
	static const char *const *const lists[] = {NULL, names_1, names_2, names_3, names_4, names_5, names_6};
	// A name added to a table needs its count raised here, or it is reported as unknown. Index 0
	// is filler, since opcodes below 1024 are turned away first.
	static const int counts[] = {0, 1, 8, 20, 39, 8, 3};
	int L = opcode >> 10, n = opcode & 1023;

	if (opcode < 1024 || L > 8)
		return "Unknown op";
	if (n == 0)
		return markers[L - 1];
	if (L > 6 || n > counts[L])
		return "Unknown op";
	return lists[L][n - 1];
}

buffer_t *ksip_decompile(buffer_t *out, const ksip_t *k)
{
	if (out == NULL)
		return NULL;
	// Cleared before k is looked at, so a NULL program leaves empty text, not the previous
	// listing.
	clear_buf(out);
	if (k == NULL || k->op == NULL)
		return out;

	for (size_t pc = 0; ; ) {
		int opcode = k->op[pc];
		const char *name = ksip_get_op_name(opcode);
		bufprintf(out, "%s\t", name);
		if (strcmp(name, "Unknown op") == 0)
			break;
		// Example: op_add_dd is (4 << 10) + 3 = 4099, so its length is 4, three operands are
		// printed and pc moves on by 4.
		int len = opcode >> 10;
		for (int i = 1; i < len; i++)
			bufprintf(out, "%6d\t", k->op[pc + i]);
		bufprintf(out, "\n");
		if (opcode == op_end)
			break;
		pc += len;
	}
	return out;
}
