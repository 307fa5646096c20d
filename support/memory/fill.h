// fill.h: fills with a 32-bit or 64-bit pattern, the wide cousins of memset.
// memset64(image, double_as_u64(NAN), n) fills n doubles with NaN, for instance.
// dst needs only the natural alignment of its element type.
#pragma once
#include <cstddef>
#include "support/general/int_types.h"

void *memset32(void *dst, uint32 value, size_t count);	// count copies of value; returns dst
void *memset64(void *dst, uint64 value, size_t count);
