// limiter.cpp: the output volume limiter.
#include "app/sound/limiter.h"
#include "support/fileio/prefs.h"
#include "support/math/dsp.h"
#include <cmath>

void limiter_set_defaults(limiter_state_t *lim)
{
	lim->initialised = 1;
	lim->on = 1;
	lim->threshold_db = -6.;
	lim->threshold = db_to_vol(lim->threshold_db);
	lim->sustain = 2.3;
	lim->release = 2.3;
}

// v brought into [lo, hi]; def when it is no number
static double in_range(double v, double def, double lo, double hi)
{
	if (!std::isfinite(v))
		return def;
	return v < lo ? lo : v > hi ? hi : v;
}

void limiter_load_prefs(limiter_state_t *lim, pref_file_t *pf)
{
	limiter_set_defaults(lim);
	int on = pref_get_onoff(pf, "Audio output:Volume limiter", 1);
	lim->on = on != 0;	// anything but "off" leaves the limiter on: it protects ears and speakers
	lim->threshold_db = in_range(pref_get_double(pf, "Audio output:Volume limiter:Threshold", " dB", -6.), -6.,
		LIMITER_THRESHOLD_MIN_DB, LIMITER_THRESHOLD_MAX_DB);
	lim->threshold = db_to_vol(lim->threshold_db);
	lim->sustain = in_range(pref_get_double(pf, "Audio output:Volume limiter:Sustain duration", " sec", 2.3), 2.3,
		LIMITER_DURATION_MIN, LIMITER_DURATION_MAX);
	lim->release = in_range(pref_get_double(pf, "Audio output:Volume limiter:Release duration", " sec", 2.3), 2.3,
		LIMITER_DURATION_MIN, LIMITER_DURATION_MAX);
}

void smooth_limiter(float *buf, int channels, int frames, limiter_state_t *lim, double samplerate)
{
	// The preferences are read by limiter_load_prefs at start-up, not here: this
	// runs on the audio thread, which never opens a file. A limiter that was
	// never loaded limits with the defaults.
	if (lim->initialised == 0)
		limiter_set_defaults(lim);
	if (lim->on == 0 || buf == nullptr || channels < 1 || frames < 1 || !(samplerate > 0.))
		return;

	double dt = 1. / samplerate;
	double thr = lim->threshold;
	double sustain = lim->sustain;
	// a release shorter than one sample would divide by zero; one sample is a step
	double release = lim->release > dt ? lim->release : dt;
	double peak = lim->peak, since = lim->since_peak;

	for (int i = 0; i < frames; i++)
		for (int c = 0; c < channels; c++)
		{
			float *px = &buf[(size_t) i * channels + c];
			double x = *px;
			// a NaN passes every comparison below unlimited, and an infinity
			// would hold the peak at infinity: neither reaches the speakers
			if (!std::isfinite(x))
				x = 0.;
			double a = fabs(x);

			if (a <= thr && peak <= thr)
			{
				*px = (float) x;
				continue;
			}

			if (c == 0)
				since += dt;

			if (a > peak)
			{
				peak = a;
				since = 0.;
			}

			if (peak > thr)
			{
				if (since <= sustain)
					x = x * thr / peak;
				else
				{
					double r = 0.5 + 0.5 * cos(M_PI * (since - sustain) / release);
					double env = thr + r * (peak - thr);
					if (2. * a > env)
					{
						// re-arm at the current level, but never below this
						// sample: a between env and the old peak must still fit
						peak = a > env ? a : env;
						since = 0.;
						x = x * thr / peak;
					}
					else
						x = x * thr / env;
				}
				// rounding of the division may leave x an ulp above
				if (x > thr)
					x = thr;
				else if (x < -thr)
					x = -thr;
			}

			if (since > sustain + release)
				peak = 0.;

			*px = (float) x;
		}

	lim->peak = peak;
	lim->since_peak = since;
}
