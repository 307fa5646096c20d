// Row position <-> frequency on linear and logarithmic axes, and the engine's
// transform sizes and noise source.
#include <gtest/gtest.h>
#include <cmath>
#include <thread>
#include "app/spectral/freq_axis.h"
#include "app/spectral/engine_helpers.h"
#include "support/general/wrappers.h"

namespace {

// The mapping as written out for the axis: L in single precision, the rest in double
double reference_pos(double x, double fmin, double fmax, double B)
{
	if (B == 1.)
		return fmin + x * (fmax - fmin);
	double L = (logf(fmax) - logf(fmin)) * 1.442695f;
	return ((pow(B, x * L) * fmin - fmin) * (fmax - fmin)) / (pow(B, L) * fmin - fmin) + fmin;
}

struct base_guard_t {
	float saved = LOGBASE;
	~base_guard_t() { LOGBASE = saved; }
};

}

TEST(FreqAxis, KnownPoints)
{
	base_guard_t guard;
	LOGBASE = 2.f;
	EXPECT_NEAR(log_pos(0.5f, 100.f, 400.f), 200.f, 1e-4);
	EXPECT_NEAR(log_pos_inv(200.f, 100.f, 400.f), 0.5f, 1e-6);
	EXPECT_NEAR(log_pos(0.f, 100.f, 400.f), 100.f, 1e-4);
	EXPECT_NEAR(log_pos(1.f, 100.f, 400.f), 400.f, 1e-3);
	EXPECT_NEAR(log_bf(8.f), 3.f, 1e-6);
	LOGBASE = 1.f;
	EXPECT_NEAR(log_pos(0.5f, 100.f, 400.f), 250.f, 1e-4);
	EXPECT_NEAR(log_pos_inv(200.f, 100.f, 400.f), 1.f / 3.f, 1e-6);
	EXPECT_EQ(log_bf(8.f), 8.f);
}

TEST(FreqAxis, MatchesTheMappingAndRoundTrips)
{
	struct { double base, fmin, fmax; } cases[] = {
		{2, 27.5 / 44100, 20000. / 44100}, {2, 100, 400}, {1, 27.5 / 44100, 20000. / 44100},
		{1, 0, 1000}, {1.5, 27.5 / 44100, 20000. / 44100}, {1.5, 50, 12000}, {1.17, 20, 20000}, {3, 1, 81},
	};
	for (auto &c : cases) {
		freq_axis_t a = make_freq_axis(c.base, c.fmin, c.fmax);
		for (double x = -0.2; x <= 1.2; x += 0.05) {
			double f = freq_axis_pos(&a, x), ref = reference_pos(x, c.fmin, c.fmax, c.base);
			EXPECT_NEAR(f, ref, 2e-6 * fabs(ref) + 1e-12) << "base " << c.base << " fmax " << c.fmax << " x " << x;
			EXPECT_NEAR(freq_axis_pos_inv(&a, f), x, 1e-9) << "base " << c.base << " fmax " << c.fmax << " x " << x;
		}
	}
}

TEST(FreqAxis, RowBelowLowestFrequency)
{
	// one row below fmin on a 60-rows-per-octave axis of base 2 is fmin / 2^(1/60)
	int h = 571;
	double fmin = 27.5, fmax = 27.5 * pow(2., (h - 1) / 60.);
	freq_axis_t a = make_freq_axis(2, fmin, fmax);
	EXPECT_NEAR(freq_axis_pos(&a, -1. / (h - 1)), fmin / pow(2., 1. / 60.), 1e-9);
}

TEST(FreqAxis, BasesNearOneKeepDistinctEdges)
{
	// In single precision B^L - 1 cancels for B just above 1 and neighbouring
	// band edges land on the same value; every edge must stay distinct and the
	// curve must tend to the line.
	int h = 2000;
	for (double base : {1.0000001, 1.00001, 1.001, 0.9999}) {
		freq_axis_t a = make_freq_axis(base, 20. / 44100, 20000. / 44100), lin = make_freq_axis(1, 20. / 44100, 20000. / 44100);
		double prev = -1;
		int collapsed = 0;
		for (int i = 0; i < h; i++) {
			double f = freq_axis_pos(&a, (double) i / (h - 1));
			if (!(f > prev))
				collapsed++;
			prev = f;
			EXPECT_NEAR(f, freq_axis_pos(&lin, (double) i / (h - 1)), 0.01 * fabs(base - 1.) * 1e4 * f) << base;
		}
		EXPECT_EQ(collapsed, 0) << base;
	}
}

