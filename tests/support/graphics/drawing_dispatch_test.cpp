/*
 * Draws each shape twice, once through the general drawing call and once through its `_lrgb`
 * variant with the expected radius and intensity, and compares the two pictures byte by byte.
 * picture() gives each drawing a black frame of its own and returns a copy of the pixels. Other
 * tests read pixels straight from the current frame to check the discard, queue and float modes.
 * The focus depth and the zoom zc are globals that the drawing and conversion calls read, so a
 * test that changes them has to put them back.
 */
#include "tests/support/graphics/draw_fixture.h"
#include <cstring>
#include "support/graphics/drawing_dispatch.h"
#include "support/graphics/drawline.h"
#include "support/graphics/drawrect.h"
#include "support/graphics/drawpolygon.h"
#include "support/graphics/view.h"

static const lrgb_t white = {32768, 32768, 32768, 32768};

struct Dispatch : DrawFixture
{
	void TearDown() override
	{
		// The depth outlives the frame. Left at 0.4 by a test, it would widen the lines of the
		// tests that run after it.
		focus_ksg.depth = 0.;
		DrawFixture::TearDown();
	}
	// Draws with f on a fresh frame and returns the picture
	template <typename F> std::vector<lrgb_t> picture(F f)
	{
		// This frees the previous frame, so a reference taken earlier with px() is no longer valid
		// afterwards. The returned vector is a copy and stays usable.
		make_frame(100, 80);
		f();
		return snapshot();
	}
	static bool same(const std::vector<lrgb_t> &a, const std::vector<lrgb_t> &b)
	{
		// There is no tolerance, and alpha counts too: a difference of 1 in one channel makes the
		// pictures unequal.
		return a.size() == b.size() && memcmp(a.data(), b.data(), a.size() * sizeof(lrgb_t)) == 0;
	}
};

TEST_F(Dispatch, DirectModeDrawsTheVariants)
{
	auto line = picture([] { draw_line_thin(xy(10, 10), xy(60, 40), 0.8, white, blend_add, 1.); });
	EXPECT_TRUE(same(line, picture([] { draw_line_thin_lrgb(xy(10, 10), xy(60, 40), 0.8, white, blend_add, 1.); })));
	auto box = picture([] { draw_rect_full(rect(xy(10, 10), xy(60, 40)), 1., white, blend_add, 0.5); });
	EXPECT_TRUE(same(box, picture([] { draw_rect_full_lrgb(rect(xy(10, 10), xy(60, 40)), 1., white, blend_add, 0.5); })));
	auto disc = picture([] { draw_circle(0, white, blend_add, xy(50, 40), 10., 1., 1.); });
	EXPECT_TRUE(same(disc, picture([] { draw_circle_lrgb(0, white, blend_add, xy(50, 40), 10., 1., 1.); })));
	// Index 40 * 100 + 50 is pixel (50, 40), the disc's centre. It shows that the two equal
	// pictures are not both black.
	EXPECT_EQ(disc[40 * 100 + 50].r, 32768);
}

TEST_F(Dispatch, NothingWhileDiscardingOrQueued)
{
	// Each mode sets one of the two fields and leaves the other at 0, so each is shown to stop
	// direct drawing by itself.
	struct { const char *name; int discard, use_drawq; } modes[] = {{"discard", 1, 0}, {"queue", 0, 1}, {"cpu queue", 0, 2}};
	for (auto &m : modes)
	{
		make_frame(100, 80);
		// The fields belong to the frame, so they are set after make_frame has replaced it.
		fb->discard = m.discard;
		fb->use_drawq = m.use_drawq;
		draw_line_thin(xy(10, 10), xy(60, 40), 1., white, blend_add, 1.);
		draw_rect_full(rect(xy(10, 10), xy(60, 40)), 1., white, blend_add, 1.);
		draw_black_rect(rect(xy(10, 10), xy(60, 40)), 1., 1.);
		draw_circle(1, white, blend_add, xy(50, 40), 10., 1., 1.);
		draw_triangle_thin(triangle(xy(10, 10), xy(50, 10), xy(10, 50)), 1., white, blend_add, 1.);
		EXPECT_EQ(count_nonzero(), 0) << m.name;
	}
	// The inverted black rectangle exists only in the queue
	make_frame(100, 80);
	// On a black frame a black rectangle would not show. Pixel (90, 70) lies outside the box,
	// where an inverted rectangle would paint.
	for (int i = 0; i < fb->w * fb->h; i++)
		fb->r.l[i] = white;
	draw_black_rect_inverted(rect(xy(10, 10), xy(60, 40)), 1., 1.);
	EXPECT_EQ(px(90, 70).r, 32768);
}

