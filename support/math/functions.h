// functions.h: the small scalar functions used everywhere: squares, absolute
// values, turn-based trigonometry, the erf family, clamps and wraps, integer
// rounding helpers, primes, bit lengths and piecewise-linear point arrays.
// Everything is a pure function of its arguments: no state, no messages.
// Angles of the _tr functions are in turns (1 turn = 2 pi radians).
// A point array is an xy_t array sorted by ascending x, read as a
// piecewise-linear function of x.
#pragma once
#include <cstddef>
#include "support/general/int_types.h"
#include "support/general/xyz.h"

// Elementary functions
static inline double sq(double x) { return x * x; }
static inline float sqf(float x) { return x * x; }
double fast_abs(double x);		// x with its sign bit cleared (so -0 and -NaN lose their sign too)
float fast_absf(float x);
double cos_tr(double turns);
double sin_tr(double turns);
double gaussian(double x);		// exp(-x*x)
double erfr(double x);			// 0.5 + 0.5*erf(x): a ramp from 0 to 1
double integral_of_erfr(double x);	// the antiderivative of erfr
double erfinv(double x);		// inverse of erf; NaN when x*x >= 1
double gamma_dist(double x, double k, double rate);	// gamma probability density of shape k and rate rate
double mix(double a, double b, double t);	// a + (b - a)*t

// Ranges and rounding
double rangelimit(double x, double min, double max);	// a NaN x gives min; with min > max gives max
float rangelimitf(float x, float min, float max);
int rangelimit_i32(int x, int min, int max);
double rangewrap(double x, double min, double max);	// x moved by whole periods into [min, max]; NaN for a non-finite x or max <= min
int ceil_rshift(int x, int sh);		// x >> sh rounded up (sh 0 to 31)
int idiv_ceil(int a, int b);		// ceiling of a/b for b > 0; 0 for b = 0
int modulo_euclidian(int a, int b);	// a mod b in [0, abs(b)); 0 for b = 0
double normalised_notation_split(double x, double *mantissa);	// decimal exponent of x; *mantissa gets x / 10^exponent
double fabs_min(double a, double b);	// the one of smaller magnitude, 0 when their signs differ
double fabs_max(double a, double b);	// the one of larger magnitude (b on a tie)

// Integers and primes
int is_prime(int n);
int next_prime(int n);			// smallest prime >= n; 0 when there is none in the int range
int find_largest_prime_factor(int n);	// 2 for n < 2
int log2_ffo64(uint64 x);		// bit length of x: index of the highest set bit plus 1, 0 for 0

// Sorted point arrays
int find_closest_entry_double(double *v, int n, double x);	// index of the nearest value, first on a tie; -1 for n <= 0
double get_interpolated_xy_array_value(xy_t *a, size_t n, double x);	// linear, constant beyond the ends; NaN for no points
double get_interpolated_xy_array_value_nan(xy_t *a, size_t n, double x);	// NaN unless a[0].x < x < a[n-1].x
size_t get_latest_xy_array_index(xy_t *a, size_t n, double x);	// last point with point.x <= x (0 before the first)
double get_latest_xy_array_value(xy_t *a, size_t n, double x);	// that point's y
