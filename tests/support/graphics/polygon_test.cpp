// Filled polygons and triangles: the pixel weight against the gaussian mass
// of the polygon, the turning sense that draws, the world-coordinate form
// and its corner limit, and the dispatcher's modes.
#include "tests/support/graphics/draw_fixture.h"
#include <algorithm>
#include "support/graphics/drawpolygon.h"
#include "support/graphics/drawing_dispatch.h"
#include "support/graphics/drawqueue.h"
#include "support/graphics/data_cl.h"

using Polygon = DrawFixture;

// One unit of light is 32768 in a 16-bit channel, so a pixel with half of its weight inside a
// white polygon reads 16384.
static const lrgb_t white = {32768, 32768, 32768, 32768};

// The gaussian mass exp(-|q - c|^2 / r^2) / (pi r^2) of a convex polygon
// around c: along x by the midpoint rule, within 5 radii of c; along y
// exactly, through erf over the column's chord of the polygon
static double polygon_mass(const xy_t *p, int n, xy_t c, double r)
{
	const int steps = 4000;
	const double x0 = c.x - 5. * r, dx = 10. * r / steps;
	double sum = 0.;
	for (int k = 0; k < steps; k++)
	{
		// The limits start reversed, so a column that misses the polygon keeps lo above hi and
		// adds nothing to the sum.
		double x = x0 + (k + 0.5) * dx, lo = INFINITY, hi = -INFINITY;
		for (int i = 0, j = n - 1; i < n; j = i, i++)
		{
			double xa = p[j].x, xb = p[i].x;
			// A vertical edge would divide by zero below. Its two ends still count, because the
			// neighbouring edges include their end points, and meeting a corner twice doesn't
			// change a minimum or maximum.
			if (xa == xb || x < fmin(xa, xb) || x > fmax(xa, xb))
				continue;
			double y = p[j].y + (p[i].y - p[j].y) * (x - xa) / (xb - xa);
			lo = fmin(lo, y);
			hi = fmax(hi, y);
		}
		if (lo < hi)
			sum += exp(-(x - c.x) * (x - c.x) / (r * r)) * (erf((hi - c.y) / r) - erf((lo - c.y) / r));
	}
	// The integral along y is sqrt(pi) r / 2 times the erf difference. Divided by pi r^2, that
	// leaves 0.5 / (sqrt(pi) r).
	return sum * dx * 0.5 / (sqrt(M_PI) * r);
}

TEST(PolygonWeight, MatchesTheGaussianMass)
{
	const xy_t tri[3] = {xy(10, 10), xy(50, 10), xy(10, 50)};
	const xy_t quad[4] = {xy(20, 5), xy(35, 20), xy(20, 35), xy(5, 20)};	// a diamond
	const xy_t thin[3] = {xy(0, 0), xy(3, 0.5), xy(0, 1)};	// narrower than its blur
	struct { const char *name; const xy_t *p; int n; double r; xy_t at; } cases[] = {
		{"inside", tri, 3, 1., xy(20, 20)},
		{"on an edge", tri, 3, 1., xy(30, 10)},
		{"beside an edge", tri, 3, 1.5, xy(30, 11.2)},
		{"right-angle corner", tri, 3, 1., xy(10, 10)},
		{"near the sharp corner", tri, 3, 2., xy(48, 12.5)},
		{"beyond the sharp corner", tri, 3, 2., xy(52, 9)},
		{"outside the long edge", tri, 3, 1., xy(31, 31)},
		{"diamond tip", quad, 4, 1.2, xy(35, 20)},
		{"diamond edge", quad, 4, 0.7, xy(27.5, 12.5)},
		{"far outside", quad, 4, 1., xy(60, 60)},
		{"thin sliver", thin, 3, 1., xy(1, 0.5)},
		{"thin sliver, wide blur", thin, 3, 3., xy(-1, 2)},
	};
	for (auto &c : cases)
	{
		// The weight function takes no centre or radius, so the corners are first moved to put the
		// pixel at the origin and then measured in blur radii. Four slots hold the largest case.
		xy_t q[4];
		for (int i = 0; i < c.n; i++)
			q[i] = xy((c.p[i].x - c.at.x) / c.r, (c.p[i].y - c.at.y) / c.r);
		// All the shapes list their corners clockwise with y down, a sense for which the weight
		// comes out negative, hence the minus sign.
		EXPECT_NEAR(-calc_polygon_pixel_weight(q, c.n), polygon_mass(c.p, c.n, c.at, c.r), 3e-4) << c.name;
	}
}

