#include "support/interpreter/expression.h"
#include "support/interpreter/expression_to_listing.h"
#include "support/interpreter/compilation.h"
#include "support/interpreter/execution.h"
#include <cmath>
#include <cstring>

double ksip_expression_interp_double(const char *expr, buffer_t *log)
{
	buffer_t listing = {};
	expression_to_ksip_listing(&listing, expr, "", "", NULL, 0, log, 0);
	if (listing.len == 0) {
		free_buf(&listing);
		return NAN;
	}

	// The constant table is only read by the compiler, so it is passed as it is
	ksip_t k = ksip_compile(listing.buf, ksip_builtin_table, ksip_builtin_count, 1, log);
	free_buf(&listing);

	int go = 1;
	k.stop_flag = &go;
	ksip_execute_opcode(&k);
	double v = k.valid ? k.ret_d[0] : NAN;
	free_ksip(&k);
	return v;
}

ksip_t *ksip_expression_compile(ksip_t *out, const char *expr, const ksip_input_t *inputs, int input_count, int real_mode, buffer_t *log)
{
	if (out == NULL)
		return NULL;
	memset(out, 0, sizeof(*out));
	buffer_t listing = {};
	expression_to_ksip_listing(&listing, expr, real_mode ? "_" : "", "", NULL, real_mode, log, 0);
	if (listing.len)
		*out = ksip_compile(listing.buf, inputs, input_count, 1, log);
	free_buf(&listing);
	return out;
}
