// The queue variants of the primitives: their entry words and the sectors
// each registers with.
#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include <set>
#include "support/graphics/framebuffer.h"
#include "support/graphics/drawqueue.h"
#include "support/graphics/data_cl.h"

// Gives each test its own 200 x 120 frame with a draw queue behind the global fb, which the draw
// calls write to. The helpers decode only the first entry and the first sector group, so the shape
// a test wants to read back has to be the first one that writes an entry.
struct VariantFixture : ::testing::Test
{
	framebuffer_t *mine = NULL;
	void SetUp() override
	{
		mine = fb = init_framebuffer(xyi(200, 120), xyi(0, 0), IMAGE_USE_SRGB);
		fb->use_drawq = 2;
		drawq_alloc();
	}
	void TearDown() override
	{
		// The queue goes while fb still points at this frame, since the call takes no frame of its
		// own. fb returns to fbs last, so the next test doesn't start on a freed frame.
		drawq_free();
		data_cl_free();
		free_raster(&mine->r);
		free(mine);
		fb = &fbs;
	}
	// The type of the first entry and its parameter words as floats
	int first_type() { return fb->drawq_data[0] > DQ_ENTRY_START ? fb->drawq_data[DQ_ENTRY_START] : -1; }
	// Entry words are stored as ints, so the bits are copied into a float rather than converted.
	// The + 1 skips the type word, and i isn't checked against the entry's length.
	float word(int i) { float f; memcpy(&f, &fb->drawq_data[DQ_ENTRY_START + 1 + i], 4); return f; }
	// The sector ids of the first group
	std::set<int> first_sectors()
	{
		// A group is a count followed by that many ids. A set makes the comparisons independent of
		// their order.
		std::set<int> s;
		int n = fb->sector_list[DQ_END_HEADER_SL];
		for (int i = 0; i < n; i++)
			s.insert(fb->sector_list[DQ_END_HEADER_SL + 1 + i]);
		return s;
	}
	// sector_size is a power of two's exponent: 4 would mean sectors of 16 pixels.
	int side() { return 1 << fb->sector_size; }
};

TEST_F(VariantFixture, HorizontalLineWordsAndSectors)
{
	// A level line of radius 1 has cosine 1 and sine 0, so the rotated and scaled coordinates stay
	// readable as 10, 10 and 30.
	draw_line_thin_dq(xy(10, 10), xy(30, 10), 1., frgb_t{1.f, 0.5f, 0.25f, 1.f}, 0.5);
	ASSERT_EQ(first_type(), DQT_LINE_THIN_ADD);
	EXPECT_NEAR(word(0), 10., 1e-4);	// along p1: x cos t / r
	EXPECT_NEAR(word(1), 10., 1e-4);	// across p1
	EXPECT_NEAR(word(2), 30., 1e-4);
	EXPECT_NEAR(word(3), 1., 1e-5);
	EXPECT_NEAR(word(4), 0., 1e-5);
	EXPECT_FLOAT_EQ(word(5), 0.5f);		// colour times the intensity
	EXPECT_FLOAT_EQ(word(6), 0.25f);
	// Pixel box 10 - g .. 30 + g by 10 +- g, g = gaussrad(0.5, 1)
	double g = gaussrad(0.5, 1.);
	// Here g is about 2.8, so the pixels inside the box are 8 to 32 across and 8 to 12 down.
	// Rounding inwards before dividing matters: a sector that only the fractional margin touches
	// must not be registered.
	std::set<int> want;
	for (int y = (int) ceil(10 - g) / side(); y <= (int) floor(10 + g) / side(); y++)
		for (int x = (int) ceil(10 - g) / side(); x <= (int) floor(30 + g) / side(); x++)
			want.insert(x + y * fb->sector_w);
	EXPECT_EQ(first_sectors(), want);
}

TEST_F(VariantFixture, SlantedLineTakesOnlySectorsNearIt)
{
	draw_line_thin_dq(xy(2, 2), xy(190, 110), 1., frgb_t{1.f, 1.f, 1.f, 1.f}, 1.);
	ASSERT_EQ(first_type(), DQT_LINE_THIN_ADD);
	std::set<int> s = first_sectors();
	// Dividing the last pixel's index and adding 1 counts a partial sector at the edge: with a
	// side of 16, 199 / 16 + 1 = 13 columns.
	int cols = (fb->w - 1) / side() + 1, rows = (fb->h - 1) / side() + 1;
	EXPECT_LT((int) s.size(), cols * rows);
	EXPECT_TRUE(s.count(0));			// the start's sector
	EXPECT_TRUE(s.count(190 / side() + 110 / side() * fb->sector_w));	// the end's
	// The top right sector is inside the line's bounding box but far from the diagonal, so
	// registering the whole box would fail here.
	EXPECT_FALSE(s.count((cols - 1) + 0 * fb->sector_w));	// the far corner
}

