// The envelope tap table gives the Blackman-square interpolation bit for bit.
#include <gtest/gtest.h>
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
