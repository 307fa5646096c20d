/*
 * Plays mouse events over controls that draw themselves from a parsed layout, then checks the
 * clicks they return, the elements they mark as used and whether they add light to the frame. A
 * test parses its lines into the fixture's layout and alternates step, which brings in one frame's
 * pointer and button events, with a call of the control under test. The zoom overlay tests follow
 * the same rhythm but act on the view in zc, which moves under the pointer as the overlay works.
 * Comparisons of frame_light need the two readings to have nothing but the tested call between
 * them.
 */
#include "controls_fixture.h"
#include <cstring>
#include <string>
#include "support/gui/layout.h"
#include "support/gui/layout_geometry.h"
#include "support/gui/layout_controls.h"
#include "support/gui/ctrl_id.h"

struct LayoutControls : ControlsFixture
{
	// Starts empty because TearDown frees it even in tests that never parse into it, such as those
	// of the zoom overlay.
	gui_layout_t l{};
	void TearDown() override
	{
		free_gui_layout(&l);
		ControlsFixture::TearDown();
	}
	void parse(std::vector<const char *> lines)
	{
		make_gui_layout(&l, lines.data(), (int) lines.size(), NULL);
		// Scale 1 and offset 0 make layout units equal world units, so a test can hand an
		// element's own position to step and hit that element.
		l.scale = 1.;
		l.offset = xy(0., 0.);
	}
	// Hover, press, release over a point with the control run every frame; the clicks reported
	template <class F> int click_with(xy_t at, F ctrl)
	{
		int clicks = 0;
		// Five frames: hover, press, hold, release and one after it. Summing over all of them
		// catches a click reported twice or a frame late, which looking at the release frame alone
		// would miss.
		for (std::vector<int> ev : {std::vector<int>{}, {1}, {}, {-1}, {}})
		{
			step(at, ev);
			clicks += ctrl();
		}
		return clicks;
	}
};

// The offset 0;6 is base 12 for one half, so positions are box centres: element 1 covers x -3.5 to
// -0.5 and element 2 covers 0.5 to 3.5, both with y -1 to 1. The gap between them lets a click
// belong to one box alone.
static const std::vector<const char *> two_buttons = {
	"elem 1", "type button", "label One", "pos\t-2\t0", "dim\t3\t2", "off\t0;6",
	"elem 2", "type radio", "label Two", "pos\t2\t0", "dim\t3\t2", "off\t0;6",
	"elem 3", "type knob",	// no knob line: still has its data
	"elem 4", "none",
};

TEST_F(LayoutControls, ButtonsAndRadiosClickInTheirElementBoxes)
{
	parse(two_buttons);
	EXPECT_EQ(click_with(xy(-2., 0.), [&] { return ctrl_button_fromlayout_offset(&l, 1, xy(0., 0.)); }), 1);
	EXPECT_EQ(click_with(xy(2., 0.), [&] { return ctrl_button_fromlayout_offset(&l, 1, xy(0., 0.)); }), 0) << "outside its box";
	// Shifted by 4, element 1 covers x 0.5 to 3.5, so the point that missed it above now hits.
	EXPECT_EQ(click_with(xy(2., 0.), [&] { return ctrl_button_fromlayout_offset(&l, 1, xy(4., 0.)); }), 1) << "moved by the offset";
	EXPECT_EQ(l.elem[1].used, 1);

	int state = -1;
	// Element 2 is looked up by its plain ID; the 10 goes only into the stored value, giving 2 +
	// 10 = 12, although the layout has no element 12.
	EXPECT_EQ(click_with(xy(2., 0.), [&] { return ctrl_radio_fromlayout_offset(&state, &l, 2, 10, xy(0., 0.)); }), 1);
	EXPECT_EQ(state, 12) << "a click selects id + k";
	ctrl_button_state_t s{};
	// The invisible button needs just the element's box: element 2 is a radio and still gives a
	// click.
	EXPECT_EQ(click_with(xy(2., 0.), [&] { return ctrl_button_invis_fromlayout_offset(&s, &l, 2, xy(0., 0.)); }), 1);
}

