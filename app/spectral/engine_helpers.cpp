// engine_helpers.cpp: transform sizes and the engine's noise source.
#include "app/spectral/engine_helpers.h"
#include "support/general/wrappers.h"
#include "support/math/dsp.h"
#include <climits>

int smallprimes(int n)
{
	if (n == 0)
		return 0;	// divisible by everything: stop here rather than loop
	while (n % 2 == 0)
		n /= 2;
	while (n % 3 == 0)
		n /= 3;
	while (n % 5 == 0)
		n /= 5;
	return n;
}

int largeprimes(int n)
{
	return smallprimes(n);
}

int nextsprime(int n)
{
	return next_fast_fft_size(n);
}

// The smallest 2^a 3^b 5^c >= n, found by walking the products rather than
// testing n, n+1, ... one by one (near 10^9 the gaps run into millions).
int nextlprime(int n)
{
	if (n <= 0)
		return 0;

	int64_t best = INT64_MAX;
	for (int64_t p5 = 1; ; p5 *= 5) {
		for (int64_t p35 = p5; ; p35 *= 3) {
			int64_t p = p35;
			while (p < n)
				p *= 2;
			if (p < best)
				best = p;
			if (p35 >= n)
				break;
		}
		if (p5 >= n)
			break;
	}

	if (best > INT_MAX)
		return 0;
	return (int) best;
}

uint32_t rand_u32()
{
	// Unsigned shifts: the first draw's top bits leave the word instead of
	// overflowing a signed int. The sequence is that of the plain expression.
	uint32_t a = wrrand(), b = wrrand(), c = wrrand();
	return (a << 30) | (b << 15) | c;
}

float dblrand()
{
	return (float) rand_u32() * (1.f / 2147483648.f) - 1.f;
}
