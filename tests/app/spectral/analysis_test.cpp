// Analysis of generated signals: where a sine lands, how it starts and stops,
// what lies above Nyquist, refusals, threads, and the spectral tools.
#include <gtest/gtest.h>
#include "../app_fixture.h"
#include <algorithm>
#include <cmath>
#include <string>
#include <unistd.h>
#include <vector>
#include "app/spectral/analysis.h"
#include "app/spectral/analysis_defaults.h"
#include "app/spectral/image_limits.h"
#include "app/spectral/freq_axis.h"
#include "app/fftf.h"
#include "support/memory/alloc.h"

namespace {

const int SR = 44100;

// A small analysis: 6 octaves from 100 Hz at 12 rows per octave (73 rows)
struct anal_setup_t {
	float fmin = 100, fmax = 6400, pps = 100, bpo = 12, min_bpo = 24, transition_pps = 100, base = 2;
	int h = 73;
	int constant_tr = 0;

	double row_freq(int row) const	// centre frequency of image row `row` (0 at the top), Hz
	{
		freq_axis_t a = make_freq_axis(base, fmin, fmax);
		return freq_axis_pos(&a, (double) (h - 1 - row) / (h - 1));
	}

	float **run(const std::vector<float> &snd, int *w, int threads = 0) const
	{
		return anal_threaded(snd.data(), snd.size(), SR, w, h, 0, fmax / SR, pps / SR, fmin / SR,
			bpo, min_bpo, transition_pps, base, constant_tr, threads);
	}
};

std::vector<float> sine(double freq, double seconds, double amp = 1., double stop = 1e9)
{
	std::vector<float> v((size_t) (seconds * SR));
	for (size_t i = 0; i < v.size(); i++)
		v[i] = i < stop * SR ? amp * sin(2. * M_PI * freq * i / SR) : 0.;
	return v;
}

struct image_t {
	float **p = nullptr;
	int w = 0;
	~image_t() { free_2d((void **) p, 1); }
};

}

TEST(Analysis, SineLandsOnItsRow)
{
	struct { const char *name; float base, fmin, fmax; int h, row; } cases[] = {
		{"log, middle", 2, 100, 6400, 73, 36},
		{"log, near the top", 2, 100, 6400, 73, 6},
		{"log, near the bottom", 2, 100, 6400, 73, 66},
		{"linear", 1, 100, 4000, 80, 40},
		{"base 1.5", 1.5, 100, 6400, 73, 30},
	};
	for (auto &c : cases) {
		anal_setup_t s;
		s.base = c.base;
		s.fmin = c.fmin;
		s.fmax = c.fmax;
		s.h = c.h;
		image_t im;
		im.p = s.run(sine(s.row_freq(c.row), 2.), &im.w);
		ASSERT_NE(im.p, nullptr) << c.name;
		ASSERT_EQ(im.w, 200) << c.name;

		// interior columns, clear of the sine's start and end
		double lo = 1e30, hi = 0;
		for (int x = 20; x < im.w - 20; x++) {
			float v = im.p[c.row][x];
			lo = std::min(lo, (double) v);
			hi = std::max(hi, (double) v);
			for (int y = 0; y < s.h; y++) {
				ASSERT_LE(im.p[y][x], v) << c.name << ": row " << y << " above the sine's row at column " << x;
			}
			for (int y : {c.row - 5, c.row + 5}) {
				if (y >= 0 && y < s.h) {
					ASSERT_LT(im.p[y][x], 0.01 * v) << c.name << ": row " << y << " at column " << x;
				}
			}
		}
		EXPECT_GT(hi, 0.) << c.name;
		EXPECT_LT((hi - lo) / hi, 0.01) << c.name << ": the row is not constant";
	}
}

TEST(Analysis, SineStoppingHalfwayDarkensItsRow)
{
	anal_setup_t s;
	int row = 30;
	image_t im;
	im.p = s.run(sine(s.row_freq(row), 2., 1., 1.), &im.w);	// stops at 1 s: column 100
	ASSERT_NE(im.p, nullptr);
	float full = im.p[row][60];
	ASSERT_GT(full, 0.f);
	EXPECT_GT(im.p[row][96], 0.8 * full);
	EXPECT_LT(im.p[row][104], 0.2 * full);
	EXPECT_LT(im.p[row][140], 0.01 * full);

	// the half-way point lies at column 100 to within a column
	int x = 90;
	while (x < 110 && im.p[row][x] > 0.5 * full)
		x++;
	EXPECT_NEAR(x, 100, 1.5);
}

