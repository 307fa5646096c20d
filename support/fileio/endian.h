// endian.h: integers of 1 to 8 bytes read from and stored into memory in either
// byte order, at any address (unaligned is fine).
// The readers take (p, pos): they read at p and, when pos is not NULL, add the
// number of bytes read to *pos, so a caller walks a file with
//	v = read_LE32(&data[pos], &pos);
// Readers of up to 32 bits share the byte_reader_func_t shape (a signed one
// returns its value sign-extended in the 32 bits), so a file reader can pick one
// per sample width and call it through a pointer. The readers trust the caller
// that the bytes are there: check the length once where the data enters.
#pragma once
#include <cstddef>
#include "support/general/int_types.h"

typedef uint32 (*byte_reader_func_t)(const uint8 *p, size_t *pos);

uint32 read_byte8(const uint8 *p, size_t *pos);
uint32 read_byte8s(const uint8 *p, size_t *pos);	// the byte as int8
uint32 read_byte8s_offset(const uint8 *p, size_t *pos);	// the byte minus 128: unsigned 8-bit samples to signed
uint32 read_LE16s(const uint8 *p, size_t *pos);
uint32 read_BE16(const uint8 *p, size_t *pos);
uint32 read_BE16s(const uint8 *p, size_t *pos);
uint32 read_LE24(const uint8 *p, size_t *pos);
uint32 read_BE24(const uint8 *p, size_t *pos);
uint32 read_LE24s(const uint8 *p, size_t *pos);
uint32 read_BE24s(const uint8 *p, size_t *pos);
uint32 read_LE32(const uint8 *p, size_t *pos);
uint32 read_BE32(const uint8 *p, size_t *pos);
uint64 read_LE64(const uint8 *p, size_t *pos);
uint64 read_BE64(const uint8 *p, size_t *pos);
uint64 read_LEupto64(const uint8 *p, size_t *pos, int n);	// n bytes (0 to 8) as the low bytes of 0

// Stores of the low bytes of v
void print_LE16(uint8 *p, uint32 v);
void print_LE24(uint8 *p, uint32 v);
void print_LE64(uint8 *p, uint64 v);
void print_BE16(uint8 *p, uint32 v);
void print_BE24(uint8 *p, uint32 v);
void print_BE32(uint8 *p, uint32 v);
void print_BE64(uint8 *p, uint64 v);
void write_byte8(uint8 **p, uint32 v);	// stores one byte and advances *p
void write_LE16(uint8 **p, uint32 v);	// stores two bytes and advances *p by 2
