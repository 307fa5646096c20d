// CPU blits: unscaled clipping and sprites, layout compositing, nearest and
// flat-top scaled blits into float arrays and into the 16-bit frame.
#include <gtest/gtest.h>
#include <climits>
#include <cmath>
#include <cstring>
#include <vector>
#include "support/graphics/blit.h"
#include "support/graphics/flattop.h"
#include "support/graphics/framebuffer.h"
#include "support/graphics/sqrgb.h"
#include "draw_fixture.h"

TEST(Blit, CalcBlitBounds)
{
	// The bounds are in source pixels, p0 included and p1 excluded. In the first row the offset
	// (-3, 8) skips 3 columns, so p0 is (3, 0); the 12 rows of the destination leave 12 - 8 = 4
	// rows, so p1 is (10, 4).
	struct { const char *name; xyi_t src, dst, off, p0, p1; int empty; } cases[] = {
		{"partly left, partly below", {10, 10}, {20, 12}, {-3, 8}, {3, 0}, {10, 4}, 0},
		{"wholly inside", {10, 10}, {20, 12}, {2, 1}, {0, 0}, {10, 10}, 0},
		{"larger than the destination", {50, 50}, {20, 12}, {-5, -5}, {5, 5}, {25, 17}, 0},
		{"just past the right edge", {10, 10}, {20, 12}, {20, 0}, {0, 0}, {0, 10}, 1},
		{"last column only", {10, 10}, {20, 12}, {19, 0}, {0, 0}, {1, 10}, 0},
		{"above", {10, 10}, {20, 12}, {0, -10}, {0, 10}, {10, 10}, 1},
		{"empty source", {0, 10}, {20, 12}, {0, 0}, {0, 0}, {0, 10}, 1},
		{"extreme offsets", {10, 10}, {20, 12}, {INT_MIN, INT_MAX}, {INT_MAX, 0}, {10, INT_MIN}, 1},
	};
	for (auto &c : cases)
	{
		recti_t b;
		xyi_t corners[2];
		EXPECT_EQ(calc_blit_bounds(c.src, c.dst, c.off, &b), c.empty) << c.name;
		// The overload for an array of two corners has to agree with the recti_t one.
		EXPECT_EQ(calc_blit_bounds(c.src, c.dst, c.off, corners), c.empty) << c.name;
		// For empty rows just the return value is checked; the p0 and p1 listed there are not
		// compared.
		if (c.empty)
			continue;
		EXPECT_TRUE(b.p0.x == c.p0.x && b.p0.y == c.p0.y && b.p1.x == c.p1.x && b.p1.y == c.p1.y) << c.name
			<< ": " << b.p0.x << "," << b.p0.y << " .. " << b.p1.x << "," << b.p1.y;
		EXPECT_TRUE(corners[0].x == b.p0.x && corners[0].y == b.p0.y && corners[1].x == b.p1.x && corners[1].y == b.p1.y) << c.name;
	}
}

// Fixture with a 20 x 16 lrgb frame and one picture that is freed after the test. The expected
// clipping in the tests below depends on that frame size.
struct BlitFrame : DrawFixture
{
	// Starts zeroed because make_pic and TearDown pass it to free_raster even when no picture has
	// been made yet.
	raster_t pic = {};
	void SetUp() override { make_frame(20, 16); }
	void TearDown() override
	{
		free_raster(&pic);
		release();
	}
	// An lrgb picture whose pixel (x, y) holds (100 + x, 200 + y, 300 + x*y, 32768)
	void make_pic(int w, int h)
	{
		// Releases the previous picture, so a test may call this more than once.
		free_raster(&pic);
		pic = make_raster(NULL, xyi(w, h), xyi(0, 0), IMAGE_USE_LRGB);
		for (int y = 0; y < h; y++)
			for (int x = 0; x < w; x++)
				pic.l[y * w + x] = lrgb_t{(uint16) (100 + x), (uint16) (200 + y), (uint16) (300 + x * y), 32768};
	}
};

