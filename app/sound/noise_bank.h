// noise_bank.h: the live noise bank: for every image row a loop of noise whose
// spectrum covers that row's frequency band, at the band's own frequencies.
// Live synthesis (app/sound/live_synthesis.h) scales each row's noise by the
// image and sums them.
//
// One white noise is transformed once, tilted so that every row of a base-2
// axis receives the same energy (1/sqrt(k) per bin; a linear axis stays white),
// and cut into one band per row: a Hann window in row position, two rows wide,
// centred on the row, so adjacent rows overlap by half and sum to the flat
// tilted spectrum. Each band is transformed back at full length, so every row
// loops seamlessly with the bank's period. Sample j of image row r (row 0 at
// the top, the highest band) is at bank[j * rows + r]: one output sample reads
// one contiguous run of values.
//
// Use, on the main thread (never while holding the image's mutexes):
//	s->live_block_w = 400; s->live_pps = 100;
//	s->live_fmin = fmin; s->live_fmax = fmax; s->live_logbase = base;
//	noise_bank_rebuild(s);	// cancels and joins a running build, discards the
//				// bank, starts a builder thread that publishes the new one
//	noise_bank_discard(s);	// outside live synthesis, and at shutdown
// or, while nothing plays, the build put off until playback starts (the bank
// is the largest buffer of live synthesis and nothing but playback reads it):
//	noise_bank_defer(s);		// discards the bank, builds nothing yet
//	noise_bank_start_deferred(s);	// every frame while playing: the build, once
// The bank, its rows, its length, the RMS of its rows and the audio thread's
// column cache are published as one record (see sound_state.h) under the
// image's live_norm_mutex then live_noise_mutex.
#pragma once
#include "app/sound/sound_state.h"
#include <atomic>
#include <cstddef>

enum {
	LIVE_BLOCK_W = 400,	// block width of the bank's length, in columns
	LIVE_PPS = 100,		// columns per second of the bank's length
};

// What one build needs, taken from the sound state and the image
struct noise_bank_params_t {
	int block_w;		// live_block_w
	int h;			// image rows
	int samplerate;		// Hz
	float fmin, fmax;	// Hz
	float pps;		// live_pps
	float logbase;		// frequency-scale base, 1 linear
	int workers;		// threads sharing the rows, at least 1
};

// The rows are built a chunk at a time, in two steps per chunk that every
// worker joins, after a first step that maps the build's fresh memory: the chunk's rows are transformed into one shared buffer, a row
// at a time, then written into the bank a block of samples at a time, each
// sample's values of the chunk one contiguous run. Items of a step are taken
// from a shared counter, so on a busy machine the workers that run do the items
// the others don't get to; a step starts when every item of the one before is
// done (see noise_bank_steps_t in noise_bank.cpp).
struct noise_bank_steps_t;

// One worker's share: storage rows row_begin .. row_end - 1 of the bank, built
// by every worker given the same steps
struct noise_bank_job_t {
	int len, h;			// bank length and row count
	const float *spectrum;		// the tilted spectrum, half-complex, len floats (shared, read only)
	double fmin, fmax;		// normalised by the sample rate
	double base;			// frequency-scale base
	float *bank;			// the output, len x h interleaved
	float *chunk;			// shared: the chunk's transforms, one row every chunk_stride floats
	size_t chunk_stride;		// len rounded up to a cache line of floats
	int chunk_rows;			// rows of a full chunk
	float *bins;			// private: len/2 + 1 complex bins, aligned as fftf_alloc_bins aligns them
	int row_begin, row_end;		// storage rows (0 at the top)
	float *row_rms;			// by storage row
	const std::atomic<int> *cancel;	// polled between items and within the long ones; NULL for none
	noise_bank_steps_t *steps;	// shared by the workers of one build
};

// The bank's length: the fast FFT size at or above (block_w / 2) columns at pps
// columns per second (88200 samples at 44100 Hz for 400 and 100). 0 when the
// arguments give no positive length.
int noise_bank_length(int block_w, int samplerate, float pps);

// Builds a bank on the calling thread and p->workers helpers. On success returns
// 1 with *bank (len x h) and *row_rms (h floats), both to free(), and *len set.
// Returns 0 with nothing allocated when *cancel became non-zero (silently), or,
// with a message, when the parameters are unusable or the bank is too large.
int noise_bank_build(const noise_bank_params_t *p, float **bank, float **row_rms, int *len, const std::atomic<int> *cancel);

// Worker body for one range of rows; returns 0.
int noise_array_loop_thread(noise_bank_job_t *j);

// Builder body: reads the live_ parameters of s and the image height, builds the
// bank on CORE_COUNT workers, publishes it, computes the live volume, clears
// noise_bank_rebuilding and asks the shell to redraw the waveform strip
// (shell_seam.start_waveform). A cancelled or refused build publishes
// nothing. Returns 0.
int init_noise_array_full_bw_threaded(sound_state_t *s);

// The same bank built on the calling thread alone, without publishing it or
// computing the RMS: *len receives the length; NULL (message) on failure.
float *init_noise_array_full_bw(int block_w, int h, int *len, int samplerate, float fmin, float pps, float fmax, float logbase);

// Main thread. rebuild: cancel and join a running builder, discard the published
// bank, set noise_bank_rebuilding and start a builder thread. discard: cancel and
// join a running builder and free the published bank. wait: join the builder.
void noise_bank_rebuild(sound_state_t *s);
void noise_bank_discard(sound_state_t *s);
void noise_bank_wait(sound_state_t *s);
// Main thread. defer: as discard, and the bank of the live_ parameters is
// wanted (noise_bank_deferred set): until it is built live synthesis is
// silent and its play position waits, as during any rebuild. start_deferred:
// the wanted build started (noise_bank_rebuild) when one is deferred, 1 then.
// rebuild and discard clear the want.
void noise_bank_defer(sound_state_t *s);
int noise_bank_start_deferred(sound_state_t *s);

// Replaces the published record under the two mutexes and frees the old one;
// bank and row_rms (rows entries) become the sound state's. A NULL bank discards.
// Returns 0 when the column cache could not be allocated (the bank is freed).
int noise_bank_publish(sound_state_t *s, float *bank, int rows, int len, float *row_rms);

// Largest bank accepted, in bytes: half of the physical memory
size_t noise_bank_max_bytes();
