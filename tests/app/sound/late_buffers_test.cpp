// Tests of the late-buffer count, fed made-up callback times: which buffers
// come too late for the device, how the expected times follow a device whose
// clock runs apart from ours, and what a restart forgets.
#include "app/sound/late_buffers.h"
#include <gtest/gtest.h>
#include <cmath>
#include <vector>

namespace {

const double P = 1024. / 44100.;	// a period, seconds

struct buffer_t {
	double start, busy;	// in periods from the first buffer's expected time
};

struct run_t {
	int64_t late;
	double worst_start, worst_busy;	// in periods
	std::vector<int> late_at;	// indices of the late buffers
};

run_t run(const std::vector<buffer_t> &bufs)
{
	late_buffers_t lb{};
	late_buffers_restart(&lb);
	run_t r{};
	const double t0 = 1000.;	// an arbitrary clock origin
	for (size_t i = 0; i < bufs.size(); i++)
		if (late_buffers_note(&lb, t0 + bufs[i].start * P, t0 + (bufs[i].start + bufs[i].busy) * P, P))
			r.late_at.push_back((int) i);
	r.late = lb.late.load();
	r.worst_start = lb.worst_start_s.load() / P;
	r.worst_busy = lb.worst_busy_share.load();
	EXPECT_EQ(lb.buffers.load(), (int64_t) bufs.size());
	EXPECT_EQ(r.late, (int64_t) r.late_at.size());
	return r;
}

// Buffers at n periods plus the offsets given, each busy for the time given
std::vector<buffer_t> on_grid(std::vector<buffer_t> offsets)
{
	for (size_t i = 0; i < offsets.size(); i++)
		offsets[i].start += (double) i;
	return offsets;
}

TEST(LateBuffers, LateWhenTheSoundIsNotReadyWhenNeeded)
{
	struct Case {
		const char *name;
		std::vector<buffer_t> bufs;	// offsets from the grid
		std::vector<int> late_at;
		double worst_start, worst_busy;
	} cases[] = {
		{"steady, a third of the period busy", {{0, .3}, {0, .3}, {0, .3}, {0, .3}}, {}, 0., .3},
		{"a start half a period late is still in time", {{0, .3}, {.5, .3}, {0, .3}}, {}, .5, .3},
		{"a start late by most of a period, with the work, is late", {{0, .3}, {.8, .3}, {0, .3}}, {1}, .8, .3},
		{"work longer than the period is late on time", {{0, .3}, {0, 1.2}, {.2, .3}}, {1}, .2, 1.2},
		{"a start after a whole period is late even with no work", {{0, .1}, {1.1, 0}}, {1}, 1.1, .1},
		{"a delay built up over two buffers counts", {{0, .25}, {.5, .25}, {.95, .25}}, {2}, .95 - .125, .25},
		{"early buffers move the clock back", {{.6, .1}, {0, .1}, {.5, .3}, {.5, .3}}, {}, .5, .3},
	};
	for (auto &c : cases)
	{
		run_t r = run(on_grid(c.bufs));
		EXPECT_EQ(r.late_at, c.late_at) << c.name;
		EXPECT_NEAR(r.worst_start, c.worst_start, 1e-6) << c.name;
		EXPECT_NEAR(r.worst_busy, c.worst_busy, 1e-6) << c.name;
	}
}

// The device's clock against ours: one that runs slower (SDL's "disk" driver
// sleeps a period after each buffer's work) or faster never adds up to late
// buffers, as each of its buffers is in time for the device itself
TEST(LateBuffers, FollowsTheDevicesClock)
{
	struct Case {
		const char *name;
		double gap, busy;	// periods between starts, periods of work
		double worst_start_at_most;
	} cases[] = {
		{"5% slow", 1.05, .3, .2 + 1e-9},
		{"the disk driver: a period after a tenth of a period of work", 1.1, .1, .4 + 1e-9},
		{"1% fast", .99, .3, 1e-9},
	};
	for (auto &c : cases)
	{
		std::vector<buffer_t> bufs;
		for (int i = 0; i < 10000; i++)
			bufs.push_back({i * c.gap, c.busy});
		run_t r = run(bufs);
		EXPECT_EQ(r.late, 0) << c.name;
		EXPECT_LE(r.worst_start, c.worst_start_at_most) << c.name;
	}
}

// After a late buffer the device starts again from it: the buffers after it,
// one period apart, are in time
TEST(LateBuffers, ALateBufferStartsTheClockAgain)
{
	std::vector<buffer_t> bufs = {{0, .2}, {1, .2}, {4, .2}, {5, .2}, {6, .2}};
	run_t r = run(bufs);
	EXPECT_EQ(r.late_at, std::vector<int>{2});
	EXPECT_NEAR(r.worst_start, 2., 1e-9);
}

TEST(LateBuffers, RestartAndNewPeriodSetTheClock)
{
	late_buffers_t lb{};
	late_buffers_restart(&lb);
	EXPECT_EQ(late_buffers_note(&lb, 0., .1 * P, P), 0);
	EXPECT_EQ(late_buffers_note(&lb, 3. * P, 3.1 * P, P), 1) << "three periods without a buffer";
	// a device paused, then reopened: the pause is no late buffer
	late_buffers_restart(&lb);
	EXPECT_EQ(lb.late.load(), 0);
	EXPECT_EQ(lb.buffers.load(), 0);
	EXPECT_EQ(late_buffers_note(&lb, 100. * P, 100.1 * P, P), 0);
	EXPECT_EQ(late_buffers_note(&lb, 101. * P, 101.1 * P, P), 0);
	// a device of twice the buffer length: its first buffer sets the clock
	EXPECT_EQ(late_buffers_note(&lb, 110. * P, 110.1 * P, 2. * P), 0);
	EXPECT_EQ(late_buffers_note(&lb, 112. * P, 112.1 * P, 2. * P), 0);
	EXPECT_EQ(lb.late.load(), 0);
	EXPECT_EQ(lb.buffers.load(), 4);
}

TEST(LateBuffers, BadTimesAreNotNoted)
{
	late_buffers_t lb{};
	late_buffers_restart(&lb);
	const double nan = std::nan("");
	struct Case {
		double start, end, period;
	} cases[] = {{nan, 1., P}, {0., nan, P}, {0., 1., 0.}, {0., 1., -P}, {0., 1., nan}, {INFINITY, 1., P}, {0., 1., INFINITY}};
	for (auto &c : cases)
		EXPECT_EQ(late_buffers_note(&lb, c.start, c.end, c.period), 0);
	EXPECT_EQ(lb.buffers.load(), 0);
	EXPECT_EQ(late_buffers_note(nullptr, 0., 0., P), 0);
}

}
