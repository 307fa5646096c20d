// engine_helpers.h: the spectral engine's shared settings, transform sizes and
// noise source.
// Frequencies handed to the engine are in Hz divided by the sample rate the
// caller passes in (so Nyquist is 0.5). Transform sizes have prime factors 2, 3
// and 5 only, which are the sizes the FFT (app/fftf.h) runs fastest on.
#pragma once
#include <cmath>
#include <cstdint>

// Single-precision pi of every engine window
inline constexpr float PI = 3.1415927f;

// Transform sizes
int smallprimes(int n);		// n with every factor 2, 3 and 5 divided out (2s first, then 3s, then 5s); 1 when n has no other
int largeprimes(int n);		// the same operation under its other name
int nextsprime(int n);		// next_fast_fft_size(n): the next size of the fast table
int nextlprime(int n);		// smallest m >= n with prime factors 2, 3 and 5 only; 0 for n <= 0 or past the int range

// Noise: three draws of wrrand (15 bits each), so not for use by two threads at once
uint32_t rand_u32();		// (first << 30) | (second << 15) | third, the top bits of first falling off
float dblrand();		// rand_u32() * 2^-31 - 1, uniform over -1..1 (1 itself can occur by rounding)

// round() of the engine: to the nearest integer, ties to even
inline double round_even(double x)
{
	return nearbyint(x);
}

// A bin index from a position in bins, clamped to -limit..limit so that far-off
// positions of edge rows stay in range as ints (NaN gives -limit)
inline int bin_of(double pos, int limit)
{
	double b = round_even(pos);
	if (!(b >= -limit))
		return -limit;
	if (b > limit)
		return limit;
	return (int) b;
}

// The imaginary part of bin q of a half-complex spectrum of size n (app/fftf.h):
// bin 0 and the Nyquist bin of an even size have none
inline float hc_im(const float *buf, int n, int q)
{
	if (q <= 0 || 2 * q >= n)
		return 0.f;
	return buf[n - q];
}
