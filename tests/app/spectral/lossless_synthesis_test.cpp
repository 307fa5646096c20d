// Lossless filtering of single blocks: an unedited mask gives the source back,
// a masked row removes its band only, a short or missing source, stop.
#include <gtest/gtest.h>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <vector>
#include "app/spectral/lossless_synthesis.h"
#include "app/spectral/noise_synthesis.h"
#include "app/spectral/freq_axis.h"

namespace {

const int SR = 44100;

struct LosslessFixture : ::testing::Test {
	int h = 61, block_w = 100;
	float fmin = 100, fmax = 6400, pps = 100, base = 2;	// 6 octaves, 10 rows per octave
	int bl = 0;
	void SetUp() override { init_block_len(block_w, &bl, SR, pps); }

	double row_freq(int row) const
	{
		freq_axis_t a = make_freq_axis(base, fmin, fmax);
		return freq_axis_pos(&a, (double) (h - 1 - row) / (h - 1));
	}
	std::vector<float> mask(float v = 1.f) const { return std::vector<float>((size_t) h * block_w, v); }
	std::vector<float> filter(const float *src, int available, const std::vector<float> &m, std::atomic<int> *stop = NULL)
	{
		float r = lossless_row_density(h, fmin, fmax, base, SR);
		int len = 0, n = 0;
		float *out = filter_mask_filter(src, available, m.data(), block_w, bl, SR, r, pps / SR, fmin, base, &len, h, 0, 6, stop, &n);
		EXPECT_NE(out, nullptr);
		EXPECT_EQ(len, block_w);
		EXPECT_GE(n, bl);
		std::vector<float> v(out, out + bl);
		free(out);
		return v;
	}
};

std::vector<float> sines(int n, std::vector<double> freqs)
{
	std::vector<float> v(n);
	for (int i = 0; i < n; i++)
	{
		double s = 0;
		for (size_t k = 0; k < freqs.size(); k++)
			s += sin(2. * M_PI * freqs[k] * i / SR + k);
		v[i] = (float) (s / freqs.size());
	}
	return v;
}

// amplitude of a sine of frequency f in v[a..b)
double amplitude(const std::vector<float> &v, double f, int a, int b)
{
	double c = 0, s = 0;
	for (int i = a; i < b; i++)
	{
		c += v[i] * cos(2. * M_PI * f * i / SR);
		s += v[i] * sin(2. * M_PI * f * i / SR);
	}
	return 2. * sqrt(c * c + s * s) / (b - a);
}

// With an unedited mask the kept middle half is 1.5 times the source. Measured
// SNR: about 55 dB for tones between and on row centres.
TEST_F(LosslessFixture, UneditedMaskReproducesTheSource)
{
	std::vector<float> src = sines(bl, {220, 347.3, 1000, 1234.5, 3001});
	std::vector<float> out = filter(src.data(), bl, mask());
	double sig = 0, err = 0;
	for (int i = bl / 4; i < 3 * bl / 4; i++)
	{
		double e = out[i] - 1.5 * src[i];
		sig += 2.25 * src[i] * src[i];
		err += e * e;
	}
	double snr = 10 * log10(sig / err);
	EXPECT_GT(snr, 40.) << "SNR " << snr << " dB";
	RecordProperty("snr_db", std::to_string(snr));
}

// A row masked to 0 takes its band down by more than 20 dB and leaves a tone
// two octaves away as it was.
TEST_F(LosslessFixture, MaskedRowRemovesOnlyItsBand)
{
	int row = 20, far = 40;
	double f1 = row_freq(row), f2 = row_freq(far);
	std::vector<float> src = sines(bl, {f1, f2});
	std::vector<float> m = mask();
	std::vector<float> ref = filter(src.data(), bl, m);
	for (int x = 0; x < block_w; x++)
		m[(size_t) row * block_w + x] = 0.f;
	std::vector<float> out = filter(src.data(), bl, m);
	int a = bl / 4, b = 3 * bl / 4;
	double cut = 20 * log10(amplitude(out, f1, a, b) / amplitude(ref, f1, a, b));
	EXPECT_LT(cut, -20.) << "band of row " << row << " at " << f1 << " Hz lowered by " << cut << " dB";
	double kept = amplitude(out, f2, a, b) / amplitude(ref, f2, a, b);
	EXPECT_NEAR(kept, 1., 0.01) << "tone at " << f2 << " Hz";
}

// A source that ends inside the block (the sound's end) or before it: no read
// past what is there (ASan watches the exact-size source), zeros without source.
TEST_F(LosslessFixture, ShortAndMissingSource)
{
	struct { int available; } cases[] = { {bl / 3}, {1}, {0}, {-5000} };
	for (auto &c : cases)
	{
		std::vector<float> src = sines(std::max(c.available, 0), {440, 2000});
		std::vector<float> out = filter(src.empty() ? NULL : src.data(), c.available, mask());
		if (c.available <= 0)
		{
			double e = 0;
			for (float v : out)
				e += v * v;
			EXPECT_EQ(e, 0.) << "available " << c.available;
			continue;
		}
		// well past the source's end the block is near silent
		double tail = 0, body = 0;
		int end = c.available;
		for (int i = 0; i < bl; i++)
		{
			if (i < end)
				body += out[i] * out[i];
			else if (i > end + bl / 8)
				tail += out[i] * out[i];
		}
		if (end > 1000)
		{
			EXPECT_LT(tail, 1e-3 * body) << "available " << c.available;
		}
	}
}

TEST_F(LosslessFixture, StopAndRefusals)
{
	std::vector<float> src = sines(bl, {440});
	std::atomic<int> stop{1};
	std::vector<float> out = filter(src.data(), bl, mask(), &stop);
	double e = 0;
	for (float v : out)
		e += v * v;
	EXPECT_EQ(e, 0.);

	int len;
	float r = lossless_row_density(h, fmin, fmax, base, SR);
	std::vector<float> m = mask();
	EXPECT_EQ(filter_mask_filter(src.data(), bl, m.data(), block_w, bl, SR, r, pps / SR, fmin, base, &len, h, 0, 5, NULL), nullptr)
		<< "only mode 6";
	EXPECT_EQ(filter_mask_filter(src.data(), bl, m.data(), block_w, bl, SR, r, pps / SR, fmin, base, &len, 1, 0, 6, NULL), nullptr)
		<< "one row has no axis";
}

// A linear axis reproduces its source too
TEST_F(LosslessFixture, LinearScale)
{
	base = 1;
	h = 80;
	fmin = 50;
	fmax = 8000;
	std::vector<float> src = sines(bl, {300, 2500, 5000});
	std::vector<float> out = filter(src.data(), bl, mask());
	double sig = 0, err = 0;
	for (int i = bl / 4; i < 3 * bl / 4; i++)
	{
		double e = out[i] - 1.5 * src[i];
		sig += 2.25 * src[i] * src[i];
		err += e * e;
	}
	EXPECT_GT(10 * log10(sig / err), 40.);
}

}
