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
#include "app/sound/load_request.h"
#include "app/spectral/analysis.h"
#include "app/spectral/analysis_defaults.h"	// the values sound_state_init starts from
#include "support/general/threading.h"
#include <atomic>
#include <cstdint>

struct sound_state_t {
	// The synthesised sound as a table of large blocks (app/sound/sound_blocks.h)
	float **blocks;		// SOUND_BLOCK_TABLE pointers; sample s is in blocks[s / SOUND_BLOCK_SIZE]
	// 1 once a renderer may have written a sample into blocks since they were
	// made (calloc'ed) or last cleared: clear_synth_blocks zeroes them only then.
	// Set by the renderers before they blit, cleared by clear_synth_blocks.
	std::atomic<int> blocks_written;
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
	// thread under the image's live_norm_mutex, and by the audio callback's level
	// follower); the noise bank and the RMS of its rows, by image row (live_noise_mutex).
	// In block playback norm is the factor samples are multiplied by, unless
	// Unnormalised Output sets it aside (stored_sound_factor, app/sound/playback.h).
	std::atomic<float> norm;
	float *live_noise;
	float *row_rms;

	// Audio output (app/sound/audio_device.h): the SDL output device id, -1 when
	// none is open; written on the main thread only while the callback is stopped
	int device;

	// Block-synthesis workers (app/sound/synth_threads.h). The main thread sets
	// these before starting the workers and changes them only after joining them.
	struct band_noise_t *band_noise;	// band noise of noise synthesis (app/spectral/noise_synthesis.h)
	int noise_rows;			// rows band_noise was made for
	int worker_count;		// slots in workers and worker_block
	ks_thread_t *workers;		// one handle per slot, 0 for none
	std::atomic<int> *worker_block;	// block each slot works on, -1 for none
	int start_block;		// block each worker's pass begins at (under the view)
	std::atomic<int> starting_worker;	// slot being started; the new worker reads it first
	std::atomic<int> worker_started;	// start handshake: cleared by the starter, set by the worker

	// Live noise bank and live synthesis (app/sound/noise_bank.h, app/sound/live_synthesis.h).
	// The published bank is one record: live_noise, row_rms, live_noise_rows,
	// live_noise_len, live_columns and live_noise_generation are replaced together
	// under the image's live_norm_mutex then live_noise_mutex. The live_ parameters
	// are set on the main thread before noise_bank_rebuild() and read by the builder.
	int live_noise_rows;		// rows of the published bank (its stride)
	int live_noise_len;		// samples of each row; the bank loops with this period
	float *live_columns;		// 3 x live_noise_rows: the audio thread's column cache for this bank
	unsigned live_noise_generation;	// counts publications, so the audio thread sees a new bank
	int live_block_w;		// 400
	float live_fmin, live_pps, live_fmax, live_logbase;	// Hz, columns per second (100), base
	ks_thread_t noise_builder;	// the running bank builder, 0 for none (main thread only)
	std::atomic<int> noise_builder_cancel;	// asks the running builder to give up, polled between rows
	std::atomic<int> noise_bank_rebuilding;	// set while the bank is being replaced, cleared at publication
	int noise_bank_deferred;	// 1: a bank is wanted for the live_ parameters, built once playback starts (main thread only)
	std::atomic<double> play_x;	// play position in image columns
	int live_noise_pos;		// read position in the bank (audio thread)

	// Analysis parameters of the next sound opened (main thread; an "Open" copies them into load)
	analysis_params_t anal;

	// File loading: the "Open"/"Import" request the loader fills (on the thread of
	// the command) and the main thread takes in (app/sound/load_request.h, app/io/file_loading.h)
	load_request_t load;
};

// A sound state with nothing in it, as the document and the audio start-up make
// it: the record overwritten whole (every field zero, atomics included), its two
// mutexes made, no output device (-1), stopped, unit gain, s->img = img, and the
// axis, the block width and the analysis parameters from the preference defaults
// (MIN_FREQ ... of app/spectral/analysis_defaults.h). Allocates nothing: the block table and
// the worker slots are the caller's to make.
void sound_state_init(sound_state_t *s, image_state_t *img);

extern sound_state_t *psnd;	// the one instance
// The document's original sound, owned by sound_state.cpp: read anywhere (the
// lossless workers, the archive, the loader's reception), changed only by the
// three functions below, on the main thread while no lossless worker runs
extern float *orig_snd;		// the document's original sound at SOUND_SAMPLERATE, NULL when none
extern int orig_len;		// its length in samples
void orig_sound_set(float *snd, int len);	// takes snd (malloc'ed, len samples), freeing the one before
float *orig_sound_take(int *len);		// gives the sound and its length (len may be NULL) to the caller, leaving none
void orig_sound_free();				// frees it: no original sound
extern const int &SOUND_SAMPLERATE;	// internal sample rate of every sound and of the output, Hz; owned by audio_device.cpp
