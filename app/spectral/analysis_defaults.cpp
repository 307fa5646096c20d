// analysis_defaults.cpp: see analysis_defaults.h. The values of a first run,
// the same the configuration loader falls back to for a key it can't use.
#include "app/spectral/analysis_defaults.h"

float MIN_FREQ = 27.5f, MAX_FREQ = 20000.f;
float ANAL_PPS = 100.f, TRANSITION_PPS = 100.f;
float ANAL_BPO = 60.f, MIN_BPO = 24.f;

analysis_params_t analysis_defaults()
{
	return { .fmin = MIN_FREQ, .fmax = MAX_FREQ, .pps = ANAL_PPS, .transition_pps = TRANSITION_PPS,
		.bpo = ANAL_BPO, .min_bpo = MIN_BPO, .logbase = 2.f };
}
