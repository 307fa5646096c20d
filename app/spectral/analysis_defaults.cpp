// analysis_defaults.cpp: see analysis_defaults.h. The values of a first run,
// the same the configuration loader falls back to for a key it can't use.
#include "app/spectral/analysis_defaults.h"
#include "support/general/wrappers.h"
#include <cmath>
#include <cstdio>

static analysis_params_t defaults = { .fmin = 27.5f, .fmax = 20000.f, .pps = 100.f, .transition_pps = 100.f,
	.bpo = 60.f, .min_bpo = 24.f, .logbase = 2.f };

const float &MIN_FREQ = defaults.fmin, &MAX_FREQ = defaults.fmax;
const float &ANAL_PPS = defaults.pps, &TRANSITION_PPS = defaults.transition_pps;
const float &ANAL_BPO = defaults.bpo, &MIN_BPO = defaults.min_bpo;

analysis_params_t analysis_defaults()
{
	return defaults;
}

int analysis_defaults_set(const analysis_params_t *p)
{
	const float v[] = {p->fmin, p->fmax, p->pps, p->transition_pps, p->bpo, p->min_bpo};
	for (float x : v)
		if (!(std::isfinite(x) && x > 0.f))
		{
			wrfprintf(stderr, "The analysis defaults can't be %g Hz - %g Hz, %g px/s (transition %g px/s), %g px/octave (minimum %g): each must be a number above 0\n",
				p->fmin, p->fmax, p->pps, p->transition_pps, p->bpo, p->min_bpo);
			return 0;
		}
	// equal ends pass: a range checked in double may meet in float
	if (!(p->fmin <= p->fmax))
	{
		wrfprintf(stderr, "The analysis defaults can't go from %g Hz down to %g Hz: the lowest frequency must not be above the highest\n", p->fmin, p->fmax);
		return 0;
	}
	defaults = *p;
	defaults.logbase = 2.f;
	return 1;
}
