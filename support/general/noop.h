// noop.h: stand-ins for functions of optional components missing from a build.
// Each prints a warning naming the function it replaces and returns a neutral value.
// crashdump_init: the crash-report set-up, which does nothing on this platform.
#pragma once
#include "support/graphics/raster.h"

int noop_i(const char *name, ...);
double noop_f(const char *name, ...);
raster_t noop_raster(const char *name, ...);	// an empty raster (table_index -1)
void crashdump_init();
