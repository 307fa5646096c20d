// The device data table: placement, lookup, aging and growth of the mirror.
#include <gtest/gtest.h>
#include <cstdlib>
#include <cstring>
#include <vector>
#include "support/graphics/framebuffer.h"
#include "support/graphics/data_cl.h"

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
	cl_data_table_t *t() { return fb->cl_data_table; }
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

// The hash index: made by the first insertion, then each lookup names the
// link of a slot's chain whose entry holds the address asked for
TEST_F(TableFixture, HashIndexLookups)
{
	std::vector<uint8> bufs[40];
	EXPECT_EQ(t()->hash_head, nullptr) << "nothing made before the first insertion";
	EXPECT_EQ(hash_table_get_elem(bufs, 0), nullptr);
	for (int i = 0; i < 40; i++)
	{
		bufs[i].assign(8, (uint8) i);
		cl_add_buffer_to_data_table(bufs[i].data(), bufs[i].size(), 4, NULL);
	}
	ASSERT_NE(t()->hash_head, nullptr);
	EXPECT_EQ(t()->hash_overflow_as, 16);
	ASSERT_EQ(t()->count, 40);
	auto index_of = [this](const void *p) {
		for (int i = 0; i < t()->count; i++)
			if (t()->entry[i].host_ptr == p)
				return i;
		return -1;
	};

	// Slot 7: a head and a chain of two; slot 65535: a chain of 30 links,
	// which grows the overflow array past its first 16 links
	const uint8 *a = bufs[0].data(), *b = bufs[1].data(), *c = bufs[2].data(), *absent = bufs[39].data();
	ASSERT_EQ(hash_table_add(7, index_of(a)), 0);
	ASSERT_EQ(hash_table_add(7, index_of(b)), 0);
	ASSERT_EQ(hash_table_add(7, index_of(c)), 0);
	for (int i = 3; i < 33; i++)
		ASSERT_EQ(hash_table_add(65535, index_of(bufs[i].data())), 0) << "link " << i;
	EXPECT_GE(t()->hash_overflow_as, 31);
	EXPECT_EQ(hash_table_add(CL_HASH_HEAD_SLOTS, 0), -1) << "no such slot";

	struct { const char *name; const void *p; int slot; int index; int in_head; } cases[] = {
		{"empty head", a, 9, -1, 0},
		{"match in the head", a, 7, index_of(a), 1},
		{"match in the chain", b, 7, index_of(b), 0},
		{"match at the chain's end", c, 7, index_of(c), 0},
		{"no match in the chain", absent, 7, -1, 0},
		{"match past the first overflow links", bufs[32].data(), 65535, index_of(bufs[32].data()), 0},
		{"no match in the long chain", a, 65535, -1, 0},
		{"negative slot", a, -1, -1, 0},
		{"slot past the head", a, CL_HASH_HEAD_SLOTS, -1, 0},
		{"NULL address", NULL, 7, -1, 0},
	};
	for (auto &k : cases)
	{
		cl_hash_pair_t *l = hash_table_get_elem(k.p, k.slot);
		EXPECT_EQ(hash_table_get_index(k.p, k.slot), k.index) << k.name;
		if (k.index < 0)
			EXPECT_EQ(l, nullptr) << k.name;
		else
		{
			ASSERT_NE(l, nullptr) << k.name;
			EXPECT_EQ(l->entry, k.index) << k.name;
			EXPECT_EQ(l == &t()->hash_head[k.slot], k.in_head != 0) << k.name;
		}
	}

	// Emptying the table empties the index: its links named entries now gone
	data_cl_realloc(-1);
	EXPECT_EQ(hash_table_get_elem(a, 7), nullptr);
}
