// dsp.h: FFT sizes, array sums and levels, decibels, windows and kernels.
// next_fast_fft_size(n) gives a size >= n whose FFT is fast (5-smooth, from a
// table of good sizes in the common range); calc_2D_fast_convolution_dim sizes a
// linear 2D convolution. Windows take a position x and a half width w and are 0
// at and beyond abs(x) = w. Nothing here allocates or reports errors.
#pragma once
#include <cstddef>
#include "support/general/xyz.h"

// FFT sizes
int next_fast_fft_size(int n);	// first table size >= n, 60 for n <= 60; beyond the table the next 5-smooth number
xyi_t calc_2D_fast_convolution_dim(xyi_t a, xyi_t b);	// per axis next_fast_fft_size(a + b - 1)
int is_composite(int n);	// n with its factors 2, 3 and 5 divided out: 1 when 5-smooth (0 for n <= 0)
int next_composite(int n);	// smallest 5-smooth number >= n

// Sums (sequential, one accumulator of the element type) and levels
double array_sum(double *v, size_t n);
float array_sumf(float *v, size_t n);
double array_sum_sq(double *v, size_t n);
float array_sum_sqf(float *v, size_t n);
double root_mean_square(double *v, size_t n);
float root_mean_squaref(float *v, size_t n);	// approximate square root; 0 for silence
float root_mean_squaref_chan(float *v, size_t n, int chan, int chan_count);	// one channel of n interleaved frames

// Decibels
double db_to_vol(double db);	// 10^(db/20)
double vol_to_db(double v);	// 20 log10(v)

// Windows and kernels
double sinc(double x, double f);	// sin(2 pi x f) / (2 pi x f), 1 when that argument is 0
double blackman(double x, double w);
double short_gaussian_window(double x, double w, double s);	// gaussian of width s lowered to 0 at the edge, squared
double short_erf(double x, double w);	// smooth step from -1 at -w to 1 at w, flat at both ends
double cumulative_squared_parabola(double x);	// integral of (1 - t^2)^2, -1 at -1, 1 at 1
double cumulative_cubed_parabola(double x);	// integral of (1 - t^2)^3, -1 at -1, 1 at 1
double ramp_kernel(double x);	// band-limited ramp (Ram-Lak) filter kernel
double ramp_kernel_discrete(int n);	// its integer samples
