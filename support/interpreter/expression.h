// expression.h: a typed number or expression evaluated in one call.
// ksip_expression_interp_double("2*pi/3", NULL) converts the text into a listing,
// compiles it against the built-in functions (abs acos asin atan atan2 ceil cos
// cosh exp floor log log10 log2 pow copysign sin sinh tan tanh gaussian erf erfr
// erfinv integral_erfr short_erf sinc lab_to_linear linear_to_lab lab_invert
// lsrgb slrgb db_to_vol vol_to_db nearbyint min max clamp rangelimit rangewrap
// mix sign trunc rand01, plus the listing operations such as sqrt and sq, and the
// constants pi and e), runs it once and frees everything. Any failure gives NaN.
// It keeps no state, so any thread may call it at any time; it is bounded on any
// text, however long or hostile.
//
// ksip_expression_compile keeps the compiled program for repeated runs against a
// caller's own symbol table.
#pragma once
#include "support/interpreter/interpreter.h"
#include "support/memory/buffer.h"

double ksip_expression_interp_double(const char *expr, buffer_t *log);	// NaN on failure; log may be NULL

// Clears out and compiles expr against inputs (real_mode: in the real type, function names
// suffixed "_"). Point out->stop_flag at a non-zero int, run with ksip_execute_opcode, read
// ret_d[0] (or the first real return value) and free with free_ksip. Returns out.
ksip_t *ksip_expression_compile(ksip_t *out, const char *expr, const ksip_input_t *inputs, int input_count, int real_mode, buffer_t *log);
