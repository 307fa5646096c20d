/*
 * Checks the arithmetic and bookkeeping of layouts without drawing anything: where element boxes
 * land through links, anchors, scale and offset, how a layout is fitted into an area, and how
 * elements are added, copied, rounded and changed. Each test parses a few lines into a
 * GeometryLayout and queries or edits the layout directly, with expected numbers small enough to
 * work out by hand. Calls within a test build on each other, as scale, used flags and added
 * elements stay in the layout. Messages are checked by capturing stderr or stdout around the call.
 */
#include <gtest/gtest.h>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>
#include "support/gui/layout.h"
#include "support/gui/layout_geometry.h"
#include "support/gui/knob.h"
#include "support/gui/textedit.h"

// Ties a parsed layout to a scope, so it is freed even when an ASSERT leaves the test early. An
// empty list of lines is allowed and gives a layout without elements.
struct GeometryLayout
{
	gui_layout_t l{};
	GeometryLayout(std::vector<const char *> lines) { make_gui_layout(&l, lines.data(), (int) lines.size(), NULL); }
	~GeometryLayout() { free_gui_layout(&l); }
};

// Compares the corners as they come, without sorting them, so a rect with swapped corners fails.
static void expect_rect(rect_t r, double x0, double y0, double x1, double y1, const char *what)
{
	EXPECT_DOUBLE_EQ(r.p0.x, x0) << what;
	EXPECT_DOUBLE_EQ(r.p0.y, y0) << what;
	EXPECT_DOUBLE_EQ(r.p1.x, x1) << what;
	EXPECT_DOUBLE_EQ(r.p1.y, y1) << what;
}

TEST(LayoutGeometry, BoxesLinksAndAnchors)
{
	GeometryLayout g({
		"v 1\t2\t1", "v 2\t5",
		"elem 1", "type rect", "pos\t1\t1", "dim\t4\t2",			// box (1,1)-(5,3)
		"elem 2", "type rect", "link_pos_id 1", "pos\t2\t0", "dim\t1",
		"elem 3", "type rect", "link_pos_id 2", "pos\t0;6\t-1", "dim\t1", "off\t0;6",
		"elem 4", "type rect", "link_pos_id 1.rt", "pos\t1\t0", "dim\t1", "off\t0\t1",
		"elem 5", "type rect", "pos\tv9", "dim\tv1",
		"elem 6", "type rect", "link_pos_id 6", "pos\t1\t1", "dim\t1",		// links to itself
	});
	expect_rect(gui_layout_elem_comp_area(&g.l, 1), 1, 1, 5, 3, "plain box");
	// Element 3 links to 2, which links to 1: 1 + 2 = 3. The element's own 0;6 is not part of the
	// link position.
	EXPECT_DOUBLE_EQ(gui_layout_get_link_pos(&g.l, 3).x, 3.) << "a chain adds up the positions";
	// The links give (3, 1), its own position adds (0.5, -1), and the centred 1 x 1 box around
	// (3.5, 0) is the one expected.
	expect_rect(gui_layout_elem_comp_area(&g.l, 3), 3., -0.5, 4., 0.5, "chain of three, centred");
	// Anchored at the right top of element 1, plus its own position
	expect_rect(gui_layout_elem_comp_area(&g.l, 4), 6., 2., 7., 3., "anchored r t");

	EXPECT_EQ(get_elem_posdim_ptr(&g.l, 5, 0), nullptr) << "bound to an unset value";
	// The size comes from value 1, which is 2 by 1. Only the unset value 9 falls back to zero, so
	// callers that want to write through the pointer must check it for null while readers needn't.
	expect_rect(gui_layout_elem_comp_area(&g.l, 5), 0, 0, 2, 1, "unset position reads as 0");

	testing::internal::CaptureStderr();
	rect_t loop = gui_layout_elem_comp_area(&g.l, 6);
	std::string msg = testing::internal::GetCapturedStderr();
	EXPECT_TRUE(std::isfinite(loop.p0.x)) << "a link cycle ends";
	EXPECT_NE(msg.find("loop back"), std::string::npos) << msg;

	g.l.scale = 2.;
	g.l.offset = xy(10., 20.);
	// The layout is scaled first, then both offsets are added in world units: x is 1 * 2 + 10 + 1
	// = 13 and 5 * 2 + 10 + 1 = 21. Were the extra offset scaled too, the left edge would be 14.
	expect_rect(gui_layout_elem_comp_area_os(&g.l, 1, xy(1., 0.)), 13, 22, 21, 26, "world box");
	expect_rect(gui_layout_elem_comp_area_os(&g.l, 77, xy(1., 0.)), 0, 0, 0, 0, "invalid ID");
}

