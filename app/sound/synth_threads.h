// synth_threads.h: the block-synthesis workers of noise and lossless synthesis,
// their start and stop, and the renderers of the whole sound for saving.
//
// Workers cut the composite image into half-overlapping blocks of columns
// (app/sound/sound_blocks.h), claim them in view order (from the block under the
// view's left edge, wrapping round), synthesise each into samples and blit its
// kept half into the sound while playback reads whatever is there. Each worker
// makes one pass; a block marked for redo during its render stays to do and is
// rendered at the next start. A restart on the main thread reads:
//
//	end_sound_threads(s);
//	... set s->pps, s->length, resize_sound(s, s->blocks, s->length) ...
//	set_block_geometry(s, img->w, img->h, sound_flags.long_block_on);
//	clear_synth_blocks(s);				// unless only marked blocks change
//	free_noise_array(&s->band_noise);		// noise synthesis: new band noise
//	s->band_noise = init_noise_array(s->block_w, img->h, &s->block_len, ...);
//	start_sound_threads(s, synthesis_mode().lossless_mode, crop_x);
//
// Threads: the workers read s->img's composite (and orig) under its image_mutex,
// claim under claim_mutex, write only the kept range of the block they hold and
// its block_peak entry, and publish norm with relaxed atomic stores. Everything
// else in s is set by the main thread while no worker runs.
#pragma once
#include "app/sound/sound_state.h"

// Worker bodies: one pass over the blocks; return 0.
int synth_thread(sound_state_t *s);		// noise synthesis, from s->band_noise
int synth_thread_lossless(sound_state_t *s);	// lossless synthesis, from orig_snd
// Whole-sound renderers for saving: blocks 0 .. block_count-1 in order on the
// calling thread, without claiming or status, into s->blocks; norm follows the
// peak. The noise renderer waits while Suspend Processing or live synthesis is
// on (returning at once when stop is set meanwhile). Both end at the next block
// once stop is set. Return 0.
int synth_thread_save(sound_state_t *s);
int synth_thread_lossless_save(sound_state_t *s);

// Starts max(CORE_COUNT, 1) workers one after the other, each start waiting for
// the worker's handshake. Their pass begins at the block under image column
// view_x. Every worker_block entry is -1 before. Returns the number started.
// Call after end_sound_threads.
int start_sound_threads(sound_state_t *s, int lossless, int view_x);
// Waits for every worker to end its pass (handles cleared); stop stays clear.
void join_sound_threads(sound_state_t *s);
// Sets stop, joins every worker (handles cleared) and the image's live-volume
// thread, clears stop. Workers waiting on Suspend Processing end at once, and
// a live-volume scan in progress ends with the level unchanged: the caller
// asks for another when the image still needs one.
void end_sound_threads(sound_state_t *s);
// The same without waiting for the live-volume thread, for a restart that
// frees no image buffer: that thread reads the image only under
// transposed_mutex, checking it is the one it began with, and the bank and
// its rows only under live_norm_mutex, where the restart replaces them, and
// it writes nothing but the atomic norm. Its scan of a long document at the
// lowest priority took up to a third of a second, which the frame that shows
// a new document spent waiting.
void stop_sound_workers(sound_state_t *s);

// Block geometry of an image of w x h at s->pps and s->length: block_w (4 s of
// columns rounded down to even, times h/1000 + 1 above 1000 rows; 120 s with
// long_block; at least 24), block_count, block_len; block_status and
// block_peak resized (zeroed) when the count changes. 0 with a message when
// there is no geometry (no columns, no time resolution, no length).
int set_block_geometry(sound_state_t *s, int w, int h, int long_block);
// The block width of that geometry alone: the integer part of pps times 4,
// rounded down to even, times h / 1000 + 1 above 1000 rows; times 120 instead
// with long_block; at least 24 (and at most 2^28)
int block_width_of(float pps, int h, int long_block);
// Zeroes every sample of the sound, every status and peak; blocks_changed = 1.
void clear_synth_blocks(sound_state_t *s);

// A second sound state for a loader working apart from the document. to must
// be zeroed: it gets img, the axis, block width and analysis parameters of
// from, its worker slots and its mutexes. Free with free_sound_struct_copy.
void make_sound_struct_copy(const sound_state_t *from, sound_state_t *to, image_state_t *img);
void free_sound_struct_copy(sound_state_t *s);	// its sound, band noise, statuses, slots and mutexes
void free_synth_state(sound_state_t *s);	// the worker slots, statuses, peaks and band noise of s

// Called by a worker between rendering block p and marking it done; NULL in the
// program. Lets a test act while a block is in progress.
extern void (*synth_after_render_hook)(sound_state_t *s, int p);
