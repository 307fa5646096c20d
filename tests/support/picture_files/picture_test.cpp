#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>
#include <unistd.h>
#include <stb_image_write.h>
#include "support/picture_files/picture.h"
#include "support/picture_files/fits.h"
#include "support/picture_files/tiff.h"
#include "support/fileio/open.h"
#include "support/graphics/srgb.h"
#include "support/graphics/sqrgb.h"

static std::string tmp(const char *name) { return testing::TempDir() + name; }

static raster_t small_srgb(int w, int h)
{
	raster_t r = make_raster(NULL, xyi(w, h), xyi(0, 0), IMAGE_USE_SRGB);
	for (int i = 0; i < w * h; i++)
		r.srgb[i] = srgb_t{(uint8) (i * 40), (uint8) (255 - i * 13), (uint8) (i * 7 + 3), 255};
	return r;
}

TEST(Picture, LosslessFormatsRoundTripThroughStb)
{
	raster_t r = small_srgb(5, 3);
	for (const char *name : {"p.png", "p.PNG", "p.bmp"})
	{
		std::string path = tmp(name);
		ASSERT_NE(save_image(path.c_str(), 92, r), 0) << name;
		raster_t g = load_image_lib(NULL, path.c_str(), IMAGE_USE_SRGB);
		ASSERT_EQ(g.dim.x, 5) << name;
		ASSERT_EQ(g.dim.y, 3) << name;
		EXPECT_EQ(g.l, nullptr);
		EXPECT_EQ(g.f, nullptr);
		for (int i = 0; i < 15; i++)
		{
			EXPECT_EQ(g.srgb[i].r, r.srgb[i].r) << name << " pixel " << i;
			EXPECT_EQ(g.srgb[i].b, r.srgb[i].b) << name << " pixel " << i;
		}
		free_raster(&g);
	}
	EXPECT_EQ(save_image(tmp("p.gif").c_str(), 92, r), 0);
	size_t size;
	void *d = load_raw_file(tmp("p.gif").c_str(), &size);
	EXPECT_EQ(d, nullptr);
	free(d);

	// JPEG is lossy: the picture comes back close
	ASSERT_NE(save_image(tmp("p.jpg").c_str(), 92, r), 0);
	raster_t j = load_image_lib(NULL, tmp("p.jpg").c_str(), IMAGE_USE_SRGB | IMAGE_USE_FRGB | IMAGE_USE_LRGB | IMAGE_USE_SQRGB);
	EXPECT_EQ(j.dim.x, 5);
	EXPECT_NE(j.f, nullptr);
	EXPECT_NE(j.l, nullptr);
	EXPECT_NE(j.sq, nullptr);
	free_raster(&j);
	free_raster(&r);
}

TEST(Picture, PlanesFromEightBitSrgb)
{
	raster_t r = small_srgb(4, 2);
	raster_t c = make_raster_empty();
	c.dim = r.dim;
	convert_image_srgb8_fullarg(&c, r.srgb, IMAGE_USE_LRGB | IMAGE_USE_FRGB, 1);
	EXPECT_EQ(c.srgb, nullptr);
	lut_t sl = get_lut_slrgb();
	for (int i = 0; i < 8; i++)
	{
		EXPECT_EQ(c.l[i].g, sl.lut[r.srgb[i].g]) << i;
		EXPECT_NEAR(c.f[i].r, slrgb(r.srgb[i].r / 255.), 1e-6) << i;
		EXPECT_EQ(c.f[i].a, 1.f);
	}
	free_raster(&c);
	free_raster(&r);
}

