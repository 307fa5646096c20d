/*
 * Writes mipmaps to temporary files and reads them back, checking the exact byte layout, the round
 * trip of each pixel mode used here, and the refusal of damaged files. write_bytes and read_bytes
 * turn a mipmap into a byte vector and back, so tests can cut or patch a valid file at known
 * offsets. A refused file must come back as a mipmap with no levels. The layout is a 13 byte file
 * header, 28 bytes for each level, then records of the tiles with their data.
 */
#include <gtest/gtest.h>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>
#include "support/graphics/mipmap_file.h"
#include "support/graphics/texture_compression.h"

static std::vector<uint8> write_bytes(mipmap_t m)
{
	FILE *f = tmpfile();
	fwrite_mipmap(f, m);
	// The position after writing is the file's size. The rewind below is also required by C
	// between writing to a stream and reading from it.
	long size = ftell(f);
	std::vector<uint8> b(size);
	rewind(f);
	EXPECT_EQ(fread(b.data(), 1, b.size(), f), b.size());
	fclose(f);
	return b;
}

// An empty vector gives an empty file, which is a valid case for the truncation test. The caller
// frees the mipmap returned.
static mipmap_t read_bytes(const std::vector<uint8> &b)
{
	FILE *f = tmpfile();
	if (!b.empty())
		fwrite(b.data(), 1, b.size(), f);
	rewind(f);
	mipmap_t m = fread_mipmap(f);
	fclose(f);
	return m;
}

// Least significant byte first whatever the host's order, so 512 as 16 bits becomes 0x00, 0x02.
static void put32(std::vector<uint8> &v, uint32 x) { for (int i = 0; i < 4; i++) v.push_back(x >> (8 * i)); }
static void put16(std::vector<uint8> &v, uint32 x) { v.push_back(x); v.push_back(x >> 8); }

// One level of a 3 x 2 float picture in one tile
static mipmap_t three_by_two()
{
	mipmap_t m = {};
	m.lvl = (mipmap_level_t *) calloc(1, sizeof(mipmap_level_t));
	m.lvl_count = 1;
	m.fulldim = xyi(3, 2);
	// The level is smaller than a 512 x 512 tile, so it gets a single tile of 3 x 2.
	EXPECT_TRUE(alloc_mipmap_level(&m.lvl[0], xyi(3, 2), xyi(512, 512), IMAGE_USE_FRGB));
	m.lvl[0].ratio = xy(1., 1.);
	for (int i = 0; i < 6; i++)
		m.lvl[0].r[0].f[i] = frgb_t{i * 0.1f, 1.f - i * 0.1f, 0.5f, 1.f};
	// The total counts memory, not file bytes: 56 for the level, 72 for its tile and 6 pixels of
	// 16 bytes make 224, while the file is 142 bytes long.
	m.total_bytes = 56 + m.lvl[0].total_bytes;
	return m;
}

TEST(MipmapFile, ThreeByTwoFloatExampleByteForByte)
{
	mipmap_t m = three_by_two();
	std::vector<uint8> b = write_bytes(m), e;
	// File header, 13 bytes: the level count, then the full width, the full height and the total
	// bytes.
	e.push_back(1);
	put32(e, 3); put32(e, 2); put32(e, 56 + 96 + 72);
	// Level header, 28 bytes: its size, the tile size and the tile counts, then two ratios as
	// 32-bit floats (0x3F800000 is 1.0) and the level's bytes.
	put32(e, 3); put32(e, 2); put16(e, 512); put16(e, 512); put16(e, 1); put16(e, 1);
	put32(e, 0x3F800000); put32(e, 0x3F800000); put32(e, 96 + 72);
	// Tile record, 5 bytes: width, height and pixel mode. The raw pixels follow, so the file is 13
	// + 28 + 5 + 96 = 142 bytes.
	put16(e, 3); put16(e, 2); e.push_back(4);
	const uint8 *pix = (const uint8 *) m.lvl[0].r[0].f;
	e.insert(e.end(), pix, pix + 96);
	EXPECT_EQ(b.size(), 142u);
	EXPECT_EQ(b, e);
	free_mipmap(&m);
}

