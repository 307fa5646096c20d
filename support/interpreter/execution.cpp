/*
 * Runs a compiled program: a loop fetches the opcode at pc, works on the registers of the ksip_t
 * and advances by the length held in the opcode's upper bits. Operand words are indexes into the
 * double, integer and pointer arrays, or byte offsets into the storage of the reals, which are
 * handled through pointers. The static helpers keep integer arithmetic, conversions and
 * comparisons defined at their edge cases. Registers live in the program itself, so two
 * simultaneous runs of one ksip_t would overwrite each other. The result is 1 at op_end, 0 when
 * stopped and negative on an error.
 */
#include "support/interpreter/execution.h"
#include <cmath>
#include <cstring>
#include <cstdint>
#include <atomic>
#include "support/general/wrappers.h"

// Signatures for casting entries of P: the first letter is the result, the others the arguments.
// Nothing checks them at run time, so the opcode must match the function's true signature. The r
// forms return void and write their result through the first pointer.
typedef double (*func0_d_t)();
typedef double (*func1_dd_t)(double);
typedef double (*func1_di_t)(int64);
typedef int64 (*func1_ii_t)(int64);
typedef double (*func2_ddd_t)(double, double);
typedef double (*func3_dddd_t)(double, double, double);
typedef double (*func3_dddi_t)(double, double, int);
typedef void (*func0_r_t)(void *);
typedef void (*func1_rr_t)(void *, const void *);
typedef void (*func2_rrr_t)(void *, const void *, const void *);
typedef void (*func3_rrrr_t)(void *, const void *, const void *, const void *);

// Integer arithmetic wraps in two's complement: computed in unsigned, where
// overflow is defined, and converted back.
static inline int64 wrap_add(int64 a, int64 b) { return (int64) ((uint64) a + (uint64) b); }
static inline int64 wrap_sub(int64 a, int64 b) { return (int64) ((uint64) a - (uint64) b); }
static inline int64 wrap_mul(int64 a, int64 b) { return (int64) ((uint64) a * (uint64) b); }

// Truncation toward zero; NaN and values outside the int64 range give INT64_MIN,
// the value x86 conversions give, without the undefined conversion.
static inline int64 cvt_d_i(double v)
{
	// The upper test is strict because 2^63 is exactly a double while INT64_MAX is not; NaN fails
	// both tests.
	if (v >= -9223372036854775808.0 && v < 9223372036854775808.0)
		return (int64) v;
	return INT64_MIN;
}

// Division by 0 gives 0; INT64_MIN / -1 wraps to INT64_MIN with remainder 0.
static inline int64 div_ii(int64 a, int64 b)
{
	if (b == 0)
		return 0;
	// Dividing by -1 is negation, done by wrapping because INT64_MIN / -1 overflows in plain
	// division.
	if (b == -1)
		return wrap_sub(0, a);
	return a / b;
}

static inline int64 mod_ii(int64 a, int64 b)
{
	// Every integer leaves remainder 0 for -1, and testing it here keeps the undefined INT64_MIN %
	// -1 from being evaluated.
	if (b == 0 || b == -1)
		return 0;
	return a % b;
}

// A NaN on either side makes eq, lt and le true and ne, gt and ge false.
static inline int cmp_dd(int which, double a, double b)
{
	if (std::isnan(a) || std::isnan(b))
		return which <= 0 || which == 2 || which == 3;	// eq, lt, le
	// The relation's place in opcode order: 0 eq, 1 ne, 2 lt, 3 le, 4 gt, 5 ge.
	switch (which) {
		case 0: return a == b;
		case 1: return a != b;
		case 2: return a < b;
		case 3: return a <= b;
		case 4: return a > b;
		default: return a >= b;
	}
}

static inline int cmp_ii(int which, int64 a, int64 b)
{
	switch (which) {
		case 0: return a == b;
		case 1: return a != b;
		case 2: return a < b;
		case 3: return a <= b;
		case 4: return a > b;
		default: return a >= b;
	}
}

// Only the sign of the three-way result c counts: c = -1 gives 1 for ne, lt and le, and 0 for the
// rest.
static inline int cmp_result(int which, int c)
{
	switch (which) {
		case 0: return c == 0;
		case 1: return c != 0;
		case 2: return c < 0;
		case 3: return c <= 0;
		case 4: return c > 0;
		default: return c >= 0;
	}
}

