// limiter.h: the output volume limiter, the last stage before the audio device.
// A sample above the threshold sets a held peak; for the sustain time the output
// is scaled by threshold/peak, then the held peak falls back to the threshold
// along a half cosine over the release time and the scaling follows it. A new
// loud sample during the release re-arms the hold. No output sample ever exceeds
// the threshold.
//
//	limiter_state_t lim = {};
//	limiter_load_prefs(&lim, &pref_def);		// main thread, at start
//	smooth_limiter(buf, 2, frames, &lim, 44100);	// audio thread, every buffer
//
// The settings (on, threshold, sustain, release) may be changed from the main
// loop while audio runs; the held peak and its clock carry over.
#pragma once

struct pref_file_t;

// The settings' ranges, those of the Volume Limiter window's knobs: a file
// holding more is brought into them (a threshold of 500 dB would limit nothing)
inline constexpr double LIMITER_THRESHOLD_MIN_DB = -30., LIMITER_THRESHOLD_MAX_DB = 12.;	// dB
inline constexpr double LIMITER_DURATION_MIN = 0.1, LIMITER_DURATION_MAX = 10.;		// seconds, sustain and release

struct limiter_state_t {
	int initialised;	// 0 until the settings were read
	int on;			// 1 enabled, 0 bypassed
	double threshold;	// linear amplitude, db_to_vol(threshold_db)
	double threshold_db;	// -6 by default
	double peak;		// held peak amplitude; 0 when nothing is held
	double since_peak;	// seconds since the held peak was set
	double sustain;		// hold time, seconds (2.3 by default)
	double release;		// release time, seconds (2.3 by default)
};

// Reads the settings from the preferences (writing missing keys with their
// defaults), each brought into its range above (a value that is no number
// gives its default). Call on the main thread; never from the audio callback.
void limiter_load_prefs(limiter_state_t *lim, pref_file_t *pf);
// Sets the default settings without touching any file.
void limiter_set_defaults(limiter_state_t *lim);
// Limits frames frames of channels interleaved floats in place. NaN and infinite
// samples become 0. An uninitialised state takes the defaults.
void smooth_limiter(float *buf, int channels, int frames, limiter_state_t *lim, double samplerate);
