/*
 * Checks the 8x8 forward and inverse DCT and the cosine lookup table behind the coefficient
 * functions. Blocks are flat arrays of 64 doubles stored row by row, with samples centred on 128:
 * the forward transform subtracts that level and the inverse adds it back.
 */
#include <gtest/gtest.h>
#include <cmath>
#include <thread>
#include <vector>
#include "support/math/dct.h"

TEST(Dct, ConstantBlocks)
{
	double in[64], coef[64], back[64];
	for (double level : {128., 136.})
	{
		for (double &v : in)
			v = level;
		dct_type_II_8x8(in, coef);
		// Only the first coefficient can be nonzero for a flat block. It is 8 times the offset
		// from 128, so level 136 gives 64 and level 128 gives 0.
		for (int i = 0; i < 64; i++)
			EXPECT_NEAR(coef[i], i == 0 ? (level - 128.) * 8. : 0., 1e-12) << level << " at " << i;
		dct_type_III_8x8(coef, back);
		for (int i = 0; i < 64; i++)
			EXPECT_NEAR(back[i], level, 1e-12) << level << " at " << i;
	}
}

TEST(Dct, InverseOfForwardGivesTheBlock)
{
	double in[64], coef[64], back[64];
	for (int i = 0; i < 64; i++)
		in[i] = (i * 37 + (i / 8) * 91) % 256;	// a busy 8-bit pattern
	dct_type_II_8x8(in, coef);
	dct_type_III_8x8(coef, back);
	for (int i = 0; i < 64; i++)
		EXPECT_NEAR(back[i], in[i], 1e-12) << i;
}

TEST(Dct, SingleCoefficientIsOneBasisFunction)
{
	double coef[64] = {0}, out[64];
	// The index is v * 8 + u = 19. With u and v both nonzero the basis function is scaled by 1/4,
	// hence the amplitude 40 / 4 = 10 around 128.
	coef[2 * 8 + 3] = 40.;	// u = 3, v = 2
	dct_type_III_8x8(coef, out);
	for (int y = 0; y < 8; y++)
		for (int x = 0; x < 8; x++)
			EXPECT_NEAR(out[y * 8 + x], 128. + 10. * cos(3 * M_PI / 16 * (2 * x + 1)) * cos(2 * M_PI / 16 * (2 * y + 1)), 1e-12) << x << "," << y;
}

TEST(Dct, TableMatchesDirectAndOutOfRangeIsNaN)
{
	for (int i = 0; i < 64 * 64; i++)
	{
		// Unpacks i as four base-8 digits, so the loop meets every pair of frequency and position
		// once. For example, i = 1234 gives f = (2, 2) and p = (3, 2).
		xyi_t f = xyi(i % 8, (i / 8) % 8), p = xyi((i / 64) % 8, i / 512);
		EXPECT_NEAR(dct_type_II_8x8_coef_lut(f, p), dct_type_II_8x8_coef(f, p), 1e-15);
	}
	EXPECT_TRUE(std::isnan(dct_type_II_8x8_coef_lut(xyi(8, 0), xyi(0, 0))));
	EXPECT_TRUE(std::isnan(dct_type_III_8x8_coef(xyi(0, 0), xyi(-1, 0))));
}

// The cosine table is built once even when many threads make the first call together
TEST(Dct, ConcurrentFirstUse)
{
	std::vector<std::thread> threads;
	std::vector<double> got(8);
	// t is captured by value because the loop changes it. Each thread writes only its own element
	// of got, so no lock is needed, and the joins must come before the results are read.
	for (int t = 0; t < 8; t++)
		threads.emplace_back([&got, t] { got[t] = dct_type_II_8x8_coef_lut(xyi(t, 7 - t), xyi(3, 5)); });
	for (auto &th : threads)
		th.join();
	for (int t = 0; t < 8; t++)
		EXPECT_NEAR(got[t], dct_type_II_8x8_coef(xyi(t, 7 - t), xyi(3, 5)), 1e-15) << t;
}
