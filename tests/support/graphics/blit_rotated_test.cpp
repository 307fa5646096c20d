// The picture dispatchers: which blit draws for each frame mode, fitting a
// picture into a screen box and the world rectangle reported back.
#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include <vector>
#include "support/graphics/blit_rotated.h"
#include "support/graphics/blit.h"
#include "support/graphics/framebuffer.h"
#include "support/gui/zoom.h"
#include "draw_fixture.h"

struct BlitDispatch : DrawFixture
{
	raster_t pic = {};
	void SetUp() override
	{
		make_frame(320, 320);
		view();
		make_pic(200, 100);
	}
	void TearDown() override
	{
		free_raster(&pic);
		release();
	}
	void view()
	{
		zc = init_zoom(NULL, 0.8);
		calc_screen_limits(&zc);
	}
	void make_pic(int w, int h)
	{
		free_raster(&pic);
		pic = make_raster(NULL, xyi(w, h), xyi(0, 0), IMAGE_USE_LRGB);
		for (int i = 0; i < w * h; i++)
			pic.l[i] = lrgb_t{(uint16) (i % 5000), (uint16) (i / 7 % 3000), 1000, 32768};
	}
	// The frame after a blit_scale_lrgb into a blank frame of the same size
	std::vector<lrgb_t> expected_lrgb(xy_t scale, xy_t pos)
	{
		std::vector<lrgb_t> keep = snapshot();
		screen_blank();
		blit_scale_lrgb(pic, scale, pos);
		std::vector<lrgb_t> e = snapshot();
		memcpy(fb->r.l, keep.data(), keep.size() * sizeof(lrgb_t));
		return e;
	}
	bool frame_is(const std::vector<lrgb_t> &e) { return memcmp(fb->r.l, e.data(), e.size() * sizeof(lrgb_t)) == 0; }
};

static bool rect_near(rect_t a, rect_t b)
{
	return fabs(a.p0.x - b.p0.x) < 1e-9 && fabs(a.p0.y - b.p0.y) < 1e-9 && fabs(a.p1.x - b.p1.x) < 1e-9 && fabs(a.p1.y - b.p1.y) < 1e-9;
}

TEST_F(BlitDispatch, FitsIntoScreenBox)
{
	const rect_t area = rect(xy(0, 300), xy(300, 0));
	struct { const char *name; int keep_aspect; xy_t scale, pos; rect_t fitted; } cases[] = {
		// 1.5 both ways, 150 pixels high, centred: from y 75 to 225
		{"aspect kept", 1, {1.5, 1.5}, {0.75, 75.75}, {{0, 225}, {300, 75}}},
		{"stretched", 0, {1.5, 3.}, {0.75, 1.5}, {{0, 300}, {300, 0}}},
	};
	for (auto &c : cases)
	{
		screen_blank();
		std::vector<lrgb_t> e = expected_lrgb(c.scale, c.pos);
		rect_t world = blit_in_rect_rotated(&pic, c.keep_aspect, 4, area, 0., xy(0, 0));
		EXPECT_TRUE(frame_is(e)) << c.name;
		EXPECT_GT(count_nonzero(), 0) << c.name;
		EXPECT_TRUE(rect_near(world, to_world_coord_rect(zc, c.fitted))) << c.name;
	}

	// The free space is shared by the fraction off; a box given with its
	// corners the other way round keeps that order in the result
	screen_blank();
	std::vector<lrgb_t> e = expected_lrgb(xy(1.5, 1.5), xy(0.75, 150.75));
	rect_t world = blit_in_rect_off_rotated(&pic, 1, 4, area, xy(0.5, 1.), 0., xy(0, 0));
	EXPECT_TRUE(frame_is(e));
	EXPECT_TRUE(rect_near(world, to_world_coord_rect(zc, rect(xy(0, 300), xy(300, 150)))));
	// Corners the other way round: the picture is drawn mirrored on both axes
	screen_blank();
	world = blit_in_rect_rotated(&pic, 1, 4, rect(xy(300, 0), xy(0, 300)), 0., xy(0, 0));
	EXPECT_TRUE(rect_near(world, to_world_coord_rect(zc, rect(xy(300, 75), xy(0, 225)))));
	EXPECT_TRUE(frame_is(expected_lrgb(xy(-1.5, -1.5), xy(299.25, 224.25))));
	EXPECT_GT(count_nonzero(), 0);
}

