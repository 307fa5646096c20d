/*
 * Draws soft-edged rectangles straight into a linear 16-bit frame and checks the pixels against
 * exact values and a floating-point model. The cases cover how far the edges reach, the order of
 * the corners, boxes partly or wholly off the frame, and input that must draw nothing. Drawing
 * adds to what the frame already holds, so a test makes a new frame wherever earlier pixels would
 * disturb the result.
 */
#include "tests/support/graphics/draw_fixture.h"
#include "support/graphics/drawrect.h"

using DrawRect = DrawFixture;

// 32768 is full intensity, so with blend_add a pixel reads directly as the rectangle's coverage.
static const lrgb_t white = {32768, 32768, 32768, 32768};

// Coverage is the product of one profile per axis, each the difference of two soft steps. On the
// left edge of a wide box the steps give 0.5 - 0, hence 16384 at full intensity. The corners are
// sorted first, so the model takes them in either order.
static double rect_model(rect_t b, double r, double k, double x, double y)
{
	double x0 = fmin(b.p0.x, b.p1.x), x1 = fmax(b.p0.x, b.p1.x), y0 = fmin(b.p0.y, b.p1.y), y1 = fmax(b.p0.y, b.p1.y);
	double wx = erfr_d((x - x0) / r) - erfr_d((x - x1) / r), wy = erfr_d((y - y0) / r) - erfr_d((y - y1) / r);
	return 32768. * k * wx * wy;
}

TEST_F(DrawRect, EdgesInsideAndOutside)
{
	draw_rect_full_lrgb(rect(xy(10, 10), xy(40, 40)), 1., white, blend_add, 1.);
	EXPECT_EQ(px(25, 25).r, 32768);		// inner zone
	EXPECT_EQ(px(10, 25).r, 16384);		// on the edge
	EXPECT_EQ(px(5, 25).r, 0);

	make_frame(100, 80);
	// Counting writes shows which pixels are visited, even where the added light would round to 0.
	// With a radius of 1 the reach is 10 - 4 = 6 to 40 + 4 = 44.
	draw_rect_full_lrgb(rect(xy(10, 10), xy(40, 40)), 1., white, blend_count, 1.);
	EXPECT_EQ(px(5, 25).a, 0);		// more than 4 radii out: not touched
	EXPECT_EQ(px(6, 25).a, 1);
	EXPECT_EQ(px(44, 44).a, 1);
	EXPECT_EQ(px(45, 44).a, 0);
}

TEST_F(DrawRect, MatchesTheModel)
{
	// The 6 pixel wide box has no column 4 radii away from both sides, so it has no fully lit
	// zone. Coordinates of 1e12 don't fit in an int and have to be limited before any conversion.
	struct { const char *name; rect_t box; double r, k; } cases[] = {
		{"large, nine zones", {{10.3, 12.6}, {70.2, 50.1}}, 1., 1.},
		{"corners reversed", {{70.2, 50.1}, {10.3, 12.6}}, 1., 1.},
		{"mixed corners", {{70.2, 12.6}, {10.3, 50.1}}, 1.5, 0.5},
		{"narrower than 8 radii", {{20, 20}, {26, 60}}, 1., 1.},
		{"small and soft", {{30, 30}, {33, 32}}, 2., 1.},
		{"over the frame's edges", {{-20, -5}, {20, 100}}, 0.8, 1.},
		{"beyond the right edge", {{95, 10}, {300, 20}}, 1., 1.},
		{"whole frame and far beyond", {{-1e12, -1e12}, {1e12, 1e12}}, 1., 1.},
	};
	for (auto &c : cases)
	{
		make_frame(100, 80);
		draw_rect_full_lrgb(c.box, c.r, white, blend_add, c.k);
		int worst = 0;
		for (int y = 0; y < fb->h; y++)
			for (int x = 0; x < fb->w; x++)
				worst = std::max(worst, (int) fabs(px(x, y).g - rect_model(c.box, c.r, c.k, x, y)));
		// 300 out of 32768 allows an error of about 0.9% of full intensity.
		EXPECT_LE(worst, 300) << c.name;
	}
	// Corner order does not matter
	make_frame(100, 80);
	draw_rect_full_lrgb(rect(xy(50, 40), xy(10, 20)), 1., white, blend_add, 1.);
	std::vector<lrgb_t> a = snapshot();
	make_frame(100, 80);
	draw_rect_full_lrgb(rect(xy(10, 20), xy(50, 40)), 1., white, blend_add, 1.);
	std::vector<lrgb_t> b = snapshot();
	// Swapped corners must give identical bytes, not just close values.
	EXPECT_EQ(memcmp(a.data(), b.data(), a.size() * sizeof(lrgb_t)), 0);
}

TEST_F(DrawRect, NothingForEmptyInputs)
{
	// At 1/65536 the brightest pixel would be 32768 / 65536 = 0.5, half a step, and 1e-5 is below
	// that.
	struct { const char *name; rect_t box; double r, k; } cases[] = {
		{"intensity below 1/65536", {{10, 10}, {40, 40}}, 1., 1e-5},
		{"negative intensity", {{10, 10}, {40, 40}}, 1., -1.},
		{"NaN corner", {{NAN, 10}, {40, 40}}, 1., 1.},
		{"NaN radius", {{10, 10}, {40, 40}}, NAN, 1.},
		{"far left of the frame", {{-100, 10}, {-50, 40}}, 1., 1.},
		{"far below the frame", {{10, 200}, {40, 300}}, 1., 1.},
	};
	for (auto &c : cases)
	{
		make_frame(100, 80);
		draw_rect_full_lrgb(c.box, c.r, white, blend_add, c.k);
		EXPECT_EQ(count_nonzero(), 0) << c.name;
	}
	// A zero radius draws hard edges
	draw_rect_full_lrgb(rect(xy(10, 10), xy(20, 20)), 0., white, blend_add, 1.);
	// The last empty case left its frame at zero, so this draws on it without a new one. A pixel
	// exactly on a hard edge still gets half.
	EXPECT_EQ(px(15, 15).r, 32768);
	EXPECT_EQ(px(10, 15).r, 16384);
	EXPECT_EQ(px(9, 15).r, 0);
}

TEST_F(DrawRect, BlackRectangleDarkens)
{
	const lrgb_t black = {0, 0, 0, 32768};
	// The background fades by 1 - k, so 20000 becomes 10000 at one half. Alpha moves towards full
	// by k: 16384 + 0.5 * 16384 = 24576.
	struct { double k; int inside, alpha; } cases[] = {{1., 0, 32768}, {0.5, 10000, 24576}};
	for (auto &c : cases)
	{
		make_frame(100, 80);
		for (int i = 0; i < fb->w * fb->h; i++)
			fb->r.l[i] = lrgb_t{20000, 20000, 20000, 16384};
		draw_rect_full_lrgb(rect(xy(10, 10), xy(60, 60)), 1., black, blend_alphablendfg, c.k);
		EXPECT_NEAR(px(30, 30).r, c.inside, 1) << c.k;
		EXPECT_NEAR(px(30, 30).a, c.alpha, 1) << c.k;
		EXPECT_EQ(px(90, 30).r, 20000) << c.k;
		EXPECT_EQ(px(90, 30).a, 16384) << c.k;
	}
}
