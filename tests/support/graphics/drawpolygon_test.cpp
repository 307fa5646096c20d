#include "tests/support/graphics/draw_fixture.h"
#include "support/graphics/drawpolygon.h"

using DrawPolygon = DrawFixture;

static const lrgb_t white = {32768, 32768, 32768, 32768};

TEST_F(DrawPolygon, DiscAndRing)
{
	draw_circle_lrgb(0, white, blend_add, xy(50, 50), 10., 1., 1.);
	EXPECT_EQ(px(50, 50).r, 32768);
	EXPECT_EQ(px(60, 50).r, 16384);
	EXPECT_EQ(px(50, 60).r, 16384);
	EXPECT_EQ(px(75, 50).r, 0);

	make_frame(100, 80);
	draw_circle_lrgb(1, white, blend_add, xy(50, 50), 10., 1., 1.);
	EXPECT_EQ(px(60, 50).r, 32768);
	EXPECT_EQ(px(50, 61).r, 12055);
	make_frame(100, 80);
	draw_circle_lrgb(1, white, blend_count, xy(50, 50), 10., 1., 1.);
	EXPECT_EQ(px(50, 50).a, 0);	// inside the inner limit: untouched
}

TEST_F(DrawPolygon, CirclesMatchTheModel)
{
	struct { const char *name; int mode; xy_t c; double R, b, k; } cases[] = {
		{"disc", 0, {40.3, 30.8}, 12., 1., 1.},
		{"soft disc", 0, {40, 30}, 5., 3., 0.5},
		{"ring", 1, {50.5, 40}, 20., 0.8, 1.},
		{"disc over the edge", 0, {-5, 70}, 30., 1., 1.},
		{"ring of radius 0", 1, {20, 20}, 0., 1.5, 1.},
	};
	for (auto &c : cases)
	{
		make_frame(100, 80);
		draw_circle_lrgb(c.mode, white, blend_add, c.c, c.R, c.b, c.k);
		int worst = 0;
		for (int y = 0; y < fb->h; y++)
			for (int x = 0; x < fb->w; x++)
			{
				double v = (c.R - hypot(x - c.c.x, y - c.c.y)) / c.b;
				double want = 32768. * c.k * (c.mode ? exp(-v * v) : erfr_d(v));
				worst = std::max(worst, (int) fabs(px(x, y).r - want));
			}
		EXPECT_LE(worst, 300) << c.name;
	}
	struct { const char *name; xy_t c; double R, b, k; } none[] = {
		{"zero intensity", {50, 40}, 10., 1., 0.}, {"zero blur", {50, 40}, 10., 0., 1.},
		{"NaN centre", {NAN, 40}, 10., 1., 1.}, {"outside", {200, 40}, 10., 1., 1.},
		{"negative radius", {50, 40}, -3., 1., 1.},
	};
	for (auto &c : none)
	{
		make_frame(100, 80);
		draw_circle_lrgb(0, white, blend_add, c.c, c.R, c.b, c.k);
		EXPECT_EQ(count_nonzero(), 0) << c.name;
	}
}

TEST_F(DrawPolygon, OutlinesAndArcs)
{
	draw_rect(rect(xy(10, 10), xy(40, 30)), 1., white, blend_add, 1.);
	struct { int x, y, bright; } rect_px[] = {
		{10, 20, 1}, {40, 20, 1}, {25, 10, 1}, {25, 30, 1}, {25, 20, 0}, {50, 20, 0},
	};
	for (auto &c : rect_px)
		EXPECT_EQ(px(c.x, c.y).r >= 32000, c.bright == 1) << c.x << "," << c.y;

	// A quarter turn clockwise from the top: (50, 30) round to (60, 40)
	make_frame(100, 80);
	draw_circle_arc(white, blend_add, xy(50, 40), xy(10, 10), 0., 0.25, 1., 1.);
	EXPECT_NEAR(px(50, 30).r, 16384, 600);		// the arc's two ends
	EXPECT_NEAR(px(60, 40).r, 16384, 600);
	EXPECT_GE(px(57, 33).r, 30000);			// on the way, at 45 degrees
	EXPECT_EQ(px(40, 40).r, 0);			// the other side of the circle
	EXPECT_EQ(px(50, 50).r, 0);

	// start = end: two segments of no length
	make_frame(100, 80);
	draw_circle_arc(white, blend_add, xy(50, 40), xy(10, 10), 0.3, 0.3, 1., 1.);
	EXPECT_EQ(count_nonzero(), 0);

	// Chamfer 0.5 on a square leaves only the diamond of cuts
	make_frame(100, 80);
	draw_rect_chamfer(rect(xy(20, 20), xy(60, 60)), 1., white, blend_add, 1., 0.5);
	EXPECT_LT(px(20, 20).r, 200);		// the corners are cut away
	EXPECT_GE(px(30, 30).r, 32000);		// the cut from (20, 40) to (40, 20)
	EXPECT_GE(px(40, 20).r, 16000);
}
