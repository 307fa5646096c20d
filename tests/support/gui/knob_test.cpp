#include "controls_fixture.h"
#include <cmath>
#include "support/gui/knob.h"
#include "support/gui/textedit.h"

TEST(KnobMapping, FunctionsAndEnds)
{
	double off[4] = {10., 0., 0., 0.};
	struct Case { const char *name; knob_func_t f; double min, max, *arg; double pos, value; } cases[] = {
		{"linear", knobf_linear, -1., 3., NULL, 0.25, 0.},
		{"log", knobf_log, 20., 20000., NULL, 0.5, sqrt(20. * 20000.)},
		{"recip", knobf_recip, 1., 10., NULL, 0.5, 1. / 0.55},
		{"logoff", knobf_logoff, 0., 90., off, 0.5, sqrt(10. * 100.) - 10.},
		{"tan", knobf_tan, -5., 5., off, 0.5, 0.},
	};
	for (auto &c : cases) {
		EXPECT_NEAR(c.f(c.pos, c.min, c.max, c.arg, 0), c.value, 1e-9 * fmax(1., fabs(c.value))) << c.name;
		EXPECT_NEAR(c.f(c.value, c.min, c.max, c.arg, 1), c.pos, 1e-12) << c.name;
		// Ends are exact both ways
		EXPECT_EQ(c.f(0., c.min, c.max, c.arg, 0), c.min) << c.name;
		EXPECT_EQ(c.f(1., c.min, c.max, c.arg, 0), c.max) << c.name;
		EXPECT_EQ(c.f(c.min, c.min, c.max, c.arg, 1), 0.) << c.name;
		EXPECT_EQ(c.f(c.max, c.min, c.max, c.arg, 1), 1.) << c.name;
	}
	// Decibels with an offset: position 0 is silence, min sits a little above 0
	EXPECT_EQ(knobf_dboff(0., -60., 0., NULL, 0), -INFINITY);
	EXPECT_EQ(knobf_dboff(1., -60., 0., NULL, 0), 0.);
	EXPECT_NEAR(knobf_dboff(-60., -60., 0., NULL, 1), 20. * log10(2.) / (20. * log10(1. + pow(10., -3.)) + 60.), 1e-12);
	EXPECT_NEAR(knobf_dboff(knobf_dboff(0.5, -60., 0., NULL, 0), -60., 0., NULL, 1), 0.5, 1e-12);

	for (int i = 0; i < knob_func_count; i++)
		EXPECT_EQ(knob_func_name_to_ptr(knob_func_ptr_to_name(knob_func_array[i])), knob_func_array[i]) << knob_func_name[i];
	EXPECT_EQ(knob_func_name_to_ptr("cubic"), nullptr);
	EXPECT_EQ(knob_func_name_to_ptr(""), nullptr);
	EXPECT_EQ(knob_func_name_to_ptr(NULL), nullptr);
}

struct Knob : ControlsFixture
{
	knob_t k = make_knob("Gain", 0.5, knobf_linear, 0., 1., NULL);
	rect_t box{{-2., -2.}, {2., 2.}};
	lrgb_t white{32768, 32768, 32768, 32768};
	void TearDown() override
	{
		free_knob(&k);
		cur_textedit = prev_textedit = next_textedit = NULL;
		ControlsFixture::TearDown();
	}
	// A frame with the pointer moved by dy pixels (down positive) and left-button events
	int drag_frame(double *v, int dy, std::vector<int> lmb = {}, int shift = 0, int ctrl = 0)
	{
		frame([&] { for (int d : lmb) mouse_button_event(&mouse.lmb, &mouse.lmb_queue, d); });
		// The pointer is held in place while a knob turns: only the movement counts
		mouse.d.y = dy;
		mouse.mod_shift = shift;
		mouse.mod_ctrl = ctrl;
		return ctrl_knob(v, &k, white, box);
	}
};

TEST_F(Knob, ValuesOutsideTheRangeAndNaN)
{
	double v = NAN;
	frame();
	ctrl_knob(&v, &k, white, box);
	EXPECT_EQ(v, 0.5);
	v = 7.;
	ctrl_knob(&v, &k, white, box);
	EXPECT_EQ(v, 1.);
	v = -7.;
	ctrl_knob(&v, &k, white, box);
	EXPECT_EQ(v, 0.);
	knob_t db = make_knob("Level", 0., knobf_dboff, -60., 0., NULL);
	v = -INFINITY;
	ctrl_knob(&v, &db, white, box);
	EXPECT_EQ(v, -INFINITY) << "a dboff knob keeps minus infinity";
	free_knob(&db);

	// Under a pixel: nothing, not even a value change
	v = 0.25;
	EXPECT_EQ(ctrl_knob(&v, &k, white, rect(xy(0., 0.), xy(1e-3, 1e-3))), 0);
}

