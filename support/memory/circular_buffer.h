// circular_buffer.h: copies into, out of and within a ring of elements.
// A ring holds size elements of elem_size bytes; positions are brought into
// 0..size-1 with circ_index, so a start of -1 means the last element. Copies
// continue at index 0 when they reach the end of the ring. A count above size
// wraps around again: reads repeat the ring, writes keep the last elements.
#pragma once
#include <cstddef>
#include <sys/types.h>

size_t circ_index(ssize_t i, size_t size);	// i modulo size, in 0..size-1; 0 for a size of 0
void *memset_circular(void *ring, int byte, size_t elem_size, size_t count, ssize_t start, size_t size);	// returns ring
void *memcpy_circular(void *dst, const void *ring, size_t elem_size, size_t count, ssize_t start, size_t size);	// ring to linear dst; returns dst
size_t memcpy_to_circular(void *ring, const void *src, size_t elem_size, size_t count, ssize_t start, size_t size);	// linear src to ring; returns the index after the last written
