#include "app/io/document_io.h"
#include "app/io/user_notice.h"
#include "app/graphics/compositing.h"
#include "app/graphics/image_state.h"
#include "app/io/sound_files.h"
#include "support/memory/alloc.h"
#include "support/picture_files/picture.h"
#include "support/picture_files/tiff.h"
#include "support/graphics/raster.h"
#include <string>
#include <vector>
#include <unistd.h>

#include <gtest/gtest.h>
#include <cmath>
#include <cstdlib>
#include <algorithm>
#include <cstring>

TEST(DocumentIo, FileType)
{
	struct case_t { const char *path; int want; };
	const case_t cases[] = {
		{ NULL, 0 }, { "a/PIC.PNG", 1 }, { "noext", 1 }, { "x.tiff", 1 }, { "song.mva", 3 },
		{ "a.flac", 2 }, { "notes.txt", 2 }, { "a.WAV", 2 },
	};
	for (const case_t &k : cases)
		EXPECT_EQ(file_type(k.path), k.want) << (k.path ? k.path : "NULL");
}

TEST(DocumentIo, PictureColours)
{
	uint8 px[12] = { 255, 255, 255, 255, 255, 0, 0, 255, 0, 0, 0, 7 };
	float **im = rgb_to_float(px, 3, 1);
	ASSERT_NE(im, nullptr);
	EXPECT_FLOAT_EQ(im[0][0], 1.f);
	EXPECT_NEAR(im[0][1], 1.f / 3, 1e-6);
	EXPECT_EQ(im[0][2], 0.f);
	free_2d((void **) im, 1);

	struct case_t { uint8 in[4]; uint8 want[4]; };
	const case_t cases[] = {
		{ { 200, 100, 50, 9 }, { 146, 73, 36, 9 } },
		{ { 0, 0, 0, 255 }, { 85, 85, 85, 255 } },
		{ { 30, 0, 0, 1 }, { 98, 78, 78, 1 } },	// near black: a lighter colour of the same hue
	};
	for (const case_t &k : cases)
	{
		uint8 p[4] = { k.in[0], k.in[1], k.in[2], k.in[3] };
		rgb_no_luminosity(p, 1, 1);
		for (int c = 0; c < 4; c++)
			EXPECT_EQ(p[c], k.want[c]) << (int) k.in[0] << " channel " << c;
	}
}

TEST(DocumentIo, ComplementSpill)
{
	// out: the complements after the spill; printed: what standard output gets
	struct case_t { int in[3]; int out[3]; const char *printed; };
	const case_t cases[] = {
		{ { 100, 200, 210 }, { 100, 200, 210 }, "" },
		{ { 301, 100, 109 }, { 255, 123, 132 }, "" },		// channel 0 spills silently
		{ { 100, 311, 99 }, { 128, 255, 127 }, "" },
		{ { 0, 0, 510 }, { 127, 127, 255 }, "  0   0 510 -> 127 127 255\n" },
		{ { 2, 100, 408 }, { 78, 176, 255 }, "  2 100 408 ->  78 176 255\n" },
		{ { 0, 255, 256 }, { 0, 255, 255 }, "  0 255 256 ->   0 255 255\n" },
		// channel 1's spill takes channel 2 over 255: printed with what it became
		{ { 0, 510, 200 }, { 163, 291, 255 }, "127 255 327 -> 163 291 255\n" },
	};
	for (const case_t &k : cases)
	{
		int C[3] = { k.in[0], k.in[1], k.in[2] };
		testing::internal::CaptureStdout();
		rgb_spill_complements(C);
		std::string printed = testing::internal::GetCapturedStdout();
		EXPECT_EQ(printed, k.printed) << k.in[0] << " " << k.in[1] << " " << k.in[2];
		for (int c = 0; c < 3; c++)
			EXPECT_EQ(C[c], k.out[c]) << k.in[0] << " " << k.in[1] << " " << k.in[2] << " channel " << c;
	}
}

