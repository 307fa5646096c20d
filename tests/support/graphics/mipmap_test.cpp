#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>
#include "support/graphics/mipmap.h"
#include "support/graphics/sqrgb.h"
#include "support/graphics/blit_rotated.h"
#include "support/gui/zoom.h"
#include "draw_fixture.h"

typedef mipmap_t (*builder_t)(raster_t r, xyi_t tiledim, xyi_t mindim, int mode);
static const struct { const char *name; builder_t build; } builders[] = {
	{"plain", raster_to_tiled_mipmaps_fast},
	{"backwards", raster_to_tiled_mipmaps_fast_backwards},
};

static raster_t float_raster(xyi_t dim, float (*f)(int x, int y))
{
	raster_t r = make_raster(NULL, dim, xyi(0, 0), IMAGE_USE_FRGB);
	for (int y = 0; y < dim.y; y++)
		for (int x = 0; x < dim.x; x++)
		{
			float v = f(x, y);
			r.f[(size_t) y * dim.x + x] = frgb_t{v, v * 0.5f, 1.f - v, 1.f};
		}
	return r;
}

static float noise(int x, int y)
{
	uint32 h = (uint32) x * 73856093u ^ (uint32) y * 19349663u;
	h ^= h >> 13;
	h *= 0x5bd1e995u;
	return (h >> 8 & 0xFFFF) / 65535.f;
}

static frgb_t level_pixel(const mipmap_t &m, int level, xyi_t pos)
{
	const frgb_t *p = (const frgb_t *) get_tile_pixel_ptr(pos, IMAGE_USE_FRGB, m.lvl[level]);
	return p ? *p : frgb_t{NAN, NAN, NAN, NAN};
}

// The pyramid computed the obvious way on whole arrays: every pixel the sum of
// its 2x2 block divided by 4, pixels past the edge counting as black
static std::vector<std::vector<frgb_t>> reference_pyramid(raster_t r, int levels)
{
	std::vector<std::vector<frgb_t>> p(1, std::vector<frgb_t>(r.f, r.f + (size_t) r.dim.x * r.dim.y));
	xyi_t d = r.dim;
	for (int l = 1; l < levels; l++)
	{
		xyi_t n = xyi((d.x + 1) / 2, (d.y + 1) / 2);
		std::vector<frgb_t> next((size_t) n.x * n.y);
		for (int y = 0; y < n.y; y++)
			for (int x = 0; x < n.x; x++)
			{
				frgb_t s = {0, 0, 0, 0};
				for (int k = 0; k < 4; k++)
				{
					int cx = 2*x + (k & 1), cy = 2*y + (k >> 1);
					if (cx >= d.x || cy >= d.y)
						continue;
					frgb_t c = p.back()[(size_t) cy * d.x + cx];
					s = frgb_t{s.r + c.r, s.g + c.g, s.b + c.b, s.a + c.a};
				}
				next[(size_t) y * n.x + x] = frgb_t{s.r * 0.25f, s.g * 0.25f, s.b * 0.25f, s.a * 0.25f};
			}
		p.push_back(next);
		d = n;
	}
	return p;
}

