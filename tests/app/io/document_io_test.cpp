#include "app/io/document_io.h"
#include "support/memory/alloc.h"
#include "support/fileio/picture.h"
#include "support/fileio/tiff.h"
#include "support/graphics/raster.h"
#include <string>
#include <unistd.h>

#include <gtest/gtest.h>
#include <cmath>
#include <cstdlib>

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
