// fast_cos.cpp: see the header.
#include "support/approximations/fast_cos.h"
#include "support/approximations/approx_tables.h"
#include "support/approximations/simd.h"
#include "support/general/intrinsics.h"

#include <cmath>
#include <cstring>
#include <cstdint>

static inline uint64_t bits_d(double x) { uint64_t u; memcpy(&u, &x, 8); return u; }
static inline uint32_t bits_f(float x) { uint32_t u; memcpy(&u, &x, 4); return u; }

// Segment of f in units of 2^(shift - 52) of a turn, at most last. f + 2 may
// round up to 4 (and t - floor(t) may be exactly 1 for tiny negative t): those
// go to the last segment, whose polynomial covers f = 1. NaN goes there too.
static inline int seg_index(double f, int shift, int last)
{
	uint64_t k = (bits_d(f + 2.) - bits_d(2.)) >> shift;
	return k < (uint64_t) last ? (int) k : last;
}

double fastcos_tr_d2(double t)
{
	double f = t - floor(t);
	const double *c = &fastcos_tr_d2_lut[seg_index(f, 44, 127) * 3];
	return c[0] + f * (c[1] + c[2] * f);
}

double fastcos_tr_d3(double t)
{
	double f = t - floor(t);
	const double *c = &fastcos_tr_d3_lut[seg_index(f, 44, 127) * 4];
	return c[0] + f * (c[1] + f * (c[2] + c[3] * f));
}

double fastcos_tr_d4(double t)
{
	double f = t - floor(t);
	f = fmin(f, 1. - f);	// f > 0.5 becomes 1 - f, without a branch to mispredict
	const double *c = &fastcos_tr_d4_lut[seg_index(f, 44, 64) * 5];
	return c[0] + f * (c[1] + f * (c[2] + f * (c[3] + c[4] * f)));
}

// The quintic of fastcos_tr_d5 by fused multiply-adds, from the top coefficient;
// the processor's instruction where it has one, else the library's fma (same result)
__attribute__((target("fma"))) static double d5_poly_fma(const double *c, double f)
{
	return __builtin_fma(__builtin_fma(__builtin_fma(__builtin_fma(__builtin_fma(c[5], f, c[4]), f, c[3]), f, c[2]), f, c[1]), f, c[0]);
}

static double d5_poly_plain(const double *c, double f)
{
	return fma(fma(fma(fma(fma(c[5], f, c[4]), f, c[3]), f, c[2]), f, c[1]), f, c[0]);
}

double fastcos_tr_d5(double t)
{
	static const int has_fma = check_cpuinfo(CPU_HAS_FMA);
	double f = t - floor(t);
	f = fmin(f, 1. - f);
	double s = copysign(1., 0.25 - f);	// -1 when f > 0.25 (0.25 itself keeps +1)
	f = fmin(f, 0.5 - f);
	const double *c = &fastcos_tr_d5_lut[seg_index(f, 43, 64) * 6];
	double d = has_fma ? d5_poly_fma(c, f) : d5_poly_plain(c, f);
	return s * fabs(d);
}

float fastcosf_tr_d2(float t)
{
	float f = t - floorf(t);
	uint32_t k = (bits_f(f + 2.f) - bits_f(2.f)) >> 15;
	const float *c = &fastcosf_tr_d2_lut[(k < 127 ? k : 127) * 3];
	return c[0] + f * (c[1] + c[2] * f);
}

xy_t fastcos_tr_d3_xy(double tx, double ty)
{
	double in[2] = {tx, ty}, out[2];
	_mm_storeu_pd(out, _mm_fastcos_tr_d3(_mm_loadu_pd(in)));
	return xy(out[0], out[1]);
}

uint32 fastcos_get_param(double *t, double *sign, int symmetry)
{
	double f = *t - floor(*t);
	if (symmetry <= 2 && f > 0.5)
		f = 1. - f;
	if (symmetry == 1 && f > 0.25) {
		f = 0.5 - f;
		*sign = -1.;
	}
	*t = f;
	return (uint32) (bits_d(f + 2.) >> 32) & 0xFFFFF;
}

uint32 fastcosf_get_param(float *t)
{
	float f = *t - floorf(*t);
	*t = f;
	return bits_f(f + 2.f) & 0x7FFFFF;
}
