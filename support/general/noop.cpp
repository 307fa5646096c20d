// noop.cpp: warning stubs.
#include "support/general/noop.h"
#include "support/general/wrappers.h"

// Each warning stub reports the missing function by name on stderr, leaves its variadic arguments
// unread and returns zero.
int noop_i(const char *name, ...)
{
	wrfprintf(stderr, "Warning: noop_i() being used instead of %s\n", name ? name : "(null)");
	return 0;
}

double noop_f(const char *name, ...)
{
	wrfprintf(stderr, "Warning: noop_f() being used instead of %s\n", name ? name : "(null)");
	return 0.;
}

void crashdump_init()
{
}