// Alpha is linear in files: ImageMagick's PNGs of half- and quarter-covering
// orange keep that coverage in the float and 16-bit linear planes, where the
// colours are decoded through the sRGB curve:
//	convert -size 2x1 'xc:srgba(255,128,0,0.5)' PNG32:orange_alpha8.png	(alpha 127 of 255)
//	convert -size 2x1 'xc:srgba(255,128,0,0.25)' -depth 16 PNG64:orange_alpha16.png	(alpha 16384 of 65535)
TEST(Picture, PngAlphaIsLinear)
{
	struct { const char *name; double alpha, green; } cases[] = {
		{"orange_alpha8.png", 127 / 255., 128 / 255.},
		{"orange_alpha16.png", 16384 / 65535., 32896 / 65535.},
	};
	for (auto &c : cases)
	{
		std::string path = std::string(MIRAVOLANTEX_SOURCE_DIR) + "/tests/support/picture_files/pictures/" + c.name;
		raster_t r = load_image_lib(NULL, path.c_str(), IMAGE_USE_FRGB | IMAGE_USE_LRGB);
		ASSERT_EQ(r.dim.x, 2) << c.name;
		EXPECT_NEAR(r.f[1].a, c.alpha, 1e-6) << c.name;
		EXPECT_NEAR(r.l[1].a, c.alpha * 32768., 0.5) << c.name;
		EXPECT_NEAR(r.f[1].g, slrgb(c.green), 1e-4) << c.name;

		// Saved from the float plane alone, the alpha comes back as it was read
		raster_t f = make_raster_empty();
		f.dim = r.dim;
		f.f = r.f;
		ASSERT_NE(save_image(tmp("alpha.png").c_str(), 92, f), 0) << c.name;
		raster_t g = load_image_lib(NULL, tmp("alpha.png").c_str(), IMAGE_USE_SRGB);
		ASSERT_EQ(g.dim.x, 2) << c.name;
		EXPECT_EQ(g.srgb[0].a, (int) lrint(c.alpha * 255.)) << c.name;
		free_raster(&g);
		free_raster(&r);
	}
}

static uint32 png_crc(const uint8 *p, size_t n)
{
	uint32 c = 0xFFFFFFFFu;
	for (size_t i = 0; i < n; i++)
	{
		c ^= p[i];
		for (int k = 0; k < 8; k++)
			c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
	}
	return ~c;
}

// A zero-length IDAT chunk before the real one is valid PNG (the data is the
// concatenation of the chunks) and must read as the picture, in the sanitized
// build too. The picture is ImageMagick's:
//	convert -size 3x2 gradient:red-blue PNG24:gradient_3x2.png
TEST(Picture, EmptyFirstIdatChunkReads)
{
	std::string path = std::string(MIRAVOLANTEX_SOURCE_DIR) + "/tests/support/picture_files/pictures/gradient_3x2.png";
	size_t size = 0;
	uint8 *d = (uint8 *) load_raw_file(path.c_str(), &size);
	ASSERT_NE(d, nullptr);
	std::vector<uint8> png(d, d + size);
	free(d);
	size_t at = std::string(png.begin(), png.end()).find("IDAT");
	ASSERT_NE(at, std::string::npos);
	uint8 empty[12] = {0, 0, 0, 0, 'I', 'D', 'A', 'T'};
	uint32 crc = png_crc(&empty[4], 4);
	for (int i = 0; i < 4; i++)
		empty[8 + i] = crc >> (24 - 8 * i);
	png.insert(png.begin() + (at - 4), empty, empty + 12);

	raster_t r;
	load_image_mem_builtin(&r, png.data(), png.size(), IMAGE_USE_SRGB);
	ASSERT_EQ(r.dim.x, 3);
	ASSERT_EQ(r.dim.y, 2);
	EXPECT_EQ(r.srgb[0].r, 255);
	EXPECT_EQ(r.srgb[0].b, 0);
	EXPECT_EQ(r.srgb[5].r, 0);
	EXPECT_EQ(r.srgb[5].b, 255);
	free_raster(&r);
}

TEST(Picture, SixteenBitPngKeepsHighBytes)
{
	// A 16-bit grey PNG written by hand through stb's zlib is more than we need:
	// feed the 16-bit converter directly
	uint16 px[4*2] = {0x1234, 0xABCD, 0xFFFF, 0x8000, 0, 0x00FF, 0x7F00, 0xFFFF};
	raster_t c = make_raster_empty();
	c.dim = xyi(2, 1);
	convert_image_srgb16(&c, px, IMAGE_USE_SRGB | IMAGE_USE_FRGB);
	EXPECT_EQ(c.srgb[0].r, 0x12);
	EXPECT_EQ(c.srgb[0].g, 0xAB);
	EXPECT_EQ(c.srgb[1].b, 0x7F);
	EXPECT_EQ(c.f[0].b, 1.f);
	free_raster(&c);
}