TEST(DocumentIo, Normi)
{
	float **im = calloc_2d_contig_t(float, 2, 2);
	im[0][0] = 1; im[0][1] = -4; im[1][0] = 2; im[1][1] = 0.5f;
	EXPECT_FLOAT_EQ(normi(im, 2, 2, 1.f), 0.25f);
	EXPECT_FLOAT_EQ(im[0][1], -1.f);
	EXPECT_FLOAT_EQ(im[1][1], 0.125f);
	for (int i = 0; i < 4; i++)
		im[i / 2][i % 2] = 0;
	EXPECT_EQ(normi(im, 2, 2, 1.f), 0.f);	// all zero: no infinite factor
	EXPECT_EQ(im[0][0], 0.f);
	EXPECT_EQ(normi(im, 2, 0, 3.f), 3.f);
	free_2d((void **) im, 1);

	// rows wider than the eight maxima kept at once: the peak anywhere in a
	// row, its tail included, and a NaN passed over
	struct { int w, at; float peak; int nan_at; } cases[] = {
		{21, 0, -3.f, -1}, {21, 5, 3.f, -1}, {21, 13, -7.f, 2}, {21, 20, 9.f, 20 - 9}, {7, 6, -2.f, 0}, {64, 63, 5.f, 8},
	};
	for (auto &c : cases)
	{
		float **r = calloc_2d_contig_t(float, 3, c.w);
		for (int y = 0; y < 3; y++)
			for (int x = 0; x < c.w; x++)
				r[y][x] = 0.5f * ((x + y) % 3) - 0.5f;
		r[1][c.at] = c.peak;
		if (c.nan_at >= 0)
			r[2][c.nan_at] = NAN;
		EXPECT_FLOAT_EQ(normi(r, c.w, 3, 1.f), 1.f / fabsf(c.peak)) << "width " << c.w << ", peak at " << c.at;
		EXPECT_FLOAT_EQ(r[1][c.at], c.peak < 0 ? -1.f : 1.f) << "width " << c.w << ", peak at " << c.at;
		free_2d((void **) r, 1);
	}
}

// normi_with_extras scales as normi does, its runs of columns are the
// largest values of the scaled rows that compositing finds (at least 0, a NaN
// passed over), in the block's layout: the runs of every row, then the spans;
// and its samples are the scaled pixels at the columns asked
TEST(DocumentIo, NormaliseWithTheRunsAndSamples)
{
	const int R = COMPOSITE_MAX_RUN, S = COMPOSITE_MAX_SPAN;
	struct { const char *name; int w, h; } cases[] = {
		{"narrower than a run", 7, 3}, {"one run", R, 2}, {"a run and a pixel", R + 1, 4},
		{"runs with a tail", 5 * R + 13, 5}, {"two spans and a tail", 2 * R * S + 3 * R + 9, 3},
	};
	for (auto &c : cases)
	{
		float **a = calloc_2d_contig_t(float, c.h, c.w), **b = calloc_2d_contig_t(float, c.h, c.w);
		uint32_t seed = 9;
		for (int y = 0; y < c.h; y++)
			for (int x = 0; x < c.w; x++)
			{
				seed = seed * 1664525u + 1013904223u;
				float v = (float) (seed >> 8) / 16777216.f;
				a[y][x] = x % 11 == 3 ? -4.f * v : x % 17 == 5 ? -0.f : 2.f * v;
			}
		a[c.h - 1][c.w - 1] = 3.f;	// the largest, in the last run's tail
		a[0][c.w / 2] = NAN;
		memcpy(b[0], a[0], (size_t) c.w * c.h * sizeof(float));
		std::vector<float> maxes(composite_max_floats(c.w, c.h), -7.f);
		// the pixels at some columns besides: the first, the last, one twice
		const int columns[] = {0, c.w - 1, c.w / 2, c.w / 3, c.w / 2};
		const int n = (int) (sizeof columns / sizeof columns[0]);
		std::vector<float> samples((size_t) n * c.h, -7.f);
		const normi_extras_t extras = {maxes.data(), columns, n, samples.data()};
		const float f = normi_with_extras(a, c.w, c.h, 1.f, &extras);
		EXPECT_EQ(f, normi(b, c.w, c.h, 1.f)) << c.name;
		EXPECT_EQ(memcmp(a[0], b[0], (size_t) c.w * c.h * sizeof(float)), 0) << c.name << ": the image";
		for (int y = 0; y < c.h; y++)
			for (int x = 0; x < n; x++)
				ASSERT_EQ(memcmp(&samples[(size_t) y * n + x], &b[y][columns[x]], sizeof(float)), 0)
					<< c.name << ": row " << y << ", sample " << x;
		const int runs = (c.w + R - 1) / R, spans = (runs + S - 1) / S;
		ASSERT_EQ(maxes.size(), (size_t) (runs + spans) * c.h) << c.name;
		for (int y = 0; y < c.h; y++)
		{
			for (int r = 0; r < runs; r++)
			{
				float m = 0.f;
				for (int x = r * R; x < std::min(c.w, (r + 1) * R); x++)
					m = std::max(m, b[y][x]);
				ASSERT_EQ(memcmp(&maxes[(size_t) y * runs + r], &m, sizeof m), 0) << c.name << ": row " << y << ", run " << r;
			}
			for (int k = 0; k < spans; k++)
			{
				float m = 0.f;
				for (int r = k * S; r < std::min(runs, (k + 1) * S); r++)
					m = std::max(m, maxes[(size_t) y * runs + r]);
				ASSERT_EQ(maxes[(size_t) runs * c.h + (size_t) y * spans + k], m) << c.name << ": row " << y << ", span " << k;
			}
		}
		free_2d((void **) a, 1);
		free_2d((void **) b, 1);
	}
}

