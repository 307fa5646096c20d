#include "support/interpreter/expression.h"
#include "support/interpreter/expression_to_listing.h"
#include "support/interpreter/compilation.h"
#include "support/interpreter/execution.h"
#include <cmath>
#include <cstring>

static int is_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Most typed and archived values are plain numbers. A text that is one unsigned
// number and nothing else converts to the listing "return <text>", whose constant is
// read by the same strtod, so reading it here gives the same double without
// compiling. Signs are left to the full path (it reads -0 as 0 - 0 = +0), and so
// are dozenal places and everything else.
static int read_plain_number(const char *expr, double *v)
{
	if (expr == NULL)
		return 0;
	while (is_space(*expr))
		expr++;
	if (!((*expr >= '0' && *expr <= '9') || *expr == '.'))
		return 0;
	char *end;
	*v = ksip_strtod(expr, &end);
	if (end == expr)
		return 0;
	while (is_space(*end))
		end++;
	return *end == '\0';
}

double ksip_expression_interp_double(const char *expr, buffer_t *log)
{
	double plain;
	if (read_plain_number(expr, &plain))
		return plain;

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
