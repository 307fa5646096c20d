// Tests of the live noise bank: equal row levels on logarithmic and linear
// axes, silence above Nyquist, each row's spectrum inside its band, refusals,
// and builds started back to back (the last one's parameters win, nothing of a
// cancelled build is left or published).
#include "app/sound/audio_device.h"
#include "app/sound/noise_bank.h"
#include "app/fftf.h"
#include "app/sound/live_synthesis.h"
#include "app/spectral/freq_axis.h"
#include "support/general/wrappers.h"
#include "support/math/dsp.h"
#include "support/memory/alloc.h"
#include <gtest/gtest.h>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

struct Bank {
	noise_bank_params_t p;
	float *bank = NULL, *rms = NULL;
	int len = 0;
	explicit Bank(noise_bank_params_t params) : p(params)
	{
		EXPECT_EQ(noise_bank_build(&p, &bank, &rms, &len, NULL), 1);
	}
	~Bank()
	{
		free(bank);
		free(rms);
	}
	std::vector<float> row(int r) const
	{
		std::vector<float> v((size_t) len);
		for (int j = 0; j < len; j++)
			v[j] = bank[(size_t) j * p.h + r];
		return v;
	}
	// band edges of storage row r in bins, from its row positions
	void edges(int r, double *lo, double *hi) const
	{
		freq_axis_t ax = make_freq_axis(p.logbase, p.fmin, p.fmax);
		double u = 1. / (p.h - 1), i = p.h - 1 - r;
		*lo = freq_axis_pos(&ax, (i - 1) * u) / p.samplerate * len;
		*hi = freq_axis_pos(&ax, (i + 1) * u) / p.samplerate * len;
	}
};

TEST(NoiseBank, LengthIsAFastSizeOfTwoSeconds)
{
	EXPECT_EQ(noise_bank_length(LIVE_BLOCK_W, 44100, LIVE_PPS), next_fast_fft_size(88200));
	EXPECT_GE(noise_bank_length(LIVE_BLOCK_W, 44100, LIVE_PPS), 88200);
	EXPECT_EQ(noise_bank_length(LIVE_BLOCK_W, 44100, 0.f), 0);
	EXPECT_EQ(noise_bank_length(0, 44100, LIVE_PPS), 0);
}

TEST(NoiseBank, EveryRowHasTheSameLevel)
{
	// base 2: 1/sqrt(k) tilt over bands of equal octaves; base 1: white noise
	// over bands of equal width (fmin above one row step, so no band is cut at 0 Hz)
	struct Case {
		const char *name;
		noise_bank_params_t p;
	} cases[] = {
		{"base 2", {LIVE_BLOCK_W, 24, 44100, 200.f, 16000.f, LIVE_PPS, 2.f, 3}},
		{"base 1", {LIVE_BLOCK_W, 19, 44100, 1000.f, 10000.f, LIVE_PPS, 1.f, 2}},
	};
	for (const Case &c : cases)
	{
		Bank b(c.p);
		ASSERT_NE(b.bank, nullptr) << c.name;
		double mean = 0.;
		for (int r = 0; r < c.p.h; r++)
			mean += b.rms[r] / c.p.h;
		ASSERT_GT(mean, 0.) << c.name;
		for (int r = 0; r < c.p.h; r++)
		{
			EXPECT_NEAR(b.rms[r] / mean, 1., 0.12) << c.name << ", row " << r;
			// row_rms is the level of the row as stored
			std::vector<float> v = b.row(r);
			double sq = 0.;
			for (float x : v)
				sq += (double) x * x;
			EXPECT_NEAR(b.rms[r], sqrt(sq / b.len), 2e-3 * b.rms[r] + 1e-9) << c.name << ", row " << r;
		}
	}
}