// Sine amplitude in the middle part of a buffer, by projection on the sine and cosine
static double sine_amp(const float *s, size_t n, double f, int rate)
{
	double c = 0, q = 0;
	size_t a = n / 4, b = 3 * n / 4;
	for (size_t i = a; i < b; i++)
	{
		double ph = 2 * M_PI * f * i / rate;
		c += s[i] * cos(ph);
		q += s[i] * sin(ph);
	}
	return 2 * hypot(c, q) / (b - a);
}

TEST(DocumentIo, ResampleKeepsLengthAndLevel)
{
	struct case_t { int from, to; size_t len; double freq; };
	const case_t cases[] = {
		{ 48000, 44100, 48000, 1000 },
		{ 8000, 44100, 4000, 440 },
		{ 44100, 22050, 30000, 3000 },
		{ 11025, 44100, 11025, 2000 },
	};
	for (const case_t &k : cases)
	{
		float *s = (float *) malloc(k.len * sizeof(float));
		for (size_t i = 0; i < k.len; i++)
			s[i] = 0.5f * sin(2 * M_PI * k.freq * i / k.from);
		size_t n = k.len;
		float *r = resample_fft(s, &n, k.from, k.to);
		ASSERT_NE(r, nullptr) << k.from << " -> " << k.to;
		EXPECT_EQ(n, (size_t) llrint((double) k.len / k.from * k.to)) << k.from << " -> " << k.to;
		EXPECT_NEAR(sine_amp(r, n, k.freq, k.to), 0.5, 0.005) << k.from << " -> " << k.to;
		free(r);
	}

	// a constant keeps its level away from the ends
	size_t n = 48000;
	float *c = (float *) malloc(n * sizeof(float));
	for (size_t i = 0; i < n; i++)
		c[i] = 1.f;
	c = resample_fft(c, &n, 48000, 44100);
	ASSERT_EQ(n, 44100u);
	EXPECT_NEAR(c[22050], 1.f, 0.01f);
	free(c);

	n = 0;
	float *z = (float *) malloc(4);
	z = resample_fft(z, &n, 48000, 44100);	// empty: no FFT of size 0
	EXPECT_EQ(n, 0u);
	free(z);
	n = 10;
	EXPECT_EQ(resample_fft((float *) calloc(10, 4), &n, 0, 44100), nullptr);
	EXPECT_EQ(n, 0u);
	EXPECT_EQ(resample_fft(NULL, &n, 48000, 44100), nullptr);
}

