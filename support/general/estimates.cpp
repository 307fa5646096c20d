// estimates.cpp: frame-duration smoothing.
#include "support/general/estimates.h"
#include <cmath>

static double clamp01(double v) { return v < 0. ? 0. : v > 1. ? 1. : v; }

double fps_estimate_simple(double est, double dur, double rate)
{
	return est + (dur - est) * fmin(rate * dur, 1.);
}

double fps_estimate_2speeds(int reset, double dur)
{
	static double ifpsA = 0., ifpsB = 0., t = 0.;
	static unsigned char transition = 0;

	if (reset)
		ifpsA = ifpsB = dur;

	ifpsA += (dur - ifpsA) * fmin(0.4 * dur, 1.);	// slow: about 2.5 s to follow a change
	ifpsB += (dur - ifpsB) * fmin(4. * dur, 1.);	// fast: about 0.25 s

	double r = fabs(ifpsA / ifpsB);
	if (r < 1.)
		r = 1. / r;
	if (r > 1.2) {
		transition = 1;
		t = 0.;
	} else if (transition == 0)
		return ifpsA;

	// Pull the slow estimate to the fast one over the rest of the transition. The
	// share of the remaining way is capped at 1: a step longer than what is left
	// would otherwise carry the estimate past its target.
	double s = clamp01(5. * dur);
	double f = t < 1. ? s / (1. - t) : 1.;
	ifpsA += (ifpsB - ifpsA) * fmin(f, 1.);
	t += s;
	if (t >= 0.999)
		transition = 0;
	return ifpsA;
}