TEST(Picture, TiffLoadedAsSrgbOnly)
{
	float px[3] = {0.f, 0.5f, 1.f};
	std::string path = tmp("g.tif");
	ASSERT_EQ(save_image_tiff(path.c_str(), px, xyi(3, 1), 1, 1, 32), 1);
	raster_t r = load_image_lib(NULL, path.c_str(), IMAGE_USE_SRGB);
	ASSERT_EQ(r.dim.x, 3);
	EXPECT_EQ(r.f, nullptr);
	ASSERT_NE(r.srgb, nullptr);
	EXPECT_EQ(r.srgb[0].r, 0);
	EXPECT_EQ(r.srgb[2].g, 255);
	EXPECT_NEAR(r.srgb[1].b, 188, 1);
	free_raster(&r);

	raster_t m = load_image_lib(NULL, tmp("does-not-exist.png").c_str(), IMAGE_USE_SRGB);
	EXPECT_EQ(m.dim.x, 0);
	EXPECT_EQ(m.srgb, nullptr);
}

// Float pixels made from 8-bit sRGB (a picture saved as float TIFF and read
// back) give back the same bytes in the sRGB plane, whatever the processor:
// the encoding is rounded, where a truncated one gave one step less for
// about half the values
TEST(Picture, SrgbBytesSurviveTheFloatPlane)
{
	lut_t l8 = get_lut_slrgb();
	raster_t r = make_raster(NULL, xyi(256, 1), xyi(0, 0), IMAGE_USE_FRGB);
	for (int v = 0; v < 256; v++)
		r.f[v] = frgb_t{l8.flut[v], l8.flut[v], l8.flut[v], v / 255.f};
	convert_image_frgb(&r, r.f, IMAGE_USE_SRGB);
	ASSERT_NE(r.srgb, nullptr);
	EXPECT_EQ(r.f, nullptr);
	int wrong = 0;
	for (int v = 0; v < 256; v++)
		wrong += r.srgb[v].r != v || r.srgb[v].g != v || r.srgb[v].b != v || r.srgb[v].a != v;
	EXPECT_EQ(wrong, 0);
	free_raster(&r);
}

// Alpha is linear in a TIFF's float pixels and in the sRGB plane made from
// them: it used to go through the sRGB curve with the colours (an alpha of
// 30 came back as 96)
TEST(Picture, TiffAlphaStaysLinearInTheSrgbPlane)
{
	float px[2][4] = {{0.f, 0.f, 0.f, 30 / 255.f}, {1.f, 0.5f, 0.f, 200 / 255.f}};
	std::string path = tmp("alpha.tif");
	ASSERT_EQ(save_image_tiff(path.c_str(), &px[0][0], xyi(2, 1), 4, 4, 32), 1);
	raster_t r = load_image_lib(NULL, path.c_str(), IMAGE_USE_SRGB);
	ASSERT_EQ(r.dim.x, 2);
	ASSERT_NE(r.srgb, nullptr);
	EXPECT_EQ(r.srgb[0].a, 30);
	EXPECT_EQ(r.srgb[1].a, 200);
	EXPECT_EQ(r.srgb[1].r, 255);
	EXPECT_NEAR(r.srgb[1].g, 188, 1);	// the colours still sRGB-encoded
	free_raster(&r);
}

