#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>
#include "support/picture_files/tiff.h"
#include "support/fileio/open.h"
#include "support/general/wrappers.h"
#include "support/graphics/srgb.h"

static std::string fixture(const char *name)
{
	return std::string(MIRAVOLANTEX_SOURCE_DIR) + "/tests/support/picture_files/pictures/" + name;
}

static std::vector<uint8> load_bytes(const std::string &path)
{
	size_t size = 0;
	uint8 *d = (uint8 *) load_raw_file(path.c_str(), &size);
	std::vector<uint8> v;
	if (d)
		v.assign(d, d + size);
	free(d);
	return v;
}

static uint32 le32(const std::vector<uint8> &b, size_t p) { return b[p] | b[p+1] << 8 | b[p+2] << 16 | (uint32) b[p+3] << 24; }
static uint16 le16(const std::vector<uint8> &b, size_t p) { return b[p] | b[p+1] << 8; }

TEST(Tiff, GreyTwoByOneLayout)
{
	float px[2] = {0.25f, 0.75f};
	buffer_t b = make_image_tiff(px, xyi(2, 1), 1, 1, 32);
	std::vector<uint8> f(b.buf, b.buf + b.len);
	free_buf(&b);
	ASSERT_EQ(f.size(), 182u);
	EXPECT_EQ(le32(f, 4), 16u);
	EXPECT_EQ(le16(f, 16), 12u);
	// Entry i sits at 18 + 12 i: tag, type, count, value
	struct { int tag, type, count; uint32 value; } want[] = {
		{256, 4, 1, 2}, {257, 4, 1, 1}, {258, 3, 1, 32}, {259, 3, 1, 1}, {262, 3, 1, 1}, {273, 4, 1, 8},
		{278, 4, 1, 1}, {279, 4, 1, 8}, {282, 5, 1, 166}, {283, 5, 1, 174}, {296, 3, 1, 2}, {339, 3, 1, 3}};
	for (int i = 0; i < 12; i++)
	{
		size_t p = 18 + 12 * i;
		EXPECT_EQ(le16(f, p), want[i].tag) << "entry " << i;
		EXPECT_EQ(le16(f, p+2), want[i].type) << "entry " << i;
		EXPECT_EQ(le32(f, p+4), (uint32) want[i].count) << "entry " << i;
		EXPECT_EQ(le32(f, p+8), want[i].value) << "entry " << i;
	}
	EXPECT_EQ(le32(f, 18 + 144), 0u);
	EXPECT_EQ(le32(f, 166), 72u); EXPECT_EQ(le32(f, 170), 1u);
	EXPECT_EQ(le32(f, 174), 72u); EXPECT_EQ(le32(f, 178), 1u);
	float v;
	memcpy(&v, &f[12], 4);
	EXPECT_EQ(v, 0.75f);
}

TEST(Tiff, ThreeChannelOutOfLineValues)
{
	float px[3*2*2];
	for (int i = 0; i < 12; i++)
		px[i] = i * 0.1f;
	buffer_t b = make_image_tiff(px, xyi(2, 2), 3, 3, 32);
	std::vector<uint8> f(b.buf, b.buf + b.len);
	free_buf(&b);
	size_t d = 48, extra = 170 + d;
	EXPECT_EQ(le16(f, 8 + d), 13u);	// SamplesPerPixel joins the grey file's twelve entries
	EXPECT_EQ(le32(f, 10 + d + 2*12 + 8), extra);	// BitsPerSample points right after the directory
	for (int i = 0; i < 3; i++)
		EXPECT_EQ(le16(f, extra + 2*i), 32);
	EXPECT_EQ(le16(f, 10 + d + 6*12), 277);	// SamplesPerPixel, in tag order after StripOffsets
	EXPECT_EQ(le32(f, 10 + d + 6*12 + 8), 3u);
	EXPECT_EQ(le32(f, 10 + d + 12*12 + 8), extra + 6 + 16);	// SampleFormat after the two resolutions
	for (int i = 0; i < 3; i++)
		EXPECT_EQ(le16(f, extra + 22 + 2*i), 3);
	EXPECT_EQ(f.size(), extra + 28);
}

TEST(Tiff, FloatRoundTrips)
{
	for (int ch : {1, 3})
	{
		xyi_t dim = xyi(13, 7);
		std::vector<float> px(dim.x * dim.y * ch);
		for (size_t i = 0; i < px.size(); i++)
			px[i] = std::sin(i * 0.37f) * 3.f;
		std::string path = testing::TempDir() + "rt_" + std::to_string(ch) + ".tif";
		ASSERT_EQ(save_image_tiff(path.c_str(), px.data(), dim, ch, ch, 32), 1);
		xyi_t got;
		int gch = 0;
		float *r = load_tiff_file(path.c_str(), &got, &gch);
		ASSERT_NE(r, nullptr) << ch;
		EXPECT_EQ(gch, ch);
		EXPECT_EQ(got.x, dim.x);
		EXPECT_EQ(got.y, dim.y);
		EXPECT_EQ(memcmp(r, px.data(), px.size() * 4), 0) << "channels " << ch;
		free(r);
	}
	EXPECT_EQ(save_image_tiff("/proc/no/such/dir/y.tif", (const float *) "abcd", xyi(1, 1), 1, 1, 32), 0);
	EXPECT_EQ(save_image_tiff("/tmp/x.tif", nullptr, xyi(1, 1), 1, 1, 32), 0);
}

// The saved file is streamed in pieces; it must be the same bytes as the
// in-memory form, whether the pixels go out in one piece (packed) or gathered
// a few rows at a time (strided), including rows longer than the gathering buffer
TEST(Tiff, StreamedFileMatchesInMemoryBytes)
{
	struct { const char *name; xyi_t dim; int stride, channels; } cases[] = {
		{"packed grey", {301, 203}, 1, 1},
		{"packed rgb", {17, 5}, 3, 3},
		{"rgb of rgba, many chunks", {300, 300}, 4, 3},
		{"grey of rgba, one row past the buffer", {70000, 2}, 4, 1},
		{"single pixel", {1, 1}, 2, 1},
	};
	for (auto &c : cases)
	{
		std::vector<float> px((size_t) c.dim.x * c.dim.y * c.stride);
		for (size_t i = 0; i < px.size(); i++)
			px[i] = (float) i * 0.25f - 7.f;
		std::string path = testing::TempDir() + "stream.tif";
		ASSERT_EQ(save_image_tiff(path.c_str(), px.data(), c.dim, c.stride, c.channels, 32), 1) << c.name;
		buffer_t b = make_image_tiff(px.data(), c.dim, c.stride, c.channels, 32);
		std::vector<uint8> mem(b.buf, b.buf + b.len), file = load_bytes(path);
		free_buf(&b);
		ASSERT_EQ(file.size(), 8 + (size_t) c.dim.x * c.dim.y * c.channels * 4 + 150 + (c.channels > 1 ? 12 : 0) + (c.channels > 2 ? c.channels * 4 : 0) + 16) << c.name;
		EXPECT_TRUE(file == mem) << c.name;
		// The last pixel's last channel, read back from where the strip puts it
		float last;
		memcpy(&last, &file[8 + ((size_t) c.dim.x * c.dim.y * c.channels - 1) * 4], 4);
		EXPECT_EQ(last, px[((size_t) c.dim.x * c.dim.y - 1) * c.stride + c.channels - 1]) << c.name;
	}
	float one = 1.f;
	EXPECT_EQ(save_image_tiff((testing::TempDir() + "bad.tif").c_str(), &one, xyi(1, 1), 0, 1, 32), 0) << "stride below the channel count";
}

