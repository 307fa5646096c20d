#include <gtest/gtest.h>
#include <cmath>
#include "support/graphics/colour_spaces.h"

static double lum(double r, double g, double b) { return 0.16 * r + 0.73 * g + 0.11 * b; }

TEST(ColourSpaces, LabLightnessRoundTripsAndInverts)
{
	EXPECT_NEAR(Lab_L_to_linear(0.5), pow(0.66 / 1.16, 3.), 1e-12);
	EXPECT_NEAR(linear_to_Lab_L(Lab_L_to_linear(0.5)), 0.5, 1e-12);
	for (double y : {0., 0.001, 0.008856, 0.01, 0.3, 1.})
		EXPECT_NEAR(Lab_L_to_linear(linear_to_Lab_L(y)), y, 1e-9) << y;
	EXPECT_NEAR(Lab_L_invert(0.), 1., 1e-9);
	EXPECT_NEAR(Lab_L_invert(1.), 0., 1e-9);
}

TEST(ColourSpaces, HslKeepsLuminanceAndBlowsOutIntoRange)
{
	// red at lightness 0.5: 0.5 / 0.16 = 3.125 before the blow-out
	double r, g, b;
	hsl_to_rgb(&r, &g, &b, 1, 0, 0., 1., 0.5);
	EXPECT_NEAR(r, 3.125, 1e-12);
	EXPECT_NEAR(g, 0., 1e-15);	// the L* curve ends a hair above 0
	lrgb_t c = make_colour_hsl_l(1, 0, 0., 1., 0.5);
	EXPECT_EQ(c.r, 32768);
	EXPECT_NEAR(lum(c.r, c.g, c.b) / 32768., 0.5, 1e-4);
	EXPECT_EQ(c.a, 32768);

	// grey in every hue at saturation 0; 60 degrees lights red and green fully
	for (double h : {0., 75., 220., 359.}) {
		lrgb_t grey = make_colour_hsl_l(1, 0, h, 0., 0.4);
		EXPECT_EQ(grey.r, grey.g) << h;
		EXPECT_EQ(grey.g, grey.b) << h;
	}
	hsl_to_rgb(&r, &g, &b, 1, 0, 60., 1., 0.1);
	EXPECT_NEAR(r, g, 1e-12);
	EXPECT_NEAR(b, 0., 1e-15);

	// a negative lightness must not wrap the 16-bit channels
	lrgb_t neg = make_colour_hsl_l(1, 0, 0., 1., -0.5);
	EXPECT_EQ(neg.r, 0);
}

TEST(ColourSpaces, RgbToHslInvertsHslToRgb)
{
	double H, S, L;
	rgb_to_hsl(&H, &S, &L, 1, 0.5, 0.5, 0.5);
	EXPECT_EQ(H, 0.);
	EXPECT_EQ(S, 0.);
	EXPECT_NEAR(L, 0.5, 1e-12);

	struct { double h, s, l; } cases[] = {{10., 0.5, 0.1}, {100., 0.8, 0.2}, {200., 0.3, 0.3}, {300., 0.9, 0.05}, {350., 0.6, 0.1}};
	for (auto k : cases) {
		double r, g, b;
		hsl_to_rgb(&r, &g, &b, 1, 0, k.h, k.s, k.l);
		rgb_to_hsl(&H, &S, &L, 1, r, g, b);
		EXPECT_NEAR(H, k.h, 1e-6) << k.h;
		EXPECT_NEAR(S, k.s, 1e-9) << k.h;
		EXPECT_NEAR(L, k.l, 1e-12) << k.h;
	}
}

TEST(ColourSpaces, IntegerBlowoutMatchesDouble)
{
	int r = 3 * 32768, g = 16384, b = 0;
	double dr = 3., dg = 0.5, db = 0.;
	colour_blowout_int(&r, &g, &b);
	colour_blowout_double(&dr, &dg, &db);
	EXPECT_NEAR(r, 32768, 4);	// the fixed-point steps round down
	EXPECT_NEAR(g / 32768., dg, 2e-3);
	EXPECT_NEAR(b / 32768., db, 2e-3);

	int w = 40000, x = 40000, y = 40000;	// brighter than white: all 1
	colour_blowout_int(&w, &x, &y);
	EXPECT_EQ(w, 32768);
	EXPECT_EQ(y, 32768);
}

TEST(ColourSpaces, YuvBlackWhiteAndSequences)
{
	frgb_t k = yuv_to_frgb({16., 128., 128.}), w = yuv_to_frgb({235., 128., 128.});
	EXPECT_NEAR(k.r, 0., 1e-6);
	EXPECT_NEAR(w.g, 1., 1e-3);
	EXPECT_NEAR(frgb_to_yuv_y({255.f, 255.f, 255.f, 1.f}), 235., 0.1);

	lrgb_t c = get_colour_seq(3.7, 0., 0., 0., 0., 0., 0.);
	EXPECT_NEAR(c.r / 32768., 0.1842, 1e-4);
	EXPECT_EQ(c.r, c.b);
}

// With a weight of 0 a colour's luminance can be 0 or equal its smallest
// channel; both would divide by zero, and such a colour reads as grey
TEST(ColourSpaces, RgbToHslWithAZeroWeightGivesNoNaN)
{
	struct { double r, g, b, l; } cases[] = {
		{1., 0., 0., 0.},	// luminance 0
		{2., 1., 1., 1.},	// luminance equal to the smallest channel: saturation 0
	};
	for (auto k : cases) {
		double H = -1., S = -1., L = -1.;
		rgb_to_hsl_cw(&H, &S, &L, 1, 0., 0.5, 0.5, k.r, k.g, k.b);
		EXPECT_EQ(H, 0.) << k.r << " " << k.g << " " << k.b;
		EXPECT_EQ(S, 0.) << k.r << " " << k.g << " " << k.b;
		EXPECT_EQ(L, k.l) << k.r << " " << k.g << " " << k.b;
	}
}
