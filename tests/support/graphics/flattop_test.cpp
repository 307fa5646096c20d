// The flat-top filter: its axis parameters, that its weights always add up to
// 1 (so resampling keeps a constant picture constant), and that its
// destination loop stays inside the destination whatever the placement.
#include <gtest/gtest.h>
#include <cmath>
#include "support/graphics/flattop.h"

// The filter of one axis as flattop_init_param makes it
static flattop_param_t param_for_scale(double scale)
{
	flattop_param_t p;
	flattop_init_param(&p, xyi(1000, 1000), xyi(1000, 1000), scale, scale, 0., 0.);
	return p;
}

TEST(Flattop, AxisParameters)
{
	struct { double scale, pscale, knee, flat; bool linear; } cases[] = {
		{1., 1., 0., 1., true},
		{3., 1., 0., 1., true},		// magnification is always the unit tent
		{0.5, 2., 0., 0.5, true},
		{0.25, 4., 0., 0.25, true},
		{0.4, 2.5, 0.5, 1. / 3., false},
		{1. / 1.7, 1.7, 0.3, 0.5, false},
	};
	for (auto &c : cases)
	{
		flattop_param_t p = param_for_scale(c.scale);
		EXPECT_NEAR(p.pscale.x, c.pscale, 1e-12) << c.scale;
		EXPECT_NEAR(p.ipx.knee, c.knee, 1e-12) << c.scale;
		EXPECT_NEAR(p.ipx.flat, c.flat, 1e-12) << c.scale;
		EXPECT_EQ(p.ipx.func == blit_scale_func_linear, c.linear) << c.scale;
		// The falling edge reaches 0 exactly at pscale
		EXPECT_NEAR(c.pscale * p.ipx.slope + p.ipx.intercept, 0., 1e-12) << c.scale;
		EXPECT_NEAR(calc_flattop_slope(c.pscale), p.ipx.slope, 1e-15) << c.scale;
	}
}

TEST(Flattop, WeightFunctions)
{
	// Scale 0.5: a tent of half-width 2 and height 0.5
	EXPECT_DOUBLE_EQ(blit_scale_func_linear(0., 0.5), 0.5);
	EXPECT_DOUBLE_EQ(blit_scale_func_linear(1., 0.5), 0.25);
	EXPECT_DOUBLE_EQ(blit_scale_func_linear(-1., 0.5), 0.25);

	// Scale 0.4: flat 1/3 up to 0.5, then down to 0 at 2.5
	interp_param_t ip;
	calc_interp_param_modlin(&ip, 0.4);
	struct { double d, w; } cases[] = {{0., 1. / 3.}, {0.49, 1. / 3.}, {-0.3, 1. / 3.}, {0.5, 1. / 3.}, {1.5, 1. / 6.}, {-1.5, 1. / 6.}, {2.5, 0.}};
	for (auto &c : cases)
		EXPECT_NEAR(blit_scale_func_modlin(c.d, 0.4, ip), c.w, 1e-12) << c.d;

	// Above a scale of 2 the axis filter is a box of height 1 no wider than a pixel
	calc_interp_param_modlin(&ip, 4.);
	EXPECT_TRUE(std::isfinite(ip.flat) && std::isfinite(ip.slope));
	EXPECT_EQ(blit_scale_func_modlin(0.1, 4., ip), 1.);
	EXPECT_EQ(blit_scale_func_modlin(0.3, 4., ip), 0.);
}

// Every destination pixel deep inside the picture gets weights that are not
// negative and add up to 1, wherever its centre falls between source pixels
TEST(Flattop, WeightsAddUpToOne)
{
	const double scales[] = {0.03, 0.1, 0.3, 1. / 3., 0.37, 0.4, 0.5, 0.61, 0.7, 0.9, 0.999, 1., 1.5, 3., 7.3};
	const double offsets[] = {0., 0.13, 0.5, 0.77, -3.2};
	for (double s : scales)
		for (double off : offsets)
		{
			flattop_param_t p;
			flattop_init_param(&p, xyi(4000, 3), xyi(4000, 1), s, 1., off, 0.);
			// Destination pixels whose window lies wholly inside the source
			int x0 = (int) ceil((p.pscale.x + 1.) * s + off), x1 = (int) ((4000 - p.pscale.x - 2.) * s + off);
			int step = std::max(1, (x1 - x0) / 97);
			for (int x = x0; x < x1; x += step)
			{
				p.dst_pos = xyi(x, 0);
				flattop_calc_j_bounds(&p, off, 0.);
				flattop_calc_weight_y(&p, 0);
				ASSERT_EQ(p.wy, 1.);
				double sum = 0.;
				for (int i = p.src_start.x; i < p.src_end.x; i++)
				{
					double w = flattop_calc_weight(&p, i);
					ASSERT_GE(w, -1e-15) << "scale " << s << " offset " << off << " x " << x << " i " << i;
					sum += w;
				}
				ASSERT_NEAR(sum, 1., 1e-12) << "scale " << s << " offset " << off << " x " << x;
			}
		}
}