// Fixtures made by libtiff's own tools from the same formulas
static int rgb_small(int x, int y, int c) { return (x*37 + y*11 + c*70) % 256; }
static int rgb_big(int x, int y, int c) { return ((x*x + y*7 + c*50) ^ (x*y)) % 256; }

TEST(Tiff, LibtiffFixturesRead)
{
	struct { const char *name; int w, h; int (*f)(int, int, int); } cases[] = {
		{"rgb8_none.tif", 7, 5, rgb_small},
		{"rgb8_strips.tif", 7, 5, rgb_small},
		{"rgb8_lzw.tif", 7, 5, rgb_small},
		{"rgb8_lzw_pred_strips.tif", 7, 5, rgb_small},
		{"rgb8_big_lzw.tif", 40, 30, rgb_big},
		{"rgb8_big_lzw_pred.tif", 40, 30, rgb_big},
	};
	lut_t lut = get_lut_slrgb();
	for (auto &c : cases)
	{
		xyi_t dim;
		int ch = 0;
		float *p = load_tiff_file(fixture(c.name).c_str(), &dim, &ch);
		ASSERT_NE(p, nullptr) << c.name;
		ASSERT_EQ(ch, 3) << c.name;
		ASSERT_EQ(dim.x, c.w) << c.name;
		ASSERT_EQ(dim.y, c.h) << c.name;
		int bad = 0;
		for (int y = 0; y < c.h; y++)
			for (int x = 0; x < c.w; x++)
				for (int k = 0; k < 3; k++)
					bad += p[(y*c.w + x)*3 + k] != lut.flut[c.f(x, y, k)];
		EXPECT_EQ(bad, 0) << c.name;
		free(p);
	}
}

// Reading a file takes the pixels of a float picture in place, inside the
// file's own block; every other file is converted. Both must give what the
// in-memory reader gives, for every channel count asked.
TEST(Tiff, FileReaderMatchesMemoryReader)
{
	std::vector<float> grey(9 * 4), rgba(9 * 4 * 4);
	for (size_t i = 0; i < grey.size(); i++)
		grey[i] = i * 0.125f - 1.f;
	for (size_t i = 0; i < rgba.size(); i++)
		rgba[i] = std::cos(i * 0.5f);
	std::string g = testing::TempDir() + "fm_grey.tif", c4 = testing::TempDir() + "fm_rgba.tif";
	ASSERT_EQ(save_image_tiff(g.c_str(), grey.data(), xyi(9, 4), 1, 1, 32), 1);
	ASSERT_EQ(save_image_tiff(c4.c_str(), rgba.data(), xyi(9, 4), 4, 4, 32), 1);
	const std::string files[] = {g, c4, fixture("rgb8_none.tif"), fixture("g16_be.tif"), fixture("rgb8_lzw_pred_strips.tif")};
	for (const std::string &path : files)
		for (int want : {0, 1, 3, 4})
		{
			std::vector<uint8> bytes = load_bytes(path);
			ASSERT_FALSE(bytes.empty()) << path;
			xyi_t dm, df;
			int cm = want, cf = want;
			float *m = load_tiff_mem(bytes.data(), bytes.size(), &dm, &cm);
			float *f = load_tiff_file(path.c_str(), &df, &cf);
			ASSERT_TRUE(m && f) << path << ", channels " << want;
			ASSERT_TRUE(equal_xyi(dm, df) && cm == cf) << path << ", channels " << want;
			EXPECT_EQ(memcmp(m, f, (size_t) dm.x * dm.y * cm * sizeof(float)), 0) << path << ", channels " << want;
			free(m);
			free(f);
		}
	// The in-place float pixels are the saved ones
	xyi_t d;
	int ch = 1;
	float *p = load_tiff_file(g.c_str(), &d, &ch);
	ASSERT_NE(p, nullptr);
	EXPECT_EQ(memcmp(p, grey.data(), grey.size() * sizeof(float)), 0);
	free(p);
}

TEST(Tiff, MissingRowsPerStripMeansOneStrip)
{
	std::vector<uint8> f = load_bytes(fixture("rgb8_big_lzw.tif"));
	ASSERT_FALSE(f.empty());
	size_t ifd = le32(f, 4);
	int n = le16(f, ifd), patched = 0;
	for (int i = 0; i < n; i++)
		if (le16(f, ifd + 2 + 12*i) == 278)
		{
			f[ifd + 2 + 12*i] = 0xE8;	// tag 65000, unknown
			f[ifd + 3 + 12*i] = 0xFD;
			patched = 1;
		}
	ASSERT_TRUE(patched);
	xyi_t dim;
	int ch = 3;
	float *p = load_tiff_mem(f.data(), f.size(), &dim, &ch);
	ASSERT_NE(p, nullptr);
	lut_t lut = get_lut_slrgb();
	EXPECT_EQ(p[(29*40 + 39)*3 + 2], lut.flut[rgb_big(39, 29, 2)]);
	free(p);
}

TEST(Tiff, SixteenBitTwinsAgree)
{
	lut_t lut = get_lut_s16lrgb();
	for (const char *name : {"g16_le.tif", "g16_be.tif", "g16_be_lzw_pred.tif"})
	{
		xyi_t dim;
		int ch = 1;
		float *p = load_tiff_file(fixture(name).c_str(), &dim, &ch);
		ASSERT_NE(p, nullptr) << name;
		ASSERT_EQ(dim.x, 7);
		int bad = 0;
		for (int y = 0; y < 5; y++)
			for (int x = 0; x < 7; x++)
				bad += p[y*7 + x] != lut.flut[(x*9000 + y*3001) % 65536];
		EXPECT_EQ(bad, 0) << name;
		free(p);
	}
}

TEST(Tiff, SecondDirectoryUsedWhenFirstIsUnsupported)
{
	// A directory of JPEG compression chained before the real one
	float px[2] = {0.5f, 1.5f};
	buffer_t b = make_image_tiff(px, xyi(2, 1), 1, 1, 32);
	std::vector<uint8> f(b.buf, b.buf + b.len);
	free_buf(&b);
	uint32 real = le32(f, 4);
	uint32 fake = f.size();
	uint8 dir[2 + 12 + 4] = {1, 0, 3, 1, 3, 0, 1, 0, 0, 0, 7, 0, 0, 0};	// 259 SHORT 1 = 7
	for (int i = 0; i < 4; i++)
		dir[14 + i] = real >> (8*i);
	f.insert(f.end(), dir, dir + sizeof dir);
	for (int i = 0; i < 4; i++)
		f[4 + i] = fake >> (8*i);
	xyi_t dim;
	int ch = 0;
	float *p = load_tiff_mem(f.data(), f.size(), &dim, &ch);
	ASSERT_NE(p, nullptr);
	EXPECT_EQ(p[1], 1.5f);
	free(p);

	// The same chain closed into a loop still finds the real directory
	for (int i = 0; i < 4; i++)
		f[real + 2 + 144 + i] = fake >> (8*i);
	p = load_tiff_mem(f.data(), f.size(), &dim, &ch);
	ASSERT_NE(p, nullptr);
	EXPECT_EQ(p[1], 1.5f);
	free(p);

	// A loop of undecodable directories only (the JPEG one chained to itself)
	// ends without a picture instead of hanging
	for (int i = 0; i < 4; i++)
		f[fake + 14 + i] = fake >> (8*i);
	EXPECT_EQ(load_tiff_mem(f.data(), f.size(), &dim, &ch), nullptr);
}

