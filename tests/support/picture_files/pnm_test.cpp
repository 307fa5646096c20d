/*
 * Builds small PNM files in memory, decodes them and compares both the samples and the text
 * written to stderr. Two tests call load_pnm_mem directly, which returns four 16-bit values a
 * pixel in a block the caller frees; the other goes through load_image_mem_builtin and checks the
 * planes of a raster. Good files must leave stderr empty, while refused or cut ones must write
 * exactly the expected line.
 */
#include <gtest/gtest.h>
#include <cstring>
#include <string>
#include <vector>
#include "support/picture_files/pnm.h"
#include "support/picture_files/picture.h"
#include "support/graphics/srgb.h"

typedef std::vector<uint8> bytes_t;

// Binary samples go in body, not head: a string made from a literal stops at its first zero byte.
static bytes_t bytes_of(const std::string &head, const bytes_t &body = {})
{
	bytes_t b(head.begin(), head.end());
	b.insert(b.end(), body.begin(), body.end());
	return b;
}

// Every kind reads as the same 3 x 1 picture: 16-bit sRGB values of each
// pixel's red, green and blue
TEST(Pnm, EveryKindReadsItsSamples)
{
	// Samples are scaled to 0..65535 by the maximum value: 8-bit 2 becomes 2 * 257 = 514, and 512
	// of 1023 gives 32799.53, rounded to 32800. A sample above the maximum, the 20 of 15, is held
	// at full white. In bitmaps a 1 is black, so 0xA0 (bits 101) reads black, white, black.
	struct { const char *name; bytes_t file; uint16 want[3][3]; } cases[] = {
		{"16-bit binary grey", bytes_of("P5 3 1 65535\n", {0x12, 0x34, 0xFF, 0xFF, 0x00, 0x01}),
			{{0x1234, 0x1234, 0x1234}, {65535, 65535, 65535}, {1, 1, 1}}},
		{"8-bit binary colour", bytes_of("P6\n# a comment\n3 1\n255\n", {1, 2, 3, 4, 5, 6, 255, 0, 128}),
			{{257, 514, 771}, {1028, 1285, 1542}, {65535, 0, 128 * 257}}},
		{"maximum value 1023 in 16 bits", bytes_of("P5 3 1 1023 ", {0x03, 0xFF, 0x00, 0x00, 0x02, 0x00}),
			{{65535, 65535, 65535}, {0, 0, 0}, {32800, 32800, 32800}}},
		{"ASCII grey", bytes_of("P2 3 1 15\n0 15 20\n"), {{0, 0, 0}, {65535, 65535, 65535}, {65535, 65535, 65535}}},
		{"ASCII colour", bytes_of("P3 3 1 255 255 0 0  0 255 0  0 0 255"),
			{{65535, 0, 0}, {0, 65535, 0}, {0, 0, 65535}}},
		{"bitmap", bytes_of("P4 3 1\n", {0xA0}), {{0, 0, 0}, {65535, 65535, 65535}, {0, 0, 0}}},
		{"ASCII bitmap without spaces", bytes_of("P1 3 1\n101"), {{0, 0, 0}, {65535, 65535, 65535}, {0, 0, 0}}},
	};
	for (auto &c : cases)
	{
		xyi_t dim;
		testing::internal::CaptureStderr();
		uint16 *p = load_pnm_mem(c.file.data(), c.file.size(), &dim);
		EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << c.name;
		ASSERT_NE(p, nullptr) << c.name;
		EXPECT_EQ(dim.x, 3) << c.name;
		EXPECT_EQ(dim.y, 1) << c.name;
		for (int i = 0; i < 3; i++)
		{
			for (int k = 0; k < 3; k++)
				EXPECT_EQ(p[i * 4 + k], c.want[i][k]) << c.name << " pixel " << i << " channel " << k;
			// None of these kinds stores alpha, so the fourth value must be filled in as opaque.
			EXPECT_EQ(p[i * 4 + 3], 65535) << c.name;
		}
		free(p);
	}
}

