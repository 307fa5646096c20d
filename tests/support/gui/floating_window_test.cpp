/*
 * Plays scripted pointer frames against a dialog window drawn from a one-element layout and checks
 * where the window ends up. Its place and size live in l.offset and l.scale, which dragging,
 * resizing, pinning and fitting to an area change, while on and w carry its open, attached or
 * pinned state between frames. The tests aim through helpers that convert layout points to world
 * points, so a target has to be worked out again once the window has moved or been rescaled.
 * Before a press, the pointer rests on the target for at least one frame.
 */
#include "controls_fixture.h"
#include "support/gui/floating_window.h"
#include "support/gui/layout.h"
#include "support/gui/layout_geometry.h"
#include "support/graphics/framebuffer.h"

struct FloatingWindow : ControlsFixture
{
	gui_layout_t l{};
	flwindow_t w{};
	rect_t E;	// the window element, layout units, p0 the minimum
	void SetUp() override
	{
		ControlsFixture::SetUp();
		const char *lines[] = {"elem 0", "type rect", "label Settings", "pos\t0\t0", "dim\t8\t5", "off\t0;6"};
		make_gui_layout(&l, lines, 6, NULL);
		l.scale = 1.;
		l.offset = xy(-3., 2.);
		rect_t r = gui_layout_elem_comp_area(&l, 0);
		// Sorting the corners, whichever order they come in, lets the helpers take p1.y as the top
		// edge and p0.x as the left one.
		E = rect(xy(fmin(r.p0.x, r.p1.x), fmin(r.p0.y, r.p1.y)), xy(fmax(r.p0.x, r.p1.x), fmax(r.p0.y, r.p1.y)));
	}
	void TearDown() override
	{
		free_gui_layout(&l);
		ControlsFixture::TearDown();
	}
	// With scale 1 and offset (-3, 2), layout point (1, 1) is world point (-2, 3).
	xy_t world(xy_t layout_point) { return xy(layout_point.x * l.scale + l.offset.x, layout_point.y * l.scale + l.offset.y); }
	xy_t title_centre() { return world(xy(0.5 * (E.p0.x + E.p1.x), E.p1.y - 0.25)); }
	xy_t close_centre() { return world(xy(E.p1.x - 0.25, E.p1.y - 0.25)); }
	xy_t grip_centre() { return world(xy(E.p1.x - 0.125, E.p0.y + 0.125)); }
	// One frame of the window with the pointer at p
	void run(xy_t p, int *on, rect_t *area, std::vector<int> ev = {})
	{
		step(p, ev);
		flwindow_init_defaults(&w);
		draw_dialog_window_fromlayout(&w, on, area, &l, 0);
	}
};

TEST_F(FloatingWindow, TitleBarDragMovesTheWindowByThePointersMovement)
{
	int on = 1;
	xy_t start = title_centre(), off0 = l.offset;
	run(start, &on, NULL);
	run(start, &on, NULL);
	run(start, &on, NULL, {1});
	// Each entry is the total distance from the press, not a step: after (2.5, -1.5), the entry
	// (3, 1) must leave the window 3 right and 1 up of where it began, so drift from frame to
	// frame would show.
	xy_t moves[] = {{1., -0.5}, {2.5, -1.5}, {3., 1.}};
	for (xy_t m : moves)
	{
		run(xy(start.x + m.x, start.y + m.y), &on, NULL);
		// whole pixels: a thirtieth of a unit of slack
		EXPECT_NEAR(l.offset.x - off0.x, m.x, 0.04) << m.x << ", " << m.y;
		EXPECT_NEAR(l.offset.y - off0.y, m.y, 0.04) << m.x << ", " << m.y;
	}
	run(xy(start.x + 3., start.y + 1.), &on, NULL, {-1});
	xy_t off = l.offset;
	run(xy(start.x + 6., start.y + 1.), &on, NULL);
	EXPECT_EQ(l.offset.x, off.x) << "the window follows only while the button is held";
	EXPECT_EQ(on, 1);
}

TEST_F(FloatingWindow, CloseBoxTurnsTheWindowOffAndUnpinsIt)
{
	for (int pinned : {0, 1})
	{
		TearDown();
		SetUp();
		// SetUp rebuilds the layout and the mouse but leaves w alone, so the previous round's
		// window state is cleared here.
		w = flwindow_t{};
		w.pinned = pinned;
		int on = 1;
		xy_t c = close_centre();
		run(c, &on, NULL);
		c = close_centre();	// a pinned window may settle in its first frame
		for (std::vector<int> ev : {std::vector<int>{}, {}, {1}, {-1}})
			run(c, &on, NULL, ev);
		EXPECT_EQ(on, 0) << "pinned " << pinned;
		EXPECT_EQ(w.pinned, 0) << "pinned " << pinned;
	}
}

