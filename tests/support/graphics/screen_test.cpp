#include <gtest/gtest.h>
#include <cstdlib>
#include <cstring>
#include <vector>
#include "support/graphics/framebuffer.h"
#include "support/graphics/screen.h"
#include "support/graphics/srgb.h"

struct ScreenFixture : ::testing::Test
{
	framebuffer_t *mine = NULL;
	void make(int w, int h)
	{
		mine = fb = init_framebuffer(xyi(w, h), xyi(0, 0), IMAGE_USE_LRGB);
	}
	void TearDown() override
	{
		if (mine)
		{
			free_raster(&mine->r);
			free(mine);
		}
		fb = &fbs;
		screen_simd_disabled = 0;
	}
};

TEST_F(ScreenFixture, BlitOnePixelCases)
{
	struct
	{
		const char *name;
		lrgb_t frame;
		srgb_t image, out_before, want;
	} cases[] = {
		{"transparent keeps the picture", {32768, 32768, 32768, 0}, {12, 34, 56, 78}, {0, 0, 0, 0}, {12, 34, 56, 78}},
		{"opaque red", {32768, 0, 0, 32768}, {12, 34, 56, 78}, {0, 0, 0, 9}, {255, 0, 0, 9}},
		{"above opaque", {0, 32768, 0, 40000}, {12, 34, 56, 78}, {0, 0, 0, 9}, {0, 255, 0, 9}},
		{"half white over black", {32768, 32768, 32768, 16384}, {0, 0, 0, 255}, {1, 1, 1, 5}, {187, 187, 187, 5}},
		{"half black over white", {0, 0, 0, 16384}, {255, 255, 255, 255}, {1, 1, 1, 5}, {187, 187, 187, 5}},
	};
	make(1, 1);
	for (int simd = 0; simd < 2; simd++)
		for (auto &c : cases)
		{
			screen_simd_disabled = !simd;
			fb->r.l[0] = c.frame;
			srgb_t out = c.out_before;
			blit_lrgb_on_srgb(&c.image, &out);
			EXPECT_EQ(memcmp(&out, &c.want, 4), 0) << c.name << ": " << (int) out.r << " " << (int) out.g << " " << (int) out.b << " " << (int) out.a;
		}
}

// The pair path must give the plain path's bytes for every mixture of
// transparent, partly covered and covered pixels, an odd pixel at the end
// included, and leave the picture alone under transparent pixels
TEST_F(ScreenFixture, BlitPairPathGivesThePlainBytes)
{
	const int w = 61, h = 7, n = w * h;
	make(w, h);
	std::vector<srgb_t> image(n), plain(n), simd(n);
	srand(99);
	const uint16 alphas[] = {0, 0, 1, 16384, 32767, 32768, 40000, 0};
	for (int i = 0; i < n; i++)
	{
		fb->r.l[i] = lrgb_t{(uint16) (rand() % 65536), (uint16) (rand() % 32769), (uint16) (rand() % 32769), alphas[rand() % 8]};
		image[i] = srgb_t{(uint8) rand(), (uint8) rand(), (uint8) rand(), (uint8) rand()};
		plain[i] = simd[i] = srgb_t{(uint8) rand(), (uint8) rand(), (uint8) rand(), (uint8) rand()};
	}
	// transparent next to partly covered, both ways round
	fb->r.l[0].a = 0;
	fb->r.l[1].a = 20000;
	fb->r.l[2].a = 20000;
	fb->r.l[3].a = 0;

	screen_simd_disabled = 1;
	blit_lrgb_on_srgb(image.data(), plain.data());
	screen_simd_disabled = 0;
	blit_lrgb_on_srgb(image.data(), simd.data());

	EXPECT_EQ(memcmp(plain.data(), simd.data(), n * 4), 0);
	for (int i = 0; i < n; i++)
	{
		if (fb->r.l[i].a == 0)
		{
			ASSERT_EQ(memcmp(&simd[i], &image[i], 4), 0) << "pixel " << i;
		}
	}
}