TEST_F(Knob, DragTurnsByPixelsAndReportsTheEnd)
{
	struct Case { const char *name; int shift, ctrl; double per_pixel; } cases[] = {
		{"plain", 0, 0, 1. / 864.},
		{"Shift", 1, 0, 1. / 27648.},
		{"Shift+Ctrl", 1, 1, 1. / 7077888.},
	};
	for (auto &c : cases) {
		TearDown();
		SetUp();
		k = make_knob("Gain", 0.5, knobf_linear, 0., 1., NULL);
		double v = 0.;
		point_at(xy(0., 0.));
		drag_frame(&v, 0);
		EXPECT_EQ(drag_frame(&v, 0, {1}, c.shift, c.ctrl), 0) << c.name;
		EXPECT_EQ(drag_frame(&v, -10, {}, c.shift, c.ctrl), 2) << c.name;
		EXPECT_NEAR(v, 10. * c.per_pixel, 1e-12) << c.name;
		EXPECT_EQ(drag_frame(&v, 10, {}, c.shift, c.ctrl), 2) << c.name;
		EXPECT_NEAR(v, 0., 1e-12) << c.name;
		// Back where it started: the release reports nothing
		EXPECT_EQ(drag_frame(&v, 0, {-1}, c.shift, c.ctrl), 0) << c.name;
	}
	TearDown();
	SetUp();
	k = make_knob("Gain", 0.5, knobf_linear, 0., 1., NULL);
	double v = 0.;
	point_at(xy(0., 0.));
	drag_frame(&v, 0);
	drag_frame(&v, 0, {1});
	drag_frame(&v, -864);
	EXPECT_EQ(v, 1.);
	EXPECT_EQ(drag_frame(&v, 0, {-1}), 1);
}

TEST_F(Knob, CircularWrapsAndDoubleClickResets)
{
	k = make_knob("Phase", 0.25, knobf_linear, 0., 1., NULL);
	k.circular = 1;
	double v = 0.9;
	point_at(xy(0., 0.));
	drag_frame(&v, 0);
	drag_frame(&v, 0, {1});
	drag_frame(&v, -173);	// 0.2 of a turn
	EXPECT_NEAR(v, 0.1, 1e-3);
	drag_frame(&v, 0, {-1});
	drag_frame(&v, 0);
	frame([&] { mouse_button_event(&mouse.lmb, &mouse.lmb_queue, 1); mouse.clicks = 2; });
	EXPECT_EQ(ctrl_knob(&v, &k, white, box), 1);
	EXPECT_EQ(v, 0.25);
}

TEST_F(Knob, TypedExpressionSetsTheValue)
{
	struct Case { const char *typed; double value; } cases[] = {{"2*3", 1.}, {"0.5/4", 0.125}, {"not a number", 0.5},
		{"0\"250", 0.25}, {"0:00.75", 0.75}};
	for (auto &c : cases) {
		double v = 0.;
		k.edit_open = 1;
		textedit_clear_then_set_new_text(&k.edit, c.typed);
		k.edit.return_flag = 1;
		frame();
		EXPECT_EQ(ctrl_knob(&v, &k, white, box), 1) << c.typed;
		EXPECT_EQ(v, c.value) << c.typed;
		EXPECT_EQ(k.edit_open, 0) << c.typed;
	}
}

// A right click opens the typing box on the value as the user would type it:
// a value held in a float, such as 2.99 s, without the float's tenth digit
TEST_F(Knob, RightClickOpensTheBoxOnTheValuesShortestText)
{
	k = make_knob("Duration", 1., knobf_linear, 0., 10., NULL);
	struct Case { double value; const char *text; } cases[] = {
		{(double) 2.99f, "2.99"}, {(double) 0.1f, "0.1"}, {1. / 3., "0.3333333333"}, {4., "4"},
	};
	for (auto &c : cases) {
		double v = c.value;
		k.edit_open = 0;
		point_at(xy(0., 0.));
		frame();
		ctrl_knob(&v, &k, white, box);
		frame([&] { mouse_button_event(&mouse.rmb, &mouse.rmb_queue, 1); });
		ctrl_knob(&v, &k, white, box);
		frame([&] { mouse_button_event(&mouse.rmb, &mouse.rmb_queue, -1); });
		ctrl_knob(&v, &k, white, box);
		ASSERT_EQ(k.edit_open, 1) << c.text;
		EXPECT_STREQ(k.edit.string, c.text);
		k.edit_open = 0;
		cur_textedit = NULL;
	}
}

