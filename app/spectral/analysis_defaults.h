// analysis_defaults.h: the analysis settings a new document and a new sound
// state start from, as the preferences give them, owned by analysis_defaults.cpp.
// The configuration loader (app/io/config.h) sets them once at start-up from
// "Analysis:..." keys and the analysis window's "Save as the new defaults"
// sets them again, both through analysis_defaults_set; a sound state takes
// them when it is made (sound_state_init), and the analysis window and the
// knobs show them. Each starts with the value of a first run, so code that
// runs without the preferences (tests, tools) sees the same defaults.
// Main thread only.
//
//	float top = MAX_FREQ;			// read anywhere
//	analysis_params_t p = analysis_defaults();
//	p.bpo = 48.f;
//	analysis_defaults_set(&p);		// the only way to change them
#pragma once
#include "app/spectral/analysis.h"

// Read-only views of the defaults; analysis_defaults_set changes them
extern const float &MIN_FREQ, &MAX_FREQ;	// Hz
extern const float &ANAL_PPS, &TRANSITION_PPS;	// px/s
extern const float &ANAL_BPO, &MIN_BPO;		// px/octave

// The parameters a sound state starts with: the values above, a logarithmic scale
analysis_params_t analysis_defaults();
// Makes p's range, resolutions and transition the new defaults, all together
// (its logbase is not kept: the defaults are always logarithmic). Every value
// must be finite and above 0 and fmin not above fmax; otherwise one line tells
// why, nothing changes and 0 is returned. 1 when they were set.
int analysis_defaults_set(const analysis_params_t *p);