TEST_F(Dispatch, FocusBlurWidensLinesAndKeepsFilledShapes)
{
	focus_ksg.depth = 0.4;
	double k = 1.;
	// Depth 0.4 adds a blur of 7.5 pixels: hypot(7.5, 0.8) is about 7.543, and the intensity falls
	// to 0.8 / 7.543, about 0.106. With a last argument of 1 the factor is squared, about 0.011,
	// for light that spreads along both axes.
	double r = drawing_focus_adjust(focus_ksg, 0.8, &k, 0);
	EXPECT_NEAR(r, hypot(7.5, 0.8), 1e-12);
	EXPECT_NEAR(k, 0.8 / r, 1e-12);
	double k2 = 1.;
	drawing_focus_adjust(focus_ksg, 0.8, &k2, 1);
	EXPECT_NEAR(k2, (0.8 / r) * (0.8 / r), 1e-12);

	auto line = picture([] { draw_line_thin(xy(10, 40), xy(90, 40), 0.8, white, blend_add, 1.); });
	EXPECT_TRUE(same(line, picture([=] { draw_line_thin_lrgb(xy(10, 40), xy(90, 40), r, white, blend_add, 0.8 / r); })));
	// The box gets the wider radius but keeps intensity 1, since blur softens only the edge of a
	// filled area. The line and the ring are dimmed by 0.8 / r.
	auto box = picture([] { draw_rect_full(rect(xy(10, 10), xy(90, 70)), 0.8, white, blend_add, 1.); });
	EXPECT_TRUE(same(box, picture([=] { draw_rect_full_lrgb(rect(xy(10, 10), xy(90, 70)), r, white, blend_add, 1.); })));
	auto ring = picture([] { draw_circle(1, white, blend_add, xy(50, 40), 20., 0.8, 1.); });
	EXPECT_TRUE(same(ring, picture([=] { draw_circle_lrgb(1, white, blend_add, xy(50, 40), 20., r, 0.8 / r); })));

	focus_ksg.depth = 0.;
	k = 0.7;
	EXPECT_EQ(drawing_focus_adjust(focus_ksg, 0.8, &k, 1), 0.8);
	EXPECT_EQ(k, 0.7);
}

TEST_F(Dispatch, FloatFrame)
{
	make_frame(100, 80, IMAGE_USE_FRGB);
	draw_line_thin(xy(10, 10), xy(30, 10), 1., white, blend_sub, 1.);	// float frames always add, limited to 1
	EXPECT_NEAR(pxf(20, 10).r, 1.f, 1e-4);
	EXPECT_NEAR(pxf(20, 11).r, exp(-1.), 1e-3);
	// A second pass would bring the axis to about 2, so an exact 1 shows the limit at work.
	draw_line_thin(xy(10, 10), xy(30, 10), 1., white, blend_add, 1.);
	EXPECT_EQ(pxf(20, 10).r, 1.f);
	// No float rectangles or circles: nothing changes
	frgb_t before = pxf(50, 40);
	// Pixel (50, 40) lies inside both the rectangle and the circle, so either one would change it
	// if it were drawn.
	draw_rect_full(rect(xy(40, 30), xy(60, 50)), 1., white, blend_add, 1.);
	draw_circle(0, white, blend_add, xy(50, 40), 5., 1., 1.);
	EXPECT_EQ(memcmp(&before, &pxf(50, 40), sizeof(frgb_t)), 0);
}

TEST_F(Dispatch, BlackRectangle)
{
	// At strength 0.5 the grey 20000 keeps half its value, 10000. Alpha stays at full, and (5, 5)
	// lies well outside the box.
	struct { double k; int inside; } cases[] = {{1., 0}, {0.5, 10000}};
	for (auto &c : cases)
	{
		make_frame(100, 80);
		for (int i = 0; i < fb->w * fb->h; i++)
			fb->r.l[i] = lrgb_t{20000, 20000, 20000, 32768};
		draw_black_rect(rect(xy(20, 20), xy(70, 60)), 1., c.k);
		EXPECT_NEAR(px(45, 40).g, c.inside, 1) << c.k;
		EXPECT_EQ(px(45, 40).a, 32768) << c.k;
		EXPECT_EQ(px(5, 5).g, 20000) << c.k;
	}
}