TEST(Analysis, ScalesWithAmplitude)
{
	anal_setup_t s;
	int row = 40;
	image_t a, b;
	a.p = s.run(sine(s.row_freq(row), 1., 1.), &a.w);
	b.p = s.run(sine(s.row_freq(row), 1., 0.25), &b.w);
	ASSERT_TRUE(a.p && b.p);
	EXPECT_NEAR(b.p[row][50] / a.p[row][50], 0.25, 1e-4);
}

TEST(Analysis, RowsAboveNyquistStayZero)
{
	// 1 kHz to 40 kHz: the rows well above 22.05 kHz have no band to cut
	anal_setup_t s;
	s.fmin = 1000;
	s.fmax = 40000;
	s.bpo = 12;
	s.h = (int) (log2(40.) * 12 + 1.5);
	std::vector<float> noise(SR);
	unsigned r = 1;
	for (auto &v : noise) {
		r = r * 1664525u + 1013904223u;
		v = (r >> 8) * (1. / 8388608.) - 1.;
	}
	image_t im;
	im.p = s.run(noise, &im.w);
	ASSERT_NE(im.p, nullptr);
	int zero_rows = 0;
	for (int y = 0; y < s.h; y++) {
		double f = s.row_freq(y), sum = 0;
		for (int x = 0; x < im.w; x++)
			sum += im.p[y][x];
		if (f > 0.5 * SR * 1.2) {
			EXPECT_EQ(sum, 0.) << "row " << y << " at " << f << " Hz";
			zero_rows++;
		}
		if (f < 0.5 * SR * 0.8) {
			EXPECT_GT(sum, 0.) << "row " << y << " at " << f << " Hz";
		}
	}
	EXPECT_GT(zero_rows, 3);
}

TEST(Analysis, EmptySoundAndProgress)
{
	anal_setup_t s;
	std::vector<float> none;
	anal_progress = 0.5;
	image_t im;
	im.w = 123;
	im.p = s.run(none, &im.w);
	ASSERT_NE(im.p, nullptr);
	EXPECT_EQ(im.w, 0);
	EXPECT_EQ(anal_progress.load(), 1.);

	image_t im2;
	anal_progress = 0;
	im2.p = s.run(sine(440, 0.5), &im2.w);
	ASSERT_NE(im2.p, nullptr);
	EXPECT_EQ(im2.w, 50);
	EXPECT_EQ(anal_progress.load(), 1.);
}

TEST(Analysis, ThreadsGiveTheSameImage)
{
	struct chirp_reset_t { ~chirp_reset_t() { anal_chirp_use = ANAL_CHIRP_AUTO; } } reset;	// for the cases below
	anal_setup_t s;
	std::vector<float> snd = sine(300, 1.5), b = sine(2500, 1.5, 0.3);
	for (size_t i = 0; i < snd.size(); i++)
		snd[i] += b[i] * (i % 3000 < 1500);
	// long enough that the forward transform runs in pieces on the threads
	int *sizes = nullptr;
	ASSERT_GT(anal_transform_sizes(snd.size(), SR, s.h, s.fmax / SR, s.pps / SR, s.fmin / SR, s.bpo, s.min_bpo,
		s.transition_pps, s.base, s.constant_tr, &sizes), 0);
	EXPECT_TRUE(sizes[0] % 2 == 0 && sizes[0] >= 1 << 16) << sizes[0];
	free(sizes);
	// also with the rows at the columns as chirp-z transforms, whose
	// tables the threads share
	for (int chirp : {ANAL_CHIRP_AUTO, ANAL_CHIRP_ALWAYS}) {
		anal_chirp_use = chirp;
		image_t one;
		one.p = s.run(snd, &one.w, 1);
		ASSERT_NE(one.p, nullptr);
		for (int threads : {2, 3, 8, 0}) {
			image_t many;
			many.p = s.run(snd, &many.w, threads);
			ASSERT_NE(many.p, nullptr) << threads;
			ASSERT_EQ(one.w, many.w) << threads;
			EXPECT_EQ(memcmp(one.p[0], many.p[0], sizeof(float) * one.w * s.h), 0) << threads << " threads, chirp-z " << chirp;
		}
	}
}

