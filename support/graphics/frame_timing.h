// frame_timing.h: the frame buffer's ring of frame timings, one record of
// eleven time stamps (seconds of get_time_hr) per presented frame.
// The window glue (gui/window.h) makes the ring on its first sdl_flip_fb and
// advances it once per frame; the draw queue stamps its own stages into the
// current record. Which step writes which stamp:
//
//	0 FT_WORK_END		the previous frame's work ended, before its pacing sleep
//				(the same time as its stamp 8, written as the ring advances)
//	1 FT_SLEEP_END		the pacing sleep ended
//	2 FT_FLIP_START		sdl_flip_fb was entered
//	3 FT_ON_SCREEN		the frame was on screen (a queue mode's first flip shows none)
//	4 FT_QUEUE_START	direct: right after the present; queue modes: drawq_run began
//	5, 7, 6			direct: three stamps one after another, in that order, after 4
//	5 FT_LISTS_COMPILED	queue modes: the sector lists were compiled
//	6 FT_DATA_UPLOADED	queue modes: the renderer has the queue and the data mirror
//	7 FT_QUEUE_SUBMITTED	queue modes: the renderer was started on the frame
//	8 FT_FLIP_END		presentation and the draw-queue run (or its reset) finished
//	9 FT_RENDER_START	queue modes: the renderer began the frame
//	10 FT_RENDER_END	queue modes: the renderer ended it
//
// The renderer's own stamps (9, 10) reach the record once the frame is done:
// the CPU renderer's when the window glue waits for it (drawq_soft_finish),
// the OpenCL kernel's from its profiling times at the next drawq_run, into
// the record before the current one. Direct drawing never writes them.
//
//	const frame_timing_t *last = frame_timing_back(1);	// the frame just presented
//	if (last) printf("%g s on screen after the flip began\n", last->t[FT_ON_SCREEN] - last->t[FT_FLIP_START]);
//
// A record starts zeroed each time the ring comes to it, so a stamp that no
// step wrote reads 0. Main thread only (the thread owning fb).
#pragma once

enum
{
	FT_WORK_END = 0,
	FT_SLEEP_END = 1,
	FT_FLIP_START = 2,
	FT_ON_SCREEN = 3,
	FT_QUEUE_START = 4,
	FT_LISTS_COMPILED = 5,	// direct mode: between 4 and 7
	FT_DATA_UPLOADED = 6,	// direct mode: after 7
	FT_QUEUE_SUBMITTED = 7,
	FT_FLIP_END = 8,
	FT_RENDER_START = 9,
	FT_RENDER_END = 10,
	FRAME_TIMING_STAMPS = 11
};

#define FRAME_TIMING_COUNT 120	// records of the ring

// The time stamps of the stages of one frame, indexed by the FT_ names above
struct frame_timing_t
{
	double t[FRAME_TIMING_STAMPS];	// seconds of get_time_hr, 0 when not written
};

// Makes fb's ring of FRAME_TIMING_COUNT zeroed records, the current one the
// first, unless it has one; 0 on success, -1 when it could not be allocated
// (frames then go untimed)
int frame_timing_ring_alloc();
void frame_timing_ring_free();	// frees fb's ring; the next ring_alloc makes a new one
// The record n frames before the current one (0 the current), NULL without a ring
frame_timing_t *frame_timing_back(int n);
// Writes the time now into stamp index of the current record and returns it
// (the time is returned without a ring too)
double frame_timing_stamp(int index);
// Ends the current record with stamp 8 and moves to the next record, which is
// cleared and gets the same time as its stamp 0; the time is returned
double frame_timing_advance();