// A failed ASSERT leaves only this function, so the caller still goes on to free both mipmaps.
static void expect_same(mipmap_t a, mipmap_t b)
{
	ASSERT_EQ(b.lvl_count, a.lvl_count);
	EXPECT_EQ(b.fulldim.x, a.fulldim.x);
	EXPECT_EQ(b.fulldim.y, a.fulldim.y);
	EXPECT_EQ(b.total_bytes, a.total_bytes);
	// Function pointers mean nothing in a file, so they come back null.
	EXPECT_EQ(b.get_pixel, nullptr);
	EXPECT_EQ(b.set_pixel, nullptr);
	for (int il = 0; il < a.lvl_count; il++)
	{
		mipmap_level_t la = a.lvl[il], lb = b.lvl[il];
		// A removed level has no tiles and is stored as zeros, so its other fields aren't
		// compared.
		if (la.r == NULL)
		{
			EXPECT_EQ(lb.r, nullptr) << il;
			continue;
		}
		ASSERT_NE(lb.r, nullptr) << il;
		EXPECT_EQ(lb.fulldim.x, la.fulldim.x);
		EXPECT_EQ(lb.tiledim.y, la.tiledim.y);
		EXPECT_EQ(lb.tilecount.x, la.tilecount.x);
		EXPECT_EQ(lb.tilecount.y, la.tilecount.y);
		// The file holds ratios as floats. The expected value takes the same rounding, or a ratio
		// such as 1/3 would never match.
		EXPECT_EQ(lb.ratio.x, (double) (float) la.ratio.x);
		EXPECT_EQ(lb.ratio.y, (double) (float) la.ratio.y);
		EXPECT_EQ(lb.total_bytes, la.total_bytes);
		for (int i = 0; i < la.tilecount.x * la.tilecount.y; i++)
		{
			raster_t ta = la.r[i], tb = lb.r[i];
			int mode = get_raster_mode(ta);
			ASSERT_EQ(get_raster_mode(tb), mode);
			EXPECT_EQ(tb.dim.x, ta.dim.x);
			EXPECT_EQ(tb.dim.y, ta.dim.y);
			// A byte buffer's length can't be worked out from its dimensions, so it comes from
			// buf_size.
			size_t bytes = mode == IMAGE_USE_BUF ? ta.buf_size : (size_t) ta.dim.x * ta.dim.y * get_raster_mode_elem_size(mode);
			EXPECT_EQ(tb.buf_size, ta.buf_size);
			EXPECT_EQ(tb.buf_fmt, ta.buf_fmt);
			EXPECT_EQ(memcmp(get_raster_buffer(&tb), get_raster_buffer(&ta), bytes), 0) << "level " << il << " tile " << i;
		}
	}
}

static raster_t picture(xyi_t dim)
{
	raster_t r = make_raster(NULL, dim, xyi(0, 0), IMAGE_USE_FRGB);
	// The periods of 97 and 13 make neighbouring pixels differ, so data from the wrong place is
	// likely to show.
	for (int i = 0; i < dim.x * dim.y; i++)
		r.f[i] = frgb_t{(i % 97) / 96.f, (i % 13) / 12.f, 0.25f, 1.f};
	return r;
}

