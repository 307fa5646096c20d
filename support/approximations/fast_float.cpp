// fast_float.cpp: see the header.
#include "support/approximations/fast_float.h"
#include "support/approximations/approx_tables.h"
#include "support/approximations/fixed_point.h"
#include "support/approximations/fast_cos.h"
#include "support/approximations/polynomial_fit.h"
#include "support/math/dsp.h"
#include "support/general/wrappers.h"

#include <cmath>
#include <cfloat>
#include <cstring>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <atomic>

static inline uint64_t bits_d(double x) { uint64_t u; memcpy(&u, &x, 8); return u; }
static inline double d_bits(uint64_t u) { double x; memcpy(&x, &u, 8); return x; }
static inline uint32_t bits_f(float x) { uint32_t u; memcpy(&u, &x, 4); return u; }

double polynomial_from_lut(const double *lut, int index, int degree, double x)
{
	if (degree < 0 || degree > 6)
		return NAN;
	const double *c = &lut[index * (degree + 1)];
	double r = c[degree];
	for (int i = degree - 1; i >= 0; i--)
		r = r * x + c[i];
	return r;
}

float polynomial_from_lutf(const float *lut, int index, int degree, float x)
{
	if (degree < 0 || degree > 6)
		return NAN;
	const float *c = &lut[index * (degree + 1)];
	float r = c[degree];
	for (int i = degree - 1; i >= 0; i--)
		r = r * x + c[i];
	return r;
}

double fastlog2(double x)
{
	if (!(x >= DBL_MIN && x <= DBL_MAX))	// zero, negative, subnormal, infinite, NaN
		return log2(x);
	uint64_t u = bits_d(x);
	int e = (int) (u >> 52) - 1023;
	double m = d_bits((u & 0xFFFFFFFFFFFFFull) | 0x3FF0000000000000ull);
	const double *c = &fastlog2_lut[((u >> 45) & 127) * 3];
	return e + c[0] + m * (c[1] + c[2] * m);
}

double fastexp2(double x)
{
	if (!(x >= -1022. && x < 1024.))
		return exp2(x);
	double n = floor(x), f = x - n;
	// 1 + f may round up to 2 (and f itself may be 1 for tiny negative x): the last segment
	uint64_t k = (bits_d(1. + f) - bits_d(1.)) >> 46;
	const double *c = &fastexp2_lut[(k < 63 ? k : 63) * 3];
	return (c[0] + f * (c[1] + c[2] * f)) * d_bits((uint64_t) ((int) n + 1023) << 52);
}

double fastpow(double x, double y)
{
	return fastexp2(y * fastlog2(x));
}

double fastsqrt(double x)
{
	if (!(x >= DBL_MIN && x <= DBL_MAX))
		return sqrt(x);
	uint64_t u = bits_d(x);
	int e = (int) (u >> 52) - 1023;
	double m = d_bits((u & 0xFFFFFFFFFFFFFull) | 0x3FF0000000000000ull);
	const double *c = &fastsqrt_lut[((u >> 45) & 127) * 3];
	double r = (c[0] + m * (c[1] + c[2] * m)) * d_bits((uint64_t) ((e >> 1) + 1023) << 52);
	if (e & 1)
		r *= 1. + 2. * 0.20710678118654757;	// sqrt(2)
	return r;
}

float fast_lsrgbf(float x)
{
	x = x < 1.f ? x : 1.f;	// NaN fails the test and becomes 1
	x = x > 0.f ? x : 0.f;
	uint32_t k = (bits_f(x + 0.0031308f) - 994913820u) >> 21;	// 994913820: bits of 0.0031308f
	const float *c = &fast_lsrgbf_lut[k * 3];
	return c[0] + x * (c[1] + c[2] * x);
}

float fastgaussianf_d0(float x)
{
	float a = fabsf(x);
	if (!(a <= 3.f))
		return 0.f;
	return fastgaussianf_d0_lut[bits_f(a + 32768.f) & 0x7FFFFF];
}

float fastgaussianf_d1(float x)
{
	float a = fabsf(x);
	if (!(a <= 4.f))
		return 0.f;
	uint32_t i = bits_f(65536.f + a) & 0x7FFFFE;
	return fastgauss_lut[i] + a * fastgauss_lut[i + 1];
}

