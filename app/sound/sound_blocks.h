// sound_blocks.h: the synthesised sound as a table of large sample blocks, and
// the geometry of synthesis blocks that overlap by half.
//
// Synthesis block p covers image columns p*block_w/2 .. p*block_w/2 + block_w - 1
// and samples from block_start(p) = p*block_len/2 on. Of its samples only the
// middle half reaches the sound: [block_keep_start(p), block_keep_start(p + 1)),
// so consecutive blocks meet exactly even for an odd block_len.
//
//	resize_sound(s, s->blocks, length);		// under stream_mutex
//	if (block_claim(s->block_status, p)) { ... blit_sound(...); block_finish(s, p); }
//	block_mark_redo(s, p);				// from a tool on the main thread
#pragma once
#include "app/sound/sound_state.h"
#include <atomic>
#include <cstdint>

enum {
	SOUND_BLOCK_SIZE = 0x280000,	// floats per storage block (10 MiB)
	SOUND_BLOCK_TABLE = 400,	// entries of the block table
};

extern int snd_block_count;	// storage blocks allocated in psnd->blocks; 0 before the first resize

// Longest sound the block table holds, in samples
inline int64_t sound_max_length() { return (int64_t) SOUND_BLOCK_TABLE * SOUND_BLOCK_SIZE - 1; }

// Makes blocks hold exactly length / SOUND_BLOCK_SIZE + 1 zeroed-on-allocation
// storage blocks and sets s->length. Takes s->stream_mutex. Refuses (message, 0)
// a negative length or one the table can't hold, and a failed allocation; 1 on success.
int resize_sound(sound_state_t *s, float **blocks, int length);
void free_sound_blocks(sound_state_t *s);	// frees every storage block and the table

// First sample of synthesis block p (p*block_len/2, without overflow)
int64_t block_start(int p, int block_len);
// First sample block p keeps: 0 for block 0, else block_start(p) + block_len/4 - 1
int64_t block_keep_start(int p, int block_len);
// Copies the kept range of block p from block[sample - block_start(p)] into the
// sound, clipped to length. Returns the largest absolute value copied.
float blit_sound(float **blocks, const float *block, int length, int block_len, int p);

// Zeroes out (h rows of block_w floats) and copies the image columns of block p
// into the start of each row.
void image_block(float **rows, float *out, int h, int w, int block_w, int p);

// The lossless mask of block p: composite / original pixel by pixel over the
// block's columns inside the image, 0 for columns past the image's end, 1
// elsewhere. original is read only inside its own orig_w x orig_h, which can be
// smaller than the image after a resize (1 outside it). Where original is 0 the
// mask is 1 for a 0 composite and MASK_MAX otherwise. Hold the image mutex.
constexpr float MASK_MAX = 10000.f;
void mask_block(float **composite, float **original, int orig_w, int orig_h, float *out, int h, int w, int block_w, int p);

// Block status hand-over. claim: 0 -> 1, returns 1 when this caller got it.
// finish: 1 -> 2 (or 1 -> 0 when stopped); a block re-marked meanwhile stays 0.
// mark_redo: any -> 0. Each sets blocks_changed.
int block_claim(sound_state_t *s, int p);
void block_finish(sound_state_t *s, int p, int stopped);
void block_mark_redo(sound_state_t *s, int p);
// Claims the next block to do in view order, starting at start_block and
// advancing *i (the pass counter, 0 at the start of a pass) under claim_mutex.
// Returns the block or -1 when the pass is over.
int block_claim_next(sound_state_t *s, int start_block, int *i);

// The largest absolute sample of the first count samples of the sound; returns
// 1/peak, or 0 when all are 0.
float norm_vol(sound_state_t *s, int count, int tables);
// 1 / the largest of the per-block peaks of the first count blocks, 0 when all
// are 0: the same result as norm_vol over the kept ranges, without a rescan.
float norm_from_block_peaks(const float *peaks, int count);
