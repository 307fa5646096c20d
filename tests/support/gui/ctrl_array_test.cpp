/*
 * Drives checkbox and radio arrays with scripted clicks and checks the states they leave behind.
 * The drawn tests share one first-row box and one downward step, so a row is clicked by adding
 * multiples of that step to a point in the first row.
 */
#include "controls_fixture.h"
#include "support/gui/ctrl_array.h"
#include "support/graphics/colour.h"

struct CtrlArray : ControlsFixture
{
	lrgb_t col[2] = {make_grey_l(1.), make_grey_l(0.5)};
	const char *names[3] = {"a", "b", "c"};
	rect_t box = {{-4., 3.}, {4., 4.}};	// each next one 1.5 lower
	xy_t step_down = {0., -1.5};
	template <class F> void click(xy_t at, F draw)
	{
		// The opening frame only hovers: a control has to be the choice before a press on it can
		// count.
		for (std::vector<int> ev : {std::vector<int>{}, {1}, {-1}, {}})
		{
			step(at, ev);
			draw();
		}
	}
};

TEST_F(CtrlArray, CommonState)
{
	struct { const char *name; std::vector<int> s; int want; } cases[] = {
		{"all ticked", {1, 1, 1}, 1}, {"all clear", {0, 0}, 0}, {"mixed", {1, 0}, 2}, {"empty", {}, 0},
	};
	for (auto &c : cases)
		EXPECT_EQ(get_state_checkbox_array(c.s.data(), (int) c.s.size()), c.want) << c.name;
}

TEST_F(CtrlArray, AllBoxSetsEveryState)
{
	int s[3] = {1, 0, 1};
	auto draw = [&] { ctrl_array_checkbox_with_all(s, 3, "all", col[0], names, col, 2, step_down, box); };
	// The states start mixed (1, 0, 1), so the first click ticks all of them and only the second
	// clears them.
	click(xy(-3.5, 3.5), draw);
	EXPECT_EQ(s[0] + s[1] + s[2], 3);
	click(xy(-3.5, 3.5), draw);
	EXPECT_EQ(s[0] + s[1] + s[2], 0);

	// The array sits one step below the "all" box: its second box is the third row
	int clicks = 0;
	for (std::vector<int> ev : {std::vector<int>{}, {1}, {-1}})
	{
		// 3.5 - 3 = 0.5 falls in the row from y 0 to 1, which belongs to s[1].
		step(xy(-3.5, 3.5 - 2. * 1.5), ev);
		clicks += ctrl_array_checkbox_with_all(s, 3, "all", col[0], names, col, 2, step_down, box);
	}
	EXPECT_EQ(clicks, 1);
	EXPECT_EQ(s[1], 1);
	EXPECT_EQ(s[0] + s[2], 0);
}

TEST_F(CtrlArray, RadioSelectsTheClickedIndex)
{
	int sel = 7;	// outside the array: none shown selected
	screen_blank();
	// Parked away from the rows, so hover drawing can't explain the difference in light.
	step(xy(10., -8.));
	ctrl_array_radio(&sel, 3, names, col, 2, step_down, box);
	double none = frame_light();
	screen_blank();
	sel = 0;
	ctrl_array_radio(&sel, 3, names, col, 2, step_down, box);
	EXPECT_GT(frame_light(), none);

	sel = 7;
	click(xy(-3.5, 3.5 - 1.5), [&] { ctrl_array_radio(&sel, 3, names, col, 2, step_down, box); });
	EXPECT_EQ(sel, 1);
}
