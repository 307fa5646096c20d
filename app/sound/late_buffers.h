// late_buffers.h: counting the audio buffers that came too late to be heard
// whole. The audio callback notes when each of its buffers began and ended;
// the counter works out when the device expected it and tells the buffers
// whose sound was not ready when the device needed it.
//
//	late_buffers_note(&audio_late, start, end, frames / rate);	// audio thread, every buffer
//	late_buffers_restart(&audio_late);	// any thread: a new device, or figures from 0
//	int64_t n = audio_late.late.load();	// any thread
//
// The model: the device plays one buffer while the callback fills the next,
// so the buffer of a callback expected at time e is needed at e + period.
// A buffer is late when its callback ends after that, which covers both a
// callback that starts too late and one whose work takes longer than the
// period. The expected times follow the device's own clock: buffer n is
// expected one period after buffer n - 1 was. A callback that comes earlier
// than expected moves the expected times back to it at once (the device's
// clock is ahead of ours, or a late first buffer set them); one that comes
// after its expected time drags them a quarter of its lateness forward, so
// a device whose clock runs slower than the system's settles at a steady
// lateness of four times its lag per buffer instead of adding it up, while
// a sudden delay counts in full. (SDL's "disk" driver, which has no clock and
// sleeps a whole period after each buffer's work, lags by that work: its
// buffers read as late once the callback takes more than about a fifth of
// the period.)
// After a late buffer the device has run dry and starts its clock again at
// that buffer. A change of period starts it again too.
#pragma once
#include <atomic>
#include <cstdint>

struct late_buffers_t {
	// The audio thread's own state (no other thread reads it)
	double expected;	// when the next buffer is expected, get_time_hr seconds
	double period;		// the previous buffer's period; 0 before the first buffer
	// Asks the audio thread to start again at its next buffer (any thread sets it)
	std::atomic<int> restart;
	// The figures since the last restart (the audio thread writes, anyone reads)
	std::atomic<int64_t> buffers;	// buffers noted
	std::atomic<int64_t> late;	// buffers that ended after they were needed
	std::atomic<double> worst_start_s;	// largest start after the expected time, seconds
	std::atomic<double> worst_busy_share;	// longest callback over its period
};

extern late_buffers_t audio_late;	// the program's output (app/sound/playback.h notes it)

// Notes one buffer whose callback ran from start to end (seconds of one
// monotonic clock) for period seconds of sound; returns 1 when it was late.
// Times that aren't finite, or a period that isn't above 0, are not noted.
int late_buffers_note(late_buffers_t *lb, double start, double end, double period);
// Any thread: the figures back to 0 and the next buffer taken as on time.
// The figures are zeroed here; a buffer being noted meanwhile may still land
// in them.
void late_buffers_restart(late_buffers_t *lb);