// Plans made ahead for the length a header states serve the sound that is
// read, whatever its length turns out to be: the image is the one the
// analysis makes on its own, bit for bit, also for a file cut short (fewer
// samples than stated) and one longer than its header says.
TEST(Analysis, PlansMadeAheadGiveTheSameImage)
{
	struct chirp_reset_t { ~chirp_reset_t() { anal_chirp_use = ANAL_CHIRP_AUTO; } } reset;	// for the cases below
	anal_setup_t s;
	std::vector<float> snd = sine(300, 1.5), b = sine(2500, 1.5, 0.3);
	for (size_t i = 0; i < snd.size(); i++)
		snd[i] += b[i] * (i % 3000 < 1500);
	struct { const char *what; double stated; int chirp; } cases[] = {
		{"the length read", 1., ANAL_CHIRP_AUTO}, {"a file cut to two thirds", 1.5, ANAL_CHIRP_AUTO},
		{"a file cut to a tenth", 10., ANAL_CHIRP_AUTO}, {"a header that states less", 0.5, ANAL_CHIRP_AUTO},
		{"the length read, rows at the columns as chirp-z transforms", 1., ANAL_CHIRP_ALWAYS},
		{"a file cut to two thirds, chirp-z", 1.5, ANAL_CHIRP_ALWAYS},
	};
	for (auto &c : cases) {
		anal_chirp_use = c.chirp;
		image_t own;
		own.p = s.run(snd, &own.w);
		ASSERT_NE(own.p, nullptr);
		int stated = (int) (snd.size() * c.stated);
		anal_plans_t *plans = anal_plans_start(stated, SR, s.h, s.fmax / SR, s.pps / SR, s.fmin / SR, s.bpo,
			s.min_bpo, s.transition_pps, s.base, s.constant_tr);
		ASSERT_NE(plans, nullptr) << c.what;
		image_t ahead;
		ahead.p = anal_with_plans(snd.data(), snd.size(), SR, &ahead.w, s.h, s.fmax / SR, s.pps / SR, s.fmin / SR,
			s.bpo, s.min_bpo, s.transition_pps, s.base, s.constant_tr, 0, plans);
		anal_plans_free(plans);
		ASSERT_NE(ahead.p, nullptr) << c.what;
		ASSERT_EQ(own.w, ahead.w) << c.what;
		EXPECT_EQ(memcmp(own.p[0], ahead.p[0], sizeof(float) * own.w * s.h), 0) << c.what;
	}
	// nothing to plan for settings the analysis refuses
	EXPECT_EQ(anal_plans_start((int) snd.size(), SR, 1, s.fmax / SR, s.pps / SR, s.fmin / SR, s.bpo,
		s.min_bpo, s.transition_pps, s.base, s.constant_tr), nullptr);
}

