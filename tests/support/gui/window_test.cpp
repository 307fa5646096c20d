#include <gtest/gtest.h>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>
#include "support/graphics/framebuffer.h"
#include "support/gui/window.h"
#include "support/gui/zoom.h"

TEST(Window, VsyncWait)
{
	struct Case { int hz; uint32 elapsed; int wait; };
	const Case cases[] = {
		{60, 10, 6},
		{60, 20, -4},
		{0, 10, 6},	// unknown refresh rate counts as 60 Hz
		{120, 0, 7},
	};
	for (const Case &c : cases)
		EXPECT_EQ(vsync_wait_ms(c.hz, c.elapsed), c.wait) << c.hz << " Hz, " << c.elapsed << " ms";
}

TEST(Window, Rects)
{
	SDL_Rect r = recti_to_sdl_rect(recti_t{xyi(10, 20), xyi(5, 29)});
	EXPECT_EQ(r.x, 5);
	EXPECT_EQ(r.y, 20);
	EXPECT_EQ(r.w, 6);
	EXPECT_EQ(r.h, 10);
}

struct WindowFixture : ::testing::Test
{
	void SetUp() override
	{
		setenv("SDL_VIDEODRIVER", "dummy", 0);
		fbs = framebuffer_t{};
		fb = &fbs;
		sdl_graphics_init_autosize("test", SDL_WINDOW_RESIZABLE, 0);
		zc = init_zoom(NULL, 0.8);
		calc_screen_limits(&zc);
	}
	void TearDown() override
	{
		sdl_quit_actions();
		free_raster(&fbs.r);
		fbs = framebuffer_t{};
	}
};

TEST_F(WindowFixture, CreatePresentResizeFullscreen)
{
	ASSERT_NE(fb->window, nullptr);
	recti_t u = sdl_get_display_usable_rect(0);
	EXPECT_EQ(fb->w, u.p1.x - u.p0.x + 1 - 16);
	EXPECT_EQ(fb->h, u.p1.y - u.p0.y + 1 - 46);
	EXPECT_EQ(fb->r.dim.x, fb->w);

	for (int i = 0; i < 100; i++)
	{
		fb->r.l[(size_t) (i % fb->h) * fb->w + i] = lrgb_t{30000, 20000, 10000, 32768};
		sdl_flip_fb();
	}
	EXPECT_EQ(fb->frame_count, 100);
	EXPECT_EQ(fb->timing_index, 100);

	struct Case { int w, h; };
	const Case sizes[] = {{320, 200}, {fb->maxdim.x + 500, fb->maxdim.y + 300}, {640, 480}};
	for (const Case &c : sizes)
	{
		SDL_SetWindowSize(fb->window, c.w, c.h);
		int w, h;
		SDL_GetWindowSize(fb->window, &w, &h);
		EXPECT_EQ(sdl_handle_window_resize(&zc), 1) << c.w << "x" << c.h;
		EXPECT_EQ(fb->w, w);
		EXPECT_EQ(fb->r.dim.y, h);
		EXPECT_GE((size_t) fb->r.as, (size_t) w * h);
		// Drawing over the whole new window stays in bounds (checked by ASan)
		for (size_t p = 0; p < (size_t) fb->w * fb->h; p += 997)
			fb->r.l[p] = lrgb_t{1, 1, 1, 1};
		fb->r.l[(size_t) fb->w * fb->h - 1] = lrgb_t{1, 1, 1, 1};
		sdl_flip_fb();
		EXPECT_EQ(sdl_handle_window_resize(&zc), 0);
	}

	recti_t before = sdl_get_window_rect(fb->window);
	for (int i = 0; i < 2; i++)
	{
		EXPECT_EQ(sdl_toggle_borderless_fullscreen(), 1);
		sdl_flip_fb();
		EXPECT_EQ(sdl_toggle_borderless_fullscreen(), 0);
		recti_t after = sdl_get_window_rect(fb->window);
		EXPECT_EQ(after.p0.x, before.p0.x);
		EXPECT_EQ(after.p0.y, before.p0.y);
		EXPECT_EQ(after.p1.x, before.p1.x);
		EXPECT_EQ(after.p1.y, before.p1.y);
	}
}

