/*
 * Plays press, move and release sequences on draggable handles, circle handles and a resizable
 * rectangle, and checks positions and return codes frame by frame. Each control keeps its drag
 * state in variables owned by the test, while the hover choice sits in the shared mouse state. A
 * drag therefore needs a hover frame, then a press, and the control must be called once in every
 * frame. Positions are compared with a tolerance because the pointer lands on whole pixels.
 */
#include "controls_fixture.h"
#include "support/gui/drag.h"
#include "support/gui/ctrl_id.h"

struct Drag : ControlsFixture {};

TEST_F(Drag, HandleKeepsItsGrabPointUnderThePointer)
{
	struct { const char *name; xy_t freedom; xy_t end; } cases[] = {
		{"free", {1., 1.}, {3.2, -2.1}},
		{"horizontal only", {1., 0.}, {3.2, 0.2}},
		{"vertical only", {0., 1.}, {0.5, -2.1}},
	};
	for (auto &c : cases)
	{
		// A fresh fixture for every case, so no hover choice or button state carries over from the
		// one before.
		TearDown();
		SetUp();
		ctrl_drag_state_t d = make_drag_state(xy(0., 0.), c.freedom);
		d.dim = xy(2., 1.);
		xy_t grab = xy(0.5, 0.2);	// off centre
		step(grab);
		EXPECT_EQ(ctrl_draggable(&d), 0) << c.name;
		step(grab, {1});
		// Grabbing only records where the handle was caught; movement is reported from the next
		// frame on.
		EXPECT_EQ(ctrl_draggable(&d), 0) << c.name;	// the grab frame
		EXPECT_EQ(d.drag_on, 1) << c.name;
		step(xy(1.5, -1.));
		EXPECT_EQ(ctrl_draggable(&d), 1) << c.name;
		step(c.end);
		EXPECT_EQ(ctrl_draggable(&d), 1) << c.name;
		// The pointer sits on whole pixels: a thirtieth of a unit of slack
		xy_t want = xy(c.freedom.x ? c.end.x - 0.5 : 0., c.freedom.y ? c.end.y - 0.2 : 0.);
		// Grabbed 0.5 right of the centre and dropped at 3.2, the handle's centre ends at 2.7.
		EXPECT_NEAR(d.pos.x, want.x, 0.031) << c.name;
		EXPECT_NEAR(d.pos.y, want.y, 0.031) << c.name;
		if (!c.freedom.y)
		{
			// Compared exactly: a locked axis must not pick up even a pixel of rounding.
			EXPECT_EQ(d.pos.y, 0.) << c.name;
		}
		step(c.end, {-1});
		EXPECT_EQ(ctrl_draggable(&d), 0) << c.name;
		// drag_end lasts for the release frame alone; the next call clears it.
		EXPECT_EQ(d.drag_end, 1) << c.name;
		EXPECT_EQ(d.drag_on, 0) << c.name;
		step(c.end);
		ctrl_draggable(&d);
		EXPECT_EQ(d.drag_end, 0) << c.name;
	}
}

TEST_F(Drag, PressesThatDoNotStartADrag)
{
	struct { const char *name; int prior_frame; int in_window; } cases[] = {
		{"pointer jumped onto it", 0, 1},
		{"pointer entering the window", 1, 2},
		{"window state unknown", 1, 0},
	};
	for (auto &c : cases)
	{
		TearDown();
		SetUp();
		ctrl_drag_state_t d = make_drag_state(xy(0., 0.), xy(1., 1.));
		d.dim = xy(2., 2.);
		// (8, 8) is outside the 2 by 2 handle, so in that case the press comes on the first frame
		// over it, before it could become the choice.
		step(c.prior_frame ? xy(0., 0.) : xy(8., 8.));
		ctrl_draggable(&d);
		point_at(xy(0., 0.));
		frame([&] { mouse_button_event(&mouse.lmb, &mouse.lmb_queue, 1); mouse.in_window = c.in_window; });
		// Set again after the frame, so the control sees the case's value whatever the frame
		// itself left there.
		mouse.in_window = c.in_window;
		ctrl_draggable(&d);
		EXPECT_EQ(d.drag_on, 0) << c.name;
		// Moves with the button still down: a refused press must not turn into a drag later.
		step(xy(1., 1.));
		EXPECT_EQ(ctrl_draggable(&d), 0) << c.name;
		EXPECT_EQ(d.pos.x, 0.) << c.name;
	}
}

