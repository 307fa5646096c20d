/*
 * Feeds arrays of layout text lines to make_gui_layout and checks the elements, values, links,
 * knobs and error messages that come out, then what sprint_gui_layout writes back. Most tests go
 * through ParsedLayout, which parses on construction while stderr is captured, so a test reads the
 * messages and the layout after the fact. The layout's init flag decides whether a call parses at
 * all, and the last tests rely on that for continued parsing and for registration. The knob string
 * parser, the format check and the global registry are tested by direct calls.
 */
#include <gtest/gtest.h>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>
#include "support/gui/layout.h"
#include "support/gui/layout_geometry.h"
#include "support/gui/knob.h"
#include "support/gui/textedit.h"

// A layout parsed from lines, freed at the end of the test; stderr captured
struct ParsedLayout
{
	// Must start zeroed: make_gui_layout leaves a layout alone once init is 1.
	gui_layout_t l{};
	std::string messages;
	ParsedLayout(std::vector<const char *> lines)
	{
		// The capture has to start before the parse and end right after it, since gtest allows one
		// stderr capture at a time. That way a test can hold two ParsedLayouts, built one after
		// the other.
		testing::internal::CaptureStderr();
		// The last argument is the name for the registry; NULL keeps these short-lived layouts out
		// of it.
		make_gui_layout(&l, lines.data(), (int) lines.size(), NULL);
		messages = testing::internal::GetCapturedStderr();
	}
	// The layout owns heap memory and this struct has no copy of its own, so use it as a local: a
	// copied one would free the same pointers twice.
	~ParsedLayout() { free_gui_layout(&l); }
	// Gives NULL for an ID with no element, so tests can check for absence without indexing past
	// the array. The pointer goes into l.elem and dies with the layout.
	layout_elem_t *elem(int id) { return check_elem_id_validity(&l, id, 0) ? &l.elem[id] : NULL; }
	knob_t *knob(int id) { return get_knob_data_fromlayout(&l, id); }
};

static std::string layout_text(gui_layout_t *l)
{
	// The writer allocates the buffer starting from NULL and 0, and the caller frees it, hence the
	// copy into a std::string first.
	char *s = NULL;
	size_t as = 0;
	sprint_gui_layout(l, &s, &as);
	std::string out = s ? s : "";
	free(s);
	return out;
}

// Splits a written layout into lines the parser takes
static std::vector<std::string> split_lines(const std::string &text)
{
	std::vector<std::string> lines;
	size_t start = 0;
	// With <= a text ending in a newline gives one last empty line, and an empty text gives one
	// empty line; the parser skips blank lines. At the end, start becomes size + 1 and the loop
	// stops.
	while (start <= text.size())
	{
		size_t end = text.find('\n', start);
		if (end == std::string::npos)
			end = text.size();
		lines.push_back(text.substr(start, end - start));
		start = end + 1;
	}
	return lines;
}

