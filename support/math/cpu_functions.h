// cpu_functions.h: the processor's approximate reciprocal and reciprocal square root
// (about 12 correct bits), alone or refined by a Newton or Halley step (each step
// roughly doubles the correct bits). The estimates differ between processor makers
// in their last bits: never rely on exact results.
// The double forms take their estimate from the float instruction; for x outside the
// range of normal floats (where that estimate is 0 or infinite) they return the exact
// sqrt(x) or 1/sqrt(x) instead. sse_sqrtf_raw and sse_sqrt_halley give 0 for 0.
#pragma once
#include <cmath>
#if defined(__x86_64__) || defined(__i386__)
#include <xmmintrin.h>
#endif

static inline float sse_rcpf_raw(float x)
{
#if defined(__x86_64__) || defined(__i386__)
	return _mm_cvtss_f32(_mm_rcp_ss(_mm_set_ss(x)));
#else
	return 1.f / x;
#endif
}

static inline float sse_rsqrtf_raw(float x)
{
#if defined(__x86_64__) || defined(__i386__)
	return _mm_cvtss_f32(_mm_rsqrt_ss(_mm_set_ss(x)));
#else
	return 1.f / sqrtf(x);
#endif
}

static inline float sse_rcpf_newton1(float x)
{
	// r * (2 - r * x), the same step as r + r - r*r*x, whose r*r overflows or
	// underflows for abs(x) beyond about 1e19 or below 1e-19
	float r = sse_rcpf_raw(x);
	return r * (2.f - r * x);
}

static inline float sse_rsqrtf_newton1(float x)
{
	float r = sse_rsqrtf_raw(x);
	return r * -0.5f * ((x * r) * r - 3.f);	// x * r first: r * r would leave the float range near its ends
}

static inline float sse_sqrtf_raw(float x)
{
	if (fabsf(x) < 1.1754943508222875e-38f)	// the estimate of 0 is infinite
		return 0.f;
	float r = sse_rsqrtf_raw(x);
	float y = x * r;
	return -0.5f * y * (y * r - 3.f);
}

// 1 when x is a positive normal float, where the float estimate means something
static inline int in_float_estimate_range(double x) { return x >= 1.1754943508222875e-38 && x <= 3.4028234663852886e38; }

static inline double sse_rsqrt_newton1(double x)
{
	if (!in_float_estimate_range(x))
		return 1. / sqrt(x);
	double r = sse_rsqrtf_raw((float) x);
	return r * -0.5000000247 * (r * r * x - 3.);
}

static inline double sse_rsqrt_newton2(double x)
{
	if (!in_float_estimate_range(x))
		return 1. / sqrt(x);
	double r = sse_rsqrtf_raw((float) x);
	r = r * -0.5000000247 * (r * r * x - 3.);
	return r * -0.5000000000000009 * (r * r * x - 3.);
}

static inline double sse_sqrt_halley(double x)
{
	if (!in_float_estimate_range(x))
		return sqrt(x);
	double a = x * (double) sse_rsqrtf_raw((float) x);
	return a + 2. * a * (x - a * a) / (3. * a * a + x);
}