TEST(Picture, MipmapsOfPictureFiles)
{
	// A grey float TIFF of 40 x 20: level 0 holds its pixels, level 1 their 2x2 means
	std::vector<float> px(40 * 20);
	for (size_t i = 0; i < px.size(); i++)
		px[i] = (i % 40) / 40.f;
	std::string tif = tmp("m.tif");
	ASSERT_EQ(save_image_tiff(tif.c_str(), px.data(), xyi(40, 20), 1, 1, 32), 1);
	mipmap_t m = load_mipmap_lib(NULL, tif.c_str(), IMAGE_USE_FRGB);
	ASSERT_EQ(m.lvl_count, 4);	// 40 x 20 down to 5 x 3
	EXPECT_TRUE(equal_xyi(m.fulldim, xyi(40, 20)));
	frgb_t *p0 = (frgb_t *) get_tile_pixel_ptr(xyi(7, 3), IMAGE_USE_FRGB, m.lvl[0]);
	frgb_t *p1 = (frgb_t *) get_tile_pixel_ptr(xyi(3, 1), IMAGE_USE_FRGB, m.lvl[1]);
	ASSERT_TRUE(p0 && p1);
	EXPECT_EQ(p0->g, 7 / 40.f);
	EXPECT_FLOAT_EQ(p1->r, (6 / 40.f + 7 / 40.f) / 2.f);
	EXPECT_FLOAT_EQ(p1->a, 1.f);
	free_mipmap(&m);

	// The lowest bit of the mode names the plane: sRGB here, from a PNG
	raster_t r = small_srgb(5, 3);
	ASSERT_NE(save_image(tmp("m.png").c_str(), 92, r), 0);
	m = load_mipmap_lib(NULL, tmp("m.png").c_str(), IMAGE_USE_FRGB | IMAGE_USE_SRGB);
	ASSERT_EQ(m.lvl_count, 1);
	ASSERT_NE(m.lvl[0].r[0].srgb, nullptr);
	EXPECT_EQ(m.lvl[0].r[0].f, nullptr);
	EXPECT_EQ(memcmp(m.lvl[0].r[0].srgb, r.srgb, 15 * sizeof(srgb_t)), 0);
	free_mipmap(&m);
	free_raster(&r);

	struct { const char *name; std::string path; int mode; } empty[] = {
		{"missing file", tmp("no-such-picture.png"), IMAGE_USE_FRGB},
		{"byte buffer plane", tif, IMAGE_USE_BUF},
		{"no plane asked", tif, 0},
	};
	for (auto &c : empty)
	{
		m = load_mipmap_lib(NULL, c.path.c_str(), c.mode);
		EXPECT_EQ(m.lvl, nullptr) << c.name;
		EXPECT_EQ(m.lvl_count, 0) << c.name;
	}
	m = load_mipmap_from_http_lib("http://example.com/p.png", IMAGE_USE_SRGB);
	EXPECT_EQ(m.lvl_count, 0);
}

TEST(Picture, DamagedStbInputsAreRefused)
{
	raster_t r = small_srgb(6, 4);
	ASSERT_NE(save_image(tmp("d.png").c_str(), 92, r), 0);
	free_raster(&r);
	size_t size;
	uint8 *d = (uint8 *) load_raw_file(tmp("d.png").c_str(), &size);
	ASSERT_NE(d, nullptr);
	for (size_t n = 0; n < size; n += 5)
	{
		raster_t g;
		load_image_mem_builtin(&g, d, n, IMAGE_USE_SRGB);
		free_raster(&g);
	}
	free(d);
}

TEST(Bmp, OwnWriterLayout)
{
	struct { int w, row; } cases[] = {{5, 16}, {4, 12}};
	for (auto c : cases)
	{
		raster_t r = small_srgb(c.w, 2);
		buffer_t b = make_raster_bmp(r);
		const uint8 *p = (const uint8 *) b.buf;
		size_t img = (size_t) c.row * 2;
		ASSERT_EQ(b.len, 54 + img + 2) << c.w;
		EXPECT_EQ(p[0], 'B');
		EXPECT_EQ(p[2] | p[3] << 8, (int) (img + 56));
		EXPECT_EQ(p[34] | p[35] << 8, (int) (img + 2));
		// First stored row is the bottom one, blue first
		EXPECT_EQ(p[54], r.srgb[c.w].b) << c.w;
		EXPECT_EQ(p[56], r.srgb[c.w].r) << c.w;
		EXPECT_EQ(p[54 + c.row], r.srgb[0].b) << c.w;
		free_buf(&b);
		free_raster(&r);
	}
}

static std::vector<uint8> make_fits(int w, int h, int bitpix, const char *extra, const std::vector<int> &samples, bool pad)
{
	std::string hdr;
	auto card = [&](std::string s) { s.resize(80, ' '); hdr += s; };
	card("SIMPLE  =                    T");
	card("BITPIX  = " + std::to_string(bitpix));
	card("NAXIS   =                    2");
	if (w >= 0) card("NAXIS1  = " + std::to_string(w));
	if (h >= 0) card("NAXIS2  = " + std::to_string(h));
	card(extra);
	card("END");
	if (pad)
		hdr.resize(2880, ' ');
	else
		hdr += " ";
	std::vector<uint8> f(hdr.begin(), hdr.end());
	for (int v : samples)
		for (int k = bitpix / 8 - 1; k >= 0; k--)
			f.push_back((uint32) v >> (8*k));
	return f;
}

