/*
 * Checks byte-order readers and writers, bit fields in byte streams, bit reversal and the
 * iterators built on it. Readers and writers are paired in round trips, while bit fields are
 * compared with a slow one-bit reference at many offsets and widths. Positions are carried by the
 * caller: a reader adds the bytes it used to a counter, a writer moves a pointer, and an iterator
 * keeps its state between calls.
 */
#include <gtest/gtest.h>
#include <cstdlib>
#include <cstring>
#include <vector>
#include <set>
#include "support/fileio/endian.h"
#include "support/fileio/bits.h"

TEST(Endian, Readers)
{
	// Bytes are listed in memory order. The 24-bit signed cases sit at both ends of the range,
	// since the sign has to be extended from bit 23: 00 00 80 in little-endian order is -8388608.
	struct { const char *name; byte_reader_func_t f; std::vector<uint8> bytes; int32 value; } cases[] = {
		{"byte8", read_byte8, {0xFF}, 255},
		{"byte8s", read_byte8s, {0xFF}, -1},
		{"byte8s_offset 0", read_byte8s_offset, {0}, -128},
		{"byte8s_offset 255", read_byte8s_offset, {255}, 127},
		{"LE16s", read_LE16s, {0xFE, 0xFF}, -2},
		{"BE16s", read_BE16s, {0xFF, 0xFE}, -2},
		{"BE16", read_BE16, {0xFF, 0xFE}, 65534},
		{"LE24", read_LE24, {0x01, 0x02, 0x83}, 0x830201},
		{"BE24", read_BE24, {0x83, 0x02, 0x01}, 0x830201},
		{"LE24s max", read_LE24s, {0xFF, 0xFF, 0x7F}, 8388607},
		{"LE24s min", read_LE24s, {0x00, 0x00, 0x80}, -8388608},
		{"LE24s -1", read_LE24s, {0xFF, 0xFF, 0xFF}, -1},
		{"BE24s min", read_BE24s, {0x80, 0x00, 0x00}, -8388608},
		{"BE24s max", read_BE24s, {0x7F, 0xFF, 0xFF}, 8388607},
		{"LE32", read_LE32, {0x78, 0x56, 0x34, 0x92}, (int32) 0x92345678},
		{"BE32", read_BE32, {0x92, 0x34, 0x56, 0x78}, (int32) 0x92345678},
	};
	for (auto &c : cases)
	{
		// Read at an odd address, with and without a position counter
		std::vector<uint8> mem(c.bytes.size() + 1);
		memcpy(&mem[1], c.bytes.data(), c.bytes.size());
		// Starting from 10 shows that the reader adds to the counter and doesn't overwrite it.
		size_t pos = 10;
		EXPECT_EQ((int32) c.f(&mem[1], &pos), c.value) << c.name;
		EXPECT_EQ(pos, 10 + c.bytes.size()) << c.name;
		EXPECT_EQ((int32) c.f(&mem[1], NULL), c.value) << c.name;
	}

	uint8 b[8] = {1, 2, 3, 4, 5, 6, 7, 0x88};
	size_t pos = 0;
	EXPECT_EQ(read_LE64(b, &pos), 0x8807060504030201ULL);
	// The counter is only advanced, not used as an offset: pos is 8 here, yet the read still
	// starts at b[0].
	EXPECT_EQ(read_BE64(b, &pos), 0x0102030405060788ULL);
	EXPECT_EQ(pos, 16u);
	pos = 0;
	EXPECT_EQ(read_LEupto64(b, &pos, 3), 0x030201ULL);
	EXPECT_EQ(pos, 3u);
	EXPECT_EQ(read_LEupto64(b, &pos, 0), 0ULL);
	EXPECT_EQ(read_LEupto64(b, NULL, 12), 0x8807060504030201ULL);	// no more than 8 bytes are read
}

TEST(Endian, WritersRoundTrip)
{
	uint8 m[8];
	size_t pos = 0;
	// The signed reader extends the top bit of 0xBEEF, so the mask is needed to get the 16 written
	// bits back.
	print_LE16(m, 0xBEEF); EXPECT_EQ(read_LE16s(m, NULL) & 0xFFFF, 0xBEEFu);
	print_LE24(m, 0xABCDEF); EXPECT_EQ(read_LE24(m, NULL), 0xABCDEFu);
	print_BE16(m, 0xBEEF); EXPECT_EQ(read_BE16(m, NULL), 0xBEEFu);
	print_BE24(m, 0xABCDEF); EXPECT_EQ(read_BE24(m, NULL), 0xABCDEFu);
	print_BE32(m, 0xDEADBEEF); EXPECT_EQ(read_BE32(m, NULL), 0xDEADBEEFu);
	print_LE64(m, 0x0102030405060708ULL); EXPECT_EQ(read_LE64(m, NULL), 0x0102030405060708ULL);
	print_BE64(m, 0x0102030405060708ULL); EXPECT_EQ(read_BE64(m, &pos), 0x0102030405060708ULL);
	EXPECT_EQ(m[0], 1);

	uint8 *p = m;
	// Only the low 8 bits of 0x1FF are stored. Together the two writes move p by 1 + 2 bytes.
	write_byte8(&p, 0x1FF);
	write_LE16(&p, 0x1234);
	EXPECT_EQ(p, m + 3);
	EXPECT_EQ(m[0], 0xFF);
	EXPECT_EQ(m[1], 0x34);
	EXPECT_EQ(m[2], 0x12);
}