TEST(Mipmap, LevelSizesTilesAndBytes)
{
	struct { const char *name; xyi_t dim; int levels; xyi_t last; xyi_t tiles0; } cases[] = {
		{"1024 square", {1024, 1024}, 9, {4, 4}, {2, 2}},
		{"1024 x 16", {1024, 16}, 9, {4, 1}, {2, 1}},
		{"3 x 3 is one level", {3, 3}, 1, {3, 3}, {1, 1}},
		{"1 x 1", {1, 1}, 1, {1, 1}, {1, 1}},
		{"odd sizes across tiles", {1100, 700}, 9, {5, 3}, {3, 2}},
		{"one column", {1, 40}, 4, {1, 5}, {1, 1}},
	};
	for (auto &c : cases)
		for (auto &b : builders)
		{
			std::string what = std::string(c.name) + ", " + b.name;
			raster_t r = float_raster(c.dim, noise);
			mipmap_t m = b.build(r, xyi(512, 512), xyi(4, 4), IMAGE_USE_FRGB);
			free_raster(&r);
			ASSERT_EQ(m.lvl_count, c.levels) << what;
			EXPECT_TRUE(equal_xyi(m.fulldim, c.dim)) << what;
			EXPECT_TRUE(equal_xyi(m.lvl[c.levels - 1].fulldim, c.last)) << what;
			EXPECT_TRUE(equal_xyi(m.lvl[0].tilecount, c.tiles0)) << what;
			size_t total = 56 * (size_t) m.lvl_count;
			xyi_t d = c.dim;
			for (int i = 0; i < m.lvl_count; i++)
			{
				mipmap_level_t &l = m.lvl[i];
				EXPECT_TRUE(equal_xyi(l.fulldim, d)) << what << " level " << i;
				EXPECT_EQ(l.ratio.x, (double) (1 << i)) << what << " level " << i;
				EXPECT_EQ(l.ratio.y, (double) (1 << i)) << what << " level " << i;
				size_t tiles = (size_t) l.tilecount.x * l.tilecount.y;
				EXPECT_EQ(l.total_bytes, (size_t) d.x * d.y * sizeof(frgb_t) + 72 * tiles) << what << " level " << i;
				// The tiles cover the level exactly: right and bottom ones cut
				raster_t &corner = l.r[tiles - 1];
				EXPECT_EQ(corner.dim.x, d.x - (l.tilecount.x - 1) * 512) << what << " level " << i;
				EXPECT_EQ(corner.dim.y, d.y - (l.tilecount.y - 1) * 512) << what << " level " << i;
				total += l.total_bytes;
				d = xyi((d.x + 1) / 2, (d.y + 1) / 2);
			}
			EXPECT_EQ(m.total_bytes, total) << what;
			free_mipmap(&m);
			EXPECT_EQ(m.lvl, nullptr);
			EXPECT_EQ(m.lvl_count, 0);
		}
}

TEST(Mipmap, BoxFilterCountsMissingEdgePixelsAsBlack)
{
	// 5 x 3 of ones: the last column and row have no neighbours past the edge
	struct { xyi_t pos; float want; } level1[] = {
		{{0, 0}, 1.f}, {{1, 0}, 1.f}, {{2, 0}, 0.5f},	// one column left
		{{0, 1}, 0.5f}, {{1, 1}, 0.5f},			// one row left
		{{2, 1}, 0.25f},				// the corner: one pixel of four
	};
	for (auto &b : builders)
	{
		raster_t r = float_raster(xyi(5, 3), [](int, int) { return 1.f; });
		mipmap_t m = b.build(r, xyi(512, 512), xyi(1, 1), IMAGE_USE_FRGB);
		free_raster(&r);
		ASSERT_EQ(m.lvl_count, 3) << b.name;
		for (auto &c : level1)
		{
			frgb_t p = level_pixel(m, 1, c.pos);
			EXPECT_EQ(p.r, c.want) << b.name << " at " << c.pos.x << ", " << c.pos.y;
			EXPECT_EQ(p.a, c.want) << b.name << " at " << c.pos.x << ", " << c.pos.y;
		}
		// Level 2 is 2 x 1 (rounded up from 1.5 x 1.5): (1 + 1 + 0.5 + 0.5)/4, (0.5 + 0.25)/4
		EXPECT_EQ(level_pixel(m, 2, xyi(0, 0)).r, 0.75f) << b.name;
		EXPECT_EQ(level_pixel(m, 2, xyi(1, 0)).r, 0.1875f) << b.name;
		free_mipmap(&m);
	}

	// A 5 x 1 row gives 0.5, 0.5, 0.25: no second row anywhere
	raster_t r = float_raster(xyi(5, 1), [](int, int) { return 1.f; });
	mipmap_t m = raster_to_tiled_mipmaps_fast(r, xyi(512, 512), xyi(1, 1), IMAGE_USE_FRGB);
	free_raster(&r);
	float want[] = {0.5f, 0.5f, 0.25f};
	for (int x = 0; x < 3; x++)
		EXPECT_EQ(level_pixel(m, 1, xyi(x, 0)).g, want[x] * 0.5f) << x;
	free_mipmap(&m);
}