TEST_F(LayoutControls, BadIdsDrawNothingAndSayWhy)
{
	parse(two_buttons);
	double before = frame_light();
	testing::internal::CaptureStderr();
	for (int i = 0; i < 3; i++)
		EXPECT_EQ(click_with(xy(0., 0.), [&] { return ctrl_button_fromlayout_offset(&l, 50, xy(0., 0.)); }), 0);
	std::string msg = testing::internal::GetCapturedStderr();
	size_t count = 0;
	for (size_t at = msg.find("ID 50 isn't valid"); at != std::string::npos; at = msg.find("ID 50 isn't valid", at + 1))
		count++;
	// Three click_with calls of five frames each make 15 control calls, hence 15 messages.
	EXPECT_EQ(count, 15u) << "once per call: " << msg;
	EXPECT_EQ(frame_light(), before);
	// The result 1 goes with an element that can't be drawn, here because there is no layout at
	// all.
	EXPECT_EQ(ctrl_fromlayout_resizing(NULL, 1, 1), 1);

	// A select menu element whose data is gone is not drawn
	layout_elem_t *e = &l.elem[2];
	// Changing the type by hand leaves a select menu without the data that parsing would have made
	// for it. The type is put back below so that TearDown frees the layout as it was parsed.
	e->type = layout_type_selmenu;
	EXPECT_EQ(ctrl_fromlayout_resizing(&l, 2, 1), 1);
	e->type = layout_type_radio;
}

// In edit mode the mouse belongs to the editor: a click selects the element
// and is not the button's click; the selected element's box is resized by its handles
TEST_F(LayoutControls, EditModeSelectsAndResizes)
{
	parse({"elem 1", "type button", "label One", "pos\t0\t0", "dim\t4\t2", "off\t0;6"});
	l.edit_on = 1;
	// The box spans (-2, -1) to (2, 1), so this point is well inside it and away from the corner
	// handles.
	EXPECT_EQ(click_with(xy(0.5, 0.3), [&] { return ctrl_button_fromlayout_offset(&l, 1, xy(0., 0.)); }), 0);
	EXPECT_EQ(l.sel_id, 1);

	// Drag the upper right corner (2, 1) to (3, 2): the centred anchor stays at the centre of the new box
	auto run = [&] { return ctrl_button_fromlayout_offset(&l, 1, xy(0., 0.)); };
	step(xy(2., 1.));
	run();
	step(xy(2., 1.), {1});
	run();
	// The drag is spread over four frames of a quarter unit, with the control run in each, because
	// the resizing happens inside the control's own call.
	for (double t : {0.25, 0.5, 0.75, 1.})
	{
		step(xy(2. + t, 1. + t));
		run();
	}
	step(xy(3., 2.), {-1});
	run();
	step(xy(3., 2.));
	run();
	// The box grows from (-2, -1)-(2, 1) to (-2, -1)-(3, 2), which is 5 by 3 with its centre at
	// (0.5, 0.5). The position has to move by half the drag, or the opposite corner would shift.
	xy_t dim = get_elem_dim(&l, 1), pos = get_elem_pos(&l, 1);
	EXPECT_NEAR(dim.x, 5., 0.05);
	EXPECT_NEAR(dim.y, 3., 0.05);
	EXPECT_NEAR(pos.x, 0.5, 0.05);
	EXPECT_NEAR(pos.y, 0.5, 0.05);
	rect_t b = gui_layout_elem_comp_area(&l, 1);
	EXPECT_NEAR(b.p0.x, -2., 0.05) << "the opposite corner stays";
	EXPECT_NEAR(b.p0.y, -1., 0.05);
}

TEST_F(LayoutControls, DefaultDrawingsAndCodeTemplates)
{
	parse({"elem 1", "type button", "label One", "pos\t0\t0", "dim\t4\t2", "off\t0;6",
		"elem 2", "type label", "label Two", "pos\t0\t4", "dim\t4\t1",
		"elem 5", "type selmenu", "elem 6", "type none", "elem 7", "type rect", "dim\t1"});
	// This call marks element 1 as used, which keeps it out of both the code templates and the
	// default drawings below.
	ctrl_button_fromlayout_offset(&l, 1, xy(0., 0.));
	// The returned string belongs to the caller and is released with free, so it is copied into a
	// std::string first.
	char *code = gui_layout_make_code_for_unimp_elem(&l);
	ASSERT_TRUE(code);
	std::string c = code;
	free(code);
	EXPECT_EQ(c.find("ctrl_button_fromlayout(&layout, 1)"), std::string::npos) << "element 1 is the program's own";
	EXPECT_NE(c.find("\tdraw_label_fromlayout(&layout, 2, ALIG_LEFT | MONODIGITS);\n"), std::string::npos) << c;
	EXPECT_NE(c.find("\tdraw_rect_fromlayout(1, &layout, 7);\n"), std::string::npos) << c;
	EXPECT_NE(c.find("if (ctrl_selmenu_fromlayout(&layout, 5))"), std::string::npos) << c;
	EXPECT_NE(c.find("draw_selmenu_entry_fromlayout(i, menu_label[i], &layout, 5);"), std::string::npos) << c;

	double before = frame_light();
	gui_layout_unimplemented_elems(&l);
	EXPECT_GT(frame_light(), before) << "the unused elements are drawn";
	// If default drawing set the flag, the element would count as implemented from the next frame
	// on and vanish from the view and the templates.
	EXPECT_EQ(l.elem[2].used, 0) << "a default drawing is not the program's use";
	EXPECT_EQ(l.elem[7].used, 0);
	EXPECT_EQ(l.elem[1].used, 1);
	EXPECT_EQ(gui_layout_make_code_for_unimp_elem(NULL), nullptr);
}

