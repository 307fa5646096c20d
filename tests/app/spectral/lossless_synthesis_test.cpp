// Lossless filtering of single blocks: an unedited mask gives the source back,
// a masked row removes its band only, a short or missing source, stop; each
// mode and a handed-over spectrum against a step-by-step computation of the
// filter, and the spectrum's ownership.
#include <gtest/gtest.h>
#include <atomic>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <vector>
#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include "app/fftf.h"
#include "app/spectral/analysis.h"
#include "app/spectral/bmsq_kernel.h"
#include "app/spectral/engine_helpers.h"
#include "app/spectral/lossless_synthesis.h"
#include "app/spectral/noise_synthesis.h"
#include "app/spectral/freq_axis.h"
#include "support/math/dsp.h"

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

// The block's start is given back nearly as well as its middle, for a block
// that is the sound's first: a 1 kHz tone from phase 0 over the first half
// column (5 ms at 100 px/s), the first column and the first 50 ms. The
// columns before the block's start counted as 0 and the interpolation had no
// tap before column 0: 22, 25 and 32 dB signal-to-error. What is left is the
// tone's onset below the image's lowest band, which no mask can give back.
TEST_F(LosslessFixture, UneditedMaskKeepsTheBlocksStart)
{
	std::vector<float> src(bl);
	for (int i = 0; i < bl; i++)
		src[i] = (float) (0.5 * sin(2 * M_PI * 1000. * i / SR));
	std::vector<float> out = filter(src.data(), bl, mask());
	const int col = (int) (SR / pps);
	struct { int n; double snr; const char *what; } spans[] = {
		{col / 2, 28., "first half column"}, {col, 31., "first column"}, {5 * col, 37., "first 50 ms"},
	};
	for (auto &c : spans)
	{
		double sig = 0, err = 0, got = 0;
		for (int i = 0; i < c.n; i++)
		{
			double want = 1.5 * src[i];
			sig += want * want;
			got += (double) out[i] * out[i];
			err += (out[i] - want) * (out[i] - want);
		}
		double snr = 10 * log10(sig / err);
		EXPECT_NEAR(10 * log10(got / sig), 0., 0.1) << "dB, the level of the " << c.what;
		EXPECT_GT(snr, c.snr) << "signal to error of the " << c.what;
	}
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
	EXPECT_EQ(filter_mask_filter(src.data(), bl, m.data(), block_w, bl, SR, r, pps / SR, fmin, base, &len, h, 0, 4, NULL), nullptr)
		<< "modes 3, 5 and 6 only";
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

// The filter worked out step by step from its definition, with the engine's
// transform, axis, downsampling and interpolation but none of the filter's own
// shortcuts (scratch reuse, the interpolation table, skipped rows). spec is
// the source's spectrum of N bins; mode 3 counts as 6.
std::vector<float> reference_filter(std::vector<float> spec, const float *mask, int block_w, float b,
	float px_per_sample, float fmin, float logbase, int h, int mode)
{
	const int N = (int) spec.size();
	const double u = 1. / (h - 1);
	const double fmin_n = (double) fmin / SR;
	const double fmax_n = logbase == 1.f ? (double) b : fmin_n * pow((double) logbase, (h - 1) / (double) b);
	const freq_axis_t ax = make_freq_axis(logbase, fmin_n, fmax_n);
	const int D = (int) nearbyint(block_w * 2.3333333);
	const int S = std::max(1, (int) nearbyint((double) px_per_sample * N));
	// half-complex bins (app/fftf.h); parts a size does not hold are 0
	auto re = [](const std::vector<float> &v, int k) { return 2 * k <= (int) v.size() ? v[k] : 0.f; };
	auto im = [](const std::vector<float> &v, int k) { return k > 0 && 2 * k < (int) v.size() ? v[v.size() - k] : 0.f; };

	std::vector<float> out(N, 0.f);
	int prev_m = 0;
	for (int i = 0; i < h; i++)
	{
		const int r = h - 1 - i;
		const int B = (int) nearbyint(freq_axis_pos(&ax, (i - 3) * u) * N);
		const int C = (int) nearbyint(freq_axis_pos(&ax, (i + 3) * u) * N);
		const double pB = freq_axis_pos_inv(&ax, (double) B / N), pC = freq_axis_pos_inv(&ax, (double) C / N);
		const int lo = std::max(B, 1), hi = std::min(C, N / 2), n = hi - lo;
		const int H = 4 * D + 2 * n + 1;
		const int m = H <= S ? S : H > prev_m ? next_fast_fft_size(H) : prev_m;
		prev_m = m;

		std::vector<float> band(m, 0.f);
		for (int k = 0; k < n; k++)
		{
			// in float with the engine's PI: mode 5 lifts a band built from bins near
			// the window's zeros to the mask's level, so the weights' rounding shows
			float z = (float) (6. * (freq_axis_pos_inv(&ax, (double) (lo + k) / N) - pB) / (pC - pB) - 3.);
			float y = (z / 6.f + 0.5f) * PI;
			float wgt = z == 0.f ? 1.f : sinf(PI * z) / (PI * z) * (0.42f - 0.5f * cosf(2.f * y) + 0.08f * cosf(4.f * y));
			band[D + 1 + k] = (float) (re(spec, lo + k + 1) * wgt);
			band[m - (D + 1 + k)] = (float) (im(spec, lo + k + 1) * wgt);
		}
		std::vector<float> partner(m, 0.f);
		for (int k = 1; 2 * k < m; k++)	// the band times i
		{
			partner[k] = -band[m - k];
			partner[m - k] = band[k];
		}
		fftf(band.data(), band.data(), m, 1);
		fftf(partner.data(), partner.data(), m, 1);

		std::vector<float> ext(S, 0.f);
		for (int k = 0; k < std::min(block_w, S); k++)
			ext[k] = mask[(size_t) r * block_w + k];
		if (mode != 5)
		{
			for (int k = block_w; k < S - block_w; k++)
				ext[k] = 1.f;
			// round the circle, the columns before the block hold its first
			for (int k = std::max(block_w, S - block_w); k < S; k++)
				ext[k] = mask[(size_t) r * block_w];
		}
		else
		{
			std::vector<float> env(m);
			for (int j = 0; j < m; j++)	// magnitudes too small for a float are 0, as in the analysis
			{
				float v = band[j] * band[j] + partner[j] * partner[j];
				env[j] = v < FLT_MIN ? 0.f : sqrtf(v);
			}
			if (m > S)
			{
				float *d = blackman_downsampling(env.data(), m, S);
				env.assign(d, d + S);
				free(d);
			}
			for (int k = 0; k < std::min(block_w, S); k++)
				ext[k] = env[k] > 0.f ? ext[k] / env[k] : 0.f;	// a silent band stays silent
		}
		std::vector<float> shape(m, 0.f);
		if (mode == 5)
			blackman_square_interpolation(ext.data(), shape.data(), S, m);
		else	// the kernel's three columns round each sample, read round the circle
			for (int j = 0; j < m; j++)
			{
				double c = (double) j * S / m;
				for (int x = (int) floor(c) - 1; x <= (int) floor(c) + 2; x++)
					shape[j] += bmsq_kernel(1.5 - c + x) * ext[((x % S) + S) % S];
			}
		for (int j = 0; j < m; j++)
			band[j] *= shape[j];
		fftf(band.data(), band.data(), m, 0);

		const int j0 = std::max(lo - D, 1), end = std::min(hi + D, N / 2);
		for (int q = j0; q + 1 < end; q++)
		{
			out[q] += re(band, q - lo + D);
			out[N - (q + 1)] += im(band, q + 1 - lo + D);
		}
	}
	fftf(out.data(), out.data(), N, 1);
	return out;
}

// A small image: 9 rows over 4 octaves, blocks of 8 columns
struct SmallLossless : ::testing::Test {
	int h = 9, block_w = 8, bl = 0;
	float fmin = 200, fmax = 3200, pps = 200, base = 2;
	std::vector<float> src, mask;
	void SetUp() override
	{
		init_block_len(block_w, &bl, SR, pps);
		// tones on, between and far from row centres, one fading in, one cut off
		src.resize(bl);
		for (int i = 0; i < bl; i++)
		{
			double t = (double) i / SR;
			src[i] = (float) (0.5 * sin(2 * M_PI * 400 * t) + 0.3 * (double) i / bl * sin(2 * M_PI * 1131 * t + 1)
				+ (i < bl / 2 ? 0.2 * sin(2 * M_PI * 2600 * t + 2) : 0.) + 0.1 * sin(2 * M_PI * 9000 * t));
		}
		// an edited image: every row and column its own ratio, one row cut out
		mask.resize((size_t) h * block_w);
		for (int r = 0; r < h; r++)
			for (int x = 0; x < block_w; x++)
				mask[(size_t) r * block_w + x] = r == 3 ? 0.f : (float) (1. + 0.6 * sin(0.9 * x + 1.7 * r));
	}
	float density() const { return lossless_row_density(h, fmin, fmax, base, SR); }
	// the spectrum of the first block_len samples of src padded to N, malloc'd
	float *spectrum_of(const std::vector<float> &s, int N) const
	{
		float *spec = (float *) calloc(N, sizeof(float));
		for (int i = 0; i < std::min((int) s.size(), std::min(N, bl)); i++)
			spec[i] = s[i];
		fftf(spec, spec, N, 0);
		return spec;
	}
	std::vector<float> run(const float *s, int available, int spectrum_size, int mode, int *n_out)
	{
		int len = 0;
		*n_out = 0;
		float *out = filter_mask_filter(s, available, mask.data(), block_w, bl, SR, density(), pps / SR, fmin, base,
			&len, h, spectrum_size, mode, NULL, n_out);
		EXPECT_NE(out, nullptr);
		EXPECT_EQ(len, block_w);
		if (!out)
			return {};
		std::vector<float> v(out, out + *n_out);
		free(out);
		return v;
	}
};

double rel_error(const std::vector<float> &a, const std::vector<float> &b)
{
	double e = 0, peak = 0;
	for (size_t i = 0; i < a.size() && i < b.size(); i++)
	{
		e = std::max(e, (double) fabsf(a[i] - b[i]));
		peak = std::max(peak, (double) fabsf(b[i]));
	}
	return peak > 0 ? e / peak : e;
}

// Every mode on samples and on a handed-over spectrum, on both scales, gives
// what the filter's steps give worked out one by one
TEST_F(SmallLossless, ModesMatchTheStepByStepFilter)
{
	struct Case { const char *what; int mode; int spectrum; float base; } cases[] = {
		{"mode 6 on samples", 6, 0, 2},
		{"mode 5 on samples", 5, 0, 2},
		{"mode 5 on samples, linear scale", 5, 0, 1},
		{"mode 3: a spectrum of block_len bins", 3, 0, 2},
		{"mode 3, linear scale", 3, 0, 1},
		{"mode 6 on a spectrum of its own size", 6, 3000, 2},
		{"mode 5 on a spectrum of its own size", 5, 3000, 2},
	};
	for (const Case &c : cases)
	{
		base = c.base;
		const int N = c.spectrum ? c.spectrum : c.mode == 3 ? bl : lossless_transform_size(bl, SR, density(), fmin, base, h);
		ASSERT_GT(N, 0) << c.what;
		float *spec = spectrum_of(src, N);
		std::vector<float> ref = reference_filter(std::vector<float>(spec, spec + N), mask.data(), block_w, density(),
			pps / SR, fmin, base, h, c.mode);
		int n = 0;
		std::vector<float> out;
		if (c.mode == 3 || c.spectrum)
			out = run(spec, 0, c.spectrum, c.mode, &n);	// takes spec
		else
		{
			free(spec);
			out = run(src.data(), bl, 0, c.mode, &n);
		}
		ASSERT_EQ(n, N) << c.what;
		double err = rel_error(out, ref);
		EXPECT_LT(err, 1e-4) << c.what;
		double e = 0;
		for (float v : out)
			e += (double) v * v;
		EXPECT_GT(e, 0.) << c.what;
	}
}

// The spectrum of the padded block, handed over at the size the filter pads
// to, gives the sample path's block bit for bit, in both modes
TEST_F(SmallLossless, SpectrumOfThePaddedBlockIsTheSamplePath)
{
	const int N = lossless_transform_size(bl, SR, density(), fmin, base, h);
	for (int mode : {6, 5})
	{
		int n1 = 0, n2 = 0;
		std::vector<float> a = run(src.data(), bl, 0, mode, &n1);
		std::vector<float> b = run(spectrum_of(src, N), 0, N, mode, &n2);
		EXPECT_EQ(n1, N);
		EXPECT_EQ(n2, N);
		EXPECT_EQ(a, b) << "mode " << mode;
	}
	// mode 3 is mode 6 on a spectrum of block_len bins
	int n1 = 0, n2 = 0;
	std::vector<float> a = run(spectrum_of(src, bl), 0, 0, 3, &n1);
	std::vector<float> b = run(spectrum_of(src, bl), 0, bl, 6, &n2);
	EXPECT_EQ(n1, bl);
	EXPECT_EQ(a, b);
}

// In mode 5 the mask sets each band's level: the source's own level drops out
// (a power of two scales every step exactly), and a silent source or band stays
// silent rather than turning into the quotient of zeros
TEST_F(SmallLossless, Mode5FollowsTheMaskNotTheSource)
{
	int n1 = 0, n2 = 0;
	std::vector<float> a = run(src.data(), bl, 0, 5, &n1);
	std::vector<float> loud(src);
	for (float &v : loud)
		v *= 8.f;
	std::vector<float> b = run(loud.data(), bl, 0, 5, &n2);
	EXPECT_LT(rel_error(b, a), 1e-6);
	// mode 6 scales with the source
	std::vector<float> c = run(src.data(), bl, 0, 6, &n1), d = run(loud.data(), bl, 0, 6, &n2);
	for (size_t i = 0; i < c.size(); i++)
		c[i] *= 8.f;
	EXPECT_LT(rel_error(d, c), 1e-5);

	std::vector<float> silent(bl, 0.f);
	for (int avail : {0, bl})
	{
		std::vector<float> z = run(silent.data(), avail, 0, 5, &n1);
		for (float v : z)
			ASSERT_EQ(v, 0.f) << "available " << avail;
	}
	// a source of one low tone: the bands far above it hold next to nothing
	std::vector<float> low = sines(bl, {210});
	std::vector<float> o = run(low.data(), bl, 0, 5, &n1);
	for (float v : o)
		ASSERT_TRUE(std::isfinite(v));
}

// Bytes the allocator has handed out and not had back; 0 where glibc's
// figures are not to be had
size_t heap_in_use()
{
#if defined(__GLIBC__) && __GLIBC_PREREQ(2, 33)
	struct mallinfo2 mi = mallinfo2();
	return mi.uordblks + mi.hblkhd;
#else
	return 0;
#endif
}

// A handed-over spectrum is freed on every return: filtered, stopped, or
// refused (another mode, one row, a spectrum too small). The sanitizer build's
// leak check sees any that is not; here the heap shows it.
TEST_F(SmallLossless, HandedOverSpectrumIsFreed)
{
	const int N = 1 << 19;	// 2 MiB, well above what the filter keeps between calls
	std::atomic<int> stop{0}, stopped{1};
	struct Case { const char *what; int mode; int spectrum; int rows; std::atomic<int> *stop; bool refused; } cases[] = {
		{"mode 6", 6, N, 9, &stop, false},
		{"mode 5", 5, N, 9, &stop, false},
		{"stopped", 6, N, 9, &stopped, false},
		{"another mode", 4, N, 9, &stop, true},
		{"mode 3, refused for one row", 3, 0, 1, &stop, true},
		{"a spectrum of 2 bins", 6, 2, 9, &stop, true},
		{"a negative size", 5, -3, 9, &stop, true},
	};
	for (int pass = 0; pass < 2; pass++)	// the first pass makes the transforms' plans and scratch
		for (const Case &c : cases)
		{
			int bins = c.spectrum > 0 ? c.spectrum : c.spectrum == 0 ? bl : 1;
			const size_t bytes = (size_t) bins * sizeof(float), without = heap_in_use();
			float *spec = spectrum_of(src, bins);
			const size_t with = heap_in_use();
			int len = 0, n = 0;
			float *out = filter_mask_filter(spec, 0, mask.data(), block_w, bl, SR, density(), pps / SR, fmin, base,
				&len, c.rows, c.spectrum, c.mode, c.stop, &n);
			EXPECT_EQ(out == NULL, c.refused) << c.what;
			if (!c.refused)
			{
				EXPECT_EQ(n, c.spectrum) << c.what;
			}
			free(out);
			// (an allocator that glibc does not count, as the sanitizers', shows nothing)
			if (pass == 1 && bins >= 4096 && with >= without + bytes)
			{
				EXPECT_LT(heap_in_use() + bytes / 2, with) << c.what << ": spectrum kept";
			}
		}
}

}
