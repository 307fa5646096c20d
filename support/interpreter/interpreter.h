// interpreter.h: the types every part of the expression interpreter shares.
// A ksip_t is a compiled program: 16-bit opcode words (see execution.h) over its
// own arrays of double, integer and "real" variables. ksip_compile (compilation.h)
// makes one from a listing and a symbol table of ksip_input_t rows;
// ksip_execute_opcode runs it; free_ksip releases it. A zeroed ksip_t is an
// uncompiled program, which runs as a failure.
//
//	ksip_t k = ksip_compile(listing, inputs, input_count, 1, &log);
//	int go = 1;
//	k.stop_flag = &go;
//	if (ksip_execute_opcode(&k) == 1) use(k.ret_d[0]);
//	free_ksip(&k);
//
// The real type is a number type of the caller's choosing, stored as opaque blocks
// of rf.size bytes and handled only through the hooks of a ksip_real_functions_t
// passed in the symbol table under the name "ksip_real_functions" (real_functions.h).
#pragma once
#include <cstddef>
#include "support/general/int_types.h"

// One row of a symbol table. The type string says what pointer is:
// "d", "i", "r": the initial value of a variable (NULL gives 0 or the real type's init),
// "pd", "pi", "pr": an outside variable, read at the start of every run,
// "f" + result letter + argument letters: a function ("fdd" is double f(double)),
// and for the reserved name "ksip_real_functions" a ksip_real_functions_t (type ignored).
struct ksip_input_t {
	const char *name;
	void *pointer;
	const char *type;
};

// Operations of the real type. Every hook takes pointers to values of size bytes.
struct ksip_real_functions_t {
	size_t size;
	void (*set)(void *dst, const void *src);
	double (*cvt_r_d)(const void *src);
	void (*cvt_d_r)(void *dst, double v);
	int64 (*cvt_r_i)(const void *src);
	void (*cvt_i_r)(void *dst, int64 v);
	int (*cmp)(const void *a, const void *b);	// negative, 0 or positive
	void (*ator)(void *dst, const char *text, char **end);	// parses like strtod
	void (*pi)(void *dst);
	void (*e)(void *dst);
	void (*nan)(void *dst);
	void (*init)(void *v);	// optional: prepares a fresh value
	void (*free)(void *v);	// optional: releases a value
};

// A compiled program. It owns op, vd, vi, vr, ptr, ret_d and ret_r.
struct ksip_t {
	int *stop_flag;		// the run goes on while the int it points at is non-zero; set by the caller
	int valid;		// 1 when compilation succeeded
	int16 *op;		// the bytecode, ending in op_end
	double *vd;		// double variables
	int64 *vi;		// integer variables
	uint8 *vr;		// real variables, rf.size bytes each (operands are byte offsets)
	ksip_real_functions_t rf;	// copy of the real type's operations, zero without one
	void **ptr;		// outside variable pointers and functions
	double *ret_d;		// ret_count double return values
	uint8 *ret_r;		// ret_count real return values (element i at i * rf.size), with a real type only
	int vr_count;		// number of real variables
	int ret_count;		// number of return values (1 to 4)
};

void free_ksip(ksip_t *k);	// frees the program (calling rf.free on its real values) and zeroes it

// The interpreter reads numbers in the C locale whatever the process locale is.
double ksip_strtod(const char *s, char **end);

// The built-in functions of typed expressions (expression.h), the 43 rows of
// ksip_builtin_table in look-up order
double ksip_builtin_min(double a, double b);	// a when a < b, else b (a NaN in either place gives b)
double ksip_builtin_max(double a, double b);	// a when a > b, else b
double ksip_builtin_clamp(double x);		// limited to [0, 1]; NaN gives 0
double ksip_builtin_sign(double x);		// -1, 0 or 1; both zeros and NaN give 0
double ksip_builtin_rand01(uint32 n);		// repeatable hash of n into [0, 1], both ends reachable
enum { ksip_builtin_count = 43 };
extern const ksip_input_t ksip_builtin_table[ksip_builtin_count];
