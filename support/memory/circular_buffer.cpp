// circular_buffer.cpp: ring copies in at most a few memcpy/memset calls.
#include "support/memory/circular_buffer.h"
#include <cstring>

size_t circ_index(ssize_t i, size_t size)
{
	if (size == 0)
		return 0;
	if (i >= 0)
		return (size_t) i % size;
	// Counts back from the end: with size 5, i = -1 gives m = 0 and index 4, and i = -6 gives
	// index 4 again.
	size_t m = (size_t) (-(i + 1)) % size;	// -(i + 1) cannot overflow
	return size - 1 - m;
}

void *memset_circular(void *ring, int byte, size_t elem_size, size_t count, ssize_t start, size_t size)
{
	if (ring == NULL || size == 0)
		return ring;
	if (count > size)	// filling more than the ring is filling the ring
		count = size;
	size_t idx = circ_index(start, size);
	// At most two passes: with size 8, idx 6 and count 5, elements 6 and 7 are set, then 0 to 2.
	while (count) {
		size_t n = size - idx < count ? size - idx : count;
		memset((char *) ring + idx * elem_size, byte, n * elem_size);
		count -= n;
		idx = 0;
	}
	return ring;
}

void *memcpy_circular(void *dst, const void *ring, size_t elem_size, size_t count, ssize_t start, size_t size)
{
	if (dst == NULL || ring == NULL || size == 0)
		return dst;
	size_t idx = circ_index(start, size);
	char *d = (char *) dst;
	// count is not capped here, so the ring repeats: size 4, idx 3 and count 6 reads element 3,
	// then 0 to 3, then 0.
	while (count) {
		size_t n = size - idx < count ? size - idx : count;
		memcpy(d, (const char *) ring + idx * elem_size, n * elem_size);
		d += n * elem_size;
		count -= n;
		idx = 0;
	}
	return dst;
}

size_t memcpy_to_circular(void *ring, const void *src, size_t elem_size, size_t count, ssize_t start, size_t size)
{
	if (size == 0)
		return 0;
	// Worked out from the full count before it is cut below, and returned even when a pointer is
	// NULL.
	size_t end = circ_index((ssize_t) (circ_index(start, size) + count % size), size);
	if (ring == NULL || src == NULL)
		return end;

	// only the last size elements of the source survive in the ring
	const char *s = (const char *) src;
	size_t idx = circ_index(start, size);
	if (count > size) {
		s += (count - size) * elem_size;
		// The start moves on by the skipped elements, so the rest land where a full write would
		// have left them. With size 4, start 1 and count 6, 2 are skipped and writing begins at 3;
		// end is 3 too.
		idx = circ_index((ssize_t) (idx + (count - size) % size), size);
		count = size;
	}
	while (count) {
		size_t n = size - idx < count ? size - idx : count;
		memcpy((char *) ring + idx * elem_size, s, n * elem_size);
		s += n * elem_size;
		count -= n;
		idx = 0;
	}
	return end;
}
