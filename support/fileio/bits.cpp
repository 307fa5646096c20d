#include "support/fileio/bits.h"
#include "support/math/functions.h"
#include <cstring>

int get_bit_32(uint32 v, int n)
{
	return (v >> (n & 31)) & 1;
}

// The field is shifted out of one big-endian word that ends on the field's last
// byte. Every byte from s[0] to that last one belongs to the stream, so once the
// field ends 8 bytes or more into it, that word is a single 8-byte load reaching
// back before the field and never past it; only fields near the start or wider
// than 57 bits take the byte loop.
uint64 get_bits_in_stream(const uint8 *s, size_t bit_pos, int n)
{
	if (n < 1)
		return 0;
	if (n > 64)
		n = 64;

	size_t first = bit_pos >> 3;
	int off = bit_pos & 7, total = off + n;
	int nb = (total + 7) >> 3;
	uint64 mask = n == 64 ? ~0ULL : (1ULL << n) - 1;

	if (nb <= 8)
	{
		uint64 acc;
		size_t end = first + nb;
		if (end >= 8)
		{
			memcpy(&acc, &s[end - 8], 8);
			acc = __builtin_bswap64(acc);
		}
		else
		{
			acc = 0;
			for (int i = 0; i < nb; i++)
				acc = acc << 8 | s[first + i];
		}
		return (acc >> (nb * 8 - total)) & mask;
	}

	// 9 bytes: the first 8 give 64 - off bits, the ninth the r lowest ones
	const uint8 *p = &s[first];
	uint64 acc = 0;
	for (int i = 0; i < 8; i++)
		acc = acc << 8 | p[i];
	int r = total - 64;
	return ((acc << off) >> (off - r)) | (p[8] >> (8 - r));
}

void set_bits_in_stream(uint8 *s, size_t bit_pos, int n, uint64 v)
{
	if (n < 1)
		return;
	if (n > 64)
		n = 64;

	uint8 *p = &s[bit_pos >> 3];
	int c = 8 - (bit_pos & 7);	// bits left in the current byte
	int left = n;			// bits still to store, the top one first
	while (left > 0)
	{
		int k = c < left ? c : left;
		uint32 bits = (v >> (left - k)) & ((1U << k) - 1);
		int shift = c - k;		// where the k bits go in the byte
		uint32 m = ((1U << k) - 1) << shift;
		*p = (*p & ~m) | (bits << shift);
		left -= k;
		p++;
		c = 8;
	}
}

uint32 reverse_bits32(uint32 v)
{
	v = ((v >> 1) & 0x55555555U) | ((v & 0x55555555U) << 1);
	v = ((v >> 2) & 0x33333333U) | ((v & 0x33333333U) << 2);
	v = ((v >> 4) & 0x0F0F0F0FU) | ((v & 0x0F0F0F0FU) << 4);
	return __builtin_bswap32(v);
}

uint64 reverse_bits64(uint64 v)
{
	v = ((v >> 1) & 0x5555555555555555ULL) | ((v & 0x5555555555555555ULL) << 1);
	v = ((v >> 2) & 0x3333333333333333ULL) | ((v & 0x3333333333333333ULL) << 2);
	v = ((v >> 4) & 0x0F0F0F0F0F0F0F0FULL) | ((v & 0x0F0F0F0F0F0F0F0FULL) << 4);
	return __builtin_bswap64(v);
}

uint32 reverse_n_bits32(uint32 v, int n)
{
	if (n < 1)
		return 0;
	if (n > 32)
		n = 32;
	return reverse_bits32(v) >> (32 - n);
}

uint64 reverse_n_bits64(uint64 v, int n)
{
	if (n < 1)
		return 0;
	if (n > 64)
		n = 64;
	return reverse_bits64(v) >> (64 - n);
}

// Reversed indices below 2^b cover 0..2^b-1 in each run of 2^b steps, so the loop
// finds one below count within 2^b tries.
uint32 reverse_iterator_bits32(uint32 *it, uint32 count)
{
	if (count <= 1)	// nothing to skip, and count 0 has no index at all
	{
		*it += 1;
		return 0;
	}
	int b = log2_ffo64(count - 1);
	uint32 r;
	do
	{
		r = reverse_n_bits32(*it, b);
		*it += 1;
	}
	while (r >= count);
	return r;
}

xyi_t reverse_iterator_bits_2d(uint64 *it, xyi_t dim)
{
	if (dim.x < 1 || dim.y < 1)
	{
		*it += 1;
		return xyi(0, 0);
	}
	int32 m = dim.x > dim.y ? dim.x : dim.y;
	int b = log2_ffo64((uint64) (m - 1));
	uint32 x, y;
	do
	{
		uint64 d = *it;
		x = y = 0;
		for (int k = 0; k < b; k++)	// pair k lands on bit b-1-k
		{
			x |= (uint32) ((d >> (2 * k)) & 1) << (b - 1 - k);
			y |= (uint32) ((d >> (2 * k + 1)) & 1) << (b - 1 - k);
		}
		*it += 1;
	}
	while (x >= (uint32) dim.x || y >= (uint32) dim.y);
	return xyi(x, y);
}

void set_bits_in_stream_inc(uint8 *s, size_t *bit_pos, int n, uint64 v)
{
	set_bits_in_stream(s, *bit_pos, n, v);
	*bit_pos += n > 0 ? n : 0;
}

uint64 get_bits_in_stream_inc(const uint8 *s, size_t *bit_pos, int n)
{
	uint64 v = get_bits_in_stream(s, *bit_pos, n);
	*bit_pos += n > 0 ? n : 0;
	return v;
}

void bufwrite_LEupto64(buffer_t *b, uint64 v, int bytes)
{
	uint8 le[8];
	if (b == NULL || bytes < 1)
		return;
	if (bytes > 8)
		bytes = 8;
	for (int i = 0; i < bytes; i++)
		le[i] = v >> (8 * i);
	bufwrite(b, le, bytes);
}

void bufwrite_byte8(buffer_t *b, int v)
{
	bufwrite_LEupto64(b, (uint64) v, 1);
}

uint32 read_LE16(const uint8 *p, size_t *pos)
{
	if (pos)
		*pos += 2;
	return p[0] | p[1] << 8;
}