TEST_F(BlitFrame, SpriteOffsets)
{
	// The codes place the sprite relative to pos. Centring subtracts half the size, 10 - 5 / 2 = 8
	// and 10 - 4 / 2 = 8. With right and bottom, pos is the last pixel covered, so the corner is
	// at 10 - 5 + 1 = 6 and 10 - 4 + 1 = 7. The codes for right and bottom differ: 2 for xa, 4 for
	// ya.
	struct { const char *name; xyi_t pos, dim; int xa, ya; xyi_t moved, start, end; int empty; } cases[] = {
		{"centred", {10, 10}, {5, 4}, 0, 0, {8, 8}, {0, 0}, {5, 4}, 0},
		{"left top", {10, 10}, {5, 4}, 1, 1, {10, 10}, {0, 0}, {5, 4}, 0},
		{"right bottom", {10, 10}, {5, 4}, 2, 4, {6, 7}, {0, 0}, {5, 4}, 0},
		{"any other code is left top", {10, 10}, {5, 4}, 7, 3, {10, 10}, {0, 0}, {5, 4}, 0},
		{"cut by the top left corner", {-2, -1}, {5, 4}, 1, 1, {-2, -1}, {2, 1}, {5, 4}, 0},
		{"cut by the bottom right corner", {18, 15}, {5, 4}, 1, 1, {18, 15}, {0, 0}, {2, 1}, 0},
		{"right of the frame", {20, 3}, {5, 4}, 1, 1, {20, 3}, {0, 0}, {0, 4}, 1},
		{"above the frame", {3, -4}, {5, 4}, 1, 1, {3, -4}, {0, 4}, {5, 4}, 1},
	};
	for (auto &c : cases)
	{
		xyi_t pos = c.pos, adj, start, end;
		EXPECT_EQ(sprite_offsets(&pos, &adj, &start, &end, c.xa, c.ya, c.dim), c.empty) << c.name;
		// The position is moved in place and also returned in adj. It may stay negative, since the
		// clipping goes into start and end instead.
		EXPECT_TRUE(pos.x == c.moved.x && pos.y == c.moved.y && adj.x == pos.x && adj.y == pos.y) << c.name;
		if (!c.empty)
		{
			EXPECT_TRUE(start.x == c.start.x && start.y == c.start.y && end.x == c.end.x && end.y == c.end.y) << c.name;
		}

		// The older form takes the frame size and separate ints. It must match the newer one in
		// start and end even for empty rows, where the table's own start and end are not checked.
		int x = c.pos.x, y = c.pos.y, ax, ay, sx, sy, ex, ey;
		EXPECT_EQ(sprite_offsets_old(20, 16, c.dim.x, c.dim.y, &x, &y, &ax, &ay, &sx, &sy, &ex, &ey, c.xa, c.ya), c.empty) << c.name;
		EXPECT_TRUE(x == pos.x && y == pos.y && sx == start.x && sy == start.y && ex == end.x && ey == end.y) << c.name;
	}
}

TEST_F(BlitFrame, SpriteAddsWithSaturationAndClips)
{
	raster_t s = make_raster(NULL, xyi(4, 3), xyi(0, 0), IMAGE_USE_LRGB);
	// Blue holds the pixel's index in the sprite, which later shows which sprite pixel landed
	// where.
	for (int i = 0; i < 12; i++)
		s.l[i] = lrgb_t{20000, 1000, (uint16) i, 0};
	for (int y = 0; y < 16; y++)
		for (int x = 0; x < 20; x++)
			px(x, y) = lrgb_t{20000, 0, 0, 32768};

	blit_sprite(xyi(18, 14), blend_add, 1, 1, s);	// only 2 x 2 of it are on the frame
	for (int y = 0; y < 16; y++)
		for (int x = 0; x < 20; x++)
		{
			bool in = x >= 18 && y >= 14;
			// 20000 + 20000 would be 40000, so red stops at 32768.
			EXPECT_EQ(px(x, y).r, in ? 32768 : 20000) << x << "," << y;
			EXPECT_EQ(px(x, y).g, in ? 1000 : 0) << x << "," << y;
			if (in)
			{
				// The sprite is 4 wide, so frame pixel (19, 15) must hold index 1 * 4 + 1 = 5.
				EXPECT_EQ(px(x, y).b, (y - 14) * 4 + x - 18) << x << "," << y;
			}
		}

	// blend_solid copies rows, alpha included; a sprite wholly outside draws nothing
	blit_sprite(xyi(0, 0), blend_solid, 1, 1, s);
	// Index 2 * 4 + 3 = 11 is the sprite's last pixel. Its alpha of 0 replaces the frame's 32768,
	// while (4, 2), one column further, keeps its own.
	EXPECT_EQ(px(3, 2).b, 11);
	EXPECT_EQ(px(3, 2).a, 0);
	EXPECT_EQ(px(4, 2).a, 32768);
	std::vector<lrgb_t> before = snapshot();
	// Four columns starting at -10 end before column 0, and row 40 lies below the 16 rows of the
	// frame.
	blit_sprite(xyi(-10, 0), blend_solid, 1, 1, s);
	blit_sprite(xyi(0, 40), blend_add, 1, 1, s);
	EXPECT_EQ(memcmp(before.data(), fb->r.l, before.size() * sizeof(lrgb_t)), 0);
	free_raster(&s);
}

