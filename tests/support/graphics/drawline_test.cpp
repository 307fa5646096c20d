/*
 * Checks the line routines directly, on 16-bit and float frames, against line_model: a smooth step
 * along the line times a gaussian across it. The same line is drawn with blend_add to read its
 * brightness and with blend_count to see how often a pixel is visited, each time on a fresh frame.
 * Further tests cover input that must draw nothing, clipping of very long lines and the limit on
 * the weight. The last test runs the Bresenham walker by itself, with a callback that records the
 * pixels in order.
 */
#include "tests/support/graphics/draw_fixture.h"
#include "support/graphics/drawline.h"
#include "support/graphics/colour.h"

using DrawLine = DrawFixture;

static const lrgb_t white = {32768, 32768, 32768, 32768};

TEST_F(DrawLine, HorizontalLineProfile)
{
	draw_line_thin_lrgb(xy(10, 10), xy(30, 10), 1., white, blend_add, 1.);
	EXPECT_EQ(px(20, 10).r, 32768);		// on the axis
	EXPECT_EQ(px(20, 11).r, 12055);		// one radius across: exp(-1)
	EXPECT_EQ(px(20, 9).r, 12055);
	// At an end point the step along the line is erfr(0) = 0.5, and the other end, 20 radii away,
	// takes nothing off: 32768 / 2 = 16384.
	EXPECT_EQ(px(10, 10).r, 16384);		// half at the end point
	EXPECT_EQ(px(30, 10).r, 16384);
	EXPECT_EQ(px(20, 10).a, 0);		// blend_add leaves alpha alone
	EXPECT_EQ(px(20, 20).r, 0);
	EXPECT_EQ(px(40, 10).r, 0);
}

// Every pixel against the continuous model, for lines in every direction,
// crossing the frame's edges, thin and thick; and no pixel blended twice
TEST_F(DrawLine, MatchesTheModelInEveryDirection)
{
	// Several lines run both ways, and the diagonals run in all four directions, because the
	// stepping depends on the signs of dx and dy and on which is larger.
	struct { const char *name; xy_t p1, p2; double r, k; } cases[] = {
		{"right", {10, 20}, {80, 20}, 0.8, 1.},
		{"left", {80, 20.3}, {10, 20.3}, 0.8, 1.},
		{"down", {50, 5}, {50, 70}, 1., 1.},
		{"up", {50.5, 70}, {50.5, 5}, 1., 0.5},
		{"shallow right-down", {5, 10}, {90, 40}, 1.3, 1.},
		{"steep left-up", {60, 75}, {40, 3}, 0.8, 1.},
		{"diagonal down-right", {10, 10}, {60, 60}, 1., 1.},
		{"diagonal down-left", {60, 10}, {10, 60}, 1., 1.},
		{"diagonal up-left", {60, 60}, {10, 10}, 1., 1.},
		{"diagonal up-right", {10, 60}, {60, 10}, 1., 1.},
		{"off the frame on both sides", {-30, -10}, {130, 90}, 2.5, 1.},
		{"into a corner", {90, 70}, {110, 95}, 1., 0.75},
		{"short", {40.2, 40.7}, {41.1, 41.5}, 0.8, 1.},
		{"steep down-left", {67.26, 30.1}, {61.21, 40.45}, 0.8, 1.},
		{"shallow left-up", {80.3, 50.7}, {12.6, 31.2}, 0.9, 0.6},
	};
	for (auto &c : cases)
	{
		make_frame(100, 80);
		draw_line_thin_lrgb(c.p1, c.p2, c.r, white, blend_add, c.k);
		// The copy has to be taken before the next make_frame, which frees these pixels.
		std::vector<lrgb_t> got = snapshot();
		make_frame(100, 80);
		draw_line_thin_lrgb(c.p1, c.p2, c.r, white, blend_count, c.k);
		int worst = 0;
		for (int y = 0; y < fb->h; y++)
			for (int x = 0; x < fb->w; x++)
			{
				double want = line_model(c.p1, c.p2, c.r, c.k, x, y);
				int v = got[y * fb->w + x].r, calls = px(x, y).a;
				worst = std::max(worst, (int) fabs(v - want));
				ASSERT_LE(calls, 1) << c.name << " pixel " << x << ", " << y << " blended twice";
				// A pixel may be skipped only where the model is at most 60 of 32768, about 0.2
				// percent, which is the faint rim beyond the drawn margin.
				if (want > 60.)
				{
					ASSERT_EQ(calls, 1) << c.name << " pixel " << x << ", " << y << " (" << want << ") missed";
				}
			}
		// The tables step by 1/128 radius (erfr) and 1/256 (gaussian)
		EXPECT_LE(worst, 400) << c.name;
	}
}

