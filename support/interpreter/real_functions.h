// real_functions.h: the real type in double-double precision, and evaluation in a real type.
// real_q_functions is the ksip_real_functions_t over ddouble_t (16 bytes, hi + lo).
// A symbol table passes a real type with a row {"ksip_real_functions", &table, ""};
// expressions converted in real mode name every operation and function with a
// trailing "_" ("+" becomes "add_"), so the table's function rows carry that suffix.
//
//	ddouble_t third = ksip_expression_interp_ddouble("1/3", NULL);	// {0.333..., 1.85e-17}
//
// Operators and functions without a "_" row ("%", log) fail to compile in real mode.
#pragma once
#include "support/interpreter/interpreter.h"
#include "support/memory/buffer.h"
#include "support/math/double_double_arithmetic.h"

extern const ksip_real_functions_t real_q_functions;

enum { ksip_ddouble_table_count = 25 };
extern const ksip_input_t ksip_ddouble_table[ksip_ddouble_table_count];	// row 0 is the real type, rows 1-24 the "_" functions

// Evaluates expr in the real type found in inputs, writing rf.size bytes to result. 1 after a run;
// 0 when inputs hold no real type or expr does not convert (result untouched) or does not
// compile (result = the type's NaN).
int ksip_expression_interp_real(void *result, const char *expr, const ksip_input_t *inputs, int input_count, buffer_t *log);

// expr in double-double precision: {0, 0} when it does not convert, NaN when it does not compile.
ddouble_t ksip_expression_interp_ddouble(const char *expr, buffer_t *log);

// The hooks of real_q_functions
void real_q_set(void *dst, const void *src);
double real_q_cvt_r_d(const void *src);	// hi
void real_q_cvt_d_r(void *dst, double v);	// {v, 0}
int64 real_q_cvt_r_i(const void *src);	// hi truncated toward zero (INT64_MIN for NaN or out of range)
void real_q_cvt_i_r(void *dst, int64 v);
int real_q_cmp(const void *a, const void *b);	// cmp_qq
void real_q_ator(void *dst, const char *text, char **end);	// string_to_ddouble, in the C locale
void real_q_pi(void *dst);
void real_q_e(void *dst);
void real_q_nan(void *dst);