TEST(Tiff, CraftedAndTruncatedFilesAreRefusedCleanly)
{
	std::vector<uint8> good = load_bytes(fixture("rgb8_big_lzw_pred.tif"));
	ASSERT_FALSE(good.empty());
	// Every truncation must read without faults (sanitizers watch)
	for (size_t n = 0; n < good.size(); n += 37)
	{
		xyi_t dim;
		int ch = 0;
		free(load_tiff_mem(good.data(), n, &dim, &ch));
	}
	// Not a TIFF: "MM" with a wrong third byte
	uint8 notiff[8] = {'M', 'M', 0, 'x', 0, 0, 0, 8};
	EXPECT_EQ(is_file_tiff_mem(notiff, 8), 0);
	xyi_t dim;
	int ch = 0;
	EXPECT_EQ(load_tiff_mem(notiff, 8, &dim, &ch), nullptr);

	// Headers that lie: huge size, offsets past the end, every byte of the directory flipped
	std::vector<uint8> f = good;
	size_t ifd = le32(f, 4);
	for (size_t i = ifd; i < ifd + 2 + 12 * le16(good, ifd) && i < f.size(); i++)
		for (uint8 v : {0x00, 0xFF, 0x7F})
		{
			uint8 keep = f[i];
			f[i] = v;
			free(load_tiff_mem(f.data(), f.size(), &dim, &ch));
			f[i] = keep;
		}
}

TEST(Tiff, LzwStripWithoutEndCodeStopsAtStripSize)
{
	// 9-bit codes 'A' 'B' 258 ('AB') repeated without end of information
	uint8 src[16] = {};
	int codes[] = {256, 'A', 'B', 258, 258, 258, 258, 258, 258};
	size_t bit = 0;
	for (int c : codes)
	{
		for (int i = 8; i >= 0; i--, bit++)
			if (c >> i & 1)
				src[bit / 8] |= 0x80 >> (bit % 8);
	}
	// Appended after what the buffer holds, and cut inside the last string
	buffer_t out = {};
	bufwrite(&out, "xy", 2);
	tiff_lzw_decode(src, sizeof src, &out, 5);
	ASSERT_EQ(out.len, 7u);
	EXPECT_EQ(memcmp(out.buf, "xyABABA", 7), 0);
	EXPECT_EQ(out.buf[7], 0);
	free_buf(&out);
}

// A little-endian grey 2 x 1 picture of 8-bit samples 200 and 100 with the
// given directory entries besides the size, bits, samples and photometric
// ones; a strip offset entry of value 0 points at the two pixel bytes
struct tiff_entry_t { uint16 tag, type; uint32 count, value; };
static std::vector<uint8> minimal_tiff(std::vector<tiff_entry_t> extra)
{
	std::vector<tiff_entry_t> e = {{256, 3, 1, 2}, {257, 3, 1, 1}, {258, 3, 1, 8}, {262, 3, 1, 1}, {277, 3, 1, 1}};
	e.insert(e.end(), extra.begin(), extra.end());
	std::vector<uint8> f = {0x49, 0x49, 0x2A, 0, 8, 0, 0, 0};
	auto le = [&](uint32 v, int n) { for (int i = 0; i < n; i++) f.push_back(v >> (8 * i)); };
	uint32 pixels = 8 + 2 + 12 * e.size() + 4;
	le(e.size(), 2);
	for (const tiff_entry_t &t : e)
	{
		le(t.tag, 2);
		le(t.type, 2);
		le(t.count, 4);
		le((t.tag == 273 || t.tag == 324) && t.value == 0 ? pixels : t.value, 4);
	}
	le(0, 4);
	f.push_back(200);
	f.push_back(100);
	return f;
}

// A picture the reader can't decode is refused with a message naming what it
// would need, not read as a black picture; one it can is read without a word
TEST(Tiff, UndecodableDirectoriesAreRefusedByName)
{
	struct { const char *name; std::vector<tiff_entry_t> entries; const char *message; } cases[] = {
		{"uncompressed", {{259, 3, 1, 1}, {273, 4, 1, 0}, {278, 3, 1, 1}, {279, 4, 1, 2}}, NULL},
		{"no compression tag", {{273, 4, 1, 0}, {279, 4, 1, 2}}, NULL},
		{"JPEG", {{259, 3, 1, 7}, {273, 4, 1, 0}, {279, 4, 1, 2}}, "TIFF compression 7 (JPEG) is not supported\n"},
		{"old-style JPEG", {{259, 3, 1, 6}, {273, 4, 1, 0}, {279, 4, 1, 2}}, "TIFF compression 6 (old-style JPEG) is not supported\n"},
		{"Deflate", {{259, 3, 1, 8}, {273, 4, 1, 0}, {279, 4, 1, 2}}, "TIFF compression 8 (Deflate) is not supported\n"},
		{"old Deflate code", {{259, 3, 1, 32946}, {273, 4, 1, 0}, {279, 4, 1, 2}}, "TIFF compression 32946 (Deflate) is not supported\n"},
		{"PackBits", {{259, 3, 1, 32773}, {273, 4, 1, 0}, {279, 4, 1, 2}}, "TIFF compression 32773 (PackBits) is not supported\n"},
		{"unknown code", {{259, 3, 1, 60000}, {273, 4, 1, 0}, {279, 4, 1, 2}}, "TIFF compression 60000 is not supported\n"},
		{"tiles", {{259, 3, 1, 1}, {322, 3, 1, 16}, {323, 3, 1, 16}, {324, 4, 1, 0}, {325, 4, 1, 2}},
			"Tiled TIFF pictures (tiles of 16 x 16) are not supported\n"},
		{"LZW tiles", {{259, 3, 1, 5}, {322, 3, 1, 32}, {323, 3, 1, 48}, {324, 4, 1, 0}, {325, 4, 1, 2}},
			"Tiled TIFF pictures (tiles of 32 x 48) are not supported\n"},
		{"palette", {{259, 3, 1, 1}, {262, 3, 1, 3}, {273, 4, 1, 0}, {279, 4, 1, 2}},
			"TIFF photometric interpretation 3 (palette) is not supported\n"},
		{"CMYK", {{259, 3, 1, 1}, {262, 3, 1, 5}, {273, 4, 1, 0}, {279, 4, 1, 2}},
			"TIFF photometric interpretation 5 (CMYK) is not supported\n"},
		{"bilevel", {{259, 3, 1, 1}, {258, 3, 1, 1}, {273, 4, 1, 0}, {279, 4, 1, 1}},
			"TIFF 1-bit samples of format 1 (unsigned integer) are not supported\n"},
		{"signed 8-bit", {{259, 3, 1, 1}, {339, 3, 1, 2}, {273, 4, 1, 0}, {279, 4, 1, 2}},
			"TIFF 8-bit samples of format 2 (signed integer) are not supported\n"},
		{"half floats", {{259, 3, 1, 1}, {258, 3, 1, 16}, {339, 3, 1, 3}, {273, 4, 1, 0}, {279, 4, 1, 2}},
			"TIFF 16-bit samples of format 3 (floating point) are not supported\n"},
	};
	lut_t lut = get_lut_slrgb();
	for (auto &c : cases)
	{
		std::vector<uint8> f = minimal_tiff(c.entries);
		std::string path = testing::TempDir() + "undecodable.tif";
		FILE *out = fopen(path.c_str(), "wb");
		ASSERT_NE(out, nullptr);
		fwrite(f.data(), 1, f.size(), out);
		fclose(out);
		for (int from_file = 0; from_file < 2; from_file++)
		{
			xyi_t dim = xyi(5, 5);
			int ch = 1;
			testing::internal::CaptureStderr();
			float *p = from_file ? load_tiff_file(path.c_str(), &dim, &ch) : load_tiff_mem(f.data(), f.size(), &dim, &ch);
			std::string said = testing::internal::GetCapturedStderr();
			if (c.message)
			{
				EXPECT_EQ(p, nullptr) << c.name;
				EXPECT_EQ(dim.x, 0) << c.name;
				EXPECT_EQ(dim.y, 0) << c.name;
				EXPECT_EQ(said, c.message) << c.name;
			}
			else
			{
				ASSERT_NE(p, nullptr) << c.name;
				ASSERT_EQ(dim.x, 2) << c.name;
				EXPECT_EQ(p[0], lut.flut[200]) << c.name;
				EXPECT_EQ(p[1], lut.flut[100]) << c.name;
				EXPECT_EQ(said, "") << c.name;
			}
			free(p);
		}
		raster_t r = load_tiff_mem_raster(f.data(), f.size());
		EXPECT_EQ(r.f != NULL, c.message == NULL) << c.name;
		free_raster(&r);
	}
}