TEST_F(DrawLine, DrawsNothingForDegenerateLines)
{
	// The line that misses the corner runs along x + y = -10, about 7 radii from pixel (0, 0). An
	// intensity of 1e-5 gives 32768 * 1e-5 = 0.33, which rounds to a weight of 0.
	struct { const char *name; xy_t p1, p2; double r, k; } cases[] = {
		{"zero length", {20, 20}, {20, 20}, 1., 1.},
		{"NaN end", {20, 20}, {NAN, 30}, 1., 1.},
		{"infinite ends", {-INFINITY, -INFINITY}, {INFINITY, INFINITY}, 1., 1.},
		{"wholly above the frame", {-20, -30}, {120, -40}, 1., 1.},
		{"missing a corner", {-20, 10}, {10, -20}, 1., 1.},
		{"zero radius", {10, 10}, {50, 10}, 0., 1.},
		{"negative radius", {10, 10}, {50, 10}, -1., 1.},
		{"zero intensity", {10, 10}, {50, 10}, 1., 0.},
		{"intensity below 1/65536", {10, 10}, {50, 10}, 1., 1e-5},
		{"negative intensity", {10, 10}, {50, 10}, 1., -1.},
	};
	for (auto &c : cases)
	{
		make_frame(100, 80);
		draw_line_thin_lrgb(c.p1, c.p2, c.r, white, blend_add, c.k);
		EXPECT_EQ(count_nonzero(), 0) << c.name;
	}
}

TEST_F(DrawLine, FaintLineIsOneRow)
{
	// At or below 2e-4 the margin is 0: one Bresenham row along the segment
	draw_line_thin_lrgb(xy(10, 10), xy(50, 20), 1., white, blend_count, 2e-4);
	// blend_count raises alpha, so this is the number of pixels visited. The columns 10 to 50 make
	// 41, and the limits leave room at the two ends.
	int touched = count_nonzero();
	EXPECT_GE(touched, 39);
	EXPECT_LE(touched, 42);
	make_frame(100, 80);
	draw_line_thin_lrgb(xy(10, 10), xy(50, 20), 1., white, blend_add, 2e-4);
	// 32768 * 2e-4 is 6.55, so 7 is the most a single visit can add after rounding.
	for (int i = 0; i < fb->w * fb->h; i++)
		ASSERT_LE(fb->r.l[i].r, 7);
}

TEST_F(DrawLine, HugeLinesAreClippedFirst)
{
	draw_line_thin_lrgb(xy(-1e9, 5), xy(1e9, 5), 1., white, blend_add, 1.);
	EXPECT_EQ(px(50, 5).r, 32768);
	// The ends were moved to the frame's margin, 2.9 radii beyond its edges
	EXPECT_NEAR(px(0, 5).r, 32768, 1);
	// At 2.9 radii from an end erfr is about 0.99998, which takes less than 1 off 32768. The moved
	// ends therefore do not show inside the frame.
	EXPECT_NEAR(px(99, 5).r, 32768, 1);
	EXPECT_EQ(px(50, 6).r, 12055);
}

TEST_F(DrawLine, StrongIntensitySaturatesInsteadOfWrapping)
{
	// A weight of 4.0 would make blend_add's 32768 x weight wrap to 0
	draw_line_thin_lrgb(xy(10, 10), xy(30, 10), 1., white, blend_add, 4.);
	EXPECT_EQ(px(20, 10).r, 32768);
	EXPECT_EQ(px(20, 11).r, 24109);		// 12055 x 65535 >> 15: the weight stops at 2.0
	EXPECT_EQ(intensity_to_weight(1.), 32768);
	// 0.5 / 32768 scales to exactly 0.5 and rounds up to 1. NaN gives 0, so nothing is drawn, and
	// huge values stop at 65535, the largest 16-bit weight.
	EXPECT_EQ(intensity_to_weight(0.5 / 32768.), 1);
	EXPECT_EQ(intensity_to_weight(NAN), 0);
	EXPECT_EQ(intensity_to_weight(1e300), 65535);
}