float fasterfrf_d0(float x)
{
	if (x > 3.f)
		return 1.f;
	if (!(x >= -3.f))
		return 0.f;
	return fasterfrf_d0_lut[bits_f(x + 65539.f) & 0x7FFFFF];
}

float fasterfrf_d1(float x)
{
	if (x > 4.f)
		return 1.f;
	if (!(x >= -4.f))
		return 0.f;
	uint32_t i = bits_f(131076.f + x) & 0x7FFFFE;
	return fasterfr_lut[i] + x * fasterfr_lut[i + 1];
}

double fastatan2(double y, double x)
{
	if (std::isnan(x) || std::isnan(y))
		return NAN;
	// Arguments beyond the int32 range are scaled down together, keeping their
	// ratio, instead of being clipped to a wrong angle
	double m = fmax(fabs(x), fabs(y));
	if (m > 1073741824.) {
		if (std::isinf(m)) {
			x = std::isinf(x) ? copysign(1., x) : 0.;
			y = std::isinf(y) ? copysign(1., y) : 0.;
			m = 1.;
		}
		double s = 1073741824. / m;
		x *= s;
		y *= s;
	}
	int32_t yi = (int32_t) (y >= 0. ? y + 0.5 : y - 0.5), xi = (int32_t) (x >= 0. ? x + 0.5 : x - 0.5);
	return fpatan2_d2(yi, xi) * 1.4629180792671596e-9;
}

double fastexp_limited(double x)
{
	static std::atomic<int> warned(0);
	if (x > 0.) {
		if (warned.exchange(1) == 0)
			wrfprintf(stderr, "fastexp_limited() doesn't take positive values\n");
		return NAN;
	}
	if (!(x > -13.))
		return 0.;
	double t = -x;
	// 2 + t may round up to 15 just above x = -13: the last segment
	uint64_t k = (bits_d(2. - x) - bits_d(2.)) >> 49;
	const double *c = &fastexp_limited_lut[(k < 22 ? k : 22) * 3];
	return c[0] + c[1] * t + c[2] * t * t;
}

// fastshort_erf's fitted table, one per thread
static thread_local double *lut = NULL;
static thread_local double cached_w = -1.;
static thread_local double index_mul = 0.;
static thread_local int degree = 3, lut_count = 0;
static thread_local double short_erf_fit_w = 0.;

double short_erf_fit_func(double x)
{
	return short_erf(x, short_erf_fit_w);
}

// Segments of 1/g, at least 48 for widths between 0.001 and 1.5, table under
// 3501 bytes. The degree stops at 6, the largest that polynomial_from_lut takes;
// beyond that the segments keep widening once the count passes 4096. Widths of
// 0.001 and less get 48 segments of w/48: halving from 1/32 would stop at one
// segment, whose cubic misses the step by almost 1%.
static void fastshort_erf_refit(double w)
{
	cached_w = w;
	short_erf_fit_w = w;
	degree = 3;
	double g = w <= 0.001 ? w / 48. : 1. / 32., nd;
	for (;;) {
		nd = ceil(w / g);
		if ((degree + 1) * nd * 8. >= 3501.) {
			if (degree < 6)
				degree++;
			else if (nd <= 4096.)
				break;
			g *= 2.;
			continue;
		}
		if (w >= 1.5 || w <= 0.001 || nd >= 48.)
			break;
		g *= 0.5;
	}
	int n = (int) nd;
	index_mul = 1. / g;
	free(lut);
	lut = (double *) wrcalloc(n * (degree + 1), sizeof(double));
	lut_count = n;
	for (int i = 0; i < n; i++)
		polynomial_fit_on_function_by_dct_count(short_erf_fit_func, &lut[i * (degree + 1)], degree, degree + 4,
			fastcos_tr_d5, g * i, fmin(g * (i + 1), w));
}

double fastshort_erf(double x, double w)
{
	if (!(w > 0. && w <= DBL_MAX))	// no table for these: the exact step
		return short_erf(x, w);
	double a = fabs(x);
	if (!(a < w))
		return std::isnan(a) ? NAN : copysign(1., x);
	if (w != cached_w)
		fastshort_erf_refit(w);
	int i = (int) (index_mul * a);
	if (i >= lut_count)	// a just below w may round up to the next segment
		i = lut_count - 1;
	return copysign(polynomial_from_lut(lut, i, degree, a), x);
}
