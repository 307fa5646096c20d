// Tests of the output volume limiter: bypass, the click's hold and half-cosine
// release, untouched quiet material, bad samples, and the threshold never exceeded.
#include "app/sound/limiter.h"
#include "support/math/dsp.h"
#include <gtest/gtest.h>
#include <cmath>
#include <random>
#include <vector>

namespace {

const double SR = 1000.;	// a low rate keeps the seconds-long cases small

limiter_state_t make_lim(double thr_db = -6., double sustain = 2.3, double release = 2.3)
{
	limiter_state_t lim = {};
	limiter_set_defaults(&lim);
	lim.threshold_db = thr_db;
	lim.threshold = db_to_vol(thr_db);
	lim.sustain = sustain;
	lim.release = release;
	return lim;
}

TEST(Limiter, OffLeavesBufferUnchanged)
{
	limiter_state_t lim = make_lim();
	lim.on = 0;
	std::vector<float> buf = {1.f, -1.f, 3.f, 0.2f, -7.f, 0.f};
	std::vector<float> orig = buf;
	smooth_limiter(buf.data(), 2, 3, &lim, SR);
	EXPECT_EQ(buf, orig);
}

TEST(Limiter, ClickHoldsThenReleasesAlongHalfCosine)
{
	limiter_state_t lim = make_lim();
	const double thr = lim.threshold;
	const int frames = (int) (5.0 * SR);
	std::vector<float> buf((size_t) frames * 2, 0.25f);	// quiet after the click
	buf[0] = 1.f;
	buf[1] = -1.f;
	smooth_limiter(buf.data(), 2, frames, &lim, SR);

	EXPECT_NEAR(buf[0], thr, 1e-6);
	EXPECT_NEAR(buf[1], -thr, 1e-6);
	struct { double t; double gain; } cases[] = {
		{0.5, thr},					// held
		{2.29, thr},					// still held
		{2.3 + 1.15, thr + 0.5 * (1. - thr)},		// half way through the release: env = (thr+1)/2
		{4.7, 1.},					// peak dropped
		{4.99, 1.},
	};
	for (auto &k : cases)
	{
		int i = (int) lrint(k.t * SR);
		double r = 0.5 + 0.5 * cos(M_PI * (i / SR - 2.3) / 2.3);
		double want = k.t <= 2.3 ? 0.25 * thr : k.t < 4.6 ? 0.25 * thr / (thr + r * (1. - thr)) : 0.25;
		EXPECT_NEAR(buf[(size_t) i * 2], want, 2e-3) << "t = " << k.t;
		EXPECT_EQ(buf[(size_t) i * 2], buf[(size_t) i * 2 + 1]) << "channels differ at t = " << k.t;
	}
	// the release rises monotonically back to unity
	for (int i = (int) (2.31 * SR); i < (int) (4.59 * SR); i++)
		ASSERT_GE(buf[(size_t) (i + 1) * 2], buf[(size_t) i * 2]) << "frame " << i;
	EXPECT_EQ(lim.peak, 0.);
}

TEST(Limiter, QuietMaterialUntouched)
{
	limiter_state_t lim = make_lim();
	std::mt19937 rng(7);
	std::uniform_real_distribution<float> d(-0.5f, 0.5f);	// below 0.501
	std::vector<float> buf(4096);
	for (auto &v : buf)
		v = d(rng);
	std::vector<float> orig = buf;
	for (int k = 0; k < 4; k++)
		smooth_limiter(buf.data() + k * 1024, 2, 512, &lim, 44100.);
	EXPECT_EQ(buf, orig);
}

TEST(Limiter, SteadyToneStaysAtThreshold)
{
	limiter_state_t lim = make_lim(-6., 0.1, 0.2);
	const int frames = (int) (2.0 * SR);
	std::vector<float> buf((size_t) frames);
	for (int i = 0; i < frames; i++)
		buf[i] = (float) (0.9 * sin(2. * M_PI * 50. * i / SR));
	smooth_limiter(buf.data(), 1, frames, &lim, SR);
	float mx = 0.f;
	for (int i = frames / 2; i < frames; i++)
		mx = std::max(mx, fabsf(buf[i]));
	EXPECT_LE(mx, (float) lim.threshold);
	EXPECT_GT(mx, 0.8f * (float) lim.threshold) << "the tone should sit near the threshold, not collapse";
}

// A sample between the falling envelope and the held peak used to come out
// above the threshold (0.9 gave 0.60 with a threshold of 0.501).
TEST(Limiter, LoudSampleDuringReleaseStaysUnderThreshold)
{
	limiter_state_t lim = make_lim(-6., 0.01, 1.0);
	std::vector<float> buf((size_t) (0.5 * SR), 0.f);
	buf[0] = 1.f;
	buf.back() = 0.9f;	// env is about 0.75 by then
	smooth_limiter(buf.data(), 1, (int) buf.size(), &lim, SR);
	EXPECT_LE(buf.back(), (float) lim.threshold);
	EXPECT_NEAR(buf.back(), lim.threshold, 1e-6);
}

TEST(Limiter, BadSamplesAndZeroRelease)
{
	limiter_state_t lim = make_lim(-6., 0., 0.);	// release 0 from the preferences
	std::vector<float> buf = {NAN, INFINITY, -INFINITY, 1.f, 1.f, 0.3f, 0.3f, 0.3f};
	smooth_limiter(buf.data(), 1, (int) buf.size(), &lim, SR);
	for (size_t i = 0; i < buf.size(); i++)
	{
		ASSERT_TRUE(std::isfinite(buf[i])) << "sample " << i;
		EXPECT_LE(fabsf(buf[i]), (float) lim.threshold) << "sample " << i;
	}
	EXPECT_EQ(buf[0], 0.f);
	EXPECT_EQ(buf[1], 0.f);
	EXPECT_EQ(buf.back(), 0.3f);	// released within a sample or two
}

TEST(Limiter, UninitialisedTakesDefaults)
{
	limiter_state_t lim = {};
	float buf[2] = {1.f, 0.1f};
	smooth_limiter(buf, 2, 1, &lim, 44100.);
	EXPECT_EQ(lim.initialised, 1);
	EXPECT_NEAR(buf[0], db_to_vol(-6.), 1e-6);
}

// Property: whatever the settings and material, no output exceeds the threshold.
TEST(Limiter, NeverExceedsThresholdOnRandomLoudMaterial)
{
	std::mt19937 rng(12345);
	std::uniform_real_distribution<double> u(0., 1.);
	for (int trial = 0; trial < 40; trial++)
	{
		limiter_state_t lim = make_lim(-20. * u(rng), 0.05 * u(rng), 0.05 * u(rng));
		const float thr = (float) lim.threshold;
		std::vector<float> buf(2048);
		for (int blk = 0; blk < 8; blk++)
		{
			double level = 0.2 + 3. * u(rng);
			for (auto &v : buf)
			{
				double s = (u(rng) * 2. - 1.) * level;
				if (u(rng) < 0.01)
					s *= 10.;	// occasional spikes
				v = (float) s;
			}
			smooth_limiter(buf.data(), 2, 1024, &lim, 8000.);
			for (size_t i = 0; i < buf.size(); i++)
				ASSERT_LE(fabsf(buf[i]), thr) << "trial " << trial << " block " << blk << " sample " << i
					<< " threshold_db " << lim.threshold_db;
		}
	}
}

} // namespace
