// sound_blocks.h: the synthesised sound as a table of large sample blocks, and
// the geometry of synthesis blocks that overlap by half.
//
// Synthesis block p covers image columns p*block_w/2 .. p*block_w/2 + block_w - 1
// and samples from block_start(p) on: where its first column lies in the sound,
// p*(block_w/2) columns at the image's own rate (w columns over length
// samples), rounded to the nearest sample. A block is synthesised into
// block_len samples, a fast transform size at or above the span of its
// block_w columns, with those columns from its first sample on at the same
// rate. Of its samples only the middle half reaches the sound:
// [block_keep_start(p), block_keep_start(p + 1)), so consecutive blocks meet
// exactly, with no gap and no overlap, whatever the rounding.
//
//	resize_sound(s, s->blocks, length);		// under stream_mutex
//	block_geometry_t g = block_geometry_of(s, img->w);
//	if (block_claim(s->block_status, p)) { ... blit_sound(s->blocks, out, s->length, g, p); block_finish(s, p); }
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

// Where the synthesis blocks lie in the sound: blocks of block_len samples,
// starting half_w = block_w/2 columns apart on an image of w columns that
// spans length samples.
struct block_geometry_t {
	int block_len;		// samples a block is synthesised into
	int half_w;		// columns from one block's start to the next one's
	int w;			// image columns
	int64_t length;		// samples those columns span
};
// The geometry of s's blocks on an image of w columns: s->block_len,
// s->block_w / 2 and s->length
block_geometry_t block_geometry_of(const sound_state_t *s, int w);

// First sample of synthesis block p: round(p * half_w * length / w), exactly
// (64-bit integers), ties upwards
int64_t block_start(int p, const block_geometry_t &g);
// First sample block p keeps: 0 for block 0, else block_start(p) + block_len/4 - 1
int64_t block_keep_start(int p, const block_geometry_t &g);
// Copies the kept range of block p from block[sample - block_start(p)] into the
// sound, clipped to length (the sound's, which may be shorter than the
// geometry's). Returns the largest absolute value copied.
float blit_sound(float **blocks, const float *block, int length, const block_geometry_t &g, int p);

// Zeroes out (h rows of block_w floats) and copies the image columns of block p
// into the start of each row; the block's columns past the image's end hold the
// row's last column.
void image_block(float **rows, float *out, int h, int w, int block_w, int p);

// The lossless mask of block p: composite / original pixel by pixel over the
// block's columns inside the image, the row's last column's value for columns
// past the image's end, 1 elsewhere. original is read only inside its own orig_w x orig_h, which can be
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
