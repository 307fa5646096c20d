#include <gtest/gtest.h>
#include <cstring>
#include <map>
#include <string>
#include <vector>
#include "support/picture_files/stb_input.h"
#include "support/picture_files/picture.h"

typedef std::vector<uint8> bytes_t;

static std::string tmp(const std::string &name) { return testing::TempDir() + name; }

static void put16(bytes_t &b, size_t at, uint32 v) { b[at] = v; b[at + 1] = v >> 8; }
static void put32(bytes_t &b, size_t at, uint32 v) { put16(b, at, v & 0xFFFF); put16(b, at + 2, v >> 16); }

// A 4 x 3 picture of distinct opaque colours
static raster_t small_picture()
{
	raster_t r = make_raster(NULL, xyi(4, 3), xyi(0, 0), IMAGE_USE_SRGB);
	for (int i = 0; i < 12; i++)
		r.srgb[i] = srgb_t{(uint8) (i * 20), (uint8) (250 - i * 9), (uint8) (i * 5 + 7), 255};
	return r;
}

static bytes_t bmp_of(raster_t r)
{
	buffer_t b = make_raster_bmp(r);
	bytes_t out((uint8 *) b.buf, (uint8 *) b.buf + b.len);
	free_buf(&b);
	return out;
}

static raster_t load_bytes(const bytes_t &f)
{
	raster_t r;
	load_image_mem_builtin(&r, f.data(), f.size(), IMAGE_USE_SRGB);
	return r;
}

static void expect_same_pixels(raster_t got, raster_t want, const char *name)
{
	ASSERT_EQ(got.dim.x, want.dim.x) << name;
	ASSERT_EQ(got.dim.y, want.dim.y) << name;
	ASSERT_NE(got.srgb, nullptr) << name;
	for (int i = 0; i < want.dim.x * want.dim.y; i++)
	{
		EXPECT_EQ(got.srgb[i].r, want.srgb[i].r) << name << " pixel " << i;
		EXPECT_EQ(got.srgb[i].g, want.srgb[i].g) << name << " pixel " << i;
		EXPECT_EQ(got.srgb[i].b, want.srgb[i].b) << name << " pixel " << i;
	}
}

// Layouts the packaged stb_image refused or misread read as the picture:
// rows stored top first (negative height), and pixels after a gap (colour
// masks a writer left after the header, with the offset pointing past them)
TEST(StbInput, BmpLayoutsReadAsThePicture)
{
	raster_t want = small_picture();
	bytes_t plain = bmp_of(want);
	const size_t row = 12;

	bytes_t top_down = plain;
	put32(top_down, 22, (uint32) -3);
	for (int y = 0; y < 3; y++)
		memcpy(&top_down[54 + y * row], &plain[54 + (2 - y) * row], row);

	bytes_t gap = plain;
	bytes_t masks = {0, 0, 0xFF, 0, 0, 0xFF, 0, 0, 0xFF, 0, 0, 0};
	gap.insert(gap.begin() + 54, masks.begin(), masks.end());
	put32(gap, 10, 54 + 12);

	struct { const char *name; const bytes_t &file; } cases[] = {{"bottom-up", plain}, {"top-down", top_down}, {"gap before the pixels", gap}};
	for (auto &c : cases)
	{
		testing::internal::CaptureStderr();
		raster_t r = load_bytes(c.file);
		EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << c.name;
		expect_same_pixels(r, want, c.name);
		free_raster(&r);
	}
	free_raster(&want);
}

// An 8-bit BMP of a 3-colour palette with the given compression and pixel data
static bytes_t palette_bmp(int w, int h, int bits, int compression, const bytes_t &pix)
{
	bytes_t b(54 + 12, 0);
	b[0] = 'B'; b[1] = 'M';
	put32(b, 10, 54 + 12);
	put32(b, 14, 40);
	put32(b, 18, w);
	put32(b, 22, h);
	put16(b, 26, 1);
	put16(b, 28, bits);
	put32(b, 30, compression);
	put32(b, 46, 3);
	const uint8 pal[12] = {255, 0, 0, 0,  0, 255, 0, 0,  0, 0, 255, 0};	// blue, green, red
	memcpy(&b[54], pal, 12);
	for (uint8 v : pix)
		b.push_back(v);
	put32(b, 2, b.size());
	return b;
}