// A sound long enough that the analysis gives its spectrum back to the system
// while the rows run, a huge page at a time: every row still finds its band,
// in either layout of the spectrum, on one thread or several, and steady
// sines come out at the levels, each to the others, that a short sound (whose
// spectrum spans too few pages to give any back) gives them. (A build with assertions also makes the
// pages given back unreadable, so that a row that still read one stops there.)
TEST(Analysis, LongSoundsKeepEveryBand)
{
	struct { const char *name; float base; int constant_tr, spectrum; } cases[] = {
		{"log", 2, 0, 0},
		{"constant time resolution", 2, 1, 0},
		{"linear", 1, 0, 0},
		{"spectrum given", 2, 0, 1},
	};
	const int rows[] = {10, 36, 62};
	const double amps[] = {1., 0.5, 0.25};
	for (auto &c : cases) {
		anal_setup_t s;
		s.base = c.base;
		s.constant_tr = c.constant_tr;
		auto analyse = [&](double seconds, int threads, image_t *im) {
			std::vector<float> snd((size_t) (seconds * SR));
			for (int k = 0; k < 3; k++) {
				std::vector<float> v = sine(s.row_freq(rows[k]), seconds, amps[k]);
				for (size_t i = 0; i < snd.size(); i++)
					snd[i] += v[i];
			}
			if (!c.spectrum) {
				im->p = s.run(snd, &im->w, threads);
				return;
			}
			int N = 2 * (int) snd.size();
			float *spec = (float *) calloc(N, sizeof(float));
			memcpy(spec, snd.data(), snd.size() * sizeof(float));
			fftf(spec, spec, N, 0);
			im->p = anal_threaded(spec, snd.size(), SR, &im->w, s.h, N, s.fmax / SR, s.pps / SR, s.fmin / SR,
				s.bpo, s.min_bpo, s.transition_pps, s.base, s.constant_tr, threads);
		};
		image_t one, many, short_sound;
		analyse(40., 1, &one);
		analyse(40., 0, &many);
		analyse(3., 0, &short_sound);
		ASSERT_TRUE(one.p && many.p && short_sound.p) << c.name;
		ASSERT_EQ(one.w, 4000) << c.name;
		ASSERT_EQ(many.w, 4000) << c.name;
		EXPECT_EQ(memcmp(one.p[0], many.p[0], sizeof(float) * one.w * s.h), 0) << c.name << ": threads differ";

		double level[3];
		for (int k = 0; k < 3; k++) {
			const int row = rows[k];
			double lo = 1e30, hi = 0;
			for (int x = 100; x < one.w - 100; x += 7) {
				float v = one.p[row][x];
				lo = std::min(lo, (double) v);
				hi = std::max(hi, (double) v);
				for (int y = row - 4; y <= row + 4; y++) {
					ASSERT_LE(one.p[y][x], v) << c.name << ": row " << y << " above the sine's row " << row << " at column " << x;
				}
			}
			ASSERT_GT(hi, 0.) << c.name << ": row " << row;
			EXPECT_LT((hi - lo) / hi, 0.01) << c.name << ": row " << row << " is not constant";
			level[k] = hi;
		}
		// the levels grow with the square root of the transform size, so
		// the short sound's are compared row to row
		for (int k = 1; k < 3; k++) {
			double want = short_sound.p[rows[k]][150] / short_sound.p[rows[0]][150];
			EXPECT_NEAR(level[k] / level[0], want, 0.01 * want) << c.name << ": row " << rows[k];
		}
	}
}

TEST(Analysis, ConstantTimeResolutionWidensLowBands)
{
	// Near 100 Hz the transition time resolution asks for bands ~9 rows wide;
	// the minimum pitch resolution (24 px/octave for 12 rows per octave) caps
	// them at one row. The option lifts the cap whatever min_bpo holds, and a
	// min_bpo of 0 (what the history records for the option) lifts it too.
	struct { const char *name; float min_bpo; int constant_tr, wide; } cases[] = {
		{"capped", 24, 0, 0},
		{"no minimum", 0, 0, 1},
		{"option on, minimum kept", 24, 1, 1},
		{"option on, no minimum", 0, 1, 1},
	};
	int row = 68, x = 150;
	std::vector<float> snd = sine(anal_setup_t().row_freq(row), 3.);
	image_t ref;
	for (auto &c : cases) {
		anal_setup_t s;
		s.min_bpo = c.min_bpo;
		s.constant_tr = c.constant_tr;
		image_t a;
		a.p = s.run(snd, &a.w);
		ASSERT_NE(a.p, nullptr) << c.name;
		if (c.wide)
			EXPECT_GT(a.p[row - 4][x], 0.1 * a.p[row][x]) << c.name;
		else
			EXPECT_LT(a.p[row - 4][x], 1e-3 * a.p[row][x]) << c.name;
		// every uncapped analysis is the same image
		if (c.wide && ref.p == nullptr) {
			ref.p = a.p;
			ref.w = a.w;
			a.p = nullptr;
		} else if (c.wide) {
			ASSERT_EQ(a.w, ref.w) << c.name;
			EXPECT_EQ(memcmp(a.p[0], ref.p[0], sizeof(float) * a.w * s.h), 0) << c.name;
		}
	}
}

TEST(Analysis, SpectrumInput)
{
	// An already transformed sound, given with its size; anal frees it
	anal_setup_t s;
	int row = 36, n = SR;
	std::vector<float> snd = sine(s.row_freq(row), 1.);
	int N = 2 * n;
	float *spec = (float *) calloc(N, sizeof(float));
	memcpy(spec, snd.data(), n * sizeof(float));
	fftf(spec, spec, N, 0);
	image_t im;
	im.p = anal(spec, n, SR, &im.w, s.h, N, s.fmax / SR, s.pps / SR, s.fmin / SR, s.bpo, s.min_bpo, s.transition_pps, s.base, s.constant_tr);
	ASSERT_NE(im.p, nullptr);
	ASSERT_EQ(im.w, 100);
	for (int y = 0; y < s.h; y++)
		if (y != row) {
			ASSERT_LT(im.p[y][50], im.p[row][50]) << y;
		}
}

