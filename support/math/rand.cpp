// rand.cpp: see the header.
#include "support/math/rand.h"

#include <cmath>

std::atomic<uint32> rand_xsm32_state(1);

uint32 rand_xsm32(uint32 x)
{
	x ^= x >> 16;
	x *= 569420461u;	// 0x21f0aaad
	x ^= x >> 15;
	x *= 1935289751u;	// 0x735a2d97
	x ^= x >> 15;
	return x;
}

// Takes count consecutive counter values; relaxed, since only distinctness matters
static inline uint32 take_counter(uint32 count)
{
	return rand_xsm32_state.fetch_add(count, std::memory_order_relaxed);
}

uint32 rand32()
{
	return rand_xsm32(take_counter(1));
}

double randrange(double min, double max)
{
	if (!(max - min > 0.))
		return 0.;
	return min + (max - min) * rand32() * 2.3283064370807974e-10;	// 1/(2^32 - 1): both ends reachable
}
