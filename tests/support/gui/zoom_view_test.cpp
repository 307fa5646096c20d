/*
 * Drives the view through its direct calls and through simulated input, then reads the global zc
 * and mouse. The input tests inject events in the callback given to frame(), and the fixture's
 * fake clock and button mask decide how long a press has lasted. State carries over from one frame
 * to the next, so the order of frames within a test matters.
 */
#include "input_fixture.h"
#include <cmath>

TEST_F(InputFixture, MappingExample)
{
	EXPECT_DOUBLE_EQ(zc.base_scale, 600. / 18.);
	EXPECT_DOUBLE_EQ(zc.limit_u.x, 15.);
	EXPECT_DOUBLE_EQ(zc.limit_u.y, 9.);
	EXPECT_DOUBLE_EQ(to_screen_coord_x(0., zc), 499.5);
	EXPECT_DOUBLE_EQ(to_screen_coord_y(0., zc), 299.5);

	struct Case { double zoom; xy_t centre, p; };
	const Case cases[] = {
		{1., {0., 0.}, {3.25, -7.5}},
		{1e6, {1e3, -2e3}, {1e3 + 1e-5, -2e3 - 3e-6}},
		{1e-3, {0., 0.}, {-4e3, 2e3}},
	};
	for (const Case &c : cases)
	{
		change_zoom(c.centre, c.zoom);
		xy_t s = xy(to_screen_coord_x(c.p.x, zc), to_screen_coord_y(c.p.y, zc));
		xy_t w = to_world_coord_xy(s, zc);
		// A millionth of a pixel in world units. At zoom 1e6 that is 3e-14, less than the spacing
		// of doubles near 1000, so that case has to come back exactly.
		double tol = 1e-9 * zc.iscrscale * 1e3;
		EXPECT_NEAR(w.x, c.p.x, tol) << "zoom " << c.zoom;
		EXPECT_NEAR(w.y, c.p.y, tol) << "zoom " << c.zoom;
	}
	rect_t r = to_screen_coord_rect(zc, rect_t{xy(1., 2.), xy(-1., -2.)});
	EXPECT_GT(r.p0.x, r.p1.x) << "corner order kept";
}

TEST_F(InputFixture, ChangeZoomNaNKeeps)
{
	change_zoom(xy(3., 4.), 2.);
	// A NaN in x alone discards the whole centre: y stays 4 instead of becoming 0, while the zoom
	// still applies.
	change_zoom(xy(NAN, 0.), 8.);
	EXPECT_EQ(zc.offset_u.x, 3.);
	EXPECT_EQ(zc.offset_u.y, 4.);
	EXPECT_EQ(zc.zoom, 8.);
	change_zoom(xy(-1., -2.), NAN);
	EXPECT_EQ(zc.zoom, 8.);
	EXPECT_EQ(zc.offset_u.x, -1.);
}

TEST_F(InputFixture, ToggleGuiZoomRestoresExactly)
{
	toggle_guizoom(&zc, 1);	// restore first: the initial statics
	EXPECT_EQ(zc.zoom, 1.);
	EXPECT_EQ(zc.offset_uq.x.hi, 0.);
	zc.zoom = 123.456;
	zc.offset_uq.x = ddouble_t{5., 1e-20};
	// 0 saves the current view and shows the default one; 1 brings the saved view back, including
	// the low part of the offset.
	toggle_guizoom(&zc, 0);
	EXPECT_EQ(zc.zoom, 1.);
	EXPECT_EQ(zc.offset_u.x, 0.);
	toggle_guizoom(&zc, 1);
	EXPECT_EQ(zc.zoom, 123.456);
	EXPECT_EQ(zc.offset_uq.x.lo, 1e-20);
}

