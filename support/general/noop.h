// noop.h: stand-ins for functions of optional components missing from a build.
// Each prints a warning naming the function it replaces and returns a neutral value.
// crashdump_init: the crash-report set-up, which does nothing on this platform.
// (The empty raster of a missing picture source is noop_raster, graphics/raster.h.)
#pragma once

int noop_i(const char *name, ...);
double noop_f(const char *name, ...);
void crashdump_init();
