/*
 * Checks which control owns the mouse when several overlap, coincide or are dragged across, and
 * what button state the owner reports. The choice lives in mouse.ctrl_id and is settled over a
 * whole frame of controls, then used in the next frame. That is why the tests hover for a frame
 * before pressing, and why drawing order matters. run() plays one such frame and keeps each
 * control's result in ctrls for the assertions.
 */
#include "input_fixture.h"
#include "support/gui/ctrl_id.h"
#include <vector>

// Controls drawn every frame in order; each keeps what its left button did
struct ctrl_t
{
	int type;		// 0 box, 1 circle
	rect_t box;
	xy_t c;
	double r;
	int drawn = 1;
	int chosen = 0;
	ctrl_button_state_t s{};
};

struct CtrlId : InputFixture
{
	std::vector<ctrl_t> ctrls;

	void point_at(xy_t world)
	{
		xy_t p = to_screen_coord_xy(world, zc);
		fake.x = (int) nearbyint(p.x);
		fake.y = (int) nearbyint(p.y);
	}
	// One frame with left-button events, then every control in drawing order
	void run(xy_t world, std::vector<int> lmb_events = {})
	{
		point_at(world);
		frame([&] { for (int dir : lmb_events) mouse_button_event(&mouse.lmb, &mouse.lmb_queue, dir); });
		for (ctrl_t &c : ctrls)
		{
			// Cleared before the drawn check, so a control that is skipped reports nothing instead
			// of its last frame's state.
			c.chosen = 0;
			c.s = ctrl_button_state_t{};
			if (!c.drawn)
				continue;
			if (c.type == 1)
			{
				// The circle call does both the choosing and the button handling; element 0 is the
				// left button. It doesn't return whether it was chosen, so the next line works
				// that out from the shared ids.
				c.s = proc_mouse_circ_ctrl_lrmb(0, c.c, c.r, mouse)[0];
				c.chosen = mouse.ctrl_id->found && equal_ctrl_id(mouse.ctrl_id->incoming, mouse.ctrl_id->current);
				continue;
			}
			// Boxes take two steps: the check takes part in the choice on every frame, while the
			// button state is filled in only for the chosen box. Both the present position and the
			// position at the press are tested against the box.
			c.chosen = check_ctrl_id(0, xy(0, 0), 0., c.box, mouse);
			if (c.chosen)
				proc_mouse_ctrl_button(mouse.lmb, mouse.clicks, &c.s,
					check_point_within_box(mouse.u, c.box) != 0, check_point_within_box(mouse.u_at_press, c.box) != 0);
		}
	}
	void click(xy_t world)
	{
		run(world, {1});
		run(world, {-1});
	}
	ctrl_t box(rect_t b) { ctrl_t c{}; c.type = 0; c.box = b; return c; }
	ctrl_t circle(xy_t centre, double r) { ctrl_t c{}; c.type = 1; c.c = centre; c.r = r; return c; }
};

TEST_F(CtrlId, LaterOverlappingControlTakesTheClick)
{
	// They overlap for x from 0 to 1. B's corners are given in reverse, so the cases also cover a
	// box that isn't normalised.
	ctrls = {box(rect(xy(-4, -2), xy(1, 2))), box(rect(xy(4, 2), xy(0, -2)))};	// A, then B
	struct { const char *name; xy_t at; int a, b; } cases[] = {
		{"overlap", {0.5, 0}, 0, 1}, {"only A", {-2, 0}, 1, 0}, {"only B", {3, 1}, 0, 1}, {"neither", {6, 0}, 0, 0},
	};
	for (auto &c : cases)
	{
		run(c.at);		// the hover frame makes the choice
		run(c.at, {1});
		EXPECT_EQ(ctrls[0].s.pressed, c.a) << c.name;
		EXPECT_EQ(ctrls[1].s.pressed, c.b) << c.name;
		run(c.at, {-1});
		EXPECT_EQ(ctrls[0].s.released, c.a) << c.name;
		EXPECT_EQ(ctrls[1].s.released, c.b) << c.name;
		// Leaves both boxes, so the next case doesn't start with this one's choice.
		run(xy(-8, -8));
	}
}

TEST_F(CtrlId, EqualBoxesAreToldApartByOrder)
{
	rect_t same = rect(xy(-1, -1), xy(1, 1));
	ctrls = {box(same), box(rect(same.p1, same.p0))};	// A and B, corners swapped
	run(xy(0, 0));
	// The first frame over the boxes finds the candidate; this one acts on it.
	run(xy(0, 0));
	EXPECT_EQ(ctrls[0].chosen, 0);
	EXPECT_EQ(ctrls[1].chosen, 1);
	// Identical boxes are numbered from 0 in drawing order, so 1 is B. Swapped corners still count
	// as the same box.
	EXPECT_EQ(mouse.ctrl_id->current.occurrence, 1);

	ctrls[1].drawn = 0;	// B goes away: the choice (count 1) matches nothing for a frame
	run(xy(0, 0));
	EXPECT_EQ(ctrls[0].chosen, 0);
	EXPECT_EQ(mouse.ctrl_id->found, 0);
	// With the stale choice dropped, the frame before has picked A as the only candidate, and it
	// takes effect here.
	run(xy(0, 0));
	EXPECT_EQ(ctrls[0].chosen, 1);
}