TEST_F(InputFixture, WheelStepAndClamp)
{
	zoom_wheel(&zc, 1, 1);
	EXPECT_DOUBLE_EQ(zc.zoom, sqrt(2.)) << "one step zooms by sqrt 2";
	zoom_wheel(&zc, 1, -1);
	EXPECT_DOUBLE_EQ(zc.zoom, 1.);
	zoom_wheel(&zc, 0, 4);
	EXPECT_DOUBLE_EQ(zc.zoom, 1.) << "disabled";
	// 20,000 steps of sqrt 2 would be a factor of 2^10000, far beyond a double, so only a clamp
	// keeps both the scale and its inverse finite.
	for (int i = 0; i < 2000; i++)
		zoom_wheel(&zc, 1, 10);
	EXPECT_TRUE(std::isfinite(zc.scrscale) && zc.scrscale > 0.);
	EXPECT_TRUE(std::isfinite(zc.iscrscale) && zc.iscrscale > 0.);
	for (int i = 0; i < 4000; i++)
		zoom_wheel(&zc, 1, -10);
	EXPECT_TRUE(std::isfinite(zc.scrscale) && zc.scrscale > 0.);
	EXPECT_TRUE(std::isfinite(zc.iscrscale) && zc.iscrscale > 0.);
}

TEST_F(InputFixture, ZoomModePansTwiceThePointer)
{
	mouse.zoom_mode = 1;
	frame([] { mouse.d = xy(10., 5.); });
	// 10 px of pointer motion moves the view 20 px, or 20 / 33.3 = 0.6 units. The y sign flips
	// because screen y runs downwards.
	EXPECT_NEAR(zc.offset_u.x, 20. / zc.scrscale, 1e-12);
	EXPECT_NEAR(zc.offset_u.y, -10. / zc.scrscale, 1e-12);
	EXPECT_EQ(mouse.u.x, zc.offset_u.x) << "the pointer sits at the view centre";
	mouse.pan_lock = 1;
	xy_t before = zc.offset_u;
	frame([] { mouse.d = xy(10., 5.); });
	EXPECT_EQ(zc.offset_u.x, before.x);
}

TEST_F(InputFixture, SmallPansAccumulateAtDeepZoom)
{
	change_zoom(xy(1., 1.), 1e12);
	mouse.zoom_mode = 1;
	for (int i = 0; i < 1000; i++)
		frame([] { mouse.d = xy(1., 0.); });
	// 1000 frames of 2 pixels each at 1e12 * 600/18 px per unit
	double moved = (zc.offset_uq.x.hi - 1.) + zc.offset_uq.x.lo;
	EXPECT_NEAR(moved, 2000. / zc.scrscale, 1e-9 * 2000. / zc.scrscale);
	EXPECT_GT(zc.offset_u.x - 1., 0.) << "the high part moved too";
}

TEST_F(InputFixture, FocusLossLeavesZoomMode)
{
	mouse.zoom_mode = 1;
	frame([] { mouse_window_state_event(&mouse.window_focus, 0); });
	EXPECT_EQ(mouse.zoom_mode, 0);
}

TEST_F(InputFixture, MiddleButtonClickAndLongPress)
{
	// A short click toggles zoom mode on, a second one off
	for (int expect : {1, 0})
	{
		frame([] { mouse_button_event(&mouse.mmb, &mouse.mmb_queue, 1); });
		fake.mask = 2;
		fake.now += 100;
		frame();
		fake.mask = 0;
		frame([] { mouse_button_event(&mouse.mmb, &mouse.mmb_queue, -1); });
		EXPECT_EQ(mouse.zoom_mode, expect);
	}
	EXPECT_EQ(fake.warp_x, 500) << "leaving zoom mode warps to the window centre";
	EXPECT_EQ(fake.warp_y, 300);

	// Held 600 ms: reset once at about 500 ms, the release does nothing
	change_zoom(xy(5., 5.), 4.);
	mouse.zoom_mode = 1;
	fake.mask = 2;
	frame([] { mouse_button_event(&mouse.mmb, &mouse.mmb_queue, 1); });
	int resets = 0;
	for (int t = 0; t < 6; t++)
	{
		fake.now += 100;
		change_zoom(xy(NAN, NAN), zc.zoom);
		// Cleared right before the frame, so resets counts only the frames that changed the view
		// themselves.
		zc.changed = 0;
		frame();
		resets += zc.changed;
	}
	EXPECT_EQ(resets, 1);
	EXPECT_EQ(zc.zoom, 1.);
	EXPECT_EQ(zc.offset_u.x, 0.);
	EXPECT_EQ(mouse.zoom_mode, 0);
	fake.mask = 0;
	frame([] { mouse_button_event(&mouse.mmb, &mouse.mmb_queue, -1); });
	EXPECT_EQ(mouse.zoom_mode, 0) << "the release after a reset does not toggle";
}