// The timing ring in direct drawing, after 1, 120 (the index back at 0), 121
// and 130 flips: made by the first flip; the current record holds only the
// stamps 0 and 1 taken after the last flip; each record of a shown frame holds
// 0 to 8 in the order of the steps that take them (0 and 1 before the flip,
// then 2, 4, 5, 7, 6, 3 and 8), its stamp 8 the next record's 0; 9 and 10 are
// never written. The first frame had no frame before it: its 0 and 1 stay 0.
TEST_F(WindowFixture, FrameTimingRingInDirectDrawing)
{
	ASSERT_NE(fb->window, nullptr);
	EXPECT_EQ(fb->timing, nullptr) << "no ring before the first flip";
	const int flips[] = {1, 119, 1, 9};
	int done = 0;
	for (int n : flips)
	{
		for (int i = 0; i < n; i++)
			sdl_flip_fb();
		done += n;
		ASSERT_NE(fb->timing, nullptr);
		EXPECT_EQ(fb->timing_as, FRAME_TIMING_COUNT);
		EXPECT_EQ(fb->timing_count, FRAME_TIMING_COUNT);
		EXPECT_EQ(fb->timing_index, done % FRAME_TIMING_COUNT);

		const double *cur = frame_timing_back(0)->t;
		EXPECT_GT(cur[FT_WORK_END], 0.) << done;
		EXPECT_GE(cur[FT_SLEEP_END], cur[FT_WORK_END]) << done;
		for (int i = FT_FLIP_START; i < FRAME_TIMING_STAMPS; i++)
			EXPECT_EQ(cur[i], 0.) << done << " flips, stamp " << i;

		const int shown = done < FRAME_TIMING_COUNT ? done : FRAME_TIMING_COUNT - 1;
		for (int back = 1; back <= shown; back++)
		{
			const double *t = frame_timing_back(back)->t;
			const double *next = frame_timing_back(back - 1)->t;
			const bool first = back == done;
			const int order[] = {FT_WORK_END, FT_SLEEP_END, FT_FLIP_START, FT_QUEUE_START, FT_LISTS_COMPILED, FT_QUEUE_SUBMITTED, FT_DATA_UPLOADED, FT_ON_SCREEN, FT_FLIP_END};
			for (int k = first ? 3 : 1; k < 9; k++)
				ASSERT_LE(t[order[k - 1]], t[order[k]]) << done << " flips, " << back << " back: stamp " << order[k - 1] << " after " << order[k];
			if (first)
			{
				EXPECT_EQ(t[FT_WORK_END], 0.);
				EXPECT_EQ(t[FT_SLEEP_END], 0.);
			}
			EXPECT_GT(t[FT_FLIP_START], 0.);
			EXPECT_EQ(t[FT_FLIP_END], next[FT_WORK_END]) << done << " flips, " << back << " back";
			EXPECT_EQ(t[9], 0.);
			EXPECT_EQ(t[10], 0.);
		}
	}
}

TEST(Window, RendererLookup)
{
	EXPECT_EQ(get_sdl_renderer_index("no such renderer"), -1);
	SDL_RendererInfo info;
	if (SDL_GetNumRenderDrivers() > 0 && SDL_GetRenderDriverInfo(0, &info) == 0)
	{
		EXPECT_EQ(get_sdl_renderer_index(info.name), 0);
	}
}

// The dummy driver has no OpenGL, as a machine without a display has none
TEST_F(WindowFixture, OpenGLContextFailsCleanly)
{
	ASSERT_NE(fb->window, nullptr);
	testing::internal::CaptureStderr();
	SDL_GLContext ctx = init_sdl_gl(fb->window);
	std::string err = testing::internal::GetCapturedStderr();
	if (ctx)
	{
		SDL_GL_DeleteContext(ctx);	// a driver with OpenGL after all
		GTEST_SKIP() << "this video driver makes OpenGL contexts";
	}
	EXPECT_EQ(err.rfind("OpenGL context could not be created. SDL Error: ", 0), 0u) << err;
	EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;

	testing::internal::CaptureStderr();
	EXPECT_EQ(init_sdl_gl(NULL), nullptr);
	err = testing::internal::GetCapturedStderr();
	EXPECT_EQ(err.rfind("OpenGL context could not be created.", 0), 0u) << err;
}