// Only the first directory that can't be decoded is named, and a chain of
// such directories that loops back ends the walk with that message
TEST(Tiff, UndecodableChainNamesItsFirstDirectory)
{
	std::vector<uint8> f = minimal_tiff({{259, 3, 1, 7}, {273, 4, 1, 0}, {279, 4, 1, 2}});
	uint32 first = 8;
	size_t next_field = first + 2 + 12 * 8;
	uint32 second = f.size();
	uint8 dir[2 + 12 + 4] = {1, 0, 3, 1, 3, 0, 1, 0, 0, 0, 8, 0, 0, 0};	// 259 SHORT 1 = 8, then next = first
	dir[14] = first;
	f.insert(f.end(), dir, dir + sizeof dir);
	for (int i = 0; i < 4; i++)
		f[next_field + i] = second >> (8 * i);
	xyi_t dim;
	int ch = 1;
	testing::internal::CaptureStderr();
	float *p = load_tiff_mem(f.data(), f.size(), &dim, &ch);
	std::string said = testing::internal::GetCapturedStderr();
	EXPECT_EQ(p, nullptr);
	EXPECT_EQ(said, "TIFF compression 7 (JPEG) is not supported\n");
	free(p);
}

// A small hand-made TIFF in either byte order: the directory at 8 (the
// entries plus StripOffsets), then the strip offsets when there are several,
// then pix, cut in strips of strip_bytes

static std::vector<uint8> make_tiff(bool big, const std::vector<tiff_entry_t> &entries_in, const std::vector<uint8> &pix, int strips, size_t strip_bytes)
{
	std::vector<uint8> f;
	auto p16 = [&](std::vector<uint8> &v, uint32 x) { if (big) { v.push_back(x >> 8); v.push_back(x); } else { v.push_back(x); v.push_back(x >> 8); } };
	auto p32 = [&](std::vector<uint8> &v, uint32 x) { if (big) { p16(v, x >> 16); p16(v, x & 0xFFFF); } else { p16(v, x & 0xFFFF); p16(v, x >> 16); } };
	std::vector<tiff_entry_t> entries = entries_in;
	size_t n = entries.size() + 1;
	size_t dir_end = 8 + 2 + 12 * n + 4, offsets_at = dir_end, data_at = dir_end + (strips > 1 ? 4 * strips : 0);
	entries.push_back({273, 4, (uint32) strips, (uint32) (strips > 1 ? offsets_at : data_at)});
	f.insert(f.end(), big ? "MM" : "II", (big ? "MM" : "II") + 2);
	p16(f, 42);
	p32(f, 8);
	p16(f, n);
	for (auto &e : entries)
	{
		p16(f, e.tag);
		p16(f, e.type);
		p32(f, e.count);
		if (e.type == 3 && e.count == 1)
		{
			p16(f, e.value);
			p16(f, 0);
		}
		else
			p32(f, e.value);
	}
	p32(f, 0);
	for (int i = 0; strips > 1 && i < strips; i++)
		p32(f, data_at + i * strip_bytes);
	f.insert(f.end(), pix.begin(), pix.end());
	return f;
}

TEST(TiffRaw, UncompressedSamplesComeBackAsStored)
{
	std::vector<uint8> grey = {1, 2, 3, 4, 5, 6}, be16 = {0x12, 0x34, 0xAB, 0xCD, 0x00, 0xFF, 0xFF, 0x00};
	struct { const char *what; bool big; int bits, samples, width, height, rows_per_strip, strips; std::vector<uint8> pix; } cases[] = {
		{"8-bit grey, one strip", false, 8, 1, 3, 2, 2, 1, grey},
		{"8-bit grey, a strip per row", false, 8, 1, 3, 2, 1, 2, grey},
		{"16-bit big-endian grey-alpha, bytes as in the file", true, 16, 2, 2, 1, 1, 1, be16},
	};
	for (auto &c : cases)
	{
		std::vector<uint8> f = make_tiff(c.big, {
			{256, 4, 1, (uint32) c.width}, {257, 4, 1, (uint32) c.height}, {258, 3, 1, (uint32) c.bits},
			{259, 3, 1, 1}, {262, 3, 1, 1}, {277, 3, 1, (uint32) c.samples}, {278, 4, 1, (uint32) c.rows_per_strip},
		}, c.pix, c.strips, c.pix.size() / c.strips);
		tiff_info_t info;
		uint8 *raw = load_tiff_mem_raw(f.data(), f.size(), &info);
		ASSERT_NE(raw, nullptr) << c.what;
		EXPECT_EQ(info.width, c.width) << c.what;
		EXPECT_EQ(info.big_endian, c.big ? 1 : 0) << c.what;
		EXPECT_EQ(std::vector<uint8>(raw, raw + c.pix.size()), c.pix) << c.what;
		free(raw);
	}
}