// Run-length BMP, which stb_image doesn't read, is decoded here: runs,
// absolute runs (padded to a 16-bit boundary), ends of lines, a delta, and the
// end of the bitmap; the first stored row is the bottom one
TEST(StbInput, RunLengthBmpIsRead)
{
	const uint8 B = 0, G = 1, R = 2;
	struct { const char *name; int bits, compression; bytes_t pix; uint8 want[2][4]; } cases[] = {
		{"RLE8", 8, 1, {4, G, 0, 0, 0, 3, R, B, G, 0, 1, R, 0, 1}, {{R, B, G, R}, {G, G, G, G}}},
		{"RLE8 with a delta", 8, 1, {1, R, 0, 2, 2, 1, 1, G, 0, 1}, {{B, B, B, G}, {R, B, B, B}}},
		{"RLE4", 4, 2, {4, 0x12, 0, 0, 0, 3, 0x01, 0x20, 1, 0x20, 0, 1}, {{B, G, R, R}, {G, R, G, R}}},
	};
	for (auto &c : cases)
	{
		bytes_t f = palette_bmp(4, 2, c.bits, c.compression, c.pix);
		testing::internal::CaptureStderr();
		raster_t r = load_bytes(f);
		EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << c.name;
		ASSERT_EQ(r.dim.x, 4) << c.name;
		ASSERT_EQ(r.dim.y, 2) << c.name;
		for (int y = 0; y < 2; y++)
			for (int x = 0; x < 4; x++)
			{
				srgb_t p = r.srgb[y * 4 + x];
				uint8 i = c.want[y][x];
				EXPECT_EQ(p.r, i == R ? 255 : 0) << c.name << " " << x << "," << y;
				EXPECT_EQ(p.g, i == G ? 255 : 0) << c.name << " " << x << "," << y;
				EXPECT_EQ(p.b, i == B ? 255 : 0) << c.name << " " << x << "," << y;
			}
		free_raster(&r);
	}
}

// Palette BMPs as ImageMagick reads them: an index past the palette shows its
// first colour (stb_image read it from a palette entry it never filled), and
// an OS/2 1.x file's palette of 3-byte entries is as long as the space before
// its pixels (stb_image counted four entries fewer)
TEST(StbInput, PaletteBmpIndexesReadTheirColours)
{
	const uint8 pal[6][3] = {{200, 10, 10}, {10, 200, 10}, {10, 10, 200}, {90, 90, 90}, {255, 255, 0}, {0, 255, 255}};
	auto os2 = [&](int colours, const bytes_t &pix) {
		bytes_t b(26, 0);
		b[0] = 'B'; b[1] = 'M';
		put32(b, 10, 26 + colours * 3);
		put32(b, 14, 12);
		put16(b, 18, pix.size());
		put16(b, 20, 1);
		put16(b, 22, 1);
		put16(b, 24, 8);
		for (int i = 0; i < colours; i++)
			for (int c = 2; c >= 0; c--)
				b.push_back(pal[i][c]);
		b.insert(b.end(), pix.begin(), pix.end());
		b.resize(b.size() + (-pix.size() & 3));
		put32(b, 2, b.size());
		return b;
	};
	auto v3 = [&](int colours, const bytes_t &pix) {
		bytes_t b(54, 0);
		b[0] = 'B'; b[1] = 'M';
		put32(b, 10, 54 + colours * 4);
		put32(b, 14, 40);
		put32(b, 18, pix.size());
		put32(b, 22, 1);
		put16(b, 26, 1);
		put16(b, 28, 8);
		put32(b, 46, colours);
		for (int i = 0; i < colours; i++)
		{
			for (int c = 2; c >= 0; c--)
				b.push_back(pal[i][c]);
			b.push_back(0);
		}
		b.insert(b.end(), pix.begin(), pix.end());
		b.resize(b.size() + (-pix.size() & 3));
		put32(b, 2, b.size());
		return b;
	};
	struct { const char *name; bytes_t file; std::vector<int> want; } cases[] = {
		{"OS/2, 6 of 256 colours", os2(6, {0, 1, 2, 3, 4, 5}), {0, 1, 2, 3, 4, 5}},
		{"OS/2, indexes past the palette", os2(4, {3, 4, 200, 1}), {3, 0, 0, 1}},
		{"4 of 256 colours, indexes past them", v3(4, {0, 1, 2, 3, 4, 9, 255}), {0, 1, 2, 3, 0, 0, 0}},
		{"6 of 256 colours", v3(6, {5, 4, 3}), {5, 4, 3}},
	};
	for (auto &c : cases)
	{
		testing::internal::CaptureStderr();
		raster_t r = load_bytes(c.file);
		EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << c.name;
		ASSERT_EQ(r.dim.x, (int) c.want.size()) << c.name;
		ASSERT_EQ(r.dim.y, 1) << c.name;
		for (size_t i = 0; i < c.want.size(); i++)
		{
			srgb_t p = r.srgb[i];
			const uint8 *w = pal[c.want[i]];
			EXPECT_EQ(p.r, w[0]) << c.name << " pixel " << i;
			EXPECT_EQ(p.g, w[1]) << c.name << " pixel " << i;
			EXPECT_EQ(p.b, w[2]) << c.name << " pixel " << i;
		}
		free_raster(&r);
	}
}

