// interpreter_fuzz.cpp: libFuzzer target feeding any text to the evaluator of typed
// numbers, which archives from outside reach. It must return a value or NaN for
// every input, within a bounded time and without a memory error. The double-double
// evaluator and the listing compiler get the same text. Built with
// -DMIRAVOLANTEX_FUZZ=ON (target fuzz_interpreter, clang only) and run by
// scripts/fuzz.sh; not part of the tests.
#include <cstdint>
#include <cstring>
#include <cstdlib>
#include "support/interpreter/expression.h"
#include "support/interpreter/real_functions.h"
#include "support/interpreter/compilation.h"
#include "support/interpreter/execution.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	char *text = (char *) malloc(size + 1);
	memcpy(text, data, size);
	text[size] = '\0';

	buffer_t log = {};
	ksip_expression_interp_double(text, &log);
	ksip_expression_interp_ddouble(text, &log);
	ksip_t k = ksip_compile(text, ksip_builtin_table, ksip_builtin_count, 1, &log);
	if (k.valid) {
		// hand-written listings may loop forever by design; run only what cannot
		bool has_jump = strstr(text, "goto") != NULL;
		int go = 1;
		k.stop_flag = &go;
		if (!has_jump)
			ksip_execute_opcode(&k);
	}
	free_ksip(&k);
	free_buf(&log);
	free(text);
	return 0;
}