TEST(TiffRaw, OtherCompressionsAndPhotometricsGiveZeros)
{
	std::vector<uint8> pix = {9, 9, 9, 9};
	struct { int compression, photometric; } cases[] = {{5, 1}, {1, 3}};
	for (auto &c : cases)
	{
		std::vector<uint8> f = make_tiff(false, {
			{256, 4, 1, 4}, {257, 4, 1, 1}, {258, 3, 1, 8}, {259, 3, 1, (uint32) c.compression},
			{262, 3, 1, (uint32) c.photometric}, {277, 3, 1, 1},
		}, pix, 1, 4);
		tiff_info_t info;
		uint8 *raw = load_tiff_mem_raw(f.data(), f.size(), &info);
		ASSERT_NE(raw, nullptr);
		EXPECT_EQ(info.compression, c.compression);
		EXPECT_EQ(std::vector<uint8>(raw, raw + 4), std::vector<uint8>(4, 0)) << c.compression << " " << c.photometric;
		free(raw);
	}
}

TEST(TiffRaw, DiffDecodeSumsEachSampleAlongTheRow)
{
	// Two rows of 3 pixels of 2 samples; sums wrap modulo 256
	uint8 d[12] = {10, 200, 1, 100, 255, 1,   0, 5, 7, 5, 7, 5};
	const uint8 expect[12] = {10, 200, 11, 44, 10, 45,   0, 5, 7, 10, 14, 15};
	tiff_lzw_diff_decode(d, 3, 2, 2);
	EXPECT_EQ(memcmp(d, expect, 12), 0);
}

// Files libtiff's tiffcp wrote from rgb8_none.tif in what the reader doesn't
// decode are refused through the picture loader too, naming what they need:
//	tiffcp -c jpeg rgb8_none.tif rgb8_jpeg.tif
//	tiffcp -c zip rgb8_none.tif rgb8_zip.tif
//	tiffcp -t -w 16 -l 16 rgb8_none.tif rgb8_tiled.tif
TEST(Tiff, LibtiffFilesOfOtherLayoutsAreRefusedByName)
{
	struct { const char *name, *message; } cases[] = {
		{"rgb8_jpeg.tif", "TIFF compression 7 (JPEG) is not supported\n"},
		{"rgb8_zip.tif", "TIFF compression 8 (Deflate) is not supported\n"},
		{"rgb8_tiled.tif", "Tiled TIFF pictures (tiles of 16 x 16) are not supported\n"},
	};
	for (auto &c : cases)
	{
		std::vector<uint8> f = load_bytes(fixture(c.name));
		ASSERT_FALSE(f.empty()) << c.name;
		testing::internal::CaptureStderr();
		raster_t r = load_tiff_mem_raster(f.data(), f.size());
		std::string said = testing::internal::GetCapturedStderr();
		EXPECT_EQ(r.f, nullptr) << c.name;
		EXPECT_EQ(r.dim.x, 0) << c.name;
		EXPECT_EQ(said, c.message) << c.name;
		free_raster(&r);
	}
}

// Runs a shell command, 1 when it exits with 0
static int run(const std::string &command)
{
	return system((command + " >/dev/null 2>&1").c_str()) == 0;
}

// libtiff must read what the writer makes sample for sample: tiffcp decodes
// our file and re-encodes it (LZW, its own directory), and the floats that
// come back are ours. A directory without SamplesPerPixel made libtiff read an
// RGB file as one sample per pixel; an RGBA file needs ExtraSamples as well.
TEST(Tiff, LibtiffReadsTheWrittenSamples)
{
	ASSERT_TRUE(run("command -v tiffcp")) << "tiffcp (libtiff-tools) is missing: run scripts/bootstrap.sh";
	for (int ch : {1, 2, 3, 4})
	{
		xyi_t dim = xyi(11, 6);
		std::vector<float> px((size_t) dim.x * dim.y * ch);
		for (size_t i = 0; i < px.size(); i++)
			px[i] = std::cos(i * 0.61f) * 2.f + (float) i;
		std::string ours = testing::TempDir() + "ours_" + std::to_string(ch) + ".tif";
		std::string theirs = testing::TempDir() + "theirs_" + std::to_string(ch) + ".tif";
		ASSERT_EQ(save_image_tiff(ours.c_str(), px.data(), dim, ch, ch, 32), 1);
		ASSERT_TRUE(run("tiffcp -c lzw '" + ours + "' '" + theirs + "'")) << "channels " << ch;
		xyi_t got;
		int gch = 0;
		float *r = load_tiff_file(theirs.c_str(), &got, &gch);
		ASSERT_NE(r, nullptr) << "channels " << ch;
		EXPECT_EQ(gch, ch);
		EXPECT_EQ(got.x, dim.x);
		EXPECT_EQ(got.y, dim.y);
		if (gch == ch && got.x == dim.x && got.y == dim.y)
		{
			EXPECT_EQ(memcmp(r, px.data(), px.size() * 4), 0) << "channels " << ch;
		}
		free(r);
	}
}