// A one-picture GIF of 8-bit indices, with a global table of 256 colours
// when palette isn't NULL. Its LZW encoder clears the table once it is full,
// or, as some writers do, goes on with the full table.
static bytes_t gif_file(int w, int h, const std::vector<uint8> &idx, const std::vector<srgb_t> *palette, bool clear_when_full)
{
	const int m = 8, clear = 256;
	bytes_t f = {'G', 'I', 'F', '8', '9', 'a'};
	auto p16 = [&](uint32 v) { f.push_back(v); f.push_back(v >> 8); };
	p16(w);
	p16(h);
	f.push_back(palette ? 0xF7 : 0x70);
	f.push_back(0);
	f.push_back(0);
	for (size_t i = 0; palette && i < 256; i++)
		f.insert(f.end(), {(*palette)[i].r, (*palette)[i].g, (*palette)[i].b});
	f.push_back(',');
	p16(0); p16(0); p16(w); p16(h);
	f.push_back(0);
	f.push_back(m);
	bytes_t data;
	uint32 acc = 0;
	int nb = 0, width = m + 1, next = clear + 2;
	auto emit = [&](uint32 code) { acc |= code << nb; nb += width; for (; nb >= 8; nb -= 8, acc >>= 8) data.push_back(acc); };
	std::map<std::pair<int, int>, int> table;
	emit(clear);
	int cur = idx[0];
	for (size_t i = 1; i < idx.size(); i++)
	{
		auto it = table.find({cur, idx[i]});
		if (it != table.end())
		{
			cur = it->second;
			continue;
		}
		emit(cur);
		if (next < 4096)
		{
			table[{cur, idx[i]}] = next++;
			if (next > (1 << width) && width < 12)
				width++;
		}
		else if (clear_when_full)
		{
			emit(clear);
			table.clear();
			next = clear + 2;
			width = m + 1;
		}
		cur = idx[i];
	}
	emit(cur);
	emit(clear + 1);
	if (nb)
		data.push_back(acc);
	for (size_t i = 0; i < data.size(); i += 255)
	{
		size_t len = data.size() - i < 255 ? data.size() - i : 255;
		f.push_back(len);
		f.insert(f.end(), data.begin() + i, data.begin() + i + len);
	}
	f.push_back(0);
	f.push_back(';');
	return f;
}

