#include "support/math/functions.h"
#include "support/memory/comparison.h"
#include <cmath>
#include <cstring>
#include <climits>

double fast_abs(double x)
{
	uint64 u;
	memcpy(&u, &x, sizeof u);
	u &= ~(1ULL << 63);
	memcpy(&x, &u, sizeof u);
	return x;
}

float fast_absf(float x)
{
	uint32 u;
	memcpy(&u, &x, sizeof u);
	u &= ~(1U << 31);
	memcpy(&x, &u, sizeof u);
	return x;
}

double cos_tr(double turns) { return cos(2. * M_PI * turns); }
double sin_tr(double turns) { return sin(2. * M_PI * turns); }
double gaussian(double x) { return exp(-x * x); }
double erfr(double x) { return 0.5 + 0.5 * erf(x); }

double integral_of_erfr(double x)
{
	return 0.5 * (x * erf(x) + x + exp(-x * x) * 0.5641895835477563);	// 1/sqrt(pi)
}

// Horner's rule, coefficients from the highest power down
static double horner(const double *c, int count, double x)
{
	double r = c[0];
	for (int i = 1; i < count; i++)
		r = r * x + c[i];
	return r;
}

double erfinv(double x)
{
	static const double p0[] = {6.561773e-6, 6.49954821e-5, -0.0002946924, -0.010456586618, 0.886226931376};
	static const double p1[] = {0.001253835889, -0.013610475845, 0.0520867309993, -0.06216894298, 0.93259984945, -0.013894847};
	static const double p2[] = {-0.0001917937307, 0.00398741467763, -0.0340370215025, 0.149647086143, 0.6708154531, 0.11615653104};
	static const double p3[] = {-0.0002530447, 0.0037429335, 0.991862495, -0.1713605};

	if (!(x * x < 1.))	// NaN included
		return NAN;

	double L = log(1. - x * x), b = sqrt(-L), r;
	if (b <= 1.62)
		r = b * horner(p0, 5, L);
	else if (b <= 2.47)
		r = horner(p1, 6, b);
	else if (b <= 4.18)
		r = horner(p2, 6, b);
	else
		r = horner(p3, 4, b);

	r = copysign(r, x);
	return r + (x - erf(r)) * 0.8862269254527579 / exp(-r * r);	// one Newton step, sqrt(pi)/2
}

double gamma_dist(double x, double k, double rate)
{
	return pow(rate, k) * pow(x, k - 1.) * exp(-x * rate) / tgamma(k);
}

double mix(double a, double b, double t) { return a + (b - a) * t; }

double rangelimit(double x, double min, double max)
{
	if (!(x >= min))	// a NaN x too
		x = min;
	if (x > max)
		x = max;
	return x;
}

float rangelimitf(float x, float min, float max)
{
	if (!(x >= min))
		x = min;
	if (x > max)
		x = max;
	return x;
}

int rangelimit_i32(int x, int min, int max)
{
	if (x < min)
		x = min;
	if (x > max)
		x = max;
	return x;
}

// Wrapping by repeated addition never ends for an infinite x and takes forever for
// a huge one, and typed numbers reach this, so the periods are removed with fmod,
// which is exact. The two sides keep the ends the loops would give: coming from
// below lands in [min, max), coming from above in (min, max].
double rangewrap(double x, double min, double max)
{
	if (std::isnan(x))
		return x;
	if (!std::isfinite(x) || !(max > min) || !std::isfinite(min) || !std::isfinite(max))
		return NAN;
	if (x >= min && x <= max)
		return x;

	double p = max - min, r;
	if (!std::isfinite(p))	// min and max of opposite signs near the limits: every finite x is inside
		return x;

	if (x < min)
	{
		double d = min - x;
		r = std::isfinite(d) ? fmod(d, p) : fmod(fmod(min, p) - fmod(x, p) + 2. * p, p);
		x = r == 0. ? min : max - r;
	}
	else
	{
		double d = x - min;
		r = std::isfinite(d) ? fmod(d, p) : fmod(fmod(x, p) - fmod(min, p) + 2. * p, p);
		x = r == 0. ? max : min + r;
	}
	return rangelimit(x, min, max);	// min + r can round past an end
}

int ceil_rshift(int x, int sh)
{
	int r = x >> sh;
	if (x & ((1U << sh) - 1U))
		r++;
	return r;
}

int idiv_ceil(int a, int b)
{
	// Division by 0 traps, and INT_MIN / -1 too (its quotient doesn't fit):
	// 0 for the one, the largest int for the other
	if (b == 0)
		return 0;
	if (b == -1)
		return a == INT_MIN ? INT_MAX : -a;
	int q = a / b;
	if ((int64) b * q < a)
		q++;
	return q;
}