// Through the picture loader a 16-bit PGM fills every plane from its 16-bit
// values: stb_image handed back 8-bit data for it, read past its end as 16 bits
TEST(Pnm, SixteenBitGreyThroughThePictureLoader)
{
	const int w = 64, h = 3;
	bytes_t body;
	for (int i = 0; i < w * h; i++)
	{
		// High byte first, as PNM stores 16-bit samples: i = 100 gives 33100, written 0x81 0x4C.
		// The largest value, 191 * 331 = 63221, still fits 16 bits.
		body.push_back(i * 331 >> 8 & 0xFF);
		body.push_back(i * 331 & 0xFF);
	}
	bytes_t f = bytes_of("P5\n64 3\n65535\n", body);
	raster_t r;
	load_image_mem_builtin(&r, f.data(), f.size(), IMAGE_USE_SRGB | IMAGE_USE_FRGB);
	ASSERT_EQ(r.dim.x, w);
	ASSERT_EQ(r.dim.y, h);
	ASSERT_NE(r.srgb, nullptr);
	ASSERT_NE(r.f, nullptr);
	lut_t l16 = get_lut_s16lrgb();
	for (int i = 0; i < w * h; i++)
	{
		uint16 v = (uint16) (i * 331);
		// The 8-bit plane keeps the high byte alone, while the float plane must match the table
		// entry of the full 16-bit value, so a lost low byte shows up there.
		EXPECT_EQ(r.srgb[i].r, v >> 8) << i;
		EXPECT_EQ(r.f[i].g, l16.flut[v]) << i;
		EXPECT_EQ(r.f[i].a, 1.f) << i;
	}
	free_raster(&r);
}

// Headers stb_image's parser overflowed on, or that give no picture, are
// refused with the reason; a file cut in its pixels gives the rows it holds
TEST(Pnm, BadHeadersAreRefusedAndShortDataSaid)
{
	struct { const char *name; bytes_t file; const char *message; } bad[] = {
		{"negative width", bytes_of("P6 -5 4 255\n", bytes_t(60, 1)), "PNM header's width is negative\n"},
		{"width past 2^31", bytes_of("P6 99999999999 4 255\n", bytes_t(60, 1)), "PNM header's width is missing or not a number below 2^31\n"},
		{"no maximum value", bytes_of("P5 2 2\n"), "PNM header's maximum value is missing or not a number below 2^31\n"},
		{"zero height", bytes_of("P5 2 0 255\n"), "PNM picture of 2 x 0 pixels has no pixels\n"},
		{"too large", bytes_of("P5 100000 100000 255\n"), "Picture of 100000 x 100000 pixels is too large\n"},
		{"maximum value 0", bytes_of("P5 1 1 0\n", {0}), "PNM maximum value 0 is not between 1 and 65535\n"},
		{"maximum value 70000", bytes_of("P5 1 1 70000\n", {0, 0}), "PNM maximum value 70000 is not between 1 and 65535\n"},
		{"no pixels at all", bytes_of("P6 2 2 255\n"), "PNM picture of 2 x 2 pixels holds no pixel data\n"},
		{"PAM", bytes_of("P7\nWIDTH 1\n"), "PAM pictures (P7) are not read\n"},
	};
	for (auto &b : bad)
	{
		xyi_t dim;
		testing::internal::CaptureStderr();
		uint16 *p = load_pnm_mem(b.file.data(), b.file.size(), &dim);
		EXPECT_EQ(testing::internal::GetCapturedStderr(), b.message) << b.name;
		EXPECT_EQ(p, nullptr) << b.name;
		// A refusal also has to zero the width, not just return NULL.
		EXPECT_EQ(dim.x, 0) << b.name;
		free(p);
	}

	// The header's height is kept, but the lone 30 of the second row is dropped: p[8], that row's
	// first value, stays 0.
	bytes_t cut = bytes_of("P5 2 3 255\n", {10, 20, 30});	// one whole row and half of the next
	xyi_t dim;
	testing::internal::CaptureStderr();
	uint16 *p = load_pnm_mem(cut.data(), cut.size(), &dim);
	EXPECT_EQ(testing::internal::GetCapturedStderr(), "PNM picture ends early: 1 of its 3 rows were read\n");
	ASSERT_NE(p, nullptr);
	EXPECT_EQ(dim.y, 3);
	EXPECT_EQ(p[4], 20 * 257);
	EXPECT_EQ(p[8], 0);
	free(p);
}
