/*
 * Checks circles, points, outlines, arcs, dashes, rounded rectangles and gradients against
 * formulas worked out in the tests themselves. Filled shapes follow erfr of the signed distance to
 * the edge divided by the blur radius, so an edge reads half; rings and points follow a gaussian.
 * Most tests draw with blend_add on a black frame, so a pixel's value is the coverage times 32768,
 * and call make_frame before the next shape because light adds up. Tolerances of a few hundred
 * allow for rounding and table steps.
 */
#include "tests/support/graphics/draw_fixture.h"
#include "support/graphics/drawpolygon.h"

using DrawPolygon = DrawFixture;

static const lrgb_t white = {32768, 32768, 32768, 32768};

TEST_F(DrawPolygon, DiscAndRing)
{
	draw_circle_lrgb(0, white, blend_add, xy(50, 50), 10., 1., 1.);
	EXPECT_EQ(px(50, 50).r, 32768);
	// (60, 50) lies exactly on the radius, so the coverage is erfr(0) = 0.5, or 16384.
	EXPECT_EQ(px(60, 50).r, 16384);
	EXPECT_EQ(px(50, 60).r, 16384);
	EXPECT_EQ(px(75, 50).r, 0);

	make_frame(100, 80);
	draw_circle_lrgb(1, white, blend_add, xy(50, 50), 10., 1., 1.);
	// On the ring's own radius the gaussian is 1. One blur radius outside, at (50, 61), it is
	// exp(-1), or 12055.
	EXPECT_EQ(px(60, 50).r, 32768);
	EXPECT_EQ(px(50, 61).r, 12055);
	make_frame(100, 80);
	draw_circle_lrgb(1, white, blend_count, xy(50, 50), 10., 1., 1.);
	EXPECT_EQ(px(50, 50).a, 0);	// inside the inner limit: untouched
}

TEST_F(DrawPolygon, CirclesMatchTheModel)
{
	// A ring of radius 0 leaves only exp(-(d / b)^2), a round spot, and must not divide by its
	// radius. The disc over the edge has its centre at x = -5, outside the frame.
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
				// v is the distance inside the edge in units of blur, negative outside. For the
				// soft disc, (45, 30) is on the edge: v = 0 and the value is 32768 * 0.5 * 0.5 =
				// 8192.
				double v = (c.R - hypot(x - c.c.x, y - c.c.y)) / c.b;
				double want = 32768. * c.k * (c.mode ? exp(-v * v) : erfr_d(v));
				worst = std::max(worst, (int) fabs(px(x, y).r - want));
			}
		EXPECT_LE(worst, 300) << c.name;
	}
	// The disc at x = 200 ends near x = 190, about 90 blur radii beyond the last column, 99. The
	// other cases have no usable size, place or strength.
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
	// The first four pixels lie on the four sides. The last two, in the middle and to the right,
	// are 10 pixels or more from any side, which shows that the rectangle is not filled.
	struct { int x, y, bright; } rect_px[] = {
		{10, 20, 1}, {40, 20, 1}, {25, 10, 1}, {25, 30, 1}, {25, 20, 0}, {50, 20, 0},
	};
	for (auto &c : rect_px)
		EXPECT_EQ(px(c.x, c.y).r >= 32000, c.bright == 1) << c.x << "," << c.y;

	// A quarter turn clockwise from the top: (50, 30) round to (60, 40)
	make_frame(100, 80);
	// Angles count in turns, with 0 at the top and growing clockwise on the screen, so 0.25 is the
	// rightmost point.
	draw_circle_arc(white, blend_add, xy(50, 40), xy(10, 10), 0., 0.25, 1., 1.);
	EXPECT_NEAR(px(50, 30).r, 16384, 600);		// the arc's two ends
	EXPECT_NEAR(px(60, 40).r, 16384, 600);
	// The point at 45 degrees is (50 + 7.07, 40 - 7.07), within about 0.1 pixel of (57, 33).
	EXPECT_GE(px(57, 33).r, 30000);			// on the way, at 45 degrees
	EXPECT_EQ(px(40, 40).r, 0);			// the other side of the circle
	EXPECT_EQ(px(50, 50).r, 0);

	// start = end: two segments of no length
	make_frame(100, 80);
	draw_circle_arc(white, blend_add, xy(50, 40), xy(10, 10), 0.3, 0.3, 1., 1.);
	EXPECT_EQ(count_nonzero(), 0);

	// Chamfer 0.5 on a square leaves only the diamond of cuts
	make_frame(100, 80);
	// The cuts take half of each 40-pixel side, so they meet at the side middles, such as (40,
	// 20). Each of the two cuts ending there gives about half its light.
	draw_rect_chamfer(rect(xy(20, 20), xy(60, 60)), 1., white, blend_add, 1., 0.5);
	EXPECT_LT(px(20, 20).r, 200);		// the corners are cut away
	EXPECT_GE(px(30, 30).r, 32000);		// the cut from (20, 40) to (40, 20)
	EXPECT_GE(px(40, 20).r, 16000);
}

