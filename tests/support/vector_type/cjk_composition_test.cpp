#include "tests/support/vector_type/font_fixture.h"
#include <cstdio>
#include <cstdlib>
#include <unistd.h>
#include "support/vector_type/cjk_composition.h"

// A box outline from (x0, y0) to (x1, y1) as four segments, with its rectangle
static vobj_t *box(double x0, double y0, double x1, double y1, rect_t *r)
{
	vobj_t *o = alloc_vobj(4);
	o->seg[0] = seg_make_xy(xy(x0, y0), xy(x1, y0), 1.);
	o->seg[1] = seg_make_xy(xy(x1, y0), xy(x1, y1), 1.);
	o->seg[2] = seg_make_xy(xy(x1, y1), xy(x0, y1), 1.);
	o->seg[3] = seg_make_xy(xy(x0, y1), xy(x0, y0), 1.);
	*r = rect(xy(x0, y0), xy(x1, y1));
	return o;
}

// The bounding rectangle of segments [from, to) of o
static rect_t part_rect(vobj_t *o, int from, int to)
{
	vobj_t part = *o;
	part.seg = &o->seg[from];
	part.count = to - from;
	return vobj_bounding_rect(&part);
}

static void expect_rect(rect_t r, double x0, double y0, double x1, double y1, const char *what)
{
	EXPECT_NEAR(r.p0.x, x0, 1e-12) << what;
	EXPECT_NEAR(r.p0.y, y0, 1e-12) << what;
	EXPECT_NEAR(r.p1.x, x1, 1e-12) << what;
	EXPECT_NEAR(r.p1.y, y1, 1e-12) << what;
}

TEST(CjkLayout, AcrossDownMirroredAndOverlaid)
{
	rect_t r[3];
	vobj_t *o[3] = {box(0, 0, 4, 5, &r[0]), box(-1, 1, 3, 6, &r[1]), box(0, 0, 3, 5, &r[2])};

	// Two components 4 wide squeezed to 3 each over -3..3; heights kept
	vobj_t *across = make_cjkdec_vobj_switch(3, 2, o, r);
	ASSERT_EQ(across->count, 8);
	expect_rect(part_rect(across, 0, 4), -3, 0, 0, 5, "across, first");
	expect_rect(part_rect(across, 4, 8), 0, 1, 3, 6, "across, second");
	EXPECT_EQ(across->seg[5].p1.z, 0.);
	free_vobj(across);

	// Heights 3 and 5 stacked over 0..6: 6..3.75 then 3.75..0
	rect_t rd[2];
	vobj_t *od[2] = {box(0, 0, 2, 3, &rd[0]), box(-1, 2, 1, 7, &rd[1])};
	vobj_t *down = make_cjkdec_vobj_switch(14, 2, od, rd);
	expect_rect(part_rect(down, 0, 4), 0, 3.75, 2, 6, "down, first");
	expect_rect(part_rect(down, 4, 8), -1, 0, 1, 3.75, "down, second");
	free_vobj(down);
	free_vobj(od[0]);
	free_vobj(od[1]);

	// A component at 0..2 and its mirror image beside it; a wider one squeezed to 6 in all
	rect_t rm;
	vobj_t *half = alloc_vobj(1);
	half->seg[0] = seg_make_xy(xy(0, 0), xy(2, 6), 1.);
	rm = rect(xy(0, 0), xy(2, 6));
	vobj_t *pair = make_cjkdec_vobj_switch(62, 1, &half, &rm);
	ASSERT_EQ(pair->count, 2);
	EXPECT_NEAR(pair->seg[0].p1.x, -2., 1e-12);
	EXPECT_NEAR(pair->seg[0].p2.x, 0., 1e-12);
	EXPECT_NEAR(pair->seg[1].p1.x, 2., 1e-12);	// mirrored: the start is on the outer edge
	EXPECT_NEAR(pair->seg[1].p2.x, 0., 1e-12);
	EXPECT_NEAR(pair->seg[1].p2.y, 6., 1e-12);
	free_vobj(pair);
	rect_t wide = rect(xy(0, 0), xy(4, 6));
	half->seg[0] = seg_make_xy(xy(0, 0), xy(4, 6), 1.);
	pair = make_cjkdec_vobj_switch(65, 1, &half, &wide);
	expect_rect(vobj_bounding_rect(pair), -3, 0, 3, 6, "wide mirrored pair");
	free_vobj(pair);
	free_vobj(half);

	// Overlays join the objects as they are; nothing for no component
	vobj_t *over = make_cjkdec_vobj_switch(40, 3, o, r);
	ASSERT_EQ(over->count, 12);
	EXPECT_EQ(over->seg[4].p1.x, -1.);
	free_vobj(over);
	over = make_cjkdec_vobj_switch(40, 1, o, r);
	EXPECT_EQ(over->count, 4);
	EXPECT_NE(over, o[0]);
	free_vobj(over);
	EXPECT_EQ(make_cjkdec_vobj_switch(3, 0, o, r), nullptr);

	for (auto *p : o)
		free_vobj(p);
}