// Blending that records which pixel each call touched, in order
static std::vector<int> touched;
static lrgb_t *touched_base;
static void blend_record(lrgb_t *bg, lrgb_t fg, int i)
{
	(void) fg;
	(void) i;
	// The distance from the first pixel is y * width + x, so the column comes back as the
	// remainder by the width.
	touched.push_back((int) (bg - touched_base));
}

TEST_F(Dispatch, LineShapesAndOrder)
{
	// The triangle's edge a -> c comes first
	touched.clear();
	// The base has to belong to the current frame, because blend_record subtracts it from
	// addresses inside that frame.
	touched_base = fb->r.l;
	draw_triangle_thin(triangle(xy(10, 10), xy(50, 10), xy(10, 50)), 1., white, blend_record, 1.);
	ASSERT_FALSE(touched.empty());
	// a -> c starts on its left-hand side of travel (x near 13); a -> b would
	// start behind a (x near 6)
	int first_x = touched.front() % fb->w;
	EXPECT_GE(first_x, 11) << "the first pixels belong to the vertical edge a -> c";
	EXPECT_LE(first_x, 13);

	// The middle half of a segment
	auto part = picture([] { draw_line_thin_short(xy(10, 40), xy(90, 40), 0.25, 0.75, 1., white, blend_add, 1.); });
	// The fractions count along the segment: 10 + 0.25 * 80 = 30 and 10 + 0.75 * 80 = 70.
	EXPECT_TRUE(same(part, picture([] { draw_line_thin(xy(30, 40), xy(70, 40), 1., white, blend_add, 1.); })));
	auto none = picture([] { draw_line_thin_short(xy(10, 40), xy(90, 40), 0.5, 0.5, 1., white, blend_add, 1.); });
	for (auto &p : none)
		ASSERT_EQ(p.r, 0);

	// Clipped to a box first
	auto clipped = picture([] { draw_line_thin_rectclip(xy(0, 40), xy(99, 40), xy(20, 0), xy(60, 79), 1., white, blend_add, 1.); });
	EXPECT_TRUE(same(clipped, picture([] { draw_line_thin(xy(20, 40), xy(60, 40), 1., white, blend_add, 1.); })));
}

TEST_F(Dispatch, ScreenAndWorldCoordinates)
{
	make_frame(1000, 600);
	zc = init_zoom(NULL, 0.8);
	// The zoom and the offset are set before calc_screen_limits, and the conversions below read zc
	// only after it.
	zc.zoom = 2.;
	zc.offset_uq = xyq(ddouble(3.), ddouble(-1.5));
	calc_screen_limits(&zc);
	xy_t c = to_screen_coord_xy(zc.offset_u, zc);
	// Pixel columns run from 0 to 999, so the middle is 999 / 2 = 499.5, and for the 600 rows
	// 299.5.
	EXPECT_DOUBLE_EQ(c.x, 499.5);
	EXPECT_DOUBLE_EQ(c.y, 299.5);
	rect_t w = to_world_coord_rect(zc, rect(c, xy(c.x + 100., c.y - 50.)));
	EXPECT_DOUBLE_EQ(w.p0.x, 3.);
	EXPECT_DOUBLE_EQ(w.p0.y, -1.5);
	EXPECT_NEAR(w.p1.x, 3. + 100. * zc.iscrscale, 1e-12);
	EXPECT_NEAR(w.p1.y, -1.5 + 50. * zc.iscrscale, 1e-12);	// y up in the world
	zc = zoom_t{};
}

TEST_F(Dispatch, PointsKeepTheirLightUnderFocusBlur)
{
	auto sharp = picture([] { draw_point(white, blend_add, xy(50, 40), 1., 1.); });
	EXPECT_TRUE(same(sharp, picture([] { draw_point_lrgb(white, blend_add, xy(50, 40), 1., 1.); })));
	focus_ksg.depth = 0.4;
	// A point spreads along both axes, so its total light goes with r * r * intensity. Here r * r
	// is 57.25 and the intensity 1 / 57.25, which keeps the product at the sharp point's 1.
	double r = hypot(7.5, 1.);
	auto blurred = picture([] { draw_point(white, blend_add, xy(50, 40), 1., 1.); });
	EXPECT_TRUE(same(blurred, picture([=] { draw_point_lrgb(white, blend_add, xy(50, 40), r, 1. / (r * r)); })));
}