TEST_F(BlitFrame, Layout)
{
	raster_t layer = make_raster(NULL, xyi(20, 16), xyi(0, 0), IMAGE_USE_LRGB);
	// With alpha 16384 each colour is averaged, such as (20000 + 30000) / 2 = 25000 for green, and
	// the frame's alpha stays. From 32768 up the layer's whole pixel is taken over, alpha
	// included.
	struct { const char *name; lrgb_t frame, layer, result; } cases[] = {
		{"half alpha", {20000, 20000, 20000, 5}, {0, 30000, 20000, 16384}, {10000, 25000, 20000, 5}},
		{"no alpha", {1, 2, 3, 4}, {9, 9, 9, 0}, {1, 2, 3, 4}},
		{"full alpha", {1, 2, 3, 4}, {9, 8, 7, 32768}, {9, 8, 7, 32768}},
		{"alpha above 1 replaces", {30000, 30000, 0, 4}, {0, 32768, 32768, 65535}, {0, 32768, 32768, 65535}},
	};
	for (size_t k = 0; k < sizeof cases / sizeof *cases; k++)
	{
		// Each case uses one pixel of row 0, where the index into the layer equals the column.
		px((int) k, 0) = cases[k].frame;
		layer.l[k] = cases[k].layer;
	}
	blit_layout(layer);
	for (size_t k = 0; k < sizeof cases / sizeof *cases; k++)
	{
		lrgb_t r = px((int) k, 0), e = cases[k].result;
		EXPECT_TRUE(r.r == e.r && r.g == e.g && r.b == e.b && r.a == e.a) << cases[k].name << ": " << r.r << " " << r.g << " " << r.b << " " << r.a;
	}
	free_raster(&layer);

	// A layer of another size is composited over the part both cover
	layer = make_raster(NULL, xyi(30, 2), xyi(0, 0), IMAGE_USE_LRGB);
	for (int i = 0; i < 60; i++)
		layer.l[i] = lrgb_t{7, 7, 7, 32768};
	blit_layout(layer);
	// The layer's rows are 30 long and the frame's 20, so they must be stepped separately. Copying
	// the 60 pixels by a shared index would also fill frame row 2, which has to stay 0.
	EXPECT_EQ(px(19, 1).r, 7);
	EXPECT_EQ(px(0, 2).r, 0);
	free_raster(&layer);
}

