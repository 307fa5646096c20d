// live_output_ring_test.cpp: the ring between the audio callback and the live
// recorder: frames come out in the order they were pushed, across the ring's
// end too; what is beyond the drain's room, pushed into a full ring, or pushed
// while suspended or closed never comes out; a failed write lets the rest go.
#include <gtest/gtest.h>
#include "app/sound/live_output_ring.h"
#include <cstdint>
#include <vector>

namespace {

// What a drain handed over: the left channel of every frame and the pieces
struct Sink {
	std::vector<float> left;
	std::vector<uint64_t> pieces;
	int fail_from = -1;	// the piece that fails and every one after it, -1 none
};

int collect(const float *stereo, uint64_t frames, void *ctx)
{
	Sink *s = (Sink *) ctx;
	s->pieces.push_back(frames);
	for (uint64_t i = 0; i < frames; i++)
	{
		EXPECT_EQ(stereo[i * 2 + 1], -stereo[i * 2]) << "the channels of a frame stay together";
		s->left.push_back(stereo[i * 2]);
	}
	return s->fail_from < 0 || (int) s->pieces.size() <= s->fail_from;
}

// frames numbered from first: left = n, right = -n
void push_ramp(uint64_t first, int frames)
{
	std::vector<float> b((size_t) frames * 2);
	for (int i = 0; i < frames; i++)
	{
		b[(size_t) i * 2] = (float) (first + i);
		b[(size_t) i * 2 + 1] = -(float) (first + i);
	}
	live_output_ring_push(b.data(), frames);
}

std::vector<float> ramp(uint64_t first, uint64_t last)
{
	std::vector<float> r;
	for (uint64_t n = first; n < last; n++)
		r.push_back((float) n);
	return r;
}

struct RingFixture : ::testing::Test {
	const uint64_t all = UINT64_MAX;
	void SetUp() override { ASSERT_EQ(live_output_ring_alloc(), 1); }
	void TearDown() override
	{
		live_output_ring_close();
		live_output_ring_free();
	}
	Sink drain(uint64_t room, uint64_t *over = nullptr, int fail_from = -1)
	{
		Sink s;
		s.fail_from = fail_from;
		uint64_t o = 0;
		EXPECT_EQ(live_output_ring_drain(room, collect, &s, &o), fail_from < 0 ? 1 : 0);
		if (over)
			*over = o;
		return s;
	}
};

TEST_F(RingFixture, FramesComeOutInOrderAcrossTheEnd)
{
	const int R = LIVE_OUTPUT_RING_FRAMES;
	live_output_ring_open(0);
	push_ramp(0, R - 100);
	Sink a = drain(all);
	EXPECT_EQ(a.left, ramp(0, R - 100));
	push_ramp(R - 100, 300);	// 100 frames to the end, 200 from the start
	Sink b = drain(all);
	EXPECT_EQ(b.pieces, (std::vector<uint64_t>{100, 200}));
	EXPECT_EQ(b.left, ramp(R - 100, R + 200));
	EXPECT_EQ(drain(all).pieces.size(), 0u) << "a drain hands over each frame once";
	EXPECT_EQ(live_output_ring_dropped(), 0u);
}

TEST_F(RingFixture, DropsWhatDoesNotFit)
{
	// over: the frames beyond the drain's room; dropped also counts those a full ring refused
	struct { const char *name; int pushed; uint64_t room; uint64_t kept, over, dropped; } cases[] = {
		{"room for all", 1000, all, 1000, 0, 0},
		{"room for some", 1000, 600, 600, 400, 400},
		{"no room", 1000, 0, 0, 1000, 1000},
		{"ring overfilled", LIVE_OUTPUT_RING_FRAMES + 10, all, LIVE_OUTPUT_RING_FRAMES, 0, 10},
		{"ring overfilled, room for some", LIVE_OUTPUT_RING_FRAMES + 10, 100, 100, LIVE_OUTPUT_RING_FRAMES - 100, LIVE_OUTPUT_RING_FRAMES - 90},
	};
	for (auto &c : cases)
	{
		live_output_ring_open(0);
		for (int done = 0; done < c.pushed; done += 4096)
			push_ramp(done, c.pushed - done < 4096 ? c.pushed - done : 4096);
		uint64_t over = 0;
		Sink s = drain(c.room, &over);
		EXPECT_EQ(s.left, ramp(0, c.kept)) << c.name;
		EXPECT_EQ(live_output_ring_dropped(), c.dropped) << c.name;
		EXPECT_EQ(over, c.over) << c.name;
		EXPECT_EQ(drain(all).left.size(), 0u) << c.name << ": what was beyond the room is let go";
		live_output_ring_close();
	}
}

TEST_F(RingFixture, SuspendedOrClosedKeepsNothing)
{
	live_output_ring_open(1);
	push_ramp(0, 50);
	EXPECT_EQ(drain(all).left.size(), 0u) << "opened suspended";
	live_output_ring_suspend(0);
	push_ramp(50, 20);
	live_output_ring_suspend(1);
	push_ramp(70, 30);
	live_output_ring_suspend(0);
	push_ramp(100, 5);
	EXPECT_EQ(drain(all).left, (std::vector<float>{50, 51, 52, 53, 54, 55, 56, 57, 58, 59, 60, 61, 62, 63, 64, 65, 66, 67, 68, 69,
		100, 101, 102, 103, 104}));
	live_output_ring_close();
	push_ramp(105, 10);
	EXPECT_EQ(drain(all).left.size(), 0u) << "closed";
	EXPECT_EQ(live_output_ring_dropped(), 0u) << "a suspended or closed ring drops nothing it counts";

	live_output_ring_open(0);	// a new opening starts empty and counts from 0
	push_ramp(0, 3);
	EXPECT_EQ(drain(all).left, ramp(0, 3));
}

TEST_F(RingFixture, AFailedWriteLetsTheRestGo)
{
	const int R = LIVE_OUTPUT_RING_FRAMES;
	live_output_ring_open(0);
	push_ramp(0, R - 10);
	drain(all);
	push_ramp(R - 10, 30);	// two pieces: 10 and 20
	Sink s = drain(all, nullptr, 0);
	EXPECT_EQ(s.pieces, (std::vector<uint64_t>{10})) << "no piece after the one that failed";
	EXPECT_EQ(drain(all).left.size(), 0u);
	push_ramp(R + 20, 4);
	EXPECT_EQ(drain(all).left, ramp(R + 20, R + 24)) << "the ring goes on after a failure";
}

}	// namespace
