// bits.h: bit fields in byte streams, most significant bit first (bit 0 of a
// stream is the top bit of byte 0), as TIFF LZW codes and the compressed texture
// format store them; bit reversal; indices visited in bit-reversed order.
// Neither function reads or writes past the field's last byte, so a field at the
// very end of a buffer is safe. get_bits_in_stream may read bytes before the field
// (never before s): s must point at the start of the stream's buffer.
//
// The bit-reversed iterators start with *it = 0; called count (dim.x * dim.y)
// times they return every index (position) once, coarse to fine.
#pragma once
#include <cstddef>
#include "support/general/int_types.h"
#include "support/general/xyz.h"
#include "support/memory/buffer.h"

int get_bit_32(uint32 v, int n);					// bit n (0..31) of v
uint64 get_bits_in_stream(const uint8 *s, size_t bit_pos, int n);	// n bits (1..64) from bit_pos; 0 for n < 1
void set_bits_in_stream(uint8 *s, size_t bit_pos, int n, uint64 v);	// stores the low n bits of v there
void set_bits_in_stream_inc(uint8 *s, size_t *bit_pos, int n, uint64 v);	// the same, then *bit_pos += n
uint64 get_bits_in_stream_inc(const uint8 *s, size_t *bit_pos, int n);	// the same, then *bit_pos += n

// The 16-bit little-endian reader of the byte_reader_func_t shape (fileio/endian.h),
// taken by address by the TIFF reader; advances *pos by 2 when pos isn't NULL
uint32 read_LE16(const uint8 *p, size_t *pos);

// Little-endian appends to a byte buffer (nothing for a NULL b)
void bufwrite_LEupto64(buffer_t *b, uint64 v, int bytes);	// the low bytes (1..8) of v
void bufwrite_byte8(buffer_t *b, int v);			// the low 8 bits of v

uint32 reverse_bits32(uint32 v);
uint64 reverse_bits64(uint64 v);
uint32 reverse_n_bits32(uint32 v, int n);	// the low n bits of v reversed (n 1..32; 0 gives 0)
uint64 reverse_n_bits64(uint64 v, int n);	// (n 1..64)

uint32 reverse_iterator_bits32(uint32 *it, uint32 count);	// next index below count; 0 for count 0
xyi_t reverse_iterator_bits_2d(uint64 *it, xyi_t dim);		// next position inside dim; (0, 0) for an empty dim