TEST_F(BlitFrame, ScaleNearest)
{
	make_pic(4, 3);
	// Magnified twice with the centre of source pixel (0, 0) on frame pixel (2, 1)
	blit_scale_nearest(pic, xyi(-5, -5), xyi(100, 100), xy(2, 1), xy(0.5, 0.5));
	// The last argument is the source step per frame pixel, so 0.5 magnifies twice. The rectangle
	// from -5 to 100 is cut to the frame.
	for (int y = 0; y < 16; y++)
		for (int x = 0; x < 20; x++)
		{
			// nearbyint rounds halves to the even number in the default rounding mode: x = 3 gives
			// 0.5 and reads column 0, x = 5 gives 1.5 and reads column 2, and x = 7 gives 2.5 and
			// also reads column 2.
			int sx = (int) nearbyint((x - 2) * 0.5), sy = (int) nearbyint((y - 1) * 0.5);
			// Frame pixels beyond the picture repeat its edge pixels instead of staying blank.
			sx = std::min(std::max(sx, 0), 3);
			sy = std::min(std::max(sy, 0), 2);
			EXPECT_EQ(px(x, y).r, 100 + sx) << x << "," << y;
			EXPECT_EQ(px(x, y).g, 200 + sy) << x << "," << y;
		}

	// Only the rectangle asked for; a NaN scale reads pixel 0
	screen_blank();
	blit_scale_nearest(pic, xyi(3, 4), xyi(5, 6), xy(0, 0), xy(NAN, 1e300));
	// The end corner is excluded, so columns 3 and 4 of rows 4 and 5 are drawn.
	EXPECT_EQ(count_nonzero(), 4);
	EXPECT_EQ(px(3, 4).r, 100);
	// The huge vertical step is held at the last source row, 2, which gives 200 + 2.
	EXPECT_EQ(px(4, 5).g, 202);

	// A picture without a 16-bit plane draws nothing
	raster_t f = make_raster(NULL, xyi(4, 3), xyi(0, 0), IMAGE_USE_FRGB);
	screen_blank();
	blit_scale_nearest(f, xyi(0, 0), xyi(20, 16), xy(0, 0), xy(1, 1));
	EXPECT_EQ(count_nonzero(), 0);
	free_raster(&f);
}

// A float image of w x h pixels of ch channels with distinct values
static std::vector<float> test_image(int w, int h, int ch)
{
	std::vector<float> v((size_t) w * h * ch);
	// The values run from -0.25 to 0.75, so negative samples are covered as well.
	for (size_t i = 0; i < v.size(); i++)
		v[i] = (float) (0.25 + 0.5 * sin(i * 0.731 + 0.2));
	return v;
}

// The row pointers of a contiguous image
static std::vector<float *> rows_of(std::vector<float> &v, int w, int h, int ch)
{
	// The pointers lead into v, which must outlive them and must not be resized meanwhile.
	std::vector<float *> r(h);
	for (int y = 0; y < h; y++)
		r[y] = &v[(size_t) y * w * ch];
	return r;
}

// The blit written straight from the per-pixel definition of the filter
static void reference_blit(float *dst, xyi_t dd, const float *src, xyi_t sd, int ch, double xs, double ys, double xo, double yo)
{
	flattop_param_t p;
	// Sets the range of destination pixels the picture can reach, which bounds the two outer
	// loops.
	flattop_init_param(&p, dd, sd, xs, ys, xo, yo);
	for (p.dst_pos.y = p.dst_start.y; p.dst_pos.y < p.dst_end.y; p.dst_pos.y++)
		for (p.dst_pos.x = p.dst_start.x; p.dst_pos.x < p.dst_end.x; p.dst_pos.x++)
		{
			float acc[4] = {};
			// The filter functions pass their state on through p, so the order matters: source
			// bounds for the current dst_pos first, then the row weight for j, then the weight of
			// each column i.
			flattop_calc_j_bounds(&p, xo, yo);
			for (int j = p.src_start.y; j < p.src_end.y; j++)
			{
				flattop_calc_weight_y(&p, j);
				for (int i = p.src_start.x; i < p.src_end.x; i++)
				{
					double w = flattop_calc_weight(&p, i);
					// The product is taken in double and the sum rounded to float after each
					// sample. MatchesDefinition compares for equality, so a different rounding or
					// summing order here could make it fail.
					for (int k = 0; k < ch; k++)
						acc[k] = (float) ((double) acc[k] + (double) src[((size_t) j * sd.x + i) * ch + k] * w);
				}
			}
			// The result is added to what the destination holds, as the blit under test does.
			for (int k = 0; k < ch; k++)
				dst[((size_t) p.dst_pos.y * dd.x + p.dst_pos.x) * ch + k] += acc[k];
		}
}

