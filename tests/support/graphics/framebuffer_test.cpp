#include <gtest/gtest.h>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>
#include "support/graphics/framebuffer.h"

TEST(Framebuffer, IntensityHelpers)
{
	EXPECT_NEAR(intensity_scaling(0., 1.), 0., 1e-12);
	EXPECT_NEAR(intensity_scaling(1., 1.), 0.80902, 1e-5);
	EXPECT_EQ(intensity_scaling(10., 1.), 1.);
	EXPECT_NEAR(intensity_scaling(2., 2.), 0.80902, 1e-5);

	struct { double t, b, limit, want_t, want_b; } cases[] = {
		{0.5, 1., 0.8, 0.8, 0.625},
		{0.5, 1., 0.4, 0.5, 1.},
		{0.5, 2., 0.5, 0.5, 2.},
	};
	for (auto &c : cases)
	{
		double t = c.t, b = c.b;
		thickness_limit(&t, &b, c.limit);
		EXPECT_DOUBLE_EQ(t, c.want_t) << c.limit;
		EXPECT_DOUBLE_EQ(b, c.want_b) << c.limit;
	}

	struct { double i, r, want; } g[] = {
		{1., 1., sqrt(log(5000.))}, {1., 1., 2.918423}, {2e-4, 1., 0.}, {0., 1., 0.}, {1., 2., 2. * sqrt(log(5000.))}, {1., 2., 5.836846},
	};
	for (auto &c : g)
		EXPECT_NEAR(gaussrad(c.i, c.r), c.want, 1e-6) << c.i << " " << c.r;
	// Another thread's calls do not disturb this thread's memo
	gaussrad(3., 1.);
	std::thread t([] { gaussrad(1., 1.); });
	t.join();
	EXPECT_NEAR(gaussrad(3., 1.), sqrt(log(15000.)), 1e-12);
}

struct FramebufferFixture : ::testing::Test
{
	framebuffer_t *mine = NULL;
	void TearDown() override
	{
		if (mine)
		{
			free_raster(&mine->r);
			free(mine);
		}
		fb = &fbs;
	}
};

TEST_F(FramebufferFixture, MakeBlankAndEnlarge)
{
	mine = fb = init_framebuffer(xyi(640, 480), xyi(1920, 1080), IMAGE_USE_LRGB);
	EXPECT_EQ(fb->w, 640);
	EXPECT_EQ(fb->h, 480);
	EXPECT_EQ(fb->r.as, 1920 * 1080);
	EXPECT_EQ(fb->maxdim.x, 1920);
	EXPECT_EQ(fb->use_drawq, 0);

	// Blanking clears w*h pixels, and nothing with a draw queue
	fb->r.l[10] = lrgb_t{1, 2, 3, 4};
	fb->use_drawq = 1;
	screen_blank();
	EXPECT_EQ(fb->r.l[10].r, 1);
	fb->use_drawq = 0;
	fb->r.l[640 * 480] = lrgb_t{9, 9, 9, 9};
	screen_blank();
	EXPECT_EQ(fb->r.l[10].r, 0);
	EXPECT_EQ(fb->r.l[640 * 480].r, 9);	// beyond the frame

	lrgb_t *before = fb->r.l;
	EXPECT_EQ(enlarge_framebuffer(xyi(800, 600)), fb);
	EXPECT_EQ(fb->r.l, before);
	EXPECT_EQ(fb->r.as, 1920 * 1080);
	EXPECT_TRUE(fb->w == 800 && fb->h == 600 && fb->r.dim.x == 800 && fb->r.dim.y == 600);

	fb->r.l[5] = lrgb_t{7, 7, 7, 7};
	enlarge_framebuffer(xyi(2560, 1600));
	EXPECT_EQ(fb->r.as, (int) ceil(2560 * 1600 * 1.2));
	EXPECT_EQ(fb->r.l[5].g, 7);	// contents kept
	fb->r.l[2560 * 1600 - 1] = lrgb_t{1, 1, 1, 1};	// the new size is writable
	EXPECT_TRUE(fb->w == 2560 && fb->h == 1600);

	enlarge_framebuffer(xyi(-5, 100000));	// refused, sizes kept
	EXPECT_TRUE(fb->w == 2560 && fb->h == 1600);

	// A float frame blanks its f plane
	TearDown();
	mine = fb = init_framebuffer(xyi(4, 4), xyi(0, 0), IMAGE_USE_FRGB);
	fb->r.use_frgb = 1;
	EXPECT_TRUE(fb->maxdim.x == 4 && fb->r.as == 16);
	fb->r.f[15] = frgb_t{1, 1, 1, 1};
	screen_blank();
	EXPECT_EQ(fb->r.f[15].a, 0.f);
}