TEST_F(CtrlId, DragOutsideKeepsTheControl)
{
	ctrls = {box(rect(xy(-1, -1), xy(1, 1))), box(rect(xy(3, -1), xy(5, 1)))};
	run(xy(0, 0));
	run(xy(0, 0), {1});
	EXPECT_EQ(ctrls[0].s.pressed, 1);
	run(xy(4, 0));		// dragged over the other control
	EXPECT_EQ(ctrls[0].chosen, 1);
	EXPECT_EQ(ctrls[1].chosen, 0);
	// While the button is down the choice is locked to the pressed control. pressed_inside
	// remembers where the press began, whereas hovered and held also need the pointer to be over
	// the box now.
	EXPECT_EQ(ctrls[0].s.pressed_inside, 1);
	EXPECT_EQ(ctrls[0].s.hovered, 0);
	EXPECT_EQ(ctrls[0].s.held, 0);
	run(xy(0, 0));		// back over it
	EXPECT_EQ(ctrls[0].s.held, 1);
	run(xy(0, 0), {-1});
	EXPECT_EQ(ctrls[0].s.released, 1);

	// Released outside: nothing but pressed_inside until the release
	run(xy(0, 0), {1});
	run(xy(8, 0));
	EXPECT_EQ(ctrls[0].s.pressed_inside, 1);
	run(xy(8, 0), {-1});
	EXPECT_EQ(ctrls[0].s.released, 0);
	EXPECT_EQ(ctrls[0].s.hovered, 0);
}

TEST_F(CtrlId, PressElsewhereThenReleaseOver)
{
	ctrls = {box(rect(xy(-1, -1), xy(1, 1)))};
	run(xy(4, 0));
	run(xy(4, 0), {1});
	run(xy(0, 0));
	run(xy(0, 0));		// the choice follows the pointer only once the button is up
	// The release happens over the box, but the press began at x = 4, so it isn't a click.
	run(xy(0, 0), {-1});
	EXPECT_EQ(ctrls[0].s.released, 0);
	run(xy(0, 0));
	EXPECT_EQ(ctrls[0].s.hovered, 1);
}

TEST_F(CtrlId, PressOutsideTheWindowNeverCounts)
{
	ctrls = {box(rect(xy(-1, -1), xy(1, 1)))};
	run(xy(0, 0));
	mouse.in_window = 2;	// the pointer came in during this frame: the press position is unset
	frame([&] { mouse.in_window = 2; mouse_button_event(&mouse.lmb, &mouse.lmb_queue, 1); });
	EXPECT_EQ(mouse.u_at_press.x, MOUSE_POS_INVALID);
	ctrl_button_state_t s{};
	ASSERT_TRUE(check_ctrl_id(0, xy(0, 0), 0., ctrls[0].box, mouse));
	// The pointer is passed as being over the box (1), so only the unset press position can be
	// what keeps the states at 0.
	proc_mouse_ctrl_button(mouse.lmb, mouse.clicks, &s, 1, check_point_within_box(mouse.u_at_press, ctrls[0].box) != 0);
	EXPECT_EQ(s.pressed_inside, 0);
	EXPECT_EQ(s.pressed, 0);
	EXPECT_EQ(s.hovered, 0);
}

TEST(CtrlButton, StateTable)
{
	// Button values: 2 is the press frame, 1 down, -2 the release frame, -1 up. The wanted fields
	// begin with hovered, held, pressed, released, double click and pressed_inside.
	struct { int button, clicks, now, at_press; ctrl_button_state_t want; } cases[] = {
		{-1, 0, 1, 0, {1, 0, 0, 0, 0, 0, 0, 0}},	// hovering
		{-1, 0, 0, 0, {}},
		{2, 1, 1, 1, {1, 1, 1, 0, 0, 1, 0, 0}},	// pressed
		{1, 1, 1, 1, {1, 1, 0, 0, 0, 1, 0, 0}},	// held
		{1, 1, 0, 1, {0, 0, 0, 0, 0, 1, 0, 0}},	// held outside
		{-2, 1, 1, 1, {1, 0, 0, 1, 0, 1, 0, 0}},	// the click
		{-2, 2, 1, 1, {1, 0, 0, 1, 1, 1, 0, 0}},	// double click
		{-2, 1, 1, 0, {}},				// a press that began elsewhere
		{1, 1, 1, 0, {}},
	};
	for (auto &c : cases)
	{
		// Starts with every field at 1, so a field the function failed to clear would show up in
		// the comparison.
		ctrl_button_state_t s{1, 1, 1, 1, 1, 1, 1, 1};
		proc_mouse_ctrl_button(c.button, c.clicks, &s, c.now, c.at_press);
		EXPECT_EQ(memcmp(&s, &c.want, sizeof s), 0) << "button " << c.button << " clicks " << c.clicks << " now " << c.now << " at press " << c.at_press;
	}
}

