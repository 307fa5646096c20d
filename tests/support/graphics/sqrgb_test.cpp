/*
 * Checks a 32-bit pixel format that stores square roots of linear colour. Expected pixels are
 * packed by a small helper and compared with what the encoder, the decoder, the lookup table and
 * the averaging functions give. Averages are taken over light, not over the stored roots.
 */
#include <gtest/gtest.h>
#include <cmath>
#include "support/graphics/sqrgb.h"

// Red fills bits 0-9, green 10-21 and blue 22-31. Nothing is masked, so the arguments must fit
// their fields.
static uint32 sq(uint32 r, uint32 g, uint32 b) { return r | g << 10 | b << 22; }

TEST(Sqrgb, EncodeDecode)
{
	// Linear 0.25 has root 0.5: 511.5 rounds to 512 in ten bits, while green's scale of 4092 gives
	// exactly 2046.
	struct { const char *name; frgb_t in; uint32 out; } cases[] = {
		{"white", {1.f, 1.f, 1.f, 0.f}, sq(1023, 4092, 1023)},
		{"linear quarter", {0.25f, 0.25f, 0.25f, 1.f}, sq(512, 2046, 512)},
		{"black", {0.f, 0.f, 0.f, 1.f}, 0},
		{"out of range", {2.f, -1.f, NAN, 1.f}, sq(1023, 0, 0)},
		{"denormal", {1e-40f, 1e-40f, 1e-40f, 1.f}, 0},
	};
	for (auto &c : cases)
		EXPECT_EQ(frgb_to_sqrgb(c.in), c.out) << c.name;

	frgb_t w = sqrgb_to_frgb(sq(1023, 4092, 1023));
	EXPECT_NEAR(w.r, 1.f, 1e-6);
	EXPECT_NEAR(w.g, 1.f, 1e-6);
	EXPECT_NEAR(w.b, 1.f, 1e-6);
	EXPECT_EQ(w.a, 1.f);

	// Every 8-bit sRGB value survives the trip through the green field
	lut_t t = get_lut_ssqrgb();
	EXPECT_EQ(t.lut[255], 4092);
	EXPECT_EQ(t.lut[0], 0);
	for (int s = 0; s < 256; s++)
	{
		EXPECT_NEAR(ssqrgb(s / 255.), sqrt(slrgb(s / 255.)), 1e-15) << s;
		frgb_t f = sqrgb_to_frgb(sq(t.lut[s] >> 2, t.lut[s], t.lut[s] >> 2));
		EXPECT_EQ(frgb_to_srgb(f).g, s) << s;
	}
}

TEST(Sqrgb, BoxAverages)
{
	uint32 white = sq(1023, 4092, 1023), c = sq(300, 1000, 20);
	// The sum is divided by four even for one or two pixels, so two whites give 1023 * sqrt(0.5) =
	// 723. Results truncate: half of 1023 is 511 here, not the encoder's 512.
	struct { const char *name; uint32 got, want; } cases[] = {
		{"four equal", average_sqrgb_4(c, c, c, c), c},
		{"four white", average_sqrgb_4(white, white, white, white), white},
		{"two white", average_sqrgb_2(white, white), sq(723, 2893, 723)},
		{"one white", average_sqrgb_1(white), sq(511, 2046, 511)},
		{"one odd fields", average_sqrgb_1(sq(1, 1, 1)), 0},
		{"light, not roots", average_sqrgb_4(white, 0, 0, 0), sq(511, 2046, 511)},
	};
	// Averaging equal pixels is lossless for every field value
	for (uint32 v = 0; v < 1024; v++)
	{
		uint32 p = sq(v, v * 4 < 4093 ? v * 4 : 4092, 1023 - v);
		ASSERT_EQ(average_sqrgb_4(p, p, p, p), p) << v;
	}
	for (auto &k : cases)
		EXPECT_EQ(k.got, k.want) << k.name << ": " << (k.got & 1023) << " " << ((k.got >> 10) & 4095) << " " << (k.got >> 22);
}