TEST_F(Polygon, ClockwiseTrianglesDrawAndTheOtherSenseDoesNot)
{
	draw_triangle(triangle(xy(10, 10), xy(50, 10), xy(10, 50)), white, 1., 1.);
	EXPECT_NEAR(px(20, 20).r, 32768, 40) << "inside";
	EXPECT_NEAR(px(30, 10).r, 16384, 80) << "on the top edge";
	// 30 + 40 is 10 past the edge x + y = 60, about 7 blur radii away, where the weight rounds to
	// zero.
	EXPECT_EQ(px(30, 40).r, 0) << "beyond the long edge";
	EXPECT_EQ(px(20, 20).a, 0) << "alpha is left alone";
	int lit = count_nonzero();
	EXPECT_GT(lit, 40 * 40 / 2);

	make_frame(100, 80);
	// The same triangle with its last two corners swapped.
	draw_triangle(triangle(xy(10, 10), xy(10, 50), xy(50, 10)), white, 1., 1.);
	// Counter-clockwise on screen: nothing but the approximations' residue,
	// below 1e-4 of the colour
	for (int y = 0; y < 80; y++)
		for (int x = 0; x < 100; x++)
			ASSERT_LE(px(x, y).r, 3) << x << ", " << y;
}

TEST_F(Polygon, PixelsFollowTheModelAndSaturate)
{
	const xy_t quad[4] = {xy(20.3, 5.6), xy(45.1, 24.2), xy(30.7, 52.9), xy(8.2, 30.4)};
	const lrgb_t half = {16384, 8192, 4096, 32768};
	xy_t p[4];
	std::copy(quad, quad + 4, p);
	draw_polygon_lrgb(p, 4, half, 1.7, 1.);
	double worst = 0.;
	for (int y = 0; y < 60; y += 3)
		for (int x = 0; x < 55; x += 3)
		{
			// Whole coordinates are pixel centres here. 16384 is the red of the colour, and green
			// is half of red, so it is compared with want / 2.
			double want = 16384. * polygon_mass(quad, 4, xy(x, y), 1.7);
			worst = fmax(worst, fabs(px(x, y).r - want));
			EXPECT_NEAR(px(x, y).r, want, 60) << x << ", " << y;
			EXPECT_NEAR(px(x, y).g, want / 2, 40) << x << ", " << y;
		}
	EXPECT_GT(px(25, 30).r, 16000);

	// Two more coats: the channels stop at 1.0 rather than wrap
	draw_polygon_lrgb(p, 4, half, 1.7, 1.);
	// Coats add up: red would reach 3 * 16384 = 49152 and is held at 32768, while blue reaches
	// only 3 * 4096 = 12288 and must keep its exact sum.
	draw_polygon_lrgb(p, 4, half, 1.7, 1.);
	EXPECT_EQ(px(25, 30).r, 32768);
	EXPECT_NEAR(px(25, 30).b, 3 * 4096, 8);
}