// Blanking looks at the layer in pieces and clears those that hold anything:
// a pixel on either side of a piece's edge, in the last partial piece and at
// the frame's ends is cleared, and one past the frame is kept
TEST_F(FramebufferFixture, BlankClearsEveryPieceThatHoldsAnything)
{
	struct { int w, h, mode; } sizes[] = {{641, 479, IMAGE_USE_LRGB}, {333, 77, IMAGE_USE_FRGB}, {3, 5, IMAGE_USE_LRGB}};
	for (auto &c : sizes)
	{
		mine = fb = init_framebuffer(xyi(c.w, c.h), xyi(c.w + 1, c.h + 1), c.mode);
		fb->r.use_frgb = c.mode == IMAGE_USE_FRGB;
		const size_t px = fb->r.use_frgb ? sizeof(frgb_t) : sizeof(lrgb_t), n = (size_t) c.w * c.h;
		unsigned char *bytes = fb->r.use_frgb ? (unsigned char *) fb->r.f : (unsigned char *) fb->r.l;
		std::vector<size_t> at = {0, n * px - 1};
		for (size_t edge = 4096; edge < n * px; edge += 4096 * 7)
		{
			at.push_back(edge - 1);
			at.push_back(edge);
		}
		for (size_t i : at)
			bytes[i] = 0x80;	// a float's sign alone, -0: not the bytes of 0
		bytes[n * px] = 9;	// beyond the frame
		screen_blank();
		size_t left = 0;
		for (size_t i = 0; i < n * px; i++)
			left += bytes[i] != 0;
		EXPECT_EQ(left, 0u) << c.w << " x " << c.h;
		EXPECT_EQ(bytes[n * px], 9) << c.w << " x " << c.h;
		TearDown();
		mine = NULL;
	}
}

TEST_F(FramebufferFixture, ViewsAndThreadFrames)
{
	zoom_t z = init_zoom(NULL, 0.5);
	EXPECT_EQ(z.zoom, 1.);
	EXPECT_EQ(z.drawing_thickness, 0.5);
	EXPECT_TRUE(z.scrscale == 0. && z.iscrscale == 0. && z.base_scale == 0. && z.corners.p1.x == 0. && z.changed == 0);

	EXPECT_EQ(fb, &fbs);
	framebuffer_t *other = NULL;
	int other_w = 0, other_frgb = 0;
	double other_scale = 0.;
	std::thread t([&]
	{
		EXPECT_EQ(fb, &fbs);	// every thread starts on the main frame buffer
		init_tls_fb(xyi(360, 180), NULL);
		other = fb;
		other_w = fb->w;
		other_frgb = fb->r.use_frgb && fb->r.f != NULL;
		other_scale = zc.base_scale;
	});
	t.join();
	EXPECT_EQ(fb, &fbs);
	ASSERT_NE(other, nullptr);
	EXPECT_EQ(other_w, 360);
	EXPECT_EQ(other_frgb, 1);
	EXPECT_DOUBLE_EQ(other_scale, 10.);
	mine = other;
}