TEST(NoiseBank, RowsAboveNyquistAreSilent)
{
	Bank b({LIVE_BLOCK_W, 16, 8000, 500.f, 20000.f, LIVE_PPS, 2.f, 4});
	ASSERT_NE(b.bank, nullptr);
	int silent = 0;
	for (int r = 0; r < b.p.h; r++)
	{
		double lo, hi;
		b.edges(r, &lo, &hi);
		std::vector<float> v = b.row(r);
		double peak = 0.;
		for (float x : v)
			peak = fmax(peak, fabs(x));
		if (lo >= b.len / 2 + 1)
		{
			EXPECT_EQ(peak, 0.) << "row " << r;
			EXPECT_EQ(b.rms[r], 0.f) << "row " << r;
			silent++;
		}
		else if (hi < 0.9 * b.len / 2)
		{
			EXPECT_GT(b.rms[r], 0.f) << "row " << r;
		}
	}
	EXPECT_GE(silent, 3);
}

// On the image's own base, above 2 too: cut on another base's axis, a
// row's band would lie where the image shows other rows
TEST(NoiseBank, EachRowStaysInItsBand)
{
	for (float base : {2.f, 3.f})
	{
		Bank b({LIVE_BLOCK_W, 12, 8000, 100.f, 3000.f, LIVE_PPS, base, 3});
		ASSERT_NE(b.bank, nullptr);
		for (int r = 0; r < b.p.h; r++)
		{
			std::vector<float> v = b.row(r);
			fftf(v.data(), v.data(), b.len, 0);
			double lo, hi, in = 0., out = 0., peak_bin = -1., peak = 0.;
			b.edges(r, &lo, &hi);
			for (int k = 1; k <= b.len / 2; k++)
			{
				double re = v[k], im = k < b.len - k ? v[b.len - k] : 0.;
				double e = re * re + im * im;
				(k >= floor(lo) && k <= ceil(hi) ? in : out) += e;
				if (e > peak)
				{
					peak = e;
					peak_bin = k;
				}
			}
			EXPECT_GT(in, 0.) << "base " << base << " row " << r;
			EXPECT_LT(out, 1e-9 * in) << "base " << base << " row " << r;	// only the round-off of two transforms
			EXPECT_GT(peak_bin, lo) << "base " << base << " row " << r;
			EXPECT_LT(peak_bin, hi) << "base " << base << " row " << r;
		}
	}
}

TEST(NoiseBank, AdjacentBandsSumToTheTiltedNoise)
{
	// white noise on a linear axis: the sum of all rows has a flat spectrum
	// between the centres of the lowest and the highest row
	Bank b({LIVE_BLOCK_W, 9, 8000, 400.f, 2000.f, LIVE_PPS, 1.f, 2});
	ASSERT_NE(b.bank, nullptr);
	std::vector<float> sum((size_t) b.len, 0.f);
	for (int r = 0; r < b.p.h; r++)
	{
		std::vector<float> v = b.row(r);
		for (int j = 0; j < b.len; j++)
			sum[j] += v[j];
	}
	fftf(sum.data(), sum.data(), b.len, 0);
	// the band of 600..1800 Hz: the power of a white noise's bins averages to
	// the same value over any two halves of it
	int k0 = 600 * b.len / 8000, k1 = 1800 * b.len / 8000, mid = (k0 + k1) / 2;
	double lower = 0., upper = 0.;
	for (int k = k0; k < k1; k++)
		(k < mid ? lower : upper) += (double) sum[k] * sum[k] + (double) sum[b.len - k] * sum[b.len - k];
	EXPECT_NEAR(lower / upper, 1., 0.15);
}

TEST(NoiseBank, TheBankDoesNotDependOnTheWorkers)
{
	// the same noise built by one worker (three chunks of 100 rows) and by
	// twenty (one chunk of 300, wider than the writer's tile of rows), and
	// on few rows: every value lands where a lone worker puts it
	struct Case {
		int h, rate, workers;
	} cases[] = {{300, 8000, 20}, {300, 8000, 3}, {5, 8000, 4}, {1, 8000, 2}};
	for (const Case &c : cases)
	{
		noise_bank_params_t one = {LIVE_BLOCK_W, c.h, c.rate, 100.f, 3000.f, LIVE_PPS, 2.f, 1};
		noise_bank_params_t many = one;
		many.workers = c.workers;
		wrsrand(11);
		Bank a(one);
		wrsrand(11);
		Bank b(many);
		ASSERT_NE(a.bank, nullptr);
		ASSERT_NE(b.bank, nullptr);
		ASSERT_EQ(a.len, b.len);
		EXPECT_EQ(memcmp(a.bank, b.bank, (size_t) a.len * c.h * sizeof(float)), 0) << c.h << " rows, " << c.workers << " workers";
		EXPECT_EQ(memcmp(a.rms, b.rms, (size_t) c.h * sizeof(float)), 0) << c.h << " rows, " << c.workers << " workers";
		// and a row read out of the bank is that row's own transform
		std::vector<float> v = a.row(c.h / 2);
		double sq = 0.;
		for (float x : v)
			sq += (double) x * x;
		EXPECT_NEAR(a.rms[c.h / 2], sqrt(sq / a.len), 2e-3 * a.rms[c.h / 2] + 1e-9);
	}
}

