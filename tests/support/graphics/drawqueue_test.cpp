// The draw queue's format, sectors and brackets, the effects' sectors, and
// the CPU renderer against the direct-mode primitives.
#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>
#include "support/graphics/framebuffer.h"
#include "support/graphics/drawqueue.h"
#include "support/graphics/drawqueue/drawqueue_soft.h"
#include "support/graphics/draw_effects.h"
#include "support/graphics/srgb.h"
#include "support/graphics/data_cl.h"
#include "support/graphics/drawing_dispatch.h"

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

// An inverted black rectangle darkens everything drawn outside its box, so it
// goes to every drawn sector but those wholly inside the box by its reach
TEST_F(QueueFixture, InvertedBlackRectangleLeavesItsInsideAlone)
{
	draw_rect_full(rect(xy(-5, -5), xy(105, 85)), 1., lrgb_t{20000, 20000, 20000, 32768}, blend_add, 1.);
	draw_black_rect_inverted(rect(xy(10, 10), xy(90, 70)), 1., 1.);
	int32 g = fb->sector_list[1];
	ASSERT_EQ(fb->drawq_data[fb->drawq_data[0] - 7], DQT_RECT_BLACK_INV);
	// 7 x 5 sectors of 16 pixels; inside (10, 10) - (90, 70) by 3 pixels lie
	// the columns from x = 16 to 64 and the rows from y = 16 to 48
	EXPECT_EQ(fb->sector_list[g], 35 - 4 * 3);
	for (int i = 0; i < fb->sector_list[g]; i++)
	{
		int s = fb->sector_list[g + 1 + i], x = s % fb->sector_w, y = s / fb->sector_w;
		EXPECT_FALSE(x >= 1 && x <= 4 && y >= 1 && y <= 3) << "sector " << x << ", " << y;
	}

	// Nothing drawn outside the current bracket's empty sectors: no entry
	drawq_reinit();
	drawq_bracket_open();
	int before = fb->drawq_data[0];
	draw_black_rect_inverted(rect(xy(10, 10), xy(90, 70)), 1., 1.);
	EXPECT_EQ(fb->drawq_data[0], before);
}

