// The engine's real FFT: layout, sign and scaling against a plain DFT, round
// trips at the sizes the engine uses, and many threads transforming at once.
#include <gtest/gtest.h>
#include <cmath>
#include <thread>
#include <vector>
#include "app/fftf.h"

namespace {

std::vector<float> random_signal(int n, unsigned seed)
{
	std::vector<float> v(n);
	for (int i = 0; i < n; i++) {
		seed = seed * 1664525u + 1013904223u;
		v[i] = (float) ((seed >> 8) * (1. / 8388608.) - 1.);
	}
	return v;
}

// X_k = sum x_j e^(-2 pi i j k / n) / sqrt(n), laid out half-complex
std::vector<double> naive_halfcomplex(const std::vector<float> &x)
{
	int n = x.size();
	std::vector<double> out(n);
	for (int k = 0; k <= n / 2; k++) {
		double re = 0, im = 0;
		for (int j = 0; j < n; j++) {
			double a = -2. * M_PI * (double) j * k / n;
			re += x[j] * cos(a);
			im += x[j] * sin(a);
		}
		re /= sqrt((double) n);
		im /= sqrt((double) n);
		out[k] = re;
		if (k > 0 && n - k > k)
			out[n - k] = im;
	}
	return out;
}

double max_abs_diff(const float *a, const float *b, int n)
{
	double d = 0;
	for (int i = 0; i < n; i++)
		d = std::max(d, (double) fabsf(a[i] - b[i]));
	return d;
}

}

TEST(Fftf, MatchesPlainDftUpTo64)
{
	for (int n = 1; n <= 64; n++) {
		std::vector<float> x = random_signal(n, n), buf = x;
		std::vector<double> ref = naive_halfcomplex(x);
		fftf(buf.data(), buf.data(), n, 0);
		for (int k = 0; k < n; k++)
			ASSERT_NEAR(buf[k], ref[k], 2e-6 * sqrt((double) n)) << "n " << n << " index " << k;

		fftf(buf.data(), buf.data(), n, 1);
		EXPECT_LT(max_abs_diff(buf.data(), x.data(), n), 1e-5) << "inverse, n " << n;
	}
}

TEST(Fftf, RoundTripsAtEngineSizes)
{
	for (int n : {1, 2, 3, 5, 60, 7500, 177147, 874800}) {
		std::vector<float> x = random_signal(n, 7 + n), buf = x;
		fftf(buf.data(), buf.data(), n, 0);
		fftf(buf.data(), buf.data(), n, 1);
		// rounding grows with log n; values are within -1..1
		EXPECT_LT(max_abs_diff(buf.data(), x.data(), n), 2e-5) << "n " << n;
	}
}

TEST(Fftf, ImpulseGivesFlatSpectrum)
{
	for (int n : {1, 2, 7, 60, 64, 1000}) {
		std::vector<float> buf(n, 0.f);
		buf[0] = 1.f;
		fftf(buf.data(), buf.data(), n, 0);
		for (int k = 0; k < n; k++) {
			bool real_part = k <= n / 2;
			EXPECT_NEAR(buf[k], real_part ? 1. / sqrt((double) n) : 0., 1e-6) << "n " << n << " index " << k;
		}
	}
}

TEST(Fftf, SineLandsInItsBin)
{
	// a cosine of amplitude 1 at bin 5 of 64: Re X_5 = n/2 / sqrt(n); a sine: Im X_5 = -n/2 / sqrt(n)
	int n = 64;
	std::vector<float> c(n), s(n);
	for (int j = 0; j < n; j++) {
		c[j] = cos(2. * M_PI * 5 * j / n);
		s[j] = sin(2. * M_PI * 5 * j / n);
	}
	fftf(c.data(), c.data(), n, 0);
	fftf(s.data(), s.data(), n, 0);
	EXPECT_NEAR(c[5], 4., 1e-5);
	EXPECT_NEAR(c[n - 5], 0., 1e-5);
	EXPECT_NEAR(s[5], 0., 1e-5);
	EXPECT_NEAR(s[n - 5], -4., 1e-5);
}

TEST(Fftf, OtherModesAndArrangements)
{
	int n = 120;
	std::vector<float> x = random_signal(n, 3), ref = x;
	fftf(ref.data(), ref.data(), n, 0);

	// any other mode zeroes the buffer
	std::vector<float> z = x;
	fftf(z.data(), z.data(), n, 2);
	for (int i = 0; i < n; i++)
		ASSERT_EQ(z[i], 0.f) << i;

	// separate arrays: the input is left alone
	std::vector<float> in = x, out(n);
	fftf(in.data(), out.data(), n, 0);
	EXPECT_LT(max_abs_diff(out.data(), ref.data(), n), 1e-6);
	EXPECT_EQ(in, x);

	// a buffer off the SIMD alignment gets the same result
	std::vector<float> big(n + 1);
	std::copy(x.begin(), x.end(), big.begin() + 1);
	fftf(big.data() + 1, big.data() + 1, n, 0);
	EXPECT_LT(max_abs_diff(big.data() + 1, ref.data(), n), 1e-6);

	// nothing happens for no points
	fftf(z.data(), z.data(), 0, 0);
}

TEST(Fftf, ManyThreadsAtOnce)
{
	// Each thread runs several sizes, some shared, so that plans are made and
	// used concurrently; results must equal those of one thread alone.
	const int sizes[] = {60, 7500, 4096, 3125, 90000, 243, 64800, 1000};
	std::vector<std::vector<float>> ref;
	for (int n : sizes) {
		std::vector<float> v = random_signal(n, n * 3);
		fftf(v.data(), v.data(), n, 0);
		ref.push_back(v);
	}

	std::vector<int> bad(8, 0);
	std::vector<std::thread> threads;
	for (int t = 0; t < 8; t++)
		threads.emplace_back([&, t]() {
			for (int round = 0; round < 4; round++)
				for (int s = 0; s < 8; s++) {
					int which = (s + t) % 8, n = sizes[which];
					std::vector<float> v = random_signal(n, n * 3);
					fftf(v.data(), v.data(), n, 0);
					if (max_abs_diff(v.data(), ref[which].data(), n) > 1e-6)
						bad[t]++;
					fftf(v.data(), v.data(), n, 1);	// inverse plans too
				}
		});
	for (auto &th : threads)
		th.join();
	for (int t = 0; t < 8; t++)
		EXPECT_EQ(bad[t], 0) << "thread " << t;
}

TEST(Fftf, CosFast)
{
	// accurate over a few turns; far out the argument's own rounding dominates
	struct { float x, expected; } cases[] = {
		{0.f, 1.f}, {(float) M_PI, -1.f}, {(float) (M_PI / 2), 0.f}, {-1.f, (float) cos(-1.)},
		{10.f, (float) cos(10.)},
	};
	for (auto &c : cases)
		EXPECT_NEAR(cosfastf(c.x), c.expected, 2e-6) << c.x;
	for (double x = -7; x < 7; x += 0.01)
		ASSERT_NEAR(cosfastf(x), cos((float) x), 2e-6) << x;
}
