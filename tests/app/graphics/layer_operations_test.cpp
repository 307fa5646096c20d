// Whole-layer operations: per-pixel results, normalisations that must not make NaN,
// bars, fills, rotations, flips and layer moves.
#include <gtest/gtest.h>
#include "../app_fixture.h"
#include "layer_doc.h"
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>
#include <unistd.h>
#include "app/graphics/layer_operations.h"
#include "app/graphics/gamma_jobs.h"
#include "app/graphics/compositing.h"
#include "app/graphics/image_state.h"
#include "app/io/archive.h"
#include "app/io/base85.h"
#include "app/io/command_reader.h"
#include "app/io/history.h"
#include "app/io/layer_commands.h"
#include "app/io/units.h"
#include "app/sound/sound_state.h"
#include "app/graphics/image_flags.h"
#include "app/sound/sound_flags.h"
#include "support/general/hashing.h"
#include "support/memory/alloc.h"

namespace {

bool all_finite(const std::vector<float> &v)
{
	for (float x : v)
		if (!std::isfinite(x))
			return false;
	return true;
}

TEST(LayerOperations, PerPixel)
{
	const float NaN = NAN;
	struct {
		int op;
		float in, out;
	} cases[] = {
		{ OP_INVERT, 0.f, 1.f }, { OP_INVERT, 1.f, 0.f }, { OP_INVERT, 0.25f, 0.25f }, { OP_INVERT, 3.f, 0.f },
		{ OP_INVERT, -2.f, 1.f },
		{ OP_RECIPROCAL, 0.f, 0.f }, { OP_RECIPROCAL, -2.f, 0.f }, { OP_RECIPROCAL, 4.f, 0.25f },
		{ OP_RECIPROCAL, -0.f, 0.f },
		{ OP_SQRT, 4.f, 2.f }, { OP_SQRT, 0.f, 0.f }, { OP_SQRT, -1.f, NaN }, { OP_SQRT, 1e-39f, 0.f },
		{ OP_SQRT, 2.f, 1.41421356f },
		{ OP_SQUARE, -3.f, 9.f }, { OP_SQUARE, 0.5f, 0.25f }, { OP_SQUARE, 0.f, 0.f },
	};
	Doc doc(3, 2);
	for (auto &c : cases)
	{
		std::fill(doc.p(), doc.p() + doc.n(), c.in);
		EXPECT_EQ(layer_operation(&doc.s, c.op), 1);
		for (float v : doc.pixels())
		{
			if (std::isnan(c.out))
				EXPECT_TRUE(std::isnan(v)) << layer_operation_name[c.op] << " of " << c.in << " gave " << v;
			else
				EXPECT_NEAR(v, c.out, 2e-7f * fabsf(c.out)) << layer_operation_name[c.op] << " of " << c.in;
		}
	}
}

// Invert runs four pixels at a time: every pixel, whatever its place among
// the four and whatever its value, must come out as the one-pixel formula
// gives it, to the bit
TEST(LayerOperations, InvertIsTheOnePixelFormulaToTheBit)
{
	const float specials[] = { NAN, -NAN, INFINITY, -INFINITY, 0.f, -0.f, 1.f, 1.0000001f, 0.99999994f,
		1e-45f, -1e-45f, 1.17549435e-38f, 0.5f, 2.f, -0.25f };
	Doc doc(37, 3);	// 111 pixels: four at a time, then three alone
	uint32_t seed = 1;
	for (size_t i = 0; i < doc.n(); i++)
	{
		seed = seed * 1664525u + 1013904223u;
		doc.p()[i] = i % 3 == 0 ? specials[(i / 3) % (sizeof specials / sizeof specials[0])] :
			(float) (seed >> 8) / 12582912.f - 0.1f;
	}
	std::vector<float> want = doc.pixels();
	for (float &x : want)
	{
		float v = 1.f - sqrtf(std::clamp(x, 0.f, 1.f));
		x = v * v;
	}
	ASSERT_EQ(layer_operation(&doc.s, OP_INVERT), 1);
	EXPECT_TRUE(same_bits(doc.pixels(), want));
}

// No positive pixel, or pixels summing to 0: the layer stays as it was, never NaN
TEST(LayerOperations, NormalisingNothingLeavesTheLayer)
{
	struct {
		const char *name;
		std::vector<float> in;
	} layers[] = {
		{ "all zero", { 0, 0, 0, 0, 0, 0 } },
		{ "negative only", { -1, -2, 0, -3, -0.5f, 0 } },
		{ "summing to zero", { 1, -1, 2, -2, 0, 0 } },
	};
	for (auto &l : layers)
		for (int op : { OP_NORMALISATION, OP_SET_SUM, OP_HNORM, OP_VNORM, OP_HCURVES, OP_VCURVES, OP_FILL_LEFT, OP_FILL_BOTTOM })
		{
			Doc doc(3, 2);
			doc.set(l.in);
			layer_operation(&doc.s, op);
			EXPECT_TRUE(all_finite(doc.pixels())) << layer_operation_name[op] << " of a layer " << l.name;
			if ((op == OP_NORMALISATION && l.name[0] != 's') || (op == OP_SET_SUM && l.name[0] != 'n'))
			{
				EXPECT_TRUE(same_bits(doc.pixels(), l.in)) << layer_operation_name[op] << " of a layer " << l.name;
			}
		}

	// and a layer with something in it is normalised
	Doc doc(3, 2);
	doc.set({ 1, 4, 0, 2, -1, 3 });
	layer_operation(&doc.s, OP_NORMALISATION);
	EXPECT_EQ(doc.pixels(), (std::vector<float>{ 0.25f, 1, 0, 0.5f, -0.25f, 0.75f }));
	doc.set({ 1, 4, 0, 2, -1, 2 });
	layer_operation(&doc.s, OP_SET_SUM);
	EXPECT_EQ(doc.pixels(), (std::vector<float>{ 0.125f, 0.5f, 0, 0.25f, -0.125f, 0.25f }));
}

TEST(LayerOperations, RowAndColumnNormalisation)
{
	Doc doc(4, 3, "1");
	doc.set({ 1, 1, 1, 1,	0, 0, 0, 0,	2, 0, 0, 0 });
	layer_operation(&doc.s, OP_HNORM);
	EXPECT_EQ(doc.pixels(), (std::vector<float>{ 1, 1, 1, 1, 0, 0, 0, 0, 4, 0, 0, 0 }));

	// on a linear scale every row weighs 1: each column ends with the largest column sum
	doc.set({ 1, 0, 2, 0,	1, 0, 0, 0,	2, 0, 1, 0 });
	layer_operation(&doc.s, OP_VNORM);
	EXPECT_EQ(doc.pixels(), (std::vector<float>{ 1, 0, 8.f / 3, 0, 1, 0, 0, 0, 2, 0, 4.f / 3, 0 }));

	doc.set({ 1, 2, 3, 6,	0, 0, 0, 0,	-1, 1, -1, 1 });
	layer_operation(&doc.s, OP_HAVERAGE);
	EXPECT_EQ(doc.pixels(), (std::vector<float>{ 3, 3, 3, 3, 0, 0, 0, 0, 0, 0, 0, 0 }));
	doc.set({ 3, 0, 1, 0,	0, 0, 1, 0,	3, 3, 1, 0 });
	layer_operation(&doc.s, OP_VAVERAGE);
	EXPECT_EQ(doc.pixels(), (std::vector<float>{ 2, 1, 1, 0, 2, 1, 1, 0, 2, 1, 1, 0 }));
}

TEST(LayerOperations, FrequencyWeights)
{
	// 100 rows over 10 octaves: 11 rows per octave, W(y) = (k / 11 + 1)^0.5 at k rows above the bottom
	Doc doc(2, 111);
	doc.s.fmin = 20.f;
	doc.s.fmax = 20480.f;
	EXPECT_FLOAT_EQ(row_freq_weight(&doc.s, 110), 1.f);
	EXPECT_FLOAT_EQ(row_freq_weight(&doc.s, 0), sqrtf(11.f));
	EXPECT_FLOAT_EQ(height_freq_weight(&doc.s, 33), 2.f);
	doc.s.logbase = 3.f;
	EXPECT_FLOAT_EQ(height_freq_weight(&doc.s, 2), powf(2.f / (110.f / (logf(1024.f) / logf(3.f))) + 1.f, 1.f));
	doc.s.logbase = 1.f;
	EXPECT_FLOAT_EQ(row_freq_weight(&doc.s, 0), 1.f);
	EXPECT_FLOAT_EQ(log_basef(8.f, 2.f), 3.f);
	EXPECT_FLOAT_EQ(log_basef(8.f, 1.f), 8.f);
}

TEST(LayerOperations, Fills)
{
	{
		Doc doc(3, 5);
		doc.fill_pattern();
		layer_operation(&doc.s, OP_FILL_PINK);
		EXPECT_EQ(doc.pixels(), std::vector<float>(15, 1.f));

		// white rises with frequency as W(y), the top row at 1
		layer_operation(&doc.s, OP_FILL_WHITE);
		for (int y = 0; y < 5; y++)
			EXPECT_FLOAT_EQ(doc.d()[y][1], row_freq_weight(&doc.s, y) / row_freq_weight(&doc.s, 0)) << "row " << y;
		// brown falls with frequency: the bottom row is the largest
		layer_operation(&doc.s, OP_FILL_BROWN);
		EXPECT_FLOAT_EQ(doc.d()[4][0], 1.f);
		float bpo = 4.f / 10.f;
		EXPECT_FLOAT_EQ(doc.d()[0][2], powf(4.f / bpo + 1.f, -0.5f));
	}
	{
		Doc doc(3, 5, "1");
		layer_operation(&doc.s, OP_FILL_WHITE);
		EXPECT_EQ(doc.pixels(), std::vector<float>(15, 1.f)) << "white on a linear scale";
		layer_operation(&doc.s, OP_FILL_BROWN);
		EXPECT_EQ(doc.pixels(), std::vector<float>(15, 1.f)) << "brown on a linear scale";
	}
}

// One row, or an empty frequency range, leaves the axis without rows per octave
TEST(LayerOperations, AxisWithoutRowsPerOctave)
{
	struct {
		const char *name;
		int h;
		float fmin, fmax;
	} cases[] = {
		{ "one row", 1, 20.f, 20480.f },
		{ "empty range", 4, 440.f, 440.f },
		{ "one row, empty range", 1, 440.f, 440.f },
	};
	for (auto &c : cases)
		for (int op = 0; op < OP_COUNT; op++)
		{
			Doc doc(5, c.h);
			doc.s.fmin = c.fmin;
			doc.s.fmax = c.fmax;
			doc.fill_pattern();
			for (size_t i = 0; i < doc.n(); i++)
				doc.p()[i] = fabsf(doc.p()[i]) + 0.5f;
			layer_operation(&doc.s, op);
			EXPECT_TRUE(all_finite(doc.pixels())) << layer_operation_name[op] << ", " << c.name;
		}
}

TEST(LayerOperations, Curves)
{
	{
		// rows summing to 10 and 5 on 100 columns: bars of 90 and 45 pixels
		Doc doc(100, 3);
		std::fill(doc.p(), doc.p() + doc.n(), 0.f);
		doc.d()[0][3] = 10.f;
		doc.d()[1][50] = 2.f;
		doc.d()[1][99] = 3.f;
		doc.d()[2][0] = 7.5f;
		layer_operation(&doc.s, OP_HCURVES);
		struct {
			int row, ones;
			float frac;
		} rows[] = { { 0, 90, 0.f }, { 1, 45, 0.f }, { 2, 67, 0.5f } };
		for (auto &r : rows)
			for (int x = 0; x < 100; x++)
			{
				float want = x < r.ones ? 1.f : x == r.ones ? r.frac : 0.f;
				ASSERT_EQ(doc.d()[r.row][x], want) << "row " << r.row << " pixel " << x;
			}
	}
	{
		// columns on a linear scale: bars rising from the bottom
		Doc doc(3, 100, "1");
		std::fill(doc.p(), doc.p() + doc.n(), 0.f);
		doc.d()[7][0] = 10.f;
		doc.d()[99][1] = 5.f;
		doc.d()[0][2] = -3.f;
		layer_operation(&doc.s, OP_VCURVES);
		int ones[] = { 90, 45, 0 };
		for (int x = 0; x < 3; x++)
			for (int y = 0; y < 100; y++)
				ASSERT_EQ(doc.d()[y][x], 99 - y < ones[x] ? 1.f : 0.f) << "column " << x << " row " << y;
	}
	{
		// on a logarithmic scale the bars are tilted by W'(h/2) / W(y)
		Doc doc(2, 41);
		std::fill(doc.p(), doc.p() + doc.n(), 0.f);
		doc.d()[40][0] = 1.f;
		doc.d()[40][1] = 0.5f;
		layer_operation(&doc.s, OP_VCURVES);
		float mid = height_freq_weight(&doc.s, 20);
		EXPECT_FLOAT_EQ(doc.d()[40][0], mid / row_freq_weight(&doc.s, 40));
		EXPECT_FLOAT_EQ(doc.d()[5][0], mid / row_freq_weight(&doc.s, 5));
		EXPECT_EQ(doc.d()[0][0], 0.f);	// 0.9 x 41 = 36.9 rows
		EXPECT_FLOAT_EQ(doc.d()[40 - 36][0], 0.9f * mid / row_freq_weight(&doc.s, 4));
		EXPECT_FLOAT_EQ(doc.d()[40 - 18][1], 0.45f * mid / row_freq_weight(&doc.s, 22));
	}
}

TEST(LayerOperations, FillFromMaxima)
{
	{
		Doc doc(300, 3);
		std::fill(doc.p(), doc.p() + doc.n(), 0.f);
		doc.d()[0][10] = 5.f;	// the layer's largest
		doc.d()[0][20] = 1.f;	// too weak to replace it
		doc.d()[1][10] = 1.f;
		doc.d()[1][200] = 0.9f;	// nearly as strong and further right: chosen
		doc.d()[2][250] = 0.f;	// nothing: the row becomes 0
		layer_operation(&doc.s, OP_FILL_LEFT);
		for (int x = 0; x <= 10; x++)
			ASSERT_EQ(doc.d()[0][x], 5.f) << x;
		EXPECT_EQ(doc.d()[0][11], 0.f);
		EXPECT_EQ(doc.d()[0][20], 1.f);
		float f = std::min(5.f / 0.9f, 10.f);
		for (int x = 0; x <= 200; x++)
			ASSERT_EQ(doc.d()[1][x], 0.9f * f) << x;
		EXPECT_EQ(doc.d()[1][201], 0.f);
		for (int x = 0; x < 300; x++)
			ASSERT_EQ(doc.d()[2][x], 0.f) << x;
	}
	{
		// the same downwards on a linear scale, the scale of a weak column capped at 10
		Doc doc(2, 300, "1");
		std::fill(doc.p(), doc.p() + doc.n(), 0.f);
		doc.d()[100][0] = 4.f;
		doc.d()[10][1] = 0.1f;
		layer_operation(&doc.s, OP_FILL_BOTTOM);
		for (int y = 0; y < 300; y++)
		{
			ASSERT_EQ(doc.d()[y][0], y >= 100 ? 4.f : 0.f) << y;
			ASSERT_EQ(doc.d()[y][1], y >= 10 ? 1.f : 0.f) << y;
		}
	}
}

TEST(LayerOperations, GroupToSemitone)
{
	// one row per semitone from A1 up 4 octaves: every row already sits on a semitone
	float fmin = note_to_freq(21), fmax = note_to_freq(69);
	{
		Doc doc(4, 49);
		doc.s.fmin = fmin;
		doc.s.fmax = fmax;
		doc.fill_pattern();
		std::vector<float> before = doc.pixels();
		layer_operation(&doc.s, OP_GROUP_SEMITONE);
		EXPECT_TRUE(same_bits(doc.pixels(), before));
	}
	{
		// two rows per semitone: every other row moves onto a semitone row, columns keep their sums
		Doc doc(4, 97);
		doc.s.fmin = fmin;
		doc.s.fmax = fmax;
		std::fill(doc.p(), doc.p() + doc.n(), 1.f);
		layer_operation(&doc.s, OP_GROUP_SEMITONE);
		double sum = 0.;
		int empty = 0;
		for (int y = 0; y < 97; y++)
		{
			sum += doc.d()[y][2];
			empty += doc.d()[y][2] == 0.f;
			if (y % 2 == 0)
			{
				EXPECT_GT(doc.d()[y][2], 0.f) << "semitone row " << y;
			}
		}
		EXPECT_EQ(sum, 97.);
		EXPECT_EQ(empty, 48);
	}
}

TEST(LayerOperations, Rotations)
{
	Doc doc(6, 4);
	doc.fill_pattern();
	std::vector<float> before = doc.pixels();
	layer_operation(&doc.s, OP_ROTATE_180);
	EXPECT_EQ(doc.d()[0][0], before[23]);
	EXPECT_EQ(doc.d()[1][2], before[2 * 6 + 3]);
	EXPECT_EQ(doc.img.refresh.load(), 3);
	layer_to_undo(&doc.img);
	layer_operation(&doc.s, OP_ROTATE_180);
	EXPECT_TRUE(same_bits(doc.pixels(), before));

	// a quarter turn: a ramp along time becomes a ramp downwards (clockwise) or upwards
	for (int op : { OP_ROTATE_90, OP_ROTATE_270 })
	{
		Doc sq(40, 40);
		for (int y = 0; y < 40; y++)
			for (int x = 0; x < 40; x++)
				sq.d()[y][x] = (float) x;
		layer_operation(&sq.s, op);
		for (int y = 1; y < 40; y++)
			for (int x = 0; x < 40; x++)
			{
				ASSERT_NEAR(sq.d()[y][x], sq.d()[y][0], 1e-4f) << layer_operation_name[op] << " " << x << "," << y;
				if (op == OP_ROTATE_90)
					ASSERT_GT(sq.d()[y][x], sq.d()[y - 1][x]) << layer_operation_name[op] << " " << x << "," << y;
				else
					ASSERT_LT(sq.d()[y][x], sq.d()[y - 1][x]) << layer_operation_name[op] << " " << x << "," << y;
			}
	}
}

// Only the two low bits of the turns count; no turn at all leaves the layer
// and its refresh request as they were
TEST(LayerOperations, RotateImageCountsQuarterTurns)
{
	struct {
		int turns;
		int op;	// the rotation it is, -1 for none
	} cases[] = {
		{ 0, -1 }, { 4, -1 }, { 1, OP_ROTATE_90 }, { 5, OP_ROTATE_90 }, { 2, OP_ROTATE_180 },
		{ 6, OP_ROTATE_180 }, { 3, OP_ROTATE_270 }, { -1, OP_ROTATE_270 },
	};
	for (auto &c : cases)
	{
		Doc doc(5, 4), want(5, 4);
		doc.fill_pattern();
		want.fill_pattern();
		doc.img.refresh.store(0);
		if (c.op >= 0)
			layer_operation(&want.s, c.op);
		EXPECT_EQ(rotate_image(&doc.img, c.turns), c.op >= 0) << c.turns << " turns";
		EXPECT_TRUE(same_bits(doc.pixels(), want.pixels())) << c.turns << " turns";
		EXPECT_EQ(doc.img.refresh.load(), c.op >= 0 ? 3 : 0) << c.turns << " turns";
	}
}

// Every operation by its name leaves a separator, and its refresh request, alone
TEST(LayerOperations, NamedOperationsLeaveASeparator)
{
	struct {
		const char *name;
		int (*run)(Doc &d);
	} cases[] = {
		{ "flip_image", [](Doc &d) { return flip_image(&d.img); } },
		{ "vflip_image", [](Doc &d) { return vflip_image(&d.img); } },
		{ "invert_image", [](Doc &d) { return invert_image(&d.img); } },
		{ "mask_invert_image", [](Doc &d) { return mask_invert_image(&d.img); } },
		{ "layers_normalisation", [](Doc &d) { return layers_normalisation(&d.img); } },
		{ "layers_set_sum", [](Doc &d) { return layers_set_sum(&d.img); } },
		{ "horz_norm", [](Doc &d) { return horz_norm(&d.img); } },
		{ "vert_norm", [](Doc &d) { return vert_norm(&d.s); } },
		{ "div_invert", [](Doc &d) { return div_invert(&d.img); } },
		{ "square_layer", [](Doc &d) { return square_layer(&d.img); } },
		{ "sqrt_layer", [](Doc &d) { return sqrt_layer(&d.img); } },
		{ "erase_mask", [](Doc &d) { return erase_mask(&d.img); } },
		{ "fill_white", [](Doc &d) { return fill_white(&d.s); } },
		{ "fill_pink", [](Doc &d) { return fill_pink(&d.s); } },
		{ "fill_brown", [](Doc &d) { return fill_brown(&d.s); } },
		{ "horz_average", [](Doc &d) { return horz_average(&d.img); } },
		{ "vert_average", [](Doc &d) { return vert_average(&d.s, &d.img); } },
		{ "horz_curves", [](Doc &d) { return horz_curves(&d.s); } },
		{ "vert_curves", [](Doc &d) { return vert_curves(&d.s); } },
		{ "fill_to_left", [](Doc &d) { return fill_to_left(&d.s); } },
		{ "fill_to_bottom", [](Doc &d) { return fill_to_bottom(&d.s); } },
		{ "group_to_semitone", [](Doc &d) { return group_to_semitone(&d.s); } },
		{ "rotate_image", [](Doc &d) { return rotate_image(&d.img, 1); } },
	};
	for (auto &c : cases)
	{
		Doc doc(4, 3);
		doc.fill_pattern();
		std::vector<float> layer = doc.pixels();
		doc.run("New separator \"S\"");
		ASSERT_EQ(doc.img.layers[doc.img.current].data, nullptr);
		doc.img.refresh.store(0);
		EXPECT_EQ(c.run(doc), 0) << c.name;
		EXPECT_EQ(doc.img.refresh.load(), 0) << c.name;
		doc.run("Selected layer 0");
		EXPECT_TRUE(same_bits(doc.pixels(), layer)) << c.name;
	}
}

TEST(LayerOperations, Flips)
{
	Doc doc(3, 2);
	doc.set({ 1, 2, 3, 4, 5, 6 });
	unsigned char pic[2 * 2 * 4];
	for (int i = 0; i < 16; i++)
		pic[i] = (unsigned char) i;
	doc.img.pic = pic;
	doc.img.pic_w = doc.img.pic_h = 2;
	layer_operation(&doc.s, OP_HFLIP);
	EXPECT_EQ(doc.pixels(), (std::vector<float>{ 3, 2, 1, 6, 5, 4 }));
	EXPECT_EQ(std::vector<int>(pic, pic + 16), (std::vector<int>{ 4, 5, 6, 7, 0, 1, 2, 3, 12, 13, 14, 15, 8, 9, 10, 11 }));
	layer_operation(&doc.s, OP_VFLIP);
	EXPECT_EQ(doc.pixels(), (std::vector<float>{ 6, 5, 4, 3, 2, 1 }));
	EXPECT_EQ(std::vector<int>(pic, pic + 16), (std::vector<int>{ 12, 13, 14, 15, 8, 9, 10, 11, 4, 5, 6, 7, 0, 1, 2, 3 }));
	doc.img.pic = NULL;
}

TEST(LayerOperations, OriginalOfTheLayer)
{
	Doc doc(3, 2);
	doc.run("Original layer image (2 x 3)");
	layer_t *l = &doc.img.layers[doc.img.current];
	ASSERT_NE(l->orig, nullptr);
	for (int i = 0; i < 6; i++)
		l->orig[0][i] = 10.f + i;	// rows {10, 11}, {12, 13}, {14, 15}
	doc.set({ 1, 2, 3, 4, 5, 6 });
	layer_operation(&doc.s, OP_MASK_INVERT);
	EXPECT_EQ(doc.pixels(), (std::vector<float>{ 9, 9, 3, 8, 8, 6 }));
	layer_operation(&doc.s, OP_ERASE);
	EXPECT_EQ(doc.pixels(), (std::vector<float>{ 10, 11, 0, 12, 13, 0 }));
}

}
