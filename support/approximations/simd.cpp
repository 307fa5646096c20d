// simd.cpp: see the header.
#include "support/approximations/simd.h"
#include "support/approximations/approx_tables.h"

#include <cstdint>

// Adding the offset lifts x into one power-of-two range, where the low mantissa bits count equal
// steps; the mask drops the bits below a segment. With offset 65536 a step is 1/128, so x = 1
// gives 128, and mask 0x7FFFFE makes the result even.
__m128i _mm_index_from_vom_ps(int mask, __m128 x, float offset)
{
	return _mm_and_si128(_mm_castps_si128(_mm_add_ps(x, _mm_set1_ps(offset))), _mm_set1_epi32(mask));
}

// Each index must be even, since the slope is read at index | 1.
__m128 _mm_eval_poly_d1_lut_ps(const float *lut, __m128 x, __m128i i)
{
	alignas(16) int32_t idx[4];
	_mm_store_si128((__m128i *) idx, i);
	__m128 c0 = _mm_setr_ps(lut[idx[0]], lut[idx[1]], lut[idx[2]], lut[idx[3]]);
	__m128 c1 = _mm_setr_ps(lut[idx[0] | 1], lut[idx[1] | 1], lut[idx[2] | 1], lut[idx[3] | 1]);
	return _mm_add_ps(c0, _mm_mul_ps(x, c1));
}

// Rows of three start at odd offsets too, so the coefficients are reached with + 1 and + 2; an OR
// would reread c0 for index 3.
__m128 _mm_eval_poly_d2_lut_ps(const float *lut, __m128 x, __m128i i)
{
	alignas(16) int32_t idx[4];
	_mm_store_si128((__m128i *) idx, i);
	__m128 c0 = _mm_setr_ps(lut[idx[0]], lut[idx[1]], lut[idx[2]], lut[idx[3]]);
	__m128 c1 = _mm_setr_ps(lut[idx[0] + 1], lut[idx[1] + 1], lut[idx[2] + 1], lut[idx[3] + 1]);
	__m128 c2 = _mm_setr_ps(lut[idx[0] + 2], lut[idx[1] + 2], lut[idx[2] + 2], lut[idx[3] + 2]);
	return _mm_add_ps(c0, _mm_mul_ps(x, _mm_add_ps(c1, _mm_mul_ps(x, c2))));
}

// Indices must be multiples of 4 for the ORs to act as additions.
__m128d _mm_eval_poly_d3_lut_pd(const double *lut, __m128d x, __m128i i)
{
	alignas(16) int64_t idx[2];
	_mm_store_si128((__m128i *) idx, i);
	__m128d c0 = _mm_setr_pd(lut[idx[0]], lut[idx[1]]);
	__m128d c1 = _mm_setr_pd(lut[idx[0] | 1], lut[idx[1] | 1]);
	__m128d c2 = _mm_setr_pd(lut[idx[0] | 2], lut[idx[1] | 2]);
	__m128d c3 = _mm_setr_pd(lut[idx[0] | 3], lut[idx[1] | 3]);
	return _mm_add_pd(c0, _mm_mul_pd(x, _mm_add_pd(c1, _mm_mul_pd(x, _mm_add_pd(c2, _mm_mul_pd(x, c3))))));
}

static inline __m128 abs_ps(__m128 x)
{
	return _mm_and_ps(x, _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF)));
}

__m128 _mm_gaussian_d1_ps(__m128 x)
{
	// min returns its second operand when the first is NaN
	__m128 a = _mm_min_ps(abs_ps(x), _mm_set1_ps(4.f));
	return _mm_eval_poly_d1_lut_ps(fastgauss_lut, a, _mm_index_from_vom_ps(0x7FFFFE, a, 65536.f));
}

__m128 _mm_erfr_d1_ps(__m128 x)
{
	// x has to be the first operand of max: a NaN lane then takes the second, -4, before min sees
	// it.
	__m128 a = _mm_min_ps(_mm_max_ps(x, _mm_set1_ps(-4.f)), _mm_set1_ps(4.f));
	// 131076 is 2^17 + 4, so -4 lands on mantissa 0. Steps are 1/64 here: 0 gives index 256 and 4
	// gives 512, the last row.
	return _mm_eval_poly_d1_lut_ps(fasterfr_lut, a, _mm_index_from_vom_ps(0x7FFFFE, a, 131076.f));
}

__m128 _mm_frgb_to_srgb(__m128 x)
{
	__m128 a = _mm_max_ps(_mm_min_ps(x, _mm_set1_ps(1.f)), _mm_setzero_ps());
	__m128i b = _mm_castps_si128(_mm_add_ps(a, _mm_set1_ps(0.0031308f)));
	// The constant is the bit pattern of 0.0031308f, so a = 0 gives segment 0. The shift keeps two
	// mantissa bits, four segments per doubling of the sum; a = 1 gives segment 33, whose row
	// starts at element 99.
	__m128i k = _mm_srli_epi32(_mm_sub_epi32(b, _mm_set1_epi32(994913820)), 21);
	__m128i i = _mm_add_epi32(k, _mm_add_epi32(k, k));	// 3 coefficients per segment
	return _mm_eval_poly_d2_lut_ps(fast_lsrgbf_lut, a, i);
}

__m128d _mm_fastcos_tr_d3(__m128d t)
{
	// floor without SSE4.1: truncate, then step down where that went up. Lanes
	// beyond 2^52 are already integers (fraction 0); NaN stays NaN.
	__m128d big = _mm_cmpge_pd(_mm_and_pd(t, _mm_castsi128_pd(_mm_set1_epi64x(0x7FFFFFFFFFFFFFFF))), _mm_set1_pd(4503599627370496.));
	alignas(16) double tv[2];
	_mm_store_pd(tv, t);
	// Lanes outside the int64 range, and NaN, are converted as 0 because casting them would be
	// undefined; the big mask or the subtraction from t settles their result.
	__m128d tr = _mm_setr_pd((double) (int64_t) (tv[0] > -9e15 && tv[0] < 9e15 ? tv[0] : 0.),
		(double) (int64_t) (tv[1] > -9e15 && tv[1] < 9e15 ? tv[1] : 0.));
	__m128d fl = _mm_sub_pd(tr, _mm_and_pd(_mm_cmpgt_pd(tr, t), _mm_set1_pd(1.)));
	// For t = -0.25, tr is 0 and fl is -1, so f = 0.75; the bit difference below then gives 384,
	// the row of segment 96.
	__m128d f = _mm_sub_pd(t, _mm_or_pd(_mm_and_pd(big, t), _mm_andnot_pd(big, fl)));
	// (bits(f + 2) - bits(2)) >> 42 is 4 times the segment plus two stray bits, cleared by the mask;
	// f + 2 rounding up to 4 (or f = 1) and NaN are held to the last segment
	__m128i b = _mm_sub_epi64(_mm_castpd_si128(_mm_add_pd(f, _mm_set1_pd(2.))), _mm_castpd_si128(_mm_set1_pd(2.)));
	alignas(16) uint64_t k[2];
	_mm_store_si128((__m128i *) k, _mm_srli_epi64(b, 42));
	for (int l = 0; l < 2; l++)
		k[l] = k[l] < 508 ? k[l] & 0x3FC : 508;
	return _mm_eval_poly_d3_lut_pd(fastcos_tr_d3_lut, f, _mm_load_si128((__m128i *) k));
}