TEST_F(BlitDispatch, RotationIsDrawnOnlyByTheQueue)
{
	std::vector<lrgb_t> e = expected_lrgb(xy(1.2, 0.7), xy(10.3, 4.1));
	blit_scale_rotated(&pic, 4, xy(1.2, 0.7), xy(10.3, 4.1), 0., xy(50, 50));
	EXPECT_TRUE(frame_is(e));

	screen_blank();
	blit_scale_rotated(&pic, 4, xy(1.2, 0.7), xy(10.3, 4.1), 0.1, xy(50, 50));
	EXPECT_EQ(count_nonzero(), 0);
	// ...but the box is still reported
	const rect_t area = rect(xy(0, 300), xy(300, 0));
	rect_t world = blit_in_rect_rotated(&pic, 1, 4, area, 0.1, xy(150, 150));
	EXPECT_EQ(count_nonzero(), 0);
	EXPECT_TRUE(rect_near(world, to_world_coord_rect(zc, rect(xy(0, 225), xy(300, 75)))));
}

TEST_F(BlitDispatch, NothingWhileDiscardedOrQueued)
{
	struct { const char *name; int discard, use_drawq; } cases[] = {{"discarded", 1, 0}, {"queue", 0, 1}, {"CPU queue", 0, 2}};
	for (auto &c : cases)
	{
		fb->discard = c.discard;
		fb->use_drawq = c.use_drawq;
		blit_scale(&pic, 4, xy(1, 1), xy(0, 0));
		blit_scale_rotated(&pic, 4, xy(1, 1), xy(0, 0), 0., xy(0, 0));
		blit_in_rect_rotated(&pic, 1, 4, rect(xy(0, 300), xy(300, 0)), 0., xy(0, 0));
		fb->discard = fb->use_drawq = 0;
		EXPECT_EQ(count_nonzero(), 0) << c.name;
	}
}

TEST_F(BlitDispatch, FloatFrameDrawsFloatPictures)
{
	make_frame(64, 48, IMAGE_USE_FRGB);
	view();
	raster_t f = make_raster(NULL, xyi(8, 6), xyi(0, 0), IMAGE_USE_FRGB);
	for (int i = 0; i < 48; i++)
		f.f[i] = frgb_t{i * 0.01f, 0.5f, 2.f, 1.f};	// not clamped on a float frame
	std::vector<float> e(64 * 48 * 4, 0.f);
	blit_scale_float(e.data(), xyi(64, 48), f.f, f.dim, 4, get_pixel_address_contig, 3.5, 2.5, 4.2, 1.7);
	blit_scale(&f, 4, xy(3.5, 2.5), xy(4.2, 1.7));
	EXPECT_EQ(memcmp(fb->r.f, e.data(), e.size() * sizeof(float)), 0);

	// A 16-bit picture has nothing to give a float frame
	memset(fb->r.f, 0, e.size() * sizeof(float));
	blit_scale(&pic, 4, xy(1, 1), xy(0, 0));
	for (size_t i = 0; i < e.size(); i++)
		ASSERT_EQ(((float *) fb->r.f)[i], 0.f) << i;
	free_raster(&f);
}

TEST_F(BlitDispatch, PicturesWithoutPixels)
{
	struct { const char *name; raster_t r; } cases[] = {
		{"empty raster", make_raster_empty()},
		{"no plane", make_raster(NULL, xyi(0, 0), xyi(0, 0), IMAGE_USE_LRGB)},
		{"sRGB only", make_raster(NULL, xyi(4, 4), xyi(0, 0), IMAGE_USE_SRGB)},
	};
	const rect_t area = rect(xy(10, 90), xy(90, 10));
	for (auto &c : cases)
	{
		if (c.r.srgb)
			memset(c.r.srgb, 200, 64);
		rect_t world = blit_in_rect_rotated(&c.r, 1, 4, area, 0., xy(0, 0));
		blit_scale(&c.r, 3, xy(2, 2), xy(0, 0));
		EXPECT_EQ(count_nonzero(), 0) << c.name;
		if (c.r.dim.x == 0)	// nothing to fit: the area itself
		{
			EXPECT_TRUE(rect_near(world, to_world_coord_rect(zc, area))) << c.name;
		}
		free_raster(&c.r);
	}
	blit_scale(NULL, 4, xy(1, 1), xy(0, 0));
	EXPECT_EQ(count_nonzero(), 0);
}