TEST(Fits, ScalingPaddingAndBadHeaders)
{
	// DATAMIN and DATAMAX on one card: the reader looks for the keywords anywhere
	std::vector<uint8> f = make_fits(3, 2, 16, "DATAMIN = 0 DATAMAX = 1000", {500, -1000, 0, 1000, 250, 100}, true);
	ASSERT_EQ(f.size(), 2880u + 12);
	xyi_t dim;
	int ch = 0;
	float *p = load_fts_mem(f.data(), f.size(), &dim, &ch);
	ASSERT_NE(p, nullptr);
	EXPECT_EQ(ch, 1);
	EXPECT_EQ(dim.x, 3);
	// The first stored row is the bottom one
	EXPECT_FLOAT_EQ(p[3], 0.5f);
	EXPECT_FLOAT_EQ(p[4], -1.f);
	EXPECT_FLOAT_EQ(p[0], 1.f);
	free(p);

	// Short data: the missing samples, and one that starts a byte before the end, read as DATAMIN
	std::vector<uint8> s = make_fits(3, 2, 32, "DATAMIN = 0 DATAMAX = 10", {5, 10}, false);
	s.push_back(0x7F);
	p = load_fts_mem(s.data(), s.size(), &dim, &ch);
	ASSERT_NE(p, nullptr);
	EXPECT_FLOAT_EQ(p[3], 0.5f);
	EXPECT_FLOAT_EQ(p[5], 0.f);
	EXPECT_FLOAT_EQ(p[2], 0.f);
	free(p);

	// A flat picture is zeros, not infinities
	std::vector<uint8> flat = make_fits(2, 1, 16, "DATAMIN = 7 DATAMAX = 7", {7, 9}, false);
	p = load_fts_mem(flat.data(), flat.size(), &dim, &ch);
	ASSERT_NE(p, nullptr);
	EXPECT_EQ(p[1], 0.f);
	free(p);

	struct { const char *what; std::vector<uint8> data; } bad[] = {
		{"no NAXIS1", make_fits(-1, 2, 16, "", {1, 2}, false)},
		{"zero height", make_fits(2, 0, 16, "", {1, 2}, false)},
		{"huge", make_fits(1000000, 1000000, 16, "", {1}, false)},
		{"no END", std::vector<uint8>({'S','I','M','P','L','E',' ',' ','='})},
	};
	for (auto &b : bad)
		EXPECT_EQ(load_fts_mem(b.data.data(), b.data.size(), &dim, &ch), nullptr) << b.what;

	// Through the picture loader
	raster_t r;
	load_image_mem_builtin(&r, f.data(), f.size(), IMAGE_USE_FRGB);
	ASSERT_EQ(r.dim.x, 3);
	EXPECT_FLOAT_EQ(r.f[3].g, 0.5f);
	EXPECT_EQ(r.f[0].a, 1.f);
	free_raster(&r);
}

// FITS files ImageMagick wrote from grey_4x3.pgm (values 0 to 255, the last
// row from 136 to 255) with BZERO and BSCALE in their headers:
//	convert grey_4x3.pgm -depth 8 grey_u8.fits
//	convert grey_4x3.pgm -depth 16 grey_u16.fits
//	convert grey_4x3.pgm -depth 32 grey_u32.fits
//	convert grey_4x3.pgm -define quantum:format=floating-point -depth 64 grey_f64.fits
// Each must read as the picture, the top row on top.
TEST(Fits, ImageMagickFilesReadAsThePicture)
{
	const int grey[12] = {0, 17, 34, 51, 68, 85, 102, 119, 136, 153, 170, 255};
	for (const char *name : {"grey_u8.fits", "grey_u16.fits", "grey_u32.fits", "grey_f64.fits"})
	{
		std::string path = std::string(MIRAVOLANTEX_SOURCE_DIR) + "/tests/support/picture_files/pictures/" + name;
		size_t size = 0;
		uint8 *d = (uint8 *) load_raw_file(path.c_str(), &size);
		ASSERT_NE(d, nullptr) << name;
		xyi_t dim;
		int ch = 1;
		float *p = load_fts_mem(d, size, &dim, &ch);
		free(d);
		ASSERT_NE(p, nullptr) << name;
		ASSERT_EQ(dim.x, 4) << name;
		ASSERT_EQ(dim.y, 3) << name;
		for (int i = 0; i < 12; i++)
			EXPECT_NEAR(p[i], grey[i] / 255., 2e-6) << name << " pixel " << i;
		free(p);
	}
}