TEST(Flattop, ScaleOneCopies)
{
	flattop_param_t p;
	flattop_init_param(&p, xyi(10, 10), xyi(10, 10), 1., 1., 2., 3.);
	p.dst_pos = xyi(5, 7);
	flattop_calc_j_bounds(&p, 2., 3.);
	EXPECT_EQ(p.src_start.x, 3);
	EXPECT_EQ(p.src_end.x, 4);
	EXPECT_EQ(p.src_start.y, 4);
	EXPECT_EQ(p.src_end.y, 5);
	flattop_calc_weight_y(&p, 4);
	EXPECT_EQ(flattop_calc_weight(&p, 3), 1.);
}

// Magnifying by 3 blends the two nearest source pixels linearly
TEST(Flattop, MagnificationIsLinear)
{
	flattop_param_t p;
	flattop_init_param(&p, xyi(30, 1), xyi(10, 1), 3., 1., 0., 0.);
	p.dst_pos = xyi(4, 0);	// source position 4/3
	flattop_calc_j_bounds(&p, 0., 0.);
	flattop_calc_weight_y(&p, 0);
	EXPECT_EQ(p.src_start.x, 1);
	EXPECT_EQ(p.src_end.x, 3);
	EXPECT_NEAR(flattop_calc_weight(&p, 1), 2. / 3., 1e-12);
	EXPECT_NEAR(flattop_calc_weight(&p, 2), 1. / 3., 1e-12);
}

TEST(Flattop, DestinationLoopStaysInside)
{
	const double inf = INFINITY, nan = NAN;
	struct { const char *name; double xscale, xoff; int start, end; } cases[] = {
		{"whole", 1., 0., 0, 11},
		{"left of the destination", 1., -30., 0, 0},
		{"right of the destination", 1., 20., 19, 20},	// one pixel that no source pixel reaches
		{"just touching on the left", 1., -10., 0, 1},
		{"minified", 0.25, 4., 3, 8},
		{"mirrored", -1., 9., 0, 11},
		{"huge offset", 1., 1e300, 0, 0},
		{"huge negative offset", 1., -1e300, 0, 0},
		{"huge scale", 1e300, 0., 0, 20},
		{"infinite offset", 1., inf, 0, 0},
		{"NaN offset", 1., nan, 0, 0},
		{"NaN scale", nan, 0., 0, 0},
		{"zero scale", 0., 5., 0, 0},
	};
	for (auto &c : cases)
	{
		flattop_param_t p;
		flattop_init_param(&p, xyi(20, 20), xyi(10, 10), c.xscale, 1., c.xoff, 0.);
		EXPECT_GE(p.dst_start.x, 0) << c.name;
		EXPECT_LE(p.dst_end.x, 20) << c.name;
		int n = std::max(0, p.dst_end.x - p.dst_start.x);
		if (c.end == 0)
		{
			EXPECT_EQ(n, 0) << c.name;
		}
		else
		{
			EXPECT_EQ(p.dst_start.x, c.start) << c.name;
			EXPECT_EQ(p.dst_end.x, c.end) << c.name;
		}
	}
}

// A mirrored axis reads the source backwards with the same weights
TEST(Flattop, NegativeScaleMirrors)
{
	flattop_param_t p;
	flattop_init_param(&p, xyi(10, 1), xyi(10, 1), -1., 1., 9., 0.);
	p.dst_pos = xyi(2, 0);
	flattop_calc_j_bounds(&p, 9., 0.);
	flattop_calc_weight_y(&p, 0);
	EXPECT_EQ(p.src_start.x, 7);
	EXPECT_EQ(p.src_end.x, 8);
	EXPECT_EQ(flattop_calc_weight(&p, 7), 1.);
}