TEST_F(LayoutControls, RectOutlineFadesWithSize)
{
	parse({"elem 1", "type rect", "pos\t0\t0", "dim\t0", "elem 2", "type rect", "pos\t-2\t-2", "dim\t4"});
	double before = frame_light();
	draw_rect_fromlayout_blending(0, blend_add, &l, 1);
	EXPECT_EQ(frame_light(), before) << "a 0 x 0 box draws an outline of intensity 0";
	// The first reading still serves as the baseline, since the 0 x 0 box has just been shown to
	// add nothing.
	draw_rect_fromlayout_blending(0, blend_add, &l, 2);
	EXPECT_GT(frame_light(), before);
}

// The zoom overlay: six buttons around the view centre that pan by 5/3 world
// units at zoom 1 (5/54 of the smaller window side) and zoom by sqrt 2
struct ZoomOverlay : LayoutControls
{
	gui_layout_t *overlay_layout()
	{
		for (int i = 0; i < layout_reg.count; i++)
			if (strcmp(layout_reg.entries[i].name, "Zoom control overlay") == 0)
				return layout_reg.entries[i].layout;
		// NULL means the overlay has not offered itself to the registry yet. A found layout stays
		// owned by the overlay.
		return NULL;
	}
	void click_overlay(xy_t at_screen_units)
	{
		// Positions relative to the view centre at the overlay's scale, so they
		// follow the view as it pans and zooms
		for (std::vector<int> ev : {std::vector<int>{}, {1}, {}, {-1}})
		{
			// Dividing by the zoom keeps the screen distance fixed: at zoom 4, (3, 0) lies 0.75
			// world units right of the centre. It is worked out anew in every frame because the
			// overlay may have changed zc in the frame before.
			xy_t world = add_xy(zc.offset_u, mul_xy(at_screen_units, set_xy(1. / zc.zoom)));
			step(world, ev);
			zoom_overlay_control(&zc);
		}
	}
};

TEST_F(ZoomOverlay, LayoutHasSixButtons)
{
	zc.overlay = 1;
	// The registry is global, so entries from earlier tests are dropped before the overlay's is
	// looked up.
	gui_layout_registry_reset();
	zoom_overlay_control(&zc);
	zoom_overlay_control(&zc);	// the parsed layout offers itself from now on
	gui_layout_t *ol = overlay_layout();
	ASSERT_TRUE(ol);
	struct { int id; double x, y; const char *label; } buttons[] = {
		{10, 0, 3, "\xe2\x87\xa7"}, {11, 0, -3, "\xe2\x87\xa9"}, {12, -3, 0, "\xe2\x87\xa6"},
		{13, 3, 0, "\xe2\x87\xa8"}, {20, -2, 3, "-"}, {21, 2, 3, "+"},
	};
	int count = 0;
	// Counting the typed elements shows that there are no extras, which the table of expected
	// buttons alone can't reveal.
	for (size_t i = 0; i < ol->elem_as; i++)
		count += ol->elem[i].type != 0;
	EXPECT_EQ(count, 6);
	for (auto &b : buttons)
	{
		// Has to be an ASSERT, as the lines below index elem with this ID.
		ASSERT_TRUE(check_elem_id_validity(ol, b.id, 0)) << b.id;
		EXPECT_EQ(ol->elem[b.id].type, layout_type_button) << b.id;
		EXPECT_STREQ(ol->elem[b.id].label, b.label) << b.id;
		rect_t r = gui_layout_elem_comp_area(ol, b.id);
		// The boxes are 1.25 wide and centred on their positions: button 13 at x 3 spans 2.375 to
		// 3.625.
		EXPECT_DOUBLE_EQ(r.p0.x, b.x - 0.625) << b.id;
		EXPECT_DOUBLE_EQ(r.p1.x, b.x + 0.625) << b.id;
		EXPECT_DOUBLE_EQ(r.p0.y, b.y - 0.625) << b.id;
		EXPECT_DOUBLE_EQ(r.p1.y, b.y + 0.625) << b.id;
	}
	gui_layout_registry_reset();
}

