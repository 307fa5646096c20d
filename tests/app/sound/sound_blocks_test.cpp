// Tests of the sound's block table and the half-overlapping synthesis blocks:
// every sample written exactly once for odd and even block lengths, the table's
// sizes, image cuts, and the status hand-over between workers and redo marks.
#include "app/sound/sound_blocks.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

namespace {

struct BlocksFixture : ::testing::Test {
	sound_state_t s{};
	std::vector<std::atomic<uint8_t>> status;
	void SetUp() override
	{
		ks_mutex_init(&s.claim_mutex);
		ks_mutex_init(&s.stream_mutex);
	}
	void TearDown() override
	{
		free_sound_blocks(&s);
		ks_mutex_destroy(&s.claim_mutex);
		ks_mutex_destroy(&s.stream_mutex);
	}
	void set_blocks(int count)
	{
		status = std::vector<std::atomic<uint8_t>>(count);
		s.block_status = status.data();
		s.block_count = count;
	}
	float sample(int64_t i) { return s.blocks[i / SOUND_BLOCK_SIZE][i % SOUND_BLOCK_SIZE]; }
};

TEST_F(BlocksFixture, ResizeKeepsExactlyTheBlocksNeeded)
{
	struct { int length; int blocks; } cases[] = {
		{0, 1}, {1, 1}, {SOUND_BLOCK_SIZE - 1, 1}, {SOUND_BLOCK_SIZE, 2}, {2 * SOUND_BLOCK_SIZE + 5, 3}, {10, 1},
	};
	sound_state_t *document = psnd;
	psnd = &s;	// the count is the document's
	for (auto &k : cases)
	{
		ASSERT_EQ(resize_sound(&s, NULL, k.length), 1) << "length " << k.length;
		int present = 0;
		for (int i = 0; i < SOUND_BLOCK_TABLE; i++)
			present += s.blocks[i] != NULL;
		EXPECT_EQ(present, k.blocks) << "length " << k.length;
		EXPECT_EQ(snd_block_count, k.blocks) << "length " << k.length;
		EXPECT_EQ(s.length, k.length);
	}
	EXPECT_EQ(resize_sound(&s, NULL, -1), 0);
	EXPECT_EQ(s.length, 10) << "a refused size leaves the sound as it was";

	// a second state (a copy made for saving) leaves the document's count alone
	sound_state_t other{};
	ks_mutex_init(&other.stream_mutex);
	ASSERT_EQ(resize_sound(&other, NULL, 3 * SOUND_BLOCK_SIZE), 1);
	EXPECT_EQ(snd_block_count, 1);
	free_sound_blocks(&other);
	EXPECT_EQ(snd_block_count, 1);
	ks_mutex_destroy(&other.stream_mutex);
	psnd = document;
}

// Blitting blocks of ones must cover every sample exactly once: the sum of all
// blits is 1 everywhere. An odd block_len used to leave a hole every other block.
TEST_F(BlocksFixture, BlitsOfOnesWriteEverySampleOnce)
{
	struct { int block_len; int length; } cases[] = {
		{177147, 1500000},	// 3^11, odd
		{1000, 10000}, {1001, 10007}, {7, 100}, {8, 97}, {24301, SOUND_BLOCK_SIZE + 3000},
	};
	for (auto &k : cases)
	{
		ASSERT_EQ(resize_sound(&s, NULL, k.length), 1);
		std::vector<float> sum((size_t) k.length, 0.f);
		std::vector<float> ones((size_t) k.block_len, 1.f);
		int nblocks = (int) (2LL * k.length / k.block_len + 2);
		for (int p = 0; p < nblocks; p++)
		{
			float peak = blit_sound(s.blocks, ones.data(), k.length, k.block_len, p);
			int64_t a = block_keep_start(p, k.block_len);
			EXPECT_EQ(peak, a < k.length ? 1.f : 0.f) << "block_len " << k.block_len << " p " << p;
			// a blit writes only inside its block's span: collect and clear it
			int64_t bs = block_start(p, k.block_len), be = std::min<int64_t>(bs + k.block_len, k.length);
			for (int64_t i = bs; i < be; i++)
			{
				sum[i] += sample(i);
				s.blocks[i / SOUND_BLOCK_SIZE][i % SOUND_BLOCK_SIZE] = 0.f;
			}
		}
		for (int64_t i = 0; i < k.length; i++)
			ASSERT_EQ(sum[i], 1.f) << "block_len " << k.block_len << " sample " << i;
	}
}

TEST(BlockGeometry, KeptRangeStarts)
{
	EXPECT_EQ(block_keep_start(0, 1000), 0);
	EXPECT_EQ(block_keep_start(1, 1000), 500 + 250 - 1);
	EXPECT_EQ(block_keep_start(3, 177147), 3LL * 177147 / 2 + 177147 / 4 - 1);
	// large p * block_len doesn't overflow
	EXPECT_EQ(block_start(20000, 177147), 20000LL * 177147 / 2);
}

TEST(BlockGeometry, ImageBlockCopiesItsColumns)
{
	const int w = 1000, h = 3, bw = 400;
	std::vector<std::vector<float>> img(h, std::vector<float>(w));
	std::vector<float *> rows(h);
	for (int y = 0; y < h; y++)
	{
		for (int x = 0; x < w; x++)
			img[y][x] = (float) (y * 10000 + x);
		rows[y] = img[y].data();
	}
	std::vector<float> out((size_t) h * bw, -1.f);
	image_block(rows.data(), out.data(), h, w, bw, 4);	// columns 800..1199: 200 inside
	for (int y = 0; y < h; y++)
	{
		EXPECT_EQ(out[(size_t) y * bw], y * 10000 + 800);
		EXPECT_EQ(out[(size_t) y * bw + 199], y * 10000 + 999);
		EXPECT_EQ(out[(size_t) y * bw + 200], 0.f) << "past the image is zero";
	}
	image_block(rows.data(), out.data(), h, w, bw, 0);
	EXPECT_EQ(out[bw - 1], 399.f);
}

// The original can be smaller than the composite after a resize in the same
// frame: it is read only inside its own size, and zero pixels give a finite mask.
TEST(BlockGeometry, MaskBlockStaysInsideTheOriginal)
{
	const int w = 10, h = 3, bw = 8, ow = 6, oh = 2;
	std::vector<std::vector<float>> comp(h, std::vector<float>(w, 2.f)), orig(oh, std::vector<float>(ow, 4.f));
	orig[0][1] = 0.f;	// with composite 2: capped
	orig[1][2] = 0.f;
	comp[1][2] = 0.f;	// 0/0
	std::vector<float *> cr(h), orr(oh);
	for (int y = 0; y < h; y++)
		cr[y] = comp[y].data();
	for (int y = 0; y < oh; y++)
		orr[y] = orig[y].data();
	std::vector<float> out((size_t) h * bw);
	mask_block(cr.data(), orr.data(), ow, oh, out.data(), h, w, bw, 0);
	EXPECT_EQ(out[0], 0.5f);
	EXPECT_EQ(out[1], (float) MASK_MAX);
	EXPECT_EQ(out[bw + 2], 1.f);
	EXPECT_EQ(out[6], 1.f) << "column past the original";
	EXPECT_EQ(out[2 * bw], 1.f) << "row past the original";
	mask_block(cr.data(), orr.data(), ow, oh, out.data(), h, w, bw, 2);	// columns 8..15
	EXPECT_EQ(out[0], 1.f);
	EXPECT_EQ(out[1], 1.f);
	EXPECT_EQ(out[2], 0.f) << "past the image";
	EXPECT_EQ(out[bw - 1], 0.f);
}

TEST_F(BlocksFixture, RedoMarkDuringRenderSurvivesTheRender)
{
	set_blocks(4);
	ASSERT_TRUE(block_claim(&s, 2));
	EXPECT_FALSE(block_claim(&s, 2)) << "a block in progress can't be claimed twice";
	block_mark_redo(&s, 2);		// a spray stroke while the worker renders
	block_finish(&s, 2, 0);
	EXPECT_EQ(status[2].load(), 0) << "the mark must win over the stale render";
	ASSERT_TRUE(block_claim(&s, 2)) << "the marked block is rendered again";
	block_finish(&s, 2, 0);
	EXPECT_EQ(status[2].load(), 2);
	ASSERT_TRUE(block_claim(&s, 1));
	block_finish(&s, 1, 1);		// stopped
	EXPECT_EQ(status[1].load(), 0);
	EXPECT_EQ(s.blocks_changed.load(), 1);
}

// Workers claiming in view order render each block once between them, starting
// at the block under the view; blocks marked while being rendered are rendered
// again by a later pass.
TEST_F(BlocksFixture, ConcurrentClaimingRendersEveryBlockOnce)
{
	const int n = 97, workers = 4, start = 30;
	set_blocks(n);
	std::vector<std::atomic<int>> renders(n);
	std::vector<int> first_claim(workers, -1);
	auto pass = [&](int wi, bool mark) {
		int i = 0, p;
		while ((p = block_claim_next(&s, start, &i)) >= 0)
		{
			if (first_claim[wi] < 0)
				first_claim[wi] = p;
			int before = renders[p].fetch_add(1);
			if (mark && before == 0 && p % 5 == 0)
				block_mark_redo(&s, p);	// marked mid-render, once
			block_finish(&s, p, 0);
		}
	};
	auto run = [&](bool mark) {
		std::vector<std::thread> th;
		for (int w = 0; w < workers; w++)
			th.emplace_back(pass, w, mark);
		for (auto &t : th)
			t.join();
	};
	run(false);
	for (int p = 0; p < n; p++)
	{
		ASSERT_EQ(renders[p].load(), 1) << "block " << p;
		ASSERT_EQ(status[p].load(), 2) << "block " << p;
	}
	bool some_started_at_view = false;
	for (int w = 0; w < workers; w++)
		some_started_at_view |= first_claim[w] >= start && first_claim[w] < start + workers;
	EXPECT_TRUE(some_started_at_view);

	// a block marked during its render is never left "done": either a worker
	// whose pass hadn't reached it yet renders it again, or it waits at 0
	for (int p = 0; p < n; p++)
	{
		status[p].store(0);
		renders[p].store(0);
	}
	run(true);
	for (int p = 0; p < n; p++)
	{
		if (p % 5)
			EXPECT_EQ(renders[p].load(), 1) << "block " << p;
		else
			EXPECT_TRUE((renders[p].load() == 1 && status[p].load() == 0) || (renders[p].load() == 2 && status[p].load() == 2))
				<< "block " << p << " renders " << renders[p].load() << " status " << (int) status[p].load();
	}
	run(false);	// the next pass picks up exactly what's left
	for (int p = 0; p < n; p++)
	{
		EXPECT_EQ(renders[p].load(), p % 5 ? 1 : 2) << "block " << p;
		EXPECT_EQ(status[p].load(), 2) << "block " << p;
	}
}

} // namespace