TEST(Layout, ReadsElementsValuesAndLinks)
{
	// Coordinates are dozenal, with ; before each further digit place: 1;3 is 1 + 3/12 = 1.25, and
	// -0;6 is -0.5, so the sign counts even when the whole part is 0.
	ParsedLayout p({
		"v 1\t1;3", "v 2\t2\t-0;6", "",
		"elem 3", "type button", "label Go now", "pos\t0;6\t-1;3", "dim\t2", "off\t0;6",
		"elem 5", "type rect", "pos\tv2", "dim\tv1", "link_pos_id 3.cm",
		"elem 6", "type none", "dim\t2 ", "link_pos_id 3.c",
		"elem 7", "type label", "link_pos_id 5", "off\t0\t1",
	});
	EXPECT_EQ(p.messages, "");
	EXPECT_EQ(p.l.init, 1);
	EXPECT_EQ(p.l.sel_id, -1);

	layout_elem_t *e = p.elem(3);
	ASSERT_TRUE(e);
	EXPECT_EQ(e->type, layout_type_button);
	EXPECT_STREQ(e->label, "Go now");
	EXPECT_EQ(e->pos.x, 0.5);
	EXPECT_EQ(e->pos.y, -1.25);
	EXPECT_EQ(e->dim.x, 2.);
	EXPECT_EQ(e->dim.y, 2.) << "one number gives a square";
	EXPECT_EQ(e->off.y, 0.5);
	EXPECT_EQ(e->link_id, -1);
	// NaN marks a missing anchor, because 0 would be a real coordinate. It must be tested with
	// isnan, as NaN never compares equal.
	EXPECT_TRUE(std::isnan(e->link_anchor.x));

	// "v2" stores a reference to value 2 and not its numbers. get_elem_pos and get_elem_dim look
	// the value up, so y gives -0;6 = -0.5 without the position of the linked element 3 added.
	EXPECT_EQ(p.elem(5)->pos_vid, 2);
	EXPECT_EQ(p.elem(5)->dim_vid, 1);
	EXPECT_EQ(p.elem(5)->link_anchor.x, 0.5);
	EXPECT_EQ(p.elem(5)->link_anchor.y, 0.5);
	EXPECT_EQ(get_elem_pos(&p.l, 5).y, -0.5);
	EXPECT_EQ(get_elem_dim(&p.l, 5).y, 1.25) << "a one-number value is square";

	EXPECT_EQ(p.elem(6)->dim.y, 0.) << "a blank after the width leaves a height to read";
	EXPECT_TRUE(std::isnan(p.elem(6)->link_anchor.x)) << "a single letter anchors nothing";
	EXPECT_EQ(p.elem(7)->link_id, 5);
	EXPECT_FALSE(p.elem(4)) << "IDs are sparse";
}

TEST(Layout, ReadsKnobs)
{
	// A knob line holds min, default, max, function and then the format, which runs to the end of
	// the line and may contain blanks. The label comes before the type in element 2 and after it
	// in element 3; both orders must reach the knob.
	ParsedLayout p({
		"elem 2", "label Gain", "type knob", "knob -60 0 6 dboff %.1f dB", "knob_unit dB", "knob_arg 3 4",
		"elem 3", "type knob", "knob 1 2 3 log", "label Freq",
		"elem 4", "type textedit", "label 440 Hz",
	});
	EXPECT_EQ(p.messages, "");
	knob_t *k = p.knob(2);
	ASSERT_TRUE(k);
	EXPECT_EQ(k->min, -60.);
	EXPECT_EQ(k->default_value, 0.);
	EXPECT_EQ(k->max, 6.);
	EXPECT_EQ(k->knob_func, knobf_dboff);
	EXPECT_STREQ(k->fmt_str, "%.1f dB");
	// fmt_set tells a format given in the layout from the default "%.2f", which fmt_str holds
	// either way.
	EXPECT_EQ(p.elem(2)->fmt_set, 1);
	EXPECT_STREQ(k->unit_label, "dB");
	EXPECT_EQ(k->arg_count, 2);
	EXPECT_EQ(k->arg[1], 4.);
	EXPECT_STREQ(k->main_label, "Gain");

	k = p.knob(3);
	ASSERT_TRUE(k);
	EXPECT_STREQ(k->fmt_str, "%.2f");
	EXPECT_EQ(p.elem(3)->fmt_set, 0);
	// This compares addresses, not text. Code that moves or frees the element's label must update
	// main_label too, or the knob keeps a dangling pointer.
	EXPECT_EQ(k->main_label, p.elem(3)->label) << "the knob's label is the element's buffer";

	textedit_t *te = get_textedit_fromlayout(&p.l, 4);
	ASSERT_TRUE(te);
	// For a text edit the label line is the initial text, and the cursor lands after its last
	// character: "440 Hz" has 6.
	EXPECT_STREQ(te->string, "440 Hz");
	EXPECT_EQ(te->cursor, 6);
	EXPECT_EQ(te->max_scale, 1e30);
}

