// analysis_plans_memory_test.cpp: the plans made ahead from a file's header
// when memory ran out then: the analysis of the sound read afterwards, with
// memory to spare, must not fail for them. Allocations by new (std::nothrow)
// fail while refuse_nothrow is set (the replacement below; otherwise it is
// the standard one).
#include <gtest/gtest.h>
#include "app/spectral/analysis.h"
#include "support/memory/alloc.h"
#include <atomic>
#include <cmath>
#include <cstring>
#include <new>
#include <unistd.h>
#include <vector>

namespace {
std::atomic<int> refuse_nothrow{0}, refused{0};
}

void *operator new(std::size_t n, const std::nothrow_t &) noexcept
{
	if (refuse_nothrow.load()) {
		refused++;
		return nullptr;
	}
	try {
		return ::operator new(n);
	} catch (...) {
		return nullptr;
	}
}

TEST(AnalysisPlansMemory, PlansThatCouldNotBeMadeAheadAreMadeByTheAnalysis)
{
	const int SR = 44100, n = SR, h = 120;
	const float fmin = 27.5f / SR, fmax = 20000.f / SR, pps = 100.f / SR, bpo = 24, min_bpo = 24, tr = 100, base = 2;
	std::vector<float> snd(n);
	for (int i = 0; i < n; i++)
		snd[i] = 0.5f * sinf(2.f * (float) M_PI * 440.f * i / SR) + 0.2f * sinf(2.f * (float) M_PI * 3000.f * i / SR);

	int w_own = 0;
	float **own = anal_threaded(snd.data(), n, SR, &w_own, h, 0, fmax, pps, fmin, bpo, min_bpo, tr, base, 0, 2);
	ASSERT_NE(own, nullptr);

	refuse_nothrow.store(1);
	anal_plans_t *p = anal_plans_start(n, SR, h, fmax, pps, fmin, bpo, min_bpo, tr, base, 0);
	refuse_nothrow.store(0);
	ASSERT_NE(p, nullptr) << "sizes to plan and a thread to plan them";
	ASSERT_GT(refused.load(), 0);
	// as while a file is read: the thread goes through the sizes it may
	// plan (with no plan to make, at once) before the samples are there
	usleep(200000);

	int w = 0;
	float **im = anal_with_plans(snd.data(), n, SR, &w, h, fmax, pps, fmin, bpo, min_bpo, tr, base, 0, 2, p);
	anal_plans_free(p);
	ASSERT_NE(im, nullptr) << "the analysis failed for the plans it was given";
	ASSERT_EQ(w, w_own);
	EXPECT_EQ(memcmp(im[0], own[0], sizeof(float) * w * h), 0);
	free_2d((void **) im, 1);
	free_2d((void **) own, 1);
}