// The border sizes: the dummy driver has no window manager, so SDL either
// gives sizes (none negative) or fails, and then every size is 0 and SDL's
// reason is said in one line
TEST_F(WindowFixture, BorderSizesOrZerosWithTheReason)
{
	ASSERT_NE(fb->window, nullptr);
	struct { const char *name; SDL_Window *window; } cases[] = {
		{"the window", fb->window},
		{"no window", NULL},
	};
	for (auto &c : cases)
	{
		testing::internal::CaptureStderr();
		sdl_window_border_t b = sdl_get_window_border(c.window);
		std::string err = testing::internal::GetCapturedStderr();
		const int sizes[] = {b.top, b.left, b.bottom, b.right};
		if (err.empty())
		{
			EXPECT_NE(c.window, nullptr) << c.name << ": no window must be said";
			for (int v : sizes)
				EXPECT_GE(v, 0) << c.name;
			continue;
		}
		EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << c.name << ": " << err;
		for (int v : sizes)
			EXPECT_EQ(v, 0) << c.name << ": " << err;
	}
}

// Where the window is first shown: inside the usable area of the screen less
// the border a window manager draws, 16 x 46 pixels smaller and centred, so
// that nothing of it starts off the screen and it never moves once shown
TEST(Window, FirstPlaceIsInTheUsableArea)
{
	struct { const char *name; recti_t area; sdl_window_border_t border; recti_t inside; } cases[] = {
		{"1600 x 900, no window manager", {{0, 0}, {1599, 899}}, {0, 0, 0, 0}, {{8, 23}, {1591, 876}}},
		{"a title bar and thin sides", {{0, 0}, {1599, 899}}, {30, 2, 2, 2}, {{10, 53}, {1589, 874}}},
		{"below a 24-pixel desktop panel", {{0, 24}, {1279, 799}}, {0, 0, 0, 0}, {{8, 47}, {1271, 776}}},
		{"a second display on the right", {{1920, 0}, {3199, 1023}}, {20, 1, 1, 1}, {{1929, 43}, {3190, 999}}},
		{"a border wider than the area", {{0, 0}, {9, 9}}, {20, 20, 20, 20}, {{20, 20}, {20, 20}}},
	};
	for (auto &c : cases)
	{
		recti_t r = sdl_window_rect_in_area(c.area, c.border);
		EXPECT_EQ(r.p0.x, c.inside.p0.x) << c.name;
		EXPECT_EQ(r.p0.y, c.inside.p0.y) << c.name;
		EXPECT_EQ(r.p1.x, c.inside.p1.x) << c.name;
		EXPECT_EQ(r.p1.y, c.inside.p1.y) << c.name;
	}
}

// The usable area of 1440 x 875 pixels gives a window of 1424 x 829: 16
// pixels less in width, 46 less in height, wherever the area lies
TEST(Window, AutosizeOfA1440By875Area)
{
	struct { const char *name; recti_t area; } cases[] = {
		{"at the origin", {{0, 0}, {1439, 874}}},
		{"below a 25-pixel panel", {{0, 25}, {1439, 899}}},
		{"on a second display", {{1440, 0}, {2879, 874}}},
	};
	for (auto &c : cases)
	{
		recti_t r = sdl_window_rect_in_area(c.area, sdl_window_border_t{0, 0, 0, 0});
		EXPECT_EQ(r.p1.x - r.p0.x + 1, 1424) << c.name;
		EXPECT_EQ(r.p1.y - r.p0.y + 1, 829) << c.name;
		EXPECT_EQ(r.p0.x, c.area.p0.x + 8) << c.name;
		EXPECT_EQ(r.p0.y, c.area.p0.y + 23) << c.name;
	}
}

