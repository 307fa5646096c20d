// dct.h: the 8x8 two-dimensional discrete cosine transform of JPEG baseline coding.
// A block is 64 doubles row by row: sample (x, y) at index y*8 + x, coefficient
// (u, v) (horizontal frequency u, vertical v) at index v*8 + u. The forward
// transform level-shifts 8-bit samples by 128 first and the inverse adds it back,
// so dct_type_III_8x8 of dct_type_II_8x8 of a block gives the block again:
//	double coef[64], back[64];
//	dct_type_II_8x8(samples, coef);
//	dct_type_III_8x8(coef, back);
// The cosine table behind the _lut functions is built once, safely from any thread.
#pragma once
#include "support/general/xyz.h"

// Basis products cos(u pi/16 (2x + 1)) cos(v pi/16 (2y + 1)); NaN outside 0..7
double dct_type_II_8x8_coef(xyi_t freq, xyi_t pos);	// computed directly
double dct_type_II_8x8_coef_lut(xyi_t freq, xyi_t pos);	// from the cosine table
double dct_type_III_8x8_coef(xyi_t freq, xyi_t pos);	// the same times 1/sqrt(2) for each zero frequency

// One coefficient or one sample
double dct_type_II_cell(const double *block, xyi_t freq);
double dct_type_III_cell(const double *coef, xyi_t pos);

// Whole blocks; in and out must not overlap
void dct_type_II_8x8(const double *in, double *out);
void dct_type_III_8x8(const double *in, double *out);