// Clear pieces of the layer are passed over: the bytes are those of the same
// layer whose clear pixels hold colour (still transparent), which no piece
// passes over, into another picture and in place, with marks on either side
// of the pieces' edges and a last piece cut short
TEST_F(ScreenFixture, ClearPartsOfTheLayerGiveThePicture)
{
	const int w = 700, h = 3, n = w * h;
	make(w, h);
	const int marks[] = {0, 511, 512, 1023, 1024, 1500, n - 1};
	for (int simd = 0; simd < 2; simd++)
		for (int in_place = 0; in_place < 2; in_place++)
		{
			screen_simd_disabled = !simd;
			std::vector<srgb_t> image(n), skipped(n), whole(n);
			srand(7);
			for (int i = 0; i < n; i++)
			{
				image[i] = srgb_t{(uint8) rand(), (uint8) rand(), (uint8) rand(), (uint8) rand()};
				skipped[i] = whole[i] = in_place ? image[i] : srgb_t{1, 2, 3, 4};
			}
			memset(fb->r.l, 0, (size_t) n * sizeof(lrgb_t));
			for (int i : marks)
				fb->r.l[i] = lrgb_t{30000, 1000, 20000, (uint16) (i % 2 ? 20000 : 32768)};
			blit_lrgb_on_srgb(in_place ? skipped.data() : image.data(), skipped.data());
			for (int i = 0; i < n; i++)
				if (fb->r.l[i].a == 0)
					fb->r.l[i] = lrgb_t{5, 6, 7, 0};
			blit_lrgb_on_srgb(in_place ? whole.data() : image.data(), whole.data());
			EXPECT_EQ(memcmp(skipped.data(), whole.data(), (size_t) n * 4), 0) << "simd " << simd << ", in place " << in_place;
			EXPECT_NE(memcmp(&whole[512], &image[512], 4), 0);	// the marks were blitted
		}
}

TEST(Screen, ChangeOrder)
{
	struct { int order; srgb_t want; } cases[] = {
		{0, {10, 20, 30, 40}},
		{1, {40, 30, 20, 10}},
		{2, {30, 20, 10, 40}},
		{3, {40, 10, 20, 30}},
		{4, {0, 0, 0, 0}},
		{-1, {0, 0, 0, 0}},
	};
	const srgb_t px = {10, 20, 30, 40};
	for (int simd = 0; simd < 2; simd++)
		for (auto &c : cases)
		{
			screen_simd_disabled = !simd;
			srgb_t got = srgb_change_order_pixel(px, c.order);
			EXPECT_EQ(memcmp(&got, &c.want, 4), 0) << "pixel function, order " << c.order;
			// 7 pixels: one block of four, three single ones; out of place and in place
			srgb_t src[7], dst[7], in_place[7];
			for (int i = 0; i < 7; i++)
				src[i] = in_place[i] = px;
			memset(dst, 0xAB, sizeof(dst));
			srgb_change_order(src, dst, 7, c.order);
			srgb_change_order(in_place, in_place, 7, c.order);
			for (int i = 0; i < 7; i++)
			{
				EXPECT_EQ(memcmp(&dst[i], &c.want, 4), 0) << "order " << c.order << " pixel " << i << (simd ? " simd" : " plain");
				EXPECT_EQ(memcmp(&in_place[i], &c.want, 4), 0) << "in place, order " << c.order << " pixel " << i;
			}
		}
	screen_simd_disabled = 0;
}

// A frame drawn in linear light reaches the screen texture in b, g, r, a
// order, and a picture in r, g, b, a order is turned into the same bytes
TEST_F(ScreenFixture, ScreenConversionIntoBothByteOrders)
{
	make(5, 1);
	const lrgb_t frame[5] = {{32768, 0, 0, 32768}, {0, 32768, 0, 32768}, {0, 0, 32768, 32768}, {16384, 0, 32768, 32768}, {0, 0, 0, 32768}};
	memcpy(fb->r.l, frame, sizeof(frame));
	srgb_t tex[5] = {};
	fb->r.srgb = tex;
	convert_linear_rgb_to_srgb(0);
	fb->r.srgb = NULL;
	const uint8 want_bgr[5][3] = {{0, 0, 255}, {0, 255, 0}, {255, 0, 0}, {255, 0, 187}, {0, 0, 0}};
	for (int i = 0; i < 5; i++)
		EXPECT_TRUE(tex[i].r == want_bgr[i][0] && tex[i].g == want_bgr[i][1] && tex[i].b == want_bgr[i][2]) << "pixel " << i;

	// The same frame as an r, g, b, a picture, reordered for the texture, and back
	srgb_t pic[5], reordered[5], back[5];
	for (int i = 0; i < 5; i++)
		pic[i] = srgb_t{want_bgr[i][2], want_bgr[i][1], want_bgr[i][0], 255};
	srgb_change_order(pic, reordered, 5, 2);
	for (int i = 0; i < 5; i++)
		EXPECT_TRUE(reordered[i].r == tex[i].r && reordered[i].g == tex[i].g && reordered[i].b == tex[i].b && reordered[i].a == 255) << "pixel " << i;
	srgb_change_order(reordered, back, 5, 2);
	EXPECT_EQ(memcmp(back, pic, sizeof(pic)), 0);

	// The draw-queue modes render the screen themselves
	fb->use_drawq = 2;
	srgb_t untouched[5];
	memset(untouched, 0x11, sizeof(untouched));
	fb->r.srgb = untouched;
	convert_linear_rgb_to_srgb(1);
	fb->r.srgb = NULL;
	EXPECT_EQ(untouched[2].g, 0x11);
}