// Occurrences of what in text
static size_t count_of(const std::string &text, const char *what)
{
	size_t n = 0;
	for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
		n++;
	return n;
}

// Links are resolved once per element of the chain: an anchored link needs the
// linked box, whose position needs the same link again, which must not double
// the work at every step
TEST(LayoutGeometry, LinkChainsAndLoopsResolveOnce)
{
	// Element 0 at (1, 0), each next one anchored at the right centre of the one before
	const int n = 20000;
	std::vector<std::string> text = {"elem 0", "type rect", "pos\t1\t0", "dim\t1"};
	// These elements have no pos line and sit right on their anchor. The offset 0;6 in y centres
	// them on it, which keeps the whole chain at y 0 to 1.
	for (int i = 1; i < n; i++)
		for (std::string line : {"elem " + std::to_string(i), std::string("type rect"),
				"link_pos_id " + std::to_string(i - 1) + ".rc", std::string("dim\t1"), std::string("off\t0\t0;6")})
			text.push_back(line);
	// A loop of three elements, two of them anchored, and one element leading into it
	for (const char *line : {"elem 30000", "type rect", "link_pos_id 30002.cc", "elem 30001", "type rect", "link_pos_id 30000.rt",
			"elem 30002", "type rect", "link_pos_id 30001", "elem 30003", "type rect", "link_pos_id 30000.lb"})
		text.push_back(line);
	// The pointers are collected only once text is complete, because growing that vector can move
	// its strings and leave earlier c_str results dangling.
	std::vector<const char *> lines;
	for (const std::string &line : text)
		lines.push_back(line.c_str());
	GeometryLayout g(lines);

	testing::internal::CaptureStderr();
	rect_t last = gui_layout_elem_comp_area(&g.l, n - 1);
	std::string msg = testing::internal::GetCapturedStderr();
	EXPECT_EQ(msg, "") << "a long chain is no loop";
	// Element 0 spans (1, 0) to (2, 1), each next one starts at the right edge of the one before
	expect_rect(last, n, 0, n + 1, 1, "end of a long anchored chain");

	// An entry with no lines of its own is run on the large layout above.
	struct { std::vector<const char *> lines; int id; } loops[] = {
		{{"elem 1", "type rect", "link_pos_id 1.cc"}, 1},	// itself, anchored on both axes
		{{}, 30001},
		{{}, 30003},	// not on the loop, but its chain ends in it
	};
	for (auto &c : loops)
	{
		GeometryLayout own(c.lines);
		gui_layout_t *l = c.lines.empty() ? &g.l : &own.l;
		testing::internal::CaptureStderr();
		rect_t r = gui_layout_elem_comp_area(l, c.id);
		xy_t p = gui_layout_get_link_pos(l, c.id);
		msg = testing::internal::GetCapturedStderr();
		EXPECT_TRUE(std::isfinite(r.p0.x) && std::isfinite(p.x)) << c.id;
		// Two queries are made inside the capture, the box and the link position, so two reports
		// are right. More would mean that the loop was walked repeatedly.
		EXPECT_EQ(count_of(msg, "loop back on themselves"), 2u) << "one report per query, element " << c.id << ": " << msg.substr(0, 300);
	}
}