TEST_F(FloatingWindow, AttachedWindowFitsItsAreaAndDetachesWhenDragged)
{
	int on = 0;
	rect_t area = rect(xy(-10., -6.), xy(6., 8.));
	run(xy(12., -8.), &on, &area);
	xy_t ul = world(xy(E.p0.x, E.p1.y));
	EXPECT_NEAR(ul.x, area.p0.x, 1e-9);	// aligned left and top
	EXPECT_NEAR(ul.y, area.p1.y, 1e-9);

	// Fitting the window to the area has changed the layout, so the title bar is located afresh.
	xy_t t = title_centre();
	run(t, &on, &area);
	run(t, &on, &area, {1});
	// Dragging by one unit detaches the window: on goes from 0 to 1, and the upper left corner
	// ends near x = -10 + 1 = -9.
	run(xy(t.x + 1., t.y - 1.), &on, &area);
	EXPECT_EQ(on, 1);
	run(xy(t.x + 1., t.y - 1.), &on, &area, {-1});
	ul = world(xy(E.p0.x, E.p1.y));
	EXPECT_NEAR(ul.x, area.p0.x + 1., 0.04) << "a detached window keeps its own place";

	// Its close box puts it back into the area
	xy_t c = close_centre();
	for (std::vector<int> ev : {std::vector<int>{}, {}, {1}, {-1}})
		run(c, &on, &area, ev);
	EXPECT_EQ(on, 0);
	run(xy(12., -8.), &on, &area);
	ul = world(xy(E.p0.x, E.p1.y));
	EXPECT_NEAR(ul.x, area.p0.x, 1e-9);
	EXPECT_NEAR(ul.y, area.p1.y, 1e-9);
}

TEST_F(FloatingWindow, GripDraggedPastTheUpperLeftGivesTheSmallestWindow)
{
	int on = 1;
	xy_t g = grip_centre();
	xy_t ul = world(xy(E.p0.x, E.p1.y));
	run(g, &on, NULL);
	run(g, &on, NULL);
	run(g, &on, NULL, {1});
	// The pointer ends 3 units beyond the opposite corner, where following it would mean a
	// negative size. The window stops instead with a title bar 12 pixels high, about 0.36 world
	// units at 33.3 pixels a unit.
	run(xy(ul.x - 3., ul.y + 3.), &on, NULL);
	double title_px = w.title_ratio * l.scale * zc.scrscale;
	EXPECT_NEAR(title_px, 12., 1e-6);
	xy_t ul2 = world(xy(E.p0.x, E.p1.y));
	EXPECT_NEAR(ul2.x, ul.x, 1e-9) << "the upper left corner stays";
	EXPECT_NEAR(ul2.y, ul.y, 1e-9);
	run(xy(ul.x - 3., ul.y + 3.), &on, NULL, {-1});
}

TEST_F(FloatingWindow, PinnedTitleBarStaysReadableAndOnScreen)
{
	struct { const char *name; double zoom; xy_t offset; } cases[] = {
		{"zoomed out: title bar under 12 pixels", 0.25, {-3., 2.}},
		{"title bar off screen", 1., {100., -80.}},
	};
	for (auto &c : cases)
	{
		TearDown();
		SetUp();
		w = flwindow_t{};
		flwindow_init_pinned(&w);
		zc.zoom = c.zoom;
		// The view's limits are derived from the zoom and must be recomputed after setting it
		// directly. At zoom 0.25 a unit is about 8.3 pixels, so a 12 pixel title bar takes 1.44
		// units.
		calc_screen_limits(&zc);
		l.offset = c.offset;
		int on = 1;
		run(xy(0., 0.), &on, NULL);
		double title_px = w.title_ratio * l.scale * zc.scrscale;
		EXPECT_GE(title_px, 12. - 1e-9) << c.name;
		rect_t vis = zc.corners;
		xy_t t0 = world(xy(E.p0.x, E.p1.y - w.title_ratio)), t1 = world(E.p1);
		EXPECT_TRUE(t0.x >= vis.p0.x - 1e-9 && t1.x <= vis.p1.x + 1e-9 && t0.y >= vis.p0.y - 1e-9 && t1.y <= vis.p1.y + 1e-9) << c.name;
	}
}

TEST_F(FloatingWindow, FreeWindowGivenTheManagersEmptyAreaKeepsItsSize)
{
	int on = 2;	// first frame of a window without parent
	// Fitting to a zero-sized area would shrink the window to nothing, so an empty area must leave
	// scale and offset exactly as they were.
	rect_t none = rect(xy(0., 0.), xy(0., 0.));
	xy_t off = l.offset;
	run(xy(12., -8.), &on, &none);
	EXPECT_EQ(l.scale, 1.);
	EXPECT_EQ(l.offset.x, off.x);
	EXPECT_EQ(l.offset.y, off.y);
}

TEST_F(FloatingWindow, DoubleClickOnThePinBoxPinsAtTheUpperLeftCorner)
{
	int on = 1;
	xy_t pin = world(xy(E.p0.x + 0.25, E.p1.y - 0.25));
	for (std::vector<int> ev : {std::vector<int>{}, {}, {1}, {-1}})
		run(pin, &on, NULL, ev);
	mouse.clicks = 2;	// the second press, as SDL counts it
	run(pin, &on, NULL, {1});
	run(pin, &on, NULL, {-1});
	run(xy(12., -8.), &on, NULL);
	run(xy(12., -8.), &on, NULL);
	EXPECT_EQ(w.pinned, 1);
	xy_t ul = world(xy(E.p0.x, E.p1.y));
	EXPECT_NEAR(ul.x, zc.corners.p0.x, 1e-6);
	EXPECT_NEAR(ul.y, zc.corners.p1.y, 1e-6);
	// Dividing by the zoom gives the pinned window the same size in pixels at any zoom.
	EXPECT_NEAR(l.scale, w.default_pinned_scale / zc.zoom, 1e-9);
}
