#include "controls_fixture.h"
#include "support/gui/button.h"
#include "support/graphics/colour.h"

struct Button : ControlsFixture
{
	lrgb_t col = make_grey_l(1.);
	// Press, hold and release over a point, with the control run every frame
	template <class F> int click_with(xy_t at, F ctrl)
	{
		int clicks = 0;
		for (std::vector<int> ev : {std::vector<int>{}, {1}, {}, {-1}, {}})
		{
			step(at, ev);
			clicks += ctrl();
		}
		return clicks;
	}
};

static const rect_t bbox = {{-3., -1.}, {3., 1.}};

TEST_F(Button, CheckboxStatesCycleThroughClicks)
{
	struct { const char *name; int start, after1, after2; } cases[] = {
		{"unticked", 0, 1, 0},
		{"ticked", 1, 0, 1},
		{"mixed", 2, 1, 0},
	};
	for (auto &c : cases)
	{
		int v = c.start;
		EXPECT_EQ(click_with(xy(0., 0.), [&] { return ctrl_checkbox(&v, "Loop", col, bbox); }), 1) << c.name;
		EXPECT_EQ(v, c.after1) << c.name;
		click_with(xy(0., 0.), [&] { return ctrl_checkbox(&v, "Loop", col, bbox); });
		EXPECT_EQ(v, c.after2) << c.name;
	}

	// A NULL state still reports the click, and the pin box toggles the same way
	EXPECT_EQ(click_with(xy(0., 0.), [&] { return ctrl_checkbox(NULL, "Loop", col, bbox); }), 1);
	int pin = 2;
	EXPECT_EQ(click_with(xy(0., 0.), [&] { return ctrl_checkbox_pin(&pin, col, bbox).released; }), 1);
	EXPECT_EQ(pin, 1);
	EXPECT_EQ(click_with(xy(0., 0.), [&] { return ctrl_checkbox_pin(NULL, col, bbox).released; }), 1);
}

TEST_F(Button, HiddenControlsNeitherDrawNorClick)
{
	struct { const char *name; rect_t box; xy_t at; } cases[] = {
		{"2 pixels high", {{-3., 0.}, {3., 0.06}}, {0., 0.03}},
		{"outside the view", {{40., 0.}, {46., 2.}}, {0., 0.}},
	};
	for (auto &c : cases)
	{
		int v = 0;
		screen_blank();
		int clicks = click_with(c.at, [&] {
			return ctrl_button_chamf("Go", col, c.box) + ctrl_checkbox(&v, "Go", col, c.box) + ctrl_radio(1, "Go", col, c.box);
		});
		EXPECT_EQ(clicks, 0) << c.name;
		EXPECT_EQ(v, 0) << c.name;
		EXPECT_EQ(frame_light(), 0.) << c.name;
	}
}

TEST_F(Button, ChamferedHoverOutlineGoesWhileHeld)
{
	// A point on the left side of the inner outline, m/24 inside the box
	xy_t inner_edge = xy(bbox.p0.x + 2. / 24., 0.);
	xy_t at = xy(0.5, 0.3);
	step(at);	// the pointer arrives: the button becomes the choice of the next frame
	ctrl_button_chamf("Go", col, bbox);
	struct { std::vector<int> lmb; int hover_outline, click; } frames[] = {
		{{}, 1, 0}, {{1}, 0, 0}, {{}, 0, 0}, {{-1}, 1, 1}, {{}, 1, 0},
	};
	int n = 0;
	for (auto &f : frames)
	{
		step(at, f.lmb);
		screen_blank();
		ctrl_button_state_t s = ctrl_button_chamf_state("Go", col, bbox);
		EXPECT_EQ(s.released, f.click) << "frame " << n;
		EXPECT_EQ(light(inner_edge) > 0., f.hover_outline == 1) << "frame " << n;
		n++;
	}

	// The outer outline shows whatever the mouse does
	step(xy(10., 5.));
	screen_blank();
	ctrl_button_chamf("Go", col, bbox);
	EXPECT_GT(light(xy(bbox.p0.x, 0.)), 0.);
	EXPECT_EQ(light(inner_edge), 0.);
}

TEST_F(Button, RadioReportsAndLaterOneWins)
{
	rect_t r = {{-1., -1.}, {5., 1.}};
	int first = click_with(xy(0., 0.), [&] { return ctrl_radio(0, "A", col, r); });
	EXPECT_EQ(first, 1);

	int a = 0, b = 0;
	for (std::vector<int> ev : {std::vector<int>{}, {1}, {-1}})
	{
		step(xy(0., 0.), ev);
		a += ctrl_radio(0, "A", col, r);
		b += ctrl_radio(1, NULL, col, r);
	}
	EXPECT_EQ(a, 0);
	EXPECT_EQ(b, 1);

	// Selected: the disc fills the centre m/2 from the first corner
	step(xy(10., 5.));
	screen_blank();
	ctrl_radio(0, NULL, col, r);
	double empty = light(xy(0., 0.));
	screen_blank();
	ctrl_radio(1, NULL, col, r);
	EXPECT_GT(light(xy(0., 0.)), empty + 30000.);

	// The same box with its corners the other way round puts the disc in the same place
	screen_blank();
	ctrl_radio(1, NULL, col, rect(r.p1, r.p0));
	EXPECT_GT(light(xy(0., 0.)), empty + 30000.);
}