// GIFs stb_image refused that other decoders read: LZW data that goes on
// with the full table ("too many codes"), and a picture with no colour table
// at all ("missing color table"), whose indices show as grey levels
TEST(StbInput, GifsOtherDecodersReadAreRead)
{
	std::vector<srgb_t> palette(256);
	for (int i = 0; i < 256; i++)
		palette[i] = srgb_t{(uint8) (i * 7), (uint8) (i * 13), (uint8) (255 - i), 255};
	std::vector<uint8> noise(128 * 128), ramp(8 * 4);
	uint32 seed = 1;
	for (auto &v : noise)
		v = (seed = seed * 1103515245 + 12345) >> 16;
	for (size_t i = 0; i < ramp.size(); i++)
		ramp[i] = i * 37;
	std::vector<srgb_t> grey(256);
	for (int i = 0; i < 256; i++)
		grey[i] = srgb_t{(uint8) i, (uint8) i, (uint8) i, 255};
	struct { const char *name; int w, h; const std::vector<uint8> &idx; const std::vector<srgb_t> *palette; bool clears; const std::vector<srgb_t> &shown; } cases[] = {
		{"table cleared when full", 128, 128, noise, &palette, true, palette},
		{"codes go on with the full table", 128, 128, noise, &palette, false, palette},
		{"no colour table", 8, 4, ramp, NULL, true, grey},
	};
	for (auto &c : cases)
	{
		bytes_t f = gif_file(c.w, c.h, c.idx, c.palette, c.clears);
		testing::internal::CaptureStderr();
		raster_t r = load_bytes(f);
		EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << c.name;
		ASSERT_EQ(r.dim.x, c.w) << c.name;
		ASSERT_EQ(r.dim.y, c.h) << c.name;
		int wrong = 0;
		for (int i = 0; i < c.w * c.h; i++)
		{
			srgb_t p = r.srgb[i], want = c.shown[c.idx[i]];
			wrong += p.r != want.r || p.g != want.g || p.b != want.b || p.a != 255;
		}
		EXPECT_EQ(wrong, 0) << c.name;
		free_raster(&r);
	}
}

// stb_image reads a GIF's first picture alone, and so does the rewrite of one
// whose codes go on past a full table: forty more full-size frames of that
// kind add nothing to what it writes, where each was decoded and written
// again (a few hundred kilobytes asked for gigabytes)
TEST(StbInput, AGifsRewriteStopsAfterItsFirstPicture)
{
	std::vector<srgb_t> palette(256);
	for (int i = 0; i < 256; i++)
		palette[i] = srgb_t{(uint8) i, (uint8) (255 - i), (uint8) (i * 3), 255};
	std::vector<uint8> noise(128 * 128);
	uint32 seed = 7;
	for (auto &v : noise)
		v = (seed = seed * 1103515245 + 12345) >> 16;
	const bytes_t one = gif_file(128, 128, noise, &palette, false);
	const size_t frame = 13 + 3 * 256;	// the first picture's descriptor comes after the header and its table
	bytes_t many(one.begin(), one.end() - 1);
	for (int i = 0; i < 40; i++)
		many.insert(many.end(), one.begin() + frame, one.end() - 1);
	many.push_back(';');
	buffer_t fixed_one = {}, fixed_many = {};
	ASSERT_EQ(stb_input_check(STB_FMT_GIF, one.data(), one.size(), &fixed_one), 1);
	ASSERT_EQ(stb_input_check(STB_FMT_GIF, many.data(), many.size(), &fixed_many), 1);
	ASSERT_NE(fixed_one.buf, nullptr) << "the one-picture file needs its rewrite";
	EXPECT_EQ(fixed_many.len, fixed_one.len) << "the frames after the first were written again";
	raster_t r = load_bytes(many);
	ASSERT_EQ(r.dim.x, 128);
	int wrong = 0;
	for (int i = 0; i < 128 * 128; i++)
		wrong += r.srgb[i].r != palette[noise[i]].r || r.srgb[i].g != palette[noise[i]].g;
	EXPECT_EQ(wrong, 0);
	free_raster(&r);
	free_buf(&fixed_one);
	free_buf(&fixed_many);
}

