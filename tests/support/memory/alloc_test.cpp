#include <gtest/gtest.h>
#include <cstring>
#include <cstdlib>
#include <cstdint>
#include <vector>
#include <algorithm>
#include <atomic>
#include <thread>
#include "support/memory/alloc.h"

TEST(Alloc, AllocEnough2GrowsAndZeroes)
{
	int *a = NULL;
	size_t as = alloc_enough2((void **) &a, 10, 0, sizeof(int), 1.5);
	ASSERT_EQ(as, 15u);
	for (size_t i = 0; i < as; i++)
		EXPECT_EQ(a[i], 0) << i;
	int *before = a;
	memset(a, 0x55, as * sizeof(int));
	EXPECT_EQ(alloc_enough2((void **) &a, 10, as, sizeof(int), 1.5), 15u);
	EXPECT_EQ(a, before);
	EXPECT_EQ(a[14], 0x55555555);

	as = alloc_enough2((void **) &a, 16, as, sizeof(int), 2.);
	ASSERT_EQ(as, 32u);
	EXPECT_EQ(a[14], 0x55555555);	// old part kept
	for (size_t i = 15; i < as; i++)
		EXPECT_EQ(a[i], 0) << i;
	free_null((void **) &a);
	EXPECT_EQ(a, nullptr);
}

TEST(Alloc, AllocEnough2FailureKeepsBlock)
{
	struct { const char *name; size_t needed, elem_size; double ratio; } cases[] = {
		{"count times size overflows", SIZE_MAX / 4, 16, 1.},
		{"ratio pushes count past size_t", SIZE_MAX / 2, 1, 4.},
	};
	for (auto &c : cases) {
		char *p = (char *) malloc(8);
		memcpy(p, "abcdefg", 8);
		char *before = p;
		EXPECT_EQ(alloc_enough2((void **) &p, c.needed, 8, c.elem_size, c.ratio), 8u) << c.name;
		EXPECT_EQ(p, before) << c.name;
		EXPECT_STREQ(p, "abcdefg") << c.name;
		free(p);
	}
}

TEST(Alloc, Contiguous2D)
{
	float **im = calloc_2d_contig_t(float, 3, 5);
	ASSERT_NE(im, nullptr);
	for (int y = 0; y < 3; y++) {
		EXPECT_EQ(im[y], im[0] + y * 5);
		for (int x = 0; x < 5; x++)
			EXPECT_EQ(im[y][x], 0.f);
	}
	im[2][4] = 7.f;
	float **cp = (float **) copy_2d_contig((void **) im, 3, 5, sizeof(float));
	ASSERT_NE(cp, nullptr);
	EXPECT_EQ(cp[2][4], 7.f);
	EXPECT_NE(cp[0], im[0]);
	free_2d((void **) cp, 1);
	free_null_2d((void ***) &im, 1);
	EXPECT_EQ(im, nullptr);

	EXPECT_EQ(calloc_2d_contig(SIZE_MAX / 2, 4, 4), nullptr);	// overflow: nothing allocated, no rows offset from NULL
	EXPECT_EQ(calloc_2d(4, SIZE_MAX / 2, 4), nullptr);
}

TEST(Alloc, Separate2DAndCopies)
{
	char **a = (char **) calloc_2d(3, 4, 1);
	ASSERT_NE(a, nullptr);
	memset_2d((void **) a, 'x' + 0x100, 3, 3);	// only the low 8 bits count
	EXPECT_STREQ(a[2], "xxx");
	char **b = (char **) copy_2d((void **) a, 3, 4);
	ASSERT_NE(b, nullptr);
	EXPECT_NE(b[1], a[1]);
	EXPECT_STREQ(b[1], "xxx");
	b[1][0] = 'y';
	EXPECT_EQ(memcpy_2d((void **) a, (void **) b, 3, 4), (void **) a);
	EXPECT_STREQ(a[1], "yxx");
	EXPECT_EQ(memcpy_2d(NULL, (void **) b, 3, 4), nullptr);
	free_2d((void **) a, 3);
	free_2d((void **) b, 3);
	free_2d(NULL, 3);

	char *block = (char *) malloc(12);
	void **v = array_1d_to_2d_contig(block, 3, 4);
	EXPECT_EQ(v[2], block + 8);
	free_2d(v, 1);
}

TEST(Alloc, SmallHelpers)
{
	struct { size_t offset, align, want; } cases[] = {{13, 8, 16}, {16, 8, 16}, {0, 16, 0}, {1, 1, 1}, {17, 64, 64}};
	for (auto &c : cases)
		EXPECT_EQ(next_aligned_offset(c.offset, c.align), c.want) << c.offset << " to " << c.align;
	EXPECT_EQ(copy_alloc(NULL, 4), nullptr);
	EXPECT_EQ(copy_alloc("abc", 0), nullptr);
	free_null(NULL);
}