// Reads one bit with bit 0 as the most significant bit of byte 0; index 9 is therefore bit 6 of
// s[1], counted from its low end.
static int ref_bit(const uint8 *s, size_t i) { return (s[i >> 3] >> (7 - (i & 7))) & 1; }

// Every offset and width against a bit-by-bit reference, each field read from a
// block that ends with the field's last byte, so a read past it shows under ASan
TEST(Bits, GetAndSetAgainstBitByBit)
{
	uint8 src[20];
	uint32 r = 12345;
	for (auto &b : src)
		b = (r = r * 1103515245 + 12345) >> 16;

	// The furthest field ends at bit 70 + 64 = 134, which needs 17 bytes, within the 20 of src.
	for (size_t off = 0; off <= 70; off++)
		for (int n = 1; n <= 64; n++)
		{
			// Rounds up to whole bytes: offset 4 with width 8 gives 19 >> 3 = 2.
			size_t nb = (off + n + 7) >> 3;
			uint8 *exact = (uint8 *) malloc(nb);
			memcpy(exact, src, nb);

			uint64 expect = 0;
			for (int i = 0; i < n; i++)
				expect = expect << 1 | ref_bit(src, off + i);
			ASSERT_EQ(get_bits_in_stream(exact, off, n), expect) << "offset " << off << " width " << n;

			// Derived from the complement so the new bits differ widely from the old ones. Bits
			// above the width are usually set too, and the setter has to ignore them.
			uint64 v = ~expect * 0x9E3779B97F4A7C15ULL;
			set_bits_in_stream(exact, off, n, v);
			for (size_t i = 0; i < nb * 8; i++)
			{
				// This wraps to a huge number for bits before the field, which is why the next
				// line tests i >= off first.
				size_t rel = i - off;
				int want = (i >= off && rel < (size_t) n) ? (int) ((v >> (n - 1 - rel)) & 1) : ref_bit(src, i);
				ASSERT_EQ(ref_bit(exact, i), want) << "set: offset " << off << " width " << n << " bit " << i;
			}
			free(exact);
		}

	const uint8 b4[] = {0xB4, 0x0F};
	// The bytes are 10110100 00001111, so the 8 bits from offset 4 are 0100 0000.
	EXPECT_EQ(get_bits_in_stream(b4, 4, 8), 0x40u);
	EXPECT_EQ(get_bits_in_stream(b4, 4, 0), 0u);
	uint8 z[2] = {0, 0};
	// The field 1010 straddles the bytes: its first half, 10, ends byte 0 as 0x02 and its second
	// half starts byte 1 as 0x80.
	set_bits_in_stream(z, 6, 4, 0xA);
	EXPECT_EQ(z[0], 0x02);
	EXPECT_EQ(z[1], 0x80);
	// A width of 0 must write nothing, even with a value of all ones.
	set_bits_in_stream(z, 0, 0, ~0ULL);
	EXPECT_EQ(z[0], 0x02);
}

TEST(Bits, Reversal)
{
	EXPECT_EQ(reverse_bits32(1), 0x80000000u);
	EXPECT_EQ(reverse_bits32(0x12345678), 0x1E6A2C48u);
	EXPECT_EQ(reverse_bits64(1), 1ULL << 63);
	EXPECT_EQ(reverse_n_bits32(0b0011, 4), 0b1100u);
	EXPECT_EQ(reverse_n_bits64(0b011, 3), 0b110u);
	EXPECT_EQ(reverse_n_bits32(0xFFFFFFFF, 32), 0xFFFFFFFFu);
	EXPECT_EQ(reverse_n_bits64(1, 64), 1ULL << 63);
	// Here bit 31 is the most significant one, the opposite of the numbering used in streams.
	EXPECT_EQ(get_bit_32(0x80000000u, 31), 1);
	EXPECT_EQ(get_bit_32(0x80000000u, 30), 0);
}

