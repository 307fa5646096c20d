// Noise synthesis of single blocks: row sizes that agree between the two
// stages, silence, stop, where a lit row's energy lands, fading rows.
#include <gtest/gtest.h>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <vector>
#include "app/spectral/noise_synthesis.h"
#include "app/spectral/engine_helpers.h"
#include "app/spectral/freq_axis.h"
#include "app/fftf.h"

namespace {

const int SR = 44100;

struct noise_setup_t {
	int block_w = 100, h = 60;
	float fmin = 100, fmax = 10000, pps = 100, base = 2;
};

struct NoiseFixture : ::testing::Test {
	noise_setup_t st;
	band_noise_t *bn = NULL;
	int bl = 0;
	void make()
	{
		free_noise_array(&bn);
		bn = init_noise_array(st.block_w, st.h, &bl, SR, st.fmin, st.pps, st.fmax, st.base);
		ASSERT_NE(bn, nullptr);
	}
	void TearDown() override { free_noise_array(&bn); }
	std::vector<float> render(const std::vector<float> &image, std::atomic<int> *stop = NULL)
	{
		float *out = synt_noise(image.data(), st.block_w, st.h, bl, SR, bn, st.pps, stop, 100);
		EXPECT_NE(out, nullptr);
		std::vector<float> v(out, out + bl);
		free(out);
		return v;
	}
	std::vector<float> lit_row(int row, float level = 1.f)
	{
		std::vector<float> im((size_t) st.h * st.block_w, 0.f);
		for (int x = 0; x < st.block_w; x++)
			im[(size_t) row * st.block_w + x] = level;
		return im;
	}
};

double energy(const std::vector<float> &v, size_t a, size_t b)
{
	double e = 0;
	for (size_t i = a; i < b && i < v.size(); i++)
		e += (double) v[i] * v[i];
	return e;
}

TEST(NoiseSynthesis, BlockLength)
{
	struct { int block_w; int rate; float pps; int len; } cases[] = {
		{400, SR, 100, 177147},	// 176400 has the factor 7: 3^11
		{100, SR, 100, 45000},	// 44100 = 2^2 3^2 5^2 7^2
		{24, SR, 1000, 1080},
		{0, SR, 100, 0}, {400, SR, 0, 0},
		{100, 48000, 100, 48000},	// 2^7 3 5^3: the rate given, not the program's
		{400, 8000, 100, 32000},
		{400, 0, 100, 0},
	};
	for (auto &c : cases)
	{
		int bl = -1;
		EXPECT_EQ(init_block_len(c.block_w, &bl, c.rate, c.pps), c.len) << c.block_w << " columns at " << c.pps << " px/s, " << c.rate << " Hz";
		EXPECT_EQ(bl, c.len);
	}
}

// Over a grid of axis settings every row's buffer holds the band and its pads
// (the per-block stage reads that much of it), and a block of ones renders to
// finite samples without reading past a row (ASan watches).
TEST(NoiseSynthesis, RowSizesHoldTheirBandsOverAGrid)
{
	struct { int h, block_w; float fmin, fmax, pps, base; } cases[] = {
		{60, 100, 100, 10000, 100, 2}, {2, 24, 27.5f, 20000, 1000, 2}, {300, 48, 20, 22050, 50, 2},
		{100, 100, 100, 22050, 100, 1}, {50, 60, 30, 30000, 75, 1.5f}, {80, 40, 200, 5000, 137, 8},
		{571, 48, 27.5f, 20000, 60, 2}, {40, 100, 1000, 60000, 100, 2}, {25, 30, 5, 100, 33.3f, 1.0001f},
	};
	for (auto &c : cases)
	{
		int bl;
		band_noise_t *bn = init_noise_array(c.block_w, c.h, &bl, SR, c.fmin, c.pps, c.fmax, c.base);
		ASSERT_NE(bn, nullptr) << c.h << " rows " << c.fmin << ".." << c.fmax << " base " << c.base;
		EXPECT_EQ(bn->h, c.h);
		EXPECT_EQ(bn->block_len, bl);
		EXPECT_EQ(bn->logbase, c.base) << "both stages work on the image's base";
		int C = (int) nearbyint((double) c.pps * bl / SR);
		for (int r = 0; r < c.h; r++)
		{
			int n = bn->hi[r] - bn->lo[r];
			if (n > 0)
			{
				EXPECT_GE(bn->len[r], std::max(C, 2 * n + 4 * bn->pad + 1))
					<< "row " << r << " of " << c.h << " base " << c.base;
			}
			EXPECT_LE(bn->hi[r], bl / 2);
			EXPECT_GE(bn->lo[r], 1);
		}
		std::vector<float> im((size_t) c.h * c.block_w, 1.f);
		float *out = synt_noise(im.data(), c.block_w, c.h, bl, SR, bn, c.pps, NULL, 100);
		ASSERT_NE(out, nullptr);
		int finite = 1;
		for (int i = 0; i < bl; i++)
			finite &= std::isfinite(out[i]);
		EXPECT_TRUE(finite) << c.h << " rows base " << c.base;
		free(out);
		free_noise_array(&bn);
	}
}

TEST_F(NoiseFixture, SilenceStopAndRefusals)
{
	make();
	std::vector<float> zero((size_t) st.h * st.block_w, 0.f);
	EXPECT_EQ(energy(render(zero), 0, bl), 0.) << "an all-zero block is silent";

	std::atomic<int> stop{1};
	EXPECT_EQ(energy(render(lit_row(10), &stop), 0, bl), 0.) << "stop gives zeros";

	// band noise made for another height is refused, not read past
	float *out = synt_noise(zero.data(), st.block_w, st.h + 1, bl, SR, bn, st.pps, NULL, 100);
	EXPECT_EQ(out, nullptr);
	EXPECT_EQ(init_noise_array(st.block_w, 1, &bl, SR, st.fmin, st.pps, st.fmax, 2), nullptr);
	EXPECT_EQ(init_noise_array(st.block_w, 10, &bl, SR, 500, st.pps, 100, 2), nullptr);
}

// One lit row puts nearly all its energy inside its band, for a row low,
// in the middle and high on the axis, logarithmic and linear, and that band
// holds the frequency the image's axis gives the row (on a base above 2 too,
// where a band cut on another base's axis lies octaves away).
TEST_F(NoiseFixture, LitRowStaysInItsBand)
{
	struct { float base; int row; } cases[] = { {2, 5}, {2, 30}, {2, 55}, {1, 8}, {1, 40}, {3, 30}, {4, 20} };
	for (auto &c : cases)
	{
		st.base = c.base;
		make();
		const float f = log_pos_b(1.f - (float) c.row / (st.h - 1), st.fmin, st.fmax, st.base);
		const double centre = (double) f / SR * bl;
		EXPECT_GE(centre, bn->lo[c.row]) << "base " << c.base << " row " << c.row << " at " << f << " Hz";
		EXPECT_LE(centre, bn->hi[c.row]) << "base " << c.base << " row " << c.row << " at " << f << " Hz";
		std::vector<float> v = render(lit_row(c.row));
		std::vector<float> spec = v;
		fftf(spec.data(), spec.data(), bl, 0);
		auto bin_e = [&](int k) { double re = spec[k], im = (2 * k < bl) ? spec[bl - k] : 0; return re * re + im * im; };
		double total = 0, in = 0;
		for (int k = 1; k <= bl / 2; k++)
		{
			double e = bin_e(k);
			total += e;
			if (k >= bn->lo[c.row] && k <= bn->hi[c.row] + 1)
				in += e;
		}
		ASSERT_GT(total, 0.) << "row " << c.row;
		EXPECT_GT(in / total, 0.95) << "base " << c.base << " row " << c.row;
	}
}

// A row that fades from 1 to 0 across the block gives noise that fades. The
// same row held constant gives the same noise at a steady level, so their
// energy ratio, sixteenth by sixteenth of the block, follows the fade alone.
TEST_F(NoiseFixture, FadingRowFades)
{
	make();
	int row = 20;
	std::vector<float> im((size_t) st.h * st.block_w, 0.f);
	for (int x = 0; x < st.block_w; x++)
		im[(size_t) row * st.block_w + x] = 1.f - (float) x / (st.block_w - 1);
	std::vector<float> fade = render(im), level = render(lit_row(row));
	auto part = [&](const std::vector<float> &v, int k) { return energy(v, (size_t) k * bl / 16, (size_t) (k + 1) * bl / 16); };
	double prev = 1e30;
	for (int k = 1; k < 14; k++)
	{
		double r = part(fade, k) / part(level, k);
		EXPECT_LT(r, prev) << "sixteenth " << k;
		prev = r;
	}
	EXPECT_LT(part(fade, 12) / part(level, 12), 0.2 * part(fade, 2) / part(level, 2));
	// the constant row's noise repeats every half block, so its level holds
	for (int k = 1; k < 7; k++)
		EXPECT_NEAR(part(level, k + 8) / part(level, k), 1., 0.01) << "sixteenth " << k;
}

TEST_F(NoiseFixture, ShortBlockRowCopiesOnlyWhatItHolds)
{
	// a block of more columns than its samples span at this time resolution:
	// the envelope takes the columns that fit (ASan checks the copy)
	make();
	std::vector<float> im = lit_row(30);
	float *out = synt_noise(im.data(), st.block_w, st.h, bl, SR, bn, st.pps / 4, NULL, 100);
	ASSERT_NE(out, nullptr);
	free(out);
}

}
