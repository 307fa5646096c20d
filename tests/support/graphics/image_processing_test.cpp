/*
 * Checks the blur, the box downscale, bilinear reads and the per-pixel loops on small pictures
 * whose results can be worked out by hand. Most pictures are float, and one linear 16-bit raster
 * goes through the same pixel functions to cover the conversion both ways.
 */
#include <gtest/gtest.h>
#include <cmath>
#include <vector>
#include "support/graphics/image_processing.h"

TEST(ImageProcessing, BlurKeepsFlatImagesFlatAndInPlaceMatches)
{
	xyi_t dim = xyi(13, 9);
	// Two interleaved channels. The blur reaches past the border of so small a picture, so the
	// weights must still add up to 1 there for the edge samples to keep 0.375.
	std::vector<float> flat(dim.x * dim.y * 2, 0.375f), out(flat.size());
	gaussian_blur(flat.data(), out.data(), dim, 2, 1.5);
	for (size_t i = 0; i < out.size(); i++)
		ASSERT_NEAR(out[i], 0.375f, 1e-6) << "sample " << i;

	std::vector<float> img(dim.x * dim.y);
	for (size_t i = 0; i < img.size(); i++)
		img[i] = std::sin(i * 1.7f);
	std::vector<float> a(img.size());
	// The separate output has to be made first, because the next call overwrites its own source.
	gaussian_blur(img.data(), a.data(), dim, 1, 1.0);
	gaussian_blur(img.data(), img.data(), dim, 1, 1.0);
	EXPECT_EQ(a, img);

	// An impulse far from the edges spreads over 9 taps (n = 5 for radius 1)
	std::vector<float> imp(21 * 21, 0.f), r(imp.size());
	imp[10 * 21 + 10] = 1.f;
	gaussian_blur(imp.data(), r.data(), xyi(21, 21), 1, 1.0);
	// 9 taps are the centre and 4 on each side, so column 14 is the last one reached.
	EXPECT_GT(r[10 * 21 + 14], 0.f);
	EXPECT_EQ(r[10 * 21 + 15], 0.f);
	gaussian_blur(NULL, r.data(), xyi(21, 21), 1, 1.0);
}

TEST(ImageProcessing, BoxDownscaleCoverage)
{
	// 11 pixels halve to 5.5, rounded up to 6. The last output pixel of the first row then covers
	// 2 source pixels instead of 4, and its alpha is expected to be 4 / 2 = 2.
	struct { int size, out; float last_alpha; } cases[] = {{10, 5, 1.f}, {11, 6, 2.f}};
	for (auto c : cases)
	{
		raster_t in = make_raster(NULL, xyi(c.size, c.size), xyi(0, 0), IMAGE_USE_FRGB);
		for (int i = 0; i < c.size * c.size; i++)
			in.f[i] = frgb_t{1.f, 0.5f, 0.f, 1.f};
		raster_t out = make_raster_empty();
		image_downscale_fast_box(&out, xyi(2, 2), IMAGE_USE_FRGB, in);
		ASSERT_EQ(out.dim.x, c.out) << c.size;
		EXPECT_EQ(out.f[0].a, 1.f) << c.size;
		EXPECT_EQ(out.f[0].r, 1.f) << c.size;
		EXPECT_EQ(out.f[c.out - 1].a, c.last_alpha) << c.size;
		free_raster(&out);
		free_raster(&in);
	}
}

TEST(ImageProcessing, BilinearAndPixelLoops)
{
	raster_t r = make_raster(NULL, xyi(3, 2), xyi(0, 0), IMAGE_USE_FRGB);
	for (int i = 0; i < 6; i++)
		r.f[i] = frgb_t{(float) i, 1.f, 1.f, 1.f};
	// Pixel (1, 1) is index 1 + 1 * 3 = 4. At x = -0.5 half the weight falls outside and counts as
	// 0. At (0.5, 0.5) the result is the mean of 0, 1, 3 and 4.
	EXPECT_EQ(get_raster_pixel_bilinear_frgb(r, xy_t{1., 1.}).r, 4.f);
	EXPECT_FLOAT_EQ(get_raster_pixel_bilinear_frgb(r, xy_t{-0.5, 0.}).g, 0.5f);
	EXPECT_FLOAT_EQ(get_raster_pixel_bilinear_frgb(r, xy_t{0.5, 0.5}).r, 2.f);

	image_pixel_process_arg1f(IMAGE_USE_FRGB, pixel_mul_by_ratio, r, 0.5f);
	EXPECT_EQ(r.f[5].r, 2.5f);
	EXPECT_EQ(r.f[5].a, 1.f);
	image_pixel_process_arg0(IMAGE_USE_FRGB, pixel_invert_linear, r);
	EXPECT_EQ(r.f[0].g, 0.5f);
	free_raster(&r);

	// Linear 16-bit pixels take the same float functions without over-reading
	raster_t l = make_raster(NULL, xyi(4, 1), xyi(0, 0), IMAGE_USE_LRGB);
	for (int i = 0; i < 4; i++)
		l.l[i] = lrgb_t{32768, 16384, 0, 32768};
	image_pixel_process_arg1f(IMAGE_USE_LRGB, pixel_mul_by_ratio, l, 0.5f);
	// The last pixel is the one to check, since a loop that steps by the wrong pixel size goes
	// wrong there. Alpha isn't scaled.
	EXPECT_EQ(l.l[3].r, 16384);
	EXPECT_EQ(l.l[3].a, 32768);
	image_pixel_process_arg0(IMAGE_USE_FRGB, pixel_invert_linear, l);	// no such plane: a message
	free_raster(&l);

	double img[2 * 2 * 3] = {0, 9, 9, 2, 9, 9, 4, 9, 9, 6, 9, 9};
	double res[2];
	// The picture has 3 channels but only 2 are asked for, which is all that res has room for. The
	// first is (0 + 2 + 4 + 6) / 4 = 3.
	get_pixel_bilinear_double(res, img, xyi(2, 2), 3, 2, xy_t{0.5, 0.5});
	EXPECT_DOUBLE_EQ(res[0], 3.);
	EXPECT_DOUBLE_EQ(res[1], 9.);
}
