/*
 * Runs two text boxes through simulated frames and checks focus, selection, return codes,
 * scrolling and drawing. Each frame of the fixture moves the pointer, applies button edges and a
 * click count, then calls box a before box b, and this order is also the Tab order. The focus
 * lives in global pointers shared by the boxes, so teardown has to clear them. Most tests run
 * without text drawing and set the cursor themselves; the last one loads a font.
 */
#include "controls_fixture.h"
#include <string>
#include "support/gui/textbox.h"
#include "support/gui/knob.h"
#include "support/vector_type/font_files.h"
#include "support/vector_type/vector_font.h"

struct TextBox : ControlsFixture
{
	textedit_t a{}, b{};
	lrgb_t white{32768, 32768, 32768, 32768};
	rect_t box_a{{-4., 1.}, {4., 3.}}, box_b{{-4., -3.}, {4., -1.}};
	void TearDown() override
	{
		textedit_free(&a);
		textedit_free(&b);
		// The edits are members of the fixture, so a pointer left here would dangle in the next
		// test.
		cur_textedit = prev_textedit = next_textedit = NULL;
		ControlsFixture::TearDown();
	}
	// One frame: the pointer, the left-button events and the click count, then both boxes
	void run(xy_t at, std::vector<int> lmb, int clicks, int *ra = NULL, int *rb = NULL)
	{
		point_at(at);
		frame([&] {
			for (int d : lmb) mouse_button_event(&mouse.lmb, &mouse.lmb_queue, d);
			// A count of 0 leaves mouse.clicks as it is; release and hover frames use that.
			if (clicks) mouse.clicks = clicks;
		});
		int r1 = ctrl_textedit(&a, white, box_a);
		int r2 = ctrl_textedit(&b, white, box_b);
		if (ra) *ra = r1;
		if (rb) *rb = r2;
	}
};

TEST_F(TextBox, ClickIntoUnfocusedSingleLineSelectsAll)
{
	textedit_clear_then_set_new_text(&a, "hello world");
	xy_t in = {0., 2.};
	run(in, {}, 0);
	run(in, {1}, 1);
	EXPECT_EQ(cur_textedit, &a);
	EXPECT_EQ(a.sel0, 0);
	EXPECT_EQ(a.sel1, 11);
	// The release ends the click that gave the focus and must not collapse the selection made by
	// the press.
	run(in, {-1}, 0);
	EXPECT_EQ(a.sel0, 0);
	EXPECT_EQ(a.sel1, 11);
	EXPECT_EQ(a.cursor, 11);
	// Typing replaces the selection, so the whole text becomes "x".
	textedit_add(&a, "x");
	EXPECT_EQ(std::string(a.string), "x");
}

TEST_F(TextBox, MultiLineClickDoesNotSelect)
{
	textedit_clear_then_set_new_text(&a, "one\ntwo");
	a.multiline = 1;
	xy_t in = {0., 2.};
	run(in, {}, 0);
	run(in, {1}, 1);
	run(in, {-1}, 0);
	EXPECT_EQ(cur_textedit, &a);
	// Equal ends mean that nothing is selected.
	EXPECT_EQ(a.sel0, a.sel1);
}

TEST_F(TextBox, DoubleAndTripleClickSelectWordAndLine)
{
	struct Case { const char *name; int clicks; int sel0, sel1; } cases[] = {
		{"double click: the word", 2, 3, 6},
		{"triple click: the line without its line feed", 3, 3, 9},
	};
	for (auto &c : cases) {
		a.multiline = 1;
		textedit_clear_then_set_new_text(&a, "ab\ncde fg\nhi");
		a.cursor = 5;	// inside "cde"
		xy_t in = {0., 2.};
		run(in, {}, 0);
		run(in, {1}, c.clicks);
		EXPECT_EQ(a.sel0, c.sel0) << c.name;
		EXPECT_EQ(a.sel1, c.sel1) << c.name;
		run(in, {-1}, 0);
	}
}

TEST_F(TextBox, FocusLossReportsOnceAndTabMovesOn)
{
	textedit_clear_then_set_new_text(&a, "first");
	textedit_clear_then_set_new_text(&b, "second");
	xy_t in_a = {0., 2.}, nowhere = {0., 8.};
	int ra, rb;
	run(in_a, {}, 0);
	run(in_a, {1}, 1);
	run(in_a, {-1}, 0);
	ASSERT_EQ(cur_textedit, &a);

	// Tab: a reports 3 and b takes the focus with its text selected
	a.return_flag = 3;
	// These are the values a Tab key press leaves in a single-line edit, set by hand here.
	a.tab_dir = 1;
	// Box b is called after a, so it can take the focus in the same frame in which a reports the
	// Tab.
	run(in_a, {}, 0, &ra, &rb);
	EXPECT_EQ(ra, 3);
	EXPECT_EQ(rb, 0);
	EXPECT_EQ(cur_textedit, &b);
	EXPECT_EQ(b.sel0, 0);
	EXPECT_EQ(b.sel1, 6);

	// A press elsewhere takes the focus; b reports 2 once
	run(nowhere, {1}, 1, &ra, &rb);
	// The press lies outside both boxes, so the focus goes to none of them.
	EXPECT_EQ(cur_textedit, nullptr);
	EXPECT_EQ(rb, 2);
	run(nowhere, {-1}, 0, &ra, &rb);
	EXPECT_EQ(rb, 0);
}

