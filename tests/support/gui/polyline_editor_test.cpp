/*
 * Drives the polyline control through simulated frames and checks the points, lines, handles and
 * text it ends up with. The fixture gives pointer positions in polyline units, converts them to
 * world units and calls the control once per frame with the same offset and scale. Clicks and
 * drags are built from such frames, so the tests see only what button edges and modifiers cause.
 */
#include "controls_fixture.h"
#include "support/gui/polyline_editor.h"
#include <cstdlib>
#include <string>

struct Polyline : ControlsFixture
{
	polyline_t pl{};
	xy_t offset = {-6., -6.};
	double scale = 2.;	// polyline units 0..6 span world -6..6
	rect_t box = {{0., 0.}, {6., 6.}};

	// With this offset and scale, the polyline position (3, 3) becomes 3 * 2 - 6 = 0, the middle
	// of the world span.
	void run(xy_t pu, std::vector<int> lmb = {})
	{
		step(offset_scale(pu, offset, scale), lmb);
		ctrl_polyline(&pl, offset, scale, box);
	}
	// Hovers, presses, releases and hovers again, one frame each. The modifiers are set after the
	// first hover, so they cover both button edges, and are cleared before the last frame.
	void click(xy_t pu, int shift = 0, int ctrl = 0)
	{
		run(pu);
		mouse.mod_shift = shift;
		mouse.mod_ctrl = ctrl;
		run(pu, {1});
		run(pu, {-1});
		mouse.mod_shift = mouse.mod_ctrl = 0;
		run(pu);
	}
	void TearDown() override
	{
		free_polyline(&pl);
		ControlsFixture::TearDown();
	}
	std::string lines()
	{
		std::string s;
		for (int i = 0; i < pl.line_count; i++)
			s += std::to_string(pl.line[i][0]) + "-" + std::to_string(pl.line[i][1]) + " ";
		return s;
	}
};

TEST_F(Polyline, ClicksAddPointsShiftStartsAStroke)
{
	click(xy(1., 1.));
	click(xy(3., 1.));
	click(xy(3., 4.));
	EXPECT_EQ(pl.point_count, 3);
	EXPECT_EQ(lines(), "0-1 1-2 ");
	// Shift adds point 3 without a line to point 2; the plain click after it joins 3 to 4.
	click(xy(5., 5.), 1);
	EXPECT_EQ(pl.point_count, 4);
	EXPECT_EQ(lines(), "0-1 1-2 ");
	click(xy(5., 2.));
	EXPECT_EQ(lines(), "0-1 1-2 3-4 ");
	EXPECT_NEAR(pl.point[1].x, 3., 0.02);
	EXPECT_NEAR(pl.point[1].y, 1., 0.02);

	// A click on a point adds nothing: its handle takes the press
	click(xy(3., 1.));
	EXPECT_EQ(pl.point_count, 5);

	char *text = sprint_polyline(&pl);
	ASSERT_NE(text, nullptr);
	std::string t = text;
	free(text);
	EXPECT_NE(t.find("p1\t"), std::string::npos);
	EXPECT_EQ(t.substr(t.find("lines")), "lines p1 p2 p3\nlines p4 p5");
}

TEST_F(Polyline, DraggingAPointMovesIt)
{
	click(xy(1., 1.));
	click(xy(4., 1.));
	run(xy(4., 1.));
	run(xy(4., 1.), {1});
	run(xy(4.5, 3.));
	run(xy(4.5, 3.), {-1});
	EXPECT_EQ(pl.point_count, 2);
	EXPECT_NEAR(pl.point[1].x, 4.5, 0.02);
	EXPECT_NEAR(pl.point[1].y, 3., 0.02);
}

TEST_F(Polyline, CtrlPressDeletesAndRenumbers)
{
	// Deleting a point drops its lines and lowers later indices: without point 1 of four, only 2-3
	// survives, now as 1-2.
	struct { const char *name; int points, del; const char *want; int left; } cases[] = {
		{"middle of three", 3, 1, "", 2},
		{"second of four", 4, 1, "1-2 ", 3},
		{"last of three", 3, 2, "0-1 ", 2},
	};
	for (auto &c : cases)
	{
		free_polyline(&pl);
		TearDown();
		SetUp();
		xy_t p[4] = {{1., 1.}, {3., 1.}, {3., 4.}, {5., 5.}};
		for (int i = 0; i < c.points; i++)
			click(p[i]);
		click(p[c.del], 0, 1);
		EXPECT_EQ(pl.point_count, c.left) << c.name;
		EXPECT_EQ(lines(), c.want) << c.name;
	}
}

TEST_F(Polyline, TextAndRounding)
{
	EXPECT_EQ(sprint_polyline(&pl), nullptr);

	click(xy(0.04, 0.05));
	round_polyline_pv(&pl, offset, scale);
	ASSERT_EQ(pl.point_count, 1);
	// Pointer positions fall on pixels: set the point itself to check the rounding
	pl.point[0] = xy(0.04, 0.05);
	round_polyline_pv(&pl, offset, scale);
	// The results fit a grid of 1/12: 0.04 * 12 = 0.48 goes to 0, 0.05 * 12 = 0.6 goes to 1.
	EXPECT_EQ(pl.point[0].x, 0.);
	EXPECT_EQ(pl.point[0].y, 0.08333333333333333);
	// The handle is kept in world units and has to follow the rounded point.
	EXPECT_EQ(pl.drag[0].pos.y, offset.y + scale * 0.08333333333333333);
}
