/*
 * Checks the fills with 32- and 64-bit patterns, the swaps, the ring index and copy functions, and
 * the comparison, search and ordering helpers. Most cases compare against values worked out by
 * hand. The fills are read back value by value, while the search and the permutation inversion are
 * also held against a plain loop. The tests share no state, so their order does not matter.
 */
#include <gtest/gtest.h>
#include <cstring>
#include <cstdlib>
#include <vector>
#include "support/memory/fill.h"
#include "support/memory/swap.h"
#include "support/memory/circular_buffer.h"
#include "support/memory/comparison.h"

// Fills at every alignment and length around the vector widths, and one large
// enough for the streaming path, with guard bytes on both sides.
TEST(Fill, PatternsAtEveryOffset)
{
	// Counts are in 64-bit values; the last one is 655363 values, just over 5 MiB.
	struct { size_t count; } counts[] = {{0}, {1}, {3}, {4}, {5}, {15}, {16}, {17}, {63}, {64}, {65}, {1000}, {(5 << 20) / 8 + 3}};
	for (auto &c : counts)
		for (size_t offset = 0; offset < 16; offset += 4) {
			// Of the 64 spare bytes, 16 to 28 lie before p and at least 36 after the fill, so both
			// guard reads stay inside the vector.
			std::vector<uint8> buf(c.count * 8 + 64, 0xEE);
			uint8 *p = buf.data() + 16 + offset;
			size_t n32 = c.count * 2;	// fills the same bytes as count 64-bit values
			EXPECT_EQ(memset32(p, 0x11223344u, n32), p);
			for (size_t i = 0; i < n32; i++) {
				uint32 v;
				memcpy(&v, p + i * 4, 4);
				ASSERT_EQ(v, 0x11223344u) << "memset32 count " << n32 << " offset " << offset << " at " << i;
			}
			ASSERT_EQ(p[-1], 0xEE) << "memset32 wrote before the start";
			ASSERT_EQ(p[n32 * 4], 0xEE) << "memset32 wrote past the end, count " << n32;

			if (offset % 8)
				continue;
			// Puts the guards back and wipes the memset32 result, so that leftover values cannot
			// pass for memset64's work.
			memset(buf.data(), 0xEE, buf.size());
			EXPECT_EQ(memset64(p, 0x0102030405060708ULL, c.count), p);
			for (size_t i = 0; i < c.count; i++) {
				uint64 v;
				memcpy(&v, p + i * 8, 8);
				ASSERT_EQ(v, 0x0102030405060708ULL) << "memset64 count " << c.count << " at " << i;
			}
			ASSERT_EQ(p[-1], 0xEE);
			ASSERT_EQ(p[c.count * 8], 0xEE) << "memset64 wrote past the end, count " << c.count;
		}

	uint8 odd[13] = {};
	memset32(odd + 1, 0xAABBCCDDu, 3);	// unaligned pointer: the plain path
	uint32 v;
	memcpy(&v, odd + 9, 4);
	EXPECT_EQ(v, 0xAABBCCDDu);
	EXPECT_EQ(odd[0], 0);
}

TEST(Swap, Values)
{
	double a = 1, b = 2;
	swap_double(&a, &b);
	EXPECT_TRUE(a == 2 && b == 1);
	xy_t p = xy(1, 2), q = xy(3, 4);
	swap_xy_xy(&p, &q);
	EXPECT_TRUE(equal_xy(p, xy(3, 4)) && equal_xy(q, xy(1, 2)));
	void *x = &a, *y = &b;
	swap_ptr(&x, &y);
	EXPECT_EQ(x, &b);
}

TEST(Circular, Index)
{
	// The result is never negative: -6 in 5 leaves a remainder of -1, which becomes 4. A size of 0
	// gives 0 rather than a division by zero.
	struct { ssize_t i; size_t size, want; } cases[] = {{-1, 5, 4}, {12, 5, 2}, {3, 0, 0}, {-5, 5, 0}, {-6, 5, 4}, {4, 5, 4}, {-1000000007, 10, 3}};
	for (auto &c : cases)
		EXPECT_EQ(circ_index(c.i, c.size), c.want) << c.i << " in " << c.size;
}

TEST(Circular, CopiesWrap)
{
	int ring[5] = {0, 1, 2, 3, 4};
	int src[3] = {40, 50, 60};
	// 40 goes to slot 4, then 50 and 60 wrap to slots 0 and 1. The return value is the slot after
	// the last one written, (4 + 3) % 5 = 2.
	EXPECT_EQ(memcpy_to_circular(ring, src, sizeof(int), 3, 4, 5), 2u);
	int want[5] = {50, 60, 2, 3, 40};
	EXPECT_EQ(memcmp(ring, want, sizeof(ring)), 0);

	int out[4];
	// Start -2 means slot 3, so the read takes slots 3, 4, 0 and 1.
	EXPECT_EQ(memcpy_circular(out, ring, sizeof(int), 4, -2, 5), out);
	int want_out[4] = {3, 40, 50, 60};
	EXPECT_EQ(memcmp(out, want_out, sizeof(out)), 0);

	memset_circular(ring, 0, sizeof(int), 2, 4, 5);
	int want_set[5] = {0, 60, 2, 3, 0};
	EXPECT_EQ(memcmp(ring, want_set, sizeof(ring)), 0);

	// more than the ring holds: stays inside it, and the last elements win
	int many[7] = {1, 2, 3, 4, 5, 6, 7};
	// 1 to 5 would fill the ring, then 6 and 7 replace slots 0 and 1; the returned slot is still 7
	// % 5 = 2.
	EXPECT_EQ(memcpy_to_circular(ring, many, sizeof(int), 7, 0, 5), 2u);
	int want_many[5] = {6, 7, 3, 4, 5};
	EXPECT_EQ(memcmp(ring, want_many, sizeof(ring)), 0);
	memset_circular(ring, 0xff, sizeof(int), 9, 3, 5);
	for (int v : ring)
		EXPECT_EQ(v, -1);
	EXPECT_EQ(memcpy_to_circular(ring, many, sizeof(int), 3, 1, 0), 0u);
}

