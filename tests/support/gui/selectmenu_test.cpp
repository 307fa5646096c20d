#include "controls_fixture.h"
#include "support/gui/selectmenu.h"
#include "support/graphics/colour.h"

struct SelectMenu : ControlsFixture
{
	lrgb_t col = make_grey_l(1.);
	rect_t box = {{-3., 4.}, {3., 5.}};
	ctrl_selectmenu_state_t sm{};
	// One frame: pointer, events, the menu, then every entry
	int run(xy_t at, std::vector<int> lmb = {})
	{
		step(at, lmb);
		int r = ctrl_selectmenu(&sm, col, box);
		for (int i = 0; i < sm.count; i++)
			draw_selectmenu_entry(&sm, col, i, "entry", box);
		return r;
	}
	int click(xy_t at)
	{
		return run(at) + run(at, {1}) + run(at, {-1});
	}
	// Centre of row i
	xy_t row(int i) { return get_rect_centre(selectmenu_rect(i, box)); }
};

TEST_F(SelectMenu, RowsLieUnderTheBox)
{
	// m = 1, so the rows start 1/24 below the box
	rect_t r1 = selectmenu_rect(1, box), all = selectmenu_rect(-3, box);
	EXPECT_DOUBLE_EQ(r1.p1.y, 4. - 1. / 24. - 1.);
	EXPECT_DOUBLE_EQ(r1.p0.y, 4. - 1. / 24. - 2.);
	EXPECT_DOUBLE_EQ(all.p0.y, 4. - 1. / 24. - 3.);
	EXPECT_DOUBLE_EQ(all.p1.y, 4. - 1. / 24.);
	EXPECT_EQ(r1.p0.x, -3.);
	EXPECT_EQ(r1.p1.x, 3.);
}

TEST_F(SelectMenu, ChoosingAnEntrySelectsAndCloses)
{
	sm.count = 3;
	EXPECT_EQ(click(xy(0., 4.5)), 0);
	EXPECT_EQ(sm.open, 1);
	EXPECT_EQ(sm.shown, 0);	// this frame already copied the closed state
	EXPECT_EQ(run(row(2)), 0);
	EXPECT_EQ(sm.shown, 1);

	int results[3];
	results[0] = run(row(2));
	EXPECT_EQ(sm.hover_id, 2);
	results[1] = run(row(2), {1});
	results[2] = run(row(2), {-1});
	EXPECT_EQ(results[0] + results[1], 0);
	EXPECT_EQ(results[2], 1);
	EXPECT_EQ(sm.sel_id, 2);
	EXPECT_EQ(sm.open, 0);
	EXPECT_EQ(run(row(2)), 0);
	EXPECT_EQ(sm.shown, 0);
	EXPECT_EQ(sm.hover_id, -1);
}

TEST_F(SelectMenu, PressElsewhereClosesWithoutChoosing)
{
	sm.count = 3;
	sm.sel_id = 1;
	click(xy(0., 4.5));
	run(xy(10., -5.));
	run(xy(10., -5.), {1});
	EXPECT_EQ(sm.open, 0);
	run(xy(10., -5.), {-1});
	EXPECT_EQ(sm.sel_id, 1);

	// A second click on the box closes it as well
	click(xy(0., 4.5));
	EXPECT_EQ(sm.open, 1);
	click(xy(0., 4.5));
	EXPECT_EQ(sm.open, 0);
}

TEST_F(SelectMenu, NoEntriesShowOneEmptyRow)
{
	sm.count = 0;
	click(xy(0., 4.5));
	run(row(0));
	EXPECT_EQ(sm.shown, 1);
	screen_blank();
	fb->r.l[0] = lrgb_t{};
	// The darkened row is drawn: its outline lights the row's edge
	run(row(0));
	EXPECT_GT(light(xy(-3., row(0).y)), 0.);
	EXPECT_EQ(click(row(0)), 0);
	EXPECT_EQ(sm.sel_id, 0);
}

TEST_F(SelectMenu, OpenMenuKeepsWorkingOffScreen)
{
	sm.count = 2;
	click(xy(0., 4.5));
	// The box leaves the view upwards, the list still shows
	change_zoom(xy(0., -6.), NAN);
	xy_t r1 = row(1);
	EXPECT_EQ(run(r1), 0);
	EXPECT_EQ(sm.shown, 1);
	EXPECT_EQ(run(r1, {1}) + run(r1, {-1}), 1);
	EXPECT_EQ(sm.sel_id, 1);

	// Closed and off screen: nothing, not even a press elsewhere
	screen_blank();
	EXPECT_EQ(click(xy(0., 4.5)), 0);
	EXPECT_EQ(sm.open, 0);
	EXPECT_EQ(frame_light(), 0.);
}