TEST_F(Knob, AltKeepsTurningUntilRelease)
{
	double v = 0.;
	point_at(xy(0., 0.));
	drag_frame(&v, 0);
	drag_frame(&v, 0, {1});
	mouse.mod_alt = 1;
	auto alt_frame = [&](int dy, std::vector<int> lmb = {}) {
		frame([&] { for (int d : lmb) mouse_button_event(&mouse.lmb, &mouse.lmb_queue, d); });
		mouse.d.y = dy;
		mouse.mod_alt = 1;
		return ctrl_knob(&v, &k, white, box);
	};
	alt_frame(-100);
	double after_move = v;
	EXPECT_GT(after_move, 0.);
	EXPECT_EQ(alt_frame(0), 2) << "still turning without movement";
	EXPECT_GT(v, after_move);
	alt_frame(0, {-1});
	double at_release = v;
	alt_frame(0);
	EXPECT_EQ(v, at_release);
}

// The boxes the knob draws its parts in, from its built-in layout, for a knob
// in a square box, a wide one and a tall one: the typing box, the value, the
// main and unit labels, for plain and circular knobs. The expected boxes are
// those the knob drew its parts in when they were a table of boxes in code.
TEST(KnobLayout, ElementBoxes)
{
	struct Elem { int id; rect_t want; };
	struct Case { const char *name; rect_t box; Elem elems[6]; } cases[] = {
		{"the layout's own square", rect(xy(-1., -1.), xy(1., 1.)), {
			{10, {{-0.75, -0.33333333333333331}, {0.75, 0.33333333333333331}}},
			{11, {{-0.70833333333333337, -0.375}, {0.70833333333333337, 0.375}}},
			{20, {{-0.58333333333333337, -1.0833333333333335}, {0.58333333333333337, -0.58333333333333348}}},
			{21, {{-0.41666666666666669, -0.69444444444444442}, {0.41666666666666669, -0.3611111111111111}}},
			{30, {{-0.75, -0.5}, {0.75, -0.29166666666666669}}},
			{31, {{0.41666666666666669, -0.5}, {0.83333333333333337, -0.29166666666666669}}}}},
		{"a wide box", rect(xy(10., 20.), xy(16., 23.)), {
			{10, {{11.875, 21}, {14.125, 22}}},
			{11, {{11.9375, 20.9375}, {14.0625, 22.0625}}},
			{20, {{12.125, 19.875}, {13.875, 20.625}}},
			{21, {{12.375, 20.458333333333332}, {13.625, 20.958333333333332}}},
			{30, {{11.875, 20.75}, {14.125, 21.0625}}},
			{31, {{13.625, 20.75}, {14.25, 21.0625}}}}},
		{"a tall box", rect(xy(3.5, -2.), xy(4.25, 5.)), {
			{10, {{3.59375, 1.375}, {4.15625, 1.625}}},
			{11, {{3.609375, 1.359375}, {4.140625, 1.640625}}},
			{20, {{3.65625, 1.09375}, {4.09375, 1.28125}}},
			{21, {{3.71875, 1.2395833333333335}, {4.03125, 1.3645833333333333}}},
			{30, {{3.59375, 1.3125}, {4.15625, 1.390625}}},
			{31, {{4.03125, 1.3125}, {4.1875, 1.390625}}}}},
	};
	for (auto &c : cases)
		for (const Elem &e : c.elems)
		{
			rect_t r = knob_elem_box(e.id, c.box);
			const double tol = 1e-12 * (1. + fabs(c.box.p1.x) + fabs(c.box.p1.y));
			EXPECT_NEAR(r.p0.x, e.want.p0.x, tol) << c.name << ", element " << e.id;
			EXPECT_NEAR(r.p0.y, e.want.p0.y, tol) << c.name << ", element " << e.id;
			EXPECT_NEAR(r.p1.x, e.want.p1.x, tol) << c.name << ", element " << e.id;
			EXPECT_NEAR(r.p1.y, e.want.p1.y, tol) << c.name << ", element " << e.id;
		}
	// Element 0 is the whole square, fitted into the box; an element the layout lacks is no box
	rect_t whole = knob_elem_box(0, rect(xy(10., 20.), xy(16., 23.)));
	EXPECT_NEAR(whole.p0.x, 11.5, 1e-12);
	EXPECT_NEAR(whole.p0.y, 20., 1e-12);
	EXPECT_NEAR(whole.p1.x, 14.5, 1e-12);
	EXPECT_NEAR(whole.p1.y, 23., 1e-12);
	rect_t none = knob_elem_box(12, rect(xy(10., 20.), xy(16., 23.)));
	EXPECT_EQ(none.p0.x, none.p1.x);
	EXPECT_EQ(none.p0.y, none.p1.y);
}