TEST_F(DrawPolygon, Points)
{
	draw_point_lrgb(white, blend_add, xy(20, 20), 1., 1.);
	EXPECT_EQ(px(20, 20).r, 32768);
	EXPECT_EQ(px(21, 20).r, 12055);
	EXPECT_EQ(px(20, 19).r, 12055);
	// Four radii away the gaussian is exp(-16), far below one step of 1 / 32768.
	EXPECT_EQ(px(24, 20).r, 0);

	// Against the model, off pixel centres and over the frame's corner
	struct { xy_t p; double r, k; } cases[] = {{{40.3, 30.6}, 1.7, 0.8}, {{0.2, 0.4}, 2.5, 1.}};
	// The second point sits almost on the frame's corner, so most of it falls outside and must be
	// cut off without touching other rows.
	for (auto &c : cases)
	{
		make_frame(100, 80);
		draw_point_lrgb(white, blend_add, c.p, c.r, c.k);
		int worst = 0;
		for (int y = 0; y < fb->h; y++)
			for (int x = 0; x < fb->w; x++)
			{
				double dx = (x - c.p.x) / c.r, dy = (y - c.p.y) / c.r;
				worst = std::max(worst, (int) fabs(px(x, y).r - 32768. * c.k * exp(-dx * dx - dy * dy)));
			}
		EXPECT_LE(worst, 250) << c.p.x;
	}

	make_frame(100, 80, IMAGE_USE_FRGB);
	draw_point_frgb(blend_add_fl, xy(20, 20), 1., frgb_t{1.f, 1.f, 1.f, 1.f}, 0.5);
	EXPECT_NEAR(pxf(20, 20).r, 0.5, 1e-4);
	// One pixel away on both axes makes a squared distance of 2, hence exp(-2).
	EXPECT_NEAR(pxf(21, 21).r, 0.5 * exp(-2.), 1e-4);
}

TEST_F(DrawPolygon, DashedLine)
{
	// A period of 10 with half of it drawn gives dashes at 0 to 5, 10 to 15 and so on. Pixels 10k
	// + 2 and 10k + 7 are near the middle of a dash and of a gap.
	draw_line_dashed(white, blend_add, xy(0, 40), xy(100, 40), 10., 0.5, 0., 0.8, 1.);
	for (int k = 0; k < 10; k++)
	{
		EXPECT_GE(px(10 * k + 2, 40).r, 32000) << "dash " << k;
		EXPECT_LE(px(10 * k + 7, 40).r, 300) << "gap " << k;
	}
	make_frame(100, 80);
	draw_line_dashed(white, blend_add, xy(0, 40), xy(100, 40), 10., 0.5, -0.25, 0.8, 1.);
	// The first dash runs from 0 to 2.5, the next from 7.5
	EXPECT_NEAR(px(1, 40).r, 32768 * (erfr_d(1. / 0.8) - erfr_d(-1.5 / 0.8)), 300);
	// Pixel 2 is 2 pixels after the cut start at 0 and 0.5 before the dash's end at 2.5, which
	// gives the two erfr terms.
	EXPECT_NEAR(px(2, 40).r, 32768 * (erfr_d(2. / 0.8) - erfr_d(-0.5 / 0.8)), 300);
	EXPECT_LE(px(5, 40).r, 100);
	EXPECT_NEAR(px(8, 40).r, 32768 * erfr_d(0.5 / 0.8), 300);
	EXPECT_GE(px(10, 40).r, 32000);
	// A phase far before p1 draws the same, without stepping through it
	auto a = snapshot();
	make_frame(100, 80);
	// Whole periods do not change the pattern, so only the -0.25 matters. A loop that advanced one
	// period at a time would need 1e12 steps.
	draw_line_dashed(white, blend_add, xy(0, 40), xy(100, 40), 10., 0.5, -1e12 - 0.25, 0.8, 1.);
	int differ = 0;
	auto b = snapshot();
	for (size_t i = 0; i < a.size(); i++)
		differ += abs(a[i].r - b[i].r) > 300;
	EXPECT_EQ(differ, 0);
	make_frame(100, 80);
	// A phase of 10 periods, each 10 pixels long, puts the first dash at x = 100, where the line
	// ends.
	draw_line_dashed(white, blend_add, xy(0, 40), xy(100, 40), 10., 0.5, 10., 0.8, 1.);	// starts beyond p2
	EXPECT_EQ(count_nonzero(), 0);
}

