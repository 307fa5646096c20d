/*
 * Checks the sRGB curves, their lookup tables and the routines that turn a linear frame into 8-bit
 * screen pixels. Curve and table tests call the functions directly. Frame tests install their own
 * buffer in the global fb, fill its linear plane, attach an srgb plane as the target and run a
 * conversion. The screen conversions write blue, green, red, so their output is mostly read as
 * bytes. The fixture points fb back at fbs afterwards, since the conversions find their frame
 * through that global.
 */
#include <gtest/gtest.h>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>
#include "support/graphics/framebuffer.h"
#include "support/graphics/raster.h"
#include "support/graphics/srgb.h"
#include "support/graphics/screen.h"

// A frame buffer of its own for the test, restored to fbs afterwards
struct FrameFixture : ::testing::Test
{
	// Kept apart from fb so that TearDown frees the frame the test made and not fbs.
	framebuffer_t *mine = NULL;
	void make(int w, int h, int mode)
	{
		mine = init_framebuffer(xyi(w, h), xyi(0, 0), mode);
		fb = mine;
	}
	// Also called by hand to change frames within a test. It leaves mine pointing at the freed
	// frame, so make has to follow before it runs again. free_raster releases the srgb plane too,
	// so a plane that the test frees itself, or that lives in a vector, must be set to NULL first.
	void TearDown() override
	{
		if (mine)
		{
			free_raster(&mine->r);
			free(mine);
		}
		fb = &fbs;
	}
};

TEST(Srgb, TableEntries)
{
	// Encoded entries count 1/32 of an 8-bit level, so 255 is stored as 8160. Linear 0.5 at index
	// 16384 gives 0.73536 * 8160, about 6001. In the other direction, code 1 is 32768 / 255 /
	// 12.92, which rounds to 10.
	lut_t ls = get_lut_lsrgb(), sl = get_lut_slrgb(), fl = get_lut_lsrgb_fl();
	EXPECT_EQ(ls.lutsize, 65536);
	EXPECT_EQ(ls.lut[16384], 6001);
	EXPECT_EQ(ls.lut[0], 0);
	for (int i = 32768; i < 65536; i++)
		ASSERT_EQ(ls.lut[i], 8160) << i;
	EXPECT_EQ(sl.lut[255], 32768);
	EXPECT_EQ(sl.lut[1], 10);
	EXPECT_EQ(sl.lut[0], 0);
	EXPECT_FLOAT_EQ(sl.flut[255], 1.f);
	EXPECT_EQ(fl.lut[lsrgb_fl_index(0.f)], 0);
	// The float-indexed table covers 0.0 to 1.0 with indices 4096 to 14400; the entries just
	// outside that span hold 0.
	EXPECT_EQ(lsrgb_fl_index(0.f), 4096);
	EXPECT_EQ(lsrgb_fl_index(1.f), 14400);
	EXPECT_EQ(fl.lut[14400], 8160);
	EXPECT_EQ(fl.lut[4095], 0);
	EXPECT_EQ(fl.lut[14401], 0);
	EXPECT_FLOAT_EQ(get_lut_s16lrgb().flut[65535], 1.f);
	EXPECT_FLOAT_EQ(s16lrgb(0), 0.f);
	EXPECT_NEAR(s16lrgb(32768), slrgb(32768 / 65535.), 1e-6);

	// Tables are the same block for every requester and every thread
	std::vector<std::thread> threads;
	const int32 *seen[4];
	// Each thread writes its own slot, so no lock is needed, and t is captured by value because
	// the loop goes on changing it. The slots are read only after the joins.
	for (int t = 0; t < 4; t++)
		threads.emplace_back([&seen, t] { seen[t] = get_lut_lsrgb().lut; });
	for (auto &t : threads)
		t.join();
	for (int t = 0; t < 4; t++)
		EXPECT_EQ(seen[t], ls.lut);
}

