// The ring of frame timings: made once, stamps into the current record,
// records found back across the wrap, each new record starting clean.
#include <gtest/gtest.h>
#include <cstring>
#include "support/graphics/framebuffer.h"
#include "support/graphics/frame_timing.h"

struct FrameTimingFixture : ::testing::Test
{
	framebuffer_t own{};
	framebuffer_t *saved = nullptr;
	void SetUp() override { saved = fb; fb = &own; }
	void TearDown() override { frame_timing_ring_free(); fb = saved; }
};

TEST_F(FrameTimingFixture, NoRingNoRecordsButTheTime)
{
	EXPECT_EQ(frame_timing_back(0), nullptr);
	EXPECT_GT(frame_timing_stamp(FT_FLIP_START), 0.);
	EXPECT_GT(frame_timing_advance(), 0.);
	EXPECT_EQ(fb->timing_index, 0);	// a ring of no records stays at 0
}

TEST_F(FrameTimingFixture, MadeOnceZeroed)
{
	ASSERT_EQ(frame_timing_ring_alloc(), 0);
	frame_timing_t *ring = fb->timing;
	EXPECT_EQ(fb->timing_as, FRAME_TIMING_COUNT);
	EXPECT_EQ(fb->timing_count, FRAME_TIMING_COUNT);
	EXPECT_EQ(fb->timing_index, 0);
	for (int i = 0; i < FRAME_TIMING_COUNT; i++)
		for (double t : ring[i].t)
			EXPECT_EQ(t, 0.) << "record " << i;
	frame_timing_stamp(FT_ON_SCREEN);
	ASSERT_EQ(frame_timing_ring_alloc(), 0);
	EXPECT_EQ(fb->timing, ring) << "a second call keeps the ring and its stamps";
	EXPECT_GT(ring[0].t[FT_ON_SCREEN], 0.);
	const frame_timing_t before = ring[0];
	EXPECT_GT(frame_timing_stamp(-1), 0.);
	EXPECT_GT(frame_timing_stamp(FRAME_TIMING_STAMPS), 0.);
	EXPECT_EQ(memcmp(&before, &ring[0], sizeof before), 0) << "a stamp outside the record writes nothing";
}

// Advancing past the end comes back to record 0, which starts again with only
// the end stamp of the record before it; back(n) counts across the wrap
TEST_F(FrameTimingFixture, AdvanceWrapsAndStartsEachRecordClean)
{
	ASSERT_EQ(frame_timing_ring_alloc(), 0);
	for (int f = 0; f < FRAME_TIMING_COUNT + 5; f++)
	{
		frame_timing_stamp(FT_ON_SCREEN);
		frame_timing_stamp(10);
		const double end = frame_timing_advance();
		ASSERT_EQ(fb->timing_index, (f + 1) % FRAME_TIMING_COUNT);
		const frame_timing_t *cur = frame_timing_back(0), *prev = frame_timing_back(1);
		ASSERT_EQ(prev, &fb->timing[f % FRAME_TIMING_COUNT]);
		EXPECT_EQ(prev->t[FT_FLIP_END], end);
		EXPECT_EQ(cur->t[FT_WORK_END], end);
		for (int i = 1; i < FRAME_TIMING_STAMPS; i++)
			ASSERT_EQ(cur->t[i], 0.) << "frame " << f << ", stamp " << i << " left from the record's last round";
	}
	EXPECT_EQ(frame_timing_back(FRAME_TIMING_COUNT), frame_timing_back(0));
	EXPECT_EQ(frame_timing_back(-1), nullptr);
}