TEST(NoiseBank, RefusesWhatItCannotBuild)
{
	struct Case {
		const char *name;
		noise_bank_params_t p;
		const char *message;
	} cases[] = {
		{"too large", {LIVE_BLOCK_W, 16000000, 44100, 20.f, 20000.f, LIVE_PPS, 2.f, 1}, "too large"},
		{"no rows", {LIVE_BLOCK_W, 0, 44100, 20.f, 20000.f, LIVE_PPS, 2.f, 1}, "can't be built"},
		{"fmax below fmin", {LIVE_BLOCK_W, 10, 44100, 2000.f, 20.f, LIVE_PPS, 2.f, 1}, "can't be built"},
		{"no time resolution", {LIVE_BLOCK_W, 10, 44100, 20.f, 2000.f, 0.f, 2.f, 1}, "can't be built"},
	};
	for (const Case &c : cases)
	{
		float *bank = (float *) 1, *rms = (float *) 1;
		int len = -1;
		testing::internal::CaptureStderr();
		EXPECT_EQ(noise_bank_build(&c.p, &bank, &rms, &len, NULL), 0) << c.name;
		std::string err = testing::internal::GetCapturedStderr();
		EXPECT_NE(err.find(c.message), std::string::npos) << c.name << ": " << err;
		EXPECT_EQ(bank, nullptr) << c.name;
		EXPECT_EQ(rms, nullptr) << c.name;
	}

	// a cancelled build leaves nothing and says nothing
	std::atomic<int> cancel{1};
	noise_bank_params_t p = {LIVE_BLOCK_W, 8, 8000, 100.f, 3000.f, LIVE_PPS, 2.f, 2};
	float *bank, *rms;
	int len;
	testing::internal::CaptureStderr();
	EXPECT_EQ(noise_bank_build(&p, &bank, &rms, &len, &cancel), 0);
	EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
	EXPECT_EQ(bank, nullptr);
}

TEST(NoiseBank, SingleThreadFormGivesTheLength)
{
	int len = 0;
	float *bank = init_noise_array_full_bw(LIVE_BLOCK_W, 4, &len, 8000, 100.f, LIVE_PPS, 3000.f, 2.f);
	ASSERT_NE(bank, nullptr);
	EXPECT_EQ(len, noise_bank_length(LIVE_BLOCK_W, 8000, LIVE_PPS));
	free(bank);
	// a lone row covers the whole axis
	bank = init_noise_array_full_bw(LIVE_BLOCK_W, 1, &len, 8000, 100.f, LIVE_PPS, 3000.f, 2.f);
	ASSERT_NE(bank, nullptr);
	double sq = 0.;
	for (int j = 0; j < len; j++)
		sq += (double) bank[j] * bank[j];
	EXPECT_GT(sq, 0.);
	free(bank);
}