TEST(RoundRect, DistanceZones)
{
	const int u = 65536;	// one pixel in 16.16
	// The result is the distance to the box less the corner radius, so points in the box or on its
	// border give -2 pixels. At (6, 23) the offsets are 4 and 3, the distance is 5 and the result
	// 3 pixels.
	struct { const char *name; int px, py, want; } cases[] = {
		{"inside", 15 * u, 15 * u, -2 * u},
		{"left of it", 7 * u, 15 * u, 3 * u - 2 * u},
		{"below it", 15 * u, 23 * u, 3 * u - 2 * u},
		{"diagonal 3-4-5", 6 * u, 23 * u, 5 * u - 2 * u},
		{"on the border", 10 * u, 15 * u, -2 * u},
	};
	for (auto &c : cases)
		EXPECT_NEAR(get_dist_to_roundrect(10 * u, 10 * u, 20 * u, 20 * u, 2 * u, c.px, c.py), c.want, 2) << c.name;
}

TEST_F(DrawPolygon, RoundedRectanglesMatchTheModel)
{
	// Coverage erfr(-D/r), D the signed distance to the rounded box
	auto dist = [](rect_t b, double corner, double x, double y) {
		// The box is shrunk by the corner radius, and the distance to what remains, less that
		// radius, is the distance to the rounded outline. With the box from x = 10.4 and corner 9,
		// x0 is 19.4; at (10, 30) D is 9.4 - 9 = 0.4, so the coverage is about 0.286.
		double x0 = b.p0.x + corner, x1 = b.p1.x - corner, y0 = b.p0.y + corner, y1 = b.p1.y - corner;
		double dx = x < x0 ? x0 - x : x > x1 ? x - x1 : 0., dy = y < y0 ? y0 - y : y > y1 ? y - y1 : 0.;
		return hypot(dx, dy) - corner;
	};
	struct { const char *name; rect_t box; double corner, r; } cases[] = {
		{"sharp corners", {{10, 10}, {60, 50}}, 0., 1.},
		{"round corners", {{10.4, 8.2}, {80.7, 60.1}}, 9., 1.},
		{"reversed, soft", {{70, 60}, {20, 15}}, 5., 2.5},
	};
	for (auto &c : cases)
	{
		make_frame(100, 80);
		draw_roundrect(white, blend_add, c.box, c.corner, c.r, 1.);
		// The reversed box has p0 below and to the right of p1. The model needs the corners in
		// order, while draw_roundrect is given the box as it stands.
		rect_t b = sort_rect(c.box);
		int worst = 0;
		for (int y = 0; y < fb->h; y++)
			for (int x = 0; x < fb->w; x++)
				worst = std::max(worst, (int) fabs(px(x, y).r - 32768. * erfr_d(-dist(b, c.corner, x, y) / c.r)));
		EXPECT_LE(worst, 300) << c.name;
	}
	// The inner box reads erfr(corner / radius): half with no corner
	make_frame(100, 80);
	draw_roundrect(white, blend_add, rect(xy(10, 10), xy(60, 50)), 0., 1., 1.);
	EXPECT_EQ(px(30, 30).r, 16384);
	make_frame(100, 80);
	draw_roundrect(white, blend_add, rect(xy(10, 10), xy(60, 50)), 4., 1., 1.);
	EXPECT_EQ(px(30, 30).r, 32768);

	// A frame: the band between the two, the middle left alone
	make_frame(100, 80);
	// The inner box starts 17.5 pixels below the outer top but only 1 pixel in from the other
	// sides, which leaves a wide band at the top. Pixel (50, 18) is 8 pixels below the outer edge
	// and 9.5 above the inner one.
	draw_roundrect_frame(rect(xy(10, 10), xy(90, 70)), rect(xy(11, 27.5), xy(89, 69)), 9., 8., 1., 1., white, blend_add);
	EXPECT_GE(px(50, 18).r, 32000);		// the title band
	EXPECT_LE(px(50, 45).r, 10);		// inside the inner box
	EXPECT_EQ(px(5, 45).r, 0);
	// The outer corner's centre is (19, 19), 11.3 pixels from here. Less the radius of 9, that is
	// about 2.3 pixels outside the shape.
	EXPECT_LE(px(11, 11).r, 2000);		// the rounded outer corner
}

