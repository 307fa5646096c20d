// Tests of the layout editor's actions: deleting the selection and editing on in
// the same run, applying markup (bad markup keeps the layout), typed IDs, anchors
// created elements and rounding. Run under ASan: a step reaching a freed element shows.
#include <gtest/gtest.h>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>
#include "support/gui/layout.h"
#include "support/gui/layout_geometry.h"
#include "support/gui/layout_toolbar.h"
#include "support/gui/knob.h"

namespace {

struct EditedLayout
{
	gui_layout_t l{};
	EditedLayout()
	{
		const char *lines[] = {
			"elem 0", "type rect", "label Dialog", "pos\t0\t0", "dim\t6\t4", "off\t0\t1",
			"elem 3", "type button", "label OK", "pos\t1\t-1", "dim\t2\t1", "off\t0\t1",
			"elem 5", "type knob", "label Gain", "pos\t4\t-2", "dim\t1", "off\t0;6", "knob 0 1 2 linear",
		};
		make_gui_layout(&l, lines, sizeof lines / sizeof *lines, NULL);
		l.offset = xy(10, 20);
		l.scale = 2.;
		l.edit_on = 1;
	}
	~EditedLayout() { free_gui_layout(&l); }
	std::string text()
	{
		char *t = NULL;
		size_t as = 0;
		sprint_gui_layout(&l, &t, &as);
		std::string s = t ? t : "";
		free(t);
		return s;
	}
};

TEST(LayoutToolbar, DeleteThenEditInTheSameRun)
{
	for (int sel : {3, 5})
	{
		EditedLayout e;
		e.l.sel_id = sel;
		layout_toolbar_delete_selected(&e.l);
		EXPECT_EQ(e.l.sel_id, -1) << sel;
		EXPECT_EQ(check_elem_id_validity(&e.l, sel, 0), 0) << sel;
		std::string before = e.text();
		// the later steps of the run find no selection
		layout_toolbar_set_label(&e.l, "Cancel");
		layout_toolbar_set_anchor(&e.l, 4, 1);
		layout_toolbar_duplicate_selected(&e.l, 9);
		EXPECT_EQ(layout_toolbar_anchor_radio(&e.l), -1);
		EXPECT_EQ(e.text(), before) << sel;
		EXPECT_EQ(check_elem_id_validity(&e.l, sel, 0), 0) << "nothing came back in slot " << sel;
		EXPECT_EQ(check_elem_id_validity(&e.l, 9, 0), 0);
		EXPECT_STREQ(e.l.elem[0].label, "Dialog");
	}
}

// The copy becomes the selection; an ID already in use makes no copy, and the
// selection stays where it was rather than moving to the element with that ID
TEST(LayoutToolbar, DuplicateSelectsOnlyACopy)
{
	struct { int new_id; int copied; int sel_after; } cases[] = {
		{9, 1, 9}, {0, 0, 3}, {5, 0, 3},
	};
	for (auto &c : cases)
	{
		EditedLayout e;
		e.l.sel_id = 3;
		std::string before = e.text();
		layout_toolbar_duplicate_selected(&e.l, c.new_id);
		EXPECT_EQ(e.l.sel_id, c.sel_after) << c.new_id;
		if (c.copied)
		{
			EXPECT_STREQ(e.l.elem[c.new_id].label, "OK") << c.new_id;
		}
		else
		{
			EXPECT_EQ(e.text(), before) << c.new_id;
		}
	}
}

TEST(LayoutToolbar, BadMarkupKeepsTheLayout)
{
	const char *bad[] = {
		"elem x\ntype rect",				// no ID
		"elem 1\ntype rect\nelem -3\ntype label",	// ID out of range after a good element
		"elem 2\ntype knob\nknob 0 1 2 nosuchfunc",	// knob function
		"elem 2\ntype label\nknob 0 1 2 linear",	// knob line on a label
		"just some words\nnot a layout",		// no element at all
		"",
	};
	for (const char *m : bad)
	{
		EditedLayout e;
		e.l.sel_id = 3;
		std::string before = e.text();
		EXPECT_EQ(layout_toolbar_apply_markup(&e.l, m), 0) << m;
		EXPECT_EQ(e.text(), before) << m;
		EXPECT_EQ(e.l.sel_id, 3) << m;
		EXPECT_STREQ(e.l.elem[3].label, "OK") << m;
		// and it can still be edited
		layout_toolbar_set_label(&e.l, "Fine");
		EXPECT_STREQ(e.l.elem[3].label, "Fine") << m;
	}
}

TEST(LayoutToolbar, GoodMarkupReplacesElementsKeepsPlacement)
{
	struct Case { const char *markup; int sel_after; } cases[] = {
		{"elem 3\ntype label\nlabel Hello\npos\t0\t0\ndim\t3\t1\n", 3},	// selection still valid
		{"elem 7\ntype button\nlabel New\npos\t0\t0\ndim\t2\t1\n", -1},	// selected element gone
	};
	for (const Case &c : cases)
	{
		EditedLayout e;
		e.l.sel_id = 3;
		ASSERT_EQ(layout_toolbar_apply_markup(&e.l, c.markup), 1) << c.markup;
		EXPECT_EQ(e.l.sel_id, c.sel_after) << c.markup;
		EXPECT_EQ(e.l.init, 1);
		EXPECT_EQ(e.l.edit_on, 1);
		EXPECT_EQ(e.l.offset.x, 10.);
		EXPECT_EQ(e.l.scale, 2.);
		EXPECT_EQ(check_elem_id_validity(&e.l, 5, 0), 0) << "the old elements are gone";
		// what was written back parses to the same text
		std::string once = e.text();
		ASSERT_EQ(layout_toolbar_apply_markup(&e.l, once.c_str()), 1);
		EXPECT_EQ(e.text(), once);
	}
}

TEST(LayoutToolbar, TypedIdsAreCheckedOnReturn)
{
	EditedLayout e;
	struct Case { const char *text; int changed, sel; } cases[] = {
		{"5", 1, 5}, {"3 ", 1, 3}, {"4", 0, 3}, {"99999999", 0, 3}, {"-7", 0, 3},
		{"abc", 0, 3}, {"3x", 0, 3}, {"", 1, -1}, {"0", 1, 0}, {"-1", 1, -1},
	};
	for (const Case &c : cases)
	{
		EXPECT_EQ(layout_toolbar_typed_sel_id(&e.l, c.text), c.changed) << c.text;
		EXPECT_EQ(e.l.sel_id, c.sel) << c.text;
	}
	int id = 12;
	EXPECT_EQ(layout_toolbar_typed_elem_id("40", &id), 1);
	EXPECT_EQ(id, 40);
	for (const char *t : {"-1", "1000001", "4a", ""})
	{
		EXPECT_EQ(layout_toolbar_typed_elem_id(t, &id), 0) << t;
		EXPECT_EQ(id, 40) << t;
	}
}

TEST(LayoutToolbar, AnchorKeepsTheBoxInPlace)
{
	EditedLayout e;
	e.l.sel_id = 3;
	rect_t box = gui_layout_elem_comp_area(&e.l, 3);
	layout_toolbar_set_anchor(&e.l, 4, 1);	// "X ½ | Y ½"
	EXPECT_EQ(layout_toolbar_anchor_radio(&e.l), 105);
	rect_t now = gui_layout_elem_comp_area(&e.l, 3);
	EXPECT_DOUBLE_EQ(now.p0.x, box.p0.x);
	EXPECT_DOUBLE_EQ(now.p0.y, box.p0.y);
	EXPECT_DOUBLE_EQ(now.p1.x, box.p1.x);
	EXPECT_DOUBLE_EQ(now.p1.y, box.p1.y);
	EXPECT_DOUBLE_EQ(e.l.elem[3].pos.x, 2.) << "pos is the box's centre";
	EXPECT_DOUBLE_EQ(e.l.elem[3].pos.y, -1.5);
}

TEST(LayoutToolbar, RoundFollowsThePrecision)
{
	// OK sits at x 0.45 and is 0.3 high: Round brings both to multiples of n/144,
	// n being the knob's value to the nearest whole number within 1 to 12
	struct Case { double prec; int x_gross, h_gross; } cases[] = {
		{NAN, 66, 42},		// the knob not yet drawn: its default 6, 1/24
		{6, 66, 42}, {1, 65, 43}, {4, 64, 44}, {9, 63, 45}, {12, 60, 48},
		{4.4, 64, 44}, {8.6, 63, 45},	// a value between steps
		{0, 65, 43}, {-3, 65, 43}, {100, 60, 48}, {INFINITY, 60, 48}, {-INFINITY, 65, 43},	// typed out of range
	};
	for (const Case &c : cases)
	{
		EditedLayout e;
		e.l.elem[3].pos = xy(0.45, -1.);
		e.l.elem[3].dim = xy(2., 0.3);
		e.l.sel_id = 3;
		layout_toolbar_round_selected(&e.l, c.prec);
		EXPECT_DOUBLE_EQ(e.l.elem[3].pos.x, c.x_gross / 144.) << c.prec;
		EXPECT_DOUBLE_EQ(e.l.elem[3].dim.y, c.h_gross / 144.) << c.prec;
		EXPECT_DOUBLE_EQ(e.l.elem[3].pos.y, -1.) << c.prec;
		EXPECT_DOUBLE_EQ(e.l.elem[3].dim.x, 2.) << c.prec;
	}
	// without a selection nothing moves
	EditedLayout e;
	e.l.elem[3].pos = xy(0.45, -1.);
	e.l.sel_id = -1;
	layout_toolbar_round_selected(&e.l, 12.);
	EXPECT_EQ(e.l.elem[3].pos.x, 0.45);
	layout_toolbar_round_selected(NULL, 12.);
}

TEST(LayoutToolbar, CreatedKnobAndButton)
{
	EditedLayout e;
	int id = 20;
	layout_toolbar_create(&e.l, layout_type_knob, &id);
	ASSERT_EQ(e.l.sel_id, 20);
	knob_t *k = get_knob_data_fromlayout(&e.l, 20);
	ASSERT_NE(k, nullptr);
	EXPECT_EQ(k->min, 0.);
	EXPECT_EQ(k->max, 1.);
	EXPECT_EQ(e.l.elem[20].dim.x, 1.);
	EXPECT_EQ(e.l.elem[20].dim.y, 1.);
	id = 21;
	layout_toolbar_create(&e.l, layout_type_button, &id);
	ASSERT_EQ(e.l.sel_id, 21);
	EXPECT_EQ(e.l.elem[21].type, layout_type_button);
	EXPECT_EQ(e.l.elem[21].dim.x, 2.);
	EXPECT_EQ(e.l.elem[21].dim.y, 1.);
	EXPECT_EQ(e.l.elem[21].off.y, 1.);
}

}	// namespace