TEST(LayoutGeometry, Validity)
{
	// Element 2 is the only one given, so ID 1 lies within the array but was never set up, while
	// 1000 and -1 lie outside it. The two failures have different messages.
	GeometryLayout g({"v 0\t1", "elem 2", "type button"});
	struct { int id, valid; const char *message; } cases[] = {
		{2, 1, ""},
		{1, 0, "element at ID 1 isn't initialised"},
		{1000, 0, "ID 1000 isn't valid (highest ID is"},
		{-1, 0, "ID -1 isn't valid"},
	};
	for (auto &c : cases)
	{
		EXPECT_EQ(check_elem_id_validity(&g.l, c.id, 0), c.valid) << c.id;
		testing::internal::CaptureStderr();
		// The last argument 1 asks for the message; the result has to be the same with and without
		// it.
		EXPECT_EQ(check_elem_id_validity(&g.l, c.id, 1), c.valid) << c.id;
		std::string msg = testing::internal::GetCapturedStderr();
		if (c.message[0])
			EXPECT_NE(msg.find(c.message), std::string::npos) << c.id << ": " << msg;
		else
			EXPECT_EQ(msg, "");
	}
	// Nothing but the validity checks has touched element 2, so the check itself is what marks an
	// element as used.
	EXPECT_EQ(g.l.elem[2].used, 1);
	EXPECT_EQ(check_value_id_validity(&g.l, 0, 0), 1);
	EXPECT_EQ(check_value_id_validity(&g.l, 1, 0), 0);
	EXPECT_EQ(check_elem_id_validity(NULL, 0, 1), 0);
}

TEST(LayoutGeometry, Fitting)
{
	GeometryLayout g({"elem 1", "type rect", "pos\t0\t0", "dim\t2\t1"});
	rect_t area = rect(xy(4., 4.), xy(0., 0.));	// corners in any order
	rect_t r = fit_sublayout_into_area(&g.l, 1, 1, area, xy(0.5, 0.5));
	// The width limits the scale: 4 / 2 = 2 against 4 / 1 = 4. The result is 4 by 2, and half of
	// the spare height of 2 goes below it, hence y 1 to 3.
	expect_rect(r, 0., 1., 4., 3., "2 x 1 into 4 x 4, centred");
	EXPECT_DOUBLE_EQ(g.l.scale, 2.);
	rect_t w = gui_layout_elem_comp_area_os(&g.l, 1, xy(0., 0.));
	expect_rect(w, 0., 1., 4., 3., "the applied layout lands there");
	// An alignment of 1 puts all of the spare height below, so the box touches the top.
	expect_rect(fit_sublayout_into_area(&g.l, 1, 0, area, xy(0., 1.)), 0., 2., 4., 4., "top aligned");

	testing::internal::CaptureStderr();
	rect_t same = fit_sublayout_into_area(&g.l, 9, 1, area, xy(0.5, 0.5));
	EXPECT_NE(testing::internal::GetCapturedStderr().find("Invalid element #9 for sublayout"), std::string::npos);
	// Unchanged includes the order of the corners: p0 is still the upper right one that was passed
	// in.
	EXPECT_EQ(same.p0.x, 4.) << "the area comes back unchanged";

	GeometryLayout top({"elem 3", "type rect", "pos\t10\t0", "dim\t8"});
	// Parsing these lines sets no scale, and element 3 needs one for its world box, here (10, 0)
	// to (18, 8).
	top.l.scale = 1.;
	r = fit_sublayout_into_layout_rect(&top.l, 3, &g.l, 1, xy(0., 0.));
	// The scale is 8 / 2 = 4, and alignment (0, 0) leaves the 8 x 4 result at the lower left.
	expect_rect(r, 10., 0., 18., 4., "into another layout's element");
	EXPECT_DOUBLE_EQ(g.l.scale, 4.);

	double s = 0.;
	// The height limits the scale here: 8 / 2 = 4. The area becomes 4 wide in a box of 8, and half
	// of the spare 4 moves it from x 10 to 12. The offset is returned and the scale written
	// through the pointer.
	xy_t os = fit_area_into_layout_rect(&top.l, 3, &s, xy(0.5, 0.5), rect(xy(0., 0.), xy(1., 2.)));
	EXPECT_DOUBLE_EQ(s, 4.);
	EXPECT_DOUBLE_EQ(os.x, 12.);
	EXPECT_DOUBLE_EQ(os.y, 0.);

	gui_layout_t fresh{};
	// The last argument is counted in layout units and scaled: 1 + (-0.5 * 2) = 0.
	gui_layout_init_pos_scale(&fresh, 0, xy(1., 1.), 2., xy(-0.5, 0.));
	EXPECT_DOUBLE_EQ(fresh.offset.x, 0.);
	// Stands in for a first parse, after which an unforced call must leave the user's scale and
	// offset alone.
	fresh.init = 1;
	gui_layout_init_pos_scale(&fresh, 0, xy(5., 5.), 3., xy(0., 0.));
	EXPECT_DOUBLE_EQ(fresh.scale, 2.) << "acts only before the first parse unless forced";
	gui_layout_init_pos_scale(&fresh, 1, xy(5., 5.), 3., xy(0., 0.));
	EXPECT_DOUBLE_EQ(fresh.scale, 3.);
}