TEST(BlitScaleFloat, ScaleOneAddsInPlace)
{
	for (int ch = 1; ch <= 4; ch++)
		for (int two_d = 0; two_d < 2; two_d++)
		{
			// The destination starts at 1 rather than 0, which tells adding from overwriting.
			std::vector<float> src = test_image(7, 5, ch), dst(7 * 5 * ch, 1.f);
			std::vector<float *> srows = rows_of(src, 7, 5, ch), drows = rows_of(dst, 7, 5, ch);
			// The address function must fit the pointer passed: an array of row pointers for
			// get_pixel_address_2d, the pixels themselves for get_pixel_address_contig.
			if (two_d)
				blit_scale_float(drows.data(), xyi(7, 5), srows.data(), xyi(7, 5), ch, get_pixel_address_2d, 1., 1., 0., 0.);
			else
				blit_scale_float(dst.data(), xyi(7, 5), src.data(), xyi(7, 5), ch, get_pixel_address_contig, 1., 1., 0., 0.);
			for (size_t i = 0; i < dst.size(); i++)
				ASSERT_EQ(dst[i], 1.f + src[i]) << "channels " << ch << (two_d ? " rows" : " contiguous") << " value " << i;
		}

	// An integer offset shifts the copy; what falls outside is dropped
	std::vector<float> src = test_image(7, 5, 1), dst(10 * 4, 0.f);
	blit_scale_float(dst.data(), xyi(10, 4), src.data(), xyi(7, 5), 1, get_pixel_address_contig, 1., 1., 5., -2.);
	for (int y = 0; y < 4; y++)
		for (int x = 0; x < 10; x++)
		{
			// Source pixel (0, 0) is placed at (5, -2). Destination (5, 0) therefore reads source
			// (0, 2), and destination row 3 would need source row 5, which does not exist. sy is
			// at least 2, so it needs no lower check.
			int sx = x - 5, sy = y + 2;
			float e = sx >= 0 && sx < 7 && sy < 5 ? src[sy * 7 + sx] : 0.f;
			ASSERT_EQ(dst[y * 10 + x], e) << x << "," << y;
		}
}

// The blit through its weight tables gives exactly what the per-pixel
// definition gives, for magnification, minification, odd and mirrored scales
TEST(BlitScaleFloat, MatchesDefinition)
{
	// Source position s lands on s * scale + offset. The mirrored case with scale -1.3 therefore
	// needs the offset 25 to be seen: source column 19 ends up at 25 - 24.7 = 0.3.
	struct { double xs, ys, xo, yo; } cases[] = {
		{2., 2., 0.5, 0.5}, {3., 1.5, -4.2, 2.7}, {0.5, 0.5, 0., 0.}, {0.4, 0.37, 1.3, -0.6},
		{0.13, 0.9, 3., 5.5}, {1.7, 0.6, -20., 3.}, {-1.3, 1., 25., 0.}, {1., -0.45, 0., 12.},
		{0.05, 0.05, 1., 1.}, {11., 9., -100., -50.},
	};
	const xyi_t sd = xyi(37, 23), dd = xyi(41, 29);
	for (int ch : {1, 3, 4})
	{
		std::vector<float> src = test_image(sd.x, sd.y, ch);
		for (auto &c : cases)
		{
			std::vector<float> a((size_t) dd.x * dd.y * ch, 0.5f), b = a;
			blit_scale_float(a.data(), dd, src.data(), sd, ch, get_pixel_address_contig, c.xs, c.ys, c.xo, c.yo);
			reference_blit(b.data(), dd, src.data(), sd, ch, c.xs, c.ys, c.xo, c.yo);
			size_t changed = 0;
			for (size_t i = 0; i < a.size(); i++)
			{
				ASSERT_EQ(a[i], b[i]) << ch << " channels, scale " << c.xs << " x " << c.ys << " at " << c.xo << ", " << c.yo << " value " << i;
				// Counts the values that were drawn at all, so that a case in which both blits do
				// nothing cannot pass.
				changed += a[i] != 0.5f;
			}
			EXPECT_GT(changed, 0u) << ch << " channels, scale " << c.xs << " x " << c.ys;
		}
	}
}