TEST(FreqAxis, BaseIsPerThread)
{
	// Two computations with different bases side by side each see their own
	base_guard_t guard;
	int wrong[2] = {0, 0};
	auto body = [&](int which, float base, float expected) {
		LOGBASE = base;
		for (int i = 0; i < 20000; i++) {
			if (fabsf(log_pos(0.5f, 100.f, 400.f) - expected) > 1e-3f)
				wrong[which]++;
			if (i % 100 == 0)
				std::this_thread::yield();
		}
	};
	std::thread a(body, 0, 2.f, 200.f), b(body, 1, 1.f, 250.f);
	a.join();
	b.join();
	EXPECT_EQ(wrong[0], 0);
	EXPECT_EQ(wrong[1], 0);

	float seen = 0;
	std::thread([&] { seen = LOGBASE; }).join();
	EXPECT_EQ(seen, 2.f) << "a new thread starts with base 2";
}

TEST(EngineHelpers, TransformSizes)
{
	struct { int n, next; } cases[] = {
		{0, 0}, {-5, 0}, {1, 1}, {7, 8}, {121, 125}, {1000, 1000}, {1001, 1024}, {8641, 8748},
		{1 << 30, 1 << 30}, {2147483647, 0},
	};
	for (auto &c : cases)
		EXPECT_EQ(nextlprime(c.n), c.next) << c.n;
	EXPECT_EQ(smallprimes(14), 7);
	EXPECT_EQ(smallprimes(2 * 2 * 3 * 5 * 5), 1);
	EXPECT_EQ(largeprimes(7 * 11 * 8), 77);
	EXPECT_EQ(nextsprime(7), 60);

	// against the plain search
	for (int n = 1, m = 1; n < 20000; n++) {
		while (smallprimes(m) != 1 || m < n)
			m++;
		ASSERT_EQ(nextlprime(n), m) << n;
	}
}

TEST(EngineHelpers, Noise)
{
	// uniform over -1..1, using every bit of the 32
	wrsrand(1234);
	double sum = 0, mn = 1, mx = -1;
	int top_bit = 0, n = 100000;
	for (int i = 0; i < n; i++) {
		float v = dblrand();
		sum += v;
		mn = std::min(mn, (double) v);
		mx = std::max(mx, (double) v);
	}
	for (int i = 0; i < 1000; i++)
		top_bit += rand_u32() >> 31;
	EXPECT_GE(mn, -1.);
	EXPECT_LE(mx, 1.);
	EXPECT_LT(mn, -0.999);
	EXPECT_GT(mx, 0.999);
	EXPECT_NEAR(sum / n, 0., 0.01);
	EXPECT_GT(top_bit, 400);
	EXPECT_LT(top_bit, 600);

	// the same seed gives the same sequence
	wrsrand(99);
	uint32_t a = rand_u32(), b = rand_u32();
	wrsrand(99);
	EXPECT_EQ(rand_u32(), a);
	EXPECT_EQ(rand_u32(), b);
}

TEST(FreqAxis, ScaleWithABaseIsInvertible)
{
	for (float base : { 1.f, 1.5f, 2.f })
		for (float x : { 0.f, 0.1f, 0.5f, 0.9f, 1.f })
		{
			float f = log_pos_b(x, 20.f, 20480.f, base);
			EXPECT_NEAR(log_pos_inv_b(f, 20.f, 20480.f, base), x, 1e-5f) << "base " << base << " x " << x;
		}
	EXPECT_NEAR(log_pos_b(0.5f, 20.f, 20480.f, 2.f), 640.f, 1e-2f);
	EXPECT_NEAR(log_pos_b(0.5f, 20.f, 20480.f, NAN), 10250.f, 1e-2f);
}

TEST(FreqAxis, NotesAndFrequencies)
{
	EXPECT_FLOAT_EQ(note_to_freq(57.f), 440.f);
	EXPECT_FLOAT_EQ(note_to_freq(69.f), 880.f);
	EXPECT_NEAR(note_to_freq(0.f), 16.3516f, 1e-4f);
	EXPECT_NEAR(freq_to_note(440.f), 57.f, 1e-5f);
	EXPECT_NEAR(freq_to_note(220.f), 45.f, 1e-5f);
}