// The two arguments differ in type: the key is a bare double, the element an xy_t of which just x
// counts.
static int cmp_key_x(const void *key, const void *elem) { return cmp_double(key, &((const xy_t *) elem)->x); }

TEST(Comparison, FindIndex)
{
	xy_t a[4] = {{0, 0}, {1, 0}, {2, 0}, {3, 0}};
	// The wanted index is that of the last element not above the key: 2.5 gives 2. Keys off either
	// end give the first or last index, so a result of 0 does not prove that the key was reached.
	struct { double key; size_t want; } cases[] = {{2.5, 2}, {-1, 0}, {7, 3}, {1, 1}, {0, 0}, {3, 3}, {0.5, 0}, {2.999, 2}};
	for (auto &c : cases)
		EXPECT_EQ(array_find_index_by_cmp(&c.key, a, 4, sizeof(xy_t), cmp_key_x), c.want) << "key " << c.key;
	double k = 1;
	EXPECT_EQ(array_find_index_by_cmp(&k, NULL, 4, sizeof(xy_t), cmp_key_x), 0u);

	// against a linear scan on a larger array with repeats (a key at or before the
	// first element gives 0 even when the first value repeats)
	std::vector<xy_t> big;
	// Values 0 to 332 come three times each and 333 once. Key 1 must give 5, the last of its
	// repeats at 3, 4 and 5.
	for (int i = 0; i < 1000; i++)
		big.push_back(xy(i / 3, 0));
	for (double key = -1; key < 340; key += 0.5) {
		size_t want = 0;
		for (size_t i = 0; i < big.size(); i++)
			if (big[i].x <= key && key > big[0].x)
				want = i;
		ASSERT_EQ(array_find_index_by_cmp(&key, big.data(), big.size(), sizeof(xy_t), cmp_key_x), want) << "key " << key;
	}
}

TEST(Comparison, Comparisons)
{
	int a = INT32_MIN, b = 1;
	EXPECT_LT(cmp_int(&a, &b), 0);	// no overflow of the difference
	EXPECT_GT(cmp_int(&b, &a), 0);
	// The difference of these two is 2^64 - 2, which would turn into -2 if cut to an int and
	// reverse the order.
	uint64 u = ~0ULL, v = 1;
	EXPECT_GT(cmp_uint64(&u, &v), 0);
	EXPECT_LT(cmp_uint64_inv(&u, &v), 0);
	double d = 1.5, e = 1.5;
	EXPECT_EQ(cmp_double(&d, &e), 0);

	// The result is strictly beyond x, so 4 gives 8, not 4. Negative numbers grow in magnitude and
	// keep their sign, and 0 stays 0.
	struct { int64 x, want; } cases[] = {{4, 8}, {5, 8}, {-3, -4}, {0, 0}, {1, 2}, {(int64) 1 << 40, (int64) 1 << 41}};
	for (auto &c : cases)
		EXPECT_EQ(next_power_of_2(c.x), c.want) << c.x;
}

TEST(Comparison, OrderIndex)
{
	double v[3] = {30, 10, 20};
	// With a last argument of 0, idx lists positions in v by rising value: 1, 2, 0 reads 10, 20,
	// 30. The caller frees the array.
	size_t *idx = make_order_index_array(v, NULL, 3, sizeof(double), cmp_double, 0);
	ASSERT_NE(idx, nullptr);
	EXPECT_TRUE(idx[0] == 1 && idx[1] == 2 && idx[2] == 0);
	free(idx);
	// With 1 it holds the inverse, the rank of each element: 30 is at rank 2, 10 at 0 and 20 at 1.
	idx = make_order_index_array(v, NULL, 3, sizeof(double), cmp_double, 1);
	EXPECT_TRUE(idx[0] == 2 && idx[1] == 0 && idx[2] == 1);
	free(idx);

	// inversion on a longer permutation with several cycles and fixed points
	size_t perm[8] = {3, 1, 0, 2, 7, 5, 4, 6}, inv[8];
	for (size_t i = 0; i < 8; i++)
		inv[perm[i]] = i;
	// Inverts in place, which is why inv was built first. The cycles are 0-3-2 and 4-7-6, with 1
	// and 5 fixed.
	index_value_permutation(perm, 8);
	for (size_t i = 0; i < 8; i++)
		EXPECT_EQ(perm[i], inv[i]) << i;
}
