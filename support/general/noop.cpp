// noop.cpp: warning stubs.
#include "support/general/noop.h"
#include "support/general/wrappers.h"
#include <cstring>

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

raster_t noop_raster(const char *name, ...)
{
	wrfprintf(stderr, "Warning: noop_raster() being used instead of %s\n", name ? name : "(null)");
	raster_t r;
	memset(&r, 0, sizeof(r));
	r.table_index = -1;
	return r;
}

void crashdump_init()
{
}
