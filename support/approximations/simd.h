// simd.h: four-lane (SSE2) forms of the per-pixel table lookups.
// The gaussian exp(-x^2), erfr(x) = (1 + erf(x))/2 and the sRGB encoding of
// linear values, and two-lane turn cosines, built on evaluators of a tabulated
// polynomial at four points at once. The segment index comes from the float bits
// (one addition, one mask); the table rows are read lane by lane. Arguments are
// clamped first, NaN lanes going to a bound, so no lane reads outside its table.
// SSE2 is part of every x86-64 processor, so these need no run-time check.
#pragma once
#include <emmintrin.h>

__m128i _mm_index_from_vom_ps(int mask, __m128 x, float offset);	// per lane bits(x + offset) & mask
// Evaluators; the indices are element offsets into the table (segment * coefficients per segment)
__m128 _mm_eval_poly_d1_lut_ps(const float *lut, __m128 x, __m128i i);	// lut[i] + x lut[i+1]
__m128 _mm_eval_poly_d2_lut_ps(const float *lut, __m128 x, __m128i i);
__m128d _mm_eval_poly_d3_lut_pd(const double *lut, __m128d x, __m128i i);	// two int64 indices

__m128 _mm_gaussian_d1_ps(__m128 x);	// exp(-x^2); beyond 4 (and NaN) the value at 4
__m128 _mm_erfr_d1_ps(__m128 x);	// erfr; clamped to [-4, 4], NaN gives the value at -4
__m128 _mm_frgb_to_srgb(__m128 x);	// linear to sRGB, clamped to [0, 1], NaN gives the value at 1
__m128d _mm_fastcos_tr_d3(__m128d t);	// fastcos_tr_d3 on both lanes