// A file cut inside its directory (the entry count, an entry, or an entry's
// values out of line) is refused whole, with the cut named: the tags past the
// cut used to be taken as absent, so an undecodable file read as a picture
// of the size its first entries gave
TEST(Tiff, DirectoryCutShortIsRefused)
{
	// rgb8_zip.tif: directory at 124 (13 entries to 282, next offset to 286),
	// BitsPerSample and SampleFormat values 286-297. rgb8_tiled.tif: directory
	// at 776 (14 entries to 946), values 950-961. rgb8_none.tif: directory at
	// 114 to 276, values after it.
	struct { const char *name; size_t cut; } cases[] = {
		{"rgb8_zip.tif", 60}, {"rgb8_zip.tif", 124}, {"rgb8_zip.tif", 125}, {"rgb8_zip.tif", 126},
		{"rgb8_zip.tif", 137}, {"rgb8_zip.tif", 145}, {"rgb8_zip.tif", 150}, {"rgb8_zip.tif", 163},
		{"rgb8_zip.tif", 174}, {"rgb8_zip.tif", 230}, {"rgb8_zip.tif", 281}, {"rgb8_zip.tif", 282},
		{"rgb8_zip.tif", 286}, {"rgb8_zip.tif", 291}, {"rgb8_zip.tif", 297},
		{"rgb8_tiled.tif", 500}, {"rgb8_tiled.tif", 777}, {"rgb8_tiled.tif", 800}, {"rgb8_tiled.tif", 886},
		{"rgb8_tiled.tif", 900}, {"rgb8_tiled.tif", 945}, {"rgb8_tiled.tif", 950}, {"rgb8_tiled.tif", 961},
		{"rgb8_none.tif", 116}, {"rgb8_none.tif", 200}, {"rgb8_none.tif", 276},
	};
	for (auto &c : cases)
	{
		const std::string name = std::string(c.name) + " cut to " + std::to_string(c.cut) + " bytes";
		std::vector<uint8> f = load_bytes(fixture(c.name));
		ASSERT_GT(f.size(), c.cut) << name;
		f.resize(c.cut);
		xyi_t dim = xyi(-1, -1);
		int ch = 1;
		testing::internal::CaptureStderr();
		float *p = load_tiff_mem(f.data(), f.size(), &dim, &ch);
		std::string said = testing::internal::GetCapturedStderr();
		EXPECT_EQ(p, nullptr) << name;
		free(p);
		EXPECT_EQ(dim.x, 0) << name;
		EXPECT_EQ(dim.y, 0) << name;
		EXPECT_EQ(said.rfind("TIFF directory cut short: ", 0), 0u) << name << ": " << said;
		EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << name << ": " << said;

		tiff_info_t info;
		testing::internal::CaptureStderr();
		uint8 *raw = load_tiff_mem_raw(f.data(), f.size(), &info);
		testing::internal::GetCapturedStderr();
		EXPECT_EQ(raw, nullptr) << name;
		free(raw);
	}

	// A grey 64 x 32 file marked Deflate: whole, it is refused by name; cut
	// anywhere in its directory it used to read as a 64 x 32 picture as soon
	// as the cut fell after the size entries
	std::vector<float> px(64 * 32, 0.5f);
	buffer_t b = make_image_tiff(px.data(), xyi(64, 32), 1, 1, 8);	// 8-bit samples declared, inline in their entry
	std::vector<uint8> deflate(b.buf, b.buf + b.len);
	free_buf(&b);
	const size_t dir = le32(deflate, 4);
	ASSERT_EQ(le16(deflate, dir + 2 + 36), 259) << "the fourth entry is Compression";
	deflate[dir + 2 + 36 + 8] = 8;
	for (size_t cut : {dir + 1, dir + 2 + 12, dir + 2 + 24, dir + 2 + 36, dir + 2 + 40, dir + 2 + 100, dir + 2 + 12 * 12, deflate.size() - 1})
	{
		xyi_t dim;
		int ch = 1;
		testing::internal::CaptureStderr();
		float *p = load_tiff_mem(deflate.data(), cut, &dim, &ch);
		std::string said = testing::internal::GetCapturedStderr();
		EXPECT_EQ(p, nullptr) << "Deflate 64 x 32 cut to " << cut << " bytes";
		free(p);
		EXPECT_EQ(dim.x, 0) << "Deflate 64 x 32 cut to " << cut << " bytes";
		EXPECT_EQ(said.rfind("TIFF directory cut short: ", 0), 0u) << "Deflate 64 x 32 cut to " << cut << " bytes: " << said;
	}
	xyi_t dim;
	int ch = 1;
	testing::internal::CaptureStderr();
	EXPECT_EQ(load_tiff_mem(deflate.data(), deflate.size(), &dim, &ch), nullptr);
	EXPECT_EQ(testing::internal::GetCapturedStderr(), "TIFF compression 8 (Deflate) is not supported\n");

	// Through the file reader, the first line said is the reason a caller
	// catches and shows, as for the other refusals
	std::vector<uint8> f = load_bytes(fixture("rgb8_zip.tif"));
	f.resize(170);
	const std::string path = testing::TempDir() + "cut_directory.tif";
	FILE *out = fopen(path.c_str(), "wb");
	ASSERT_NE(out, nullptr);
	ASSERT_EQ(fwrite(f.data(), 1, f.size(), out), f.size());
	fclose(out);
	wrcatch_t why;
	wrcatch_open(&why);
	testing::internal::CaptureStderr();
	float *p = load_tiff_file(path.c_str(), &dim, &ch);
	testing::internal::GetCapturedStderr();
	wrcatch_close(&why);
	EXPECT_EQ(p, nullptr);
	free(p);
	EXPECT_STREQ(why.line, "TIFF directory cut short: the file ends at byte 170, in entry 4 of 13 at byte 162");
	remove(path.c_str());
}

// The whole files behind the cut copies above still read, or are refused by
// name, as they were
TEST(Tiff, WholeFilesOfTheCutCopiesBehaveAsBefore)
{
	struct { const char *name, *message; int w, h; } cases[] = {
		{"rgb8_zip.tif", "TIFF compression 8 (Deflate) is not supported\n", 0, 0},
		{"rgb8_tiled.tif", "Tiled TIFF pictures (tiles of 16 x 16) are not supported\n", 0, 0},
		{"rgb8_none.tif", "", 7, 5},
	};
	for (auto &c : cases)
	{
		std::vector<uint8> f = load_bytes(fixture(c.name));
		xyi_t dim;
		int ch = 1;
		testing::internal::CaptureStderr();
		float *p = load_tiff_mem(f.data(), f.size(), &dim, &ch);
		std::string said = testing::internal::GetCapturedStderr();
		EXPECT_EQ(said, c.message) << c.name;
		EXPECT_EQ(p != nullptr, c.w > 0) << c.name;
		EXPECT_EQ(dim.x, c.w) << c.name;
		EXPECT_EQ(dim.y, c.h) << c.name;
		free(p);
	}
}

// The diagnostic printer's names: the TIFF 6.0 tags and the common private ones
TEST(Tiff, TagNames)
{
	struct { int tag; const char *name; } cases[] = {
		{256, "IMAGEWIDTH (image width in pixels)"},
		{258, "BITSPERSAMPLE (bits per channel (sample))"},
		{259, "COMPRESSION (data compression technique)"},
		{263, "THRESHHOLDING (thresholding used on data)"},
		{292, "T4OPTIONS (CCITT Group 3 options)"},
		{347, "JPEGTABLES (JPEG table stream)"},
		{532, "REFERENCEBLACKWHITE (colorimetry info)"},
		{33432, "COPYRIGHT (copyright string)"},
		{34665, "EXIFIFD (pointer to EXIF private directory)"},
		{34735, "GEOKEYDIRECTORY (GeoTIFF key directory)"},
		{50706, "DNGVERSION (DNG version number)"},
		{0, NULL}, {-1, NULL}, {260, NULL}, {65535, NULL},
	};
	for (auto &c : cases)
	{
		const char *got = find_tifftag_name(c.tag);
		if (c.name == NULL)
			EXPECT_EQ(got, nullptr) << c.tag;
		else
			EXPECT_STREQ(got, c.name) << c.tag;
	}

	// A JPEGTables entry of rgb8_jpeg.tif, printed with its name
	std::vector<uint8> f = load_bytes(fixture("rgb8_jpeg.tif"));
	ASSERT_EQ(f.size(), 934u);
	tiff_info_t info;
	testing::internal::CaptureStderr();
	load_tiff_info(&info, f.data(), f.size());	// picks the file's byte order for the printer
	testing::internal::GetCapturedStderr();
	testing::internal::CaptureStdout();
	const uint8 *e = &f[272];
	print_tiff_tag(f.data(), f.size(), &f[read32(e + 8, NULL)], read32(e + 8, NULL), read16(e, NULL), read16(e + 2, NULL), read32(e + 4, NULL));
	std::string said = testing::internal::GetCapturedStdout();
	EXPECT_EQ(said.rfind("Tag JPEGTABLES (JPEG table stream) (347, type 7, count 574, offset 0x168):", 0), 0u) << said;
}