TEST(MipmapFile, RoundTripsEveryPixelMode)
{
	raster_t r = picture(xyi(700, 530));
	struct { int mode; int remove_first; } cases[] = {
		{IMAGE_USE_FRGB, 0}, {IMAGE_USE_SRGB, 0}, {IMAGE_USE_LRGB, 1}, {IMAGE_USE_SQRGB, 0},
	};
	for (auto &c : cases)
	{
		raster_t src = r;
		if (c.mode != IMAGE_USE_FRGB)
		{
			src = make_raster(NULL, r.dim, xyi(0, 0), c.mode);
			// Each pixel's bytes are set to the low byte of i * 7, so pixel 37 gets 259 - 256 = 3.
			// The values needn't make sense as colours, they only have to survive unchanged.
			for (int i = 0; i < r.dim.x * r.dim.y; i++)
				memset((uint8 *) get_raster_buffer(&src) + (size_t) i * get_raster_mode_elem_size(c.mode), i * 7, get_raster_mode_elem_size(c.mode));
		}
		mipmap_t m = raster_to_tiled_mipmaps_fast_defaults(src, c.mode);
		if (c.remove_first)
			remove_mipmap_levels_above_dim(&m, xyi(512, 512));
		std::vector<uint8> b = write_bytes(m);
		// The removed 700 x 530 level is the first one, so its 28 header bytes start at 13. For
		// the other modes the condition stops the loop at once.
		for (int i = 0; c.remove_first && i < 28; i++)
			EXPECT_EQ(b[13 + i], 0) << "removed level byte " << i;
		mipmap_t back = read_bytes(b);
		SCOPED_TRACE(c.mode);
		expect_same(m, back);
		free_mipmap(&back);
		free_mipmap(&m);
		// In float mode src shares its pixels with r, which later cases still need.
		if (c.mode != IMAGE_USE_FRGB)
			free_raster(&src);
	}
	free_raster(&r);
}

TEST(MipmapFile, CompressedTilesRoundTrip)
{
	raster_t r = picture(xyi(300, 200));
	// This call frees r itself, so the test must not free it again.
	mipmap_t m = raster_to_mipmap_compr_then_free(&r, IMAGE_USE_FRGB, xyi(0, 0));
	std::vector<uint8> b = write_bytes(m);
	// The byte-buffer tile record: size, mode 16, format 20, buffer length
	EXPECT_EQ(b[13 + 28 + 4], 16);
	EXPECT_EQ(b[13 + 28 + 5], BUF_FMT_COMPRESSED);
	// Only the two low bytes of the length are put together, so the picture has to stay small
	// enough for a buffer under 65536 bytes.
	EXPECT_EQ(b[13 + 28 + 6] | b[13 + 28 + 7] << 8, (int) m.lvl[0].r[0].buf_size);
	mipmap_t back = read_bytes(b);
	expect_same(m, back);
	free_mipmap(&back);
	free_mipmap(&m);
}

static bool empty(mipmap_t m) { return m.lvl == NULL && m.lvl_count == 0; }

TEST(MipmapFile, TruncatedFilesAreRefused)
{
	raster_t r = picture(xyi(40, 20));
	mipmap_t m = raster_to_tiled_mipmaps_fast(r, xyi(16, 16), xyi(4, 4), IMAGE_USE_FRGB);
	// With more than one level, some cuts fall after the first level has been read, when there is
	// already memory to release.
	ASSERT_GT(m.lvl_count, 1);
	free_raster(&r);
	std::vector<uint8> b = write_bytes(m);
	// Takes each shorter length, from the empty file to one byte missing.
	for (size_t cut = 0; cut < b.size(); cut++)
	{
		std::vector<uint8> part(b.begin(), b.begin() + cut);
		mipmap_t back = read_bytes(part);
		EXPECT_TRUE(empty(back)) << "cut at " << cut;
		free_mipmap(&back);
	}
	free_mipmap(&m);
}

TEST(MipmapFile, CorruptSizesAreRefused)
{
	mipmap_t m = three_by_two();
	std::vector<uint8> good = write_bytes(m);
	free_mipmap(&m);
	// Each case overwrites bytes of a valid 142 byte file without changing its length. Five levels
	// would need 13 + 5 * 28 = 153 bytes, and 0x40000000 level bytes are 1 GiB. Offset 45 is the
	// tile's mode, where the last case puts a byte buffer of 65535 bytes into a level of 168.
	struct { const char *what; size_t at; std::vector<uint8> bytes; } cases[] = {
		{"more levels than the file holds", 0, {5}},
		{"level bytes below 72 per tile", 13 + 24, {10, 0, 0, 0}},
		{"level bytes beyond the file", 13 + 24, {0, 0, 0, 0x40}},
		{"tile count beyond the file", 13 + 12, {0xFF, 0xFF, 0xFF, 0xFF}},
		{"tile wider than its level", 41, {0xFF, 0xFF}},
		{"unknown pixel mode", 45, {3}},
		{"byte buffer longer than the level", 45, {16, 20, 0xFF, 0xFF, 0, 0}},
	};
	for (auto &c : cases)
	{
		std::vector<uint8> b = good;
		std::copy(c.bytes.begin(), c.bytes.end(), b.begin() + c.at);
		mipmap_t back = read_bytes(b);
		EXPECT_TRUE(empty(back)) << c.what;
		free_mipmap(&back);
	}
}

