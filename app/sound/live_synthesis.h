// live_synthesis.h: live synthesis, the image played on the spot through the
// live noise bank (app/sound/noise_bank.h). Every output sample interpolates
// the three image columns around the play position (the Blackman-square kernel,
// app/spectral/bmsq_kernel.h) and weights each row's loop of band noise by the
// result; the sum, divided by the live level `norm` (with Unnormalised Output
// by the kernel's factor BMSQ_TAP_SUM instead), goes to both channels.
//
// Runs on the audio thread from audio_callback (app/sound/playback.h) with
// s->stream_mutex held. It only try-locks the image's live_image_mutex and
// live_noise_mutex (a held lock gives one silent buffer) and, when the cached
// columns must be refilled, transposed_mutex (a held lock keeps the columns it
// has until the next sample). The columns come from the image's copy by column,
// or from the composite's rows while that holds the same pixels unwritten
// (image_state_t::live_reads_composite). It allocates nothing: the column
// cache comes with the published bank.
//
// Rows summed: the image's, which must be the bank's: after a height change
// the buffers stay silent (and the play position waits) until the bank of the
// new height is published. A shorter new bank wraps the read position.
#pragma once
#include "app/sound/sound_state.h"
#include "app/sound/playback.h"
#include <cstdint>

// The audio thread's state between buffers (one copy)
struct live_synth_state_t {
	int c0;			// first cached column, -3 before any
	int cache_ok;		// the bank's column cache holds columns c0 .. c0 + 2
	unsigned generation;	// publication of the bank the cache belongs to
	double x0, x1;		// previous and latest mouse column while following the mouse
	int64_t xt;		// samples since the latest mouse column
};
extern live_synth_state_t live_synth;

// Rate at which the mouse position is taken as sampled while the play position
// follows it, per second; set from the preferences at start-up (20 by default)
extern float live_cursor_fps;

// Back to the start state (no columns cached, no mouse history) and the choice
// of the summing code for this processor: call once on the main thread before
// the audio device starts (until then the baseline code runs)
void live_synth_reset();
void live_sum_choose();		// only the choice of the summing code

// Samples between mouse positions: SOUND_SAMPLERATE / live_cursor_fps, 100 when the rate is 0
int live_cursor_interval();

// Adds frames stereo frames of live synthesis into out and moves play_x,
// play_pos and the bank position. While paused, only takes a pending
// cursor_jump (moving the play position without sound). Playing off either end
// without Loop pauses and rewinds to 0. k->play_backwards (ping-pong) and
// k->cursor_jump (cleared when taken) are written back.
void play_live(sound_state_t *s, float *out, int frames, playback_keys_t *k);

// The live-volume estimate: from the loudest column of the image's composite
// (read from transposed, or from the composite while live synthesis reads it)
// and the RMS of the live noise rows, sets s->norm. Runs one at a time; returns 0.
// Called off the audio thread; takes transposed_mutex a band of columns at a
// time (never for the whole scan), then live_norm_mutex. A transposed image
// replaced or resized during the scan leaves s->norm as it was.
int calc_max_vol_live(sound_state_t *s);

// One sample before the weights: sum over r < rows of
// (a[r] w0 + b[r] w1 + c[r] w2) * noise[r]
float live_sum(const float *a, const float *b, const float *c, const float *noise, int rows, float w0, float w1, float w2);

// Starts the live-volume thread, which runs calc_max_vol_live, unless one is
// running, in which case that one runs once more when it ends. It runs at
// the lowest priority. At most one such thread exists; the previous handle is joined before a new one starts. The
// handle (img->live_norm_thread) is taken and given back only under this
// file's lock, so compositing on the redraw thread may start it while the main
// thread ends the sound threads (end_sound_threads joins it here).
void start_live_volume_thread(sound_state_t *s);
void join_live_volume_thread(sound_state_t *s);	// waits for it to end (synthesis stop, shutdown)