TEST_F(TextBox, TinyBoxReturnsNothingButKeepsTheChain)
{
	textedit_t t{};
	rect_t tiny{{0., 0.}, {1e-3, 1e-3}};
	// A pending flag shows that the 0 returned below comes from the box size and not from an idle
	// edit.
	t.return_flag = 4;
	frame();
	EXPECT_EQ(ctrl_textedit(&t, white, tiny), 0);
	EXPECT_EQ(prev_textedit, &t) << "the focus chain still ran";
	EXPECT_NE(t.string, nullptr);
	textedit_free(&t);
}

TEST_F(TextBox, ZoomableShortTextHasNoScrollBars)
{
	a.zoomable = 1;
	a.default_view_scale = 144.;
	textedit_clear_then_set_new_text(&a, "short");
	// The text fits into the box, so both offsets have to return to 0.
	a.scroll_x = -30.;
	a.scroll_y = -40.;
	frame();
	ctrl_textedit(&a, white, rect(xy(-8., -8.), xy(8., 8.)));
	EXPECT_EQ(a.scroll_x, 0.);
	EXPECT_EQ(a.scroll_y, 0.);
	ASSERT_NE(a.scale_knob, nullptr);
	EXPECT_EQ(a.view_scale, 144.);
}

TEST_F(TextBox, ZoomableLongTextPagesAndStaysInRange)
{
	std::string lines;
	for (int i = 0; i < 100; i++)
		lines += "line\n";
	lines += "end";
	a.zoomable = 1;
	a.multiline = 1;
	a.default_view_scale = 144.;
	textedit_clear_then_set_new_text(&a, lines.c_str());
	rect_t big{{-8., -8.}, {8., 8.}};
	// The x position is close to the right edge at 8, on the vertical scroll bar.
	xy_t on_track_below_thumb = {7.67, -5.};
	// Hover, press and release take one frame each, and the whole click may scroll by one page
	// only.
	for (std::vector<int> lmb : {std::vector<int>{}, {1}, {-1}}) {
		point_at(on_track_below_thumb);
		frame([&] { for (int d : lmb) mouse_button_event(&mouse.lmb, &mouse.lmb_queue, d); });
		a.cursor_pos = a.cursor_pos_prev;	// no text drawing here: the cursor doesn't move
		ctrl_textedit(&a, white, big);
	}
	EXPECT_NEAR(a.scroll_y, -144., 1e-9) << "one page down";

	// The wheel can't scroll past either end of the text
	for (int wheel : {1000, -1000}) {
		frame();
		// Set after frame(), right before the control reads it, with the pointer in the middle of
		// the box.
		mouse.wheel = wheel;
		mouse.u = xy(0., 0.);
		ctrl_textedit(&a, white, big);
		EXPECT_LE(a.scroll_y, 0.) << wheel;
		// The text has 101 lines of height 10, so it is 1010 high; less the page of 144, the
		// lowest offset is -866.
		EXPECT_GE(a.scroll_y, -(10. * 101 - 144.) - 1e-9) << wheel;
	}
}

// With the program's font the boxes draw their text and the drawing places
// the cursor at a click
TEST_F(TextBox, DrawsWithTheFontAndPlacesTheCursor)
{
	// The font is global, so the previous one is kept and put back at the end for the other tests.
	vector_font_t *was = font;
	vector_font_load_from_header();
	ASSERT_NE(font, nullptr);

	a.multiline = 1;
	textedit_clear_then_set_new_text(&a, "abcdefgh");
	xy_t left_end = {-3.9, 2.};
	double before = frame_light();
	run(left_end, {}, 0);
	EXPECT_GT(frame_light(), before) << "the text is drawn";
	run(left_end, {1}, 1);
	run(left_end, {-1}, 0);
	EXPECT_EQ(cur_textedit, &a);
	// Setting the text left the cursor at its end, 8, so a smaller value has to come from the
	// click.
	EXPECT_LT(a.cursor, 8) << "a click at the left end moves the cursor towards the start";

	// The zoomable mode draws through the same text drawing, with a long text
	std::string many;
	for (int i = 0; i < 60; i++)
		many += "a long line of text to scroll through\n";
	b.zoomable = 1;
	b.multiline = 1;
	b.default_view_scale = 100.;
	textedit_clear_then_set_new_text(&b, many.c_str());
	// The focus is given directly, without a click.
	cur_textedit = &b;
	for (int i = 0; i < 3; i++) {
		frame();
		ctrl_textedit(&b, white, box_b);
	}
	EXPECT_LE(b.scroll_y, 0.);

	free_font(font);
	font = was;
}
