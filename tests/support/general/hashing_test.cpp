#include <gtest/gtest.h>
#include <cstring>
#include "support/general/hashing.h"
#include "support/general/intrinsics.h"
#include "support/general/noop.h"

TEST(Hashing, KnownValuesAndEquivalences)
{
	const uint64 xxh64_empty = 0xEF46DB3751D8E999ULL;	// XXH64 of zero bytes, seed 0
	EXPECT_EQ(get_string_hash(""), xxh64_empty);
	EXPECT_EQ(get_buffer_hash(NULL, 10), xxh64_empty);
	EXPECT_EQ(get_2D_buffer_hash(NULL, 4, 4), xxh64_empty);
	EXPECT_EQ(get_string_hash("abc"), get_buffer_hash("abc", 3));
	EXPECT_NE(get_string_hash("abc"), get_buffer_hash("abc", 4));	// the terminating zero is not hashed

	char r0[] = "abc", r1[] = "def";
	void *rows[2] = {r0, r1};
	EXPECT_EQ(get_2D_buffer_hash(rows, 3, 2), get_buffer_hash("abcdef", 6));

	// a large plane hashed row by row equals the one-shot hash of the whole block
	static float plane[64][257];
	for (int y = 0; y < 64; y++)
		for (int x = 0; x < 257; x++)
			plane[y][x] = (float) (x * 0.25 - y);
	void *prow[64];
	for (int y = 0; y < 64; y++)
		prow[y] = plane[y];
	// The rows of a static 2D array lie end to end, so 64 rows of 257 * 4 = 1028 bytes equal one
	// block of 65792 bytes.
	EXPECT_EQ(get_2D_buffer_hash(prow, sizeof(plane[0]), 64), get_buffer_hash(plane, sizeof(plane)));
}

TEST(Hashing, PointerHash)
{
	int a, b;
	uint64 v = (uint64) (uintptr_t) &a;
	uint8 le[8];
	// Building the bytes by shifts, lowest first, fixes the order the hash must see without
	// relying on how the machine stores a pointer.
	for (int i = 0; i < 8; i++)
		le[i] = (uint8) (v >> (8 * i));
	EXPECT_EQ(get_pointer_hash(&a), get_buffer_hash(le, 8));
	EXPECT_EQ(get_pointer_hash(&a), get_pointer_hash(&a));
	EXPECT_NE(get_pointer_hash(&a), get_pointer_hash(&b));
}

TEST(Intrinsics, Features)
{
	EXPECT_EQ(check_cpuinfo(15), 0);
	EXPECT_EQ(check_cpuinfo(-1), 0);
#if defined(__x86_64__)
	EXPECT_EQ(check_cpuinfo(CPU_HAS_SSE2), 1);	// every x86-64 processor
	EXPECT_EQ(check_cpuinfo(CPU_HAS_SSE41), __builtin_cpu_supports("sse4.1") ? 1 : 0);
	EXPECT_EQ(check_cpuinfo(CPU_HAS_AVX2), __builtin_cpu_supports("avx2") ? 1 : 0);	// GCC also asks the system
	if (check_cpuinfo(CPU_HAS_AVX2)) {
		EXPECT_EQ(check_cpuinfo(CPU_HAS_AVX), 1);
	}
	int regs[4];
	ks_cpuid(regs, 0);
	EXPECT_GE(regs[0], 1);	// the maximum leaf
	ks_cpuid(regs, 0x7fffffff);	// far beyond it: zeros, not garbage
	EXPECT_TRUE(regs[0] == 0 && regs[1] == 0 && regs[2] == 0 && regs[3] == 0);
#endif
}

#if defined(__x86_64__)
TEST(Intrinsics, Gathers)
{
	float f[4] = {10.f, 11.f, 12.f, 13.f};
	// _mm_store_ps needs a 16-byte aligned target and faults on others.
	alignas(16) float got[4];
	// setr lists the indices from lane 0 up, so 3, 0, 0, 2 picks 13, 10, 10, 12.
	_mm_store_ps(got, _mm_i32sgather_ps(f, _mm_setr_epi32(3, 0, 0, 2)));
	EXPECT_TRUE(got[0] == 13.f && got[1] == 10.f && got[2] == 10.f && got[3] == 12.f);

	double d[3] = {1., 2., 3.};
	alignas(16) double gd[2];
	// Two doubles fill the register, so just the lower two indices, 2 and 1, count; the upper
	// zeros are padding.
	_mm_store_pd(gd, _mm_i32sgather_pd(d, _mm_setr_epi32(2, 1, 0, 0)));
	EXPECT_TRUE(gd[0] == 3. && gd[1] == 2.);
	// set_epi64x takes the high lane first: index 2 goes to lane 0 and index 0 to lane 1, giving 3
	// and 1.
	_mm_store_pd(gd, _mm_i64sgather_pd(d, _mm_set_epi64x(0, 2)));
	EXPECT_TRUE(gd[0] == 3. && gd[1] == 1.);
}
#endif

TEST(Noop, NeutralResults)
{
	EXPECT_EQ(noop_i("some_function", 1, 2), 0);
	EXPECT_EQ(noop_f("other_function"), 0.);
	crashdump_init();
}

TEST(Hashing, RowsAnywhereInMemory)
{
	// the same bytes as separate rows, as partly adjacent rows, and as one block
	char block[12] = {'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j', 'k', 'l'};
	char r2[3] = {'g', 'h', 'i'};
	char r3[3] = {'j', 'k', 'l'};
	// The first two rows touch and the others are copies elsewhere, so a hash that joins
	// neighbouring rows must stop joining after six bytes.
	void *separate[4] = {block, block + 3, r2, r3};
	void *contiguous[4] = {block, block + 3, block + 6, block + 9};
	uint64 want = get_buffer_hash(block, 12);
	EXPECT_EQ(get_2D_buffer_hash(separate, 3, 4), want);
	EXPECT_EQ(get_2D_buffer_hash(contiguous, 3, 4), want);
	EXPECT_EQ(get_2D_buffer_hash(contiguous, 3, 2), get_buffer_hash(block, 6));
	void *same_row_twice[2] = {block, block};	// not adjacent: streamed
	char twice[6] = {'a', 'b', 'c', 'a', 'b', 'c'};
	EXPECT_EQ(get_2D_buffer_hash(same_row_twice, 3, 2), get_buffer_hash(twice, 6));
	EXPECT_EQ(get_2D_buffer_hash(contiguous, 3, 0), get_buffer_hash(NULL, 0));
}