TEST_F(Drag, SetDimKeepsTheGrabbedPoint)
{
	ctrl_drag_state_t d = make_drag_state(xy(1., 1.), xy(1., 1.));
	d.dim = xy(2., 2.);
	ctrl_drag_set_dim(&d, xy(4., 1.));
	EXPECT_EQ(d.pos.x, 1.);	// not dragged: the centre stays
	EXPECT_EQ(d.pos.y, 1.);

	// Dragged, grabbed at a quarter across its top edge
	auto grab_point = [](const ctrl_drag_state_t &d) { return add_xy(sub_xy(d.pos, mul_xy(d.dim, set_xy(0.5))), mul_xy(d.grab, d.dim)); };
	d.drag_on = 1;
	d.grab = xy(0.25, 1.);
	xy_t before = grab_point(d);
	// The grabbed point is at (0, 1.5). Going from 4 by 1 to 2 by 3 around it moves the centre
	// from (1, 1) to (0.5, 0).
	ctrl_drag_set_dim(&d, xy(2., 3.));
	xy_t after = grab_point(d);
	EXPECT_DOUBLE_EQ(after.x, before.x);
	EXPECT_DOUBLE_EQ(after.y, before.y);
	EXPECT_NE(d.pos.y, 1.);
}

TEST_F(Drag, CircleHandleSelectsFollowsAndLetsGo)
{
	xy_t pos = xy(0., 0.);
	int sel = -1, hold = -1;
	step(xy(0.1, 0.));
	EXPECT_EQ(ctrl_draggable_circle_invis(&pos, &sel, 3, &hold, NULL, 0.5), 0);
	step(xy(0.1, 0.), {1});
	EXPECT_EQ(ctrl_draggable_circle_invis(&pos, &sel, 3, &hold, NULL, 0.5), 1);
	EXPECT_EQ(sel, 3);
	EXPECT_EQ(hold, 3);

	// Held: follows the pointer even far off screen
	step(xy(2.1, 0.));
	ctrl_draggable_circle_invis(&pos, &sel, 3, &hold, NULL, 0.5);
	EXPECT_NEAR(pos.x, 2., 0.031);
	change_zoom(xy(100., 0.), NAN);
	step(xy(102.1, 0.));
	// The view now lies around x = 100, so the handle is off screen, but being held it is still
	// processed instead of returning -10.
	EXPECT_NE(ctrl_draggable_circle_invis(&pos, &sel, 3, &hold, NULL, 0.5), -10);
	change_zoom(xy(0., 0.), NAN);
	step(xy(2.1, 1.));
	ctrl_draggable_circle_invis(&pos, &sel, 3, &hold, NULL, 0.5);
	EXPECT_NEAR(pos.y, 1., 0.031);

	step(xy(2.1, 1.), {-1});
	EXPECT_EQ(ctrl_draggable_circle_invis(&pos, &sel, 3, &hold, NULL, 0.5), 2);
	// Letting go ends the hold but keeps the selection.
	EXPECT_EQ(hold, -1);
	EXPECT_EQ(sel, 3);

	// Off screen and not held
	xy_t far = xy(50., 0.);
	EXPECT_EQ(ctrl_draggable_circle_invis(&far, &sel, 4, &hold, NULL, 0.5), -10);
}

