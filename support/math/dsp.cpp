// dsp.cpp: see the header.
#include "support/math/dsp.h"
#include "support/math/cpu_functions.h"

#include <cmath>
#include <cstdint>
#include <climits>

// Sizes whose FFTs measured fast; a selection of the 5-smooth numbers, not all of them
static const int32_t fast_fft_sizes[] = {
	60, 64, 72, 75, 80, 100, 120, 125, 128, 135, 144, 150,
	160, 180, 200, 225, 240, 256, 300, 320, 375, 400, 405, 432,
	500, 512, 540, 576, 625, 640, 648, 720, 768, 800, 810, 864,
	900, 960, 1000, 1080, 1152, 1200, 1280, 1296, 1350, 1440, 1500, 1600,
	1620, 1728, 1800, 1920, 2000, 2025, 2160, 2304, 2400, 2560, 2700, 2880,
	3000, 3200, 3375, 3600, 3840, 4000, 4050, 4320, 4500, 4800, 5120, 5184,
	5400, 5625, 6000, 6400, 6480, 6912, 7200, 7500, 8000, 8100, 8640, 8748,
	9000, 9375, 9600, 10000, 10368, 10800, 10935, 11520, 12500, 12960, 13500, 13824,
	14400, 14580, 15000, 15625, 16000, 16200, 17280, 18000, 19200, 19440, 20000, 20736,
	21600, 23040, 24000, 24300, 25920, 27000, 28800, 30000, 30375, 32000, 32400, 34560,
	36000, 38400, 40000, 40500, 43200, 45000, 46080, 48000, 50000, 50625, 51840, 54000,
	57600, 60000, 62500, 64000, 67500, 72000, 72900, 75000, 80000, 84375, 90000, 96000,
	97200, 100000, 103680, 104976, 112500, 120000, 125000, 129600, 131220, 140625, 150000, 160000,
	162000, 164025, 174960, 187500, 200000, 202500, 207360, 216000, 218700, 234375, 250000, 259200,
	270000, 273375, 291600, 312500, 324000, 337500, 345600, 360000, 364500, 390625, 405000, 421875,
	432000, 450000, 455625, 486000, 518400, 540000, 562500, 576000, 607500, 648000, 675000, 703125,
	720000, 759375, 781250, 800000, 810000, 843750, 864000, 900000, 937500, 1000000, 1012500, 1080000,
	1125000, 1171875, 1200000, 1250000, 1265625, 1280000, 1350000, 1406250, 1440000, 1500000, 1562500, 1600000,
	1687500, 1875000, 2000000, 2109375, 2250000, 2343750, 2400000, 2500000, 2531250, 2812500, 3125000, 3200000,
	3515625, 3750000, 3906250, 4000000, 4100625, 4687500, 5000000, 5062500, 5184000, 5400000, 5467500, 5859375,
	6250000, 6328125, 6480000, 6561000, 6635520,
};

static const int smooth_factors[] = {2, 3, 5};

// The largest 5-smooth int; past it no 5-smooth size fits in an int
#define LARGEST_SMOOTH_INT 2125764000

int is_composite(int n)
{
	if (n <= 0)	// dividing 0 by 2 would never end
		return 0;
	for (int f : smooth_factors)
		while (n % f == 0)
			n /= f;
	return n;
}

int next_composite(int n)
{
	if (n <= 1)
		return 1;
	if (n > LARGEST_SMOOTH_INT)
		return n;
	while (is_composite(n) != 1)
		n++;
	return n;
}

int next_fast_fft_size(int n)
{
	for (int32_t s : fast_fft_sizes)
		if (s >= n)
			return s;
	// Past the table. Beyond the largest 5-smooth int, n itself: a size below n
	// would make the caller's buffers too short, and FFTW takes any size.
	return next_composite(n);
}

xyi_t calc_2D_fast_convolution_dim(xyi_t a, xyi_t b)
{
	return xyi(next_fast_fft_size(a.x + b.x - 1), next_fast_fft_size(a.y + b.y - 1));
}

double array_sum(double *v, size_t n)
{
	double s = 0.;
	for (size_t i = 0; i < n; i++)
		s += v[i];
	return s;
}

float array_sumf(float *v, size_t n)
{
	float s = 0.f;
	for (size_t i = 0; i < n; i++)
		s += v[i];
	return s;
}

double array_sum_sq(double *v, size_t n)
{
	double s = 0.;
	for (size_t i = 0; i < n; i++)
		s += v[i] * v[i];
	return s;
}

// Sixteen running sums, one per lane of a vector register or two: one sum
// would wait on each addition in turn (about four cycles a value), and its
// rounding error grows with n where sixteen sums' grows with n / 16.
float array_sum_sqf(float *v, size_t n)
{
	enum { LANES = 16 };
	float lane[LANES] = {};
	size_t i = 0;
	for (; i + LANES <= n; i += LANES)
		for (int k = 0; k < LANES; k++)
			lane[k] += v[i + k] * v[i + k];
	float s = 0.f;
	for (; i < n; i++)
		s += v[i] * v[i];
	for (int k = 0; k < LANES; k++)
		s += lane[k];
	return s;
}

double root_mean_square(double *v, size_t n)
{
	return sqrt(array_sum_sq(v, n) / n);
}

float root_mean_squaref(float *v, size_t n)
{
	return sse_sqrtf_raw(array_sum_sqf(v, n) / n);
}