TEST(Bits, ReversedIteratorsVisitEveryIndexOnce)
{
	std::vector<uint32> seq;
	uint32 it = 0;
	for (int i = 0; i < 8; i++)
		seq.push_back(reverse_iterator_bits32(&it, 8));
	EXPECT_EQ(seq, (std::vector<uint32>{0, 4, 2, 6, 1, 5, 3, 7}));
	seq.clear();
	it = 0;
	for (int i = 0; i < 5; i++)
		seq.push_back(reverse_iterator_bits32(&it, 5));
	// The order for 8 is 0, 4, 2, 6, 1, 5, 3, 7; leaving out 6, 5 and 7 gives the order for 5.
	EXPECT_EQ(seq, (std::vector<uint32>{0, 4, 2, 1, 3}));

	for (uint32 count : {1u, 2u, 3u, 7u, 64u, 100u, 1000u})
	{
		std::set<uint32> seen;
		it = 0;
		for (uint32 i = 0; i < count; i++)
		{
			uint32 v = reverse_iterator_bits32(&it, count);
			EXPECT_LT(v, count);
			seen.insert(v);
		}
		// As many distinct values as draws, all below count, means no index was repeated or
		// missed.
		EXPECT_EQ(seen.size(), count) << count;
	}
	it = 0;
	EXPECT_EQ(reverse_iterator_bits32(&it, 0), 0u);	// no index at all: no endless search

	// Includes single rows, unequal sides and sides that aren't powers of two, where candidates
	// outside the rectangle must be skipped.
	xyi_t dims[] = {{1, 1}, {4, 4}, {5, 3}, {1, 9}, {17, 2}, {32, 31}};
	for (xyi_t d : dims)
	{
		std::set<std::pair<int, int>> seen;
		uint64 it2 = 0;
		for (int i = 0; i < d.x * d.y; i++)
		{
			xyi_t p = reverse_iterator_bits_2d(&it2, d);
			EXPECT_TRUE(p.x >= 0 && p.x < d.x && p.y >= 0 && p.y < d.y) << d.x << "x" << d.y;
			seen.insert({p.x, p.y});
		}
		EXPECT_EQ(seen.size(), (size_t) (d.x * d.y)) << d.x << "x" << d.y;
	}
	uint64 it2 = 0;
	xyi_t first[4];
	for (auto &p : first)
		p = reverse_iterator_bits_2d(&it2, xyi(4, 4));
	// The coarse grid first: the four corners of the 2x2 grid
	EXPECT_EQ(first[0].x, 0); EXPECT_EQ(first[0].y, 0);
	EXPECT_EQ(first[1].x, 2); EXPECT_EQ(first[1].y, 0);
	EXPECT_EQ(first[2].x, 0); EXPECT_EQ(first[2].y, 2);
	EXPECT_EQ(first[3].x, 2); EXPECT_EQ(first[3].y, 2);
	it2 = 0;
	xyi_t none = reverse_iterator_bits_2d(&it2, xyi(0, 5));
	EXPECT_EQ(none.x, 0);
}

TEST(Bits, AdvancingFieldsAndLittleEndianAppends)
{
	uint8 s[8] = {};
	// The first field takes bits 3 to 7 and the second bits 8 to 19, which leaves the position at
	// 20.
	size_t pos = 3;
	set_bits_in_stream_inc(s, &pos, 5, 0x1F);
	set_bits_in_stream_inc(s, &pos, 12, 0xABC);
	EXPECT_EQ(pos, 20u);
	pos = 3;
	EXPECT_EQ(get_bits_in_stream_inc(s, &pos, 5), 0x1Fu);
	EXPECT_EQ(get_bits_in_stream_inc(s, &pos, 12), 0xABCu);
	EXPECT_EQ(s[0], 0x1F);	// the first field fills the low 5 bits of byte 0

	buffer_t b = {};
	// The lowest 3 bytes go out first, 05 04 03, and the higher ones are dropped.
	bufwrite_LEupto64(&b, 0x0102030405ULL, 3);
	bufwrite_byte8(&b, 0x1FF);
	// A NULL buffer has to be tolerated; the length of 4 below comes from the 3 + 1 bytes before
	// it.
	bufwrite_LEupto64(NULL, 1, 2);
	ASSERT_EQ(b.len, 4u);
	EXPECT_EQ(memcmp(b.buf, "\x05\x04\x03\xFF", 4), 0);
	size_t at = 0;
	EXPECT_EQ(read_LE16((const uint8 *) b.buf, &at), 0x0405u);
	EXPECT_EQ(at, 2u);
	free_buf(&b);
}