// The weights of every destination pixel inside the picture add up to 1
TEST(BlitScaleFloat, ConstantStaysConstantInside)
{
	const double scales[] = {0.1, 0.3, 0.4, 0.5, 0.77, 1., 1.3, 2., 4.5};
	const xyi_t sd = xyi(60, 50);
	// 0.625 is exact as a float, so a deviation comes from the weights and their summing.
	std::vector<float> src((size_t) sd.x * sd.y, 0.625f);
	for (double s : scales)
	{
		xyi_t dd = xyi((int) (sd.x * s) + 2, (int) (sd.y * s) + 2);
		std::vector<float> dst((size_t) dd.x * dd.y, 0.f);
		double off = 0.31;
		blit_scale_float(dst.data(), dd, src.data(), sd, 1, get_pixel_address_contig, s, s, off, off);
		flattop_param_t p = {};
		// Run here just for pscale, the reach of the filter in source pixels on each side.
		flattop_init_param(&p, dd, sd, s, s, off, off);
		for (int y = 0; y < dd.y; y++)
			for (int x = 0; x < dd.x; x++)
			{
				// Inside: the whole filter lies over the picture
				double ux = (x - off) / s, uy = (y - off) / s;
				// Near the border part of the filter hangs over the edge. The missing samples are
				// not made up for, so the sum there may fall short of 0.625.
				if (ux - p.pscale.x < 0. || uy - p.pscale.y < 0. || ux + p.pscale.x > sd.x - 1 || uy + p.pscale.y > sd.y - 1)
					continue;
				ASSERT_NEAR(dst[y * dd.x + x], 0.625f, 1e-6) << "scale " << s << " at " << x << "," << y;
			}
	}
}

TEST(BlitScaleFloat, Autoscale)
{
	// The outer edges coincide: source pixel 0 is centred on (dst/src - 1)/2
	struct { xyi_t sd, dd; } cases[] = {{{2, 2}, {4, 4}}, {{3, 5}, {7, 4}}, {{8, 8}, {2, 3}}, {{5, 1}, {5, 1}}};
	for (auto &c : cases)
	{
		std::vector<float> src = test_image(c.sd.x, c.sd.y, 2), a((size_t) c.dd.x * c.dd.y * 2, 0.f), b = a;
		blit_scale_float_autoscale(a.data(), c.dd, src.data(), c.sd, 2, get_pixel_address_contig);
		// For 2 pixels onto 4 the scale is 2 and the offset -0.5 + 0.5 * 2 = 0.5. The right edge
		// then lies at 1.5 * 2 + 0.5 = 3.5, which is 4 - 0.5.
		double xs = (double) c.dd.x / c.sd.x, ys = (double) c.dd.y / c.sd.y;
		// Left edges at -0.5 on both sides; the right edges then meet too
		double xo = -0.5 + 0.5 * xs, yo = -0.5 + 0.5 * ys;
		EXPECT_NEAR((c.sd.x - 0.5) * xs + xo, c.dd.x - 0.5, 1e-12);
		reference_blit(b.data(), c.dd, src.data(), c.sd, 2, xs, ys, xo, yo);
		for (size_t i = 0; i < a.size(); i++)
			ASSERT_NEAR(a[i], b[i], 1e-6) << c.sd.x << "x" << c.sd.y << " to " << c.dd.x << "x" << c.dd.y << " value " << i;
	}
	// 2 x 2 to 4 x 4 puts source pixel 0 at 0.5: destination 0 and 1 read it equally
	std::vector<float> src = {1.f, 0.f, 0.f, 0.f}, dst(16, 0.f);
	blit_scale_float_autoscale(dst.data(), xyi(4, 4), src.data(), xyi(2, 2), 1, get_pixel_address_contig);
	// Destination 0 sits at source position (0 - 0.5) / 2 = -0.25 and destination 1 at 0.25, both
	// a quarter pixel from source 0, hence 0.75. Destination 2 is at 0.75 and gets 0.25, so dst[2]
	// is 0.25 * 0.75 = 0.1875.
	EXPECT_FLOAT_EQ(dst[0], 0.5625f);	// 0.75 on each axis
	EXPECT_FLOAT_EQ(dst[1], 0.5625f);
	EXPECT_FLOAT_EQ(dst[5], 0.5625f);
	EXPECT_FLOAT_EQ(dst[2], 0.1875f);
}

