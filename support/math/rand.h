// rand.h: counter-based pseudo-random numbers.
// A global 32-bit counter is passed through an integer hash (rand_xsm32); each
// uniform draw uses one counter value. The hash alone gives position-dependent
// noise without state: rand_xsm32(seed + index). The gaussian deviates drawn from
// the same counter are approximations/gaussian_rand.h.
// The counter is atomic: threads drawing at once get distinct values, and one
// thread alone sees the same sequence from process start. Not for cryptography.
#pragma once
#include <atomic>
#include "support/general/int_types.h"
#include "support/general/xyz.h"

extern std::atomic<uint32> rand_xsm32_state;	// next counter value, 1 at start

uint32 rand_xsm32(uint32 x);	// the hash, a pure function
uint32 rand32();	// hash of the counter, which then grows by 1
double randrange(double min, double max);	// uniform in [min, max]; 0 without drawing when max - min is not positive