TEST(LayoutGeometry, AddDuplicateRound)
{
	GeometryLayout g({"elem 1", "type knob", "label Gain", "knob 0 0 1 linear %.1f", "knob_unit dB", "pos\t0;5;6\t1", "dim\t1",
		"elem 3", "type textedit", "label text", "elem 5", "type selmenu"});
	int id = 7;
	const char *lines[] = {"type button", "label New"};
	// The ID goes in as a wish and comes back as the one actually given, so callers must read it
	// again after the call.
	gui_layout_add_elem(&g.l, &id, lines, 2);
	EXPECT_EQ(id, 7) << "a free wanted ID is used";
	EXPECT_STREQ(g.l.elem[7].label, "New");

	id = 1;
	// Without lines the new element exists but has no type yet.
	gui_layout_add_elem(&g.l, &id, NULL, 0);
	EXPECT_GE(id, 8) << "a taken ID gives a free one at the end";
	EXPECT_EQ(g.l.elem[1].type, layout_type_knob) << "the element in use stays";
	EXPECT_EQ(g.l.elem[id].type, layout_type_none);

	testing::internal::CaptureStdout();
	gui_layout_duplicate_elem(&g.l, 1, 3);
	EXPECT_NE(testing::internal::GetCapturedStdout().find("ID #3 is already taken, no duplication done."), std::string::npos);
	EXPECT_EQ(g.l.elem[3].type, layout_type_textedit);

	// One copy for each of the three types that carry their own data: knob, text edit and select
	// menu.
	gui_layout_duplicate_elem(&g.l, 1, 20);
	gui_layout_duplicate_elem(&g.l, 3, 21);
	gui_layout_duplicate_elem(&g.l, 5, 22);
	knob_t *k = get_knob_data_fromlayout(&g.l, 20), *k1 = get_knob_data_fromlayout(&g.l, 1);
	ASSERT_TRUE(k);
	EXPECT_NE(k, k1);
	EXPECT_NE(k->fmt_str, k1->fmt_str);
	EXPECT_STREQ(k->fmt_str, "%.1f");
	EXPECT_STREQ(k->unit_label, "dB");
	// The knob's label is a pointer to its element's label. In a copy it must point to the copy's
	// label, or it would follow changes to element 1.
	EXPECT_EQ(k->main_label, g.l.elem[20].label);
	EXPECT_STREQ(k->main_label, "Gain");
	EXPECT_NE(g.l.elem[20].label, g.l.elem[1].label);
	EXPECT_EQ(g.l.elem[20].used, 0);
	textedit_t *te = get_textedit_fromlayout(&g.l, 21);
	ASSERT_TRUE(te);
	EXPECT_NE(te, get_textedit_fromlayout(&g.l, 3));
	EXPECT_EQ(te->string, nullptr) << "a copied text edit starts empty";
	EXPECT_NE(g.l.elem[22].data, g.l.elem[5].data);

	gui_round_elem_posdim(&g.l, 1, 12.);
	// 0;5;6 is 5/12 + 6/144 = 66/144. Times 12 that is 5.5, which rounds up to 6, and 6/12 is 0.5.
	EXPECT_DOUBLE_EQ(get_elem_pos(&g.l, 1).x, 0.5) << "0;5;6 rounds to 0;6";
	gui_round_elem_posdim(&g.l, 1, 0.);	// no division by zero
	EXPECT_DOUBLE_EQ(get_elem_pos(&g.l, 1).x, 0.5);
}