// Samples stored plane after plane (PlanarConfiguration 2) read as the same
// pixels as the chunky twin, whatever the strips: one per plane, or one per
// row of each plane with the last row of a plane in its own strip
TEST(Tiff, PlanarSamplesReadAsTheirChunkyTwin)
{
	const int w = 3, h = 2;
	std::vector<uint8> chunky, planes;
	for (int i = 0; i < w * h; i++)
		for (int c = 0; c < 3; c++)
			chunky.push_back(rgb_small(i % w, i / w, c));
	for (int c = 0; c < 3; c++)
		for (int i = 0; i < w * h; i++)
			planes.push_back(rgb_small(i % w, i / w, c));
	auto entries = [&](int planar, int rows) {
		return std::vector<tiff_entry_t>{{256, 4, 1, w}, {257, 4, 1, h}, {258, 3, 1, 8}, {259, 3, 1, 1}, {262, 3, 1, 2},
			{277, 3, 1, 3}, {278, 4, 1, (uint32) rows}, {284, 3, 1, (uint32) planar}};
	};
	std::vector<uint8> want_f = make_tiff(false, entries(1, h), chunky, 1, chunky.size());
	xyi_t dim;
	int ch = 3;
	float *want = load_tiff_mem(want_f.data(), want_f.size(), &dim, &ch);
	ASSERT_NE(want, nullptr);
	struct { const char *name; int rows, strips; } cases[] = {
		{"a strip per plane", h, 3},
		{"a strip per row of each plane", 1, 6},
	};
	for (auto &c : cases)
	{
		std::vector<uint8> f = make_tiff(false, entries(2, c.rows), planes, c.strips, planes.size() / c.strips);
		float *p = load_tiff_mem(f.data(), f.size(), &dim, &ch);
		ASSERT_NE(p, nullptr) << c.name;
		EXPECT_EQ(memcmp(p, want, w * h * 3 * sizeof(float)), 0) << c.name;
		free(p);
	}
	free(want);
}

// libtiff's own planar files, uncompressed and LZW with the predictor (which
// works on each plane), read as the chunky file they were made from
TEST(Tiff, LibtiffPlanarFilesRead)
{
	ASSERT_TRUE(run("command -v tiffcp")) << "tiffcp (libtiff-tools) is missing: run scripts/bootstrap.sh";
	const int w = 13, h = 7;
	std::vector<uint8> chunky;
	for (int i = 0; i < w * h; i++)
		for (int c = 0; c < 3; c++)
			chunky.push_back(rgb_big(i % w, i / w, c));
	std::vector<uint8> f = make_tiff(false, {{256, 4, 1, w}, {257, 4, 1, h}, {258, 3, 1, 8}, {259, 3, 1, 1}, {262, 3, 1, 2},
		{277, 3, 1, 3}, {278, 4, 1, h}}, chunky, 1, chunky.size());
	xyi_t dim;
	int ch = 3;
	float *want = load_tiff_mem(f.data(), f.size(), &dim, &ch);
	ASSERT_NE(want, nullptr);
	std::string ours = testing::TempDir() + "planar_ours.tif";
	FILE *out = fopen(ours.c_str(), "wb");
	ASSERT_NE(out, nullptr);
	fwrite(f.data(), 1, f.size(), out);
	fclose(out);
	for (const char *opts : {"-p separate -r 3", "-p separate -c lzw:2 -r 2"})
	{
		std::string theirs = testing::TempDir() + "planar_theirs.tif";
		ASSERT_TRUE(run(std::string("tiffcp ") + opts + " '" + ours + "' '" + theirs + "'")) << opts;
		xyi_t got;
		int gch = 0;
		float *r = load_tiff_file(theirs.c_str(), &got, &gch);
		ASSERT_NE(r, nullptr) << opts;
		ASSERT_EQ(gch, 3) << opts;
		ASSERT_EQ(got.x, w) << opts;
		ASSERT_EQ(got.y, h) << opts;
		EXPECT_EQ(memcmp(r, want, (size_t) w * h * 3 * 4), 0) << opts;
		free(r);
	}
	free(want);
}

// Alpha is linear in a file whatever its colours are; premultiplied alpha
// (ExtraSamples 1) has the colours divided back, unassociated (2) and
// unspecified (no tag) are taken as they are
TEST(Tiff, AlphaIsLinearAndPremultiplicationUndone)
{
	lut_t l8 = get_lut_slrgb(), l16 = get_lut_s16lrgb();
	struct { const char *name; int bits, photometric, samples, extra; std::vector<uint8> pix; float want[4]; } cases[] = {
		{"RGBA 8-bit, no ExtraSamples", 8, 2, 4, -1, {100, 50, 0, 135}, {l8.flut[100], l8.flut[50], 0.f, 135 / 255.f}},
		{"RGBA 8-bit, unassociated", 8, 2, 4, 2, {100, 50, 0, 135}, {l8.flut[100], l8.flut[50], 0.f, 135 / 255.f}},
		{"RGBA 8-bit, premultiplied", 8, 2, 4, 1, {100, 50, 0, 160}, {l8.flut[159], l8.flut[80], 0.f, 160 / 255.f}},
		{"RGBA 8-bit, premultiplied, alpha 0", 8, 2, 4, 1, {0, 0, 0, 0}, {0.f, 0.f, 0.f, 0.f}},
		{"grey and alpha 16-bit, premultiplied", 16, 1, 2, 1, {0x00, 0x30, 0x00, 0x80}, {l16.flut[24576], l16.flut[24576], l16.flut[24576], 0x8000 / 65535.f}},
	};
	for (auto &c : cases)
	{
		std::vector<tiff_entry_t> e = {{256, 4, 1, 1}, {257, 4, 1, 1}, {258, 3, 1, (uint32) c.bits}, {259, 3, 1, 1},
			{262, 3, 1, (uint32) c.photometric}, {277, 3, 1, (uint32) c.samples}};
		if (c.extra >= 0)
			e.push_back({338, 3, 1, (uint32) c.extra});
		std::vector<uint8> f = make_tiff(false, e, c.pix, 1, c.pix.size());
		raster_t r = load_tiff_mem_raster(f.data(), f.size());
		ASSERT_NE(r.f, nullptr) << c.name;
		const float *got = &r.f[0].r;
		for (int k = 0; k < 4; k++)
			EXPECT_NEAR(got[k], c.want[k], 1e-6) << c.name << " channel " << k;
		free_raster(&r);
	}
}