// Both builders against the obvious pyramid, with tile sizes that put odd
// edges inside the picture's tiling, tiles that are not multiples of 16 (the
// backwards builder's flat 16 x 16 walk can't be used there) and the default
// 512-pixel tiles
TEST(Mipmap, BuildersAgreeWithTheBoxFilterPyramid)
{
	struct { const char *name; xyi_t dim, tiledim, mindim; } cases[] = {
		{"default tiles, odd size", {1100, 700}, {512, 512}, {4, 4}},
		{"16-multiple tiles", {301, 203}, {48, 32}, {4, 4}},
		{"small uneven tiles", {77, 45}, {6, 10}, {1, 1}},
		{"power of two", {256, 64}, {64, 64}, {2, 2}},
		{"aligned block and one odd column", {513, 256}, {64, 64}, {4, 4}},
		{"aligned part below 50/51", {33, 3}, {16, 16}, {1, 1}},
	};
	for (auto &c : cases)
	{
		raster_t r = float_raster(c.dim, noise);
		mipmap_t m[2];
		for (int i = 0; i < 2; i++)
			m[i] = builders[i].build(r, c.tiledim, c.mindim, IMAGE_USE_FRGB);
		ASSERT_GT(m[0].lvl_count, 1) << c.name;
		ASSERT_EQ(m[0].lvl_count, m[1].lvl_count) << c.name;
		auto ref = reference_pyramid(r, m[0].lvl_count);
		free_raster(&r);

		int bad = 0;
		for (int l = 0; l < m[0].lvl_count && bad < 5; l++)
		{
			xyi_t d = m[0].lvl[l].fulldim;
			for (int y = 0; y < d.y; y++)
				for (int x = 0; x < d.x; x++)
				{
					frgb_t want = ref[l][(size_t) y * d.x + x];
					for (int i = 0; i < 2; i++)
					{
						frgb_t got = level_pixel(m[i], l, xyi(x, y));
						if (fabsf(got.r - want.r) > 1e-6f || fabsf(got.b - want.b) > 1e-6f || fabsf(got.a - want.a) > 1e-6f)
						{
							if (bad++ < 5)
								ADD_FAILURE() << c.name << ", " << builders[i].name << ": level " << l << " pixel " << x << ", " << y
									<< " is " << got.r << " instead of " << want.r;
						}
					}
				}
		}
		free_mipmap(&m[0]);
		free_mipmap(&m[1]);
	}
}