// A sound state and an image with only what the builder touches
struct BuilderFixture : ::testing::Test {
	image_state_t img{};
	sound_state_t s{};
	int saved_rate = 0;
	void SetUp() override
	{
		saved_rate = SOUND_SAMPLERATE;
		audio_format_restore({8000, SOUND_BUFFERLEN});
		image_state_init(&img);
		s.img = &img;
		s.live_block_w = LIVE_BLOCK_W;
		s.live_pps = LIVE_PPS;
		s.live_logbase = 2.f;
	}
	void TearDown() override
	{
		noise_bank_discard(&s);
		free_image(&img, 1);
		free(img.layers);
		audio_format_restore({saved_rate, SOUND_BUFFERLEN});
	}
	void set_height(int h)
	{
		// as a resize does: the builder's live-volume pass reads the size under these
		ks_mutex_lock(&img.image_mutex);
		ks_mutex_lock(&img.transposed_mutex);
		img.h = h;
		img.w = 0;
		ks_mutex_unlock(&img.transposed_mutex);
		ks_mutex_unlock(&img.image_mutex);
	}
};

TEST_F(BuilderFixture, BuildsBackToBackLastParametersWin)
{
	for (int round = 0; round < 3; round++)
	{
		set_height(40);
		s.live_fmin = 50.f;
		s.live_fmax = 3000.f;
		noise_bank_rebuild(&s);
		EXPECT_EQ(s.noise_bank_rebuilding.load(), 1);
		set_height(24);
		s.live_fmin = 100.f;
		s.live_fmax = 2000.f;
		s.live_logbase = round == 2 ? 1.f : 2.f;
		noise_bank_rebuild(&s);
		noise_bank_wait(&s);
		s.live_logbase = 2.f;

		EXPECT_EQ(s.noise_bank_rebuilding.load(), 0);
		ASSERT_NE(s.live_noise, nullptr);
		ASSERT_NE(s.live_columns, nullptr);
		EXPECT_EQ(s.live_noise_rows, 24);
		EXPECT_EQ(s.live_noise_len, noise_bank_length(LIVE_BLOCK_W, 8000, LIVE_PPS));
		// the RMS belongs to this bank: row 0 (the top) measured from the bank
		double sq = 0.;
		for (int j = 0; j < s.live_noise_len; j++)
		{
			float x = s.live_noise[(size_t) j * 24];
			sq += (double) x * x;
		}
		EXPECT_NEAR(s.row_rms[0], sqrt(sq / s.live_noise_len), 2e-3 * s.row_rms[0] + 1e-9);
	}
	unsigned gen = s.live_noise_generation;
	noise_bank_discard(&s);
	EXPECT_EQ(s.live_noise, nullptr);
	EXPECT_EQ(s.row_rms, nullptr);
	EXPECT_EQ(s.live_noise_rows, 0);
	EXPECT_NE(s.live_noise_generation, gen);
}

TEST_F(BuilderFixture, PublicationSetsTheLiveLevel)
{
	// a 2 x 3 image whose loudest column is lit: the level follows the new bank's RMS
	ks_mutex_lock(&img.image_mutex);
	ks_mutex_lock(&img.transposed_mutex);
	img.w = 2;
	img.h = 3;
	img.transposed = calloc_2d_contig_t(float, 2, 3);
	img.transposed[1][0] = img.transposed[1][1] = img.transposed[1][2] = 1.f;
	ks_mutex_unlock(&img.transposed_mutex);
	ks_mutex_unlock(&img.image_mutex);
	s.live_fmin = 100.f;
	s.live_fmax = 3000.f;
	s.norm = 0.f;
	init_noise_array_full_bw_threaded(&s);
	ASSERT_EQ(s.live_noise_rows, 3);
	double sum = 0.;
	for (int r = 0; r < 3; r++)
		sum += (double) s.row_rms[r] * s.row_rms[r];
	EXPECT_NEAR(s.norm.load(), sqrt(sum) * 5.196152, 1e-4 * s.norm.load());

	// a taller image before its new bank arrives: only the bank's rows count
	float **taller = calloc_2d_contig_t(float, 2, 5);
	for (int r = 0; r < 5; r++)
		taller[1][r] = 1.f;
	ks_mutex_lock(&img.transposed_mutex);
	free_2d((void **) img.transposed, 1);
	img.transposed = taller;
	img.h = 5;
	ks_mutex_unlock(&img.transposed_mutex);
	calc_max_vol_live(&s);
	EXPECT_NEAR(s.norm.load(), sqrt(sum) * 5.196152, 1e-4 * s.norm.load());
}

} // namespace