// Header cases of the standard's sample kinds: the scaling of each, the data
// start at the block after END even when the first sample byte is a space, and
// kinds that aren't FITS refused by name
TEST(Fits, SampleKindsAndScaling)
{
	struct { const char *name; int bitpix; const char *cards; std::vector<int> stored; float want[2]; } cases[] = {
		{"unsigned 8-bit", 8, "", {51, 255}, {0.2f, 1.f}},
		{"unsigned 16-bit through BZERO, first byte a space", 16, "BZERO   = 32768", {0x2020, 32767}, {(32768 + 0x2020) / 65535.f, 1.f}},
		{"signed 16-bit", 16, "", {-32767, 32767}, {-1.f, 1.f}},
		{"BSCALE", 16, "BSCALE  = 0.5 DATAMIN = 0 DATAMAX = 100", {100, 200}, {0.5f, 1.f}},
		{"floats", -32, "", {0x3f000000, 0x3e800000}, {0.5f, 0.25f}},
		{"floats with a range", -32, "DATAMIN = -1 DATAMAX = 1", {0x3f000000, (int) 0xbf800000}, {0.75f, 0.f}},
		{"a narrow range far from 0, which single precision loses", 32, "DATAMIN = 16777216 DATAMAX = 16777217", {16777216, 16777217}, {0.f, 1.f}},
	};
	for (auto &c : cases)
	{
		std::vector<uint8> f = make_fits(2, 1, c.bitpix < 0 ? 32 : c.bitpix, c.cards, c.stored, true);
		std::string hdr(f.begin(), f.begin() + 2880);
		if (c.bitpix < 0)
		{
			size_t at = hdr.find("BITPIX  = 32");
			memcpy(&f[at], "BITPIX  = -32", 13);
		}
		xyi_t dim;
		int ch = 1;
		float *p = load_fts_mem(f.data(), f.size(), &dim, &ch);
		ASSERT_NE(p, nullptr) << c.name;
		EXPECT_NEAR(p[0], c.want[0], 1e-6) << c.name;
		EXPECT_NEAR(p[1], c.want[1], 1e-6) << c.name;
		free(p);
	}

	// A header with no image (NAXIS 0) is refused even when NAXISn cards are there
	std::vector<uint8> none = make_fits(2, 1, 16, "", {1, 2}, true);
	size_t naxis = std::string(none.begin(), none.begin() + 2880).find("NAXIS   =                    2");
	ASSERT_NE(naxis, std::string::npos);
	none[naxis + 29] = '0';
	{
		xyi_t d;
		int c = 1;
		testing::internal::CaptureStderr();
		float *q = load_fts_mem(none.data(), none.size(), &d, &c);
		EXPECT_EQ(testing::internal::GetCapturedStderr(), "FITS file holds no image in its primary header (NAXIS = 0); extensions are not read\n");
		EXPECT_EQ(q, nullptr);
		free(q);
	}

	std::vector<uint8> odd = make_fits(2, 1, 12, "", {}, true);
	odd.resize(2880 + 4, 0);
	xyi_t dim;
	int ch = 1;
	testing::internal::CaptureStderr();
	float *p = load_fts_mem(odd.data(), odd.size(), &dim, &ch);
	EXPECT_EQ(testing::internal::GetCapturedStderr(), "FITS samples of BITPIX 12 are not supported\n");
	EXPECT_EQ(p, nullptr);
}

