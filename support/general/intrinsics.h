// intrinsics.h: which SIMD instruction sets the processor offers, and three gathers
// emulated with plain loads.
// Choose a code path once per call site:
//	if (check_cpuinfo(CPU_HAS_SSE41)) fast_path(); else plain_path();
// and mark the fast function with __attribute__((target("sse4.1"))); the program is
// built for the baseline x86-64 processor. The features are read from CPUID on the
// first call, without a lock (concurrent first calls write the same values).
#pragma once
#include "support/general/int_types.h"
#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

typedef int cpu_feature_code_t;
enum {
	CPU_HAS_SSE2 = 0, CPU_HAS_SSE3, CPU_HAS_SSSE3, CPU_HAS_SSE41, CPU_HAS_SSE42, CPU_HAS_FMA, CPU_HAS_F16C,
	CPU_HAS_BMI1, CPU_HAS_BMI2, CPU_HAS_AVX, CPU_HAS_AVX2, CPU_HAS_AVX512F, CPU_HAS_AVX512PF, CPU_HAS_AVX512ER, CPU_HAS_AVX512CD,
};

int check_cpuinfo(cpu_feature_code_t feature);	// 1 when the processor (and, for AVX, the system) supports it; 0 for unknown codes
// CPUID for leaf with sub-leaf 0: EAX, EBX, ECX, EDX in regs[0..3]; zeros for a leaf above the
// processor's maximum. (Named ks_cpuid: GCC's <cpuid.h> already has a __cpuid macro.)
void ks_cpuid(int regs[4], int leaf);
uint64 ks_xgetbv(int index);	// extended control register (EDX:EAX); 0 when the system has not enabled XGETBV

#if defined(__x86_64__) || defined(__i386__)
// {base[idx[0]], ... base[idx[3]]} for four uint32 element indices
static inline __m128 _mm_i32sgather_ps(const float *base, __m128i idx)
{
	alignas(16) uint32 i[4];
	_mm_store_si128((__m128i *) i, idx);
	return _mm_setr_ps(base[i[0]], base[i[1]], base[i[2]], base[i[3]]);
}

// {base[idx[0]], base[idx[1]]}: the first two of four uint32 indices
static inline __m128d _mm_i32sgather_pd(const double *base, __m128i idx)
{
	alignas(16) uint32 i[4];
	_mm_store_si128((__m128i *) i, idx);
	return _mm_setr_pd(base[i[0]], base[i[1]]);
}

// {base[idx[0]], base[idx[1]]} for two uint64 indices
static inline __m128d _mm_i64sgather_pd(const double *base, __m128i idx)
{
	alignas(16) uint64 i[2];
	_mm_store_si128((__m128i *) i, idx);
	return _mm_setr_pd(base[i[0]], base[i[1]]);
}
#endif