// Each bad line prints its message naming the line (from 0); a "stop" case
// leaves the element after it unread, the others go on
TEST(Layout, MalformedLinesAreReportedAndNeverCrash)
{
	// Bad IDs on an elem line and bad knob, knob_unit or knob_arg lines end the parse, while a bad
	// type, label_alloc, link or knob format is reported and passed over. Knob numbers are plain
	// decimals, so 0;6 is refused there although pos accepts it.
	struct
	{
		const char *name;
		std::vector<const char *> lines;
		const char *message;
		int stops;
	} cases[] = {
		{"elem without number", {"elem x"}, "No valid element ID in line 0: \"elem x\"", 1},
		{"elem too high", {"elem 1000001"}, "ID 1000001 is out of the valid [0 , 1000000] range in line 0", 1},
		{"elem negative", {"elem -1"}, "ID -1 is out of the valid", 1},
		{"unknown type", {"elem 1", "type slider"}, "No valid element type in line 1", 0},
		{"null type", {"elem 1", "type (null)"}, "No valid element type in line 1", 0},
		{"label_alloc without number", {"elem 1", "label_alloc many"}, "No valid label allocation size in line 1", 0},
		{"huge label_alloc", {"elem 1", "label_alloc 2000000000"}, "too large in line 1", 0},
		{"link without ID", {"elem 1", "link_pos_id"}, "No ID provided for link_pos_id in line 1", 0},
		{"knob line on a button", {"elem 1", "type button", "knob 0 0 1 linear"}, "Knob element data should have been initialised by a 'type knob' command before line 2", 1},
		{"knob_unit without knob", {"elem 1", "knob_unit Hz"}, "Knob element data should have been initialised", 1},
		{"knob_arg without knob", {"elem 1", "knob_arg 1"}, "Knob element data should have been initialised", 1},
		{"knob with 3 numbers", {"elem 1", "type knob", "knob 0 0 1"}, "needs at least the first 4 arguments", 1},
		{"knob in dozenal", {"elem 1", "type knob", "knob 0 0;6 1 linear"}, "needs at least the first 4 arguments", 1},
		{"unknown function", {"elem 1", "type knob", "knob 0 0 1 cubic"}, "The knob function name 'cubic' isn't valid in line 2", 1},
		{"min equals max", {"elem 1", "type knob", "knob 1 1 1 linear"}, "The maximum value of a knob cannot be lower than the minimum in line 2", 1},
		{"default outside", {"elem 1", "type knob", "knob 1 0 2 linear"}, "The default value of a knob cannot be outside of the [min , max] range in line 2", 1},
		{"log from 0", {"elem 1", "type knob", "knob 0 1 2 log"}, "When the knob function is logarithmic no value can be 0 or lower in line 2", 1},
		{"printf conversion in the format", {"elem 1", "type knob", "knob 0 0 1 linear %s%n"}, "must print one number", 0},
		{"element line before any elem", {"pos 1 2"}, "an elem line must come first", 0},
	};
	for (auto &c : cases)
	{
		std::vector<const char *> lines = c.lines;
		// A valid element placed after the bad line serves as a probe: it exists only if the
		// parser went on.
		lines.push_back("elem 99");
		lines.push_back("type rect");
		ParsedLayout p(lines);
		EXPECT_NE(p.messages.find(c.message), std::string::npos) << c.name << ": " << p.messages;
		EXPECT_EQ(p.elem(99) == NULL, c.stops == 1) << c.name;
		// init becomes 1 even when the parse stopped early, so it doesn't tell a caller whether
		// the whole text was read.
		EXPECT_EQ(p.l.init, 1) << c.name;
	}

	// A knob format that would read arguments printf isn't given falls back to the default
	ParsedLayout p({"elem 1", "type knob", "knob 0 0 1 linear %s%n"});
	EXPECT_STREQ(p.knob(1)->fmt_str, "%.2f");
	EXPECT_EQ(p.elem(1)->fmt_set, 0);
}

TEST(Layout, SilentCases)
{
	// Value IDs outside the range are dropped without a message, unlike element IDs. The second "v
	// 2" stands inside element 1 and uses blanks for tabs: it still defines a value, and the type
	// line after it still applies to element 1.
	ParsedLayout p({"v 1000001 3", "v -2 3", "v 4", "bogus words", "", "   ", "elem 1", "Type rect", "v 2 0;6 1", "type rect"});
	EXPECT_EQ(p.messages, "");
	EXPECT_EQ(p.l.value_as <= 1000001, true) << "a value beyond the range allocates nothing";
	EXPECT_TRUE(check_value_id_validity(&p.l, 4, 0)) << "a v line without a number defines 0";
	EXPECT_EQ(gui_layout_get_value(&p.l, 4).x, 0.);
	EXPECT_EQ(p.elem(1)->type, layout_type_rect) << "commands are case-sensitive";
	EXPECT_EQ(gui_layout_get_value(&p.l, 2).y, 1.);
}