TEST(DocumentIo, SaveImage)
{
	float **im = calloc_2d_contig_t(float, 2, 2);
	im[0][0] = 4; im[0][1] = 1; im[1][0] = -2; im[1][1] = 0;
	std::string base = std::string(testing::TempDir()) + "/di_" + std::to_string(getpid());
	std::string tif = base + ".tif", png = base + ".png";
	ASSERT_EQ(save_image_mv(im, 2, 2, tif.c_str()), 1);
	xyi_t dim;
	int ch = 1;
	float *t = load_tiff_file(tif.c_str(), &dim, &ch);
	ASSERT_NE(t, nullptr);
	EXPECT_EQ(t[0], 1.f);
	EXPECT_EQ(t[1], 0.25f);
	EXPECT_EQ(t[2], -0.5f);
	free(t);
	ASSERT_EQ(save_image_mv(im, 2, 2, png.c_str()), 1);
	raster_t r = load_image_lib(NULL, png.c_str(), IMAGE_USE_SRGB);
	ASSERT_NE(r.srgb, nullptr);
	EXPECT_EQ(r.srgb[0].r, 255);
	EXPECT_EQ(r.srgb[1].r, 127);	// a quarter of the maximum
	EXPECT_EQ(r.srgb[2].r, 0);
	free_raster(&r);
	// all zero: black rather than an infinite scale
	for (int i = 0; i < 4; i++)
		im[0][i] = 0;
	ASSERT_EQ(save_image_mv(im, 2, 2, png.c_str()), 1);
	r = load_image_lib(NULL, png.c_str(), IMAGE_USE_SRGB);
	ASSERT_NE(r.srgb, nullptr);
	EXPECT_EQ(r.srgb[3].r, 0);
	free_raster(&r);
	free_2d((void **) im, 1);
	remove(tif.c_str());
	remove(png.c_str());
}

TEST(DocumentIo, StereoMergeOfTwoChannelFiles)
{
	auto tmp = [](const char *name) { return std::string(testing::TempDir()) + "/dio_" + std::to_string(getpid()) + "_" + name; };
	std::string left = tmp("left.wav"), right = tmp("right.wav"), slow = tmp("slow.aiff"), out = tmp("out.wav");
	std::vector<float> l(4410), r(2000), sl(22050);
	for (size_t i = 0; i < l.size(); i++)
		l[i] = 0.5f * sinf(2 * M_PI * 441. * i / 44100);
	for (size_t i = 0; i < r.size(); i++)
		r[i] = 0.25f;
	for (size_t i = 0; i < sl.size(); i++)
		sl[i] = 0.5f * sinf(2 * M_PI * 100. * i / 22050);
	ASSERT_EQ(save_sound_fl32_file(left.c_str(), l.data(), l.size(), 1, 44100), 0);
	ASSERT_EQ(save_sound_fl32_file(right.c_str(), r.data(), r.size(), 1, 44100), 0);
	ASSERT_EQ(save_sound_fl32_file(slow.c_str(), sl.data(), sl.size(), 1, 22050), 0);

	// the right channel is shorter: it ends in silence
	ASSERT_EQ(stereo_merge_files(left.c_str(), right.c_str(), out.c_str()), 0);
	size_t n;
	int ch, rate;
	float *s = load_sound_fl32_select_chan(out.c_str(), &n, &ch, &rate, -1);
	ASSERT_NE(s, nullptr);
	EXPECT_EQ(n, l.size());
	EXPECT_EQ(ch, 2);
	EXPECT_EQ(rate, 44100);
	for (size_t i = 0; i < n; i++)
	{
		ASSERT_EQ(s[i * 2], l[i]) << i;
		ASSERT_EQ(s[i * 2 + 1], i < r.size() ? 0.25f : 0.f) << i;
	}
	free(s);

	// a right file at another rate is brought to the left one's: one second long
	ASSERT_EQ(stereo_merge_files(left.c_str(), slow.c_str(), out.c_str()), 0);
	s = load_sound_fl32_select_chan(out.c_str(), &n, &ch, &rate, -1);
	ASSERT_NE(s, nullptr);
	EXPECT_EQ(rate, 44100);
	EXPECT_EQ(n, 44100u);
	EXPECT_NEAR(s[(44100 / 400) * 2 + 1], 0.5f, 0.01f);	// the 100 Hz crest at 2.5 ms
	free(s);

	struct { const char *what; std::string l, r, o; } refused[] = {
		{ "missing left", "/nonexistent/a.wav", right, out },
		{ "missing right", left, "/nonexistent/b.wav", out },
		{ "output not a sound file name", left, right, tmp("out.txt") },
	};
	remove(out.c_str());
	for (auto &c : refused)
	{
		EXPECT_EQ(stereo_merge_files(c.l.c_str(), c.r.c_str(), c.o.c_str()), -1) << c.what;
		EXPECT_NE(access(c.o.c_str(), F_OK), 0) << c.what;
		// the menu's merge tells the window why
		user_notice_clear();
		EXPECT_EQ(stereo_merge_told(c.l.c_str(), c.r.c_str(), c.o.c_str()), -1) << c.what;
		char notice[512] = "";
		user_notice_get(notice, sizeof notice);
		EXPECT_EQ(strncmp(notice, "Mix to stereo: ", 15), 0) << c.what << ": " << notice;
	}
	remove(left.c_str());
	remove(right.c_str());
	remove(slow.c_str());
}

