// The window in OpenCL queue mode presents the frame that direct drawing
// presents; without a driver it falls back to the CPU queue. CTest runs it
// with SDL's dummy video driver and once more in an X window under xvfb-run.
#include <gtest/gtest.h>
#include <SDL2/SDL.h>
#include <cstdlib>
#include <cstring>
#include <vector>
#include "support/gui/window.h"
#include "support/gui/zoom.h"
#include "support/graphics/drawing_dispatch.h"
#include "support/graphics/framebuffer.h"
#include "support/graphics/drawqueue.h"
#include "support/graphics/data_cl.h"
#include "support/graphics/frame_timing.h"
#include "support/graphics/framebuffer_cl.h"
#include "opencl_test_env.h"
#include <string>

// Opens the window in mode, draws the same frame several times and returns
// what the window shows (ARGB), empty when it cannot be read back
static std::vector<uint32> present(int mode, int *mode_used)
{
	setenv("SDL_VIDEODRIVER", "dummy", 0);
	opencl_test_data_home();
	fbs = framebuffer_t{};
	fb = &fbs;
	fbs.use_drawq = mode;
	const int w = 160, h = 100;
	sdl_graphics_init_full("test", xyi(w, h), 0, 0);
	*mode_used = fb->use_drawq;
	zc = init_zoom(NULL, 0.8);
	calc_screen_limits(&zc);
	const lrgb_t warm = {30000, 12000, 3000, 32768}, cool = {2000, 9000, 26000, 32768};
	for (int i = 0; i < 4; i++)
	{
		draw_rect_full(rect(xy(10.5, 8.2), xy(90.3, 60.7)), 1., warm, blend_add, 1.);
		draw_line_thin(xy(5, 90), xy(150, 12), 1.2, cool, blend_add, 1.);
		sdl_flip_fb();
	}
	// The last frame's timing record: the queue stamps its start, compiled
	// lists, upload and hand-over in that order, direct drawing the same
	// stamps after its present
	const frame_timing_t *last = frame_timing_back(1);
	if (last)
	{
		const double *t = last->t;
		EXPECT_LE(t[FT_FLIP_START], t[FT_QUEUE_START]) << "mode " << fb->use_drawq;
		EXPECT_LE(t[FT_QUEUE_START], t[FT_QUEUE_SUBMITTED]) << "mode " << fb->use_drawq;
		EXPECT_LE(t[FT_QUEUE_SUBMITTED], t[FT_FLIP_END]) << "mode " << fb->use_drawq;
		EXPECT_GT(t[FT_LISTS_COMPILED], 0.) << "mode " << fb->use_drawq;
		EXPECT_GT(t[FT_DATA_UPLOADED], 0.) << "mode " << fb->use_drawq;
		if (fb->use_drawq)
		{
			EXPECT_LE(t[FT_QUEUE_START], t[FT_LISTS_COMPILED]) << "mode " << fb->use_drawq;
			EXPECT_LE(t[FT_LISTS_COMPILED], t[FT_DATA_UPLOADED]) << "mode " << fb->use_drawq;
			EXPECT_LE(t[FT_DATA_UPLOADED], t[FT_QUEUE_SUBMITTED]) << "mode " << fb->use_drawq;
		}
		// The frame before it was waited for: its renderer's stamps are in
		const double *before = frame_timing_back(2)->t;
		if (fb->use_drawq)
		{
			EXPECT_GT(before[FT_RENDER_START], 0.) << "mode " << fb->use_drawq;
			EXPECT_LE(before[FT_RENDER_START], before[FT_RENDER_END]) << "mode " << fb->use_drawq;
		}
	}
	else
		ADD_FAILURE() << "no timing ring after four flips";
	std::vector<uint32> px((size_t) w * h);
	SDL_Rect r = {0, 0, w, h};
	if (fb->renderer == NULL || SDL_RenderReadPixels(fb->renderer, &r, SDL_PIXELFORMAT_ARGB8888, px.data(), w * 4))
		px.clear();
	sdl_quit_actions();
	drawq_free();
	data_cl_free();
	free_raster(&fbs.r);
	fbs = framebuffer_t{};
	return px;
}