TEST_F(Polygon, FivePointsDrawDirectlyButNotInTheQueue)
{
	xy_t five[5] = {xy(10, 10), xy(50, 10), xy(60, 30), xy(30, 50), xy(10, 40)};
	draw_polygon(five, 5, white, 1., 1.);
	EXPECT_NEAR(px(30, 30).r, 32768, 40);
	EXPECT_NEAR(px(58, 30).r, 0.5 * 32768. * polygon_mass(five, 5, xy(58, 30), 1.) * 2., 400);

	release();
	fb = init_framebuffer(xyi(100, 80), xyi(0, 0), IMAGE_USE_SRGB);
	fb->use_drawq = 2;
	drawq_alloc();
	// Element 0 holds the index where the next entry starts. An unchanged value therefore means
	// nothing was queued, and the four-corner call below must put its type at that index.
	int before = fb->drawq_data[0];
	draw_polygon(five, 5, white, 1., 1.);
	EXPECT_EQ(fb->drawq_data[0], before) << "five corners write no entry";
	draw_polygon(five, 4, white, 1., 1.);
	EXPECT_EQ(fb->drawq_data[before], DQT_TETRAGON);
	// The queue is reached through fb, so it is freed while fb still points to this framebuffer.
	// Afterwards fb goes back to fbs.
	drawq_free();
	data_cl_free();
	free_raster(&fb->r);
	free(fb);
	fb = &fbs;
}

TEST_F(Polygon, WorldCornersTurnClockwiseAndMoreThanSixteenAreRefused)
{
	// zc is shared with the drawing code, so it is saved here and put back at the end of the test.
	zoom_t keep = zc;
	zc = zoom_t{};
	zc.scrscale = 1.;
	zc.iscrscale = 1.;
	zc.offset_u = xy(0, 0);
	// Counter-clockwise with y up: (0, 0) -> (20, 0) -> (0, 20) in the world
	xy_t world[3] = {xy(0, 0), xy(20, 0), xy(0, 20)};
	draw_polygon_wc(world, 3, white, 1., 1.);
	// (4, 4) is 4 pixels from both legs and about 8.5 from the long edge, far enough for full
	// white with a radius of 1. Drawn directly in screen coordinates, this turning sense would
	// leave only residue.
	xy_t inside = to_screen_coord_xy(xy(4, 4), zc);
	EXPECT_NEAR(px((int) lrint(inside.x), (int) lrint(inside.y)).r, 32768, 40);
	EXPECT_EQ(world[0].x, 0.) << "the caller's corners are not changed";

	// 17 corners would overflow the converted copy: nothing is drawn
	make_frame(100, 80);
	xy_t many[17];
	for (int i = 0; i < 17; i++)
		many[i] = xy(10. * cos(-i * 2. * M_PI / 17.), 10. * sin(-i * 2. * M_PI / 17.));
	draw_polygon_wc(many, 17, white, 1., 1.);
	EXPECT_EQ(count_nonzero(), 0);
	draw_polygon_wc(many, 0, white, 1., 1.);
	draw_polygon_wc(many, 16, white, 1., 1.);
	EXPECT_GT(count_nonzero(), 0) << "16 corners are drawn";
	zc = keep;
}

TEST_F(Polygon, FloatFramesDiscardAndBadInputDrawNothing)
{
	xy_t tri[3] = {xy(10, 10), xy(50, 10), xy(10, 50)};
	fb->discard = 1;
	draw_polygon(tri, 3, white, 1., 1.);
	// Cleared again so that each call below is refused for its own bad argument and not for the
	// discard flag.
	fb->discard = 0;
	draw_polygon(tri, 3, white, 0., 1.);
	draw_polygon(tri, 3, white, NAN, 1.);
	draw_polygon(tri, 3, white, 1., 0.);
	draw_polygon(tri, 2, white, 1., 1.);
	xy_t bad[3] = {xy(10, 10), xy(NAN, 10), xy(10, 50)};
	draw_polygon(bad, 3, white, 1., 1.);
	// 1e300 is finite, so a test for NaN or infinity alone would let it through, yet it is far
	// beyond any integer pixel range.
	xy_t far[3] = {xy(1e300, 10), xy(50, 10), xy(10, 50)};
	draw_polygon(far, 3, white, 1., 1.);
	// One count covers all seven calls, since a single lit pixel from any of them would remain in
	// the frame.
	EXPECT_EQ(count_nonzero(), 0);

	make_frame(100, 80, IMAGE_USE_FRGB);
	draw_polygon(tri, 3, white, 1., 1.);
	for (int i = 0; i < 100 * 80; i++)
		ASSERT_EQ(fb->r.f[i].r, 0.f);
}
