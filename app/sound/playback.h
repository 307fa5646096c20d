// playback.h: everything the user hears: the audio callback plays either the
// stored sound blocks at the play position (with looping, reverse play and a
// ping-pong loop) or, in live synthesis, the image through the live noise bank
// (app/sound/live_synthesis.h), then limits the output.
//
//	playback_keys_t k = {loop_on, loop_held, pause_after_loop_on, play_backwards};
//	play_blocks(s, out, frames, &k);	// audio thread, s->stream_mutex held
//	play_backwards = k.play_backwards;	// the ping-pong loop turns it
//
// The main loop sets the held keys and modes in `play_keys` (atomics); the
// callback takes one snapshot of them per buffer and hands back what it changed.
#pragma once
#include "app/sound/sound_state.h"
#include "app/sound/limiter.h"
#include <atomic>

// One buffer's view of the keys
struct playback_keys_t {
	int loop_on;		// Loop Playback
	int loop_held;		// the loop key held: ping-pong between the ends
	int pause_after_loop_on;	// pause at the end of the current loop
	int play_backwards;	// reverse key; in ping-pong the direction, 1 forward, -1 backward
	int cursor_seek_held = 0;	// live synthesis: the play position follows the mouse
	int cursor_jump = 0;	// live synthesis: move to current_x; cleared when taken
	float current_x = 0.f;	// image column under the mouse
};

// The slots the main loop writes and the audio thread reads (loop_on comes from sound_flags.loop_on)
struct play_key_slots_t {
	std::atomic<int> loop_held, pause_after_loop_on, play_backwards, cursor_seek_held, cursor_jump;
	std::atomic<float> current_x;
};

// The factor the stored sound's samples go out with, in playback and in the
// export: norm (1/peak, the sound normalised to full scale), or with
// Unnormalised Output 1/BMSQ_TAP_SUM, the synthesis' own level factor undone,
// so that an unedited lossless document comes out at its original's level
float stored_sound_factor(float norm);

// Adds frames stereo frames of the stored sound (sample * stored_sound_factor(norm)
// * gain on both channels) into out from s->play_pos on, moving play_pos. At the end of the
// sound without Loop the rest of the buffer stays silent and the next call sets
// paused and rewinds to 0. Nothing is added while paused is not 0.
void play_blocks(sound_state_t *s, float *out, int frames, playback_keys_t *k);

extern play_key_slots_t play_keys;	// the held keys and loop modes the main loop sets
// The output limiter, owned by playback.cpp: the audio thread keeps its held
// peak (smooth_limiter); the main thread changes its settings only through the
// two functions below. It is the one output's, beside the sound state rather
// than a field of it: the copies of the sound state that render a file
// (make_sound_struct_copy) would each carry a limiter nothing reads.
extern limiter_state_t out_limiter;
// Its settings from the preferences (limiter_load_prefs), at start on the main thread
void out_limiter_load_prefs(pref_file_t *pf);
// The limiter's settings as the Volume limiter window sets them: a value that
// isn't finite keeps the one in force, the others are brought into the knobs'
// ranges. The output device (s->device, when open) is locked while they
// change, so the callback never reads half a change.
void limiter_set_settings(sound_state_t *s, int on, double threshold_db, double sustain, double release);

// Adds one buffer of frames stereo frames into out: the stored sound, or live
// synthesis when the synthesis mode has live_on and not lossless_mode, from one snapshot
// of the keys, handing back what the buffer changed (the ping-pong direction,
// a cursor jump taken). Holds stream_mutex for its whole run; when the main
// thread holds it (the block table is changing) nothing is added rather than
// waiting. Returns 1 when it played, 0 when the lock was held.
int stream_sound(sound_state_t *s, float *out, int frames);

// The audio device's callback: zeroes bytes of float32 stereo, stream_sound,
// then the output limiter (skipped for a silent buffer while it holds no
// peak: it would change nothing) and the live recording; every buffer's start
// and end go to the late-buffer count `audio_late` (app/sound/late_buffers.h)
void audio_callback(sound_state_t *s, float *stream, int bytes);
// 1 when the bytes of buf are all zeros (0.f or all -0.f), without a loop of our own
int buffer_silent(const float *buf, int bytes);

// How long the callback takes against the time its buffer lasts, measured
// over the buffers that play while `on` is set (the program sets it from MIRAVOLANTEX_PRINT_CALLBACK_LOAD
// and prints the figures at quit). Written by the audio thread only.
struct callback_load_t {
	std::atomic<int> on;
	std::atomic<long> buffers;
	std::atomic<double> busy_s, period_s, longest_share;	// seconds in the callback, seconds of sound, largest ratio
};
extern callback_load_t callback_load;
