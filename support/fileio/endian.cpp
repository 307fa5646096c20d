/*
 * Builds integers from single bytes with shifts, so results don't depend on the machine's byte
 * order or on alignment. Readers compute the value from p alone and only add to the caller's
 * position. The stores do the reverse, and the write_ ones also move the caller's pointer.
 */
#include "support/fileio/endian.h"

static inline void advance(size_t *pos, size_t n)
{
	if (pos)
		*pos += n;
}

uint32 read_byte8(const uint8 *p, size_t *pos) { advance(pos, 1); return p[0]; }
uint32 read_byte8s(const uint8 *p, size_t *pos) { advance(pos, 1); return (uint32) (int32) (int8) p[0]; }
uint32 read_byte8s_offset(const uint8 *p, size_t *pos) { advance(pos, 1); return (uint32) ((int32) p[0] - 128); }
// The int16 cast makes bit 15 the sign: bytes FE FF form 0xFFFE, which becomes -2 and returns as
// 0xFFFFFFFE.
uint32 read_LE16s(const uint8 *p, size_t *pos) { advance(pos, 2); return (uint32) (int32) (int16) (p[0] | p[1] << 8); }
uint32 read_BE16(const uint8 *p, size_t *pos) { advance(pos, 2); return (uint32) (p[0] << 8 | p[1]); }
uint32 read_BE16s(const uint8 *p, size_t *pos) { advance(pos, 2); return (uint32) (int32) (int16) (p[0] << 8 | p[1]); }
uint32 read_LE24(const uint8 *p, size_t *pos) { advance(pos, 3); return (uint32) p[0] | (uint32) p[1] << 8 | (uint32) p[2] << 16; }
uint32 read_BE24(const uint8 *p, size_t *pos) { advance(pos, 3); return (uint32) p[0] << 16 | (uint32) p[1] << 8 | (uint32) p[2]; }

uint32 read_LE24s(const uint8 *p, size_t *pos)
{
	// Example: FF FF FF reads as 0xFFFFFF, and subtracting 0x1000000 leaves 0xFFFFFFFF, or -1.
	uint32 v = read_LE24(p, pos);
	return v >= 1U << 23 ? v - (1U << 24) : v;	// wraps to the sign-extended value
}

uint32 read_BE24s(const uint8 *p, size_t *pos)
{
	uint32 v = read_BE24(p, pos);
	// The first byte is the most significant, so its top bit is the sign of the 24-bit value.
	return p[0] & 0x80 ? v | 0xFF000000U : v;
}

uint32 read_LE32(const uint8 *p, size_t *pos)
{
	advance(pos, 4);
	// Without the casts each byte would promote to int, and a last byte of 0x80 or more would
	// shift into the sign bit.
	return (uint32) p[0] | (uint32) p[1] << 8 | (uint32) p[2] << 16 | (uint32) p[3] << 24;
}

uint32 read_BE32(const uint8 *p, size_t *pos)
{
	advance(pos, 4);
	return (uint32) p[0] << 24 | (uint32) p[1] << 16 | (uint32) p[2] << 8 | (uint32) p[3];
}

uint64 read_LE64(const uint8 *p, size_t *pos)
{
	uint64 v = 0;
	// Starts at the last byte, the most significant, so each shift makes room for the next lower
	// one.
	for (int i = 7; i >= 0; i--)
		v = v << 8 | p[i];
	advance(pos, 8);
	return v;
}

uint64 read_BE64(const uint8 *p, size_t *pos)
{
	uint64 v = 0;
	for (int i = 0; i < 8; i++)
		v = v << 8 | p[i];
	advance(pos, 8);
	return v;
}

uint64 read_LEupto64(const uint8 *p, size_t *pos, int n)
{
	if (n < 0)
		n = 0;
	if (n > 8)	// no more than fits, and no read past what the caller meant
		n = 8;
	uint64 v = 0;
	for (int i = n - 1; i >= 0; i--)
		v = v << 8 | p[i];
	// Moves by the clamped n: a request for 12 reads and skips 8, a negative one neither reads nor
	// moves.
	advance(pos, n);
	return v;
}

// Storing into a uint8 keeps the low 8 bits, so no masks are needed.
void print_LE16(uint8 *p, uint32 v) { p[0] = v; p[1] = v >> 8; }
void print_LE24(uint8 *p, uint32 v) { p[0] = v; p[1] = v >> 8; p[2] = v >> 16; }
void print_BE16(uint8 *p, uint32 v) { p[0] = v >> 8; p[1] = v; }
void print_BE24(uint8 *p, uint32 v) { p[0] = v >> 16; p[1] = v >> 8; p[2] = v; }
void print_BE32(uint8 *p, uint32 v) { p[0] = v >> 24; p[1] = v >> 16; p[2] = v >> 8; p[3] = v; }

void print_LE64(uint8 *p, uint64 v)
{
	for (int i = 0; i < 8; i++)
		p[i] = v >> (8 * i);
}

void print_BE64(uint8 *p, uint64 v)
{
	for (int i = 0; i < 8; i++)
		p[i] = v >> (56 - 8 * i);
}

void write_byte8(uint8 **p, uint32 v)
{
	(*p)[0] = v;
	*p += 1;
}

void write_LE16(uint8 **p, uint32 v)
{
	print_LE16(*p, v);
	*p += 2;
}