TEST(Picture, TilesOfUnequalHeightsStayInside)
{
	// Row 0: a 2x3 and a 2x1 tile; row 1: one 3x2 tile
	struct { const char *name; int w, h; } tiles[] = {{"t_0_0.png", 2, 3}, {"t_0_1.png", 2, 1}, {"t_1_0.png", 3, 2}};
	for (auto &t : tiles)
	{
		raster_t r = small_srgb(t.w, t.h);
		ASSERT_NE(save_image(tmp(t.name).c_str(), 92, r), 0);
		free_raster(&r);
	}
	std::string dir = testing::TempDir();
	if (!dir.empty() && dir.back() == '/')
		dir.pop_back();
	raster_t r = load_file_tiles_to_raster(dir.c_str(), "t_%d_%d.png", 0, IMAGE_USE_SRGB);
	EXPECT_EQ(r.dim.x, 4);
	EXPECT_EQ(r.dim.y, 5);
	ASSERT_NE(r.srgb, nullptr);
	raster_t t10 = small_srgb(3, 2);
	EXPECT_EQ(r.srgb[3 * 4 + 1].r, t10.srgb[1].r);
	free_raster(&t10);
	free_raster(&r);
}

TEST(Picture, SixteenBitSrgbFromEveryPlane)
{
	const double half = (1.055 * pow(0.5, 1. / 2.4) - 0.055) * 65535. + 0.5;	// sRGB of linear 0.5
	struct { int mode; uint16 want[4]; int tol; } cases[] = {
		{IMAGE_USE_SRGB, {0x8080, 0, 65535, 65535}, 0},
		{IMAGE_USE_LRGB, {(uint16) half, 0, 65535, 65535}, 0},
		{IMAGE_USE_FRGB, {(uint16) half, 0, 65535, 65535}, 0},	// NaN and over-range clamp
		{IMAGE_USE_SQRGB, {(uint16) half, 0, 65535, 65535}, 200},	// 10-bit square roots
	};
	for (auto &c : cases) {
		raster_t r = make_raster(NULL, xyi(1, 1), xyi(0, 0), c.mode);
		if (r.srgb) r.srgb[0] = srgb_t{0x80, 0, 255, 255};
		if (r.l) r.l[0] = lrgb_t{16384, 0, 32768, 32768};
		if (r.f) r.f[0] = frgb_t{0.5f, NAN, 2.f, 1.f};
		if (r.sq) r.sq[0] = frgb_to_sqrgb(frgb_t{0.5f, 0.f, 1.f, 1.f});
		uint16 out[4] = {0};
		convert_image_to_srgb16(r, out, c.mode, 4);
		for (int k = 0; k < 4; k++)
			EXPECT_NEAR(out[k], c.want[k], c.tol) << "mode " << c.mode << " channel " << k;
		uint16 red = 1;
		convert_image_to_srgb16(r, &red, c.mode, 1);	// one channel: red only
		EXPECT_NEAR(red, c.want[0], c.tol) << "mode " << c.mode;
		free_raster(&r);
	}
}

// A file that gives no picture is refused with the reason on the same line
TEST(Picture, APictureThatCantBeOpenedSaysWhy)
{
	std::string text = tmp("words.png"), empty = tmp("empty.png"), cut = tmp("cut.png"), gone = tmp("gone.png");
	FILE *f = fopen(text.c_str(), "wb");
	ASSERT_NE(f, nullptr);
	fputs("these are words, not pixels\n", f);
	fclose(f);
	fclose(fopen(empty.c_str(), "wb"));
	// a PNG whose header is whole but whose data stops early
	raster_t r = small_srgb(6, 4);
	ASSERT_NE(save_image(cut.c_str(), 92, r), 0);
	free_raster(&r);
	ASSERT_EQ(truncate(cut.c_str(), 40), 0);
	unlink(gone.c_str());

	struct { std::string path; const char *why; } cases[] = {
		{text, "it is not a picture in a format this program reads"},
		{empty, "the file is empty"},
		{cut, ""},	// stb_image's own reason, whatever its words
		{gone, "the file could not be read"},
	};
	for (auto &c : cases)
	{
		testing::internal::CaptureStderr();
		raster_t got = load_image_lib(NULL, c.path.c_str(), IMAGE_USE_SRGB);
		std::string err = testing::internal::GetCapturedStderr();
		EXPECT_EQ(got.srgb, nullptr) << c.path;
		free_raster(&got);
		std::string head = "Could not open image " + c.path + ": ";
		size_t at = err.find(head);
		ASSERT_NE(at, std::string::npos) << err;
		std::string why = err.substr(at + head.size(), err.find('\n', at) - at - head.size());
		EXPECT_FALSE(why.empty()) << c.path << ": a reason is given";
		EXPECT_EQ(why.rfind(c.why, 0), 0u) << c.path << ": " << why;
	}
}
