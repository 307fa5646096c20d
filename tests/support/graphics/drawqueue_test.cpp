// The draw queue's format, sectors and brackets, the effects' sectors, and
// the CPU renderer against the direct-mode primitives.
#include <gtest/gtest.h>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>
#include "support/graphics/framebuffer.h"
#include "support/graphics/drawqueue.h"
#include "support/graphics/drawqueue/drawqueue_soft.h"
#include "support/graphics/draw_effects.h"
#include "support/graphics/srgb.h"
#include "support/libraries/data_cl.h"
#include "support/gui/focus.h"

// A frame buffer in a queue mode with its queue, for w x h made for maxdim
struct QueueFixture : ::testing::Test
{
	framebuffer_t *mine = NULL;
	void make_queue(int w, int h, int maxw = 0, int maxh = 0, int mode = 2)
	{
		release();
		mine = fb = init_framebuffer(xyi(w, h), xyi(maxw, maxh), IMAGE_USE_SRGB);
		fb->use_drawq = mode;
		drawq_alloc();
	}
	void release()
	{
		if (mine)
		{
			drawq_soft_finish();
			drawq_free();
			data_cl_free();
			free_raster(&mine->r);
			free(mine);
			mine = NULL;
		}
		fb = &fbs;
	}
	void SetUp() override { make_queue(100, 80); }
	void TearDown() override { release(); }
	static float fl(int32 w) { float f; memcpy(&f, &w, 4); return f; }
	int window_sector_count()
	{
		int side = 1 << fb->sector_size;
		return ((fb->w + side - 1) / side) * ((fb->h + side - 1) / side);
	}
};

TEST_F(QueueFixture, SectorGridFollowsTheMaximumSize)
{
	struct { int w, h, size, sw, total; } cases[] = {
		{1920, 1080, 4, 120, 8160}, {5120, 2880, 5, 160, 14400}, {1000, 700, 4, 63, 63 * 44}, {1, 1, 4, 1, 1},
	};
	for (auto &c : cases)
	{
		make_queue(c.w < 640 ? c.w : 640, c.h < 480 ? c.h : 480, c.w, c.h);
		EXPECT_EQ(fb->sector_size, c.size) << c.w << "x" << c.h;
		EXPECT_EQ(fb->sector_w, c.sw) << c.w << "x" << c.h;
		EXPECT_EQ(fb->sector_total, c.total) << c.w << "x" << c.h;
	}
}

TEST_F(QueueFixture, EntriesGroupsAndCompiledLists)
{
	drawq_compile_lists();
	for (int s = 0; s < fb->sector_total; s++)
		ASSERT_EQ(fb->sector_pos[s], -1) << s;
	EXPECT_EQ(fb->entry_list_end, 0);

	int32 *p = drawq_add_to_main_queue(DQT_RECT_FULL);
	ASSERT_NE(p, nullptr);
	drawq_add_sector_id(3);
	drawq_add_sector_id(4);
	EXPECT_EQ(fb->drawq_data[0], 10);
	EXPECT_EQ(fb->drawq_data[1], DQT_RECT_FULL);
	const int32 sl[] = {5, 2, 2, 3, 4};
	for (int i = 0; i < 5; i++)
		EXPECT_EQ(fb->sector_list[i], sl[i]) << "sector_list word " << i;
	drawq_compile_lists();
	EXPECT_EQ(fb->sector_pos[3], 0);
	EXPECT_EQ(fb->sector_pos[4], 2);
	const int32 el[] = {1, 1, 1, 1};
	for (int i = 0; i < 4; i++)
		EXPECT_EQ(fb->entry_list[i], el[i]) << "entry_list word " << i;
	EXPECT_EQ(fb->entry_list_end, 4);

	// The next frame starts empty
	drawq_reinit();
	EXPECT_EQ(fb->drawq_data[0], 1);
	EXPECT_EQ(fb->sector_list[0], 2);
	EXPECT_EQ(fb->sector_count[3], 0);
	drawq_compile_lists();
	EXPECT_EQ(fb->sector_pos[3], -1);
	EXPECT_EQ(fb->entry_list_end, 0);

	// Many entries grow every array; each sector's list keeps queue order
	for (int k = 0; k < 5000; k++)
	{
		ASSERT_NE(drawq_add_to_main_queue(k & 1 ? DQT_PLAIN_FILL : DQT_LINE_THIN_ADD), nullptr);
		drawq_add_sector_id(k % 7);
	}
	drawq_compile_lists();
	for (int s = 0; s < 7; s++)
	{
		int32 k = fb->sector_pos[s], n = fb->entry_list[k];
		ASSERT_GT(n, 700) << s;
		for (int i = 2; i <= n; i++)
			ASSERT_LT(fb->entry_list[k + i - 1], fb->entry_list[k + i]) << s;
	}

	struct { int type, size; } sizes[] = {{1, 0}, {24, 0}, {25, 0}, {-1, 0}, {-100, 0}, {2, 1}, {23, 10}, {3, 9}, {14, 9}};
	for (auto &c : sizes)
		EXPECT_EQ(drawq_entry_size(c.type), c.size) << c.type;
}