TEST(Srgb, CurvesAndRoundTripsOfAll256Values)
{
	// The encoding tables carry five fraction bits, so adding 16 and shifting right by 5 rounds to
	// the nearest level. Each path has to bring every one of the 256 codes back unchanged.
	lut_t sl = get_lut_slrgb(), ls = get_lut_lsrgb(), fl = get_lut_lsrgb_fl();
	for (int s = 0; s < 256; s++)
	{
		EXPECT_NEAR(lsrgb(slrgb(s / 255.)), s / 255., 1e-12) << s;
		EXPECT_NEAR(s8lrgb(s), slrgb(s / 255.), 1e-12) << s;
		// integer table, then the 16-bit encoding table
		EXPECT_EQ((ls.lut[sl.lut[s]] + 16) >> 5, s) << "integer path, " << s;
		// float table, then the float-indexed table
		EXPECT_EQ((lsrgb_fl(fl.lut, sl.flut[s]) + 16) >> 5, s) << "float-indexed path, " << s;
		// float table, then the fast curve
		frgb_t f = srgb_to_frgb(srgb_t{(uint8) s, 0, 0, 255});
		EXPECT_EQ(frgb_to_srgb(f).r, s) << "fast curve, " << s;
		// and through the four-float pixel access
		raster_t r = make_raster(NULL, xyi(1, 1), xyi(0, 0), IMAGE_USE_SRGB);
		r.srgb[0] = srgb_t{(uint8) s, (uint8) (255 - s), (uint8) s, (uint8) s};
		__m128 v = _mm_get_raster_pixel_srgb_to_ps(&r, 0);
		// Cleared so that the values checked next can only come from the store below.
		r.srgb[0] = srgb_t{};
		_mm_set_raster_pixel_ps_to_srgb(&r, 0, v);
		EXPECT_EQ(r.srgb[0].r, s) << "four-float path, " << s;
		EXPECT_EQ(r.srgb[0].g, 255 - s) << "four-float path, " << s;
		EXPECT_EQ(r.srgb[0].a, s) << "four-float path, " << s;
		free_raster(&r);
	}
	// At their break points both curves still use the straight segment, and the match must be
	// exact.
	EXPECT_EQ(lsrgb(0.0031308), 12.92 * 0.0031308);
	EXPECT_EQ(slrgb(0.04045), 0.07739938080495357 * 0.04045);

	// Colour is clamped to 0..1 while alpha passes through untouched.
	frgb_t c = lsrgb_fast_frgb(frgb_t{0.5f, 2.f, -1.f, 0.3f});
	EXPECT_NEAR(c.r, lsrgb(0.5), 2e-5);
	EXPECT_NEAR(c.g, 1.f, 2e-5);
	EXPECT_EQ(c.b, 0.f);
	EXPECT_EQ(c.a, 0.3f);
}

TEST(Srgb, FourFloatAccessPerMode)
{
	raster_t r = make_raster_empty();
	r.dim = xyi(1, 1);
	r.f = (frgb_t *) calloc(1, sizeof(frgb_t));
	r.l = (lrgb_t *) calloc(1, sizeof(lrgb_t));
	r.sq = (uint32 *) calloc(1, sizeof(uint32));
	float out[4];

	// The float plane keeps values outside 0..1 as they are. The lrgb store further down clamps
	// them and rounds to multiples of 1 / 32768; 1 / 65536 lies halfway and goes to the even 0.
	_mm_set_raster_pixel_ps_to_frgb(&r, 0, _mm_setr_ps(1.5f, -1.f, 0.25f, 1.f));
	_mm_storeu_ps(out, _mm_get_raster_pixel_frgb_to_ps(&r, 0));
	EXPECT_TRUE(out[0] == 1.5f && out[1] == -1.f && out[2] == 0.25f && out[3] == 1.f);

	_mm_set_raster_pixel_ps_to_lrgb(&r, 0, _mm_setr_ps(1.5f, -1.f, 0.25f, 1.f / 65536.f));
	EXPECT_TRUE(r.l[0].r == 32768 && r.l[0].g == 0 && r.l[0].b == 8192 && r.l[0].a == 0);
	_mm_storeu_ps(out, _mm_get_raster_pixel_lrgb_to_ps(&r, 0));
	EXPECT_TRUE(out[0] == 1.f && out[1] == 0.f && out[2] == 0.25f);

	_mm_set_raster_pixel_ps_to_sqrgb(&r, 0, _mm_setr_ps(1.f, 0.25f, 1e-39f, 1.f));
	EXPECT_EQ(r.sq[0], 1023u | 2046u << 10);	// a denormal gives 0
	_mm_storeu_ps(out, _mm_get_raster_pixel_sqrgb_to_ps(&r, 0));
	EXPECT_NEAR(out[0], 1.f, 1e-6);
	EXPECT_NEAR(out[1], 0.25f, 1e-6);
	EXPECT_EQ(out[2], 0.f);
	EXPECT_EQ(out[3], 1.f);
	free_raster(&r);
}

