// The envelope tap table gives the Blackman-square interpolation bit for bit,
// and in its circular form the same kernel read round the row's ends.
#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include <vector>
#include "app/spectral/envelope_table.h"
#include "app/spectral/bmsq_kernel.h"

TEST(EnvelopeTable, EqualsTheInterpolation)
{
	struct { int in_count, m; } cases[] = {
		{402, 3840}, {402, 7500}, {1889, 60000}, {100, 100}, {400, 150}, {1, 10}, {2, 7}, {3, 1000}, {50, 1},
	};
	envelope_table_t t = {};
	for (auto &c : cases)
	{
		std::vector<float> in(c.in_count), by(c.m), ref(c.m, 0.f), out(c.m);
		unsigned r = 7;
		for (auto &x : in)
			x = (float) ((r = r * 1664525u + 1013904223u) >> 8) / 16777216.f;
		for (auto &x : by)
			x = (float) ((r = r * 1664525u + 1013904223u) >> 8) / 8388608.f - 1.f;
		blackman_square_interpolation(in.data(), ref.data(), c.in_count, c.m);
		for (int i = 0; i < c.m; i++)
			ref[i] *= by[i];
		envelope_table_make(&t, c.in_count, c.m);
		envelope_times(&t, in.data(), by.data(), out.data());
		EXPECT_EQ(memcmp(out.data(), ref.data(), c.m * sizeof(float)), 0) << c.in_count << " -> " << c.m;
		envelope_times(&t, in.data(), by.data(), by.data());	// in place
		EXPECT_EQ(memcmp(by.data(), ref.data(), c.m * sizeof(float)), 0) << c.in_count << " -> " << c.m << " in place";
	}
	envelope_table_free(&t);
	EXPECT_EQ(t.m, 0);
}

// Round the circle every sample has its three taps: the ones before column 0
// read the row's end and the ones past its end its start, so a constant row
// stays constant (the taps' 1.5) to both ends, where the plain table drops
// up to 0.09 of it
TEST(EnvelopeTable, CircularReadsRoundTheEnds)
{
	struct { int in_count, m; } cases[] = {{402, 3840}, {100, 100}, {400, 150}, {7, 1000}, {2, 7}, {1, 10}};
	envelope_table_t t = {};
	for (auto &c : cases)
	{
		std::vector<float> in(c.in_count), by(c.m, 1.f), out(c.m), ones(c.in_count, 1.f);
		unsigned r = 11;
		for (auto &x : in)
			x = (float) ((r = r * 1664525u + 1013904223u) >> 8) / 16777216.f;
		envelope_table_make(&t, c.in_count, c.m, 1);
		envelope_times(&t, in.data(), by.data(), out.data());
		float worst = 0.f;
		for (int i = 0; i < c.m; i++)
		{
			double p = (double) i * c.in_count / c.m, want = 0.;
			for (int j = (int) floor(p) - 1; j <= (int) floor(p) + 2; j++)
				want += bmsq_kernel(1.5 - p + j) * in[((j % c.in_count) + c.in_count) % c.in_count];
			worst = fmaxf(worst, fabsf(out[i] - (float) want));
		}
		EXPECT_LT(worst, 1e-5f) << c.in_count << " -> " << c.m;
		envelope_times(&t, ones.data(), by.data(), out.data());
		for (int i = 0; i < c.m; i++)
			ASSERT_NEAR(out[i], 1.5f, 1e-4f) << c.in_count << " -> " << c.m << " at " << i;
	}
	// the plain table after the circular one is made afresh
	envelope_table_make(&t, 100, 100);
	std::vector<float> ones(100, 1.f), by(100, 1.f), out(100);
	envelope_times(&t, ones.data(), by.data(), out.data());
	EXPECT_LT(out[0], 1.45f);
	envelope_table_free(&t);
}