// The lists compiled a second time before the frame's reset are the same,
// not counted on from the first compilation
TEST_F(QueueFixture, CompilingTwiceGivesTheSameLists)
{
	for (int k = 0; k < 40; k++)
	{
		ASSERT_NE(drawq_add_to_main_queue(DQT_PLAIN_FILL), nullptr);
		drawq_add_sector_id(k % 5);
		drawq_add_sector_id(34 - k % 3);
	}
	drawq_compile_lists();
	std::vector<int32> first(fb->entry_list, fb->entry_list + fb->entry_list_end);
	std::vector<int32> pos(fb->sector_pos, fb->sector_pos + fb->sector_total);
	drawq_compile_lists();
	ASSERT_EQ(fb->entry_list_end, (int32) first.size());
	for (size_t i = 0; i < first.size(); i++)
		ASSERT_EQ(fb->entry_list[i], first[i]) << "entry_list word " << i;
	for (int s = 0; s < fb->sector_total; s++)
		ASSERT_EQ(fb->sector_pos[s], pos[s]) << "sector " << s;
	EXPECT_EQ(fb->entry_list[fb->sector_pos[0]], 8) << "sector 0 has every fifth entry";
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

// The CPU renderer's screen in r, g, b, a order: with the frame buffer's pixel
// order 0 it writes a, g, b, r
static std::vector<srgb_t> screen_rgba()
{
	std::vector<srgb_t> out((size_t) fb->w * fb->h);
	for (size_t i = 0; i < out.size(); i++)
	{
		const srgb_t v = fb->r.srgb[i];
		out[i] = srgb_t{v.a, v.g, v.b, v.r};
	}
	return out;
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
		out = screen_rgba();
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

	const std::vector<srgb_t> screen = screen_rgba();
	for (int y = 0; y < h; y++)
		for (int x = 0; x < w; x++)
		{
			srgb_t v = screen[y * w + x];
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
		{
			ASSERT_EQ(memcmp(screen_rgba().data(), want.data(), want.size() * 4), 0) << "frame " << frame - 1;
		}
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
#include "support/graphics/blit.h"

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

// Compares two pictures of w x h within 3/255 per channel; fails at the first
// pixel beyond that, naming it and both values
static void expect_same_picture(const std::vector<srgb_t> &direct, const std::vector<srgb_t> &queued, int w, int h, const char *what)
{
	for (int i = 0; i < w * h; i++)
	{
		const uint8 *a = &direct[i].r, *b = &queued[i].r;
		for (int c = 0; c < 3; c++)
			if (abs(a[c] - b[c]) > 3)
			{
				ADD_FAILURE() << what << ": pixel " << i % w << ", " << i / w << " channel " << c << ": " << (int) a[c] << " direct, " << (int) b[c] << " queued";
				return;
			}
	}
}

static int count_lit(const std::vector<srgb_t> &p)
{
	int n = 0;
	for (auto &v : p)
		n += (v.r | v.g | v.b) != 0;
	return n;
}

static void scene_circles()
{
	const lrgb_t white = {32768, 32768, 32768, 32768}, orange = {30000, 12000, 2000, 32768}, blue = {4000, 12000, 30000, 32768};
	draw_circle(0, orange, blend_add, xy(30.3, 25.7), 12., 1., 0.8);
	draw_circle(0, white, blend_add, xy(150.4, 70.2), 60., 2., 0.3);	// its middle sectors are plain fills; beyond the window's corner
	draw_circle(0, blue, blend_add, xy(-4., 100.), 9., 1.5, 0.9);	// centred outside the window
	draw_circle(0, orange, blend_add, xy(85.5, 12.5), 3., 1., 1.);
	draw_circle(1, white, blend_add, xy(60.6, 80.1), 20., 1.2, 0.7);
	draw_circle(1, blue, blend_add, xy(150.4, 70.2), 40., 0.8, 0.5);	// over the large disc
	draw_circle(1, orange, blend_add, xy(110., 95.), 3., 1., 1.);
	draw_circle(1, white, blend_add, xy(200., 10.), 70., 3., 0.2);	// a wide ring with a window-sized middle
}

TEST(QueueRenderer, DiscsAndRingsAsDirectCircles)
{
	const int w = 203, h = 117;
	auto direct = draw_scene(0, w, h, scene_circles);
	auto queued = draw_scene(2, w, h, scene_circles);
	expect_same_picture(direct, queued, w, h, "circles");
	EXPECT_GT(count_lit(direct), w * h / 4) << "the scene draws something";
	drawq_soft_quit();
}

// One scene drawn through brackets in the queue and its plain equivalent in
// direct mode, where brackets and effects do nothing
static const lrgb_t bg_grey = {6000, 6000, 6000, 32768}, orange_c = {30000, 12000, 2000, 32768}, orange_swapped = {12000, 30000, 2000, 32768};

static void bracket_scene(int queued)
{
	const lrgb_t white = {32768, 32768, 32768, 32768};
	draw_rect_full(rect(xy(2.5, 3.5), xy(196.2, 110.8)), 1., bg_grey, blend_add, 1.);

	// Added as drawn
	drawq_bracket_open();
	for (int i = 0; i < 8; i++)
		draw_line_thin(xy(10 + 20 * i, 5), xy(30 + 18 * i, 60), 0.9, white, blend_add, 0.4);
	drawq_bracket_close(DQB_ADD);

	// Halved by a gain: the same as drawn at half the intensity
	drawq_bracket_open();
	draw_rect_full(rect(xy(20.3, 70.2), xy(90.6, 100.1)), 1.3, orange_c, blend_add, queued ? 1. : 0.5);
	draw_effect_arg_double(DQT_GAIN, 0.5);
	drawq_bracket_close(DQB_ADD);

	// Red and green swapped by a colour matrix
	drawq_bracket_open();
	draw_circle(0, queued ? orange_c : orange_swapped, blend_add, xy(140.2, 80.7), 18., 1.5, 0.6);
	double swap_rg[9] = {0, 1, 0, 1, 0, 0, 0, 0, 1};
	draw_colour_matrix(swap_rg);
	drawq_bracket_close(DQB_ADD);

	// Nested: the inner bracket's points are doubled by the outer one's gain
	drawq_bracket_open();
	drawq_bracket_open();
	for (int i = 0; i < 10; i++)
		draw_point(white, blend_add, xy(110 + 8.3 * i, 20 + 3 * i), 1.2, queued ? 0.2 : 0.4);
	drawq_bracket_close(DQB_ADD);
	draw_effect_arg_double(DQT_GAIN, 2.);
	drawq_bracket_close(DQB_ADD);
}

static void scene_brackets_queued() { bracket_scene(1); }
static void scene_brackets_direct() { bracket_scene(0); }

TEST(QueueRenderer, BracketsAndEffectsAsDirectDrawing)
{
	const int w = 203, h = 117;
	auto direct = draw_scene(0, w, h, scene_brackets_direct);
	auto queued = draw_scene(2, w, h, scene_brackets_queued);
	expect_same_picture(direct, queued, w, h, "brackets");
	// The matrix was applied: the disc's middle is green-dominant
	srgb_t m = queued[80 * w + 140];
	EXPECT_GT(m.g, m.r + 20) << "disc middle " << (int) m.r << ", " << (int) m.g;
	drawq_soft_quit();
}

// A clip bracket: what is drawn inside it is masked by an inverted black
// rectangle, and what was drawn before the bracket stays whole
static const rect_t clip_box = rect(xy(40.3, 20.6), xy(150.2, 90.4));

static void scene_clip_background()
{
	draw_rect_full(rect(xy(-5, -5), xy(210, 130)), 1., bg_grey, blend_add, 1.);
}

static void scene_clip_lines()
{
	const lrgb_t white = {32768, 32768, 32768, 32768};
	for (int i = 0; i < 12; i++)
		draw_line_thin(xy(-10 + 19 * i, -3), xy(5 + 17 * i, 120), 1., white, blend_add, 0.5);
	draw_circle(1, orange_c, blend_add, xy(95, 55), 50., 1., 0.8);
}

static void scene_clip_unclipped()
{
	scene_clip_background();
	scene_clip_lines();
}

static void scene_clip_queued()
{
	scene_clip_background();
	drawq_bracket_open();
	scene_clip_lines();
	draw_black_rect_inverted(clip_box, 1., 1.);
	drawq_bracket_close(DQB_ADD);
}

TEST(QueueRenderer, ClipBracketKeepsWhatWasDrawnBefore)
{
	const int w = 203, h = 117;
	auto background = draw_scene(0, w, h, scene_clip_background);
	auto unclipped = draw_scene(0, w, h, scene_clip_unclipped);
	auto queued = draw_scene(2, w, h, scene_clip_queued);
	// 4 radii from the box's edges the mask is 1 or 0 within 1e-8
	const double m = 4.;
	int inside = 0, outside = 0;
	for (int y = 0; y < h; y++)
		for (int x = 0; x < w; x++)
		{
			int in = x > clip_box.p0.x + m && x < clip_box.p1.x - m && y > clip_box.p0.y + m && y < clip_box.p1.y - m;
			int out = x < clip_box.p0.x - m || x > clip_box.p1.x + m || y < clip_box.p0.y - m || y > clip_box.p1.y + m;
			if (!in && !out)
				continue;
			int i = y * w + x;
			const srgb_t &want = in ? unclipped[i] : background[i], &got = queued[i];
			if (unclipped[i].r != background[i].r)
				(in ? inside : outside)++;
			const uint8 *a = &want.r, *b = &got.r;
			for (int c = 0; c < 3; c++)
				ASSERT_LE(abs(a[c] - b[c]), 3) << x << ", " << y << " channel " << c << (in ? " inside" : " outside") << " the clip box";
		}
	EXPECT_GT(inside, 500) << "the lines cross the clip box";
	EXPECT_GT(outside, 500) << "the lines reach beyond the clip box";
	drawq_soft_quit();
}

// One bracket over a uniform background, read back in the middle of the window
struct bracket_case_t
{
	const char *name;
	float bg;		// grey of the background, drawn before the bracket
	frgb_t content;		// drawn inside the bracket (0 = nothing)
	int effect;		// applied inside the bracket after the content, DQT_NOTYPE for none
	float param;
	int mode;		// of the bracket's close
	frgb_t want;		// linear
};

static const bracket_case_t *current_bracket_case;

static void scene_bracket_case()
{
	const bracket_case_t &c = *current_bracket_case;
	const rect_t all = rect(xy(-20, -20), xy(70, 70));
	drawq_rect_full(all, 1., frgb_t{c.bg, c.bg, c.bg, 1.f});
	drawq_bracket_open();
	if (c.content.r != 0.f || c.content.g != 0.f || c.content.b != 0.f)
		drawq_rect_full(all, 1., c.content);
	if (c.effect == DQT_COL_MATRIX)
	{
		double swap_rb[9] = {0, 0, 1, 0, 1, 0, 1, 0, 0};
		draw_colour_matrix(swap_rb);
	}
	else if (c.effect == DQT_CLAMP)
		draw_effect_noarg(DQT_CLAMP);
	else if (c.effect != DQT_NOTYPE)
		draw_effect_arg_double(c.effect, c.param);
	drawq_bracket_close(c.mode);
}

TEST(QueueRenderer, BracketBlendModesAndEffects)
{
	const frgb_t none = {0.f, 0.f, 0.f, 0.f};
	auto grey = [](float v) { return frgb_t{v, v, v, 1.f}; };
	const bracket_case_t cases[] = {
		{"add", 0.5f, grey(0.25f), DQT_NOTYPE, 0.f, DQB_ADD, grey(0.75f)},
		{"subtract", 0.5f, grey(0.125f), DQT_NOTYPE, 0.f, DQB_SUB, grey(0.375f)},
		{"multiply", 0.5f, grey(0.25f), DQT_NOTYPE, 0.f, DQB_MUL, grey(0.125f)},
		{"divide", 0.2f, grey(0.5f), DQT_NOTYPE, 0.f, DQB_DIV, grey(0.4f)},
		{"blend, opaque content", 0.5f, grey(0.25f), DQT_NOTYPE, 0.f, DQB_BLEND, grey(0.25f)},
		{"blend, content at alpha 0.5", 0.5f, grey(0.25f), DQT_GAIN, 0.5f, DQB_BLEND, grey(0.125f * 0.5f + 0.5f * 0.5f)},
		{"solid", 0.5f, grey(0.25f), DQT_NOTYPE, 0.f, DQB_SOLID, grey(0.25f)},
		{"only a bracket and an effect", 0.5f, none, DQT_GAIN, 0.f, DQB_ADD, grey(0.5f)},
		{"gain", 0.1f, grey(0.6f), DQT_GAIN, 0.5f, DQB_ADD, grey(0.4f)},
		{"parabolic gain", 0.f, grey(0.5f), DQT_GAIN_PARAB, 2.f, DQB_ADD, grey(0.75f)},
		{"clip", 0.1f, grey(0.6f), DQT_CLIP, 0.3f, DQB_ADD, grey(0.4f)},
		{"clamp before a multiplication", 0.5f, grey(1.5f), DQT_CLAMP, 0.f, DQB_MUL, grey(0.5f)},
		{"luminance compression", 0.f, grey(0.18f), DQT_LUMA_COMPRESS, 0.1f, DQB_ADD, grey(0.271866f)},
		{"luminance compression at level 0", 0.f, grey(0.18f), DQT_LUMA_COMPRESS, 0.f, DQB_ADD, grey(0.18f)},
		{"colour matrix", 0.f, frgb_t{0.5f, 0.2f, 0.05f, 1.f}, DQT_COL_MATRIX, 0.f, DQB_ADD, frgb_t{0.05f, 0.2f, 0.5f, 1.f}},
	};
	const int w = 48, h = 40;
	for (auto &c : cases)
	{
		current_bracket_case = &c;
		auto got = draw_scene(2, w, h, scene_bracket_case);
		const float want[3] = {c.want.r, c.want.g, c.want.b};
		for (int y = 8; y < h; y += 16)
			for (int x = 8; x < w; x += 16)
			{
				const uint8 *p = &got[y * w + x].r;
				for (int ch = 0; ch < 3; ch++)
					EXPECT_NEAR(p[ch], lrint(lsrgb(want[ch]) * 255.), 1) << c.name << ", pixel " << x << ", " << y << " channel " << ch;
			}
	}
	drawq_soft_quit();
}

// Six brackets deep, two more than are isolated: the fills of every level
// still add up, and the levels beyond the stack stay inside the block
static void scene_deep_brackets()
{
	const rect_t all = rect(xy(-20, -20), xy(70, 70));
	for (int i = 0; i < 6; i++)
	{
		drawq_bracket_open();
		drawq_rect_full(all, 1., frgb_t{0.1f, 0.05f, 0.f, 1.f});
	}
	for (int i = 0; i < 6; i++)
		drawq_bracket_close(DQB_ADD);
}

TEST(QueueRenderer, BracketsDeeperThanTheStack)
{
	auto got = draw_scene(2, 48, 40, scene_deep_brackets);
	EXPECT_NEAR(got[20 * 48 + 20].r, lrint(lsrgb(0.6) * 255.), 1);
	EXPECT_NEAR(got[20 * 48 + 20].g, lrint(lsrgb(0.3) * 255.), 1);
	drawq_soft_quit();
}

// A 12 x 9 picture with the same pixels in its float and 16-bit planes: the
// queue reads the float plane, the direct nearest blit the 16-bit one
static raster_t *nearest_picture()
{
	static raster_t pic = {};
	if (pic.f == NULL)
	{
		pic = make_raster(NULL, xyi(12, 9), xyi(0, 0), IMAGE_USE_FRGB);
		pic.l = (lrgb_t *) calloc(12 * 9, sizeof(lrgb_t));
		for (int i = 0; i < 12 * 9; i++)
		{
			// Neighbours differ strongly, so a wrong pixel or weight shows
			pic.l[i] = lrgb_t{(uint16) ((i * 7919) % 32768), (uint16) ((i * 104729) % 32768), (uint16) (((i & 1) ? 30000 : 3000)), 32768};
			pic.f[i] = frgb_t{pic.l[i].r / 32768.f, pic.l[i].g / 32768.f, pic.l[i].b / 32768.f, 1.f};
		}
		pic.table_index = -1;
	}
	return &pic;
}

static void scene_aanearest_unit()	{ blit_scale(nearest_picture(), 3, xy(1, 1), xy(5.5, 4.25)); }
static void scene_flattop_unit()	{ blit_scale(nearest_picture(), 4, xy(1, 1), xy(5.5, 4.25)); }
static void scene_aanearest_3()		{ blit_scale(nearest_picture(), 3, xy(3, 3), xy(40, 10)); }
static void scene_nearest_3()
{
	// The picture's footprint: source pixel i covers screen pixels 40 + 3i - 1 .. + 1
	blit_scale_nearest(*nearest_picture(), xyi(39, 9), xyi(39 + 36, 9 + 27), xy(40, 10), xy(1. / 3., 1. / 3.));
}
static const xy_t frac_scale = xy(2.5, 2.5), frac_pos = xy(30.3, 20.6);
static void scene_aanearest_frac()	{ blit_scale(nearest_picture(), 3, frac_scale, frac_pos); }

TEST(QueueRenderer, AntialiasedNearestBlits)
{
	const int w = 100, h = 60;
	// At unit scale the nearest pixel mixes with its neighbour by distance,
	// as the flat-top filter's tent does
	expect_same_picture(draw_scene(0, w, h, scene_flattop_unit), draw_scene(2, w, h, scene_aanearest_unit), w, h, "scale 1");
	// At an odd scale and a whole position every screen pixel lies inside one source pixel
	auto nearest = draw_scene(0, w, h, scene_nearest_3);
	auto queued = draw_scene(2, w, h, scene_aanearest_3);
	expect_same_picture(nearest, queued, w, h, "scale 3");
	EXPECT_GT(count_lit(nearest), 36 * 27 - 40) << "the blit draws something";

	// At 2.5 screen pixels per source pixel, a screen pixel more than half a
	// screen pixel from every source pixel border is its nearest pixel; one
	// on a border mixes its two or four neighbours
	queued = draw_scene(2, w, h, scene_aanearest_frac);
	const raster_t *pic = nearest_picture();
	auto source = [&](int i, int j, int c)
	{
		if (i < 0 || j < 0 || i >= pic->dim.x || j >= pic->dim.y)
			return 0;
		const frgb_t &p = pic->f[j * pic->dim.x + i];
		return (int) lrint(lsrgb(c == 0 ? p.r : c == 1 ? p.g : p.b) * 255.);
	};
	int clean = 0, mixed = 0;
	for (int y = 0; y < h; y++)
		for (int x = 0; x < w; x++)
		{
			double u = (x - frac_pos.x) / frac_scale.x, v = (y - frac_pos.y) / frac_scale.y;
			int i = (int) floor(u + 0.5), j = (int) floor(v + 0.5);
			double bu = fabs(u + 0.5 - floor(u + 0.5) - 0.5), bv = fabs(v + 0.5 - floor(v + 0.5) - 0.5);	// distance to the pixel's centre, in source pixels
			double margin = 0.5 - 0.5 / frac_scale.x - 0.01;
			const uint8 *got = &queued[y * w + x].r;
			for (int c = 0; c < 3; c++)
			{
				if (bu < margin && bv < margin)
				{
					ASSERT_NEAR(got[c], source(i, j, c), 1) << x << ", " << y << " channel " << c << " is source pixel " << i << ", " << j;
					clean += c == 0;
					continue;
				}
				// The pixels around the border nearest to it
				int i0 = (int) floor(u), j0 = (int) floor(v), lo = 255, hi = 0;
				for (int dj = 0; dj < 2; dj++)
					for (int di = 0; di < 2; di++)
					{
						lo = std::min(lo, source(i0 + di, j0 + dj, c));
						hi = std::max(hi, source(i0 + di, j0 + dj, c));
					}
				ASSERT_GE(got[c], lo - 3) << x << ", " << y << " channel " << c;
				ASSERT_LE(got[c], hi + 3) << x << ", " << y << " channel " << c;
				mixed += c == 0;
			}
		}
	EXPECT_GT(clean, 12 * 9) << "pixels inside source pixels";
	EXPECT_GT(mixed, 12 * 9) << "pixels on borders";
	drawq_soft_quit();
	free_raster(nearest_picture());
}

// A picture with only its 16-bit plane, queued flat-top at three scales
static raster_t *lrgb_picture()
{
	static raster_t pic = {};
	if (pic.l == NULL)
	{
		pic = make_raster(NULL, xyi(10, 7), xyi(0, 0), IMAGE_USE_LRGB);
		for (int i = 0; i < 10 * 7; i++)
			pic.l[i] = lrgb_t{(uint16) (i * 460), (uint16) (32768 - i * 460), (uint16) ((i * 3001) % 32768), 32768};
		pic.table_index = -1;
	}
	return &pic;
}

static void scene_lrgb_blits()
{
	blit_scale(lrgb_picture(), 4, xy(1, 1), xy(4, 3));
	blit_scale(lrgb_picture(), 4, xy(2.5, 2.5), xy(30.5, 5.25));
	blit_scale(lrgb_picture(), 4, xy(0.5, 0.5), xy(70, 40));
}

TEST(QueueRenderer, BlitsOfA16BitPicture)
{
	const int w = 100, h = 60;
	auto direct = draw_scene(0, w, h, scene_lrgb_blits);
	auto queued = draw_scene(2, w, h, scene_lrgb_blits);
	expect_same_picture(direct, queued, w, h, "16-bit picture");
	EXPECT_GT(count_lit(queued), 10 * 7 * 6) << "the blits draw something";
	drawq_soft_quit();
	free_raster(lrgb_picture());
}

// A queued disc peaks at erf(R / blur) times its colour's erf(R / blur)
// weight, so a disc narrower than its blur fades with its radius instead of
// standing at full strength; a wide disc is full in its middle
static double small_disc_radius;

static void scene_small_disc()
{
	draw_circle(0, lrgb_t{32768, 32768, 32768, 32768}, blend_add, xy(24, 20), small_disc_radius, 1., 1.);
}

TEST(QueueRenderer, SmallDiscsFadeWithTheirRadius)
{
	const double radii[] = {0.25, 0.5, 1., 2., 8.};
	for (double r : radii)
	{
		small_disc_radius = r;
		auto got = draw_scene(2, 48, 40, scene_small_disc);
		double peak = erf(r) * erf(r);
		EXPECT_NEAR(got[20 * 48 + 24].g, lrint(lsrgb(peak) * 255.), 1) << "radius " << r;
	}
	drawq_soft_quit();
}

// A picture whose pixels are not all in the data mirror draws nothing rather
// than the mirror's other bytes: a byte plane shorter than its format needs
// (read past its end), and one that got no room (given offset 0, where the
// first picture lies)
static raster_t short_picture;

static void scene_short_picture()
{
	blit_scale(blit_picture(), 4, xy(1, 1), xy(5, 4));
	blit_scale(&short_picture, 4, xy(1, 1), xy(60, 30));
}

TEST(QueueRenderer, PictureWithoutItsPixelsInTheMirrorDrawsNothing)
{
	const size_t sizes[] = {16, 0};
	for (size_t size : sizes)
	{
		frgb_t white[1] = {{1.f, 1.f, 1.f, 1.f}};
		short_picture = make_raster_empty();
		short_picture.dim = xyi(4, 4);
		short_picture.buf = (uint8 *) white;
		short_picture.buf_size = size;
		short_picture.buf_fmt = 0;	// read as float pixels, 16 bytes each
		auto got = draw_scene(2, 80, 50, scene_short_picture);
		for (int y = 28; y < 36; y++)
			for (int x = 58; x < 66; x++)
				ASSERT_EQ(got[y * 80 + x].r | got[y * 80 + x].g | got[y * 80 + x].b, 0) << "byte plane of " << size << " bytes, pixel " << x << ", " << y;
		EXPECT_GT(got[6 * 80 + 8].g, 0) << "the whole picture is drawn";
	}
	drawq_soft_quit();
	free_raster(blit_picture());
}

// A queue of only a bracket and an effect renders as if neither were there,
// whatever the effect and the bracket's blending: the bracket's content is
// empty and stays so through the effect, and every blend of empty on black
// is black (0 / 0 included, which counts as 0)
static int only_effect_type, only_mode;
static void scene_only_bracket_and_effect()
{
	drawq_bracket_open();
	draw_effect_arg_double(only_effect_type, only_effect_type == DQT_CLIP ? -1. : 3.);
	drawq_bracket_close(only_mode);
}
static void scene_nothing() {}

TEST(QueueRenderer, OnlyABracketAndAnEffectRenderAsIfNeitherWereThere)
{
	const int w = 70, h = 40;
	const auto empty = draw_scene(2, w, h, scene_nothing);
	const int effects[] = {DQT_GAIN, DQT_GAIN_PARAB, DQT_LUMA_COMPRESS, DQT_CLIP};
	for (int type : effects)
		for (int mode = DQB_ADD; mode <= DQB_SOLID; mode++)
		{
			only_effect_type = type;
			only_mode = mode;
			const auto got = draw_scene(2, w, h, scene_only_bracket_and_effect);
			ASSERT_EQ(memcmp(got.data(), empty.data(), empty.size() * sizeof(srgb_t)), 0) << "effect " << type << ", blend " << mode;
		}
	drawq_soft_quit();
}
