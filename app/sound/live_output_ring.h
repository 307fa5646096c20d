// live_output_ring.h: the ring through which the audio callback hands what the
// listener hears to the live recorder (app/io/live_recording.h), which moves it
// into a file. The audio thread's side, live_output_ring_push(), only copies
// into memory allocated beforehand: no allocation, no file, no lock. It keeps
// frames only while the ring is open and not suspended; what doesn't fit is
// dropped and counted. The other functions are the recorder's, main thread only.
//
//	live_output_ring_alloc();		// 0 when out of memory
//	live_output_ring_open(0);		// empty and counting from 0: pushes are kept now
//	live_output_ring_push(out, frames);	// audio callback, every buffer
//	live_output_ring_drain(room, write, ctx, &over);	// main loop, every frame
//	live_output_ring_close();		// returns once no push is running
//	live_output_ring_drain(...); live_output_ring_free();
//
// One ring serves the one recording the program makes at a time.
#pragma once
#include <cstdint>

// Stereo frames the ring holds: about 24 s at 44100 Hz, while the main loop
// drains it many times a second
enum { LIVE_OUTPUT_RING_FRAMES = 1 << 20 };

// Audio thread: copies frames stereo frames (interleaved floats) into the ring
// while it is open and not suspended; what doesn't fit is dropped and counted
void live_output_ring_push(const float *stereo, int frames);

// Main thread, while the ring is closed: allocates its memory unless it has it;
// 0 when out of memory. live_output_ring_free gives it back.
int live_output_ring_alloc();
void live_output_ring_free();
// Empties the allocated ring, zeroes the dropped count, sets the suspended
// state and lets pushes in
void live_output_ring_open(int suspend);
void live_output_ring_suspend(int suspend);	// 1: pushes are let go uncounted, 0: kept again
// Lets no more pushes in and returns once the audio thread has left the ring,
// so that it can be drained a last time and freed
void live_output_ring_close();

// Writes stereo frames (interleaved floats) somewhere; 0 when that failed
typedef int (*live_output_writer_t)(const float *stereo, uint64_t frames, void *ctx);
// Hands the frames pushed since the last drain, oldest first and at most room of
// them, to write (in two pieces where the ring wraps), stopping after a piece it
// fails on, then frees their place: everything pushed until now is let go. The
// frames beyond room are counted as dropped and their count put in *over.
// Returns 0 when write failed, else 1.
int live_output_ring_drain(uint64_t room, live_output_writer_t write, void *ctx, uint64_t *over);

uint64_t live_output_ring_dropped();	// frames lost since the ring was opened (any thread)