TEST(Analysis, RefusesWhatItCannotAnalyse)
{
	struct { const char *name; int n, h; float fmin, fmax, pps, base; } cases[] = {
		{"one row", 1000, 1, 100, 6400, 100, 2},
		{"no rows", 1000, 0, 100, 6400, 100, 2},
		{"negative length", -5, 73, 100, 6400, 100, 2},
		{"zero lowest frequency on a log scale", 1000, 73, 0, 6400, 100, 2},
		{"negative lowest frequency", 1000, 73, -10, 6400, 100, 1},
		{"range upside down", 1000, 73, 6400, 100, 100, 2},
		{"no time resolution", 1000, 73, 100, 6400, 0, 2},
		{"NaN time resolution", 1000, 73, 100, 6400, NAN, 2},
		{"zero base", 1000, 73, 100, 6400, 100, 0},
		{"NaN base", 1000, 73, 100, 6400, 100, NAN},
		// the margin for 0.001 Hz is about 10^10 samples
		{"lowest frequency far too low", 1000, 73, 0.001, 6400, 100, 2},
		{"columns far too many", 1000, 73, 100, 6400, 1e12, 2},
		{"image too large", 1 << 30, 1 << 20, 100, 6400, 44100, 2},
	};
	std::vector<float> snd(1000, 0.5f);
	for (auto &c : cases) {
		int w = 77;
		float **im = anal(snd.data(), c.n, SR, &w, c.h, 0, c.fmax / SR, c.pps / SR, c.fmin / SR, 12, 24, 100, c.base, 0);
		EXPECT_EQ(im, nullptr) << c.name;
		EXPECT_EQ(w, 0) << c.name;
		free_2d((void **) im, 1);
	}

	// a linear axis may start at 0 Hz
	int w = 0;
	float **im = anal(snd.data(), 1000, SR, &w, 50, 0, 6400.f / SR, 100.f / SR, 0, 12, 24, 100, 1, 0);
	EXPECT_NE(im, nullptr);
	free_2d((void **) im, 1);
}

TEST(SpectralTools, BlackmanDownsampling)
{
	struct { int in, out; } cases[] = {{1000, 100}, {1000, 333}, {17, 16}, {5, 1}};
	for (auto &c : cases) {
		std::vector<float> in(c.in, 3.f);
		float *out = blackman_downsampling(in.data(), c.in, c.out);
		ASSERT_NE(out, nullptr);
		for (int i = 0; i < c.out; i++)
			ASSERT_NEAR(out[i], 3.f, 1e-5) << c.in << " -> " << c.out << " at " << i;
		free(out);
	}
	EXPECT_EQ(blackman_downsampling(nullptr, 10, 0), nullptr);

	// a ramp keeps its value at each output's centre
	std::vector<float> ramp(1000);
	for (int j = 0; j < 1000; j++)
		ramp[j] = j;
	float *out = blackman_downsampling(ramp.data(), 1000, 100);
	for (int i = 2; i < 98; i++)
		ASSERT_NEAR(out[i], i * 10., 1e-3) << i;
	free(out);

	// noise against the window evaluated afresh at every tap, at ratios that
	// are not whole and outputs enough for the window to be carried far
	struct { int in, out; } long_cases[] = {{100003, 2000}, {460800, 20000}, {30001, 29000}, {7, 3}};
	for (auto &c : long_cases) {
		std::vector<float> x(c.in);
		unsigned r = 99;
		for (float &v : x) {
			r = r * 1664525u + 1013904223u;
			v = (r >> 8) * (1.f / 8388608.f) - 1.f;
		}
		float *got = blackman_downsampling(x.data(), c.in, c.out);
		ASSERT_NE(got, nullptr);
		double a = (double) c.in / c.out, worst = 0.;
		for (int i = 0; i < c.out; i++) {
			double b = i * a, sum = 0., wsum = 0.;
			for (int j = std::max(0, (int) ceil(b - a)); j <= std::min(c.in - 1, (int) floor(b + a)); j++) {
				double t = (j - b + a) / a, g = 0.42 - 0.5 * cos(M_PI * t) + 0.08 * cos(2. * M_PI * t);
				sum += g * x[j];
				wsum += g;
			}
			worst = std::max(worst, fabs(got[i] - sum / wsum));
		}
		EXPECT_LT(worst, 1e-6) << c.in << " -> " << c.out;
		free(got);
	}
}