TEST_F(DrawLine, FloatLineMatchesTheModel)
{
	make_frame(100, 80, IMAGE_USE_FRGB);
	// Green is half of red, so the loop can check that the channels keep their ratio in every
	// pixel.
	frgb_t c = {1.f, 0.5f, 0.25f, 1.f};
	struct { xy_t p1, p2; double r; } cases[] = {
		{{10, 10}, {30, 10}, 1.}, {{70, 5}, {20, 60}, 0.8}, {{-10, 40}, {120, 41}, 2.},
	};
	for (auto &t : cases)
	{
		make_frame(100, 80, IMAGE_USE_FRGB);
		draw_line_thin_frgb(blend_add_fl, t.p1, t.p2, t.r, c, 0.5);
		double worst = 0.;
		for (int y = 0; y < fb->h; y++)
			for (int x = 0; x < fb->w; x++)
			{
				// The model is in 1.15, where 32768 stands for 1, while a float frame holds 1.0
				// for full brightness.
				double want = line_model(t.p1, t.p2, t.r, 0.5, x, y) / 32768.;
				worst = fmax(worst, fabs(pxf(x, y).r - want));
				ASSERT_NEAR(pxf(x, y).g, 0.5 * pxf(x, y).r, 1e-6);
			}
		// This is about 60 times tighter than the 400 of 32768 allowed on 16-bit frames.
		EXPECT_LE(worst, 2e-4) << t.p1.x << "," << t.p1.y;
	}
}

static void plot_record(xyi_t p, void *list, void *, void *, void *)
{
	((std::vector<xyi_t> *) list)->push_back(p);
}

TEST(Bresenham, VisitsEveryPixelOnceFromTheFirstEnd)
{
	// The count is the longer of the two distances plus 1: from (0, 0) to (-2, -7) it is 7 + 1 =
	// 8. Equal ends still give one pixel.
	struct { xyi_t a, b; size_t count; } cases[] = {
		{{0, 0}, {5, 2}, 6}, {{5, 2}, {0, 0}, 6}, {{3, 3}, {3, 3}, 1}, {{0, 0}, {-2, -7}, 8}, {{1, 1}, {4, 4}, 4},
	};
	for (auto &c : cases)
	{
		std::vector<xyi_t> pts;
		bresenham_line_core(c.a, c.b, plot_record, &pts, NULL, NULL, NULL);
		ASSERT_EQ(pts.size(), c.count) << c.a.x << "," << c.a.y << " -> " << c.b.x << "," << c.b.y;
		EXPECT_TRUE(pts.front().x == c.a.x && pts.front().y == c.a.y);
		EXPECT_TRUE(pts.back().x == c.b.x && pts.back().y == c.b.y);
		// No step is longer than one pixel on either axis, so the path has no gaps.
		for (size_t i = 1; i < pts.size(); i++)
			EXPECT_TRUE(abs(pts[i].x - pts[i - 1].x) <= 1 && abs(pts[i].y - pts[i - 1].y) <= 1);
	}

	raster_t r = make_raster(NULL, xyi(4, 4), xyi(0, 0), IMAGE_USE_LRGB);
	lrgb_t c = {1, 2, 3, 4};
	// The walk covers x = -2 to 6 on row 1, but the raster has only columns 0 to 3. Without a
	// bounds test, x = 4 would land on the first pixel of row 2.
	bresenham_line_core(xyi(-2, 1), xyi(6, 1), (bres_plot_func_t) bres_func_lrgb, &r, &c, NULL, NULL);
	for (int x = 0; x < 4; x++)
		EXPECT_EQ(r.l[4 + x].b, 3);	// stored inside, the outside ends skipped
	EXPECT_EQ(r.l[0].b, 0);
	free_raster(&r);
}