TEST(Layout, SecondElemLineReplacesTheElement)
{
	// The second elem line drops the label, knob data and link of the first, and the pos line
	// after it fills the fresh element.
	ParsedLayout p({"elem 1", "type knob", "label Old", "link_pos_id 2.rt", "knob 0 0 1 linear", "elem 1", "pos 1 1"});
	layout_elem_t *e = p.elem(1);
	ASSERT_TRUE(e);
	EXPECT_EQ(e->type, layout_type_none);
	EXPECT_EQ(e->label, nullptr);
	EXPECT_EQ(e->data, nullptr);
	EXPECT_EQ(e->link_id, -1);
	EXPECT_EQ(e->pos.y, 1.);
}

// A second type line replaces the control data instead of leaking it or
// leaving a knob record under a text edit
TEST(Layout, RetypingAnElementRemakesItsData)
{
	// The label follows the second type line, so it must end up in the new text edit. The knob
	// getter has to refuse the element now, as its data is no longer a knob.
	ParsedLayout p({"elem 1", "type knob", "knob 0 0 1 linear %.3f", "type textedit", "label abc"});
	textedit_t *te = get_textedit_fromlayout(&p.l, 1);
	ASSERT_TRUE(te);
	EXPECT_STREQ(te->string, "abc");
	EXPECT_EQ(get_knob_data_fromlayout(&p.l, 1), nullptr);
}

TEST(Layout, ParsesOnceAndContinuesTheLastElement)
{
	gui_layout_t l{};
	const char *first[] = {"elem 4", "type button"};
	const char *second[] = {"label later"};
	make_gui_layout(&l, first, 2, NULL);
	make_gui_layout(&l, second, 1, NULL);
	EXPECT_EQ(l.elem[4].label, nullptr) << "a parsed layout isn't parsed again";
	// Clearing init by hand lets the next call parse more lines into the same layout. "label
	// later" has no elem line before it, yet reaches element 4, so the layout remembers its
	// current element between calls.
	l.init = 0;
	make_gui_layout(&l, second, 1, NULL);
	EXPECT_STREQ(l.elem[4].label, "later");

	gui_layout_t empty{};
	// No lines at all still counts as parsed, and no element array is allocated.
	make_gui_layout(&empty, NULL, 0, NULL);
	EXPECT_EQ(empty.init, 1);
	EXPECT_EQ(empty.elem_as, 0u);
	free_gui_layout(&l);
	// Freeing clears init and the pointer, which leaves the layout ready to be parsed anew.
	EXPECT_EQ(l.init, 0);
	EXPECT_EQ(l.elem, nullptr);
	make_gui_layout(NULL, first, 2, NULL);
}