TEST_F(QueueFixture, DiscardAndBrackets)
{
	fb->discard = 1;
	EXPECT_EQ(drawq_add_to_main_queue(DQT_PLAIN_FILL), nullptr);
	drawq_add_sector_id(0);
	drawq_bracket_open();
	EXPECT_EQ(fb->sector_count[0], 0);
	EXPECT_EQ(fb->drawq_data[0], 1);
	fb->discard = 0;

	// An empty bracket gives every window sector its two entries and leaves nothing pending
	drawq_bracket_open();
	EXPECT_EQ(fb->pending_bracket[0], 1);
	drawq_bracket_close(DQB_ADD);
	int n = window_sector_count();
	ASSERT_EQ(n, 7 * 5);
	for (int y = 0; y < 5; y++)
		for (int x = 0; x < 7; x++)
		{
			int s = y * fb->sector_w + x;
			EXPECT_EQ(fb->sector_count[s], 2) << s;
			EXPECT_EQ(fb->pending_bracket[s], 0) << s;
		}

	// Effects go only where something was drawn in the current bracket
	drawq_reinit();
	draw_effect_arg_double(DQT_GAIN, 2.);
	EXPECT_EQ(fb->sector_list[fb->sector_list[1]], 0) << "an effect on nothing reaches no sector";
	draw_rect_full(rect(xy(2, 2), xy(10, 10)), 1., lrgb_t{32768, 32768, 32768, 32768}, blend_add, 1.);
	int drawn = fb->sector_count[0];
	EXPECT_GT(drawn, 0);
	drawq_bracket_open();
	draw_effect_noarg(DQT_CLAMP);
	EXPECT_EQ(fb->sector_list[fb->sector_list[1]], 0) << "an effect inside an empty bracket";
	drawq_bracket_close(DQB_BLEND);
	double m[9] = {1, 0, 0, NAN, 1, 0, 0, 0, 1};
	draw_colour_matrix(m);
	int32 g = fb->sector_list[1];
	EXPECT_EQ(fb->sector_list[g], n) << "the closed bracket's entries count as drawn";
	const int32 *e = &fb->drawq_data[fb->drawq_data[0] - 10];
	EXPECT_EQ(e[0], DQT_COL_MATRIX);
	EXPECT_EQ(fl(e[4]), 0.f) << "NaN becomes 0";
	EXPECT_EQ(fl(e[5]), 1.f);

	// The entry writers register only the sectors they reach
	drawq_reinit();
	draw_line_thin(xy(3, 3), xy(90, 3), 1., lrgb_t{32768, 32768, 32768, 32768}, blend_add, 1.);
	EXPECT_EQ(fb->sector_list[fb->sector_list[1]], 6) << "the sectors of one row up to x = 93";

	// In direct mode effects do nothing
	drawq_reinit();
	fb->use_drawq = 0;
	draw_effect_arg_double(DQT_GAIN, 2.);
	draw_colour_matrix(m);
	EXPECT_EQ(fb->drawq_data[0], 1);
}

TEST_F(QueueFixture, RemovingAPreviousEntryOfASector)
{
	drawq_add_to_main_queue(DQT_PLAIN_FILL);
	drawq_add_sector_id(1);
	drawq_add_sector_id(2);
	drawq_add_to_main_queue(DQT_PLAIN_FILL);
	drawq_add_sector_id(2);
	drawq_remove_prev_entry_for_sector(1, 0, xyi(0, 0));
	EXPECT_EQ(fb->sector_count[1], 0);
	drawq_compile_lists();
	EXPECT_EQ(fb->sector_pos[1], -1);
	EXPECT_EQ(fb->entry_list[fb->sector_pos[2]], 2);
}

