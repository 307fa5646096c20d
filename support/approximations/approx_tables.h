// approx_tables.h: the constant tables behind the fixed-point, fast float,
// fast cosine and SIMD approximations, defined in approx_tables.cpp, which
// tools/gen_approx_tables.cpp writes (the build does not run it).
// Several drawing loops read these tables directly, with the same indexing as
// the functions that own them, so their layouts and scales are fixed:
//	fpgauss_d0_lut[a >> 8]: exp(-x^2) in 1.15 for a 16.16 distance a below 4.0
//	fperfr_d0_lut[(x + 0x40000) >> 9]: (1 + erf(x))/2 in 1.15 for x in 16.16 within +-4.0
// Fitted tables hold per segment the polynomial coefficients, lowest first, in
// the whole argument (not in the offset within the segment).
#pragma once
#include <cstdint>

// Fixed point (fixed_point.h)
// Each table is named after the function that owns it (fpcos_d1i_lut and
// fpcos_d2_lut rather than one name fpcos_lut in each function's scope): the
// drawing loops read them from other files, so they are globals, and globals
// of one name cannot be two arrays. fpatan2_lut is indexed by row
// (r >> 24) + 64 instead of through a pointer to its middle row, which would
// be a second name for the same bytes.
extern const uint8_t ffo_lut[2048];	// bit length of i
extern const int32_t fracsqrt[1025];	// round(2^24 sqrt(i/1024))
extern const int32_t fraclog2[1025];	// round(2^23 log2(i/1024)); entry 0 equals entry 1
extern const int32_t fracexp2[1025];	// round(2^27 2^(i/1024))
extern const int32_t fpcos_d1i_lut[1025];	// round(2^23 cos(2 pi i/1024))
extern const int32_t fpcos_d2_lut[256 * 3];	// per 1/256 turn, in angle/2^32, scaled 2^25
extern const int32_t fpdiv_lut[128 * 3];	// 2^54/d per 1/128 of [2^26, 2^27), in d/2^27
extern const int32_t fpatan2_lut[129 * 3];	// per 1/64 of the ratio in [-1, 1], row (r >> 24) + 64
extern const int32_t fpgauss_d1i_lut[257];	// round(2^29 exp(-(i/64)^2))
extern const uint16_t fpgauss_d0_lut[1024];	// round(2^15 exp(-(i/256)^2))
extern const int32_t fperfr_d1i_lut[257];	// round(2^24 erfr(i/32 - 4))
extern const uint16_t fperfr_d0_lut[1024];	// round(2^15 erfr(i/128 - 4))

// Fast float (fast_float.h)
extern const double fastlog2_lut[128 * 3];
extern const double fastexp2_lut[64 * 3];
extern const double fastsqrt_lut[128 * 3];
extern const float fast_lsrgbf_lut[34 * 3];	// rows 0 to 3 are exactly {0, 12.92, 0}
extern const double fastexp_limited_lut[23 * 3];
extern const float fastgaussianf_d0_lut[769];	// exp(-(i/256)^2)
extern const float fasterfrf_d0_lut[769];	// erfr(i/128 - 3)
extern const float fastgauss_lut[257 * 2];	// (c0, c1) per 1/64 of [0, 4]
extern const float fasterfr_lut[257 * 2];	// (c0, c1) per 1/32 of [-4, 4]

// Fast cosines in turns (fast_cos.h)
extern const double fastcos_tr_d2_lut[128 * 3];
extern const double fastcos_tr_d3_lut[128 * 4];
extern const double fastcos_tr_d4_lut[65 * 5];	// over half a turn
extern const double fastcos_tr_d5_lut[65 * 6];	// over a quarter turn, per 1/256
extern const float fastcosf_tr_d2_lut[128 * 3];
