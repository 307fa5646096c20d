// bmsq_kernel.h: the Blackman-square interpolation kernel, which every engine
// part uses to turn a row of image columns into a smooth envelope of samples.
// The kernel spans 3 input samples and is tabulated in 16000 steps; it is a
// cosine series with no harmonic that is a multiple of 3, so the three taps of
// any interpolation point sum to 1.5 (three times its constant term) wherever
// the point falls between them: a constant row interpolates to 1.5 times itself.
//
// bmsq_lut() builds the table on its first call (the sound state's creation
// calls it) and returns the same table ever after; the interpolation fetches
// it itself, so no caller can reach an unbuilt table.
#pragma once

inline constexpr int BMSQ_LUT_STEPS = 16000;	// table steps spanning the kernel's 3 samples
// What the three taps of any interpolation point sum to: the level factor every
// synthesis carries (an unedited lossless block is this times its source)
inline constexpr float BMSQ_TAP_SUM = 1.5f;

// Kept for the engine entry points that store 16000 here; the interpolation
// always reads BMSQ_LUT_STEPS, which is what the table is built for.
extern __thread int BMSQ_LUT_SIZE;

// The table: BMSQ_LUT_STEPS + 2 floats, entries 0..16000 computed and entry
// 16001 zero, so that interpolating at the last entry reads a neighbour.
// NULL until bmsq_lut() first runs; never freed.
extern float *lut;

float *bmsq_lut();	// builds the table once (thread-safe) and returns it

// Resamples in_count values of in to out_count values, adding them to out
// (zero out first for a plain result). Nothing for out_count < 1 or in_count < 1.
void blackman_square_interpolation(const float *in, float *out, int in_count, int out_count);

// Kernel value at argument t in samples (0..3), read from the table like the
// interpolation does; 0 outside.
float bmsq_kernel(double t);