// A run-length TGA stored right to left and bottom up (descriptor bit 4 set,
// bit 5 clear) reads the right way round: stb_image heeded only bit 5
TEST(StbInput, TgaStoredRightToLeftReadsTheRightWayRound)
{
	// picture: top row A B C, bottom row D D F; stored bottom row first, each row right to left
	const uint8 A[3] = {10, 20, 30}, Bc[3] = {40, 50, 60}, C[3] = {70, 80, 90}, D[3] = {100, 110, 120}, F[3] = {130, 140, 150};
	bytes_t f(18, 0);
	f[2] = 10;		// run-length true colour
	put16(f, 12, 3);
	put16(f, 14, 2);
	f[16] = 24;
	f[17] = 0x10;	// right to left, bottom up
	auto bgr = [&](const uint8 *c) { f.push_back(c[2]); f.push_back(c[1]); f.push_back(c[0]); };
	f.push_back(0x00); bgr(F);			// raw packet of 1
	f.push_back(0x81); bgr(D);			// run of 2
	f.push_back(0x02); bgr(C); bgr(Bc); bgr(A);	// raw packet of 3
	raster_t r = load_bytes(f);
	ASSERT_EQ(r.dim.x, 3);
	ASSERT_EQ(r.dim.y, 2);
	const uint8 *want[6] = {A, Bc, C, D, D, F};
	for (int i = 0; i < 6; i++)
	{
		EXPECT_EQ(r.srgb[i].r, want[i][0]) << "pixel " << i;
		EXPECT_EQ(r.srgb[i].b, want[i][2]) << "pixel " << i;
	}
	free_raster(&r);
}

static bytes_t psd_header(uint32 w, uint32 h)
{
	bytes_t b(26, 0);
	memcpy(b.data(), "8BPS", 4);
	b[5] = 1;			// version 1
	b[13] = 3;			// channels
	auto be32 = [&](size_t at, uint32 v) { for (int i = 0; i < 4; i++) b[at + i] = v >> (24 - 8 * i); };
	be32(14, h);
	be32(18, w);
	b[23] = 8;			// depth
	b[25] = 3;			// RGB
	return b;
}

// A palette BMP whose pixel offset points at the header's end, inside its
// palette of 252 colours, with the pixels after the palette: they are read
// there, with a notice, where the palette's bytes were shown as the pixels
// with no word. Cut before the pixels are all there, it is refused.
TEST(StbInput, BmpOffsetInsideItsPaletteReadsThePixelsAfterIt)
{
	const int w = 5, h = 2, colours = 252;
	bytes_t b(54, 0);
	b[0] = 'B'; b[1] = 'M';
	put32(b, 10, 54);
	put32(b, 14, 40);
	put32(b, 18, w);
	put32(b, 22, h);
	put16(b, 26, 1);
	put16(b, 28, 8);
	put32(b, 46, colours);
	auto colour = [](int i) { return srgb_t{(uint8) (i * 3), (uint8) (255 - i), (uint8) (i * 7), 255}; };
	for (int i = 0; i < colours; i++)
	{
		srgb_t c = colour(i);
		b.insert(b.end(), {c.b, c.g, c.r, 0});
	}
	const uint8 idx[h][8] = {{251, 0, 17, 100, 3}, {9, 250, 1, 77, 200}};	// rows of 5 padded to 8, bottom row first
	for (int y = 0; y < h; y++)
		b.insert(b.end(), idx[y], idx[y] + 8);
	put32(b, 2, b.size());

	testing::internal::CaptureStderr();
	raster_t r = load_bytes(b);
	EXPECT_EQ(testing::internal::GetCapturedStderr(),
		"BMP pixel data offset 54 points inside its palette of 252 colours (bytes 54 to 1062): the pixels were read after the palette\n");
	ASSERT_EQ(r.dim.x, w);
	ASSERT_EQ(r.dim.y, h);
	for (int y = 0; y < h; y++)
		for (int x = 0; x < w; x++)
		{
			srgb_t got = r.srgb[y * w + x], want = colour(idx[h - 1 - y][x]);
			EXPECT_EQ(got.r, want.r) << x << "," << y;
			EXPECT_EQ(got.g, want.g) << x << "," << y;
			EXPECT_EQ(got.b, want.b) << x << "," << y;
		}
	free_raster(&r);

	bytes_t cut(b.begin(), b.end() - 3);
	testing::internal::CaptureStderr();
	r = load_bytes(cut);
	EXPECT_EQ(testing::internal::GetCapturedStderr(),
		"BMP pixel data offset 54 points inside its palette of 252 colours (bytes 54 to 1062), and the file is too short to hold the pixels after it\n");
	EXPECT_EQ(r.dim.x, 0);
	EXPECT_EQ(r.srgb, nullptr);
	free_raster(&r);
}