TEST_F(VariantFixture, NonFiniteOrZeroLengthLineWritesNothing)
{
	draw_line_thin_dq(xy(NAN, 10), xy(30, 10), 1., frgb_t{1.f, 1.f, 1.f, 1.f}, 1.);
	draw_line_thin_dq(xy(INFINITY, 10), xy(30, 10), 1., frgb_t{1.f, 1.f, 1.f, 1.f}, 1.);
	draw_line_thin_dq(xy(5, 5), xy(5, 5), 1., frgb_t{1.f, 1.f, 1.f, 1.f}, 1.);
	EXPECT_EQ(first_type(), -1);
}

TEST_F(VariantFixture, PointReachesFourRadii)
{
	draw_point_dq(xy(40, 40), 2., frgb_t{1.f, 1.f, 1.f, 1.f}, 0.5);
	ASSERT_EQ(first_type(), DQT_POINT_ADD);
	EXPECT_FLOAT_EQ(word(2), 0.5f);
	EXPECT_FLOAT_EQ(word(3), 0.5f);
	std::set<int> want;
	for (int y = 32 / side(); y <= 48 / side(); y++)
		for (int x = 32 / side(); x <= 48 / side(); x++)
			want.insert(x + y * fb->sector_w);
	EXPECT_EQ(first_sectors(), want);
}

TEST_F(VariantFixture, LargeRectangleFillsItsInnerSectorsPlainly)
{
	draw_rect_full_dq(rect(xy(150, 100), xy(5, 3)), 1., frgb_t{1.f, 1.f, 1.f, 1.f}, 0.5);
	ASSERT_EQ(first_type(), DQT_RECT_FULL);
	EXPECT_FLOAT_EQ(word(0), 5.f);	// corners sorted
	EXPECT_FLOAT_EQ(word(3), 100.f);
	EXPECT_FLOAT_EQ(word(5), 0.5f);
	// The entry size leaves out the type word, hence the extra 1 to reach the next entry's type.
	int second = DQ_ENTRY_START + 1 + drawq_entry_size(DQT_RECT_FULL);
	EXPECT_EQ(fb->drawq_data[second], DQT_PLAIN_FILL);
	draw_rect_full_dq(rect(xy(5, 3), xy(9, 9)), 1., frgb_t{1.f, 1.f, 1.f, 1.f}, 0.);
	// Word 0 is where the next entry would go. It must still be right behind the plain fill, which
	// also shows that the fill was the last entry written.
	EXPECT_EQ(fb->drawq_data[0], second + 1 + drawq_entry_size(DQT_PLAIN_FILL)) << "intensity 0 writes nothing";
}

TEST_F(VariantFixture, PolygonsOfThreeOrFourCornersOnly)
{
	xy_t five[5] = {xy(10, 10), xy(50, 10), xy(60, 30), xy(30, 50), xy(10, 40)};
	draw_polygon_dq(five, 5, 1., frgb_t{1.f, 1.f, 1.f, 1.f}, 1.);
	EXPECT_EQ(first_type(), -1);
	// Only the first three corners count now: (10, 10), (50, 10) and (60, 30). The corner
	// coordinates start at word 4, so words 8 and 9 are the third corner.
	draw_polygon_dq(five, 3, 2., frgb_t{1.f, 0.5f, 0.f, 1.f}, 0.5);
	ASSERT_EQ(first_type(), DQT_TRIANGLE);
	EXPECT_FLOAT_EQ(word(0), 0.5f);
	EXPECT_FLOAT_EQ(word(1), 0.5f);
	EXPECT_FLOAT_EQ(word(2), 0.25f);
	EXPECT_FLOAT_EQ(word(4), 10.f);
	EXPECT_FLOAT_EQ(word(8), 60.f);
	EXPECT_FLOAT_EQ(word(9), 30.f);
	std::set<int> want;
	// The corners' box, 10 to 60 by 10 to 30, grows by 3 radii of 2 pixels, which gives 4 to 66 by
	// 4 to 36.
	for (int y = 4 / side(); y <= 36 / side(); y++)
		for (int x = 4 / side(); x <= 66 / side(); x++)
			want.insert(x + y * fb->sector_w);
	EXPECT_EQ(first_sectors(), want);
}
