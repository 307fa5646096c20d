// A layer as an Open leaves it (a sealed memory file, its original and the
// composite views of the same pages) edited, undone and redone: the layer, its
// undo copy, its original and the composite must be, to the bit, what the same
// lines give on a layer of plain memory.
#include <gtest/gtest.h>
#include "../app_fixture.h"
#include "layer_doc.h"
#include <cstdlib>
#include <cstring>
#include <vector>
#include "app/graphics/compositing.h"
#include "app/graphics/image_state.h"
#include "app/graphics/layer_operations.h"
#include "app/graphics/image_flags.h"
#include "app/graphics/painting.h"
#include "app/sound/sound_flags.h"
#include "app/sound/sound_state.h"
#include "support/memory/alloc.h"

namespace {

const int W = 3000, H = 7;	// several pages a buffer, rows across page edges

std::vector<float> composite_of(Doc &d)
{
	process_layers(&d.s);
	join_live_volume_thread(&d.s);
	return std::vector<float>(d.img.composite[0], d.img.composite[0] + d.n());
}

std::vector<float> undo_of(Doc &d)
{
	return std::vector<float>(d.img.undo[0], d.img.undo[0] + d.n());
}

// The layer's pixels moved into a sealed memory file, with the layer's and the
// document's originals views of it: what the Open of a sound gives
void as_opened(Doc &d)
{
	layer_t *l = &d.img.layers[d.img.current];
	float **sealed = calloc_2d_contig_shared_t(float, H, W);
	ASSERT_NE(sealed, nullptr);
	memcpy(sealed[0], l->data[0], d.n() * sizeof(float));
	seal_2d_contig((void **) sealed);
	free_2d((void **) l->data, 1);
	l->data = sealed;
	l->orig = (float **) view_2d_contig((void **) sealed, H, W, sizeof(float));
	l->orig_w = W;
	l->orig_h = H;
}

TEST(OpenedLayer, EditsAndUndoGiveWhatAPlainLayerGives)
{
	struct {
		const char *line;
		int mode;	// the layer's blend mode: Multiply leaves an empty composite empty
	} cases[] = {
		{"Operation invert", BLEND_ADD},
		{"Operation horizontal flip", BLEND_ADD},
		{"Operation mask invert", BLEND_ADD},
		{"Operation square", BLEND_MAX},
		{"Operation rotation by 180", BLEND_ADD},
		{"Operation invert", BLEND_MUL},
	};
	for (auto &c : cases)
	{
		Doc plain(W, H), opened(W, H);
		plain.fill_pattern();
		opened.fill_pattern();
		as_opened(opened);
		layer_t *p = &plain.img.layers[plain.img.current];
		p->orig = (float **) copy_2d_contig((void **) p->data, H, W, sizeof(float));
		p->orig_w = W;
		p->orig_h = H;
		for (Doc *d : {&plain, &opened})
			d->img.layers[d->img.current].mode = c.mode;
		const std::vector<float> before = opened.pixels(), first = composite_of(opened);
		ASSERT_TRUE(same_bits(first, composite_of(plain))) << c.line;
		if (c.mode == BLEND_ADD)
		{
			ASSERT_EQ(opened.img.composite_is_view, 1) << c.line << ": the composite of the opened layer is no view";
		}

		for (Doc *d : {&plain, &opened})
		{
			layer_to_undo(&d->img);
			d->run(c.line);
		}
		const std::vector<float> edited = plain.pixels();
		EXPECT_FALSE(same_bits(edited, before)) << c.line << ": the case changes nothing";
		EXPECT_TRUE(same_bits(opened.pixels(), edited)) << c.line;
		EXPECT_TRUE(same_bits(undo_of(opened), before)) << c.line << ": undo copy";
		EXPECT_TRUE(same_bits(composite_of(opened), composite_of(plain))) << c.line << ": composite after the edit";
		layer_t *l = &opened.img.layers[opened.img.current];
		EXPECT_EQ(memcmp(l->orig[0], before.data(), opened.n() * sizeof(float)), 0) << c.line << ": the original";

		// Undo, then Undo again (the redo), then a second edit from the layer Undo gave back
		const std::vector<float> *expected[] = {&before, &edited};
		for (int step = 0; step < 2; step++)
		{
			for (Doc *d : {&plain, &opened})
				d->run("Undo");
			EXPECT_TRUE(same_bits(opened.pixels(), *expected[step])) << c.line << ", undo " << step;
			EXPECT_TRUE(same_bits(plain.pixels(), *expected[step])) << c.line << ", undo " << step;
			EXPECT_TRUE(same_bits(undo_of(opened), *expected[1 - step])) << c.line << ", undo " << step;
			EXPECT_TRUE(same_bits(composite_of(opened), composite_of(plain))) << c.line << ", undo " << step;
		}
		for (Doc *d : {&plain, &opened})
		{
			d->run("Undo");
			layer_to_undo(&d->img);
			d->run(c.line);
		}
		EXPECT_TRUE(same_bits(opened.pixels(), edited)) << c.line << ": edited again";
		EXPECT_TRUE(same_bits(undo_of(opened), before)) << c.line << ": undo copy again";
		EXPECT_TRUE(same_bits(composite_of(opened), composite_of(plain))) << c.line << ": composite again";
		EXPECT_EQ(memcmp(l->orig[0], before.data(), opened.n() * sizeof(float)), 0) << c.line << ": the original again";
	}
}

// A whole-layer edit of an opened layer leaves a sealed memory file: the
// composite and the next undo copy view its pages, yet a write after it (a
// stroke's dab) reaches the layer alone, and a chain of edits undoes to the
// pixels each edit left
TEST(OpenedLayer, AnEditsPixelsAreSharedUntilWritten)
{
	Doc plain(W, H), opened(W, H);
	plain.fill_pattern();
	opened.fill_pattern();
	as_opened(opened);
	for (Doc *d : {&plain, &opened})
	{
		layer_to_undo(&d->img);
		d->run("Operation invert");
	}
	const std::vector<float> inverted = plain.pixels();
	ASSERT_TRUE(same_bits(composite_of(opened), composite_of(plain)));
	EXPECT_EQ(opened.img.composite_is_view, 1) << "the composite of the inverted layer is no view";

	// a second edit: its undo copy views the inverted layer's file
	for (Doc *d : {&plain, &opened})
	{
		layer_to_undo(&d->img);
		d->run("Operation vertical flip");
	}
	EXPECT_TRUE(same_bits(undo_of(opened), inverted));
	EXPECT_TRUE(same_bits(opened.pixels(), plain.pixels()));

	// a dab on the flipped layer: the composite follows it, the undo copy doesn't
	for (Doc *d : {&plain, &opened})
		for (int y = 0; y < H; y++)
			d->d()[y][W / 2 + y] = 9.f;
	EXPECT_TRUE(same_bits(composite_of(opened), composite_of(plain))) << "composite after the dab";
	EXPECT_EQ(opened.img.composite_is_view, 0) << "a written layer's composite is still a view";
	EXPECT_TRUE(same_bits(undo_of(opened), inverted)) << "the dab reached the undo copy";

	for (Doc *d : {&plain, &opened})
		d->run("Undo");
	EXPECT_TRUE(same_bits(opened.pixels(), inverted));
	EXPECT_TRUE(same_bits(composite_of(opened), composite_of(plain))) << "composite after the Undo";
	EXPECT_EQ(opened.img.composite_is_view, 1) << "the composite of the layer Undo gave back is no view";
}

// A stroke on an opened layer, live synthesis on: its frames composite only
// the dabs' part into the composite that views the layer's pages (live
// synthesis reading it there, no copy by column made), and the stroke's end
// composites whole to the same bits a plain layer gives
TEST(OpenedLayer, AStrokesPartsAreWrittenIntoTheViewingComposite)
{
	Doc plain(W, H), opened(W, H);
	plain.fill_pattern();
	opened.fill_pattern();
	as_opened(opened);
	std::vector<float> rms(H, 1.f);
	float noise = 0.f;
	for (Doc *d : {&plain, &opened})
	{
		d->s.live_noise = &noise;
		d->s.row_rms = rms.data();
		d->s.live_noise_rows = H;
	}
	synthesis_set_live(1);
	const std::vector<float> before = opened.pixels();
	composite_of(plain);
	composite_of(opened);
	ASSERT_EQ(opened.img.composite_is_view, 1);
	ASSERT_EQ(opened.img.live_reads_composite, 1);

	image_flags.stroke_active = 1;
	for (Doc *d : {&plain, &opened})
	{
		paint_point_abs(NULL, &d->s, 0, 0, PAINT_WHITE, 1, 1500.f, 3.f, 40.f, 2.f, 0.8f);
		paint_point_abs(NULL, &d->s, 0, 0, PAINT_DARK, 1, 2990.f, 5.f, 30.f, 3.f, 0.8f);
		EXPECT_EQ(process_layers_changed(&d->s, NULL), 1);
	}
	image_flags.stroke_active = 0;
	const std::vector<float> part(opened.img.composite[0], opened.img.composite[0] + opened.n());
	EXPECT_TRUE(same_bits(part, std::vector<float>(plain.img.composite[0], plain.img.composite[0] + plain.n())));
	EXPECT_TRUE(same_bits(part, opened.pixels())) << "the one layer's composite is not its pixels";
	EXPECT_EQ(opened.img.live_reads_composite, 1);
	for (int x = 0; x < W; x++)
		for (int y = 0; y < H; y++)
			ASSERT_EQ(opened.img.transposed[x][y], 0.f) << "a copy by column was written at " << x << ", " << y;
	layer_t *l = &opened.img.layers[opened.img.current];
	EXPECT_EQ(memcmp(l->orig[0], before.data(), opened.n() * sizeof(float)), 0) << "the part reached the original";

	// the stroke's end: a whole composite, the same bits, and the copy by column made
	EXPECT_TRUE(same_bits(composite_of(opened), composite_of(plain)));
	EXPECT_TRUE(same_bits(composite_of(opened), part));
	EXPECT_EQ(opened.img.live_reads_composite, 0);
	EXPECT_EQ(opened.img.transposed[1500][3], opened.img.composite[3][1500]);
	synthesis_set_live(0);
	for (Doc *d : {&plain, &opened})
		d->s.live_noise = NULL, d->s.row_rms = NULL;
}


// The runs of columns a loader hands over (image_state_t::loaded_max) stand
// for the composite's own only when the composite has become a view of the
// very layer they were made of, still unwritten: runs that say 1000 anywhere
// show in the crop's largest value then, and never otherwise
TEST(OpenedLayer, TheLoadersRunsAreTakenOnlyForTheirLayer)
{
	struct {
		const char *name;
		int written;	// the layer written after its seal
		int other;	// the runs said to be of another block
		int second;	// a second layer on: the composite is blended
		int taken;
	} cases[] = {
		{"the opened layer", 0, 0, 0, 1},
		{"the layer written since", 1, 0, 0, 0},
		{"runs of another block", 0, 1, 0, 0},
		{"a second layer", 0, 0, 1, 0},
	};
	for (auto &c : cases)
	{
		Doc d(W, H);
		d.fill_pattern();
		as_opened(d);
		if (c.written)
			d.p()[W + 5] = 0.5f;
		float *const of = d.p();
		if (c.second)
		{
			d.run("New layer \"B\"");
			d.fill_pattern(5);
		}
		std::vector<float> bogus(composite_max_floats(W, H), 1000.f);
		d.img.loaded_max = (float *) malloc(bogus.size() * sizeof(float));
		ASSERT_NE(d.img.loaded_max, nullptr);
		memcpy(d.img.loaded_max, bogus.data(), bogus.size() * sizeof(float));
		d.img.loaded_max_of = c.other ? of + 1 : of;
		const std::vector<float> comp = composite_of(d);
		EXPECT_EQ(d.img.loaded_max, nullptr) << c.name << ": the runs outlive the compositing";
		float m = 0.f;
		for (float v : comp)
			m = std::max(m, v);
		EXPECT_EQ(composite_crop_max(&d.img, 0, 0, W, H), c.taken ? 1000.f : m) << c.name;
	}
}
}
