// frame_timing.cpp: the ring of frame timings of the frame buffer (see frame_timing.h).
#include "support/graphics/frame_timing.h"
#include "support/graphics/framebuffer.h"
#include "support/general/time.h"
#include "support/general/wrappers.h"
#include <cstdio>
#include <cstdlib>

// Keeps a circular array of frame records in fb, with timing_index marking the one being written.
// Stamps find their record through frame_timing_back, and advancing closes that record and reuses
// the oldest. Without a ring nothing is stored, but the time is still returned.
int frame_timing_ring_alloc()
{
	if (fb->timing)
		return 0;
	fb->timing = (frame_timing_t *) calloc(FRAME_TIMING_COUNT, sizeof(frame_timing_t));
	if (fb->timing == NULL)
	{
		wrfprintf(stderr, "frame_timing_ring_alloc(): no memory for %d frame timings\n", FRAME_TIMING_COUNT);
		fb->timing_as = fb->timing_count = fb->timing_index = 0;
		return -1;
	}
	fb->timing_as = FRAME_TIMING_COUNT;
	fb->timing_count = FRAME_TIMING_COUNT;
	fb->timing_index = 0;
	return 0;
}

void frame_timing_ring_free()
{
	free(fb->timing);
	fb->timing = NULL;
	fb->timing_as = fb->timing_count = fb->timing_index = 0;
}

frame_timing_t *frame_timing_back(int n)
{
	if (fb->timing == NULL || fb->timing_count <= 0 || n < 0)
		return NULL;
	const int count = fb->timing_count;
	// In C++ a negative dividend leaves a negative remainder, hence the added count: index 0 with
	// n 1 gives (-1 + 120) % 120 = 119. An n of 120 wraps to the current record.
	return &fb->timing[((fb->timing_index - n) % count + count) % count];
}

double frame_timing_stamp(int index)
{
	const double now = get_time_hr();
	frame_timing_t *r = frame_timing_back(0);
	if (r && index >= 0 && index < FRAME_TIMING_STAMPS)
		r->t[index] = now;
	return now;
}

double frame_timing_advance()
{
	// Has to precede the index change, or the end stamp would land in the next record.
	const double now = frame_timing_stamp(FT_FLIP_END);
	if (fb->timing == NULL || fb->timing_count <= 0)
		return now;
	fb->timing_index = (fb->timing_index + 1) % fb->timing_count;
	frame_timing_t *r = &fb->timing[fb->timing_index];
	*r = frame_timing_t{};
	r->t[FT_WORK_END] = now;
	return now;
}
