// draw_fixture.h: a black frame buffer in memory for the drawing tests, the
// continuous models the primitives are checked against, and a blend
// function that counts how often each pixel is blended.
#pragma once
#include <gtest/gtest.h>
#include <cmath>
#include <cstdlib>
#include <vector>
#include "support/graphics/framebuffer.h"

struct DrawFixture : ::testing::Test
{
	framebuffer_t *mine = NULL;
	void make_frame(int w, int h, int mode = IMAGE_USE_LRGB)
	{
		release();
		mine = fb = init_framebuffer(xyi(w, h), xyi(0, 0), mode);
		fb->r.use_frgb = mode == IMAGE_USE_FRGB;
	}
	void release()
	{
		if (mine)
		{
			free_raster(&mine->r);
			free(mine);
			mine = NULL;
		}
		fb = &fbs;
	}
	void SetUp() override { make_frame(100, 80); }
	void TearDown() override { release(); }
	lrgb_t &px(int x, int y) { return fb->r.l[y * fb->w + x]; }
	frgb_t &pxf(int x, int y) { return fb->r.f[y * fb->w + x]; }
	std::vector<lrgb_t> snapshot() { return std::vector<lrgb_t>(fb->r.l, fb->r.l + fb->w * fb->h); }
	int count_nonzero()
	{
		int n = 0;
		for (int i = 0; i < fb->w * fb->h; i++)
			n += fb->r.l[i].r || fb->r.l[i].g || fb->r.l[i].b || fb->r.l[i].a;
		return n;
	}
};

static inline double erfr_d(double x) { return 0.5 * (1. + erf(x)); }

// A white thin line of the given radius and intensity, in 1.15
static inline double line_model(xy_t p1, xy_t p2, double r, double k, double x, double y)
{
	double dx = p2.x - p1.x, dy = p2.y - p1.y, L = hypot(dx, dy);
	double ux = dx / L, uy = dy / L;
	double a = ((x - p1.x) * ux + (y - p1.y) * uy) / r;
	double b = ((y - p1.y) * ux - (x - p1.x) * uy) / r;
	return 32768. * k * (erfr_d(a) - erfr_d(a - L / r)) * exp(-b * b);
}

// Blending that only counts its calls per pixel, in the pixel's alpha
static inline void blend_count(lrgb_t *bg, lrgb_t fg, int i)
{
	(void) fg;
	(void) i;
	bg->a++;
}
