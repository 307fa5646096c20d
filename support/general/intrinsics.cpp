// intrinsics.cpp: processor features from CPUID and XGETBV.
#include "support/general/intrinsics.h"
#include <cstring>
#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

void ks_cpuid(int regs[4], int leaf)
{
	memset(regs, 0, 4 * sizeof(int));
#if defined(__x86_64__) || defined(__i386__)
	unsigned a, b, c, d;
	if ((unsigned) leaf > (unsigned) __get_cpuid_max(leaf & 0x80000000u, NULL))	// an unsupported leaf reads garbage
		return;
	__cpuid_count(leaf, 0, a, b, c, d);
	regs[0] = (int) a;
	regs[1] = (int) b;
	regs[2] = (int) c;
	regs[3] = (int) d;
#else
	(void) leaf;
#endif
}

static int info1[4], info7[4];
static int cpuinfo_init = 0;

uint64 ks_xgetbv(int index)
{
#if defined(__x86_64__) || defined(__i386__)
	int r[4];
	ks_cpuid(r, 1);
	if (((r[2] >> 27) & 1) == 0)	// without OSXSAVE the instruction faults
		return 0;
	uint32 eax, edx;
	__asm__ volatile("xgetbv" : "=a"(eax), "=d"(edx) : "c"(index));
	return ((uint64) edx << 32) | eax;
#else
	(void) index;
	return 0;
#endif
}

static int bit(int reg, int n) { return ((unsigned) reg >> n) & 1; }

int check_cpuinfo(cpu_feature_code_t feature)
{
	if (cpuinfo_init == 0) {
		ks_cpuid(info1, 1);
		ks_cpuid(info7, 7);	// zeros when the maximum leaf is below 7
		cpuinfo_init = 1;
	}

	switch (feature) {
	case CPU_HAS_SSE2: return bit(info1[3], 26);
	case CPU_HAS_SSE3: return bit(info1[2], 0);
	case CPU_HAS_SSSE3: return bit(info1[2], 9);
	case CPU_HAS_SSE41: return bit(info1[2], 19);
	case CPU_HAS_SSE42: return bit(info1[2], 20);
	case CPU_HAS_FMA: return bit(info1[2], 12);
	case CPU_HAS_F16C: return bit(info1[2], 29);
	case CPU_HAS_BMI1: return bit(info7[1], 3);
	case CPU_HAS_BMI2: return bit(info7[1], 8);
	case CPU_HAS_AVX:
		// XSAVE in use by the system and AVX present, and the system saves the SSE and AVX state
		return bit(info1[2], 27) && bit(info1[2], 28) && (ks_xgetbv(0) & 6) == 6;
	case CPU_HAS_AVX2: return check_cpuinfo(CPU_HAS_AVX) && bit(info7[1], 5);
	case CPU_HAS_AVX512F: return bit(info7[1], 16);
	case CPU_HAS_AVX512PF: return bit(info7[1], 26);
	case CPU_HAS_AVX512ER: return bit(info7[1], 27);
	case CPU_HAS_AVX512CD: return bit(info7[1], 28);
	default: return 0;
	}
}
