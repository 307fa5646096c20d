// A stroke's frame composites only what its dabs changed, and the view takes
// the largest value of its crop from runs of columns: the composite and that
// value must be, to the bit, what a whole composite and a scan of the crop give.
#include <gtest/gtest.h>
#include "../app_fixture.h"
#include "layer_doc.h"
#include <cmath>
#include <cstring>
#include <vector>
#include "app/graphics/compositing.h"
#include "app/graphics/image_state.h"
#include "app/graphics/painting.h"
#include "app/gui/view/view_resample.h"
#include "app/sound/sound_flags.h"
#include "app/sound/sound_state.h"
#include "support/memory/alloc.h"

namespace {

const int W = 500, H = 40;

std::vector<float> composite(Doc &d)
{
	return std::vector<float>(d.img.composite[0], d.img.composite[0] + d.n());
}

// A second layer above the first, and a separator heading a group of a third
void add_layers(Doc &d, int mode2, int separator_mode)
{
	d.run("New layer \"B\"");
	d.fill_pattern(11);
	d.img.layers[d.img.current].mode = mode2;
	if (separator_mode < 0)
		return;
	d.run("New separator \"S\"");
	d.img.layers[d.img.current].mode = separator_mode;
	d.run("New layer \"C\"");
	d.fill_pattern(23);
	d.img.layers[d.img.current].mode = BLEND_MIN;
}

TEST(StrokeComposite, ChangedPartIsTheWholeComposite)
{
	struct {
		const char *name;
		int mode2, separator_mode;	// the second layer's mode; the separator's (-1: none)
		int composited_alone;		// 1 when the stack lets the changed part be composited alone
		int live;			// live synthesis on: its copy by column follows
	} cases[] = {
		{"one group, addition", BLEND_ADD, -1, 1, 0},
		{"one group, multiplication", BLEND_MUL, -1, 1, 0},
		{"groups, difference over division", BLEND_DIV, BLEND_DIFF, 1, 0},
		{"a propagation needs the whole", BLEND_HPROP, -1, 0, 0},
		{"live synthesis, groups", BLEND_SUB, BLEND_MAX, 1, 1},
	};
	for (auto &c : cases)
	{
		Doc d(W, H);
		synthesis_set_live(c.live);
		d.fill_pattern(3);
		add_layers(d, c.mode2, c.separator_mode);
		process_layers(&d.s);
		// strokes on the top layer, one dab across an edge of the image, NaN in one pixel
		image_flags.stroke_active = 1;
		d.img.layers[d.img.current].data[5][300] = NAN;
		image_mark_changed(&d.img, 300, 5, 300, 5);
		struct { float x, y, r; int type; } dabs[] = {{40.f, 10.f, 9.f, PAINT_WHITE}, {495.f, 38.f, 12.f, PAINT_DARK},
			{250.f, 20.f, 4.f, PAINT_BRIGHTEN}};
		for (auto &b : dabs)
			paint_point_abs(NULL, &d.s, 0, 0, b.type, 1, b.x, b.y, b.r, b.r, 0.8f);
		image_flags.stroke_active = 0;
		EXPECT_GT(d.img.changed_x1, d.img.changed_x0) << c.name;
		int done_part[4] = {-1, -1, -1, -1};
		EXPECT_EQ(process_layers_changed(&d.s, done_part), c.composited_alone) << c.name;
		if (c.composited_alone)
		{
			// the three dabs, the NaN and the dab cut by the image's corner
			EXPECT_TRUE(done_part[0] <= 31 && done_part[1] <= 5 && done_part[2] == W && done_part[3] == H) << c.name;
		}
		if (!c.composited_alone)
			process_layers(&d.s);
		const std::vector<float> part = composite(d);
		EXPECT_EQ(d.img.changed_x0, d.img.changed_x1) << c.name << ": the changed part is left marked";
		join_live_volume_thread(&d.s);
		for (int x = 0; c.live && x < W; x++)
			for (int y = 0; y < H; y++)
				ASSERT_TRUE(d.img.transposed[x][y] == d.img.composite[y][x] ||
					(std::isnan(d.img.transposed[x][y]) && std::isnan(d.img.composite[y][x]))) << c.name << " at " << x << ", " << y;
		process_layers(&d.s);
		join_live_volume_thread(&d.s);
		EXPECT_TRUE(same_bits(part, composite(d))) << c.name;

		// the largest value of crops that cut runs of columns, or lie inside one
		struct { int x, y, w, h; } crops[] = {{0, 0, W, H}, {1, 3, 63, 5}, {64, 0, 64, H}, {70, 7, 3, 2},
			{100, 0, 333, 20}, {250, 5, 250, 35}};
		for (auto &k : crops)
		{
			std::vector<float *> rows(k.h);
			for (int y = 0; y < k.h; y++)
				rows[y] = d.img.composite[k.y + y] + k.x;
			float scanned = view_rows_max(rows.data(), k.w, k.h);
			EXPECT_EQ(composite_crop_max(&d.img, k.x, k.y, k.w, k.h), scanned) << c.name << ", crop at " << k.x << ", " << k.y;
		}
		EXPECT_EQ(composite_crop_max(&d.img, W - 10, 0, 11, H), -1.f) << c.name << ": a crop past the image";
	}
	synthesis_set_live(0);
}

// Crops of an image wide enough for spans of runs: whole spans inside, crops
// cutting a span, a run or lying in one, the largest value raised and lowered
// by a stroke's part; each must be what a scan of the crop finds
TEST(StrokeComposite, CropMaxOverSpansOfRuns)
{
	const int SW = 3 * (int) COMPOSITE_MAX_RUN * COMPOSITE_MAX_SPAN + 700, SH = 6;
	Doc d(SW, SH);
	d.fill_pattern(5);
	process_layers(&d.s);
	struct { int x, y, w, h; } crops[] = {{0, 0, SW, SH}, {4095, 1, 8194, 4}, {4096, 0, 4096, SH}, {5000, 2, 100, 3},
		{63, 0, 12200, 2}, {SW - 4097, 3, 4097, 3}, {8190, 0, 5, SH}};
	auto check = [&](const char *when) {
		for (auto &k : crops)
		{
			std::vector<float *> rows(k.h);
			for (int y = 0; y < k.h; y++)
				rows[y] = d.img.composite[k.y + y] + k.x;
			EXPECT_EQ(composite_crop_max(&d.img, k.x, k.y, k.w, k.h), view_rows_max(rows.data(), k.w, k.h))
				<< when << ", crop at " << k.x << ", " << k.y << " of " << k.w;
		}
	};
	check("opened");
	const int at[][2] = {{6000, 2}, {9000, 4}, {SW - 1, 5}};
	for (auto &p : at)
	{
		// the largest value raised in one place, then lowered below the rest
		for (float v : {50.f, -1.f})
		{
			d.img.layers[d.img.current].data[p[1]][p[0]] = v;
			image_mark_changed(&d.img, p[0], p[1], p[0], p[1]);
			ASSERT_EQ(process_layers_changed(&d.s, NULL), 1);
			check(v > 0.f ? "raised" : "lowered");
		}
	}
}

}
