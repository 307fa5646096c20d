/*
 * Checks a random generator that hashes a shared atomic counter: a draw takes the next counter
 * value and returns its hash. Results can thus be predicted from the counter, and threads can draw
 * without repeats.
 */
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

	// Reading the counter first predicts the draw, provided no other thread draws meanwhile.
	uint32 c = rand_xsm32_state.load();
	EXPECT_EQ(rand32(), rand_xsm32(c));
	EXPECT_EQ(rand_xsm32_state.load(), c + 1);

	c = rand_xsm32_state.load();
	// Empty, reversed or NaN ranges return 0, even when 0 lies outside them, and leave the counter
	// alone.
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

TEST(Rand, ThreadsDrawDistinctValues)
{
	// the hash is a bijection, so distinct counter values give distinct numbers
	const int threads = 4, per = 20000;
	std::vector<std::vector<uint32>> got(threads);
	std::vector<std::thread> t;
	// Each thread appends only to its own vector, so no lock is needed.
	for (int i = 0; i < threads; i++)
		t.emplace_back([&got, i] { for (int k = 0; k < per; k++) got[i].push_back(rand32()); });
	for (auto &th : t)
		th.join();
	std::set<uint32> all;
	for (auto &v : got)
		all.insert(v.begin(), v.end());
	// The set drops duplicates, so one repeat among the 80000 draws would lower the count.
	EXPECT_EQ(all.size(), (size_t) threads * per);
}
