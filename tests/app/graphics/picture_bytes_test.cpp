// picture_bytes_test.cpp: a picture file read as RGBA or grey bytes: every
// channel kept in place, grey the plain average of red, green and blue, and
// nothing (with a zero size) for a file that isn't a picture.
#include <gtest/gtest.h>
#include "../app_fixture.h"
#include "app/graphics/picture_bytes.h"
#include <stb_image_write.h>
#include <cstdio>
#include <cstdlib>
#include <string>

TEST(PictureBytes, RgbaAndGrey)
{
	TempFolder folder{"picture_bytes_test"};
	// 3 x 2 pixels, each of its own colour and alpha
	const uint8 px[6][4] = {
		{255, 0, 0, 255}, {0, 255, 0, 128}, {0, 0, 255, 0},
		{10, 20, 30, 40}, {200, 201, 203, 255}, {1, 1, 2, 3},
	};
	std::string path = folder.path("p.png");
	ASSERT_NE(stbi_write_png(path.c_str(), 3, 2, 4, px, 3 * 4), 0);

	int w = -1, h = -1;
	uint8 *rgba = load_image_mv(path.c_str(), &w, &h, 0);
	ASSERT_NE(rgba, nullptr);
	EXPECT_EQ(w, 3);
	EXPECT_EQ(h, 2);
	for (int i = 0; i < 6; i++)
		for (int c = 0; c < 4; c++)
			EXPECT_EQ(rgba[i * 4 + c], px[i][c]) << "pixel " << i << " channel " << c;
	free(rgba);

	uint8 *grey = load_image_mv(path.c_str(), &w, &h, 1);
	ASSERT_NE(grey, nullptr);
	EXPECT_EQ(w, 3);
	EXPECT_EQ(h, 2);
	for (int i = 0; i < 6; i++)
		EXPECT_EQ(grey[i], (px[i][0] + px[i][1] + px[i][2]) / 3) << "pixel " << i;
	free(grey);
}

TEST(PictureBytes, NotAPicture)
{
	TempFolder folder{"picture_bytes_test"};
	std::string text = folder.path("not_a_picture.png");
	FILE *f = fopen(text.c_str(), "wb");
	ASSERT_NE(f, nullptr);
	fputs("plain words, no pixels\n", f);
	fclose(f);
	struct { const char *name; std::string path; } cases[] = {
		{"missing file", folder.path("absent.png")},
		{"text file", text},
	};
	for (auto &c : cases)
		for (int grey : {0, 1})
		{
			int w = -1, h = -1;
			EXPECT_EQ(load_image_mv(c.path.c_str(), &w, &h, grey), nullptr) << c.name;
			EXPECT_EQ(w, 0) << c.name;
			EXPECT_EQ(h, 0) << c.name;
		}
}

// Preloaded pictures are the bytes the file gives, handed out once per listed
// path and grey flag; anything else, and a second load, reads the file as it
// is then. A listed file that isn't there gives nothing, as a plain load does.
TEST(PictureBytes, PreloadedPicturesAreTakenOnce)
{
	TempFolder folder{"picture_bytes_test"};
	const uint8 px[2][4] = {{255, 0, 0, 255}, {0, 90, 30, 255}};
	const uint8 other[2][4] = {{1, 2, 3, 255}, {4, 5, 6, 255}};
	std::string a = folder.path("a.png"), b = folder.path("b.png"), gone = folder.path("gone.png");
	ASSERT_NE(stbi_write_png(a.c_str(), 2, 1, 4, px, 2 * 4), 0);
	ASSERT_NE(stbi_write_png(b.c_str(), 2, 1, 4, px, 2 * 4), 0);
	const picture_request_t list[] = {{a.c_str(), 1}, {b.c_str(), 0}, {gone.c_str(), 0}};
	picture_preload_start(list, 3);

	// a, once taken, is read again from the file, which then holds other pixels
	struct { const char *name; const std::string *path; int grey; uint8 first; int rewrite_after; } cases[] = {
		{"listed grey", &a, 1, (255 + 0 + 0) / 3, 1},
		{"listed grey again: the file now", &a, 1, (1 + 2 + 3) / 3, 0},
		{"listed path, other flag: the file now", &a, 0, 1, 0},
		{"listed rgba", &b, 0, 255, 0},
	};
	for (auto &c : cases)
	{
		int w = -1, h = -1;
		uint8 *p = load_image_mv(c.path->c_str(), &w, &h, c.grey);
		ASSERT_NE(p, nullptr) << c.name;
		EXPECT_EQ(w, 2) << c.name;
		EXPECT_EQ(h, 1) << c.name;
		EXPECT_EQ(p[0], c.first) << c.name;
		free(p);
		if (c.rewrite_after)
		{
			ASSERT_NE(stbi_write_png(a.c_str(), 2, 1, 4, other, 2 * 4), 0);
		}
	}
	int w = -1, h = -1;
	EXPECT_EQ(load_image_mv(gone.c_str(), &w, &h, 0), nullptr);
	EXPECT_EQ(w, 0);
	EXPECT_EQ(h, 0);
	picture_preload_finish();

	// after the finish nothing is held back: a new list can start, and what
	// it decoded but nobody took is freed by its finish (LeakSanitizer sees it)
	picture_preload_start(list, 2);
	picture_preload_finish();
	uint8 *p = load_image_mv(b.c_str(), &w, &h, 0);
	ASSERT_NE(p, nullptr);
	EXPECT_EQ(p[0], 255);
	free(p);
}
