// ieee754.cpp: the fractional part with a rounding instruction when there is one.
#include "support/math/ieee754.h"
#include "support/general/intrinsics.h"
#if defined(__x86_64__)
#include <smmintrin.h>

__attribute__((target("sse4.1"))) static double frac_signed_sse41(double x)
{
	__m128d v = _mm_set_sd(x);
	return x - _mm_cvtsd_f64(_mm_round_sd(v, v, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC));
}
#endif

double get_fractional_part_signed(double x)
{
#if defined(__x86_64__)
	static int has_sse41 = -1;	// tested once; concurrent first calls store the same answer
	if (has_sse41 < 0)
		has_sse41 = check_cpuinfo(CPU_HAS_SSE41);
	if (has_sse41)
		return frac_signed_sse41(x);
#endif
	return x - trunc(x);
}
