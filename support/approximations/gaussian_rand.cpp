// gaussian_rand.cpp: see the header.
#include "support/approximations/gaussian_rand.h"
#include "support/approximations/fast_float.h"
#include "support/math/rand.h"

#include <cmath>

// Takes count consecutive counter values; relaxed, since only distinctness matters
static inline uint32 take_counter(uint32 count)
{
	return rand_xsm32_state.fetch_add(count, std::memory_order_relaxed);
}

// One polar-method success: u, v in [-1, 1] with 0 < s = u^2 + v^2 < 1
static double polar_attempts(double *u, double *v)
{
	double s;
	do {
		uint32 c = take_counter(2);
		*u = rand_xsm32(c + 1) * 4.656612874161595e-10 - 1.;	// 2/(2^32 - 1)
		*v = rand_xsm32(c) * 4.656612874161595e-10 - 1.;
		s = *u * *u + *v * *v;
	} while (!(s < 1. && s > 0.));	// s = 0 would give 0/0
	return sqrt(-1.3862943611198906 * fastlog2(s) / s);	// -2 ln 2: sqrt(-2 ln(s) / s)
}

double gaussian_rand()
{
	double u, v, f = polar_attempts(&u, &v);
	return v * f;
}

xy_t gaussian_rand_xy()
{
	double u, v, f = polar_attempts(&u, &v);
	return xy(v * f, u * f);
}

// Inverse of erf(x) ~ sign(x) sqrt(1 - exp(-4 x^2 / pi)) applied to a uniform u
static double approx_from_hash(uint32 h)
{
	// these two constants keep u strictly inside (-1, 1), so 1 - u^2 is never 0
	double u = h * 4.656612874e-10 - 0.9999999999652978;
	double w = 1. - u * u;
	double r = sqrt(-0.6931471805599453 * fastlog2(w)) * 0.8862269254;
	return copysign(r, u);
}

double gaussian_rand_approx()
{
	return approx_from_hash(rand_xsm32(take_counter(1)));
}

double gaussian_rand_approx_pos(uint32 pos)
{
	return approx_from_hash(rand_xsm32(pos));
}

xy_t gaussian_rand_approx_xy()
{
	double x = gaussian_rand_approx();
	return xy(x, gaussian_rand_approx());
}
