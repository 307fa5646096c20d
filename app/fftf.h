// fftf.h: the spectral engine's real FFT, single precision, on FFTW.
// fftf(buf, buf, n, 0) turns n real samples into their spectrum in place;
// fftf(buf, buf, n, 1) turns the spectrum back. Both directions multiply by
// 1/sqrt(n), so a forward then an inverse transform gives back the input.
//
// The spectrum is half-complex (X_k = sum x_j e^(-2 pi i j k / n)):
//	buf[0]		Re X_0
//	buf[k]		Re X_k, for 1 <= k <= (n-1)/2
//	buf[n/2]	Re X_(n/2), for even n (the Nyquist bin has no imaginary part)
//	buf[n-k]	Im X_k, for 1 <= k <= (n-1)/2
// so a band of bins k..k+m is buf[k..k+m] (real) and buf[n-k-m..n-k] (imaginary).
//
// Any n >= 1 works; sizes whose prime factors are 2, 3 and 5 are the fast ones.
// One plan per size and direction is made on first use (FFTW_ESTIMATE, so
// planning takes microseconds even for millions of points) and kept for the
// life of the program. fftf may be called from any number of threads at once;
// each thread keeps a scratch array of up to 8 MiB between calls.
#pragma once

// mode 0 forward, 1 inverse; any other mode zeroes out[0..n-1] and transforms
// nothing. in == out is the usual use; distinct arrays work too (in is then
// copied into out first and left unchanged). Returns 0.
int fftf(float *in, float *out, int n, int mode);

// A cosine of x radians to about 1e-6, from an odd polynomial of sin(pi v / 2).
float cosfastf(float x);
