// expression_to_listing.h: infix expressions turned into listing programs.
// expression_to_ksip_listing cuts an expression into symbols and reduces them,
// innermost brackets first and by operator precedence, into one listing line per
// operation (compilation.h), intermediate results going to numbered temporaries:
//
//	min(2*x, 3) + 1   ->   d v0 = mul 2 x
//	                       d v0 = min v0 3
//	                       d v0 = add v0 1
//	                       return v0
//
// Precedence, lowest first: comparisons (== != < <= > >=), + -, * / %, a leading
// sign, ^ (grouping from the right; ^- and ^+ bind the sign to the exponent).
// Juxtaposed operands multiply (2x, 2 (1+x), (a)(b)); "a;b;c" is the dozenal
// number a + b/12 + c/144. Numbers are read like strtod in the C locale, so 1e3,
// 0x10 and inf are numbers. Errors go to log framed by the red and grey text
// colour codes of drawn text, and leave the listing empty.
#pragma once
#include <cstddef>
#include "support/memory/buffer.h"

enum {
	ksip_sym_value = 1, ksip_sym_operator, ksip_sym_variable, ksip_sym_function,
	ksip_sym_open, ksip_sym_close, ksip_sym_func_open, ksip_sym_func_close,
	ksip_sym_comma, ksip_sym_temp_d, ksip_sym_temp_i,
};

struct ksip_symbol_t {
	int type;		// one of the ksip_sym_ values
	int depth;		// bracket depth; an opening bracket carries the depth outside it, a closing one the depth inside
	int match;		// partner bracket's index; on a function name its closing bracket; -1 while unknown
	int precedence;		// operators only
	int reg;		// temporary number for temporaries, else -1
	int starts_operand;	// value, variable, function name, plain opening bracket
	int ends_operand;	// value, variable, either closing bracket
	const char *text;	// the symbol's characters (not NUL-terminated), into the expression or owned
	int len;
	int text_owned;		// text was allocated for a rewritten dozenal number
};

// The symbols of expr (freed with free_symbol_list), *count of them; *max_depth is raised
// to the deepest bracket depth. NULL with *count 0 for a blank expression or an error (logged).
ksip_symbol_t *expression_to_symbol_list(const char *expr, buffer_t *log, int verbose, int *max_depth, size_t *count, size_t *alloc);
void free_symbol_list(ksip_symbol_t *sym, size_t count);	// frees owned texts and the array

// Converts expr into out (emptied first; freed and left empty on failure). func_suffix is appended to
// every function and operation name except the comparisons ("_" in real mode), reg_prefix put before
// every temporary's name, result_name (or NULL for a final "return" line) receives the value,
// real_mode declares temporaries "r", compares with "cmpr" and returns with "return_real".
buffer_t *expression_to_ksip_listing(buffer_t *out, const char *expr, const char *func_suffix, const char *reg_prefix,
	const char *result_name, int real_mode, buffer_t *log, int verbose);

int find_res_taken(int *map, int n);	// index of the first 0 in map, set to 1; -1 when all are taken
void print_any_var(buffer_t *out, const ksip_symbol_t *s, const char *reg_prefix);	// " " and a value's, variable's or temporary's name