typedef FrameFixture SrgbFrame;

TEST_F(SrgbFrame, UnditheredLrgbFrameInScreenOrder)
{
	make(4, 1, IMAGE_USE_LRGB);
	// The frame was made with its linear plane only, so the test supplies the target. TearDown
	// releases it.
	fb->r.srgb = (srgb_t *) calloc(4, sizeof(srgb_t));
	fb->r.srgb[0].a = 77;
	fb->r.l[0] = lrgb_t{16384, 32768, 0, 0};
	fb->r.l[1] = lrgb_t{65535, 40000, 1, 0};	// above 1 clamps through the table
	convert_lrgb_to_srgb(0);
	// Read as bytes because the screen order puts blue in the field named r. Undithered output
	// drops the fraction, so 6001 >> 5 gives 187 where rounding would give 188.
	uint8 *b = (uint8 *) fb->r.srgb;
	EXPECT_EQ(b[0], 0);	// blue
	EXPECT_EQ(b[1], 255);	// green
	EXPECT_EQ(b[2], 187);	// red: 6001 >> 5
	EXPECT_EQ(b[3], 77);	// not written
	EXPECT_EQ(b[4 + 2], 255);
	EXPECT_EQ(b[4 + 1], 255);
}

// Dithered conversion against the exact curve. Each row is one flat colour,
// so the row's mean shows the level the eye sees: within one level of the
// curve. Single pixels carry the noise (half a level of deviation), bounded by
// what the dither table holds, and near-black pixels get none.
TEST_F(SrgbFrame, DitheredConversionWithinOneLevelOfTheCurve)
{
	const int w = 509, h = 48;
	for (int use_f = 0; use_f < 2; use_f++)
	{
		// Frees the frame of the previous pass; on the first pass mine is NULL and nothing is
		// freed.
		TearDown();
		make(w, h, use_f ? IMAGE_USE_FRGB : IMAGE_USE_LRGB);
		fb->r.use_frgb = use_f;
		fb->r.srgb = (srgb_t *) calloc((size_t) w * h, sizeof(srgb_t));
		for (int y = 0; y < h; y++)
			for (int x = 0; x < w; x++)
			{
				// rows 0 and 1 are near black (sum 9, and below sRGB code 1)
				int v = (y * y * 14) % 32769, u = (y * 683) % 32769, q = 32768 - v;
				// Row 0 holds 3 and row 1 holds 2 in each channel. Even 3 / 32768 encodes to only
				// about 0.3 of a level.
				if (y < 2)
					v = u = q = 3 - y;
				if (use_f)
					fb->r.f[y * w + x] = frgb_t{v / 32768.f, u / 32768.f, q / 32768.f, 1.f};
				else
					fb->r.l[y * w + x] = lrgb_t{(uint16) v, (uint16) u, (uint16) q, 32768};
			}
		convert_linear_rgb_to_srgb(1);

		int moved = 0;
		for (int y = 0; y < h; y++)
		{
			frgb_t lin = use_f ? fb->r.f[y * w] : lrgb_to_frgb(fb->r.l[y * w]);
			// Listed blue, green, red to match the byte order of got.
			double want[3] = {lsrgb(lin.b) * 255., lsrgb(lin.g) * 255., lsrgb(lin.r) * 255.};
			double mean[3] = {0, 0, 0};
			for (int x = 0; x < w; x++)
			{
				uint8 *got = (uint8 *) &fb->r.srgb[y * w + x];
				for (int ch = 0; ch < 3; ch++)
				{
					mean[ch] += got[ch] / (double) w;
					ASSERT_LE(fabs(got[ch] - want[ch]), 6.) << (use_f ? "frgb" : "lrgb") << " row " << y << " x " << x;
				}
				// Field r is byte 0, so this counts neighbours that differ in blue. At least a
				// tenth of the pixels must do so.
				if (x > 0 && got[0] != fb->r.srgb[y * w + x - 1].r)
					moved++;	// a flat row varies only by the dither
				if (y < 2)
				{
					ASSERT_EQ(got[0] | got[1] | got[2], 0) << (use_f ? "frgb" : "lrgb") << " near black, x " << x;
				}
				if (use_f)
				{
					ASSERT_EQ(got[3], 0);
				}
			}
			for (int ch = 0; ch < 3; ch++)
				EXPECT_LE(fabs(mean[ch] - want[ch]), 1.) << (use_f ? "frgb" : "lrgb") << " row " << y << " channel " << ch;
		}
		EXPECT_GT(moved, w * h / 10) << "the dither should show";
		free(fb->r.srgb);
		fb->r.srgb = NULL;
	}
}