// Sizes that no level made by alloc_mipmap_level can have are refused before
// any product of them is taken: a tile of 65535 x 65535 pixels (more than an
// int counts, found by fuzzing), tiles that don't have the size of their place
// in the level, and levels whose tile count doesn't follow from their size
TEST(MipmapFile, SizesNoLevelCanHaveAreRefused)
{
	// the fuzzed file: a TIFF header read as a mipmap, whose tile is 65535 x 65535 with no plane
	const std::vector<uint8> fuzzed = {
		0x49, 0x49, 0x2a, 0x00, 0x4e, 0x00, 0x00, 0x00, 0x00, 0xc4, 0x00, 0x11,
		0x01, 0x04, 0x00, 0x01, 0x00, 0x00, 0x00, 0x08, 0x00, 0x00, 0x00, 0x12,
		0x01, 0x03, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00,
		0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x16, 0x01, 0xff, 0xff, 0xff, 0xff,
		0xff, 0xff, 0x05, 0x8e, 0x03, 0x00, 0x01, 0x00, 0x01, 0x00, 0xa4, 0x2d,
		0x00, 0x00, 0x05, 0x00, 0x00, 0x00, 0x17, 0x01, 0x00, 0x00, 0x00, 0x00,
		0x08, 0x00, 0x3d, 0x01, 0x03, 0x00, 0xa4, 0xa4, 0x00, 0x00, 0x00, 0x00,
		0xa4, 0xa4, 0xa4, 0x8d, 0x00,
	};
	mipmap_t m = three_by_two();
	std::vector<uint8> good = write_bytes(m);
	free_mipmap(&m);
	// the 3 x 2 level's header starts at 13, its tile record at 41
	struct { const char *what; std::vector<uint8> file; size_t at; std::vector<uint8> bytes; } cases[] = {
		{"the fuzzed file", fuzzed, 0, {}},
		{"a tile of 65535 x 65535 with no plane", good, 41, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
		{"a tile narrower than its place", good, 41, {2, 0}},
		{"a level of no width", good, 13, {0, 0, 0, 0}},
		{"a level of negative width", good, 13, {0xFD, 0xFF, 0xFF, 0xFF}},
		{"a level of more pixels than an int counts", good, 13, {0xFF, 0xFF, 0xFF, 0x7F}},
		{"a tile size of 0", good, 21, {0, 0}},
		{"fewer tiles than the level needs", good, 21, {2, 0}},
	};
	// 0xFFFFFFFD reads as a width of -3, and 0x7FFFFFFF times the height of 2 is more than an int
	// holds. Tiles 2 wide would need two across for 3 pixels, but the file says one.
	for (auto &c : cases)
	{
		std::vector<uint8> b = c.file;
		std::copy(c.bytes.begin(), c.bytes.end(), b.begin() + c.at);
		// The capture has to be ended in the same round, as only one can be active at a time. The
		// message shows that the reader detected the damage and didn't just return nothing.
		testing::internal::CaptureStderr();
		mipmap_t back = read_bytes(b);
		std::string said = testing::internal::GetCapturedStderr();
		EXPECT_TRUE(empty(back)) << c.what;
		EXPECT_NE(said.find("fread_mipmap(): corrupt or truncated mipmap file"), std::string::npos) << c.what << ": " << said;
		free_mipmap(&back);
	}
}