TEST(BlitScaleFloat, RefusedInputsChangeNothing)
{
	// The destination has room for five channels, the largest count tried below.
	std::vector<float> src = test_image(4, 4, 4), dst(4 * 4 * 5, 0.25f);
	const std::vector<float> before = dst;
	struct { const char *name; void *dst, *src; int ch; pixel_address_func_t addr; xyi_t sd; } cases[] = {
		{"five channels", dst.data(), src.data(), 5, get_pixel_address_contig, {4, 4}},
		{"no channel", dst.data(), src.data(), 0, get_pixel_address_contig, {4, 4}},
		{"negative channels", dst.data(), src.data(), -1, get_pixel_address_contig, {4, 4}},
		{"NULL destination", NULL, src.data(), 4, get_pixel_address_contig, {4, 4}},
		{"NULL source", dst.data(), NULL, 4, get_pixel_address_contig, {4, 4}},
		{"NULL address function", dst.data(), src.data(), 4, NULL, {4, 4}},
		{"empty source", dst.data(), src.data(), 4, get_pixel_address_contig, {0, 4}},
		{"negative source size", dst.data(), src.data(), 4, get_pixel_address_contig, {-4, -4}},
	};
	for (auto &c : cases)
	{
		blit_scale_float(c.dst, xyi(4, 4), c.src, c.sd, c.ch, c.addr, 1., 1., 0., 0.);
		// The autoscaling entry point has to refuse the same inputs as the plain one.
		blit_scale_float_autoscale(c.dst, xyi(4, 4), c.src, c.sd, c.ch, c.addr);
		EXPECT_EQ(memcmp(dst.data(), before.data(), dst.size() * sizeof(float)), 0) << c.name;
	}
	// Placements that reach no destination pixel, or are not numbers
	const double bad[][4] = {{1, 1, 100, 0}, {1, 1, -100, 0}, {0, 1, 0, 0}, {NAN, 1, 0, 0}, {1, 1, INFINITY, 0}, {1, 1, 0, -1e300}};
	// The columns are the x and y scales, then the x and y offsets. An offset of 100 or -100 puts
	// the 4 x 4 picture entirely off the 4 x 4 destination.
	for (auto &b : bad)
	{
		blit_scale_float(dst.data(), xyi(4, 4), src.data(), xyi(4, 4), 4, get_pixel_address_contig, b[0], b[1], b[2], b[3]);
		EXPECT_EQ(memcmp(dst.data(), before.data(), dst.size() * sizeof(float)), 0) << b[0] << " " << b[1] << " " << b[2] << " " << b[3];
	}
}

TEST_F(BlitFrame, ScaleLrgbAddsAndClamps)
{
	make_pic(5, 4);
	// Red differs in each pixel and reaches at most 19000, so adding the frame's 100 never clamps
	// and the sum identifies the source pixel.
	for (int i = 0; i < 20; i++)
		pic.l[i] = lrgb_t{(uint16) (1000 * i), 16384, 0, 16384};
	for (int y = 0; y < 16; y++)
		for (int x = 0; x < 20; x++)
			px(x, y) = lrgb_t{100, 24576, 7, 32768};

	blit_scale_lrgb(pic, xy(1, 1), xy(3, 2));
	for (int y = 0; y < 16; y++)
		for (int x = 0; x < 20; x++)
		{
			int sx = x - 3, sy = y - 2;
			bool in = sx >= 0 && sx < 5 && sy >= 0 && sy < 4;
			lrgb_t p = px(x, y);
			EXPECT_EQ(p.r, in ? 100 + 1000 * (sy * 5 + sx) : 100) << x << "," << y;
			EXPECT_EQ(p.g, in ? 32768 : 24576) << x << "," << y;	// 0.75 + 0.5 clamped at 1.0
			EXPECT_EQ(p.b, 7) << x << "," << y;
			// Inside the picture 32768 + 16384 is clamped, so alpha reads the same as outside.
			EXPECT_EQ(p.a, 32768) << x << "," << y;
		}
}