// Direct mode: the scene drawn into a 16-bit frame and converted to sRGB bytes
// in r, g, b order; queue mode: the same calls rendered by the CPU thread
static std::vector<srgb_t> draw_scene(int mode, int w, int h, void (*scene)())
{
	std::vector<srgb_t> out((size_t) w * h);
	framebuffer_t *f = init_framebuffer(xyi(w, h), xyi(0, 0), mode ? IMAGE_USE_SRGB : IMAGE_USE_LRGB);
	fb = f;
	fb->use_drawq = mode;
	if (mode)
	{
		drawq_alloc();
		scene();
		drawq_run();
		drawq_soft_finish();
		memcpy(out.data(), fb->r.srgb, out.size() * 4);
		drawq_free();
		data_cl_free();
	}
	else
	{
		scene();
		for (size_t i = 0; i < out.size(); i++)
		{
			lrgb_t l = fb->r.l[i];
			auto enc = [](int v) { return (uint8) lrint(fmin(fmax(lsrgb(v / 32768.), 0.), 1.) * 255.); };
			out[i] = srgb_t{enc(l.r), enc(l.g), enc(l.b), 0};
		}
	}
	free_raster(&f->r);
	free(f);
	fb = &fbs;
	return out;
}

static void scene_shapes()
{
	const lrgb_t white = {32768, 32768, 32768, 32768}, orange = {30000, 12000, 2000, 32768};
	for (int i = 0; i < 12; i++)
	{
		double a = i * 0.5236;
		draw_line_thin(xy(100 + 20 * cos(a), 60 + 20 * sin(a)), xy(100 + 90 * cos(a), 60 + 55 * sin(a)), 0.8 + 0.1 * i, white, blend_add, 0.4);
	}
	draw_rect_full(rect(xy(5.3, 7.6), xy(60.2, 50.9)), 0.7, orange, blend_add, 0.6);
	draw_rect_full(rect(xy(150, 90), xy(230, 140)), 2., white, blend_add, 0.3);	// beyond the window's corner
	draw_black_rect(rect(xy(20, 20), xy(45, 40)), 1.5, 0.7);
	for (int i = 0; i < 20; i++)
		draw_point(orange, blend_add, xy(10 + i * 9.7, 100 + 5 * sin(i)), 0.5 + 0.2 * i, 0.8);
}

TEST(QueueRenderer, SameScreenAsDirectDrawing)
{
	// 203 x 117: the last sector column is 11 pixels wide and the last row 5 high
	const int w = 203, h = 117;
	auto direct = draw_scene(0, w, h, scene_shapes);
	auto queued = draw_scene(2, w, h, scene_shapes);
	int worst = 0, lit = 0;
	for (int i = 0; i < w * h; i++)
	{
		const uint8 *a = &direct[i].r, *b = &queued[i].r;
		for (int c = 0; c < 3; c++)
		{
			int d = abs(a[c] - b[c]);
			if (d > worst)
				worst = d;
			EXPECT_LE(d, 3) << "pixel " << i % w << ", " << i / w << " channel " << c;
			if (d > 3)
				return;
		}
		lit += a[0] > 0;
	}
	EXPECT_GT(lit, w * h / 10) << "the scene draws something";
	drawq_soft_quit();
}

TEST(QueueRenderer, EmptySectorsAndAFlatTopBlit)
{
	const int w = 40, h = 20;
	framebuffer_t *f = init_framebuffer(xyi(w, h), xyi(0, 0), IMAGE_USE_SRGB);
	fb = f;
	fb->use_drawq = 2;
	drawq_alloc();
	memset(fb->r.srgb, 0x55, (size_t) w * h * 4);

	// An 8 x 6 sRGB picture at unit scale, its pixel 0,0 on screen pixel (20, 3)
	std::vector<uint32> pic(8 * 6);
	for (int i = 0; i < 48; i++)
		pic[i] = (uint32) (i * 5) | (uint32) (255 - i * 5) << 8 | (uint32) (i * 3) << 16;
	size_t off = cl_add_buffer_to_data_table(pic.data(), pic.size() * 4, 4, NULL);
	int32 *p = drawq_add_to_main_queue(DQT_BLIT_FLATTOP);
	ASSERT_NE(p, nullptr);
	float pf[11] = {0, 0, 0, 0, 1.f, 1.f, -20.f, -3.f, 0, -1.f, -1.f};
	memcpy(p, pf, sizeof(pf));
	p[0] = (int32) off;
	p[1] = 0;
	p[2] = 8;
	p[3] = 6;
	p[8] = 2;
	drawq_add_sector_id(1);
	drawq_run();
	drawq_soft_finish();

	for (int y = 0; y < h; y++)
		for (int x = 0; x < w; x++)
		{
			srgb_t v = fb->r.srgb[y * w + x];
			int inside = x >= 20 && x < 28 && y >= 3 && y < 9;
			if (!inside)
			{
				ASSERT_EQ(v.r | v.g | v.b | v.a, 0) << x << ", " << y << ": empty sectors and empty pixels are black";
				continue;
			}
			uint32 s = pic[(y - 3) * 8 + x - 20];
			EXPECT_NEAR(v.r, (int) (s & 255), 1) << x << ", " << y;
			EXPECT_NEAR(v.g, (int) ((s >> 8) & 255), 1) << x << ", " << y;
			EXPECT_NEAR(v.b, (int) ((s >> 16) & 255), 1) << x << ", " << y;
		}

	// A frame with nothing drawn is all zero, and the thread stops and restarts
	drawq_soft_quit();
	memset(fb->r.srgb, 0x55, (size_t) w * h * 4);
	drawq_run();
	drawq_soft_finish();
	for (int i = 0; i < w * h; i++)
		ASSERT_EQ(fb->r.srgb[i].r | fb->r.srgb[i].a, 0) << i;
	drawq_soft_quit();
	drawq_soft_quit();	// nothing left to stop

	drawq_free();
	data_cl_free();
	free_raster(&f->r);
	free(f);
	fb = &fbs;
}