// Files stb_image refused as of an unknown format, or read as a picture they
// don't hold, are refused through the picture loader with a line naming the
// cause: the line a caller's catch sees, after the path
TEST(StbInput, RefusalsNameTheCause)
{
	raster_t pic = small_picture();
	ASSERT_NE(save_image(tmp("small.png").c_str(), 92, pic), 0);
	free_raster(&pic);
	FILE *in = fopen(tmp("small.png").c_str(), "rb");
	ASSERT_NE(in, nullptr);
	bytes_t huge(4096);
	huge.resize(fread(huge.data(), 1, huge.size(), in));
	fclose(in);
	ASSERT_GT(huge.size(), 24u);
	for (int k = 0; k < 2; k++)
	{
		huge[16 + k * 4] = 0; huge[17 + k * 4] = 1; huge[18 + k * 4] = 0x86; huge[19 + k * 4] = 0xA0;	// 100000
	}

	bytes_t psd = psd_header(128, 128);
	bytes_t sections(12 + 247, 0);
	sections[7] = 247;		// image resources of 247 bytes, then a layer section length of 0
	psd.insert(psd.end(), sections.begin(), sections.end());
	EXPECT_EQ(psd.size(), 285u);

	bytes_t jpeg_bmp = palette_bmp(4, 2, 24, 4, bytes_t(24, 0));
	bytes_t rle24 = palette_bmp(4, 2, 24, 1, {0, 1});
	bytes_t os2v2 = palette_bmp(4, 2, 8, 0, bytes_t(8, 0));
	put32(os2v2, 14, 64);
	bytes_t two_bits = palette_bmp(4, 2, 2, 0, bytes_t(8, 0));
	// colour masks where the palette should be, and no pixels: the palette
	// used to be taken as the 12 bytes after the masks, past the file's end
	bytes_t masked = palette_bmp(4, 2, 8, 3, {});
	{
		// in a block of its own size, where a read past its end faults under ASan
		uint8 *exact = (uint8 *) malloc(masked.size());
		memcpy(exact, masked.data(), masked.size());
		buffer_t fixed = {};
		testing::internal::CaptureStderr();
		stb_input_check(STB_FMT_BMP, exact, masked.size(), &fixed);
		testing::internal::GetCapturedStderr();
		free_buf(&fixed);
		free(exact);
	}
	std::string pgm = "P5 -3 2 255\n";

	struct { const char *name; bytes_t file; const char *why; } cases[] = {
		{"huge.png", huge, "Picture of 100000 x 100000 pixels is too large"},
		{"empty.psd", psd, "PSD file of 128 x 128 pixels holds no pixel data: it ends at byte 285, before its merged image"},
		{"jpeg.bmp", jpeg_bmp, "BMP with embedded JPEG data is not read"},
		{"rle24.bmp", rle24, "BMP with RLE8 compression of 24 bits a pixel is not read"},
		{"os2v2.bmp", os2v2, "BMP with a header of 64 bytes is not read (only 12, 40, 56, 108 and 124)"},
		{"two_bits.bmp", two_bits, "BMP picture could not be decoded (bad bpp)"},
		{"masked.bmp", masked, "BMP picture could not be decoded (unknown image type)"},
		{"negative.pgm", bytes_t(pgm.begin(), pgm.end()), "PNM header's width is negative"},
	};
	for (auto &c : cases)
	{
		std::string path = tmp(c.name);
		FILE *out = fopen(path.c_str(), "wb");
		ASSERT_NE(out, nullptr);
		fwrite(c.file.data(), 1, c.file.size(), out);
		fclose(out);
		testing::internal::CaptureStderr();
		raster_t r = load_image_lib(NULL, path.c_str(), IMAGE_USE_SRGB);
		std::string err = testing::internal::GetCapturedStderr();
		EXPECT_EQ(r.dim.x, 0) << c.name;
		EXPECT_EQ(r.srgb, nullptr) << c.name;
		free_raster(&r);
		std::string head = "Could not open image " + path + ": ";
		size_t at = err.find(head);
		ASSERT_NE(at, std::string::npos) << c.name << ": " << err;
		EXPECT_EQ(err.substr(at + head.size()), std::string(c.why) + "\n") << c.name;
	}
}
