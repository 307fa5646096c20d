// Document image: layer table, defaults, undo and resizing.
#include <gtest/gtest.h>
#include "app/graphics/image_state.h"
#include "support/memory/alloc.h"

namespace {

// An image of w x h with the given layers; a layer of value v < 0 is a separator.
// Pixel (x, y) of layer i holds 1000 * i + 100 * y + x + 1, so moves are visible.
struct Doc {
	image_state_t img{};
	Doc(int w, int h, int layer_count)
	{
		image_state_init(&img);
		EXPECT_TRUE(new_dimensions(&img, w, h, 1));
		for (int i = 0; i < layer_count; i++)
			add_layer(false);
	}
	~Doc() { free_image(&img, 1); free(img.layers); }
	void add_layer(bool separator)
	{
		int idx = layer_insert(&img);
		ASSERT_GE(idx, 0);
		layer_t *l = &img.layers[idx];
		layer_defaults(&img);
		if (separator)
			return;
		l->data = calloc_2d_contig_t(float, img.h, img.w);
		for (int y = 0; y < img.h; y++)
			for (int x = 0; x < img.w; x++)
				l->data[y][x] = 1000.f * idx + 100.f * y + x + 1;
	}
	float px(int layer, int x, int y) { return img.layers[layer].data[y][x]; }
};

TEST(ImageState, NewLayerDefaults)
{
	Doc d(5, 3, 1);
	layer_t &l = d.img.layers[0];
	EXPECT_EQ(l.centre_x, 2);
	EXPECT_EQ(l.centre_y, 1);
	EXPECT_EQ(l.gamma, 1.f);
	EXPECT_EQ(l.mode, 0);
	EXPECT_EQ(l.centre_set, 0);
	EXPECT_EQ(l.off, 0);
}

TEST(ImageState, InsertGoesAboveCurrent)
{
	Doc d(4, 4, 3);
	d.img.current = 0;
	float old1 = d.px(1, 0, 0), old2 = d.px(2, 0, 0);
	EXPECT_EQ(layer_insert(&d.img), 1);
	EXPECT_EQ(d.img.count, 4);
	EXPECT_EQ(d.img.current, 1);
	EXPECT_EQ(d.img.layers[1].data, nullptr);
	EXPECT_EQ(d.px(2, 0, 0), old1);
	EXPECT_EQ(d.px(3, 0, 0), old2);
}

TEST(ImageState, TableRefusesEntryPastTheEnd)
{
	image_state_t img{};
	image_state_init(&img);
	for (int i = 0; i < LAYER_MAX; i++)
		ASSERT_EQ(layer_insert(&img), i);
	EXPECT_EQ(layer_insert(&img), -1);
	EXPECT_EQ(img.count, LAYER_MAX);
	EXPECT_EQ(img.current, LAYER_MAX - 1);
	free(img.layers);
}

TEST(ImageState, DimensionsGrowAndCropKeepsTopLeft)
{
	struct {
		const char *name;
		int w, h, exact;
		int want_w, want_h;
	} cases[] = {
		{ "grow both", 8, 6, 0, 8, 6 },
		{ "smaller never shrinks", 2, 2, 0, 5, 4 },
		{ "grow one axis only", 3, 9, 0, 5, 9 },
		{ "crop shrinks", 2, 3, 1, 2, 3 },
		{ "crop grows", 7, 5, 1, 7, 5 },
	};
	for (auto &c : cases)
	{
		Doc d(5, 4, 2);
		d.add_layer(true);	// a separator stays without data
		ASSERT_TRUE(new_dimensions(&d.img, c.w, c.h, c.exact)) << c.name;
		EXPECT_EQ(d.img.w, c.want_w) << c.name;
		EXPECT_EQ(d.img.h, c.want_h) << c.name;
		EXPECT_EQ(d.img.pic_w, c.want_w) << c.name;
		EXPECT_EQ(d.img.layers[2].data, nullptr) << c.name;
		for (int i = 0; i < 2; i++)
			for (int y = 0; y < c.want_h; y++)
				for (int x = 0; x < c.want_w; x++)
				{
					float want = (x < 5 && y < 4) ? 1000.f * i + 100.f * y + x + 1 : 0.f;
					ASSERT_EQ(d.px(i, x, y), want) << c.name << " layer " << i << " at " << x << "," << y;
				}
		EXPECT_EQ(d.img.transposed[c.want_w - 1][c.want_h - 1], 0.f) << c.name;
		EXPECT_EQ(d.img.undo[c.want_h - 1][c.want_w - 1], 0.f) << c.name;
	}
}

TEST(ImageState, RefusedSizesChangeNothing)
{
	struct { const char *name; int w, h; } cases[] = {
		{ "zero width", 0, 10 }, { "negative height", 10, -3 },
		{ "side too long", (int) (IMAGE_MAX_SIDE + 1), 1 }, { "too many pixels", 1 << 20, 1 << 12 },
	};
	for (auto &c : cases)
	{
		Doc d(3, 2, 1);
		float **data = d.img.layers[0].data, **comp = d.img.composite;
		EXPECT_FALSE(new_dimensions(&d.img, c.w, c.h, 1)) << c.name;
		EXPECT_EQ(d.img.w, 3) << c.name;
		EXPECT_EQ(d.img.h, 2) << c.name;
		EXPECT_EQ(d.img.layers[0].data, data) << c.name;
		EXPECT_EQ(d.img.composite, comp) << c.name;
	}
}

TEST(ImageState, UndoExchangesWithCurrentLayer)
{
	Doc d(3, 2, 2);
	d.img.current = 0;
	layer_to_undo(&d.img);
	d.img.layers[0].data[1][2] = -7.f;
	ASSERT_TRUE(undo_swap_layer(&d.img));
	EXPECT_EQ(d.px(0, 2, 1), 103.f);
	ASSERT_TRUE(undo_swap_layer(&d.img));	// a second exchange redoes
	EXPECT_EQ(d.px(0, 2, 1), -7.f);

	// after a resize the undo copy is zeros: undoing clears the layer
	ASSERT_TRUE(new_dimensions(&d.img, 4, 2, 0));
	ASSERT_TRUE(undo_swap_layer(&d.img));
	EXPECT_EQ(d.px(0, 0, 0), 0.f);
	EXPECT_EQ(d.img.undo[0][0], 1.f);

	// the copy carries no layer index: it lands on whatever layer is current
	d.img.current = 1;
	float l1 = d.px(1, 0, 0);
	ASSERT_TRUE(undo_swap_layer(&d.img));
	EXPECT_EQ(d.px(1, 0, 0), 1.f);
	EXPECT_EQ(d.img.undo[0][0], l1);
}

// zeros_to_undo is layer_to_undo of a layer of zeros, whatever wrote the undo
// copy before it: it skips the writing only while the copy is still the zeros
// new_dimensions made
TEST(ImageState, ZerosToUndoAfterEveryWriterOfTheCopy)
{
	struct Case { const char *what; void (*before)(image_state_t *); };
	const Case cases[] = {
		{ "a fresh size", [](image_state_t *) {} },
		{ "an undo copy", [](image_state_t *img) { layer_to_undo(img); } },
		{ "an Undo", [](image_state_t *img) { undo_swap_layer(img); } },
		{ "an undo copy, then a new size", [](image_state_t *img) { layer_to_undo(img); new_dimensions(img, 4, 2, 0); } },
		{ "an undo copy after an Undo", [](image_state_t *img) { undo_swap_layer(img); zeros_to_undo(img); layer_to_undo(img); } },
	};
	for (const Case &c : cases)
	{
		SCOPED_TRACE(c.what);
		Doc d(3, 2, 1);
		c.before(&d.img);
		zeros_to_undo(&d.img);
		for (int i = 0; i < d.img.w * d.img.h; i++)
			ASSERT_EQ(d.img.undo[0][i], 0.f) << i;
		// and an Undo then clears the layer, the way it would after a new empty layer
		ASSERT_TRUE(undo_swap_layer(&d.img));
		EXPECT_EQ(d.px(0, 0, 0), 0.f);
	}
}

TEST(ImageState, SeparatorHasNothingToCopy)
{
	Doc d(3, 2, 1);
	d.add_layer(true);
	d.img.undo[0][0] = 42.f;
	layer_to_undo(&d.img);
	EXPECT_EQ(d.img.undo[0][0], 42.f);
	zeros_to_undo(&d.img);
	EXPECT_EQ(d.img.undo[0][0], 42.f);
	undo_to_layer(&d.img);
	EXPECT_FALSE(undo_swap_layer(&d.img));
	layer_to_buffer(&d.img, NULL);
}

} // namespace
