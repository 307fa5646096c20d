// hashing.cpp: XXH64 with seed 0 behind every hash of the program.
#include "support/general/hashing.h"
#include <cstring>
#define XXH_STATIC_LINKING_ONLY	// for XXH64_state_t on the stack
#include <xxhash.h>

uint64 get_buffer_hash(const void *data, size_t len)
{
	if (data == NULL)
		len = 0;
	return XXH64(data, len, 0);
}

uint64 get_string_hash(const char *s)
{
	return get_buffer_hash(s, s ? strlen(s) : 0);
}

uint64 get_pointer_hash(const void *p)
{
	uint8 b[8];
	uint64 v = (uint64) (uintptr_t) p;
	for (int i = 0; i < 8; i++)
		b[i] = (uint8) (v >> (8 * i));	// same bytes on any byte order
	return XXH64(b, 8, 0);
}

uint64 get_2D_buffer_hash(void **rows, size_t row_bytes, size_t row_count)
{
	XXH64_state_t state;	// on the stack: no allocation, nothing to free
	XXH64_reset(&state, 0);
	if (rows)
		for (size_t i = 0; i < row_count; i++)
			if (rows[i])
				XXH64_update(&state, rows[i], row_bytes);
	return XXH64_digest(&state);
}