// The other encodings: the backwards builder in each, and the plain builder
// in each (sRGB and 16-bit through floats), near the float pyramid after
// their own rounding
TEST(Mipmap, EveryEncodingFollowsTheFloatPyramid)
{
	xyi_t dim = xyi(150, 97);
	raster_t fr = float_raster(dim, noise);
	auto ref = reference_pyramid(fr, 6);
	struct { const char *name; int mode; float tol; } cases[] = {
		{"sRGB", IMAGE_USE_SRGB, 0.02f},
		{"16-bit", IMAGE_USE_LRGB, 2e-4f},
		{"square root", IMAGE_USE_SQRGB, 0.01f},
	};
	for (auto &c : cases)
	{
		raster_t r = make_raster(NULL, dim, xyi(0, 0), c.mode);
		for (size_t i = 0; i < (size_t) dim.x * dim.y; i++)
		{
			frgb_t f = fr.f[i];
			if (c.mode == IMAGE_USE_SRGB)	r.srgb[i] = frgb_to_srgb(f);
			if (c.mode == IMAGE_USE_LRGB)	r.l[i] = frgb_to_lrgb(f);
			if (c.mode == IMAGE_USE_SQRGB)	r.sq[i] = frgb_to_sqrgb(f);
		}
		for (auto &b : builders)
		{
			mipmap_t m = b.build(r, xyi(64, 32), xyi(4, 4), c.mode);
			ASSERT_EQ(m.lvl_count, 6) << c.name << ", " << b.name;
			float worst = 0.f;
			for (int l = 1; l < m.lvl_count; l++)
			{
				xyi_t d = m.lvl[l].fulldim;
				for (int y = 0; y < d.y; y++)
					for (int x = 0; x < d.x; x++)
					{
						void *p = get_tile_pixel_ptr(xyi(x, y), c.mode, m.lvl[l]);
						ASSERT_NE(p, nullptr);
						frgb_t got = c.mode == IMAGE_USE_SRGB ? srgb_to_frgb(*(srgb_t *) p)
							: c.mode == IMAGE_USE_LRGB ? lrgb_to_frgb(*(lrgb_t *) p) : sqrgb_to_frgb(*(uint32 *) p);
						frgb_t want = ref[l][(size_t) y * d.x + x];
						worst = fmaxf(worst, fmaxf(fabsf(got.r - want.r), fmaxf(fabsf(got.g - want.g), fabsf(got.b - want.b))));
					}
			}
			EXPECT_LT(worst, c.tol) << c.name << ", " << b.name;
			free_mipmap(&m);
		}
		free_raster(&r);
	}
	free_raster(&fr);
}

TEST(Mipmap, SquareRootEdgePixelsOfThePlainBuilder)
{
	// 3 x 3 of one colour: the box filter of square roots keeps the mean of the light
	uint32 v = frgb_to_sqrgb(frgb_t{0.64f, 0.36f, 0.16f, 1.f});
	raster_t r = make_raster(NULL, xyi(3, 3), xyi(0, 0), IMAGE_USE_SQRGB);
	for (int i = 0; i < 9; i++)
		r.sq[i] = v;
	mipmap_t m = raster_to_tiled_mipmaps_fast(r, xyi(512, 512), xyi(1, 1), IMAGE_USE_SQRGB);
	free_raster(&r);
	ASSERT_EQ(m.lvl_count, 2);
	struct { xyi_t pos; uint32 want; } cases[] = {
		{{0, 0}, average_sqrgb_4(v, v, v, v)},
		{{1, 0}, average_sqrgb_2(v, v)},
		{{0, 1}, average_sqrgb_2(v, v)},
		{{1, 1}, average_sqrgb_1(v)},
	};
	for (auto &c : cases)
		EXPECT_EQ(*(uint32 *) get_tile_pixel_ptr(c.pos, IMAGE_USE_SQRGB, m.lvl[1]), c.want) << c.pos.x << ", " << c.pos.y;
	frgb_t corner = sqrgb_to_frgb(average_sqrgb_1(v));
	EXPECT_NEAR(corner.r, 0.16f, 0.002f);	// a quarter of the light of the one pixel present
	free_mipmap(&m);
}

