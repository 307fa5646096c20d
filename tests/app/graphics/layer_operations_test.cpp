// Whole-layer operations: per-pixel results, normalisations that must not make NaN,
// bars, fills, rotations, flips, layer moves, the lines they record, and each
// operation replayed from the history giving the same composite.
#include <gtest/gtest.h>
#include "../app_fixture.h"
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

// A document of w x h with one layer
struct Doc {
	image_state_t img{};
	sound_state_t s{};
	int redraw = 0;
	char title[2048] = "";

	Doc(int w, int h, const char *scale = "2")
	{
		document_fixture_reset(&img, &s);
		sound_flags.live_on = 0;
		image_flags.view_group_only = 0;
		lossless_mode = 0;
		run("Clear image");
		char line[80];
		snprintf(line, sizeof line, "Dimensions %d px x %d px", w, h);
		run(line);
		snprintf(line, sizeof line, "Frequency scale %s", scale);	// a first "Dimensions" resets it
		run(line);
		run("New layer \"A\"");
	}
	~Doc() { document_fixture_free(&img, &s); }
	void run(const char *line) { run_line(line, &s, title, &redraw, NULL); }
	float **d() { return img.layers[img.current].data; }
	float *p() { return d()[0]; }
	size_t n() { return (size_t) img.w * img.h; }
	void set(std::vector<float> v) { memcpy(p(), v.data(), std::min(v.size(), n()) * sizeof(float)); }
	std::vector<float> pixels() { return std::vector<float>(p(), p() + n()); }
	// a layer of awkward but finite values, some zero, some negative
	void fill_pattern(uint32_t seed = 7)
	{
		for (size_t i = 0; i < n(); i++)
		{
			seed = seed * 1664525u + 1013904223u;
			float v = (float) (seed >> 8) / 16777216.f;
			p()[i] = i % 11 == 0 ? 0.f : i % 13 == 0 ? -v : v * v * 3.f;
		}
	}
};

bool same_bits(const std::vector<float> &a, const std::vector<float> &b)
{
	return a.size() == b.size() && memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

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
		EXPECT_EQ(layer_operation(&doc.s, c.op, 0), 1);
		for (float v : doc.pixels())
		{
			if (std::isnan(c.out))
				EXPECT_TRUE(std::isnan(v)) << layer_operation_name[c.op] << " of " << c.in << " gave " << v;
			else
				EXPECT_NEAR(v, c.out, 2e-7f * fabsf(c.out)) << layer_operation_name[c.op] << " of " << c.in;
		}
	}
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
			layer_operation(&doc.s, op, 0);
			EXPECT_TRUE(all_finite(doc.pixels())) << layer_operation_name[op] << " of a layer " << l.name;
			if ((op == OP_NORMALISATION && l.name[0] != 's') || (op == OP_SET_SUM && l.name[0] != 'n'))
			{
				EXPECT_TRUE(same_bits(doc.pixels(), l.in)) << layer_operation_name[op] << " of a layer " << l.name;
			}
		}

	// and a layer with something in it is normalised
	Doc doc(3, 2);
	doc.set({ 1, 4, 0, 2, -1, 3 });
	layer_operation(&doc.s, OP_NORMALISATION, 0);
	EXPECT_EQ(doc.pixels(), (std::vector<float>{ 0.25f, 1, 0, 0.5f, -0.25f, 0.75f }));
	doc.set({ 1, 4, 0, 2, -1, 2 });
	layer_operation(&doc.s, OP_SET_SUM, 0);
	EXPECT_EQ(doc.pixels(), (std::vector<float>{ 0.125f, 0.5f, 0, 0.25f, -0.125f, 0.25f }));
}