// A draw-queue mode the machine can't run falls back to direct drawing with
// its reason in one line; a mode it can run, and direct drawing, stay
TEST(Window, UnusableDrawQueueModeFallsBackWithItsReason)
{
	struct { const char *name; int mode, opencl_ok, cpu_ok, want; const char *said; } cases[] = {
		{"direct", 0, 0, 0, 0, ""},
		{"OpenCL with a context", 1, 1, 0, 1, ""},
		{"OpenCL without one", 1, 0, 1, 0, "In sdl_graphics_init_full(): Cannot render using the OpenCL draw queue\n"},
		{"CPU queue on SSE4.1", 2, 0, 1, 2, ""},
		{"CPU queue without", 2, 1, 0, 0, "In sdl_graphics_init_full(): Cannot render using the software draw queue on a CPU that lacks SSSE3 or SSE4.1. Go buy a new computer, this ancient wreck is unworthy of running my code.\n"},
	};
	for (auto &c : cases)
	{
		testing::internal::CaptureStderr();
		EXPECT_EQ(sdl_usable_drawq_mode(c.mode, c.opencl_ok, c.cpu_ok), c.want) << c.name;
		EXPECT_EQ(testing::internal::GetCapturedStderr(), c.said) << c.name;
	}
}

// The autosized window is made where it stays: at its place in the usable
// area, the frame buffer of its size
TEST_F(WindowFixture, AutosizedWindowIsMadeInItsPlace)
{
	ASSERT_NE(fb->window, nullptr);
	recti_t u = sdl_get_display_usable_rect(0);
	recti_t want = sdl_window_rect_in_area(u, sdl_window_border_t{0, 0, 0, 0});
	recti_t w = sdl_get_window_rect(fb->window);
	EXPECT_EQ(w.p0.x, want.p0.x);
	EXPECT_EQ(w.p0.y, want.p0.y);
	EXPECT_EQ(w.p1.x, want.p1.x);
	EXPECT_EQ(w.p1.y, want.p1.y);
	EXPECT_EQ(fb->w, want.p1.x - want.p0.x + 1);
	EXPECT_EQ(fb->h, want.p1.y - want.p0.y + 1);
}

// A picture of the window's size where every pixel differs from its
// neighbours and from the pictures of other seeds
static std::vector<srgb_t> test_picture(int w, int h, int seed)
{
	std::vector<srgb_t> p((size_t) w * h);
	for (int y = 0; y < h; y++)
		for (int x = 0; x < w; x++)
			p[(size_t) y * w + x] = srgb_t{(uint8) (x + seed), (uint8) (y * 3 + seed), (uint8) (x ^ y ^ seed), 255};
	return p;
}

// The pixel shown at (x, y) as r, g, b bytes in 0xRRGGBB; -1 when it can't be read
static int64 shown_pixel(int x, int y)
{
	uint32 px = 0;
	SDL_Rect r = {x, y, 1, 1};
	if (fb->renderer == NULL || SDL_RenderReadPixels(fb->renderer, &r, SDL_PIXELFORMAT_ARGB8888, &px, 4))
		return -1;
	return px & 0xffffff;
}

// The number of pixels of the window that don't show the picture p
static int pixels_not_shown(const std::vector<srgb_t> &p)
{
	int wrong = 0;
	for (int y = 0; y < fb->h; y++)
		for (int x = 0; x < fb->w; x++)
		{
			const srgb_t v = p[(size_t) y * fb->w + x];
			wrong += shown_pixel(x, y) != ((int64) v.r << 16 | v.g << 8 | v.b);
		}
	return wrong;
}