// The frame blit reads the square-root plane first, then the float plane
// (each pixel clamped), then the 16-bit one; an sRGB plane alone is not drawn
TEST_F(BlitFrame, ScaleLrgbPlanes)
{
	raster_t r = make_raster(NULL, xyi(2, 1), xyi(0, 0), IMAGE_USE_FRGB);
	// The out-of-range 2 and -1 must become 32768 and 0 in the 16-bit frame.
	r.f[0] = frgb_t{2.f, -1.f, 0.25f, 1.f};
	r.f[1] = frgb_t{0.5f, 0.5f, 0.5f, 0.5f};
	blit_scale_lrgb(r, xy(1, 1), xy(0, 0));
	EXPECT_EQ(px(0, 0).r, 32768);
	EXPECT_EQ(px(0, 0).g, 0);
	EXPECT_EQ(px(0, 0).b, 8192);
	EXPECT_EQ(px(1, 0).a, 16384);

	// With a square-root plane present, that one is drawn
	r.sq = (uint32 *) calloc(2, sizeof(uint32));
	r.sq[0] = frgb_to_sqrgb(frgb_t{0.25f, 0.25f, 0.25f, 1.f});
	screen_blank();
	blit_scale_lrgb(r, xy(1, 1), xy(0, 0));
	// The expected red is decoded from the stored value, so any precision lost in packing 0.25 is
	// allowed for.
	frgb_t e = sqrgb_to_frgb(r.sq[0]);
	EXPECT_EQ(px(0, 0).r, frgb_to_lrgb(e).r);
	EXPECT_EQ(px(0, 0).a, 32768);
	EXPECT_EQ(px(1, 0).r, 0);
	EXPECT_EQ(px(1, 0).a, 32768);	// sq pixels are opaque
	free_raster(&r);

	r = make_raster(NULL, xyi(2, 1), xyi(0, 0), IMAGE_USE_SRGB);
	memset(r.srgb, 255, 8);
	screen_blank();
	blit_scale_lrgb(r, xy(1, 1), xy(0, 0));
	EXPECT_EQ(count_nonzero(), 0);
	free_raster(&r);
}

TEST_F(BlitFrame, ScaleFrgbIsTheFloatBlit)
{
	// Replaces the fixture's 16-bit frame with a float one.
	make_frame(12, 9, IMAGE_USE_FRGB);
	raster_t r = make_raster(NULL, xyi(5, 3), xyi(0, 0), IMAGE_USE_FRGB);
	std::vector<float> img = test_image(5, 3, 4);
	memcpy(r.f, img.data(), img.size() * sizeof(float));
	std::vector<float> expected(12 * 9 * 4, 0.f);
	blit_scale_float(expected.data(), xyi(12, 9), img.data(), xyi(5, 3), 4, get_pixel_address_contig, 2.3, 1.7, 0.4, 1.1);
	blit_scale_frgb(r, xy(2.3, 1.7), xy(0.4, 1.1));
	// The bytes must match, so the raster version may not clamp or round anything on the way.
	EXPECT_EQ(memcmp(fb->r.f, expected.data(), expected.size() * sizeof(float)), 0);

	// Without a float plane on either side nothing happens
	make_frame(12, 9);
	blit_scale_frgb(r, xy(1, 1), xy(0, 0));
	EXPECT_EQ(count_nonzero(), 0);
	free_raster(&r);
}

// Into a blank frame the 16-bit blit is the float blit of the picture's
// values, clamped and rounded: here scaled unevenly and cut by two frame edges
TEST_F(BlitFrame, ScaleLrgbMatchesDefinition)
{
	make_pic(9, 7);
	std::vector<float> src(9 * 7 * 4), dst(20 * 16 * 4, 0.f);
	for (int i = 0; i < 9 * 7; i++)
	{
		lrgb_t c = pic.l[i];
		// Dividing by 32768, a power of two, is exact in float, so the reference starts from the
		// picture's true values.
		src[i * 4] = c.r / 32768.f, src[i * 4 + 1] = c.g / 32768.f, src[i * 4 + 2] = c.b / 32768.f, src[i * 4 + 3] = c.a / 32768.f;
	}
	// Column 0 is centred on -3.3 and row 6 on 5.2 + 6 * 1.9 = 16.6, so the left and bottom edges
	// of the frame cut the picture.
	reference_blit(dst.data(), xyi(20, 16), src.data(), xyi(9, 7), 4, 2.3, 1.9, -3.3, 5.2);
	blit_scale_lrgb(pic, xy(2.3, 1.9), xy(-3.3, 5.2));
	for (int i = 0; i < 20 * 16; i++)
	{
		lrgb_t e = frgb_to_lrgb(frgb_t{dst[i * 4], dst[i * 4 + 1], dst[i * 4 + 2], dst[i * 4 + 3]}), p = fb->r.l[i];
		ASSERT_TRUE(p.r == e.r && p.g == e.g && p.b == e.b && p.a == e.a) << "pixel " << i % 20 << "," << i / 20;
	}
	// Makes sure the comparison was not between two blank images.
	EXPECT_GT(count_nonzero(), 100);
}