TEST(LayerOperations, RowAndColumnNormalisation)
{
	Doc doc(4, 3, "1");
	doc.set({ 1, 1, 1, 1,	0, 0, 0, 0,	2, 0, 0, 0 });
	layer_operation(&doc.s, OP_HNORM, 0);
	EXPECT_EQ(doc.pixels(), (std::vector<float>{ 1, 1, 1, 1, 0, 0, 0, 0, 4, 0, 0, 0 }));

	// on a linear scale every row weighs 1: each column ends with the largest column sum
	doc.set({ 1, 0, 2, 0,	1, 0, 0, 0,	2, 0, 1, 0 });
	layer_operation(&doc.s, OP_VNORM, 0);
	EXPECT_EQ(doc.pixels(), (std::vector<float>{ 1, 0, 8.f / 3, 0, 1, 0, 0, 0, 2, 0, 4.f / 3, 0 }));

	doc.set({ 1, 2, 3, 6,	0, 0, 0, 0,	-1, 1, -1, 1 });
	layer_operation(&doc.s, OP_HAVERAGE, 0);
	EXPECT_EQ(doc.pixels(), (std::vector<float>{ 3, 3, 3, 3, 0, 0, 0, 0, 0, 0, 0, 0 }));
	doc.set({ 3, 0, 1, 0,	0, 0, 1, 0,	3, 3, 1, 0 });
	layer_operation(&doc.s, OP_VAVERAGE, 0);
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
		layer_operation(&doc.s, OP_FILL_PINK, 0);
		EXPECT_EQ(doc.pixels(), std::vector<float>(15, 1.f));

		// white rises with frequency as W(y), the top row at 1
		layer_operation(&doc.s, OP_FILL_WHITE, 0);
		for (int y = 0; y < 5; y++)
			EXPECT_FLOAT_EQ(doc.d()[y][1], row_freq_weight(&doc.s, y) / row_freq_weight(&doc.s, 0)) << "row " << y;
		// brown falls with frequency: the bottom row is the largest
		layer_operation(&doc.s, OP_FILL_BROWN, 0);
		EXPECT_FLOAT_EQ(doc.d()[4][0], 1.f);
		float bpo = 4.f / 10.f;
		EXPECT_FLOAT_EQ(doc.d()[0][2], powf(4.f / bpo + 1.f, -0.5f));
	}
	{
		Doc doc(3, 5, "1");
		layer_operation(&doc.s, OP_FILL_WHITE, 0);
		EXPECT_EQ(doc.pixels(), std::vector<float>(15, 1.f)) << "white on a linear scale";
		layer_operation(&doc.s, OP_FILL_BROWN, 0);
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
			layer_operation(&doc.s, op, 0);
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
		layer_operation(&doc.s, OP_HCURVES, 0);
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
		layer_operation(&doc.s, OP_VCURVES, 0);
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
		layer_operation(&doc.s, OP_VCURVES, 0);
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
		layer_operation(&doc.s, OP_FILL_LEFT, 0);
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
		layer_operation(&doc.s, OP_FILL_BOTTOM, 0);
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
		layer_operation(&doc.s, OP_GROUP_SEMITONE, 0);
		EXPECT_TRUE(same_bits(doc.pixels(), before));
	}
	{
		// two rows per semitone: every other row moves onto a semitone row, columns keep their sums
		Doc doc(4, 97);
		doc.s.fmin = fmin;
		doc.s.fmax = fmax;
		std::fill(doc.p(), doc.p() + doc.n(), 1.f);
		layer_operation(&doc.s, OP_GROUP_SEMITONE, 0);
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
	layer_operation(&doc.s, OP_ROTATE_180, 0);
	EXPECT_EQ(doc.d()[0][0], before[23]);
	EXPECT_EQ(doc.d()[1][2], before[2 * 6 + 3]);
	EXPECT_EQ(doc.img.refresh.load(), 3);
	layer_to_undo(&doc.img);
	layer_operation(&doc.s, OP_ROTATE_180, 0);
	EXPECT_TRUE(same_bits(doc.pixels(), before));

	// a quarter turn: a ramp along time becomes a ramp downwards (clockwise) or upwards
	for (int op : { OP_ROTATE_90, OP_ROTATE_270 })
	{
		Doc sq(40, 40);
		for (int y = 0; y < 40; y++)
			for (int x = 0; x < 40; x++)
				sq.d()[y][x] = (float) x;
		layer_operation(&sq.s, op, 0);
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

TEST(LayerOperations, Flips)
{
	Doc doc(3, 2);
	doc.set({ 1, 2, 3, 4, 5, 6 });
	unsigned char pic[2 * 2 * 4];
	for (int i = 0; i < 16; i++)
		pic[i] = (unsigned char) i;
	doc.img.pic = pic;
	doc.img.pic_w = doc.img.pic_h = 2;
	layer_operation(&doc.s, OP_HFLIP, 0);
	EXPECT_EQ(doc.pixels(), (std::vector<float>{ 3, 2, 1, 6, 5, 4 }));
	EXPECT_EQ(std::vector<int>(pic, pic + 16), (std::vector<int>{ 4, 5, 6, 7, 0, 1, 2, 3, 12, 13, 14, 15, 8, 9, 10, 11 }));
	layer_operation(&doc.s, OP_VFLIP, 0);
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
	layer_operation(&doc.s, OP_MASK_INVERT, 0);
	EXPECT_EQ(doc.pixels(), (std::vector<float>{ 9, 9, 3, 8, 8, 6 }));
	layer_operation(&doc.s, OP_ERASE, 0);
	EXPECT_EQ(doc.pixels(), (std::vector<float>{ 10, 11, 0, 12, 13, 0 }));
}

// The history around each test, in a folder of its own
struct Recorded : ::testing::Test {
	TempFolder folder{"layer_ops_test"};
	HistoryIn history{folder};
	void close_history() { HistoryIn::close_history(); }
	void restart_history()
	{
		close_history();
		unlink(history_path);
		reset_history_time();
	}
	std::string path(const char *name) { return folder.path(name); }
	// the command lines of the history, without the time stamps and the header
	std::string history_lines()
	{
		if (cmd_out_file)
			fflush(cmd_out_file);
		std::string out;
		FILE *f = fopen(history_path, "rb");
		if (f == NULL)
			return out;
		char line[4096];
		while (fgets(line, sizeof line, f))
			if (strncmp(line, "Time", 4) != 0 && strncmp(line, "Miravolantex", 12) != 0 && line[0] != '\n')
				out += line;
		fclose(f);
		return out;
	}
};

TEST_F(Recorded, MenuEntriesRecordTheirLine)
{
	Doc doc(4, 3);
	doc.fill_pattern();
	struct {
		void (*run)(Doc &);
		const char *line;	// NULL: records nothing
	} cases[] = {
		{ [](Doc &d) { flip_image(&d.img); }, "Operation horizontal flip" },
		{ [](Doc &d) { vert_average(&d.s, &d.img); }, "Operation vertical average" },
		{ [](Doc &d) { fill_brown(&d.s); }, "Operation fill brown" },
		{ [](Doc &d) { rotate_image(&d.img, 3); }, "Operation rotation by 270" },
		{ [](Doc &d) { rotate_image(&d.img, 6); }, "Operation rotation by 180" },
		{ [](Doc &d) { rotate_image(&d.img, 0); }, NULL },
		{ [](Doc &d) { rotate_image(&d.img, 4); }, NULL },
		{ [](Doc &d) { layers_normalisation(&d.img); }, NULL },
		{ [](Doc &d) { move_layer(&d.img, 1); }, NULL },	// already the top layer
		{ [](Doc &d) { move_layer(&d.img, -1); }, NULL },	// and the bottom one
		{ [](Doc &d) { d.run("Operation invert"); }, NULL },	// a line run is not recorded again
		{ [](Doc &d) { d.run("Move layer down"); }, NULL },
	};
	for (auto &c : cases)
	{
		restart_history();
		c.run(doc);
		EXPECT_EQ(history_lines(), c.line ? std::string(c.line) + "\n" : "") << (c.line ? c.line : "(nothing)");
	}

	// a separator: nothing changes, nothing is recorded, but it can be moved
	doc.run("New separator \"S\"");
	restart_history();
	invert_image(&doc.img);
	fill_white(&doc.s);
	EXPECT_EQ(history_lines(), "");
	move_layer(&doc.img, -1);
	EXPECT_EQ(history_lines(), "Move layer down\n");
	EXPECT_EQ(doc.img.current, 0);
	EXPECT_EQ(doc.img.layers[0].data, nullptr);
	EXPECT_NE(doc.img.layers[1].data, nullptr);
}

uint64 composite_hash(Doc &d)
{
	process_layers(&d.s);
	join_live_volume_thread(&d.s);
	return get_buffer_hash(d.img.composite[0], sizeof(float) * d.img.w * d.img.h);
}

// Starts the history with a saved document of two layers (the lower one current,
// with an original of its own), so that every operation has something to change
void start_document(Recorded &t, Doc &d)
{
	d.run("Selected layer 0");
	d.run("Original layer image (5 x 4)");
	layer_t *l = &d.img.layers[0];
	for (int i = 0; i < 20; i++)
		l->orig[0][i] = (float) ((i * 7) % 5) * 0.3f;
	d.fill_pattern(11);
	d.run("New layer \"B\"");
	d.fill_pattern(23);
	d.run("Blending multiplication");
	d.run("Selected layer 0");
	ASSERT_EQ(save_archive_status(t.path("start.mva").c_str(), &d.s, d.title), 0);
	t.restart_history();
	load_archive(t.path("start.mva").c_str(), &d.s, d.title, &d.redraw);
}

TEST_F(Recorded, EachOperationReplaysToTheSameComposite)
{
	struct {
		const char *name;
		void (*run)(Doc &);
	} cases[] = {
		{ "erase", [](Doc &d) { erase_mask(&d.img); } },
		{ "invert", [](Doc &d) { invert_image(&d.img); } },
		{ "mask invert", [](Doc &d) { mask_invert_image(&d.img); } },
		{ "horizontal flip", [](Doc &d) { flip_image(&d.img); } },
		{ "vertical flip", [](Doc &d) { vflip_image(&d.img); } },
		{ "horizontal average", [](Doc &d) { horz_average(&d.img); } },
		{ "vertical average", [](Doc &d) { vert_average(&d.s, &d.img); } },
		{ "horizontal curves", [](Doc &d) { horz_curves(&d.s); } },
		{ "vertical curves", [](Doc &d) { vert_curves(&d.s); } },
		{ "fill to left", [](Doc &d) { fill_to_left(&d.s); } },
		{ "fill to bottom", [](Doc &d) { fill_to_bottom(&d.s); } },
		{ "set sum to 1", [](Doc &d) { layers_set_sum(&d.img); } },
		{ "horizontal normalisation", [](Doc &d) { horz_norm(&d.img); } },
		{ "vertical normalisation", [](Doc &d) { vert_norm(&d.s); } },
		{ "1/x", [](Doc &d) { div_invert(&d.img); } },
		{ "square", [](Doc &d) { square_layer(&d.img); } },
		{ "square root", [](Doc &d) { sqrt_layer(&d.img); } },
		{ "fill white", [](Doc &d) { fill_white(&d.s); } },
		{ "fill pink", [](Doc &d) { fill_pink(&d.s); } },
		{ "fill brown", [](Doc &d) { fill_brown(&d.s); } },
		{ "group to semitone", [](Doc &d) { group_to_semitone(&d.s); } },
		{ "rotation by 90", [](Doc &d) { rotate_image(&d.img, 1); } },
		{ "rotation by 180", [](Doc &d) { rotate_image(&d.img, 2); } },
		{ "rotation by 270", [](Doc &d) { rotate_image(&d.img, 3); } },
		{ "move up", [](Doc &d) { move_layer(&d.img, 1); } },
		{ "two in a row", [](Doc &d) { square_layer(&d.img); layer_to_undo(&d.img); rotate_image(&d.img, 2); } },
	};
	for (auto &c : cases)
	{
		uint64 live, start;
		{
			Doc d(6, 150);	// over 12 rows an octave, for the grouping to semitones
			start_document(*this, d);
			start = composite_hash(d);
			layer_to_undo(&d.img);
			c.run(d);
			live = composite_hash(d);
			close_history();
		}
		EXPECT_NE(live, start) << c.name << " changed nothing";
		Doc fresh(2, 2);
		load_archive(history_path, &fresh.s, fresh.title, &fresh.redraw);
		EXPECT_EQ(composite_hash(fresh), live) << c.name;
		close_history();
	}
}


// The knobs' drags record the value they applied: a replay gives the same layer to the bit
TEST_F(Recorded, DragsReplayToTheSameComposite)
{
	struct {
		const char *name;
		int kind;
		std::vector<float> steps;	// the last one is the value at release
		float layer_gamma;
	} cases[] = {
		{ "gamma up", LAYER_DRAG_GAMMA, { 1.1f, 1.7f, 2.3456789f }, 1.f },
		{ "gamma from a layer at 1.25", LAYER_DRAG_GAMMA, { 0.9f, 0.6172839f }, 1.25f },
		{ "intensity up", LAYER_DRAG_INTENSITY, { 1.f, 3.3333f }, 1.f },
		{ "intensity down", LAYER_DRAG_INTENSITY, { -4.f, -13.7f }, 1.f },
	};
	for (auto &c : cases)
	{
		uint64 live;
		std::vector<float> live_layer;
		{
			Doc d(6, 150);
			start_document(*this, d);
			if (c.layer_gamma != 1.f)
			{
				char line[40];
				snprintf(line, sizeof line, "Gamma %g", c.layer_gamma);
				print_cmd_and_run(0, 1, &d.s, NULL, &d.redraw, "%s", line);
			}
			layer_drag_t drag;
			layer_drag_begin(&drag, &d.s, c.kind);
			for (float v : c.steps)
				layer_drag_step(&drag, v);
			float knob = c.steps.back();
			layer_drag_end(&drag, &knob);
			live = composite_hash(d);
			live_layer = d.pixels();
			close_history();
		}
		Doc fresh(2, 2);
		load_archive(history_path, &fresh.s, fresh.title, &fresh.redraw);
		EXPECT_EQ(composite_hash(fresh), live) << c.name;
		EXPECT_TRUE(same_bits(fresh.pixels(), live_layer)) << c.name;
		close_history();
	}
}

}