// A tag the reader uses whose field type isn't SHORT or LONG is refused by
// name: type 0 made a SHORT width of 7 read as the LONG 458752
TEST(Tiff, InvalidFieldTypesAreRefused)
{
	struct { const char *name; uint16 type; const char *message; } cases[] = {
		{"type 0", 0, "TIFF tag 256 has the invalid field type 0 (SHORT or LONG expected)\n"},
		{"type 14", 14, "TIFF tag 256 has the invalid field type 14 (SHORT or LONG expected)\n"},
		{"RATIONAL", 5, "TIFF tag 256 has field type 5 where SHORT or LONG is expected\n"},
	};
	for (auto &c : cases)
	{
		std::vector<uint8> f = make_tiff(false, {{256, 3, 1, 7}, {257, 3, 1, 1}, {258, 3, 1, 8}, {259, 3, 1, 1}, {262, 3, 1, 1}},
			std::vector<uint8>(7, 1), 1, 7);
		f[8 + 2 + 2] = c.type;	// the first entry's type
		f[8 + 2 + 3] = 0;
		xyi_t dim;
		int ch = 1;
		testing::internal::CaptureStderr();
		float *p = load_tiff_mem(f.data(), f.size(), &dim, &ch);
		EXPECT_EQ(testing::internal::GetCapturedStderr(), c.message) << c.name;
		EXPECT_EQ(p, nullptr) << c.name;
		EXPECT_EQ(dim.x, 0) << c.name;
		free(p);
	}
	// A tag the reader doesn't use may have any type
	std::vector<uint8> f = make_tiff(false, {{256, 3, 1, 2}, {257, 3, 1, 1}, {258, 3, 1, 8}, {262, 3, 1, 1}, {305, 0, 1, 0}}, {200, 100}, 1, 2);
	xyi_t dim;
	int ch = 1;
	float *p = load_tiff_mem(f.data(), f.size(), &dim, &ch);
	EXPECT_NE(p, nullptr);
	free(p);
}

// Width x RowsPerStrip x bytes x samples past what a size can hold is
// refused in the directory instead of wrapping to a small strip size
TEST(Tiff, OverflowingStripSizeIsRefused)
{
	std::vector<uint8> f = make_tiff(false, {{256, 4, 1, 0x7FFFFFFF}, {257, 4, 1, 0x7FFFFFFF}, {258, 3, 1, 32}, {259, 3, 1, 1},
		{262, 3, 1, 1}, {277, 3, 1, 8}, {339, 3, 1, 3}}, {0, 0, 0, 0}, 1, 4);
	tiff_info_t info;
	testing::internal::CaptureStderr();
	EXPECT_EQ(load_tiff_info(&info, f.data(), f.size()), 0);
	EXPECT_EQ(testing::internal::GetCapturedStderr(), "TIFF strip of 2147483647 x 2147483647 pixels of 8 samples of 32 bits is too large\n");
	EXPECT_EQ(info.strip_size, 0u);
}

// Writers that give a RowsPerStrip of the height or more yet cut the picture
// in several strips: each strip's rows follow the rows before them, where
// the whole picture used to be expected in the first strip and the rest of
// it read as missing ("ends early")
TEST(Tiff, StripsBeyondRowsPerStripFollowEachOther)
{
	const int w = 4, h = 6;
	std::vector<uint8> pix;
	for (int y = 0; y < h; y++)
		for (int x = 0; x < w; x++)
			for (int c = 0; c < 3; c++)
				pix.push_back(rgb_small(x, y, c));
	uint32 half = w * 3 * h / 2;
	for (uint32 rps : {(uint32) h, 1000u, 0xFFFFFFFFu})
	{
		// StripByteCounts: two SHORT values, held inside the entry
		std::vector<tiff_entry_t> e = {{256, 4, 1, w}, {257, 4, 1, h}, {258, 3, 1, 8}, {259, 3, 1, 1}, {262, 3, 1, 2},
			{277, 3, 1, 3}, {278, 4, 1, rps}, {279, 3, 2, half | half << 16}};
		std::vector<uint8> f = make_tiff(false, e, pix, 2, half);
		xyi_t dim;
		int ch = 3;
		testing::internal::CaptureStderr();
		float *p = load_tiff_mem(f.data(), f.size(), &dim, &ch);
		std::string said = testing::internal::GetCapturedStderr();
		ASSERT_NE(p, nullptr) << rps;
		EXPECT_EQ(said, "") << rps;
		lut_t lut = get_lut_slrgb();
		for (int i = 0; i < w * h * 3; i++)
			EXPECT_EQ(p[i], lut.flut[pix[i]]) << "RowsPerStrip " << rps << ", sample " << i;
		free(p);
	}
}

// The planar twin: a RowsPerStrip past what an int holds (read as the
// height) over planes of several strips each. Each plane's strips follow one
// another; the reader used to take one strip a plane, read 3 of the 39 strips
// and said the picture ended early.
TEST(Tiff, PlanarStripsBeyondRowsPerStripFollowEachOther)
{
	const int w = 5, rows = 29, per_plane = 13, h = rows * per_plane, strips = 3 * per_plane;
	std::vector<uint8> planes;
	for (int c = 0; c < 3; c++)
		for (int y = 0; y < h; y++)
			for (int x = 0; x < w; x++)
				planes.push_back(rgb_big(x, y, c));
	const uint32 strip_bytes = w * rows;
	std::vector<tiff_entry_t> e = {{256, 4, 1, w}, {257, 4, 1, h}, {258, 3, 1, 8}, {259, 3, 1, 1}, {262, 3, 1, 2},
		{277, 3, 1, 3}, {278, 4, 1, 0x80000001u}, {279, 4, strips, 0}, {284, 3, 1, 2}};
	std::vector<uint8> f = make_tiff(false, e, planes, strips, strip_bytes);
	// StripByteCounts: an array after the pixels, its offset in the entry
	uint32 counts_at = f.size();
	for (int i = 0; i < strips; i++)
		for (int k = 0; k < 4; k++)
			f.push_back(strip_bytes >> (8 * k));
	size_t entry = 8 + 2 + 12 * 7;
	ASSERT_EQ(le16(f, entry), 279);
	for (int k = 0; k < 4; k++)
		f[entry + 8 + k] = counts_at >> (8 * k);

	xyi_t dim;
	int ch = 3;
	testing::internal::CaptureStderr();
	float *p = load_tiff_mem(f.data(), f.size(), &dim, &ch);
	std::string said = testing::internal::GetCapturedStderr();
	ASSERT_NE(p, nullptr);
	EXPECT_EQ(said, "");
	ASSERT_EQ(dim.y, h);
	lut_t lut = get_lut_slrgb();
	int wrong = 0;
	for (int i = 0; i < w * h; i++)
		for (int c = 0; c < 3; c++)
			wrong += p[i * 3 + c] != lut.flut[rgb_big(i % w, i / w, c)];
	EXPECT_EQ(wrong, 0);
	free(p);
}

// Samples of different sizes in one pixel are refused by name, as libtiff
// does, instead of every sample being read at the first one's size
TEST(Tiff, SamplesOfDifferentSizesAreRefused)
{
	std::vector<uint8> pix(3 * 2, 0x80);
	std::vector<tiff_entry_t> e = {{256, 4, 1, 2}, {257, 4, 1, 1}, {258, 3, 2, 16 | 8 << 16}, {259, 3, 1, 1}, {262, 3, 1, 1},
		{277, 3, 1, 2}, {338, 3, 1, 2}};
	std::vector<uint8> f = make_tiff(false, e, pix, 1, pix.size());
	xyi_t dim;
	int ch = 4;
	testing::internal::CaptureStderr();
	float *p = load_tiff_mem(f.data(), f.size(), &dim, &ch);
	std::string said = testing::internal::GetCapturedStderr();
	EXPECT_EQ(p, nullptr);
	EXPECT_NE(said.find("TIFF samples of different sizes"), std::string::npos) << said;
	free(p);
}
