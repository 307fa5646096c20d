// gaussian_rand.h: gaussian pseudo-random deviates from the counter and hash of
// math/rand.h, their logarithms taken with fastlog2 (fast_float.h). Each
// polar-method attempt uses two counter values, each approximate deviate one;
// gaussian_rand_approx_pos is a pure function of its position, for noise
// without state. Threads may draw at once, as with rand32.
#pragma once
#include "support/general/int_types.h"
#include "support/general/xyz.h"

double gaussian_rand();	// standard normal deviate, polar method
xy_t gaussian_rand_xy();	// both deviates of one polar-method success
double gaussian_rand_approx();	// fast deviate of density exp(-x^2)/sqrt(pi) (variance 1/2) from one counter value
double gaussian_rand_approx_pos(uint32 pos);	// the same as a fixed function of pos; the counter is untouched
xy_t gaussian_rand_approx_xy();	// two successive gaussian_rand_approx values