TEST_F(ZoomOverlay, ButtonsPanAndZoom)
{
	struct { const char *name; xy_t at; double dx, dy, zoom; } cases[] = {
		{"right", {3, 0}, 5. / 3., 0, 1},
		{"left", {-3, 0}, -5. / 3., 0, 1},
		{"up", {0, 3}, 0, 5. / 3., 1},
		{"down", {0, -3}, 0, -5. / 3., 1},
		{"plus", {2, 3}, 0, 0, M_SQRT2},
		{"minus", {-2, 3}, 0, 0, M_SQRT1_2},
	};
	for (auto &c : cases)
	{
		// gtest sets the fixture up once per test, so each case tears it down and sets it up again
		// to start from an untouched view. The order keeps the pairs balanced with gtest's own
		// first SetUp and last TearDown.
		TearDown();
		SetUp();
		zc.overlay = 1;
		click_overlay(c.at);
		EXPECT_NEAR(zc.offset_u.x, c.dx, 1e-12) << c.name;
		EXPECT_NEAR(zc.offset_u.y, c.dy, 1e-12) << c.name;
		EXPECT_NEAR(zc.zoom, c.zoom, 1e-12) << c.name;
		// When the view pans, the world point under a still pointer changes. The stored press
		// point has to move along with it, or the difference would look like a drag.
		EXPECT_EQ(mouse.u_at_press.x, mouse.u.x) << c.name << ": a press sees no jump";
	}

	// Zoomed in, a pan step is 5/3 divided by the zoom: the same screen distance
	TearDown();
	SetUp();
	zc.overlay = 1;
	zc.zoom = 4.;
	// The zoom was written directly, so the limits that depend on it are recalculated before the
	// overlay uses them.
	calc_screen_limits(&zc);
	click_overlay(xy(3., 0.));
	EXPECT_NEAR(zc.offset_u.x, 5. / 12., 1e-12);
}

TEST_F(ZoomOverlay, NothingWhileMinimisedOrOff)
{
	struct { const char *name; int overlay, minimised; } cases[] = {
		{"overlay off", 0, -1},
		{"minimised", 1, 1},
		{"minimised this frame", 1, 2},
	};
	for (auto &c : cases)
	{
		TearDown();
		SetUp();
		zc.overlay = c.overlay;
		double before = frame_light();
		for (std::vector<int> ev : {std::vector<int>{}, {1}, {}, {-1}})
		{
			// With the view centred at zoom 1 this is the spot of the right button, so a working
			// overlay would pan here.
			step(xy(3., 0.), ev);
			// Set after step so that the control sees the case's value whatever the step has done
			// to the mouse.
			mouse.minimised = c.minimised;
			zoom_overlay_control(&zc);
		}
		EXPECT_EQ(zc.offset_u.x, 0.) << c.name;
		EXPECT_EQ(zc.zoom, 1.) << c.name;
		EXPECT_EQ(frame_light(), before) << c.name << ": nothing drawn";
	}
	// Shown, it draws its buttons
	zc.overlay = 1;
	// The counterpart to the cases above: with -1 and the overlay on, the same call does add
	// light, so the equal readings there mean something.
	mouse.minimised = -1;
	double before = frame_light();
	zoom_overlay_control(&zc);
	EXPECT_GT(frame_light(), before);
}

TEST_F(LayoutControls, KnobsAndTextEditsDrawOnlyWithTheirData)
{
	parse({"elem 1", "type knob", "label Gain", "knob 0 0.5 1 linear", "pos\t0\t0", "dim\t4", "off\t0;6",
		"elem 2", "type textedit", "label 440", "pos\t0\t5", "dim\t6\t2", "off\t0;6",
		"elem 3", "type button", "pos\t0\t-5", "dim\t4", "off\t0;6"});
	double before = frame_light();
	double v = 0.25;
	EXPECT_EQ(ctrl_knob_fromlayout(&v, &l, 1), 0);
	// Light adds up within the frame, so this reading becomes the baseline for the text edit.
	double after_knob = frame_light();
	EXPECT_GT(after_knob, before);
	ctrl_textedit_fromlayout(&l, 2);
	EXPECT_GT(frame_light(), after_knob);
	EXPECT_EQ(l.elem[1].used + l.elem[2].used, 2);

	// A knob element without its knob record, or a knob call on a button, draws nothing
	before = frame_light();
	// Element 3 was parsed as a button and so has no knob record. Switching its type tests the
	// missing data, and switching it back tests the wrong type.
	l.elem[3].type = layout_type_knob;
	EXPECT_EQ(ctrl_knob_fromlayout(&v, &l, 3), 0);
	l.elem[3].type = layout_type_button;
	EXPECT_EQ(ctrl_knob_fromlayout(&v, &l, 3), 0);
	EXPECT_EQ(ctrl_textedit_fromlayout(&l, 3), 0);
	EXPECT_EQ(frame_light(), before);
	EXPECT_EQ(v, 0.25);
}