TEST_F(DrawPolygon, PointOnARow)
{
	const lrgb_t white = {32768, 32768, 32768, 32768};
	// Only the row asked for is drawn. Rows 6 and 8 stay black, although a full point of radius 1
	// would reach them.
	draw_point_on_row(white, blend_add, 20., 7., 1., 1.);
	EXPECT_EQ(px(20, 7).r, 32768);
	EXPECT_NEAR(px(21, 7).r, 12055, 40);	// exp(-1)
	EXPECT_EQ(px(20, 6).r, 0);
	EXPECT_EQ(px(20, 8).r, 0);
	int lit = count_nonzero();
	// Rows outside the frame would write beyond its plane
	const double rows[] = {-1., 80., 1e9, NAN};
	// Row 80 is the first one past the frame's 0 to 79. NaN makes every ordered comparison false,
	// so it gets through a test that only asks whether the row is too small or too large.
	for (double row : rows)
		draw_point_on_row(white, blend_add, 20., row, 1., 1.);
	EXPECT_EQ(count_nonzero(), lit);
}

TEST_F(DrawPolygon, PolarGlowKeepsItsMixWithinTheColours)
{
	const lrgb_t orange = {30000, 12000, 2000, 32768};
	// Intensity 3 on the ring: an unclamped mix would go beyond the colour and wrap
	draw_polar_glow(orange, 0, 0, xy(50, 40), 3., 1., 20., 2., 0., 0., 1., 0.);
	// (70, 40) is 20 pixels from the centre, right on the ring. A mix of 3 would ask for 3 * 30000
	// = 90000, more than 16 bits hold; held at 1, it gives exactly the colour.
	EXPECT_EQ(px(70, 40).r, 30000);
	EXPECT_EQ(px(70, 40).b, 2000);
	EXPECT_EQ(px(50, 40).r, 0) << "far from the ring: unchanged";
	EXPECT_EQ(px(50, 40).a, 32768) << "and opaque";
}

TEST_F(DrawPolygon, GaussianGradientAndPolygonBox)
{
	const lrgb_t far_c = {1000, 2000, 3000, 32768}, near_c = {30000, 20000, 10000, 32768};
	// The mix is full at the centre, which gives near_c exactly. Pixel (99, 79) is about 91 pixels
	// away, 18 radii, where only far_c is left.
	draw_gaussian_gradient(far_c, near_c, blend_add, xy(30, 20), 5., xy(0, 0));
	EXPECT_EQ(px(30, 20).r, 30000);
	EXPECT_EQ(px(99, 79).g, 2000);

	xy_t tri[3] = {xy(10.5, 10), xy(50, 10), xy(10, 90)};
	// The -7 values stand out from any real result, so a corner that was not written would show.
	recti_t box = recti(xyi(-7, -7), xyi(-7, -7));
	// The margin of 3 goes on first and the frame's limit after it: 10 - 3 = 7 and 50 + 3 = 53,
	// while 90 + 3 = 93 is cut to the last row, 79.
	ASSERT_EQ(get_bounding_box_for_polygon(tri, 3, &box, 3., 3.), 1);
	EXPECT_EQ(box.p0.x, 7);
	EXPECT_EQ(box.p0.y, 7);
	EXPECT_EQ(box.p1.x, 53);
	EXPECT_EQ(box.p1.y, 79);
	xy_t off[3] = {xy(-50, -50), xy(-20, -50), xy(-50, -20)};
	// Even with the margin this triangle ends at -20 + 3 = -17, left of and above the frame. The
	// box keeps its earlier values, so a caller has to look at the return value before using it.
	EXPECT_EQ(get_bounding_box_for_polygon(off, 3, &box, 3., 3.), 0);
	EXPECT_EQ(box.p1.y, 79) << "unchanged";
}
