/*
 * Checks the Gaussian against expf, then float image resizing by interpolation and by nearest
 * pixel, on inputs small enough to work out by hand.
 */
#include "app/graphics/resize_float.h"

#include <gtest/gtest.h>
#include <cmath>
#include <vector>

TEST(ResizeFloat, Gaussian)
{
	EXPECT_FLOAT_EQ(gaussianf(0.f), 1.f);
	// From 3.1 on the result is exactly 0; expf(-9.61) is about 0.00007, so this cut stays well
	// within the 0.01 tolerance below.
	EXPECT_EQ(gaussianf(3.1f), 0.f);
	EXPECT_EQ(gaussianf(-5.f), 0.f);
	EXPECT_EQ(gaussianf(NAN), 0.f);
	EXPECT_EQ(gaussianf(-1.f), gaussianf(1.f));
	for (float x = 0.f; x < 3.1f; x += 0.01f)
		ASSERT_NEAR(gaussianf(x), expf(-x * x), 0.01f) << x;
	EXPECT_FLOAT_EQ(gaussianf_(1.f), expf(-1.f));
}

TEST(ResizeFloat, TentAndNearest)
{
	const float row[3] = { 1, 2, 3 };
	float out[6];
	resize_float(row, out, 3, 1, 6, 1);
	// Column j samples position j * (3 - 1) / 6, so column 1 lies a third of the way from 1 to 2,
	// and column 5 stops at 5/3, short of the last sample.
	const float want[6] = { 1, 4.f / 3, 5.f / 3, 2, 7.f / 3, 8.f / 3 };
	for (int j = 0; j < 6; j++)
		EXPECT_NEAR(out[j], want[j], 1e-5) << "column " << j;

	// shrinking keeps a constant constant, from flat and from row images
	std::vector<float> c(9 * 5, 0.7f);
	std::vector<float *> rows(5);
	for (int y = 0; y < 5; y++)
		rows[y] = &c[y * 9];
	float small[4 * 2], small2[4 * 2];
	resize_float(c.data(), small, 9, 5, 4, 2);
	resize_float_2Din(rows.data(), small2, 9, 5, 4, 2);
	for (int i = 0; i < 8; i++)
	{
		EXPECT_NEAR(small[i], 0.7f, 1e-6) << i;
		EXPECT_EQ(small[i], small2[i]) << i;
	}

	const float src[4] = { 1, 2, 3, 4 };	// 2 x 2
	float nn[16];
	resize_float_nearest(src, nn, 2, 2, 4, 4);
	// positions j / 4 + 0.5 -> columns 0, 0, 1, 1
	EXPECT_EQ(nn[0], 1); EXPECT_EQ(nn[1], 1); EXPECT_EQ(nn[2], 2); EXPECT_EQ(nn[3], 2);
	EXPECT_EQ(nn[15], 4);
}
