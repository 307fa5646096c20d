/*
 * Draws many deviates and checks their mean, variance and finiteness, along with how far each call
 * moves the shared counter rand_xsm32_state. The counter checks need a single thread, since a draw
 * elsewhere would shift the difference.
 */
#include <gtest/gtest.h>
#include <cmath>
#include "support/approximations/gaussian_rand.h"
#include "support/math/rand.h"

TEST(GaussianRand, Deviates)
{
	double sum = 0, sum2 = 0, asum2 = 0;
	const int n = 200000;
	for (int i = 0; i < n; i++) {
		uint32 c = rand_xsm32_state.load();
		double g = gaussian_rand();
		// Read before the approximate draw below, so only gaussian_rand is counted. Unsigned
		// subtraction stays right when the counter wraps.
		uint32 used = rand_xsm32_state.load() - c;
		ASSERT_TRUE(used >= 2 && used % 2 == 0) << used;
		ASSERT_TRUE(std::isfinite(g));
		sum += g;
		sum2 += g * g;
		double a = gaussian_rand_approx();
		ASSERT_TRUE(std::isfinite(a));
		asum2 += a * a;
	}
	EXPECT_NEAR(sum / n, 0., 0.01);
	EXPECT_NEAR(sum2 / n, 1., 0.02);
	EXPECT_NEAR(asum2 / n, 0.5, 0.02);	// the approximate deviates have variance one half

	xy_t p = gaussian_rand_xy();
	EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y));
	uint32 c = rand_xsm32_state.load();
	EXPECT_EQ(gaussian_rand_approx_pos(12345), gaussian_rand_approx_pos(12345));
	// Deviates taken by position must leave the shared counter alone.
	EXPECT_EQ(rand_xsm32_state.load(), c);
	// the extreme hashes stay finite: 1 - u^2 never reaches 0
	for (uint32 pos = 0; pos < 4000000; pos++)
		if (rand_xsm32(pos) == 0 || rand_xsm32(pos) == UINT32_MAX)
		{
			EXPECT_TRUE(std::isfinite(gaussian_rand_approx_pos(pos)));
		}
	xy_t q = gaussian_rand_approx_xy();
	EXPECT_EQ(rand_xsm32_state.load(), c + 2);
	EXPECT_TRUE(std::isfinite(q.x) && std::isfinite(q.y));
}