//==== The sound export's level ====

#include "../app_fixture.h"
#include "app/sound/sound_flags.h"

// Opens wav as a new document, saves it unedited to out as a sound with the
// synthesis and Unnormalised Output given, and reads the file back: its mono
// samples (free them), NULL when a step failed
static float *open_save_read_back(const std::string &wav, const std::string &out, int lossless, int unnormalised,
	size_t *n, int *channels)
{
	AppDoc d;
	d.run("Open \"" + wav + "\"");
	loaded_file_reception(&d.s);
	if (d.img.w <= 1)
		return NULL;
	synthesis_set_lossless(lossless);
	sound_flags.unnormalised_on = unnormalised;
	int saved = save_document_file(&d.s, out.c_str(), "");
	sound_flags.unnormalised_on = 0;
	synthesis_set_lossless(0);
	int rate = 0;
	return saved == 1 ? load_sound_fl32_select_chan(out.c_str(), n, channels, &rate, 0) : NULL;
}

// An unedited document opened from a 440 Hz tone, saved as a sound. In lossless
// mode with Unnormalised Output the file holds the tone at its own level (the
// synthesis' factor 1.5 undone, within 0.1 dB), past full scale too, kept in
// the float file as every sample is; without it the sound is normalised to a
// peak of 0 dBFS. Noise synthesis with the option comes out at the level its
// image gives, not brought up to full scale.
TEST(DocumentSoundExport, UnnormalisedOutputKeepsTheLevelTheSynthesisGives)
{
	struct Case { const char *name; double tone_db; int lossless, unnormalised; double want_db; } cases[] = {
		{"lossless -6 dBFS", -6., 1, 1, -6.}, {"lossless -12 dBFS", -12., 1, 1, -12.},
		{"lossless +3 dBFS", 3., 1, 1, 3.},
		{"lossless -6 dBFS normalised", -6., 1, 0, 0.}, {"lossless -12 dBFS normalised", -12., 1, 0, 0.},
		{"noise -6 dBFS", -6., 0, 1, NAN},
	};
	TempFolder folder("export_level");
	for (const Case &c : cases)
	{
		std::string wav = folder.path("tone.wav"), out = folder.path("out.wav");
		// faded in and out over 200 ms: a tone cut off at full level is a click,
		// whose bands the filter bank adds up only nearly (its peak overshoots)
		std::vector<float> tone(44100);
		for (size_t i = 0; i < tone.size(); i++)
		{
			double edge = fmin((double) i, (double) (tone.size() - 1 - i)) / 8820.;
			double fade = edge >= 1. ? 1. : 0.5 - 0.5 * cos(M_PI * edge);
			tone[i] = (float) (pow(10., c.tone_db / 20.) * fade * sin(2. * M_PI * 440. * (double) i / 44100.));
		}
		ASSERT_EQ(save_sound_fl32_file(wav.c_str(), tone.data(), tone.size(), 1, 44100), 0);
		size_t n = 0;
		int channels = 0;
		float *snd = open_save_read_back(wav, out, c.lossless, c.unnormalised, &n, &channels);
		ASSERT_NE(snd, nullptr) << c.name;
		EXPECT_EQ(channels, 1) << c.name;
		if (c.lossless)
		{
			EXPECT_EQ(n, (size_t) 44100) << c.name << ": the original's length";
		}
		float peak = 0.f;
		for (size_t i = 0; i < n; i++)
			peak = fmaxf(peak, fabsf(snd[i]));
		free(snd);
		if (std::isnan(c.want_db))
		{
			EXPECT_TRUE(peak > 0.f && peak < 0.5f) << c.name << ": a peak of " << peak;
		}
		else
			EXPECT_NEAR(20. * log10(peak), c.want_db, 0.1) << c.name;
	}
}