TEST_F(Drag, CircleDoubleClickClearsSelectionAndHold)
{
	xy_t pos = xy(0., 0.);
	int sel = -1, hold = -1, got = 0;
	step(xy(0., 0.));
	ctrl_draggable_circle_invis(&pos, &sel, 1, &hold, NULL, 0.5);
	step(xy(0., 0.), {1});
	ctrl_draggable_circle_invis(&pos, &sel, 1, &hold, NULL, 0.5);
	step(xy(0., 0.), {-1});
	// Set after the frame and before the control runs, because the control reads the count on the
	// release.
	mouse.clicks = 2;	// the platform counted a double click
	got = ctrl_draggable_circle_invis(&pos, &sel, 1, &hold, NULL, 0.5);
	// The double click replaces the ordinary release code 2 and drops the selection too.
	EXPECT_EQ(got, -1);
	EXPECT_EQ(sel, -1);
	EXPECT_EQ(hold, -1);
}

TEST_F(Drag, ResizingRectCornerPastTheOppositeOne)
{
	ctrl_resize_rect_t rr{};
	rect_t box = {{-3., -2.}, {3., 2.}};
	xy_t corner1 = xy(3., -2.);	// (x1, y0)
	std::vector<int> codes;
	struct { xy_t at; std::vector<int> lmb; } frames[] = {
		{corner1, {}}, {corner1, {1}}, {{0., 0.}, {}}, {{-5., 4.}, {}}, {{-5., 4.}, {-1}}, {{-5., 4.}, {}},
	};
	rect_t during{};
	for (auto &f : frames)
	{
		step(f.at, f.lmb);
		screen_blank();
		codes.push_back(ctrl_resizing_rect(&rr, &box));
		// The fourth frame is the one with the corner dragged to (-5, 4), past both opposite
		// sides.
		if (codes.size() == 4)
			during = box;
	}
	// Hover and press give 0, the first dragged frame 1, the next 3, the release 2, and then it is
	// idle at 0.
	EXPECT_EQ(codes, (std::vector<int>{0, 0, 1, 3, 2, 0}));
	// Inverted while dragged: x1 left of x0 and y0 above y1
	EXPECT_LT(during.p1.x, during.p0.x);
	EXPECT_GT(during.p0.y, during.p1.y);
	// Normalised after the release
	EXPECT_NEAR(box.p0.x, -5., 0.031);
	// The sides that weren't dragged stay exact: old x0 = -3 becomes p1.x and old y1 = 2 becomes
	// p0.y once the corners are put in order.
	EXPECT_EQ(box.p1.x, -3.);
	EXPECT_EQ(box.p0.y, 2.);
	EXPECT_NEAR(box.p1.y, 4., 0.031);
	EXPECT_GT(frame_light(), 0.);
}

TEST_F(Drag, ResizingRectMovesWholeAndBySide)
{
	// The centre grab shifts all four sides by (1, -1). The side grabs also move along the side,
	// by about 6 and 4 units, to show that this part is ignored.
	struct { const char *name; xy_t grab, to; rect_t want; } cases[] = {
		{"centre", {0.5, 0.5}, {1.5, -0.5}, {{-2., -3.}, {4., 1.}}},
		{"side 1", {3., 0.1}, {5., 6.}, {{-3., -2.}, {5., 2.}}},	// only x1 follows
		{"side 2", {-0.1, 2.}, {4., 3.}, {{-3., -2.}, {3., 3.}}},	// only y1 follows
	};
	for (auto &c : cases)
	{
		TearDown();
		SetUp();
		ctrl_resize_rect_t rr{};
		rect_t box = {{-3., -2.}, {3., 2.}};
		// Hover, press, drag and release, with the rectangle processed in each frame.
		for (auto f : {std::pair<xy_t, std::vector<int>>{c.grab, {}}, {c.grab, {1}}, {c.to, {}}, {c.to, {-1}}})
		{
			step(f.first, f.second);
			ctrl_resizing_rect(&rr, &box);
		}
		EXPECT_NEAR(box.p0.x, c.want.p0.x, 0.031) << c.name;
		EXPECT_NEAR(box.p0.y, c.want.p0.y, 0.031) << c.name;
		EXPECT_NEAR(box.p1.x, c.want.p1.x, 0.031) << c.name;
		EXPECT_NEAR(box.p1.y, c.want.p1.y, 0.031) << c.name;
	}
}