// Writing and reading back keeps elements, values, labels, links and knobs;
// positions come back rounded to 1/144, knob numbers to six digits
TEST(Layout, WriterRoundTrip)
{
	// The numbers exercise two dozenal places: 1;2;3 is 1 + 2/12 + 3/144 = 1.1875. The 0.004 of
	// element 7 is no multiple of 1/144: 0.004 * 144 = 0.576 rounds to 1, an error of about 0.003.
	ParsedLayout a({
		"v 1\t1;3", "v 3\t-2;6;3\t0;1",
		"elem 2", "type knob", "label Rate", "label_alloc 40", "knob 0.001 0.0123456789 10 log %.3f", "knob_arg 1.5", "knob_unit Hz", "link_pos_id 5.rt",
		"pos\t1;2;3\t-0;0;1", "dim\t3\t2", "off\t0\t1",
		"elem 5", "type checkbox", "label Loop", "pos\tv3", "dim\tv1", "off\t0;6",
		"elem 7", "type textedit", "link_pos_id 5", "pos\t0.004\t1", "dim\t1", "off\t1",
		"elem 8", "type selmenu", "dim\t4\t1",
	});
	ASSERT_EQ(a.messages, "");
	std::string text = layout_text(&a.l);
	EXPECT_NE(text.find("v 3\t-2;6;3\t0;1\n"), std::string::npos) << text;
	EXPECT_NE(text.find("knob 0.001 0.0123457 10 log %.3f\n"), std::string::npos) << text;
	EXPECT_NE(text.find("link_pos_id 5.rt\n"), std::string::npos) << text;
	EXPECT_NE(text.find("dim\t1\n"), std::string::npos) << "equal sides are written once: " << text;

	// The strings must all be in place before their c_str() pointers are taken, since a growing
	// vector moves them, and they must outlive the parse.
	std::vector<std::string> lines = split_lines(text);
	std::vector<const char *> ptrs;
	for (auto &s : lines)
		ptrs.push_back(s.c_str());
	ParsedLayout b(ptrs);
	EXPECT_EQ(b.messages, "");
	// Rounding happened in the first writing, so a second one must change nothing. Comparing the
	// whole text also covers fields the loop below doesn't look at.
	EXPECT_EQ(layout_text(&b.l), text) << "writing the reread layout gives the same text";

	for (int id : {2, 5, 7, 8})
	{
		layout_elem_t *ea = a.elem(id), *eb = b.elem(id);
		ASSERT_TRUE(eb) << id;
		EXPECT_EQ(eb->type, ea->type) << id;
		EXPECT_EQ(eb->link_id, ea->link_id) << id;
		EXPECT_EQ(eb->pos_vid, ea->pos_vid) << id;
		EXPECT_EQ(eb->dim_vid, ea->dim_vid) << id;
		// Half a step of 1/144 is the most that rounding can shift a position. The sizes and
		// offsets here are exact multiples, so those are compared for equality.
		EXPECT_NEAR(eb->pos.x, ea->pos.x, 0.5 / 144.) << id;
		EXPECT_NEAR(eb->pos.y, ea->pos.y, 0.5 / 144.) << id;
		EXPECT_EQ(eb->dim.x, ea->dim.x) << id;
		EXPECT_EQ(eb->dim.y, ea->dim.y) << id;
		EXPECT_EQ(eb->off.x, ea->off.x) << id;
		EXPECT_EQ(eb->off.y, ea->off.y) << id;
		EXPECT_STREQ(eb->label ? eb->label : "", ea->label ? ea->label : "") << id;
	}
	// The 40 asked for plus one; "Rate" alone would need far less, so the writer has to carry the
	// allocation size over.
	EXPECT_EQ(b.elem(2)->label_as, 41u);
	knob_t *kb = b.knob(2);
	ASSERT_TRUE(kb);
	EXPECT_EQ(kb->knob_func, knobf_log);
	EXPECT_NEAR(kb->default_value, 0.0123456789, 1e-7) << "six significant digits";
	EXPECT_STREQ(kb->unit_label, "Hz");
	EXPECT_EQ(kb->arg[0], 1.5);
	EXPECT_EQ(kb->arg_count, 1);
	EXPECT_EQ(gui_layout_get_value(&b.l, 3).x, gui_layout_get_value(&a.l, 3).x);
	// has_y keeps a value given as one number apart from one given as two, so that value 1 is
	// written back with a single number.
	EXPECT_EQ(b.l.value[3].has_y, 1);
	EXPECT_EQ(b.l.value[1].has_y, 0);
}

