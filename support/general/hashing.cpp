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
	if (rows == NULL || row_count == 0)
		return XXH64(NULL, 0, 0);

	// Rows that follow each other in memory (every contiguous 2D array) are hashed
	// as one span; a plane that is one block gets the one-shot hash, which gives the
	// same value and is faster than streaming.
	XXH64_state_t state;	// on the stack: no allocation, nothing to free
	int streaming = 0;
	size_t i = 0;
	while (i < row_count) {
		if (rows[i] == NULL) {	// a missing row contributes no bytes
			i++;
			continue;
		}
		const char *start = (const char *) rows[i];
		size_t n = 1;
		while (i + n < row_count && (const char *) rows[i + n] == start + n * row_bytes)
			n++;
		if (!streaming && i == 0 && n == row_count)
			return XXH64(start, n * row_bytes, 0);
		if (!streaming) {
			XXH64_reset(&state, 0);
			streaming = 1;
		}
		XXH64_update(&state, start, n * row_bytes);
		i += n;
	}
	return streaming ? XXH64_digest(&state) : XXH64(NULL, 0, 0);
}
