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
// blits is 1 everywhere. An odd block_len used to leave a hole every other
// block; a block_len rounded up above the span of its columns (177147 for 400
// columns at 100 px/s, 176400 samples) puts block starts at an odd spacing
// that is not half of it.
TEST_F(BlocksFixture, BlitsOfOnesWriteEverySampleOnce)
{
	struct { int block_len, half_w, w, length; } cases[] = {
		{177147, 200, 3401, 1500000},	// 3^11, odd; starts 88209.35 apart
		{177147, 200, 6000, 2646000},	// a minute at 100 px/s: starts 88200 apart
		{1000, 1, 20, 10000}, {1001, 1, 20, 10007}, {7, 1, 100, 300}, {8, 1, 97, 388},
		{24301, 1, 216, SOUND_BLOCK_SIZE + 3000},	// across a storage block
		{12007, 3, 7, 14001},	// starts 6000.43 apart, rounded either way
	};
	for (auto &k : cases)
	{
		block_geometry_t g = {k.block_len, k.half_w, k.w, k.length};
		SCOPED_TRACE(testing::Message() << "block_len " << k.block_len << ", " << k.half_w << " of " << k.w << " columns over " << k.length);
		ASSERT_EQ(resize_sound(&s, NULL, k.length), 1);
		std::vector<float> sum((size_t) k.length, 0.f);
		std::vector<float> ones((size_t) k.block_len, 1.f);
		int nblocks = (int) ((int64_t) k.w / k.half_w + 2);
		for (int p = 0; p < nblocks; p++)
		{
			float peak = blit_sound(s.blocks, ones.data(), k.length, g, p);
			int64_t a = block_keep_start(p, g);
			EXPECT_EQ(peak, a < k.length ? 1.f : 0.f) << "p " << p;
			// a blit writes only inside its block's span: collect and clear it
			int64_t bs = block_start(p, g), be = std::min<int64_t>(bs + k.block_len, k.length);
			for (int64_t i = bs; i < be; i++)
			{
				sum[i] += sample(i);
				s.blocks[i / SOUND_BLOCK_SIZE][i % SOUND_BLOCK_SIZE] = 0.f;
			}
		}
		for (int64_t i = 0; i < k.length; i++)
			ASSERT_EQ(sum[i], 1.f) << "sample " << i;
	}
}

// Block p starts where its first column, p * block_w/2, lies in the sound at
// the image's rate, to the nearest sample however far into the sound, not at
// p * block_len/2: a minute at 100 px/s in blocks of 400 columns, whose
// block_len (177147) is rounded up from the 176400 samples they span.
TEST(BlockGeometry, BlocksStartWhereTheirColumnsLie)
{
	const int rate = 44100, w = 6000, length = 2646000;
	const block_geometry_t g = {177147, 200, w, length};
	struct { int p; int64_t start; } cases[] = {
		{0, 0}, {1, 88200}, {2, 176400}, {20, 1764000}, {29, 2557800},
	};
	for (auto &c : cases)
	{
		EXPECT_EQ(block_start(c.p, g), c.start) << "block " << c.p;
		EXPECT_EQ(block_start(c.p, g), (int64_t) c.p * 200 * rate / 100) << "block " << c.p;
		if (c.p > 0)
		{
			EXPECT_EQ(block_keep_start(c.p, g), c.start + 177147 / 4 - 1) << "block " << c.p;
		}
	}
	EXPECT_EQ(block_keep_start(0, g), 0);
	// a rate that is no whole number of samples per block: to the nearest,
	// ties upwards (1.5 samples per column)
	const block_geometry_t odd = {8, 1, 4, 6};
	struct { int p; int64_t start; } odd_cases[] = {{1, 2}, {2, 3}, {3, 5}};
	for (auto &c : odd_cases)
		EXPECT_EQ(block_start(c.p, odd), c.start) << "block " << c.p;
	// the longest sound the table holds over two billion columns, past its
	// last column: no overflow
	const block_geometry_t big = {24, 12, 2000000000, sound_max_length()};
	EXPECT_EQ(block_start(2000000000 / 12 + 2, big), 1048576007LL);
}

// A block_len made at another rate than the image's, shorter than the spacing
// of the starts: the blit leaves a gap rather than reading past the block
TEST_F(BlocksFixture, BlitReadsOnlyItsBlock)
{
	const block_geometry_t g = {100, 1, 10, 1000};	// starts 100 apart, blocks of 100
	ASSERT_EQ(resize_sound(&s, NULL, 1000), 1);
	std::vector<float> one(100, 1.f);	// exactly block_len: ASan watches its end
	for (int p = 0; p < 11; p++)
		blit_sound(s.blocks, one.data(), 1000, g, p);
	EXPECT_EQ(sample(99), 1.f) << "block 0 runs to its own end";
	EXPECT_EQ(sample(100), 0.f) << "and block 1 keeps only from 124";
	EXPECT_EQ(sample(123), 0.f);
	EXPECT_EQ(sample(124), 1.f);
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
		// past the image each row holds its last column, so the envelope
		// doesn't fall towards 0 within the sound's last column
		EXPECT_EQ(out[(size_t) y * bw + 200], y * 10000 + 999) << "past the image";
		EXPECT_EQ(out[(size_t) y * bw + 399], y * 10000 + 999) << "past the image";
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
	EXPECT_EQ(out[2], 1.f) << "past the image: the last column's value";
	EXPECT_EQ(out[bw - 1], 1.f);
}

// Past the image's end the mask holds each row's last column: 1 for an
// unedited end (the step to 0 there cost the sound's last 10 ms 5 dB), the
// edit for an edited one
TEST(BlockGeometry, MaskBlockHoldsTheLastColumnPastTheImage)
{
	const int w = 10, h = 2, bw = 8;
	std::vector<std::vector<float>> comp(h, std::vector<float>(w, 2.f)), orig(h, std::vector<float>(w, 2.f));
	comp[1][9] = 0.5f;	// row 1's last column edited to a quarter
	std::vector<float *> cr = {comp[0].data(), comp[1].data()}, orr = {orig[0].data(), orig[1].data()};
	std::vector<float> out((size_t) h * bw, -1.f);
	mask_block(cr.data(), orr.data(), w, h, out.data(), h, w, bw, 2);	// columns 8..15
	for (int x = 0; x < bw; x++)
	{
		EXPECT_EQ(out[x], 1.f) << "row 0, column " << 8 + x;
		EXPECT_EQ(out[bw + x], x == 0 ? 1.f : 0.25f) << "row 1, column " << 8 + x;
	}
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