TEST(OpenclWindow, PresentsTheDirectFrame)
{
	int used_direct = -1, used_cl = -1;
	std::vector<uint32> direct = present(0, &used_direct), cl = present(1, &used_cl);
	ASSERT_EQ(used_direct, 0);
	if (opencl_expected_missing())
		EXPECT_NE(used_cl, 1) << "no driver: the window leaves the OpenCL queue";
	else
		EXPECT_EQ(used_cl, 1);
	// Under a real X server (the CTest entry run by xvfb-run sets the
	// variable) the renderer can always be read back: not reading is a failure
	if (getenv("MIRAVOLANTEX_TEST_READBACK"))
	{
		ASSERT_FALSE(direct.empty() || cl.empty()) << "the window's frame could not be read back";
	}
	if (direct.empty() || cl.empty())
		GTEST_SKIP() << "the renderer cannot be read back";
	ASSERT_EQ(direct.size(), cl.size());
	int worst = 0;
	long lit = 0;
	for (size_t i = 0; i < direct.size(); i++)
	{
		for (int c = 0; c < 3; c++)
		{
			int a = (direct[i] >> (8 * c)) & 255, b = (cl[i] >> (8 * c)) & 255;
			worst = std::max(worst, abs(a - b));
		}
		lit += (direct[i] & 0xFFFFFF) != 0;
	}
	EXPECT_LE(worst, 3);
	EXPECT_GT(lit, 1000) << "the frame shows the scene";
}

// With GL sharing the flip hands the kernel's texture to GL before drawing
// it: a release or a finish that fails is reported and ends that flip before
// anything is shown or counted. A context without a command queue makes the
// OpenCL calls themselves fail.
TEST(OpenclWindow, FlipEndsAtAFailedHandOverToGl)
{
	setenv("SDL_VIDEODRIVER", "dummy", 0);
	fbs = framebuffer_t{};
	fb = &fbs;
	fbs.use_drawq = 2;	// keeps the renderer that the GL path presents with
	sdl_graphics_init_full("test", xyi(64, 48), 0, 0);
	if (fb->use_drawq != 2 || fb->renderer == NULL)
	{
		sdl_quit_actions();
		free_raster(&fbs.r);
		fbs = framebuffer_t{};
		GTEST_SKIP() << "no renderer to present with";
	}
	fb_cl_t *cl = (fb_cl_t *) calloc(1, sizeof(fb_cl_t));
	cl->gl_sharing = 1;
	cl->gl_tex = 1;
	fb->cl = cl;
	fb->use_drawq = 1;
	fb->first_flip_done = 1;
	struct { int acquire_each_frame, finish_before_gl; const char *line; } cases[] = {
		{1, 0, "clEnqueueReleaseGLObjects in sdl_flip_fb() failed (err "},
		{1, 1, "clEnqueueReleaseGLObjects in sdl_flip_fb() failed (err "},
		{0, 1, "clFinish in sdl_flip_fb() failed (err "},
	};
	for (auto &c : cases)
	{
		cl->cl_acquire_each_frame = c.acquire_each_frame;
		cl->cl_finish_before_gl = c.finish_before_gl;
		const int64 frames = fb->frame_count;
		testing::internal::CaptureStderr();
		sdl_flip_fb();
		const std::string err = testing::internal::GetCapturedStderr();
		EXPECT_NE(err.find(c.line), std::string::npos) << c.line << " in: " << err;
		EXPECT_EQ(err.find("0: CL_SUCCESS"), std::string::npos) << err;
		EXPECT_EQ(fb->frame_count, frames) << c.line << ": the flip ended there";
	}
	fb->cl = NULL;
	free(cl);
	fb->use_drawq = 2;
	sdl_quit_actions();
	drawq_free();
	data_cl_free();
	free_raster(&fbs.r);
	fbs = framebuffer_t{};
}