TEST(Alloc, FreshPiecesCoverTheBlockAlone)
{
	// blocks starting at, just past and just before a 2 MiB boundary, of
	// sizes that end inside a page, on a boundary, or are tiny
	const size_t MiB2 = FRESH_PIECE_BYTES;
	std::vector<unsigned char> room(6 * MiB2);
	uintptr_t base = ((uintptr_t) room.data() + MiB2 - 1) / MiB2 * MiB2;	// a boundary inside room
	struct Case {
		size_t offset, bytes, pieces;
	} cases[] = {
		{0, 2 * MiB2, 2},
		{100, 2 * MiB2, 3},
		{MiB2 - 1, 2, 2},
		{4096 + 7, 3 * 4096 + 1, 1},
		{MiB2 / 2, 3 * MiB2 + 5000, 4},
	};
	for (const Case &c : cases)
	{
		memset(room.data(), 0xAA, room.size());
		unsigned char *block = (unsigned char *) base + c.offset;
		ASSERT_LE(block + c.bytes, room.data() + room.size());
		EXPECT_EQ(fresh_piece_count(block, c.bytes), c.pieces) << c.offset << " + " << c.bytes;
		for (size_t k = 0; k <= c.pieces; k++)	// one past the last: nothing
			map_fresh_piece(block, c.bytes, k);
		// a zero at the block's first byte and at every page start inside it, nothing else
		std::vector<unsigned char> want(room.size(), 0xAA);
		size_t first = block - room.data();
		want[first] = 0;
		for (size_t i = (((uintptr_t) block + 4095) / 4096 * 4096) - (uintptr_t) room.data(); i < first + c.bytes; i += 4096)
			want[i] = 0;
		if (memcmp(room.data(), want.data(), room.size()) != 0)
		{
			size_t bad = std::mismatch(room.begin(), room.end(), want.begin()).first - room.begin();
			ADD_FAILURE() << c.offset << " + " << c.bytes << ": byte " << (long) (bad - first) << " from the block";
		}
	}
	// a list of blocks: the second block's pieces follow the first's, an empty one has none
	memset(room.data(), 0xAA, room.size());
	void *blocks[3] = {(void *) (base + 100), NULL, (void *) (base + 3 * MiB2)};
	size_t bytes[3] = {MiB2, 0, 4096 * 3};
	ASSERT_EQ(fresh_piece_count_list(blocks, bytes, 3), 3u);
	map_fresh_piece_list(blocks, bytes, 3, 2);	// the third block's only piece
	EXPECT_EQ(room[base + 3 * MiB2 - (uintptr_t) room.data()], 0);
	EXPECT_EQ(room[base + 3 * MiB2 + 8192 - (uintptr_t) room.data()], 0);
	EXPECT_EQ(room[base + 100 - (uintptr_t) room.data()], 0xAA);
	map_fresh_piece_list(blocks, bytes, 3, 1);	// the first block's second piece
	EXPECT_EQ(room[base + MiB2 - (uintptr_t) room.data()], 0);
	EXPECT_EQ(room[base + 100 - (uintptr_t) room.data()], 0xAA);
	map_fresh_piece_list(blocks, bytes, 3, 3);	// past the last: nothing
	EXPECT_EQ(fresh_piece_count(NULL, 100), 0u);
	EXPECT_EQ(fresh_piece_count(room.data(), 0), 0u);
}

TEST(Alloc, AllocList)
{
	alloc_list_t list = {};
	for (int i = 0; i < 100; i++)
		memset(malloc_list(10, &list), 1, 10);
	calloc_list(4, 4, &list);
	EXPECT_EQ(list.count, 101u);
	EXPECT_GE(list.alloc, list.count);
	EXPECT_EQ(free_alloc_list(&list), 0);
	EXPECT_EQ(list.list, nullptr);
	EXPECT_EQ(list.count, 0u);
}

// The first calls of a process, from many threads at once, as the analysis's
// workers make them when their row sizes end together: under AddressSanitizer
// glibc's heap is set up by the first of them, and one that read it half made
// crashed. Each test runs in a process of its own, so this is such a first call.
TEST(Alloc, GivingBackTheHeapFromManyThreadsAtOnce)
{
	std::atomic<int> go{0};
	std::vector<std::thread> threads;
	for (int i = 0; i < 8; i++)
		threads.emplace_back([&] {
			while (!go.load())
				;
			for (int k = 0; k < 20; k++)
				give_back_free_heap();
		});
	go = 1;
	for (std::thread &t : threads)
		t.join();
	SUCCEED();
}