TEST_F(SrgbFrame, BlackStaysBlackAndFramesDifferByDither)
{
	const int w = 64, h = 64;
	make(w, h, IMAGE_USE_LRGB);
	fb->r.srgb = (srgb_t *) calloc(w * h, sizeof(srgb_t));
	// The new frame is zero-filled, so the input is black and dithering must not lift it.
	convert_lrgb_to_srgb(1);
	for (int i = 0; i < w * h; i++)
		ASSERT_EQ(fb->r.srgb[i].r | fb->r.srgb[i].g | fb->r.srgb[i].b, 0) << i;

	for (int i = 0; i < w * h; i++)
		fb->r.l[i] = lrgb_t{3000, 3000, 3000, 32768};
	std::vector<srgb_t> first(w * h);
	convert_lrgb_to_srgb(1);
	memcpy(first.data(), fb->r.srgb, w * h * 4);
	// The frame has not changed, so a difference can only come from noise that varies between
	// calls.
	convert_lrgb_to_srgb(1);
	EXPECT_NE(memcmp(first.data(), fb->r.srgb, w * h * 4), 0);
	free(fb->r.srgb);
	fb->r.srgb = NULL;
}

// A texture whose rows are longer than the frame: each row lands at its
// pitch and the padding between rows is left alone
TEST_F(SrgbFrame, TexturePitchIsFollowedRowByRow)
{
	// A row is 20 bytes of pixels plus 12 of padding, 32 in all. The pitch counts bytes, not
	// pixels.
	const int w = 5, h = 3, pitch = 4 * w + 12;
	for (int use_f = 0; use_f < 2; use_f++)
	{
		TearDown();
		make(w, h, use_f ? IMAGE_USE_FRGB : IMAGE_USE_LRGB);
		fb->r.use_frgb = use_f;
		std::vector<uint8> tex(pitch * h, 0xEE);
		fb->r.srgb = (srgb_t *) tex.data();
		fb->srgb_pitch = pitch;
		for (int i = 0; i < w * h; i++)
		{
			// Blue steps through 0, 0.5 and 1 from row to row, so a row written in the wrong place
			// shows in its blue byte.
			if (use_f)
				fb->r.f[i] = frgb_t{1.f, 0.f, (float) (i / w) / 2.f, 1.f};
			else
				fb->r.l[i] = lrgb_t{32768, 0, (uint16) (i / w * 16384), 32768};
		}
		convert_linear_rgb_to_srgb(0);
		const uint8 blue_of_row[3] = {0, 187, 255};
		for (int y = 0; y < h; y++)
		{
			for (int x = 0; x < w; x++)
			{
				uint8 *p = &tex[y * pitch + x * 4];
				EXPECT_EQ(p[2], 255) << "row " << y << " x " << x;
				EXPECT_EQ(p[1], 0) << "row " << y << " x " << x;
				// use_f doubles as the tolerance: exact for the integer frame, one level for the
				// float frame.
				EXPECT_NEAR(p[0], blue_of_row[y], use_f) << "row " << y << " x " << x;
			}
			for (int k = 4 * w; k < pitch; k++)
				EXPECT_EQ(tex[y * pitch + k], 0xEE) << "padding of row " << y;
		}
		fb->r.srgb = NULL;
	}
}

