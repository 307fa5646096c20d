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

struct sound_state_t {
	float fmin, fmax;	// lowest and highest frequency of the image, Hz
	float pps;		// time resolution: image columns per second
	float logbase;		// frequency-scale base: 2 logarithmic (default), 1 linear
	int block_w;		// synthesis block width in columns
	int block_count;	// number of blocks
	int block_len;		// block length in samples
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