TEST_F(CtrlId, CirclesNearestCentreWins)
{
	// The circles overlap around the origin, so distance decides. At x = -0.2 the distances are
	// 0.8 and 1.2 and the first wins; at 0.3 they are 1.3 and 0.7 and the second wins; at 0 both
	// are 1.
	ctrls = {circle(xy(-1, 0), 2.), circle(xy(1, 0), 2.)};
	struct { const char *name; xy_t at; int first, second; } cases[] = {
		{"halfway: the later one", {0, 0}, 0, 1}, {"nearer the first", {-0.2, 0}, 1, 0}, {"nearer the second", {0.3, 0}, 0, 1},
	};
	for (auto &c : cases)
	{
		run(c.at);
		run(c.at, {1});
		EXPECT_EQ(ctrls[0].s.pressed, c.first) << c.name;
		EXPECT_EQ(ctrls[1].s.pressed, c.second) << c.name;
		run(c.at, {-1});
		run(xy(-8, -8));
	}

	// Forced: inside wherever the pointer is, chosen or not
	run(xy(7, 7), {1});
	// The pointer is some 12 units to the right of this small circle, so only the force argument
	// can make it react. Element 1 is the right button, which is up and therefore just hovers.
	ctrl_button_state_t *lr = proc_mouse_circ_ctrl_lrmb(1, xy(-5, 0), 0.5, mouse);
	EXPECT_EQ(lr[0].pressed, 1);
	EXPECT_EQ(lr[1].hovered, 1);
	run(xy(7, 7), {-1});
}

TEST_F(CtrlId, CircularHandleFollowsThePointer)
{
	xy_t pos = xy(0, 0);
	// The handle has to be processed once per frame, so each step runs the frame and the control
	// together.
	auto step = [&](xy_t at, std::vector<int> ev) {
		point_at(at);
		frame([&] { for (int d : ev) mouse_button_event(&mouse.lmb, &mouse.lmb_queue, d); });
		return proc_mouse_circular_ctrl(&pos, 1., 0, mouse);
	};
	step(xy(0, 0), {});
	step(xy(0, 0), {1});
	// Read back from the mouse, since the scripted position is rounded to whole pixels and may
	// differ slightly from the one asked for.
	xy_t at_press = mouse.u;
	ctrl_button_state_t s = step(xy(0.6, 0.3), {});
	EXPECT_EQ(s.held, 1);
	EXPECT_NEAR(pos.x, mouse.u.x - at_press.x, 1e-9);	// moved by the pointer's movement
	EXPECT_NEAR(pos.y, mouse.u.y - at_press.y, 1e-9);
	EXPECT_GT(pos.x, 0.5);
	step(xy(0.6, 0.3), {-1});
}

TEST_F(CtrlId, XyControl)
{
	rect_t b = rect(xy(-2, -2), xy(2, 2));
	xy_t pos;
	int l, r;
	point_at(xy(1, 1));
	frame();
	// Only makes the box the choice for the next frame, so its result isn't checked.
	proc_mouse_xy_ctrl(&pos, &l, &r, b, mouse);
	frame();
	EXPECT_EQ(proc_mouse_xy_ctrl(&pos, &l, &r, b, mouse), 0) << "both buttons up";
	frame([&] { mouse_button_event(&mouse.lmb, &mouse.lmb_queue, 1); });
	EXPECT_EQ(proc_mouse_xy_ctrl(&pos, &l, &r, b, mouse), 1);
	EXPECT_EQ(l, 2);
	// The position comes out in world units, not as a fraction of the box: near 1 here, where a
	// fraction of -2 to 2 would be 0.75.
	EXPECT_NEAR(pos.x, mouse.u.x, 1e-12);
	frame([&] { mouse_button_event(&mouse.lmb, &mouse.lmb_queue, -1); });
	// The release frame still returns 1, so a caller receives the last position together with l =
	// -2; the frame after returns 0.
	EXPECT_EQ(proc_mouse_xy_ctrl(&pos, &l, &r, b, mouse), 1) << "the release frame";
	EXPECT_EQ(l, -2);
	frame();
	EXPECT_EQ(proc_mouse_xy_ctrl(&pos, &l, &r, b, mouse), 0);
	EXPECT_EQ(l, -1);
}
