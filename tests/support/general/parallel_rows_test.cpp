/*
 * Runs the row splitter and the parallel copy over sizes from tiny to large, and checks by
 * counting or comparing that each row or byte is handled exactly once.
 */
#include "support/general/parallel_rows.h"
#include <gtest/gtest.h>
#include <vector>

TEST(ParallelRows, BandsCoverEveryRowOnce)
{
	struct {
		int n;
		size_t cost;
	} cases[] = {{1, 1}, {7, 1}, {7, 1000000}, {1000, 5000}, {3, 1 << 20}};
	for (auto &c : cases)
	{
		std::vector<int> seen(c.n, 0);
		parallel_rows(c.n, c.cost, [](void *ctx, int y0, int y1)
			{
				// Bands must not overlap, so each counter belongs to one band and the plain
				// increment needs no lock.
				for (int y = y0; y < y1; y++)
					((int *) ctx)[y]++;
			}, seen.data());
		for (int y = 0; y < c.n; y++)
			EXPECT_EQ(seen[y], 1) << "n " << c.n << " cost " << c.cost << " row " << y;
	}
	EXPECT_GE(parallel_thread_count(), 1);
}

// Every byte copied once, none past the end, for sizes around the pieces
// and offsets that leave them unaligned
TEST(ParallelRows, MemcpyCopiesEveryByteAndNoMore)
{
	const size_t piece = 256 << 10;
	struct { size_t bytes, offset; } cases[] = {
		{0, 0}, {1, 3}, {piece - 1, 1}, {piece, 0}, {piece + 1, 7}, {5 * piece + 13, 5}, {(8 << 20) + 3, 1},
	};
	for (auto &c : cases)
	{
		// The 16 spare bytes leave room for the largest offset, 7, and keep a margin of 0xEE
		// behind the copy that shows any write past the end.
		std::vector<unsigned char> from(c.bytes + 16), to(c.bytes + 16, 0xEE);
		for (size_t i = 0; i < from.size(); i++)
			from[i] = (unsigned char) (i * 2654435761u >> 13);
		// Reading from index 1 gives source and target different alignments in most cases.
		parallel_memcpy(to.data() + c.offset, from.data() + 1, c.bytes);
		for (size_t i = 0; i < to.size(); i++)
		{
			unsigned char want = i >= c.offset && i < c.offset + c.bytes ? from[i - c.offset + 1] : 0xEE;
			if (to[i] != want)
			{
				ADD_FAILURE() << c.bytes << " bytes at " << c.offset << ": byte " << i;
				break;
			}
		}
	}
}