// A flip of rectangles shows the picture, whatever was shown before and
// whatever size the window took since: the whole of it when the window was
// resized, which left nothing of the previous picture to keep
TEST_F(WindowFixture, FlipsShowThePictureAfterResizes)
{
	ASSERT_NE(fb->window, nullptr);
	struct Case { const char *name; int w, h; };
	const Case cases[] = {{"as made", 0, 0}, {"smaller", 200, 120}, {"larger", 333, 211}};
	for (const Case &c : cases)
	{
		if (c.w > 0)
		{
			SDL_SetWindowSize(fb->window, c.w, c.h);
			EXPECT_EQ(sdl_handle_window_resize(&zc), 1) << c.name;
		}
		else
		{
			sdl_flip_fb_srgb(test_picture(fb->w, fb->h, 1).data());
			EXPECT_EQ(pixels_not_shown(test_picture(fb->w, fb->h, 1)), 0) << c.name;
		}
		// after a resize, no full flip: the rectangles are all that is asked for
		const std::vector<srgb_t> p = test_picture(fb->w, fb->h, 7);
		const recti_t rects[] = {{xyi(3, 4), xyi(40, 9)}, {xyi(fb->w - 20, fb->h - 5), xyi(fb->w + 50, fb->h + 50)}};
		sdl_flip_fb_srgb_rects(p.data(), rects, 2);
		if (c.w > 0)
			EXPECT_EQ(pixels_not_shown(p), 0) << c.name;
		else
		{
			// as made, the rest still shows the picture of the full flip
			const std::vector<srgb_t> old = test_picture(fb->w, fb->h, 1);
			std::vector<srgb_t> want = old;
			for (const recti_t &r : rects)
				for (int y = r.p0.y; y <= r.p1.y && y < fb->h; y++)
					for (int x = r.p0.x; x <= r.p1.x && x < fb->w; x++)
						want[(size_t) y * fb->w + x] = p[(size_t) y * fb->w + x];
			EXPECT_EQ(pixels_not_shown(want), 0) << c.name;
		}
	}
}

// Frames go through the renderer's streaming texture even when the renderer
// draws in software (the dummy driver has no other) onto the window's
// surface: a flip of rectangles uploads only them into the texture, and the
// present shows the whole texture, so that what else was left on the
// window's surface (a mark) is covered by the picture the texture keeps
TEST_F(WindowFixture, FlipOfRectanglesPresentsTheWholeTexture)
{
	ASSERT_NE(fb->window, nullptr);
	ASSERT_NE(fb->renderer, nullptr);
	ASSERT_NE(fb->texture, nullptr);
	SDL_Surface *s = SDL_GetWindowSurface(fb->window);
	ASSERT_NE(s, nullptr);
	ASSERT_EQ(s->format->BytesPerPixel, 4);
	const std::vector<srgb_t> p = test_picture(fb->w, fb->h, 2), q = test_picture(fb->w, fb->h, 5);
	sdl_flip_fb_srgb(p.data());
	const uint32 mark = 0x123456;
	struct Case { const char *name; int x, y; bool in_rect; };
	const Case marks[] = {{"above the rectangle", 50, 9, false}, {"in it", 50, 10, true}, {"beside it", 61, 12, false}, {"its last pixel", 60, 15, true}};
	for (const Case &m : marks)
		memcpy((char *) s->pixels + (size_t) m.y * s->pitch + (size_t) m.x * 4, &mark, 4);
	const recti_t r = {xyi(20, 10), xyi(60, 15)};
	sdl_flip_fb_srgb_rects(q.data(), &r, 1);
	for (const Case &m : marks)
	{
		const srgb_t v = (m.in_rect ? q : p)[(size_t) m.y * fb->w + m.x];
		EXPECT_EQ(shown_pixel(m.x, m.y), (int64) v.r << 16 | v.g << 8 | v.b) << m.name;
	}
}

// Which renderers draw on the processor: SDL's own software one does; no renderer doesn't
TEST_F(WindowFixture, SoftwareRenderersAreTold)
{
	ASSERT_NE(fb->window, nullptr);
	EXPECT_EQ(sdl_renderer_is_software(NULL), 0);
	SDL_Window *w = SDL_CreateWindow("other", 0, 0, 64, 48, SDL_WINDOW_HIDDEN);
	ASSERT_NE(w, nullptr);
	SDL_Renderer *r = SDL_CreateRenderer(w, get_sdl_renderer_index("software"), SDL_RENDERER_SOFTWARE);
	ASSERT_NE(r, nullptr) << SDL_GetError();
	EXPECT_EQ(sdl_renderer_is_software(r), 1);
	SDL_DestroyRenderer(r);
	SDL_DestroyWindow(w);
	// the fixture's window, made by the dummy driver, keeps its software
	// renderer and presents through its streaming texture
	EXPECT_EQ(sdl_renderer_is_software(fb->renderer), 1);
	EXPECT_NE(fb->texture, nullptr);
}