struct CjkFont : FontFixture
{
	std::string path;
	void SetUp() override
	{
		char tmpl[] = "/tmp/cjk_decomp_test_XXXXXX";
		int fd = mkstemp(tmpl);
		ASSERT_GE(fd, 0);
		close(fd);
		path = tmpl;
		// Two component glyphs 4 units wide
		load("glyph 5973\n\tp1 0 0\n\tp2 4 6\n\tlines p1 p2\n\n"
			"glyph 5B50\n\tp1 0 0\n\tp2 4 0\n\tlines p1 p2\n");
	}
	void TearDown() override
	{
		unlink(path.c_str());
		FontFixture::TearDown();
	}
	void write(const char *text)
	{
		FILE *file = fopen(path.c_str(), "wb");
		fputs(text, file);
		fclose(file);
	}
};

TEST_F(CjkFont, IdeographsBuiltFromTheirComponents)
{
	// 好 = 女 子 side by side; 丁 and 七 made of each other; 口 of a missing glyph and 子
	write("好 0 女 子\n"
		"丁 2 七\n七 2 丁\n"
		"口 1 亡 子\n"
		"one\n\n"
		"子 3\n");
	cjkdec_load_data(path.c_str(), f);
	ASSERT_TRUE(f->cjkdec_lut != NULL);
	EXPECT_EQ(is_cjkdec_glyph(f, 0x597D), 1);
	EXPECT_EQ(is_cjkdec_glyph(f, 0x5973), 0);
	EXPECT_EQ(is_cjkdec_glyph(f, 0x5B50), 1);	// listed, but it keeps its own glyph
	int32_t i = get_letter_index(f, 0x597D);
	ASSERT_GE(i, 0);
	EXPECT_EQ(f->letter[i].glyphdata.string, nullptr);
	EXPECT_EQ(f->letter[i].obj, nullptr);	// built when first needed

	int small_caps = 0;
	letter_t *l = get_dominant_letter(f, 0x597D, &small_caps);
	ASSERT_TRUE(l && l->obj);
	EXPECT_EQ(l->obj->count, 2);
	EXPECT_NEAR(l->bl, -3., 1e-12);
	EXPECT_NEAR(l->br, 3., 1e-12);
	EXPECT_NEAR(l->bt, 6., 1e-12);
	EXPECT_NEAR(l->width, 6., 1e-12);

	// A missing component contributes nothing; a cycle of components ends with no glyph
	l = get_dominant_letter(f, 0x53E3, &small_caps);
	ASSERT_TRUE(l && l->obj);
	EXPECT_EQ(l->obj->count, 1);
	EXPECT_EQ(get_dominant_letter(f, 0x4E01, &small_caps), nullptr);
	EXPECT_EQ(get_letter_obj(f, 0x4E03), nullptr);

	// A second file replaces the tables
	write("丁 0 子\n");
	cjkdec_load_data(path.c_str(), f);
	EXPECT_EQ(is_cjkdec_glyph(f, 0x597D), 0);
	l = get_dominant_letter(f, 0x4E01, &small_caps);
	ASSERT_TRUE(l && l->obj);
	EXPECT_EQ(l->obj->count, 1);

	// An unreadable file changes nothing
	cjkdec_load_data("/nonexistent/cjk.txt", f);
	EXPECT_EQ(is_cjkdec_glyph(f, 0x4E01), 1);
}