// The factor on the sound itself: half a second of a -9 dBFS sine in a 16-bit
// and in a float WAV, opened, left unedited and saved in lossless mode with
// Unnormalised Output, comes out at -9 dBFS peak and -12 dBFS RMS (within
// 0.1 dB) from both, as the file holds it; an integer file read at half scale
// came out 6 dB below
TEST(DocumentSoundExport, LosslessUnnormalisedIsTheFilesLevelInIntAndFloat)
{
	struct Case { const char *name; int bits; int is_float; } cases[] = {
		{"16-bit", 16, 0}, {"float", 32, 1},
	};
	TempFolder folder("export_formats");
	const double amp = pow(10., -9. / 20.);
	for (const Case &c : cases)
	{
		std::string wav = folder.path("tone.wav"), out = folder.path("out.wav");
		const int n = 22050, bytes = c.bits / 8;
		auto le = [](std::vector<uint8_t> &v, uint32_t x, int k) { for (int i = 0; i < k; i++) v.push_back((uint8_t) (x >> (8 * i))); };
		std::vector<uint8_t> f = { 'R', 'I', 'F', 'F' };
		le(f, (uint32_t) (36 + n * bytes), 4);
		for (char ch : std::string("WAVEfmt "))
			f.push_back((uint8_t) ch);
		le(f, 16, 4); le(f, c.is_float ? 3 : 1, 2); le(f, 1, 2); le(f, 44100, 4); le(f, 44100 * bytes, 4); le(f, bytes, 2); le(f, c.bits, 2);
		for (char ch : std::string("data"))
			f.push_back((uint8_t) ch);
		le(f, (uint32_t) (n * bytes), 4);
		for (int i = 0; i < n; i++)
		{
			double v = amp * sin(2. * M_PI * 440. * i / 44100.);
			if (c.is_float)
			{
				float x = (float) v;
				uint32_t u;
				memcpy(&u, &x, 4);
				le(f, u, 4);
			}
			else
				le(f, (uint32_t) (int32_t) lrint(v * (double) (1 << (c.bits - 1))), bytes);
		}
		FILE *fp = fopen(wav.c_str(), "wb");
		ASSERT_NE(fp, nullptr);
		fwrite(f.data(), 1, f.size(), fp);
		fclose(fp);

		size_t len = 0;
		int channels = 0;
		float *snd = open_save_read_back(wav, out, 1, 1, &len, &channels);
		ASSERT_NE(snd, nullptr) << c.name;
		// the middle half, away from the cut ends' clicks
		double ss = 0., peak = 0.;
		for (size_t i = len / 4; i < 3 * len / 4; i++)
		{
			ss += (double) snd[i] * snd[i];
			peak = fmax(peak, fabs(snd[i]));
		}
		free(snd);
		EXPECT_NEAR(20. * log10(peak), -9., 0.1) << c.name;
		EXPECT_NEAR(10. * log10(ss / (double) (len / 2)), -9. - 3.0103, 0.1) << c.name;
	}
}
