// compilation.h: the listing language and its compiler.
// A listing is a register program of one operation per line, written by hand or
// made from an infix expression (expression_to_listing.h):
//
//	d x = 0			declares the double x and copies the constant 0 into it
//	i n = 0
//	loop:			a code location
//	x = add x 0.5		an operation (add sub mul div mod sq sqrt sqadd sqsub diff
//	inc1 n			  aad mmul mad adm, the integer addi ... modi and or, cmp cmpi cmpr)
//	i c = cmpi n < 10	comparison: == != < <= > >=, result 1 or 0
//	if c goto loop		jumps when the integer c is not 0
//	d y = sin x		a function of the symbol table
//	expr y = 2*x + 1	an infix expression, converted and spliced in
//	return x		sets the return values (as many as the program has); the run goes on
//
// Variables are double "d", 64-bit integer "i" or the caller's real type "r"
// (real_functions.h); a mismatched operand is converted into a register first
// (rd1..rd7, ri1..ri7, rr1..rr7; register 0 of a type holds a result before its
// conversion). Operands that are literal numbers or constant expressions without
// blanks ("2*pi") become constants evaluated once here. Names are resolved to
// slots at compile time; nothing of the symbol table survives compilation.
//
// Messages go to the caller's log buffer, with the 0-based line number and the
// line's text; a NULL log silences them. A failed compilation still returns a
// program (valid 0) that must be freed with free_ksip.
#pragma once
#include "support/interpreter/interpreter.h"
#include "support/memory/buffer.h"

// Compiles listing against the symbol table inputs, with ret_count (1 to 4) return values.
ksip_t ksip_compile(const char *listing, const ksip_input_t *inputs, int input_count, int ret_count, buffer_t *log);

// The copy or conversion opcode from one value type letter ('d', 'i', 'r') to another; op_end when there is none.
int ksip_find_cvt_opcode(char from, char to);
