/*
 * Checks how calc_screen_limits turns framebuffer size, zoom and offset into a pixel scale,
 * world-unit limits, corners and a clip rectangle. The tests share a 1000 by 600 framebuffer
 * through the global fb, which supplies the size and receives the clip. Empty sizes must leave
 * earlier results standing.
 */
#include <gtest/gtest.h>
#include <cmath>
#include <cstdlib>
#include "support/graphics/framebuffer.h"
#include "support/gui/zoom.h"

struct ZoomFixture : ::testing::Test
{
	// Held apart from fb so TearDown can free what SetUp made before fb goes back to fbs.
	framebuffer_t *mine = NULL;
	void SetUp() override
	{
		mine = fb = init_framebuffer(xyi(1000, 600), xyi(0, 0), IMAGE_USE_LRGB);
	}
	void TearDown() override
	{
		free_raster(&mine->r);
		free(mine);
		fb = &fbs;
	}
};

TEST_F(ZoomFixture, ScreenLimits)
{
	zoom_t z = init_zoom(NULL, 0.8);
	z.offset_uq.x.hi = 2.;
	z.offset_uq.x.lo = 1e-20;
	calc_screen_limits(&z);
	// 600 px over 18 units is 33.3 px per unit, so the half-sizes are 500 / 33.3 = 15 and 300 /
	// 33.3 = 9.
	EXPECT_DOUBLE_EQ(z.base_scale, 600. / 18.);
	EXPECT_DOUBLE_EQ(z.limit_u.x, 15.);
	EXPECT_DOUBLE_EQ(z.limit_u.y, 9.);
	EXPECT_DOUBLE_EQ(z.scrscale, 600. / 18.);
	EXPECT_DOUBLE_EQ(z.iscrscale, 18. / 600.);
	EXPECT_EQ(z.offset_u.x, 2.);
	EXPECT_DOUBLE_EQ(z.margin_u.x, 4. * 0.03 * 0.8);
	EXPECT_DOUBLE_EQ(z.corners.p0.x, 2. - 15.);
	EXPECT_DOUBLE_EQ(z.corners.p1.y, 9.);
	EXPECT_DOUBLE_EQ(z.corners_margin.p0.y, -9. - z.margin_u.y);
	// 0.096 units of margin times 33.3 px per unit is 3.2 px on either side.
	EXPECT_DOUBLE_EQ(fb->clip.p0.x, -3.2);
	EXPECT_DOUBLE_EQ(fb->clip.p1.x, 999. + 3.2);
	EXPECT_DOUBLE_EQ(fb->clip.p1.y, 599. + 3.2);

	// The world origin sits at the centre pixel of the window
	z.offset_uq.x.hi = 0.;
	calc_screen_limits(&z);
	double px = (0. - z.offset_u.x) * z.scrscale - 0.5 + fb->w / 2.;
	double py = (z.offset_u.y - 0.) * z.scrscale - 0.5 + fb->h / 2.;
	EXPECT_DOUBLE_EQ(px, 499.5);
	EXPECT_DOUBLE_EQ(py, 299.5);

	z.zoom = 2.;
	calc_screen_limits(&z);
	EXPECT_DOUBLE_EQ(z.scrscale, 1200. / 18.);
	EXPECT_DOUBLE_EQ(z.corners.p1.x, 7.5);
}

// A minimised window reports a zero size: the view keeps its last limits
// instead of turning into infinities and NaN
TEST_F(ZoomFixture, ZeroWindowKeepsThePreviousLimits)
{
	zoom_t z = init_zoom(NULL, 0.8);
	calc_screen_limits(&z);
	zoom_t before = z;
	rect_t clip = fb->clip;
	// One zero side is enough to keep the old limits.
	struct { int w, h; } sizes[] = {{0, 0}, {0, 600}, {1000, 0}};
	for (auto &s : sizes)
	{
		fb->w = s.w;
		fb->h = s.h;
		calc_screen_limits(&z);
		EXPECT_EQ(z.scrscale, before.scrscale) << s.w << "x" << s.h;
		EXPECT_EQ(z.limit_u.x, before.limit_u.x) << s.w << "x" << s.h;
		EXPECT_EQ(z.corners.p1.x, before.corners.p1.x) << s.w << "x" << s.h;
		EXPECT_FALSE(std::isnan(z.corners_margin.p0.x));
		EXPECT_EQ(fb->clip.p1.x, clip.p1.x);
	}
}
