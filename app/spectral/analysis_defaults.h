// analysis_defaults.h: the analysis settings a new document and a new sound
// state start from, as the preferences give them.
// The configuration loader (app/io/config.h) writes them once at start-up from
// "Analysis:..." keys; a sound state takes them when it is made
// (sound_state_init), and the analysis window and the knobs show them. Each
// starts with the value of a first run, so code that runs without the
// preferences (tests, tools) sees the same defaults. Main thread only.
#pragma once
#include "app/spectral/analysis.h"

extern float MIN_FREQ, MAX_FREQ;	// Hz
extern float ANAL_PPS, TRANSITION_PPS;	// px/s
extern float ANAL_BPO, MIN_BPO;	// px/octave

// The parameters a sound state starts with: the values above, a logarithmic scale
analysis_params_t analysis_defaults();
