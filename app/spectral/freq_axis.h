// freq_axis.h: the image's frequency axis as the spectral engine sees it.
// A row position x runs from 0 at the lowest frequency fmin to 1 at the highest
// fmax (row r of an image of h rows, row 0 at the top, is at (h-1-r)/(h-1));
// the frequency at x follows a scale of base B: linear for B = 1, otherwise
//	f = fmin + (fmax - fmin) (B^(xL) - 1) / (B^L - 1),  L = log2(fmax/fmin),
// which for B = 2 is the geometric scale fmin (fmax/fmin)^x. x may lie outside
// 0..1 (one row below fmin is x = -1/(h-1)). The engine passes frequencies
// divided by the sample rate, but the mapping works in any unit.
//
// Two ways to use it:
//  - freq_axis_t: made once by an engine computation from its own base and
//    range, then read by any thread that works for it. Evaluated in double with
//    expm1/log1p, so bases just above 1 keep distinct band edges.
//  - log_pos()/log_pos_inv()/log_bf(): the same mapping with the base taken from
//    LOGBASE. LOGBASE is per thread: an engine entry point stores its base there
//    and so does each helper thread it starts, so computations with different
//    bases (an import's analysis beside the block workers) never see each
//    other's setting.
#pragma once

// Base of the frequency scale of the current thread's engine work: 1 linear,
// anything else logarithmic of that base. 2 on every thread until set.
// (__thread rather than thread_local: a constant-initialised per-thread value
// needs no initialisation hook, and GCC's null check under UBSan misreads the
// hook's absence as a null address.)
extern __thread float LOGBASE;

struct freq_axis_t {
	double fmin, fmax;
	double span;	// fmax - fmin
	double k;	// L ln B, the exponent of B^L in natural units; 0 on a linear axis
	double ek;	// expm1(k) = B^L - 1
	int linear;	// 1 for B = 1, or a base so close to 1 that the curve is a line to 1e-12
};

freq_axis_t make_freq_axis(double base, double fmin, double fmax);
double freq_axis_pos(const freq_axis_t *a, double x);		// frequency at row position x
double freq_axis_pos_inv(const freq_axis_t *a, double f);	// row position of frequency f, the exact inverse

// The same on LOGBASE, in single precision at the interface
float log_bf(float x);				// logarithm of x in base LOGBASE; x itself when LOGBASE is 1
float log_pos(float x, float fmin, float fmax);	// frequency at row position x
float log_pos_inv(float f, float fmin, float fmax);	// row position of frequency f

// The same scale with the base given rather than LOGBASE, in float, as the
// command language's units and the layer operations use it: x is the relative
// height (0 at fmin, 1 at fmax); a base of 1 or NaN is linear
float log_pos_b(float x, float fmin, float fmax, float base);	// frequency at relative height x
float log_pos_inv_b(float f, float fmin, float fmax, float base);	// relative height of frequency f

// Notes count semitones from C0 = 0; A4 is note 57 and 440 Hz
float note_to_freq(float note);
float freq_to_note(float hz);