TEST(Mipmap, TilePixelAddresses)
{
	mipmap_level_t l;
	ASSERT_EQ(alloc_mipmap_level(&l, xyi(1000, 600), xyi(512, 512), IMAGE_USE_FRGB), 1);
	struct { xyi_t pos; int tile; size_t elem; } cases[] = {
		{{0, 0}, 0, 0},
		{{513, 2}, 1, 2 * 488 + 1},	// tile 1 is 1000 - 512 = 488 wide
		{{511, 511}, 0, 511 * 512 + 511},
		{{999, 599}, 3, 87 * 488 + 487},
		{{3, 512}, 2, 3},
	};
	for (auto &c : cases)
		EXPECT_EQ(get_tile_pixel_ptr(c.pos, IMAGE_USE_FRGB, l), (void *) &l.r[c.tile].f[c.elem]) << c.pos.x << ", " << c.pos.y;
	xyi_t outside[] = {{1000, 0}, {0, 600}, {-1, 0}, {0, -1}};
	for (xyi_t p : outside)
		EXPECT_EQ(get_tile_pixel_ptr(p, IMAGE_USE_FRGB, l), nullptr) << p.x << ", " << p.y;
	EXPECT_EQ(get_tile_pixel_ptr(xyi(0, 0), IMAGE_USE_SRGB, l), nullptr) << "a plane the level doesn't have";
	// The tiles follow one another in the level's one block
	EXPECT_EQ(l.r[1].f, l.r[0].f + 512 * 512);
	EXPECT_EQ(l.r[2].f, l.r[1].f + 488 * 512);
	free_mipmap_level(&l);
	EXPECT_EQ(l.r, nullptr);
	free_mipmap_level(&l);	// a freed level is left alone
}

TEST(Mipmap, RemovingLevelsAboveASize)
{
	raster_t r = float_raster(xyi(1024, 1024), [](int x, int) { return x / 1024.f; });
	mipmap_t m = raster_to_mipmap_then_free(&r, IMAGE_USE_FRGB);
	EXPECT_EQ(r.f, nullptr) << "the raster is freed";
	ASSERT_EQ(m.lvl_count, 9);
	size_t before = m.total_bytes, lvl0 = m.lvl[0].total_bytes, lvl1 = m.lvl[1].total_bytes;

	EXPECT_EQ(remove_mipmap_levels_above_dim(&m, xyi(600, 600)), 9);
	EXPECT_EQ(get_largest_mipmap_lvl_index(m), 1);
	EXPECT_TRUE(equal_xyi(get_largest_mipmap_lvl_dim(m), xyi(512, 512)));
	EXPECT_EQ(m.total_bytes, before - lvl0);
	EXPECT_EQ(m.lvl[0].r, nullptr);

	EXPECT_EQ(remove_mipmap_levels_above_dim(&m, xyi(600, 600)), 9) << "again: nothing more goes";
	EXPECT_EQ(m.total_bytes, before - lvl0);
	remove_mipmap_levels_above_dim(&m, xyi(1024, 300));	// one axis is enough
	EXPECT_EQ(get_largest_mipmap_lvl_index(m), 2);
	EXPECT_EQ(m.total_bytes, before - lvl0 - lvl1);
	remove_mipmap_levels_above_dim(&m, xyi(0, 0));
	EXPECT_EQ(get_largest_mipmap_lvl_index(m), -1);
	EXPECT_TRUE(equal_xyi(get_largest_mipmap_lvl_dim(m), xyi(0, 0)));
	EXPECT_EQ(m.total_bytes, 56u * 9);
	free_mipmap(&m);

	mipmap_t empty = {};
	EXPECT_EQ(get_largest_mipmap_lvl_index(empty), -1);
	free_mipmap(nullptr);
	free_mipmap_array(nullptr, 3);
}