int ksip_execute_opcode(ksip_t *k)
{
	if (k == NULL)
		return -1;
	if (k->valid == 0 || k->op == NULL) {
		// The NaN keeps a number from an earlier run from passing as this run's result.
		if (k->ret_d)
			k->ret_d[0] = NAN;
		return -1;
	}

	const int16 *op = k->op;
	double *D = k->vd;
	int64 *I = k->vi;
	uint8 *vr = k->vr;
	void **P = k->ptr;
	const ksip_real_functions_t *rf = &k->rf;
	size_t pc = 0;

	#define W(n) op[pc + (n)]
	#define R(n) ((void *) &vr[W(n)])

	// The flag is read before each instruction, so even an endless loop in the program can be
	// stopped. Nonzero means keep going; a NULL flag counts as stopped, and nothing runs.
	while (1) {
		// Another thread may clear the flag at any time: an atomic read, never hoisted out of a loop
		if (k->stop_flag == NULL || std::atomic_ref<int>(*k->stop_flag).load(std::memory_order_relaxed) == 0)
			return 0;

		int opcode = op[pc];
		switch (opcode) {
			case op_end:
				return 1;

			// The last value is stored first, falling through down to the first. The opcode is
			// unchanged, so pc still advances by the full length, 5 words for op_ret_dddd. The run
			// goes on, and a later return overwrites these values.
			case op_ret_dddd: k->ret_d[3] = D[W(4)];	// fall through
			case op_ret_ddd: k->ret_d[2] = D[W(3)];		// fall through
			case op_ret_dd: k->ret_d[1] = D[W(2)];		// fall through
			case op_ret_d: k->ret_d[0] = D[W(1)];
				break;

			// Returned reals lie rf->size bytes apart: with a size of 16, the third starts at byte
			// 32.
			case op_ret_rrrr: rf->set(&k->ret_r[3 * rf->size], R(4));	// fall through
			case op_ret_rrr: rf->set(&k->ret_r[2 * rf->size], R(3));	// fall through
			case op_ret_rr: rf->set(&k->ret_r[1 * rf->size], R(2));		// fall through
			case op_ret_r: rf->set(&k->ret_r[0], R(1));
				break;

			case op_jmp:
				// The offset counts words from the jump's own first word, hence the continue past
				// the usual advance. From pc = 20, an offset of -8 leads to 12.
				pc += (ptrdiff_t) W(1);
				continue;

			case op_jmp_cond:
				if (I[W(1)]) {
					pc += (ptrdiff_t) W(2);
					continue;
				}
				break;

			case op_set0_d: D[W(1)] = 0.; break;
			case op_set0_i: I[W(1)] = 0; break;
			case op_inc1_d: D[W(1)] += 1.; break;
			case op_inc1_i: I[W(1)] = wrap_add(I[W(1)], 1); break;

			// The pointer is followed each time the load executes, so it sees the variable's value
			// at that moment.
			case op_load_d: D[W(1)] = *(const double *) P[W(2)]; break;
			case op_load_i: I[W(1)] = *(const int64 *) P[W(2)]; break;
			case op_load_r: rf->set(R(1), P[W(2)]); break;

			case op_set_d: D[W(1)] = D[W(2)]; break;
			case op_set_i: I[W(1)] = I[W(2)]; break;
			case op_set_r: rf->set(R(1), R(2)); break;

			case op_cvt_i_d: D[W(1)] = (double) I[W(2)]; break;
			case op_cvt_d_i: I[W(1)] = cvt_d_i(D[W(2)]); break;
			case op_cvt_r_d: D[W(1)] = rf->cvt_r_d(R(2)); break;
			case op_cvt_d_r: rf->cvt_d_r(R(1), D[W(2)]); break;
			case op_cvt_r_i: I[W(1)] = rf->cvt_r_i(R(2)); break;
			case op_cvt_i_r: rf->cvt_i_r(R(1), I[W(2)]); break;

			case op_sq_d: D[W(1)] = D[W(2)] * D[W(2)]; break;
			case op_sqrt_d: D[W(1)] = sqrt(D[W(2)]); break;

			case op_func0_d: D[W(1)] = ((func0_d_t) P[W(2)])(); break;
			case op_func0_r: ((func0_r_t) P[W(2)])(R(1)); break;

			case op_add_dd: D[W(1)] = D[W(2)] + D[W(3)]; break;
			case op_sub_dd: D[W(1)] = D[W(2)] - D[W(3)]; break;
			case op_mul_dd: D[W(1)] = D[W(2)] * D[W(3)]; break;
			case op_div_dd: D[W(1)] = D[W(2)] / D[W(3)]; break;
			case op_add_ii: I[W(1)] = wrap_add(I[W(2)], I[W(3)]); break;
			case op_sub_ii: I[W(1)] = wrap_sub(I[W(2)], I[W(3)]); break;
			case op_mul_ii: I[W(1)] = wrap_mul(I[W(2)], I[W(3)]); break;
			case op_div_ii: I[W(1)] = div_ii(I[W(2)], I[W(3)]); break;
			case op_mod_ii: I[W(1)] = mod_ii(I[W(2)], I[W(3)]); break;
			case op_mod_dd: D[W(1)] = fmod(D[W(2)], D[W(3)]); break;
			case op_sqadd_dd: D[W(1)] = D[W(2)] * D[W(2)] + D[W(3)] * D[W(3)]; break;
			case op_sqsub_dd: D[W(1)] = D[W(2)] * D[W(2)] - D[W(3)] * D[W(3)]; break;
			case op_diff_dd: D[W(1)] = fabs(D[W(2)] - D[W(3)]); break;
			case op_and_ii: I[W(1)] = I[W(2)] & I[W(3)]; break;
			case op_or_ii: I[W(1)] = I[W(2)] | I[W(3)]; break;

			case op_cmp_dd_eq: case op_cmp_dd_ne: case op_cmp_dd_lt:
			case op_cmp_dd_le: case op_cmp_dd_gt: case op_cmp_dd_ge:
				// Opcodes go dd, ii, rr within each relation, so one type's relations are 3 apart:
				// op_cmp_dd_le is op_cmp_dd_eq + 9, and 9 / 3 = 3 selects le.
				I[W(1)] = cmp_dd((opcode - op_cmp_dd_eq) / 3, D[W(2)], D[W(3)]);
				break;
			case op_cmp_ii_eq: case op_cmp_ii_ne: case op_cmp_ii_lt:
			case op_cmp_ii_le: case op_cmp_ii_gt: case op_cmp_ii_ge:
				I[W(1)] = cmp_ii((opcode - op_cmp_ii_eq) / 3, I[W(2)], I[W(3)]);
				break;
			case op_cmp_rr_eq: case op_cmp_rr_ne: case op_cmp_rr_lt:
			case op_cmp_rr_le: case op_cmp_rr_gt: case op_cmp_rr_ge:
				I[W(1)] = cmp_result((opcode - op_cmp_rr_eq) / 3, rf->cmp(R(2), R(3)));
				break;

			// In calls, word 1 is the result, word 2 the function's index in P, and the arguments
			// start at word 3.
			case op_func1_dd: D[W(1)] = ((func1_dd_t) P[W(2)])(D[W(3)]); break;
			case op_func1_di: D[W(1)] = ((func1_di_t) P[W(2)])(I[W(3)]); break;
			case op_func1_ii: I[W(1)] = ((func1_ii_t) P[W(2)])(I[W(3)]); break;
			case op_func1_rr: ((func1_rr_t) P[W(2)])(R(1), R(3)); break;

			// The grouping fixes the rounding: 1e16, -1e16 and 1 sum to 1 this way, but to 0 if
			// the last two were added first.
			case op_aad_ddd: D[W(1)] = (D[W(2)] + D[W(3)]) + D[W(4)]; break;
			case op_mmul_ddd: D[W(1)] = (D[W(2)] * D[W(3)]) * D[W(4)]; break;
			case op_mad_ddd: D[W(1)] = D[W(2)] * D[W(3)] + D[W(4)]; break;	// two roundings: contraction is off
			case op_adm_ddd: D[W(1)] = (D[W(2)] + D[W(3)]) * D[W(4)]; break;
			case op_func2_ddd: D[W(1)] = ((func2_ddd_t) P[W(2)])(D[W(3)], D[W(4)]); break;
			case op_func2_rrr: ((func2_rrr_t) P[W(2)])(R(1), R(3), R(4)); break;

			case op_func3_dddd: D[W(1)] = ((func3_dddd_t) P[W(2)])(D[W(3)], D[W(4)], D[W(5)]); break;
			// The int argument takes the low 32 bits of the register: 4294967297 (2^32 + 1)
			// arrives as 1.
			case op_func3_dddi: D[W(1)] = ((func3_dddi_t) P[W(2)])(D[W(3)], D[W(4)], (int) (int32) (uint32) (uint64) I[W(5)]); break;
			case op_func3_rrrr: ((func3_rrrr_t) P[W(2)])(R(1), R(3), R(4), R(5)); break;

			default:
				wrfprintf(stderr, "Invalid opcode '%d' at op[%zu]\n", opcode, pc);
				return -2;
		}
		pc += opcode >> 10;
	}
	#undef W
	#undef R
}