TEST(LayoutGeometry, Properties)
{
	GeometryLayout g({"elem 1", "type knob", "elem 2", "type textedit", "elem 3", "type selmenu", "elem 4", "type button"});
	gui_set_control_label("Volume", &g.l, 1);
	EXPECT_EQ(get_knob_data_fromlayout(&g.l, 1)->main_label, g.l.elem[1].label);
	// The longer text may move the label to new memory, so the knob's pointer to it must be
	// renewed each time the label is printed.
	EXPECT_EQ(print_to_layout_label(&g.l, 1, "%d Hz and a longer text than before", 440), 1);
	EXPECT_STREQ(get_knob_data_fromlayout(&g.l, 1)->main_label, "440 Hz and a longer text than before") << "re-pointed after growing";
	gui_printf_to_label(&g.l, 4, 0, "%s", "A");
	gui_printf_to_label(&g.l, 4, 1, "%s", "B");
	EXPECT_STREQ(g.l.elem[4].label, "AB");
	EXPECT_EQ(print_to_layout_label(&g.l, 9, "x"), 0);

	EXPECT_EQ(print_to_layout_textedit(&g.l, 2, 1, "%d", 12), 1);
	// The append variant keeps the 12 already there, where the plain one starts the text over.
	EXPECT_EQ(print_to_layout_textedit_append(&g.l, 2, 0, "%s", "34"), 1);
	EXPECT_STREQ(get_textedit_string_fromlayout(&g.l, 2), "1234");
	EXPECT_EQ(get_textedit_fromlayout(&g.l, 2)->return_flag, 0);
	EXPECT_EQ(print_to_layout_textedit(&g.l, 4, 1, "x"), 0) << "a button has no text edit";
	set_cur_textedit_fromlayout(&g.l, 2);
	EXPECT_EQ(cur_textedit, get_textedit_fromlayout(&g.l, 2));

	set_knob_circularity_fromlayout(1, &g.l, 1);
	EXPECT_EQ(get_knob_data_fromlayout(&g.l, 1)->circular, 1);
	gui_layout_selmenu_set_count(5, &g.l, 3);
	gui_layout_selmenu_set_entry_id(2, &g.l, 3);
	gui_layout_selmenu_set_open(1, &g.l, 3);
	EXPECT_EQ(get_selmenu_selid_fromlayout(&g.l, 3), 2);
	// -1 stands for no selection to read, both for an element of another type and for an invalid
	// ID, so it can't be confused with entry 0.
	EXPECT_EQ(get_selmenu_selid_fromlayout(&g.l, 4), -1);
	EXPECT_EQ(get_selmenu_selid_fromlayout(&g.l, 99), -1);
	lrgb_t red = {32768, 0, 0, 32768};
	gui_set_control_colour(red, &g.l, 4);
	EXPECT_EQ(g.l.elem[4].colour.r, 32768);
	// Freed here by hand and again by the destructor, so free_gui_layout has to leave the layout
	// in a state it can be given again. The focus pointer is global and would otherwise point into
	// freed memory.
	free_gui_layout(&g.l);
	EXPECT_EQ(cur_textedit, nullptr) << "freeing the focused edit drops the focus";
}