float root_mean_squaref_chan(float *v, size_t n, int chan, int chan_count)
{
	float s = 0.f;
	for (size_t i = chan; i < n * chan_count; i += chan_count)
		s += v[i] * v[i];
	return sse_sqrtf_raw(s / n);
}

double db_to_vol(double db)
{
	return exp2(db * 0.16609640474436813);
}

double vol_to_db(double v)
{
	return 20. * log10(v);
}

double sinc(double x, double f)
{
	double t = 2. * M_PI * x * f;
	if (t == 0.)	// x = 0 or f = 0: the limit, not 0/0
		return 1.;
	return sin(t) / t;
}

double blackman(double x, double w)
{
	double a = fabs(x / w);
	if (a >= 1.)
		return 0.;
	return 0.42 + 0.5 * cos(M_PI * a) + 0.08 * cos(2. * M_PI * a);
}

double short_gaussian_window(double x, double w, double s)
{
	double a = fabs(x / w);
	if (a >= 1.)
		return 0.;
	double d = s * M_SQRT1_2;
	if (d < 1e-4)
		return (1. - a * a) * (1. - a * a);
	// (exp(-(ad)^2) - g) / (1 - g) with g = exp(-d^2), through expm1 so that
	// narrow gaussians do not lose their digits to the subtraction
	double em = -expm1(-d * d);
	double v = (expm1(-(a * d) * (a * d)) + em) / em;
	return v * v;
}

// Gauss-Legendre nodes and weights on [0, 1], computed once by Newton's method
static const int GL_N = 12;
struct gauss_legendre_t { double x[GL_N], w[GL_N]; };

static gauss_legendre_t make_gauss_legendre(void)
{
	gauss_legendre_t g;
	for (int i = 0; i < GL_N; i++) {
		double z = cos(M_PI * (i + 0.75) / (GL_N + 0.5)), dp = 1.;
		for (int it = 0; it < 100; it++) {
			double p0 = 1., p1 = 0.;
			for (int k = 1; k <= GL_N; k++) {
				double p2 = p1;
				p1 = p0;
				p0 = ((2. * k - 1.) * z * p1 - (k - 1.) * p2) / k;
			}
			dp = GL_N * (z * p0 - p1) / (z * z - 1.);
			double dz = p0 / dp;
			z -= dz;
			if (fabs(dz) < 1e-17)
				break;
		}
		g.x[i] = 0.5 * (1. - z);
		g.w[i] = 1. / ((1. - z * z) * dp * dp);	// 2/((1-z^2)p'^2), halved for [0, 1]
	}
	return g;
}

// The step is the integral of (1 - e^((w^2 - t^2)/2))^2, normalised. With t = w s
// and constant factors dropped that is the integral from 0 to u of
// expm1(w^2 (1 - s^2) / 2)^2 ds. For w <= 1 the integrand
// is a smooth, quickly converging series in s^2, which 12 nodes integrate to
// double precision, where the closed form in erf would cancel away its digits.
static double short_erf_integral_small(double u, double w)
{
	static const gauss_legendre_t gl = make_gauss_legendre();
	double h = 0.5 * w * w, sum = 0.;
	for (int i = 0; i < GL_N; i++) {
		double s = u * gl.x[i];
		double e = expm1(h * (1. - s * s));
		sum += gl.w[i] * e * e;
	}
	return u * sum;
}

// Closed form divided by e^(w^2), so that it stays finite for large w:
// 2 sqrt(2) a e^-w^2 + sqrt(2 pi) erf(a) - 4 sqrt(pi) e^(-w^2/2) erf(a / sqrt(2))
static double short_erf_closed(double a, double w)
{
	double e1 = exp(-w * w), e2 = exp(-0.5 * w * w);
	return 2.8284271247461903 * a * e1 + 2.5066282746310002 * erf(1.0000000000000002 * a)
		- 7.0898154036220636 * e2 * erf(0.7071067811865476 * a);
}

double short_erf(double x, double w)
{
	if (std::isnan(x) || std::isnan(w))
		return NAN;
	if (!(w > 0.))	// no width: a plain step
		return x > 0. ? 1. : x < 0. ? -1. : 0.;
	double a = fmin(fmax(x, -w), w);
	if (a == w)
		return 1.;
	if (a == -w)
		return -1.;
	if (w <= 1.)
		return short_erf_integral_small(a / w, w) / short_erf_integral_small(1., w);
	if (std::isinf(w))	// the limit of an infinitely wide step
		return erf(a);
	return short_erf_closed(a, w) / short_erf_closed(w, w);
}

double cumulative_squared_parabola(double x)
{
	x = fmin(fmax(x, -1.), 1.);
	double x2 = x * x;
	return x * (1.875 + x2 * (-1.25 + 0.375 * x2));
}

double cumulative_cubed_parabola(double x)
{
	x = fmin(fmax(x, -1.), 1.);
	double x2 = x * x;
	return x * (2.1875 + x2 * (-2.1875 + x2 * (1.3125 - 0.3125 * x2)));
}

double ramp_kernel(double x)
{
	if (x == 0.)
		return 0.25;
	double t = M_PI * x, h = 0.5 * t;
	double s = sin(h) / h;
	return 0.5 * sin(t) / t - 0.25 * s * s;
}

double ramp_kernel_discrete(int n)
{
	if (n == 0)
		return 0.25;
	if ((n & 1) == 0)
		return 0.;
	double t = M_PI * n;
	return -1. / (t * t);
}
