// The window in CPU draw-queue mode: frames shown one flip after they were
// queued, resizes beyond the maximum size regridding the sectors, exit
// stopping the renderer.
#include <gtest/gtest.h>
#include <SDL2/SDL.h>
#include <cstdlib>
#include "support/gui/window.h"
#include "support/gui/zoom.h"
#include "support/graphics/drawing_dispatch.h"
#include "support/graphics/framebuffer.h"
#include "support/graphics/drawqueue.h"
#include "support/graphics/data_cl.h"

struct QueueWindowFixture : ::testing::Test
{
	void SetUp() override
	{
		setenv("SDL_VIDEODRIVER", "dummy", 0);
		fbs = framebuffer_t{};
		fb = &fbs;
		fbs.use_drawq = 2;
		sdl_graphics_init_full("test", xyi(320, 200), 0, SDL_WINDOW_RESIZABLE);
		zc = init_zoom(NULL, 0.8);
		calc_screen_limits(&zc);
	}
	void TearDown() override
	{
		sdl_quit_actions();
		drawq_free();
		data_cl_free();
		free_raster(&fbs.r);
		fbs = framebuffer_t{};
	}
	// The red of the presented pixel, -1 when the renderer cannot be read back
	int presented_red(int x, int y)
	{
		uint32 px = 0;
		SDL_Rect r = {x, y, 1, 1};
		if (SDL_RenderReadPixels(fb->renderer, &r, SDL_PIXELFORMAT_ARGB8888, &px, 4))
			return -1;
		return (px >> 16) & 255;
	}
};

TEST_F(QueueWindowFixture, PresentsQueuedFramesAndResizes)
{
	ASSERT_NE(fb->window, nullptr);
	if (fb->use_drawq != 2)
		GTEST_SKIP() << "no SSSE3 and SSE4.1: the window draws directly";
	ASSERT_NE(fb->drawq_data, nullptr);

	const lrgb_t white = {32768, 32768, 32768, 32768};
	for (int i = 0; i < 10; i++)
	{
		draw_rect_full(rect(xy(10, 10), xy(60, 40)), 1., white, blend_add, 1.);
		sdl_flip_fb();
	}
	EXPECT_EQ(fb->frame_count, 10);
	int red = presented_red(30, 25);
	if (red >= 0)
	{
		EXPECT_EQ(red, 255);
		EXPECT_EQ(presented_red(200, 150), 0);
	}

	struct Case { int w, h; };
	const Case sizes[] = {{200, 120}, {fb->maxdim.x + 500, fb->maxdim.y + 300}, {640, 480}};
	for (const Case &c : sizes)
	{
		SDL_SetWindowSize(fb->window, c.w, c.h);
		EXPECT_EQ(sdl_handle_window_resize(&zc), 1) << c.w << "x" << c.h;
		int side = 1 << fb->sector_size;
		EXPECT_GE(fb->sector_w * side, fb->w) << c.w << "x" << c.h;
		EXPECT_GE(fb->sector_total / fb->sector_w * side, fb->h) << c.w << "x" << c.h;
		// A box over the whole window stays within the grid and the texture (ASan)
		draw_rect_full(rect(xy(-5, -5), xy(fb->w + 5, fb->h + 5)), 1., white, blend_add, 0.5);
		sdl_flip_fb();
		sdl_flip_fb();
	}
}

// The timing ring in the CPU queue: a flip shows the frame queued by the one
// before (stamp 3), then queues its own (the queue's stamps 4, 5, 6 and 7)
// and ends (8); the first flip has nothing to show, so its stamp 3 stays 0.
// The renderer's start and end (9, 10) reach a frame's record when the next
// flip has waited for it: the last frame queued has none yet.
TEST_F(QueueWindowFixture, FrameTimingRingInTheQueue)
{
	ASSERT_NE(fb->window, nullptr);
	if (fb->use_drawq != 2)
		GTEST_SKIP() << "no SSSE3 and SSE4.1: the window draws directly";
	const lrgb_t white = {32768, 32768, 32768, 32768};
	const int n = 5;
	for (int i = 0; i < n; i++)
	{
		draw_rect_full(rect(xy(10, 10), xy(60, 40)), 1., white, blend_add, 1.);
		sdl_flip_fb();
	}
	ASSERT_NE(fb->timing, nullptr);
	EXPECT_EQ(fb->timing_index, n);
	for (int back = 1; back <= n; back++)
	{
		const double *t = frame_timing_back(back)->t;
		const bool first = back == n;
		EXPECT_EQ(t[FT_ON_SCREEN] > 0., !first) << back << " back";
		if (!first)
		{
			EXPECT_LE(t[FT_WORK_END], t[FT_SLEEP_END]) << back;
			EXPECT_LE(t[FT_SLEEP_END], t[FT_FLIP_START]) << back;
			EXPECT_LE(t[FT_FLIP_START], t[FT_ON_SCREEN]) << back;
			EXPECT_LE(t[FT_ON_SCREEN], t[FT_QUEUE_START]) << back;
		}
		EXPECT_GT(t[FT_FLIP_START], 0.) << back;
		EXPECT_LE(t[FT_FLIP_START], t[FT_QUEUE_START]) << back;
		EXPECT_LE(t[FT_QUEUE_START], t[FT_QUEUE_SUBMITTED]) << back;
		EXPECT_LE(t[FT_QUEUE_SUBMITTED], t[FT_FLIP_END]) << back;
		EXPECT_EQ(t[FT_FLIP_END], frame_timing_back(back - 1)->t[FT_WORK_END]) << back;
		EXPECT_LE(t[FT_QUEUE_START], t[FT_LISTS_COMPILED]) << back;
		EXPECT_LE(t[FT_LISTS_COMPILED], t[FT_DATA_UPLOADED]) << back;
		EXPECT_LE(t[FT_DATA_UPLOADED], t[FT_QUEUE_SUBMITTED]) << back;
		if (back == 1)
		{
			EXPECT_EQ(t[FT_RENDER_START], 0.) << "the last frame is still in flight";
			EXPECT_EQ(t[FT_RENDER_END], 0.) << "the last frame is still in flight";
			continue;
		}
		EXPECT_LE(t[FT_DATA_UPLOADED], t[FT_RENDER_START]) << back;
		EXPECT_LE(t[FT_RENDER_START], t[FT_RENDER_END]) << back;
		EXPECT_LE(t[FT_RENDER_END], frame_timing_back(back - 1)->t[FT_ON_SCREEN]) << back;
	}
}
