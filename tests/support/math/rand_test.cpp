#include <gtest/gtest.h>
#include <cmath>
#include <thread>
#include <vector>
#include <set>
#include "support/math/rand.h"

TEST(Rand, HashAndCounter)
{
	EXPECT_EQ(rand_xsm32(0), 0u);
	EXPECT_EQ(rand_xsm32(1), 0x86d2fa73u);
	EXPECT_EQ(rand_xsm32(1), 2261973619u);

	uint32 c = rand_xsm32_state.load();
	EXPECT_EQ(rand32(), rand_xsm32(c));
	EXPECT_EQ(rand_xsm32_state.load(), c + 1);

	c = rand_xsm32_state.load();
	EXPECT_EQ(randrange(2, 2), 0.);
	EXPECT_EQ(randrange(3, 1), 0.);
	EXPECT_EQ(randrange(NAN, 1), 0.);
	EXPECT_EQ(rand_xsm32_state.load(), c);
	for (int i = 0; i < 1000; i++) {
		double r = randrange(-2, 5);
		ASSERT_GE(r, -2.);
		ASSERT_LE(r, 5.);
	}
}

TEST(Rand, Gaussians)
{
	double sum = 0, sum2 = 0, asum2 = 0;
	const int n = 200000;
	for (int i = 0; i < n; i++) {
		uint32 c = rand_xsm32_state.load();
		double g = gaussian_rand();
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

TEST(Rand, ThreadsDrawDistinctValues)
{
	// the hash is a bijection, so distinct counter values give distinct numbers
	const int threads = 4, per = 20000;
	std::vector<std::vector<uint32>> got(threads);
	std::vector<std::thread> t;
	for (int i = 0; i < threads; i++)
		t.emplace_back([&got, i] { for (int k = 0; k < per; k++) got[i].push_back(rand32()); });
	for (auto &th : t)
		th.join();
	std::set<uint32> all;
	for (auto &v : got)
		all.insert(v.begin(), v.end());
	EXPECT_EQ(all.size(), (size_t) threads * per);
}