TEST(Mipmap, RefusedInputsGiveAnEmptyMipmap)
{
	raster_t f = float_raster(xyi(20, 20), noise);
	raster_t none = make_raster_empty();
	struct { const char *name; raster_t r; xyi_t tiledim; int mode; int plain_only; } cases[] = {
		{"byte buffer mode", f, {512, 512}, IMAGE_USE_BUF, 0},
		{"two modes at once", f, {512, 512}, IMAGE_USE_FRGB | IMAGE_USE_SRGB, 0},
		{"a plane the raster lacks", f, {512, 512}, IMAGE_USE_SRGB, 0},
		{"empty raster", none, {512, 512}, IMAGE_USE_FRGB, 0},
		{"zero tiles", f, {0, 512}, IMAGE_USE_FRGB, 0},
		{"odd tiles for the plain builder", f, {7, 8}, IMAGE_USE_FRGB, 1},
	};
	for (auto &c : cases)
		for (int i = 0; i < 2; i++)
		{
			if (c.plain_only && i == 1)
				continue;
			mipmap_t m = builders[i].build(c.r, c.tiledim, xyi(4, 4), c.mode);
			EXPECT_EQ(m.lvl, nullptr) << c.name << ", " << builders[i].name;
			EXPECT_EQ(m.lvl_count, 0) << c.name << ", " << builders[i].name;
		}
	// Odd tiles are fine for the backwards builder, which steps pixel by pixel
	mipmap_t m = raster_to_tiled_mipmaps_fast_backwards(f, xyi(7, 9), xyi(4, 4), IMAGE_USE_FRGB);
	EXPECT_EQ(m.lvl_count, 3);
	free_mipmap(&m);
	free_raster(&f);

	mipmap_t s = {};
	mipmap_set_functions(&s, IMAGE_USE_BUF);
	EXPECT_EQ(s.get_pixel, nullptr);
	mipmap_set_functions(&s, IMAGE_USE_LRGB);
	EXPECT_EQ(s.get_pixel, _mm_get_raster_pixel_lrgb_to_ps);
	EXPECT_EQ(s.set_pixel, _mm_set_raster_pixel_ps_to_lrgb);
}

// Drawing a mipmap into a frame in memory, compared with drawing its source
// raster directly or with which level's pixels reach the frame
struct MipmapBlit : DrawFixture
{
	raster_t pic = {};
	mipmap_t m = {};
	void SetUp() override { frame(320, 320, IMAGE_USE_FRGB); }
	void TearDown() override
	{
		free_mipmap(&m);
		free_raster(&pic);
		release();
	}
	void frame(int w, int h, int mode)
	{
		make_frame(w, h, mode);
		zc = init_zoom(NULL, 0.8);
		calc_screen_limits(&zc);
	}
	// A noise picture and its mipmap of 16-pixel tiles, so that the picture
	// spans several tiles with cut ones on the right and bottom
	void build(xyi_t dim)
	{
		free_mipmap(&m);
		free_raster(&pic);
		pic = float_raster(dim, noise);
		m = raster_to_tiled_mipmaps_fast(pic, xyi(16, 16), xyi(4, 4), IMAGE_USE_FRGB);
	}
	size_t frame_floats() { return (size_t) fb->w * fb->h * 4; }
	std::vector<float> frame_copy() { return std::vector<float>((float *) fb->r.f, (float *) fb->r.f + frame_floats()); }
	void blank() { memset(fb->r.f, 0, frame_floats() * sizeof(float)); }
	// The frame after drawing the picture itself into a blank frame; the frame is left blank
	std::vector<float> expected_of_picture(xy_t scale, xy_t pos)
	{
		blank();
		blit_scale(&pic, 4, scale, pos);
		std::vector<float> e = frame_copy();
		blank();
		return e;
	}
	double max_difference(const std::vector<float> &e)
	{
		double d = 0.;
		for (size_t i = 0; i < e.size(); i++)
			d = fmax(d, fabs(((float *) fb->r.f)[i] - e[i]));
		return d;
	}
	double frame_sum()
	{
		double s = 0.;
		for (size_t i = 0; i < frame_floats(); i++)
			s += fabs(((float *) fb->r.f)[i]);
		return s;
	}
};

static bool rect_near(rect_t a, rect_t b)
{
	return fabs(a.p0.x - b.p0.x) < 1e-9 && fabs(a.p0.y - b.p0.y) < 1e-9 && fabs(a.p1.x - b.p1.x) < 1e-9 && fabs(a.p1.y - b.p1.y) < 1e-9;
}