TEST(SpectralTools, EnvelopeOfACarrier)
{
	int n = 1000;
	std::vector<float> v(n);
	for (int i = 0; i < n; i++)
		v[i] = 0.7 * cos(2. * M_PI * 50 * i / n + 0.3);
	float *env = envelope(v.data(), &n, 1.f);
	EXPECT_EQ(env, v.data());
	for (int i = 0; i < n; i++)
		ASSERT_NEAR(env[i], 0.7, 1e-4) << i;

	for (int i = 0; i < n; i++)
		v[i] = 0.7 * cos(2. * M_PI * 50 * i / n);
	float *half = envelope(v.data(), &n, 0.5f);
	ASSERT_EQ(n, 500);
	for (int i = 0; i < n; i++)
		ASSERT_NEAR(half[i], 0.7, 1e-4) << i;
	free(half);
}

TEST(SpectralTools, PolarAndBack)
{
	for (int n : {3, 8, 9, 60}) {
		std::vector<float> spec(n), orig;
		for (int i = 0; i < n; i++)
			spec[i] = sin(i * 1.7) + 0.1;
		orig = spec;
		polar(spec.data(), n);
		for (int k = 1; n - k > k; k++) {
			ASSERT_NEAR(spec[k], hypot(orig[k], orig[n - k]), 1e-6) << n << " bin " << k;
			ASSERT_NEAR(spec[n - k], atan2(orig[n - k], orig[k]), 1e-6) << n << " bin " << k;
		}
		dsp_array_rect(spec.data(), n);
		for (int i = 1; i < n; i++)
			ASSERT_NEAR(spec[i], orig[i], 1e-5) << n << " index " << i;
	}
}

TEST(SpectralTools, HarmonicsFile)
{
	TempFolder dir("harmonics");
	char cwd[4096];
	ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
	ASSERT_EQ(chdir(dir.dir), 0);
	harmonics_test();
	FILE *f = fopen("harmonics.raw", "rb");
	float a[1001];
	size_t got = f ? fread(a, sizeof(float), 1001, f) : 0;
	if (f)
		fclose(f);
	remove("harmonics.raw");
	ASSERT_EQ(chdir(cwd), 0);

	ASSERT_EQ(got, 1000u);
	EXPECT_FLOAT_EQ(a[0], 1.f);				// the fundamental
	// harmonic k at (int) (86.5617 ln k): the octave falls just below 60
	for (int k : {2, 3, 5, 17})
		EXPECT_NEAR(a[(int) (86.5617 * log(k))], exp2(-0.18767379 * log(k) * log(k)), 1e-6) << k;
	EXPECT_EQ(a[30], 0.f);
}

// The analysis plans long recordings at the default settings (planning alone:
// opening them is bench_open_memory's, far past what a test may take): two
// hours of sound and three fit the transform and the image, and the limits
// still refuse a sound longer than either can hold
TEST(Analysis, LongRecordingsFitTheLimits)
{
	const analysis_params_t p = analysis_defaults();
	const int h = (int) ((log2(p.fmax) - log2(p.fmin)) * p.bpo + 1.5);
	struct { const char *what; double seconds; bool fits; } cases[] = {
		{ "two hours", 2 * 3600., true },
		{ "three hours", 3 * 3600., true },
		{ "ten hours", 10 * 3600., false },
	};
	for (auto &c : cases) {
		SCOPED_TRACE(c.what);
		const int n = (int) (c.seconds * SR);
		int *sizes = nullptr;
		testing::internal::CaptureStderr();
		int count = anal_transform_sizes(n, SR, h, p.fmax / SR, p.pps / SR, p.fmin / SR, p.bpo, p.min_bpo,
			p.transition_pps, p.logbase, 0, &sizes);
		testing::internal::GetCapturedStderr();
		const long long w = (long long) ((double) n * p.pps / SR);
		if (c.fits) {
			ASSERT_GT(count, 0);
			EXPECT_GE(sizes[0], n);
			EXPECT_LE(w * h, IMAGE_MAX_PIXELS) << w << " x " << h;
		} else
			EXPECT_TRUE(count == 0 || w * h > IMAGE_MAX_PIXELS);
		free(sizes);
	}
}
