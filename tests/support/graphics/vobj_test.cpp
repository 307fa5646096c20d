#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include <cstdlib>
#include "tests/support/graphics/draw_fixture.h"
#include "support/graphics/vobj.h"
#include "support/graphics/drawing_dispatch.h"

static const lrgb_t white = {32768, 32768, 32768, 32768};

struct VobjDraw : DrawFixture
{
	template <typename F> std::vector<lrgb_t> picture(F f)
	{
		make_frame(100, 80);
		f();
		return snapshot();
	}
	static bool same(const std::vector<lrgb_t> &a, const std::vector<lrgb_t> &b)
	{
		return a.size() == b.size() && memcmp(a.data(), b.data(), a.size() * sizeof(lrgb_t)) == 0;
	}
};

TEST_F(VobjDraw, SegmentsBecomeLinesAndPointsOnScreen)
{
	// Object y is up: a segment along +x turned a quarter turn points up the screen
	vobj_t *o = alloc_vobj(1);
	o->seg[0] = seg_make_xy(xy(0., 0.), xy(10., 0.), 1.);
	auto drawn = picture([&] { draw_vobj_fullarg(o, white, xy(50., 50.), 2., M_PI/2., 0.8); });
	auto expected = picture([] { draw_line_thin(xy(50., 50.), xy(50., 30.), 0.8, white, cur_blend, 1.); });
	EXPECT_TRUE(same(drawn, expected));
	EXPECT_GT(drawn[40 * 100 + 50].r, 0);

	// A segment of zero length is a point; its intensity passes through
	o->seg[0] = seg_make_xy(xy(3., 4.), xy(3., 4.), 0.5);
	drawn = picture([&] { draw_vobj_fullarg(o, white, xy(20., 60.), 1., 0., 1.5); });
	expected = picture([] { draw_point(white, cur_blend, xy(23., 56.), 1.5, 0.5); });
	EXPECT_TRUE(same(drawn, expected));
	EXPECT_GT(drawn[56 * 100 + 23].r, 0);

	// Nothing for NULL or an empty object
	vobj_t *empty = alloc_vobj(0);
	drawn = picture([&] { draw_vobj_fullarg(NULL, white, xy(20., 20.), 1., 0., 1.); draw_vobj_fullarg(empty, white, xy(20., 20.), 1., 0., 1.); });
	EXPECT_EQ(count_nonzero(), 0);
	free_vobj(empty);
	free_vobj(o);
}

TEST(Vobj, ConstructionCopiesAndConcatenation)
{
	vobj_t *a = make_vobj(3, 2.5, xy(1., -1.));
	EXPECT_EQ(a->scale, 2.5);
	EXPECT_EQ(a->offset.x, 1.);
	for (int i = 0; i < 3; i++)
		a->seg[i] = seg_make_xyz(xyz(i, 0., 1.), xyz(i, 1., 2.), 1.);
	vobj_t *b = alloc_vobj(2);
	EXPECT_EQ(b->scale, 1.);
	EXPECT_EQ(b->seg[1].intensity, 0.);
	for (int i = 0; i < 2; i++)
		b->seg[i] = seg_make_xy(xy(10. + i, 0.), xy(10. + i, 1.), 1.);

	vobj_t *d = duplicate_vobj(a);
	a->seg[0].p1.x = 99.;	// a deep copy doesn't follow
	EXPECT_EQ(d->seg[0].p1.x, 0.);
	EXPECT_EQ(d->scale, 2.5);
	EXPECT_EQ(d->seg[2].p2.z, 2.);

	vobj_t *c = cat_vobj(d, b, 1);	// frees both inputs (the sanitizer sees a double free or a leak)
	ASSERT_EQ(c->count, 5);
	EXPECT_EQ(c->scale, 1.);
	EXPECT_EQ(c->offset.x, 0.);
	const double first_x[5] = {0., 1., 2., 10., 11.};
	for (int i = 0; i < 5; i++)
		EXPECT_EQ(c->seg[i].p1.x, first_x[i]) << "segment " << i;

	EXPECT_EQ(cat_vobj(a, NULL, 1), nullptr);
	EXPECT_EQ(duplicate_vobj(NULL), nullptr);
	EXPECT_EQ(scale_vobj(NULL, xyz(1., 1., 1.)), nullptr);
	free_vobj(NULL);
	free_vobj(a);
	free_vobj(c);
}