TEST(Layout, KnobDataString)
{
	// All cases below act on the same knob, so their order matters. "0 1 2" follows a log knob
	// with "%.0f" and shows that a missing function and format go back to the defaults; "0 1"
	// expects the numbers the case before it left.
	ParsedLayout p({"elem 1", "type knob", "elem 2", "type button"});
	struct
	{
		const char *text;
		double min, def, max;
		knob_func_t f;
		const char *fmt;
		const char *message;
	} cases[] = {
		{"20 440 20000 log %.0f", 20, 440, 20000, knobf_log, "%.0f", ""},
		{"0 1 2", 0, 1, 2, knobf_linear, "%.2f", ""},
		{"0 1 2 nosuch", 0, 1, 2, knobf_linear, "%.2f", ""},
		{"0 1", 0, 1, 2, knobf_linear, "%.2f", "needs at least the first 3 arguments"},
		{"2 1 0 linear", 2, 1, 0, knobf_linear, "%.2f", "The maximum value of a knob cannot be lower than the minimum in line \"2 1 0 linear\""},
		{"0 1 2 log", 0, 1, 2, knobf_log, "%.2f", "logarithmic"},
	};
	// Unlike a knob line in a layout, this parser takes an unknown function name silently as
	// linear, and stores reversed limits such as 2 1 0 even though it reports them.
	for (auto &c : cases)
	{
		// Messages go into this buffer instead of stderr. It is new for each case so that texts
		// don't mix, and buf stays NULL when nothing was reported.
		buffer_t log{};
		gui_parse_knob_data_string(&p.l, 1, c.text, &log);
		knob_t *k = p.knob(1);
		EXPECT_EQ(k->min, c.min) << c.text;
		EXPECT_EQ(k->default_value, c.def) << c.text;
		EXPECT_EQ(k->max, c.max) << c.text;
		EXPECT_EQ(k->knob_func, c.f) << c.text;
		EXPECT_STREQ(k->fmt_str ? k->fmt_str : "%.2f", c.fmt) << c.text;
		std::string msg = log.buf ? log.buf : "";
		// An empty expected text means no message at all; searching for "" would match anything.
		if (c.message[0])
			EXPECT_NE(msg.find(c.message), std::string::npos) << c.text << ": " << msg;
		else
			EXPECT_EQ(msg, "") << c.text;
		free_buf(&log);
	}
	// Not a knob, out of range, no layout: nothing is written anywhere
	gui_parse_knob_data_string(&p.l, 2, "0 1 2", NULL);
	gui_parse_knob_data_string(&p.l, 50, "0 1 2", NULL);
	gui_parse_knob_data_string(NULL, 1, "0 1 2", NULL);
}

TEST(Layout, KnobFormatCheck)
{
	// Accepted is exactly one floating-point conversion, with flags, width, precision or l, plus
	// any literal %%. "%*f" is refused because * takes an extra int argument, and "%d" because it
	// would read a double as an int.
	struct { const char *fmt; int safe; } cases[] = {
		{"%.2f", 1}, {"%g Hz", 1}, {"%+08.3lf%%", 1}, {"100%% %e", 1},
		{"%s", 0}, {"%n%f", 0}, {"%f %f", 0}, {"%*f", 0}, {"%d", 0}, {"no number", 0}, {"%", 0}, {"%.2", 0},
	};
	for (auto &c : cases)
		EXPECT_EQ(knob_format_is_safe(c.fmt), c.safe) << c.fmt;
}

TEST(Layout, Registry)
{
	gui_layout_t a{}, b{};
	// The registry is global, so entries from elsewhere must be cleared before counting.
	gui_layout_registry_reset();
	layout_reg.edited = &b;
	const char *lines[] = {"elem 1"};
	make_gui_layout(&a, lines, 1, "First");	// parses, offers nothing
	make_gui_layout(&a, lines, 1, "First");
	make_gui_layout(&a, lines, 1, "First");	// the same layout again
	make_gui_layout(&b, lines, 1, NULL);
	// b was parsed by the call before, so this one registers it, as the second entry: edited_index
	// becomes 1. The name is cut to 63 characters plus the terminating zero.
	make_gui_layout(&b, lines, 1, "A name longer than the sixty-four bytes that an entry has room for, cut");
	EXPECT_EQ(layout_reg.count, 2);
	EXPECT_STREQ(layout_reg.entries[0].name, "First");
	EXPECT_EQ(strlen(layout_reg.entries[1].name), 63u);
	EXPECT_EQ(layout_reg.edited_index, 1);
	gui_layout_registry_reset();
	EXPECT_EQ(layout_reg.count, 0);
	// The global points at the local b, so it must be cleared before the test returns.
	layout_reg.edited = NULL;
	free_gui_layout(&a);
	free_gui_layout(&b);
}
