/*
 * Puts a scripted platform and a private frame buffer behind the GUI's globals for each test, and
 * restores the default seam and frame buffer afterwards. The fake functions read and write the one
 * global fake, which SetUp resets before installing them.
 */
#include "input_fixture.h"

fake_platform_t fake;

static uint32 fake_mouse_state(int *x, int *y) { *x = fake.x; *y = fake.y; return fake.mask; }
static recti_t fake_window_rect() { return fake.win; }
static void fake_warp(int x, int y) { fake.warps++; fake.warp_x = x; fake.warp_y = y; }
static void fake_relative(int on) { fake.relative = on; }
static void fake_cursor(int on) { fake.cursor = on; }
static uint32 fake_now() { return fake.now; }

void InputFixture::SetUp()
{
	fake = fake_platform_t{};
	gui_input_seam = gui_input_seam_t{fake_mouse_state, fake_window_rect, fake_warp, fake_relative, fake_cursor, fake_now};
	// mine keeps the buffer for TearDown to free, even if a test points fb elsewhere.
	mine = fb = init_framebuffer(xyi(1000, 600), xyi(0, 0), IMAGE_USE_LRGB);
	mouse = init_mouse();
	mouse.window_focus = 1;
	mouse.in_window = 1;
	zc = init_zoom(&mouse, 0.8);
	calc_screen_limits(&zc);
}

void InputFixture::TearDown()
{
	gui_input_seam = default_input_seam();
	free(mouse.ctrl_id);
	mouse.ctrl_id = NULL;
	free_raster(&mine->r);
	free(mine);
	fb = &fbs;
}

void InputFixture::frame(std::function<void()> events)
{
	// Ageing comes first, so a press made by events still reads as new after the frame.
	mouse_pre_event_proc(&mouse);
	keyboard_pre_event_proc(&mouse);
	// Calling an empty std::function would throw.
	if (events)
		events();
	mouse_post_event_proc(&mouse, &zc);
}
