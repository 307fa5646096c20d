// sound_state.cpp: the globals of the sound side and the defaults of its record.
#include "app/sound/sound_state.h"
#include "app/sound/synth_threads.h"
#include "app/spectral/analysis_defaults.h"
#include <cstddef>
#include <cstdlib>
#include <new>

// Holds the document's one original sound as a pointer and length that change together, and fills
// a sound state with its starting values.
sound_state_t *psnd = NULL;
float *orig_snd = NULL;
int orig_len = 0;

void orig_sound_set(float *snd, int len)
{
	// Passing the buffer already held only updates its length; freeing it would leave orig_snd
	// dangling.
	if (orig_snd != snd)
		free(orig_snd);
	orig_snd = snd;
	orig_len = len;
}

float *orig_sound_take(int *len)
{
	float *snd = orig_snd;
	if (len)
		*len = orig_len;
	// Ownership moves to the caller, so a later set or free here cannot release the same buffer
	// twice.
	orig_snd = NULL;
	orig_len = 0;
	return snd;
}

void orig_sound_free()
{
	free(orig_snd);
	orig_snd = NULL;
	orig_len = 0;
}

void sound_state_init(sound_state_t *s, image_state_t *img)
{
	// Overwrites without releasing: blocks or tables the record still points to must be freed
	// beforehand.
	new (s) sound_state_t{};	// every field zero, atomics included
	ks_mutex_init(&s->claim_mutex);
	ks_mutex_init(&s->stream_mutex);
	s->img = img;
	s->device = -1;
	s->paused.store(1, std::memory_order_relaxed);
	s->gain = 1.f;

	s->fmin = MIN_FREQ;
	s->fmax = MAX_FREQ;
	s->pps = ANAL_PPS;
	s->logbase = 2.f;
	// Needs pps set above, since the width is derived from it.
	s->block_w = block_width_of(s->pps, 0, 0);
	s->anal = analysis_defaults();
}