int modulo_euclidian(int a, int b)
{
	if (b == 0 || b == -1)	// % by 0 traps, and INT_MIN % -1 too
		return 0;
	int r = a % b;
	if (r < 0)
		r += b < 0 ? -b : b;
	return r;
}

double normalised_notation_split(double x, double *mantissa)
{
	double e = floor(log10(fabs(x)));
	if (mantissa)
		*mantissa = copysign(fabs(x) * exp2(e * -3.321928094887362), x);
	return e;
}

static int sign3(double v) { return (v > 0.) - (v < 0.); }

double fabs_min(double a, double b)
{
	if (sign3(a) != sign3(b))
		return 0.;
	return fabs(a) < fabs(b) ? a : b;
}

double fabs_max(double a, double b)
{
	return fabs(a) > fabs(b) ? a : b;
}

int is_prime(int n)
{
	if (n <= 3)
		return n >= 2;
	if (n % 2 == 0 || n % 3 == 0)
		return 0;
	// The divisor is squared in 64 bits: near INT_MAX its square overflows an int
	for (int64 d = 5; d * d <= n; d += 6)
		if (n % d == 0 || n % (d + 2) == 0)
			return 0;
	return 1;
}

int next_prime(int n)
{
	if (n <= 2)
		return 2;
	for (int64 i = n; i <= INT_MAX; i++)
		if (is_prime((int) i))
			return (int) i;
	return 0;
}

int find_largest_prime_factor(int n)
{
	if (n < 2)
		return 2;
	int d = 2;
	while (n > 1)
	{
		if (n % d == 0)
			n /= d;
		else if ((int64) d * d > n)	// what is left is prime: the same answer as counting up to it, without the wait
			return n;
		else
			d++;
	}
	return d;
}

// The bit length comes from the processor's count of leading zeros, not from
// looking up ffo_lut 11 bits at a time: that table belongs to the fixed-point
// approximations, a floor above this room, and a copy here would hold its
// 2048 bytes twice; one lzcnt/bsr (x86-64) or clz (arm64) gives the same
// values with no comparison chain and no table read
int log2_ffo64(uint64 x)
{
	return x ? 64 - __builtin_clzll(x) : 0;	// clz of 0 is undefined
}

int find_closest_entry_double(double *v, int n, double x)
{
	if (v == NULL || n <= 0)
		return -1;
	int best = 0;
	double best_d = fabs(x - v[0]);
	for (int i = 1; i < n; i++)
	{
		double d = fabs(x - v[i]);
		if (d < best_d)
		{
			best_d = d;
			best = i;
		}
	}
	return best;
}

double get_interpolated_xy_array_value(xy_t *a, size_t n, double x)
{
	if (a == NULL || n == 0)
		return NAN;
	if (!(x > a[0].x))	// a NaN x too
		return a[0].y;
	if (x >= a[n-1].x)
		return a[n-1].y;

	// Binary search in power-of-two steps for the last point at or before x
	size_t i = 0, upper = n - 1;
	size_t step = ((size_t) 1 << log2_ffo64(n)) >> 1;
	for (;;)
	{
		size_t probe = i + step < upper ? i + step : upper;
		if (a[probe].x <= x)
			i = probe;
		else
			upper = probe;
		if (step < 2)
			break;
		step >>= 1;
	}
	if (i == 0)
		i = 1;

	for (; i < n; i++)
		if (x < a[i].x)
		{
			xy_t q = a[i-1], p = a[i];
			return q.y + (p.y - q.y) * (x - q.x) / (p.x - q.x);
		}
	return a[n-1].y;
}

double get_interpolated_xy_array_value_nan(xy_t *a, size_t n, double x)
{
	if (a == NULL || n == 0 || !(a[0].x < x && x < a[n-1].x))
		return NAN;
	return get_interpolated_xy_array_value(a, n, x);
}

static int cmp_key_to_point_x(const void *key, const void *elem)
{
	double k = *(const double *) key, v = ((const xy_t *) elem)->x;
	return (k > v) - (k < v);
}

size_t get_latest_xy_array_index(xy_t *a, size_t n, double x)
{
	return array_find_index_by_cmp(&x, a, n, sizeof(xy_t), cmp_key_to_point_x);
}

double get_latest_xy_array_value(xy_t *a, size_t n, double x)
{
	if (a == NULL || n == 0)
		return NAN;
	return a[get_latest_xy_array_index(a, n, x)].y;
}