// Tiles placed wrongly by even a fraction of a pixel would show as seams
TEST_F(MipmapBlit, LevelZeroDrawsLikeThePictureItself)
{
	build(xyi(70, 45));
	struct { const char *name; xy_t pscale, pos; } cases[] = {
		{"scale 1", {1, 1}, {3, 2}},
		{"scale 1, off the pixel grid", {1, 1}, {3.3, 2.6}},
		{"magnified unevenly", {2.7, 1.3}, {5.2, 7.9}},
		{"slightly reduced", {0.9, 0.6}, {4.1, 3.4}},
		{"partly outside the frame", {4, 4}, {-100.2, -30.5}},
	};
	for (auto &c : cases)
	{
		std::vector<float> e = expected_of_picture(c.pscale, c.pos);
		blit_mipmap_rotated(m, 4, c.pscale, c.pos, 0., xy(0, 0));
		EXPECT_GT(frame_sum(), 100.) << c.name;
		EXPECT_LT(max_difference(e), 1e-5) << c.name;
	}

	// A 16-bit frame takes the tiles' float planes the same way; each tile is
	// rounded on its own, so seams may differ from the whole picture by a unit
	frame(200, 120, IMAGE_USE_LRGB);
	blit_scale(&pic, 4, xy(1.6, 2.1), xy(1.4, 0.2));
	std::vector<lrgb_t> e = snapshot();
	screen_blank();
	blit_mipmap_rotated(m, 4, xy(1.6, 2.1), xy(1.4, 0.2), 0., xy(0, 0));
	EXPECT_GT(count_nonzero(), 70 * 45);
	int worst = 0;
	for (int i = 0; i < fb->w * fb->h; i++)
	{
		const lrgb_t &a = fb->r.l[i], &b = e[i];
		worst = std::max({worst, abs(a.r - b.r), abs(a.g - b.g), abs(a.b - b.b), abs(a.a - b.a)});
	}
	EXPECT_LE(worst, 2);
}

// Every level painted its own flat value, so the frame shows which one was drawn
TEST_F(MipmapBlit, ChoosesTheCoarsestLevelNoLargerThanAScreenPixel)
{
	enum { KEEP, LEVEL0_REMOVED, LEVEL1_FREED, ALL_REMOVED };
	struct { const char *name; xy_t pscale; int removal, level; } cases[] = {
		{"scale 1", {1, 1}, KEEP, 0},
		{"magnified", {3, 3}, KEEP, 0},
		{"a third", {1. / 3, 1. / 3}, KEEP, 1},
		{"a half", {0.5, 0.5}, KEEP, 1},
		{"a quarter", {0.25, 0.25}, KEEP, 2},
		{"reduced on x only", {1. / 8, 1}, KEEP, 0},
		{"unevenly reduced", {1. / 8, 1. / 5}, KEEP, 2},
		{"beyond the last level", {1. / 64, 1. / 100}, KEEP, 6},
		{"level 0 removed, scale 1", {1, 1}, LEVEL0_REMOVED, 1},
		{"level 0 removed, a quarter", {0.25, 0.25}, LEVEL0_REMOVED, 2},
		{"level 1 freed, a third", {1. / 3, 1. / 3}, LEVEL1_FREED, 0},
		{"level 1 freed, a quarter", {0.25, 0.25}, LEVEL1_FREED, 2},
		{"every level removed", {1, 1}, ALL_REMOVED, -1},
	};
	const xy_t pos = xy(10, 10);
	for (auto &c : cases)
	{
		build(xyi(256, 256));
		ASSERT_EQ(m.lvl_count, 7);
		for (int l = 0; l < m.lvl_count; l++)
		{
			float v = 0.1f * (l + 1);
			for (int i = 0; i < m.lvl[l].fulldim.x * m.lvl[l].fulldim.y; i++)	// the level's block starts at tile 0
				m.lvl[l].r[0].f[i] = frgb_t{v, v, v, 1.f};
		}
		if (c.removal == LEVEL0_REMOVED)
			remove_mipmap_levels_above_dim(&m, xyi(200, 200));
		if (c.removal == LEVEL1_FREED)
			free_mipmap_level(&m.lvl[1]);
		if (c.removal == ALL_REMOVED)
			remove_mipmap_levels_above_dim(&m, xyi(0, 0));

		blank();
		blit_mipmap_rotated(m, 4, c.pscale, pos, 0., xy(0, 0));
		if (c.level < 0)
		{
			EXPECT_EQ(frame_sum(), 0.) << c.name;
			continue;
		}
		// Well inside the drawn picture, at its middle or 60 pixels in
		const frgb_t &p = pxf((int) (pos.x + fmin(128 * c.pscale.x, 60)), (int) (pos.y + fmin(128 * c.pscale.y, 60)));
		EXPECT_NEAR(p.r, 0.1 * (c.level + 1), 1e-4) << c.name;
		EXPECT_NEAR(p.a, 1., 1e-4) << c.name;
	}
}