TEST_F(SrgbFrame, PlaneConversions)
{
	make(4, 1, IMAGE_USE_FRGB);
	fb->r.use_frgb = 1;
	// The upper limit here is the 16-bit range, not 1.0: 2.0 would scale to 65536 and stops at
	// 65535, while 1.999 gives 65503. Negative values and NaN become 0.
	struct { float in; uint16 out; } cases[] = {
		{1.f, 32768}, {0.5f, 16384}, {2.f, 65535}, {-0.25f, 0}, {1.999f, 65503}, {NAN, 0},
	};
	for (auto &c : cases)
	{
		fb->r.f[0] = frgb_t{c.in, c.in, c.in, c.in};
		convert_frgb_to_lrgb();
		// The frame started with a float plane only, so the conversion has to create l itself.
		ASSERT_NE(fb->r.l, nullptr);
		EXPECT_EQ(fb->r.l[0].r, c.out) << c.in;
		EXPECT_EQ(fb->r.l[0].a, c.out) << c.in;
	}
	fb->r.f[1] = frgb_t{0.5f, 0.25f, 1.f, 1.f};
	// The ratio scales alpha as well as colour: green becomes 0.25 * 0.5 * 32768 = 4096, alpha
	// 16384.
	convert_frgb_to_lrgb_ratio(0.5f);
	EXPECT_TRUE(fb->r.l[1].r == 8192 && fb->r.l[1].g == 4096 && fb->r.l[1].b == 16384 && fb->r.l[1].a == 16384);

	fb->r.srgb = (srgb_t *) calloc(4, sizeof(srgb_t));
	// This direction reads the fields as they are named, with no swap of red and blue, and leaves
	// the alpha in l alone.
	fb->r.srgb[2] = srgb_t{255, 1, 0, 9};
	fb->r.l[2].a = 1234;
	convert_srgb_to_lrgb();
	EXPECT_TRUE(fb->r.l[2].r == 32768 && fb->r.l[2].g == 10 && fb->r.l[2].b == 0 && fb->r.l[2].a == 1234);

	// The float frame: clamped, byte 3 cleared
	fb->r.f[3] = frgb_t{5.f, -1.f, 0.5f, 1.f};
	fb->r.srgb[3].a = 200;
	convert_frgb_to_srgb(0);
	EXPECT_EQ(fb->r.srgb[3].r, 187);	// blue channel in byte 0
	EXPECT_EQ(fb->r.srgb[3].g, 0);
	EXPECT_EQ(fb->r.srgb[3].b, 255);
	EXPECT_EQ(fb->r.srgb[3].a, 0);
}

TEST(Srgb, HelperTables)
{
	lut_t d = {}, b = {};
	dither_lut_init(&d);
	EXPECT_EQ(d.lutsize, 16384);
	double sum = 0., sum2 = 0.;
	for (int i = 0; i < d.lutsize; i++)
	{
		sum += d.lut[i];
		// The spread is measured about 8 in units of 1/32 level, so a root mean square of 16 is
		// half an 8-bit level.
		sum2 += (d.lut[i] - 8.) * (d.lut[i] - 8.);
	}
	EXPECT_NEAR(sum / d.lutsize, 8., 0.6);
	EXPECT_NEAR(sqrt(sum2 / d.lutsize), 16., 0.6);
	free(d.lut);

	// A margin of 4 on each side gives 256 + 8 = 264 entries. blut points past the lower margin,
	// so indices -4 to 259 are valid and clamp to 0..255. Freeing needs the start of the block,
	// blut - 4.
	bytecheck_lut_init(&b, 4);
	EXPECT_EQ(b.lutsize, 264);
	struct { int i, v; } cl[] = {{-4, 0}, {-1, 0}, {0, 0}, {100, 100}, {255, 255}, {256, 255}, {259, 255}};
	for (auto &c : cl)
		EXPECT_EQ(b.blut[c.i], c.v) << c.i;
	free(b.blut - 4);
}
