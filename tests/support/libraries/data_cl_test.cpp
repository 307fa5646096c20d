// The device data table: placement, lookup, aging and growth of the mirror.
#include <gtest/gtest.h>
#include <cstdlib>
#include <cstring>
#include <vector>
#include "support/graphics/framebuffer.h"
#include "support/libraries/data_cl.h"

struct TableFixture : ::testing::Test
{
	framebuffer_t *mine = NULL;
	void SetUp() override
	{
		mine = fb = init_framebuffer(xyi(16, 16), xyi(0, 0), IMAGE_USE_SRGB);
		fb->use_drawq = 2;
		data_cl_alloc(1);
	}
	void TearDown() override
	{
		data_cl_free();
		free_raster(&mine->r);
		free(mine);
		fb = &fbs;
	}
	cl_data_table_t *t() { return fb->data_table; }
};

TEST_F(TableFixture, PlacesFindsAndAligns)
{
	char six[6] = "abcde";
	std::vector<char> sixteen(16, 7);
	int idx = -1;
	EXPECT_EQ(cl_add_buffer_to_data_table(six, 6, 4, &idx), 0u);
	EXPECT_EQ(idx, 0);
	EXPECT_EQ(cl_add_buffer_to_data_table(sixteen.data(), 16, 16, NULL), 16u) << "aligned after a 6-byte entry";
	EXPECT_EQ(memcmp(fb->data_cl_host + 16, sixteen.data(), 16), 0);
	EXPECT_EQ(cl_add_buffer_to_data_table(six, 6, 4, NULL), 0u) << "the same buffer again";
	EXPECT_EQ(t()->count, 2);
	EXPECT_EQ(cl_add_buffer_to_data_table(six, 0, 4, NULL), 0u);
	EXPECT_EQ(t()->count, 2);

	// Gaps: entries at [0, 100) and [200, 300) of a 1000-byte mirror
	data_cl_realloc(-1);
	data_cl_realloc(0x100000);
	EXPECT_EQ(fb->data_cl_size, 0x100000u);
	fb->data_cl_size = 1000;
	t()->count = 0;
	t()->entry[t()->count++] = cl_data_table_entry_t{0, 100, 0, six};
	t()->entry[t()->count++] = cl_data_table_entry_t{200, 300, 0, sixteen.data()};
	cl_data_find_max_free_space();
	EXPECT_EQ(t()->free_start, 300u);
	EXPECT_EQ(t()->free_end, 1000u);
	EXPECT_EQ(t()->insert_index, 2u);
	fb->data_cl_size = 0x100000;
}

TEST_F(TableFixture, AgingRemovalAndGrowth)
{
	std::vector<uint8> a(1000, 1), b(2000, 2);
	cl_add_buffer_to_data_table(a.data(), a.size(), 4, NULL);
	cl_add_buffer_to_data_table(b.data(), b.size(), 4, NULL);
	cl_data_table_prune_unused();	// both were looked up this frame
	EXPECT_EQ(t()->count, 2);
	cl_add_buffer_to_data_table(a.data(), a.size(), 4, NULL);
	cl_data_table_prune_unused();	// b was not
	ASSERT_EQ(t()->count, 1);
	EXPECT_EQ(t()->entry[0].host_ptr, a.data());
	cl_data_table_remove_entry_by_host_ptr(NULL);
	cl_data_table_remove_entry_by_host_ptr(a.data());
	EXPECT_EQ(t()->count, 0);

	// A buffer larger than the mirror grows it in quarter steps
	std::vector<uint8> big(3 << 20, 9);
	size_t off = cl_add_buffer_to_data_table(big.data(), big.size(), 16, NULL);
	EXPECT_GE(fb->data_cl_size, big.size() + off);
	EXPECT_EQ(memcmp(fb->data_cl_host + off, big.data(), big.size()), 0);

	struct { size_t from; int64 extra; size_t to; } growth[] = {
		{0, 0x100000, 0x100000}, {0x100000, 100, 0x140000}, {0x100000, 0, 0x100000},
	};
	for (auto &g : growth)
	{
		data_cl_realloc(-1);
		if (g.from)
			data_cl_realloc(g.from);
		data_cl_realloc(g.extra);
		EXPECT_EQ(fb->data_cl_size, g.to) << g.from << " + " << g.extra;
	}
}

TEST_F(TableFixture, RastersUseTheirFirstPlane)
{
	raster_t r = make_raster(NULL, xyi(4, 3), xyi(0, 0), IMAGE_USE_SRGB);
	r.table_index = -1;
	size_t o1 = cl_add_raster_to_data_table(&r);
	EXPECT_EQ(r.table_index, 0);
	EXPECT_EQ(cl_add_raster_to_data_table(&r), o1);
	cl_unref_raster(&r);
	EXPECT_EQ(t()->count, 0);
	raster_t none = {};
	EXPECT_EQ(cl_add_raster_to_data_table(&none), 0u);
	free_raster(&r);
}

// Freeing the mirror empties the table: entries left over zeroed bytes would
// be found again by address after the restore and never copied back
TEST_F(TableFixture, FreeingTheMirrorEmptiesTheTable)
{
	std::vector<uint8> a(100, 5);
	size_t off = cl_add_buffer_to_data_table(a.data(), a.size(), 4, NULL);
	data_cl_realloc(-1);
	EXPECT_EQ(t()->count, 0);
	EXPECT_EQ(t()->free_start, 0u);
	EXPECT_EQ(t()->dirty_start, 0u);
	data_cl_realloc(0x100000);
	off = cl_add_buffer_to_data_table(a.data(), a.size(), 4, NULL);
	ASSERT_LT(off, fb->data_cl_size);
	EXPECT_EQ(memcmp(fb->data_cl_host + off, a.data(), a.size()), 0) << "copied again";
}

// A raster with several planes leaves the table by the plane it entered with
TEST_F(TableFixture, MultiPlaneRasterLeavesByItsAddedPlane)
{
	struct { const char *name; int first, second; } cases[] = {
		{"sRGB and frgb", IMAGE_USE_SRGB, IMAGE_USE_FRGB},
		{"square-root and sRGB", IMAGE_USE_SQRGB, IMAGE_USE_SRGB},
		{"lrgb and frgb", IMAGE_USE_LRGB, IMAGE_USE_FRGB},
	};
	for (auto &c : cases)
	{
		raster_t r = make_raster(NULL, xyi(4, 3), xyi(0, 0), c.first);
		raster_t other = make_raster(NULL, xyi(4, 3), xyi(0, 0), c.second);
		r.f = r.f ? r.f : other.f;
		r.srgb = r.srgb ? r.srgb : other.srgb;
		// r owns the borrowed plane from here; free_raster(&r) frees both
		r.table_index = -1;
		cl_add_raster_to_data_table(&r);
		ASSERT_EQ(t()->count, 1) << c.name;
		cl_unref_raster(&r);
		EXPECT_EQ(t()->count, 0) << c.name;
		free_raster(&r);
	}
}
