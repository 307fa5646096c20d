// hashing.h: 64-bit hashes of bytes, strings, 2D arrays and pointer values.
// All are XXH64 with seed 0, so a hash computed here equals the published XXH64 of
// the same bytes, and a 2D array hashes the same as its rows laid end to end.
#pragma once
#include <cstddef>
#include "support/general/int_types.h"

uint64 get_buffer_hash(const void *data, size_t len);	// the hash of zero bytes for a NULL data
uint64 get_string_hash(const char *s);			// without the terminating zero; NULL hashes as ""
uint64 get_pointer_hash(const void *p);			// the 8 bytes of the value, least significant first
uint64 get_2D_buffer_hash(void **rows, size_t row_bytes, size_t row_count);
