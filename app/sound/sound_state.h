// sound_state.h: the sound side of the document, beside the image.
// One instance, pointed to by `psnd`, holds the image's frequency axis and time
// resolution, the block geometry of synthesis, the analysis parameters and the
// image itself (`img`). The command reader (app/io/command_reader.h) sets the axis
// and the parameters; synthesis and playback read them.
//
// This record starts with what the document and the command language need; the
// sound blocks, the workers and the audio device add their fields here.
#pragma once
#include "app/graphics/image_state.h"
#include "support/general/threading.h"
#include <atomic>
#include <cstdint>

struct sound_state_t {
	// The synthesised sound as a table of large blocks (app/sound/sound_blocks.h)
	float **blocks;		// SOUND_BLOCK_TABLE pointers; sample s is in blocks[s / SOUND_BLOCK_SIZE]
	int length;		// length of the synthesised sound in samples
	std::atomic<int> play_pos;	// play position in samples
	std::atomic<int> paused;	// 1 stopped or paused, 0 playing, 2 held while synthesis restarts
	float gain;			// output gain, linear

	float fmin, fmax;	// lowest and highest frequency of the image, Hz
	float pps;		// time resolution: image columns per second
	float logbase;		// frequency-scale base: 2 logarithmic (default), 1 linear
	int block_w;		// synthesis block width in columns
	int block_count;	// number of blocks
	int block_len;		// block length in samples
	// One status per synthesis block: 0 to do, 1 in progress, 2 done. A worker
	// moves 0 -> 1 and 1 -> 2 by compare-and-swap; a redo mark stores 0, so a
	// mark made during a render is never overwritten by the render's end.
	std::atomic<uint8_t> *block_status;
	float *block_peak;		// largest absolute sample of each block's kept range
	std::atomic<int> blocks_changed;	// set on every status change; cleared by the display
	std::atomic<int> stop;		// stop request for the workers, polled
	ks_mutex_t claim_mutex;		// guards the claiming of blocks
	ks_mutex_t stream_mutex;	// held by the audio callback and while the block table changes
	image_state_t *img;	// the document image

	// Live synthesis: the output is divided by norm (written by the live-volume
	// thread under the image's live_norm_mutex, read by the audio callback);
	// the noise bank and the RMS of its rows, by image row (live_noise_mutex)
	float norm;
	float *live_noise;
	float *row_rms;

	// Analysis parameters of the next sound opened
	float anal_fmin, anal_fmax, anal_pps, anal_transition_pps, anal_bpo, anal_min_bpo, anal_logbase;
};

extern sound_state_t *psnd;	// the one instance
extern float *orig_snd;		// the document's original sound at SOUND_SAMPLERATE, NULL when none
extern int orig_len;		// its length in samples
extern int lossless_mode;	// 1 when lossless synthesis is chosen
extern int SOUND_SAMPLERATE;	// internal sample rate of every sound and of the output, Hz
