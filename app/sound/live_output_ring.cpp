// live_output_ring.cpp: see live_output_ring.h. A single-producer ring: the
// audio thread advances head, the main thread tail, each published with
// release and read with acquire by the other, so the frames between them are
// whole when read.
#include "app/sound/live_output_ring.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace {

struct ring_t {
	float *frames;			// LIVE_OUTPUT_RING_FRAMES stereo frames; written by push, read by the drain
	std::atomic<uint64_t> head;	// frames pushed (written by the audio thread)
	std::atomic<uint64_t> tail;	// frames drained (written by the main thread)
	std::atomic<int> active;	// the ring may be written
	std::atomic<int> suspended;
	std::atomic<int> in_push;	// audio threads inside live_output_ring_push
	std::atomic<uint64_t> dropped;
};

ring_t ring;

}	// namespace

void live_output_ring_push(const float *stereo, int frames)
{
	if (stereo == NULL || frames <= 0)
		return;
	ring.in_push.fetch_add(1);
	if (ring.active.load() && !ring.suspended.load(std::memory_order_relaxed))
	{
		uint64_t h = ring.head.load(std::memory_order_relaxed);
		uint64_t t = ring.tail.load(std::memory_order_acquire);
		uint64_t n = LIVE_OUTPUT_RING_FRAMES - (h - t);
		if (n > (uint64_t) frames)
			n = frames;
		ring.dropped.fetch_add(frames - n, std::memory_order_relaxed);
		for (uint64_t done = 0; done < n; )
		{
			uint64_t at = (h + done) % LIVE_OUTPUT_RING_FRAMES;
			uint64_t k = n - done;
			if (k > LIVE_OUTPUT_RING_FRAMES - at)
				k = LIVE_OUTPUT_RING_FRAMES - at;
			memcpy(&ring.frames[at * 2], &stereo[done * 2], sizeof(float) * 2 * k);
			done += k;
		}
		ring.head.store(h + n, std::memory_order_release);
	}
	ring.in_push.fetch_sub(1);
}

int live_output_ring_alloc()
{
	if (ring.frames == NULL)
		ring.frames = (float *) malloc(sizeof(float) * 2 * LIVE_OUTPUT_RING_FRAMES);
	return ring.frames != NULL;
}

void live_output_ring_free()
{
	free(ring.frames);
	ring.frames = NULL;
}

void live_output_ring_open(int suspend)
{
	ring.head.store(0);
	ring.tail.store(0);
	ring.dropped.store(0);
	ring.suspended.store(suspend ? 1 : 0);
	ring.active.store(1);
}

void live_output_ring_suspend(int suspend)
{
	ring.suspended.store(suspend ? 1 : 0);
}

void live_output_ring_close()
{
	ring.active.store(0);
	while (ring.in_push.load())
		usleep(100);
}

int live_output_ring_drain(uint64_t room, live_output_writer_t write, void *ctx, uint64_t *over)
{
	uint64_t t = ring.tail.load(std::memory_order_relaxed);
	const uint64_t h = ring.head.load(std::memory_order_acquire);
	uint64_t keep = h - t;
	*over = keep > room ? keep - room : 0;
	if (*over)
	{
		ring.dropped.fetch_add(*over);
		keep = room;
	}
	int ok = 1;
	while (keep && ok)
	{
		uint64_t at = t % LIVE_OUTPUT_RING_FRAMES;
		uint64_t n = keep < LIVE_OUTPUT_RING_FRAMES - at ? keep : LIVE_OUTPUT_RING_FRAMES - at;
		ok = write(&ring.frames[at * 2], n, ctx);
		t += n;
		keep -= n;
	}
	// what was beyond room, or after a failed write, is let go with the rest
	ring.tail.store(h, std::memory_order_release);
	return ok;
}

uint64_t live_output_ring_dropped()
{
	return ring.dropped.load(std::memory_order_relaxed);
}
