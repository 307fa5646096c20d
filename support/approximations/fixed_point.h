// fixed_point.h: integer-only approximations for per-pixel drawing code.
// Gaussian, error function, cosine, two-argument arctangent and square root,
// plus logarithm, exponential, power and division in fixed point and wide
// 64-bit multiplies. Each reads a small constant table (approx_tables.h) and
// uses no floating point. Formats:
//	16.16	value * 65536 in an int32: inputs of the gaussian and erf functions
//	1.30	value * 2^30 in an int32: outputs of the gaussian, erf and cosine
//	6.26	value * 2^26: base-2 logarithms and exponents
//	turn angle	uint32, 2^32 = one turn; half-turn angle: int32, 2^31 = pi
// erfr(x) below stands for (1 + erf(x)) / 2.
// Every function reads inside its table whatever its argument; arguments
// outside the stated domains give meaningless but harmless results.
#pragma once
#include "support/general/int_types.h"
#include "support/approximations/approx_tables.h"

int32 fastabs(int32 x);	// INT32_MIN stays INT32_MIN
int64 fastabs64(int64 x);
int log2_ffo32(uint32 x);	// bit length: floor(log2 x) + 1, 0 for 0
int log2_ffo64(uint64 x);	// in support/math/functions.cpp

// Wide products
uint64 umul64wide(uint64 a, uint64 b, uint64 *hi, uint64 *lo);	// 128-bit product, returns hi
void mul64wide(int64 a, int64 b, int64 *hi, uint64 *lo);	// signed 128-bit product
int64 mulshift(int64 a, int64 b, int shift);	// (a * b) >> shift on 128 bits, shift 0 to 63

// Roots, division, logarithms and powers
// Integer square root from a table, relative error below 5e-7. Not a speed-up:
// on x86-64 it is no faster than the hardware square root (0.6-1.0x the speed
// of libm's sqrt of the same value as a double). It is here so that the
// drawing code computes in integers alone, with the same results on every machine.
uint32 isqrt_d1i(uint64 x);
int64 fpdiv_d2(int32 a, int32 b, int frac_bits);	// a / b with frac_bits fractional bits; b = 0 saturates
int32 fplog2_d1i(uint32 x);	// log2(x) in 6.26, 1 <= x < 2^31 (6.26 holds no more)
uint32 fpexp2_d1i(int32 x);	// 2^(x / 2^26) as an integer, 0 for x < 0
uint32 fppow(uint32 x, int32 p, int frac_bits);	// (x / 2^fb)^(p / 2^26) * 2^fb

// Angles
int32 fpcos_d2(uint32 angle);	// cos in 1.30, error at most 1.5e-7
int32 fpcos_d1i(uint32 angle);	// cos in 1.30 by linear interpolation
int32 fpatan2_d2(int32 y, int32 x);	// angle of (x, y) in half-turn units, error about 4e-8 rad

// Gaussian exp(-x^2) and erfr, x in 16.16, results in 1.30
int32 fpgauss_d1i(int32 x);	// interpolated, 0 beyond 4.0
int32 fpgauss_d0(int32 x);	// nearest sample at or below, step 1/256, 0 beyond 4.0
int32 fpgauss_d0_nocheck(int32 x);	// the same for abs(x) below 4.0 (beyond, the last sample)
int32 fperfr_d1i(int32 x);	// interpolated, step 1/32, 0 and 2^30 beyond -4.0 and 4.0
int32 fperfr_d0(int32 x);	// nearest sample at or below, step 1/128