TEST_F(MipmapBlit, FitsIntoAScreenBox)
{
	build(xyi(40, 20));
	const rect_t area = rect(xy(0, 300), xy(300, 0));	// a world box on the screen: left-bottom, right-top
	struct { const char *name; rect_t area; int keep_aspect; xy_t pscale, pos; rect_t box; } cases[] = {
		// 7.5 screen pixels per picture pixel, 150 high and centred: y 75 to 225
		{"aspect kept", area, 1, {7.5, 7.5}, {3.75, 78.75}, {{0, 75}, {300, 225}}},
		{"aspect kept, corners swapped", rect(area.p1, area.p0), 1, {7.5, 7.5}, {3.75, 78.75}, {{0, 75}, {300, 225}}},
		{"aspect kept, tall box", rect(xy(100, 310), xy(140, 10)), 1, {1, 1}, {100.5, 150.5}, {{100, 150}, {140, 170}}},
		{"stretched", area, 0, {7.5, 15}, {3.75, 7.5}, area},
	};
	for (auto &c : cases)
	{
		std::vector<float> e = expected_of_picture(c.pscale, c.pos);
		rect_t world = blit_mipmap_in_rect_rotated(m, c.keep_aspect, 4, c.area, 0., xy(0, 0));
		EXPECT_GT(frame_sum(), 100.) << c.name;
		EXPECT_LT(max_difference(e), 1e-5) << c.name;
		EXPECT_TRUE(rect_near(world, to_world_coord_rect(zc, c.box))) << c.name;
		blank();
	}

	// A turned picture is left to the draw queue, but the box is still reported
	rect_t world = blit_mipmap_in_rect_rotated(m, 1, 4, area, 0.3, xy(150, 150));
	EXPECT_EQ(frame_sum(), 0.);
	EXPECT_TRUE(rect_near(world, to_world_coord_rect(zc, rect(xy(0, 75), xy(300, 225)))));
}

TEST_F(MipmapBlit, AMipmapWithoutLevelsDrawsNothing)
{
	build(xyi(40, 20));
	const rect_t area = rect(xy(10, 290), xy(290, 10));
	int count = m.lvl_count;
	mipmap_t none = {};
	struct { const char *name; mipmap_t m; } cases[] = {
		{"empty", none},
		{"levels not counted", [&] { mipmap_t t = m; t.lvl_count = 0; return t; }()},
		{"negative count", [&] { mipmap_t t = m; t.lvl_count = -3; return t; }()},
		{"no level table", [&] { mipmap_t t = m; t.lvl = NULL; return t; }()},
	};
	for (auto &c : cases)
		for (int keep_aspect = 0; keep_aspect < 2; keep_aspect++)
		{
			rect_t world = blit_mipmap_in_rect_rotated(c.m, keep_aspect, 4, area, 0., xy(0, 0));
			blit_mipmap_rotated(c.m, 4, xy(1, 1), xy(5, 5), 0., xy(0, 0));
			EXPECT_EQ(frame_sum(), 0.) << c.name;
			EXPECT_TRUE(rect_near(world, to_world_coord_rect(zc, area))) << c.name;
		}
	EXPECT_EQ(m.lvl_count, count);
}
