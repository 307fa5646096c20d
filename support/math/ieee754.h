// ieee754.h: floats and doubles seen as their IEEE-754 bit patterns: bit views,
// exponent and mantissa fields, sign tricks, ulp steps and fractional parts.
// All are small leaf functions meant to be inlined into inner loops; none fails.
// Fill an array of doubles with NaN through memset64(a, double_as_u64(NAN), n).
#pragma once
#include <cmath>
#include <cstring>
#include "support/general/int_types.h"
#include "support/general/xyz.h"
#if defined(__x86_64__) || defined(__i386__)
#include <emmintrin.h>
#endif

// Bit views and fields
static inline float u32_as_float(uint32 v) { float f; memcpy(&f, &v, 4); return f; }
static inline uint32 float_as_u32(float f) { uint32 v; memcpy(&v, &f, 4); return v; }
static inline double u64_as_double(uint64 v) { double d; memcpy(&d, &v, 8); return d; }
static inline uint64 double_as_u64(double d) { uint64 v; memcpy(&v, &d, 8); return v; }
static inline int float_get_exponent(float x) { return (int) ((float_as_u32(x) >> 23) & 0xff) - 127; }
static inline int double_get_exponent(double x) { return (int) ((double_as_u64(x) >> 52) & 0x7ff) - 1023; }
static inline int float_get_mantissa(float x) { return (int) (float_as_u32(x) & 0x7fffff); }	// without the implicit 1
static inline int64 double_get_mantissa(double x) { return (int64) (double_as_u64(x) & 0xfffffffffffffULL); }
static inline double xor_double(double a, double b) { return u64_as_double(double_as_u64(a) ^ double_as_u64(b)); }
static inline float xor_float(float a, float b) { return u32_as_float(float_as_u32(a) ^ float_as_u32(b)); }
// a times the sign of b, also for b = -0
static inline double sign_multiply(double a, double b) { return u64_as_double(double_as_u64(a) ^ (double_as_u64(b) & 0x8000000000000000ULL)); }
static inline float sign_multiplyf(float a, float b) { return u32_as_float(float_as_u32(a) ^ (float_as_u32(b) & 0x80000000u)); }

// Ulp arithmetic. double_diff_ulp is the distance in ulps of two doubles of the same
// sign (computed in unsigned arithmetic, so other inputs wrap instead of overflowing);
// for any two doubles use ordered_ulp_distance (xyz.h).
static inline int64 double_diff_ulp(double a, double b) { return (int64) (double_as_u64(a) - double_as_u64(b)); }
static inline double double_add_ulp(double x, int n) { return u64_as_double(double_as_u64(x) + (uint64) (int64) n); }
// x + inc, or when that leaves x unchanged, the neighbour of x toward inc's sign (x for inc 0)
static inline double double_increment_minulp(double x, double inc)
{
	double s = x + inc;
	if (s != x || inc == 0.)
		return s;
	return std::nextafter(x, inc > 0. ? INFINITY : -INFINITY);
}

// Fractional parts
static inline double get_fractional_part_positive(double x) { return x - floor(x); }	// in [0, 1)
static inline float get_fractional_part_positivef(float x) { return x - floorf(x); }
double get_fractional_part_signed(double x);	// x - trunc(x): keeps the sign, in (-1, 1)
// x - floor(x) to float precision through 32.32 fixed point, in [0, 1) also for
// negative x; exact only for abs(x) < 2^31 (outside that, x - floorf(x))
static inline float get_fractional_part_signedf(float x)
{
	if (!(fabsf(x) < 2147483648.f))
		return x - floorf(x);
	int64 v = (int64) ((double) x * 4294967296.);
	return (float) ((double) (uint32) v * (1. / 4294967296.));
}
// 1.15 fixed point of x in [0, 256): the mantissa bits of x + 256, rounded to nearest by the addition
static inline int float_to_fixedpoint_15(float x) { return (int) (float_as_u32(x + 256.f) & 0x7fffff); }

#if defined(__x86_64__) || defined(__i386__)
static inline __m128d _mm_get_fractional_part_positive(__m128d x)
{
	alignas(16) double v[2];
	_mm_store_pd(v, x);
	return _mm_setr_pd(v[0] - floor(v[0]), v[1] - floor(v[1]));
}
#endif
static inline xy_t get_fractional_part_positive_xy(xy_t v) { return xy(v.x - floor(v.x), v.y - floor(v.y)); }