TEST_F(InputFixture, MiddleButtonAcrossClockWrap)
{
	fake.now = 0xFFFFFF00u;
	frame([] { mouse_button_event(&mouse.mmb, &mouse.mmb_queue, 1); });
	fake.mask = 2;
	// The clock goes from 0xFFFFFF00 to 0x100, yet the unsigned difference is still 0x200.
	fake.now += 0x200;	// wraps; 512 ms elapsed
	frame();
	EXPECT_EQ(zc.changed, 1) << "reset after more than 500 ms across the wrap";
}

TEST_F(InputFixture, AltKeysPanAndZoom)
{
	// Sends presses only. No release follows, so Alt stays down for the rest of the test.
	auto key = [](int sc, int repeat) { keyboard_scancode_event(&mouse, sc, 1, repeat); };
	frame([&] { key(226, 0); key(4, 0); });	// Alt+A
	// At zoom 1 a fresh press moves 4 units and an auto-repeat 1 unit. The step shrinks with zoom,
	// hence 4 / sqrt(2) further down.
	EXPECT_DOUBLE_EQ(zc.offset_u.x, -4.);
	frame([&] { key(4, 1); });	// auto-repeat
	EXPECT_DOUBLE_EQ(zc.offset_u.x, -5.);
	frame();	// held: no movement
	EXPECT_DOUBLE_EQ(zc.offset_u.x, -5.);
	EXPECT_EQ(mouse.u_at_press.x, mouse.u.x) << "press position follows the view";

	frame([&] { key(8, 0); });	// Alt+E zooms once
	frame([&] { key(8, 1); });
	EXPECT_DOUBLE_EQ(zc.zoom, sqrt(2.));
	frame([&] { key(26, 0); });	// W at zoom sqrt 2
	EXPECT_DOUBLE_EQ(zc.offset_u.y, 4. / sqrt(2.));

	frame([&] { key(29, 0); });	// Alt+Z: zoom mode
	EXPECT_EQ(mouse.zoom_mode, 1);
	frame([&] { key(29, 0); key(225, 0); });	// Alt+Shift+Z: reset, leaves zoom mode
	EXPECT_EQ(mouse.zoom_mode, 0);
	EXPECT_EQ(zc.zoom, 1.);
	EXPECT_EQ(zc.offset_u.x, 0.);

	mouse.zoom_control_enabled = 0;
	frame([&] { key(7, 0); });
	EXPECT_EQ(zc.offset_u.x, 0.) << "disabled";
}

TEST_F(InputFixture, PinnedOffsets)
{
	change_zoom(xy(2., -1.), 4.);
	double ws, ps;
	xy_t w = pinned_os_to_world_os(xy(1., 1.), 2., &ws);
	// The pinned scale 2 at zoom 4 is 2 / 4 = 0.5 in the world, and the point lands half a unit
	// from the view centre (2, -1). The inverse call must return the original scale and offset.
	EXPECT_DOUBLE_EQ(ws, 0.5);
	EXPECT_DOUBLE_EQ(w.x, 2.5);
	EXPECT_DOUBLE_EQ(w.y, -0.5);
	xy_t p = world_os_to_pinned_os(w, ws, &ps);
	EXPECT_DOUBLE_EQ(ps, 2.);
	EXPECT_DOUBLE_EQ(p.x, 1.);
	EXPECT_DOUBLE_EQ(p.y, 1.);
}
