// playback.h: playing the stored sound blocks at the play position, with
// looping, reverse play and a ping-pong loop.
//
//	playback_keys_t k = {loop_on, loop_held, pause_after_loop_on, play_backwards};
//	play_blocks(s, out, frames, &k);	// audio thread, s->stream_mutex held
//	play_backwards = k.play_backwards;	// the ping-pong loop turns it
#pragma once
#include "app/sound/sound_state.h"

struct playback_keys_t {
	int loop_on;		// Loop Playback
	int loop_held;		// the loop key held: ping-pong between the ends
	int pause_after_loop_on;	// pause at the end of the current loop
	int play_backwards;	// reverse key; in ping-pong the direction, 1 forward, -1 backward
};

// Adds frames stereo frames of the stored sound (sample * norm * gain on both
// channels) into out from s->play_pos on, moving play_pos. At the end of the
// sound without Loop the rest of the buffer stays silent and the next call sets
// paused and rewinds to 0. Nothing is added while paused is not 0.
void play_blocks(sound_state_t *s, float *out, int frames, playback_keys_t *k);