TEST(Vobj, GeometryScalesRotatesAndBounds)
{
	vobj_t *o = alloc_vobj(2);
	o->seg[0] = seg_make_xyz(xyz(1., 2., 3.), xyz(4., -1., 5.), 1.);
	o->seg[1] = seg_make_xyz(xyz(-2., 0., 1.), xyz(0., 0., 1.), 1.);

	rect_t r = vobj_bounding_rect(o);
	EXPECT_EQ(r.p0.x, -2.); EXPECT_EQ(r.p0.y, -1.);
	EXPECT_EQ(r.p1.x, 4.); EXPECT_EQ(r.p1.y, 2.);

	// Mirror about the y axis and flatten z
	scale_vobj(o, xyz(-1., 1., 0.));
	EXPECT_EQ(o->seg[0].p1.x, -1.);
	EXPECT_EQ(o->seg[0].p2.x, -4.);
	EXPECT_EQ(o->seg[0].p1.y, 2.);
	EXPECT_EQ(o->seg[0].p2.z, 0.);

	// rot_seg: unchanged at scale 1 angle 0 (all fields), else scaled then turned counter-clockwise
	seg_t s = o->seg[0];
	s.tp1.x = 7.;
	seg_t same = rot_seg(s, 1., 0.);
	EXPECT_EQ(memcmp(&same, &s, sizeof(s)), 0);
	seg_t t = rot_seg(seg_make_xyz(xyz(1., 0., 2.), xyz(0., 1., 0.), 1.), 2., M_PI/2.);
	EXPECT_NEAR(t.p1.x, 0., 1e-12); EXPECT_NEAR(t.p1.y, 2., 1e-12); EXPECT_EQ(t.p1.z, 4.);
	EXPECT_NEAR(t.p2.x, -2., 1e-12); EXPECT_NEAR(t.p2.y, 0., 1e-12);

	rot_vobj(o, xy(10., 20.), 3., 0.);
	EXPECT_EQ(o->seg[0].tp1.x, 10. + 3. * -1.);
	EXPECT_EQ(o->seg[0].tp2.y, 20. + 3. * -1.);
	EXPECT_EQ(o->seg[0].p1.x, -1.);	// the object itself stays
	free_vobj(o);

	vobj_t *empty = alloc_vobj(0);
	r = vobj_bounding_rect(empty);
	EXPECT_EQ(r.p0.x, 3.4028234663852886e38);
	EXPECT_EQ(r.p1.y, -3.4028234663852886e38);
	rot_vobj(empty, xy(1., 1.), 2., 1.);
	free_vobj(empty);
}

TEST(Vobj, JoinResolvesMarkersThenScales)
{
	const double M = VOBJ_JOIN;
	vobj_t *o = make_vobj(2, 2., xy(1., 0.));
	o->seg[0] = seg_make_xy(xy(0., 0.), xy(M, M), 1.);
	o->seg[1] = seg_make_xy(xy(5., 5.), xy(M, NAN), 1.);	// NaN counts as the marker
	join_vobj(o);
	// first ends where the second starts; the last closes on the first start; then x, y -> 2 (v - offset)
	EXPECT_EQ(o->seg[0].p2.x, 2. * (5. - 1.));
	EXPECT_EQ(o->seg[0].p2.y, 2. * 5.);
	EXPECT_EQ(o->seg[1].p2.x, 2. * (0. - 1.));
	EXPECT_EQ(o->seg[1].p2.y, 0.);
	EXPECT_EQ(o->seg[0].p1.x, -2.);
	free_vobj(o);

	// A start marker takes the previous segment's end
	o = alloc_vobj(2);
	o->seg[0] = seg_make_xy(xy(0., 0.), xy(3., 4.), 1.);
	o->seg[1] = seg_make_xy(xy(M, 9.), xy(1., 1.), 1.);
	join_vobj(o);
	EXPECT_EQ(o->seg[1].p1.x, 3.);
	EXPECT_EQ(o->seg[1].p1.y, 9.);
	free_vobj(o);

	vobj_t *empty = alloc_vobj(0);
	join_vobj(empty);
	free_vobj(empty);
}

TEST(Vobj, PointChainsBothWays)
{
	xy_t *pts = (xy_t *) malloc(4 * sizeof(xy_t));
	for (int i = 0; i < 4; i++)
		pts[i] = xy(i, i * i);
	vobj_t *o = map_to_vobj(pts, 4, 0);
	ASSERT_EQ(o->count, 3);
	EXPECT_EQ(o->seg[2].p1.y, 4.);
	EXPECT_EQ(o->seg[2].p2.y, 9.);
	EXPECT_EQ(o->seg[1].intensity, 1.);

	xy_t *back = vobj_to_map(o, 1);
	for (int i = 0; i < 4; i++)
		EXPECT_EQ(back[i].y, pts[i].y) << "point " << i;
	free(back);

	o = map_to_vobj(pts, 1, 1);
	EXPECT_EQ(o->count, 0);
	EXPECT_EQ(vobj_to_map(o, 1), nullptr);
}
