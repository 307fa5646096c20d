#include "controls_fixture.h"
#include "support/gui/invisible_button.h"

struct InvisibleButton : ControlsFixture {};

static const rect_t box_a = {{-2., -1.}, {2., 1.}};	// 133 x 67 pixels at zoom 1
static const xy_t in_a = {0.5, 0.2}, out_a = {6., 5.};

TEST_F(InvisibleButton, ClickIsReleaseOverTheBoxAfterAPressOverIt)
{
	struct frame_t { xy_t at; std::vector<int> lmb; int click; };
	struct { const char *name; std::vector<frame_t> frames; } cases[] = {
		{"press and release inside", {{in_a, {}, 0}, {in_a, {1}, 0}, {in_a, {}, 0}, {in_a, {-1}, 1}, {in_a, {}, 0}}},
		{"release outside", {{in_a, {}, 0}, {in_a, {1}, 0}, {out_a, {}, 0}, {out_a, {-1}, 0}, {in_a, {}, 0}}},
		{"left and came back", {{in_a, {}, 0}, {in_a, {1}, 0}, {out_a, {}, 0}, {in_a, {-1}, 1}}},
		{"press outside, release inside", {{out_a, {}, 0}, {out_a, {1}, 0}, {in_a, {}, 0}, {in_a, {-1}, 0}, {in_a, {}, 0}}},
		{"press and release in one frame", {{in_a, {}, 0}, {in_a, {1, -1}, 0}, {in_a, {}, 1}, {in_a, {}, 0}}},
		// Not under the pointer in the frame before: not yet the choice
		{"press after a jump", {{out_a, {}, 0}, {in_a, {1}, 0}, {in_a, {-1}, 0}}},
	};
	for (auto &c : cases)
	{
		TearDown();
		SetUp();
		int n = 0;
		for (auto &f : c.frames)
		{
			step(f.at, f.lmb);
			ctrl_button_state_t s;
			EXPECT_EQ(ctrl_button_invis(&s, box_a), f.click) << c.name << ", frame " << n;
			EXPECT_EQ(s.released, f.click) << c.name << ", frame " << n;
			n++;
		}
	}
}

TEST_F(InvisibleButton, OnlyTheLaterOfTwoOverlappingButtonsClicks)
{
	rect_t b = {{0., -1.}, {4., 1.}};	// overlaps box_a over x 0 to 2
	struct { const char *name; xy_t at; int a, b; } cases[] = {
		{"overlap", {1., 0.}, 0, 1},
		{"only a", {-1., 0.}, 1, 0},
		{"only b", {3., 0.}, 0, 1},
	};
	for (auto &c : cases)
	{
		int got_a = 0, got_b = 0;
		for (std::vector<int> ev : {std::vector<int>{}, {1}, {-1}})
		{
			step(c.at, ev);
			got_a += ctrl_button_invis(NULL, box_a);
			got_b += ctrl_button_invis(NULL, b);
		}
		EXPECT_EQ(got_a, c.a) << c.name;
		EXPECT_EQ(got_b, c.b) << c.name;
	}
}

TEST_F(InvisibleButton, TooSmallBoxNeverReacts)
{
	rect_t tiny = {{0., 0.}, {2. / 33.4, 1.}};	// under 2 pixels wide
	ctrl_button_state_t s;
	for (std::vector<int> ev : {std::vector<int>{}, {1}, {-1}})
	{
		step(xy(0.01, 0.5), ev);
		EXPECT_EQ(ctrl_button_invis(&s, tiny), 0);
		EXPECT_EQ(s.too_small, 1);
		EXPECT_EQ(s.hovered + s.held + s.pressed + s.released, 0);
	}
}

TEST_F(InvisibleButton, ScrolledOutOfViewWhileHeldStillReleases)
{
	// Near the right edge of the 30-unit-wide view
	rect_t edge = {{13., -1.}, {14.5, 1.}};
	xy_t at = {14., 0.};
	step(at);
	ctrl_button_invis(NULL, edge);
	step(at, {1});
	fake.mask = 1;	// held, as the platform reports it once the pointer leaves the window
	ctrl_button_invis(NULL, edge);

	// The view moves left: the button is far out of it, the pointer follows it out of the window
	change_zoom(xy(-20., 0.), NAN);
	ctrl_button_state_t s;
	step(at);
	ctrl_button_invis(&s, edge);
	EXPECT_EQ(s.out_of_screen, 0);	// overwritten by the record of the held press
	EXPECT_EQ(s.pressed_inside, 1);
	EXPECT_EQ(s.held, 1);
	fake.mask = 0;
	step(at);
	EXPECT_EQ(ctrl_button_invis(&s, edge), 1);

	// Off screen and not held: nothing
	step(at);
	EXPECT_EQ(ctrl_button_invis(&s, edge), 0);
	EXPECT_EQ(s.out_of_screen, 1);
	EXPECT_EQ(s.hovered, 0);
}

TEST_F(InvisibleButton, UnfocusedWindowReportsNothing)
{
	step(in_a);
	ctrl_button_invis(NULL, box_a);
	step(in_a, {1});
	ctrl_button_invis(NULL, box_a);
	mouse.window_focus = -1;
	step(in_a, {-1});
	ctrl_button_state_t s;
	s.hovered = 1;
	EXPECT_EQ(ctrl_button_invis(&s, box_a), 0);
	EXPECT_EQ(s.hovered + s.released + s.pressed_inside, 0);
}

TEST_F(InvisibleButton, RightButtonHasItsOwnRecord)
{
	step(in_a);
	proc_mouse_rect_ctrl_lrmb(box_a, mouse);
	point_at(in_a);
	frame([&] { mouse_button_event(&mouse.rmb, &mouse.rmb_queue, 1); });
	ctrl_button_state_t *lr = proc_mouse_rect_ctrl_lrmb(box_a, mouse);
	EXPECT_EQ(lr[0].pressed, 0);
	EXPECT_EQ(lr[0].hovered, 1);
	EXPECT_EQ(lr[1].pressed, 1);
	EXPECT_EQ(lr[1].held, 1);
}
