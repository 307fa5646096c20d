// bmsq_kernel.cpp: the tabulated Blackman-square kernel and the interpolation on it.
#include "app/spectral/bmsq_kernel.h"
#include "support/general/wrappers.h"
#include <cmath>
#include <mutex>

__thread int BMSQ_LUT_SIZE = BMSQ_LUT_STEPS;
float *lut;

namespace {

std::once_flag lut_once;

void build_lut()
{
	// Harmonics of the series and their weights; none is a multiple of 3
	static const struct { int k; double c; } series[] = {
		{1, -0.659504414}, {2, 0.160174131}, {4, -0.00107091782}, {5, 0.000145009355},
		{7, 0.000100852805}, {8, 6.53092866e-05}, {10, 2.93385619e-05}, {11, 2.05351553e-05},
		{13, 1.08567683e-05}, {14, 8.15494604e-06}, {16, 4.85193095e-06}, {17, 3.82843427e-06},
		{19, 2.47536309e-06},
	};

	float *t = (float *) wrcalloc(BMSQ_LUT_STEPS + 2, sizeof(float));
	for (int i = 0; i <= BMSQ_LUT_STEPS; i++) {
		double a = 2. * M_PI * i / BMSQ_LUT_STEPS, v = 0.500009954;
		for (auto &s : series)
			v += s.c * cos(s.k * a);
		t[i] = v;
	}
	lut = t;	// published to other threads by the once_flag
}

inline const float *get_lut()
{
	std::call_once(lut_once, build_lut);
	return lut;
}

// Table value at fractional index j, clamped to the table so that no rounding
// of the caller's position reads past its end
inline float lut_read(const float *t, double j)
{
	if (!(j > 0.))
		j = 0.;
	if (j > BMSQ_LUT_STEPS)
		j = BMSQ_LUT_STEPS;
	int i = (int) j;
	float f = (float) (j - i);
	return t[i] + (t[i + 1] - t[i]) * f;
}

}

float *bmsq_lut()
{
	return (float *) get_lut();
}

float bmsq_kernel(double t)
{
	if (!(t >= 0. && t <= 3.))
		return 0.f;
	return lut_read(get_lut(), t * (BMSQ_LUT_STEPS / 3.));
}

void blackman_square_interpolation(const float *in, float *out, int in_count, int out_count)
{
	if (out_count < 1 || in_count < 1 || in == NULL || out == NULL)
		return;

	const float *t = get_lut();
	const double s = BMSQ_LUT_STEPS / 3., ratio = (double) in_count / out_count;

	for (int i = 0; i < out_count; i++) {
		// In double: in float, c + 1.5 can round up across a power of two and
		// put the tap index past the table (and i * in_count overflows an int)
		double c = i * ratio;
		int d = (int) (c + 1.5);
		int j0 = (d < 2 ? 2 : d) - 2, j1 = d < in_count - 1 ? d : in_count - 1;
		float sum = 0.f;

		for (int j = j0; j <= j1; j++)
			sum += lut_read(t, (1.5 - c + j) * s) * in[j];
		out[i] += sum;
	}
}