static void scene_boxes()
{
	for (int i = 0; i < 30; i++)
		draw_rect_full(rect(xy(i * 6.5, i * 3.1), xy(i * 6.5 + 20., i * 3.1 + 9.)), 1., lrgb_t{20000, 25000, 30000, 32768}, blend_add, 0.5);
}

// The main thread queues the next frame while the renderer draws the last
// one: the frame rendered is the one handed over, whatever is queued since
TEST(QueueRenderer, NextFrameQueuedWhileRendering)
{
	const int w = 203, h = 117;
	auto alone = draw_scene(2, w, h, scene_shapes);
	auto boxes = draw_scene(2, w, h, scene_boxes);

	framebuffer_t *f = init_framebuffer(xyi(w, h), xyi(0, 0), IMAGE_USE_SRGB);
	fb = f;
	fb->use_drawq = 2;
	drawq_alloc();
	for (int frame = 0; frame < 6; frame++)
	{
		if (frame & 1)
			scene_boxes();
		else
			scene_shapes();
		drawq_soft_finish();
		const auto &want = frame & 1 ? alone : boxes;	// the frame before this one
		if (frame > 0)
			ASSERT_EQ(memcmp(fb->r.srgb, want.data(), want.size() * 4), 0) << "frame " << frame - 1;
		drawq_run();	// starts this frame's render and resets the queue for the next
	}
	drawq_soft_quit();
	drawq_free();
	data_cl_free();
	free_raster(&f->r);
	free(f);
	fb = &fbs;
}

#include "support/graphics/blit_rotated.h"

static raster_t *blit_picture()
{
	static raster_t pic = {};
	if (pic.f == NULL)
	{
		// A float picture: the direct blit into the 16-bit frame reads it
		pic = make_raster(NULL, xyi(12, 9), xyi(0, 0), IMAGE_USE_FRGB);
		for (int i = 0; i < 12 * 9; i++)
			pic.f[i] = frgb_t{i / 108.f, 1.f - i / 108.f, ((i * 37) & 255) / 255.f, 1.f};
		pic.table_index = -1;
	}
	return &pic;
}

static void scene_blits()
{
	blit_scale(blit_picture(), 4, xy(1, 1), xy(5, 4));
	blit_scale(blit_picture(), 4, xy(3, 3), xy(40.5, 10.25));
	blit_scale(blit_picture(), 4, xy(0.5, 0.5), xy(120, 60));
}

TEST(QueueRenderer, ScaledBlitsAsDirectBlits)
{
	const int w = 160, h = 90;
	auto direct = draw_scene(0, w, h, scene_blits);
	auto queued = draw_scene(2, w, h, scene_blits);
	int lit = 0;
	for (int i = 0; i < w * h; i++)
	{
		const uint8 *a = &direct[i].r, *b = &queued[i].r;
		for (int c = 0; c < 3; c++)
		{
			EXPECT_LE(abs(a[c] - b[c]), 3) << "pixel " << i % w << ", " << i / w << " channel " << c << ": " << (int) a[c] << " direct, " << (int) b[c] << " queued";
			if (abs(a[c] - b[c]) > 3)
				return;
		}
		lit += a[1] > 0;
	}
	EXPECT_GT(lit, 12 * 9 * 9) << "the blits draw something";
	drawq_soft_quit();
	free_raster(blit_picture());
}
