// The layout editor's windows run frame after frame over a dialog: the toggle
// switches the chosen layout's edit mode, and the dialog's elements survive
// (run under ASan, with the toolbar's text boxes and markup generation live).
// The toolbar's own layout holds every element its code addresses, Round
// rounds to the precision its knob is turned to, and the Selected ID and
// Label fields follow the selection that Delete, Duplicate, Create or the
// choice of another layout leaves.
#include "controls_fixture.h"
#include <cstring>
#include <string>
#include "support/gui/knob.h"
#include "support/gui/zoom.h"
#include "support/vector_type/builtin_font.h"
#include "support/vector_type/font_files.h"
#include "support/vector_type/insert_rect.h"
#include "support/vector_type/vector_font.h"
#include "support/gui/layout.h"
#include "support/gui/layout_controls.h"
#include "support/gui/layout_editor.h"
#include "support/gui/layout_geometry.h"
#include "support/gui/window_manager.h"
#include "support/gui/selectmenu.h"
#include "support/gui/textedit.h"
#include "support/gui/keyboard.h"
#include <SDL2/SDL.h>

namespace {

gui_layout_t dialog_layout, other_layout;
int other_index = -1;	// the second dialog's entry in the registry
std::string registry_seen;	// the registry's names as the dialog left it in its run

// A dialog's run: a window rect named name and button 3 labelled button
void run_dialog(gui_layout_t *l, const char *name, const char *button)
{
	std::string title = std::string("label ") + name, label = std::string("label ") + button;
	const char *lines[] = {
		"elem 0", "type rect", title.c_str(), "pos\t0\t0", "dim\t4\t3", "off\t0\t1",
		"elem 3", "type button", label.c_str(), "pos\t1\t-1", "dim\t2\t1", "off\t0\t1",
	};
	make_gui_layout(l, lines, sizeof lines / sizeof *lines, name);
	if (l->scale == 0.)
		l->scale = 1.;
	ctrl_button_fromlayout(l, 3);
}

void test_dialog()
{
	run_dialog(&dialog_layout, "Test dialog", "Go");
	registry_seen.clear();
	for (int i = 0; i < layout_reg.count; i++)
		registry_seen += std::string(layout_reg.entries[i].name) + ";";
}

// A second dialog, offered to the toolbar's layout menu after the first
void other_dialog()
{
	run_dialog(&other_layout, "Other dialog", "Stop");
	other_index = layout_reg.count - 1;	// the toolbar's menu lists the entries as they stand now
}

struct LayoutEditor : ControlsFixture
{
	void TearDown() override
	{
		layout_reg.edited = NULL;
		window_manager_free();
		free_gui_layout(&dialog_layout);
		free_gui_layout(&other_layout);
		cur_textedit = prev_textedit = next_textedit = NULL;
		ControlsFixture::TearDown();
	}
	int with_other = 0;	// 1: the second dialog runs too
	// The windows of one frame, after its events
	void run_windows(int toggle)
	{
		static int on = 1;
		window_register(1, (window_func_t) test_dialog, NULL, &on, 0, rect(xy(0., 0.), xy(0., 0.)));
		if (with_other)
			window_register(1, (window_func_t) other_dialog, NULL, &on, 0, rect(xy(0., 0.), xy(0., 0.)));
		gui_layout_edit_toolbar(toggle);
		window_manager();
	}
	// dy: the pointer's movement in pixels (down positive), as a held knob sees it
	void run(int toggle, xy_t at = xy(100., 100.), std::vector<int> lmb = {}, int dy = 0)
	{
		step(at, lmb);
		if (dy)
			mouse.d.y = dy;
		run_windows(toggle);
	}
	void click(xy_t at)
	{
		run(0, at);
		run(0, at, {1});
		run(0, at, {-1});
		run(0, at);
	}
	xy_t toolbar_elem_centre(int id)
	{
		return get_rect_centre(gui_layout_elem_comp_area_os(gui_layout_edit_toolbar_layout(), id, xy(0., 0.)));
	}
	// Clicks a toolbar text box, types the text and presses Return, as the
	// text-input and key events of a frame would
	void type_return(int id, const char *text)
	{
		xy_t at = toolbar_elem_centre(id);
		click(at);
		point_at(at);
		frame([&] {
			textedit_t *te = get_textedit_fromlayout(gui_layout_edit_toolbar_layout(), id);
			if (te && cur_textedit == te)
			{
				te->sel0 = 0;
				te->sel1 = te->cursor = te->string ? (int) strlen(te->string) : 0;
				textedit_add(te, text);
			}
			keyboard_scancode_event(&mouse, SDL_SCANCODE_RETURN, 1, 0);
			textedit_add(cur_textedit, NULL);
		});
		run_windows(0);
		run(0, at);
	}
	// Chooses entry i of a toolbar select menu
	void choose(int id, int i)
	{
		rect_t box = gui_layout_elem_comp_area_os(gui_layout_edit_toolbar_layout(), id, xy(0., 0.));
		click(get_rect_centre(box));
		xy_t row = get_rect_centre(selectmenu_rect(i, box));
		run(0, row);
		click(row);
	}
	std::string field(int id)
	{
		textedit_t *te = get_textedit_fromlayout(gui_layout_edit_toolbar_layout(), id);
		return te && te->string ? te->string : "(no text)";
	}
};

TEST_F(LayoutEditor, ToggleEditsTheChosenLayout)
{
	run(0);
	run(0);
	// the toolbar's menu, run after the dialog, lists "(none)" first, then the dialog
	EXPECT_EQ(registry_seen, "(none);Test dialog;");

	layout_reg.edited = &dialog_layout;
	run(1);
	EXPECT_EQ(dialog_layout.edit_on, 1);
	dialog_layout.sel_id = 3;
	for (int i = 0; i < 4; i++)
		run(0);
	EXPECT_EQ(dialog_layout.edit_on, 1);
	EXPECT_EQ(dialog_layout.sel_id, 3);
	EXPECT_STREQ(dialog_layout.elem[3].label, "Go");
	run(1);
	EXPECT_EQ(dialog_layout.edit_on, 0);
}

// What the toolbar's layout must hold: every element its code reads or draws,
// with its type and text, and nothing else
TEST_F(LayoutEditor, ToolbarLayoutHoldsWhatItsCodeAddresses)
{
	struct Elem { int id, type; const char *label; } elems[] = {
		{0, layout_type_rect, "GUI Layout Editor"},
		{20, layout_type_textedit, NULL}, {21, layout_type_label, "Sel ID"},
		{22, layout_type_textedit, NULL}, {23, layout_type_label, "Elem ID"},
		{30, layout_type_label, "Label"}, {31, layout_type_textedit, NULL},
		{40, layout_type_rect, NULL}, {41, layout_type_label, "Create"}, {50, layout_type_selmenu, NULL},
		{60, layout_type_rect, NULL}, {61, layout_type_label, "Edit"},
		{62, layout_type_button, "Duplicate"}, {63, layout_type_button, "Delete"},
		{64, layout_type_button, "Round pos/dim to _;__;\uE01C\U000E0100"},
		{70, layout_type_textedit, NULL}, {71, layout_type_label, "Linked pos ID"},
		{72, layout_type_textedit, NULL}, {73, layout_type_label, "Pos v#"},
		{74, layout_type_textedit, NULL}, {75, layout_type_label, "Dim v#"},
		{80, layout_type_none, NULL}, {81, layout_type_label, "Markup"},
		{82, layout_type_button, "Generate markup"}, {83, layout_type_button, "Copy C literal to clipboard"},
		{84, layout_type_button, "Apply markup"}, {85, layout_type_checkbox, "Generate markup continuously"},
		{86, layout_type_label, "Line breaks at:"}, {87, layout_type_radio, "Every line"},
		{88, layout_type_radio, "Every paragraph"}, {89, layout_type_radio, "No breaks"},
		{90, layout_type_textedit, NULL}, {91, layout_type_label, "C code for unimplemented elems"},
		{92, layout_type_button, "Generate C code"},
		{100, layout_type_label, "Position offset"},
		{101, layout_type_radio, "X 0 | Y 0"}, {102, layout_type_radio, "X \u00bd | Y 0"}, {103, layout_type_radio, "X 1 | Y 0"},
		{104, layout_type_radio, "X 0 | Y \u00bd"}, {105, layout_type_radio, "X \u00bd | Y \u00bd"}, {106, layout_type_radio, "X 1 | Y \u00bd"},
		{107, layout_type_radio, "X 0 | Y 1"}, {108, layout_type_radio, "X \u00bd | Y 1"}, {109, layout_type_radio, "X 1 | Y 1"},
		{110, layout_type_checkbox, "Keep the same on-screen position"},
		{120, layout_type_selmenu, NULL}, {121, layout_type_label, "Layout selection"},
	};
	// the toolbar runs with and without a selection; a missing element would be reported
	testing::internal::CaptureStderr();
	run(0);
	layout_reg.edited = &dialog_layout;
	dialog_layout.sel_id = 3;
	run(0);
	run(0);
	std::string err = testing::internal::GetCapturedStderr();
	EXPECT_EQ(err.find("check_elem_id_validity"), std::string::npos) << err;

	gui_layout_t *tl = gui_layout_edit_toolbar_layout();
	ASSERT_EQ(tl->init, 1);
	std::vector<int> listed(tl->elem_as, 0);
	for (const Elem &e : elems)
	{
		ASSERT_EQ(check_elem_id_validity(tl, e.id, 0), 1) << e.id;
		listed[e.id] = 1;
		EXPECT_EQ(tl->elem[e.id].type, e.type) << e.id;
		if (e.label)
		{
			EXPECT_STREQ(tl->elem[e.id].label, e.label) << e.id;
		}
		// each element with a drawing is drawn by the toolbar's code
		if (e.type != layout_type_none)
		{
			EXPECT_EQ(tl->elem[e.id].used, 1) << e.id << " is not drawn";
		}
	}
	for (size_t i = 0; i < tl->elem_as; i++)
		EXPECT_FALSE(check_elem_id_validity(tl, (int) i, 0) && listed[i] == 0) << i << " is not expected";
	// so the editor offers no code for the toolbar itself
	char *code = gui_layout_make_code_for_unimp_elem(tl);
	EXPECT_TRUE(code == NULL || code[0] == '\0') << code;
	free(code);
	// the markup window sits in element 80's box
	rect_t area = gui_layout_elem_comp_area_os(tl, 80, xy(0., 0.));
	EXPECT_GT(fabs(area.p1.x - area.p0.x), 0.);
	EXPECT_GT(fabs(area.p1.y - area.p0.y), 0.);
}

// Turning the Round button's knob to its ends and clicking the button rounds the
// selected element to that many gross parts (n/144 units)
TEST_F(LayoutEditor, RoundingFollowsTheKnob)
{
	struct Case { int drag_px; int x_gross; } cases[] = {
		{0, 66},	// the knob untouched: 6, 1/24
		{-864, 60},	// turned fully up: 12, 1/12
		{864, 65},	// fully down: 1, 1/144
		{0, 65},	// the knob keeps its value
	};
	// the knob sits in the gap the button's text leaves: the text must be drawn
	struct OwnFont {
		vector_font_t *saved = font;
		OwnFont() { font = make_font_from_zball(builtin_font_zball, builtin_font_zball_size); }
		~OwnFont() { free_font(font); font = saved; }
	} own_font;
	layout_reg.edited = &dialog_layout;
	run(0);
	run(0);
	gui_layout_t *tl = gui_layout_edit_toolbar_layout();
	// the view goes to the toolbar's window, which stays where it is in the world
	rect_t win = gui_layout_elem_comp_area_os(tl, 0, xy(0., 0.));
	change_zoom(xy((win.p0.x + win.p1.x) / 2., (win.p0.y + win.p1.y) / 2.), 1.);
	for (const Case &c : cases)
	{
		dialog_layout.elem[3].pos = xy(0.45, -1.);
		dialog_layout.sel_id = 3;
		run(0);
		ASSERT_TRUE(rect_insert && insert_rect_alloc > 0) << "the Round label left no gap";
		rect_t gap = sort_rect(get_insert_rect_zc(0, zc));
		ASSERT_FALSE(std::isnan(gap.p0.x)) << "the knob's gap is unknown";
		xy_t knob = xy((gap.p0.x + gap.p1.x) / 2., (gap.p0.y + gap.p1.y) / 2.);
		if (c.drag_px)
		{
			run(0, knob);
			run(0, knob, {1});
			run(0, knob, {}, c.drag_px);
			run(0, knob, {-1});
			run(0);
		}
		// click the button's left end, away from the knob
		rect_t b = sort_rect(gui_layout_elem_comp_area_os(tl, 64, xy(0., 0.)));
		xy_t at = xy(b.p0.x + (b.p1.x - b.p0.x) * 0.1, (b.p0.y + b.p1.y) / 2.);
		run(0, at);
		run(0, at, {1});
		run(0, at, {-1});
		run(0);
		EXPECT_DOUBLE_EQ(dialog_layout.elem[3].pos.x, c.x_gross / 144.) << c.drag_px;
	}
}

// The Selected ID and Label fields show the selection that an action of the
// toolbar leaves, so that Return in the Label box names the element it writes to
TEST_F(LayoutEditor, FieldsShowTheSelectionAnActionLeaves)
{
	struct Case {
		const char *action;
		int sel_after;	// the selection of the layout being edited afterwards, -2 for a new ID
		const char *label_after;
		gui_layout_t *edited_after;
	} cases[] = {
		{"Delete", -1, "", &dialog_layout},
		{"Duplicate", 7, "Go", &dialog_layout},
		{"Create", -2, "", &dialog_layout},
		{"Choose layout", -1, "", &other_layout},
	};
	for (const Case &c : cases)
	{
		free_gui_layout(&dialog_layout);
		free_gui_layout(&other_layout);
		layout_reg.edited = &dialog_layout;
		with_other = 1;
		run(0);
		run(0);
		gui_layout_t *tl = gui_layout_edit_toolbar_layout();
		rect_t win = gui_layout_elem_comp_area_os(tl, 0, xy(0., 0.));
		change_zoom(get_rect_centre(win), 1.);
		dialog_layout.sel_id = 3;
		other_layout.sel_id = -1;
		run(0);
		run(0);
		ASSERT_EQ(field(20), "3") << c.action;
		ASSERT_EQ(field(31), "Go") << c.action;

		std::string act = c.action;
		if (act == "Delete")
			click(toolbar_elem_centre(63));
		else if (act == "Duplicate")
		{
			type_return(22, "7");
			click(toolbar_elem_centre(62));
		}
		else if (act == "Create")
			choose(50, layout_type_button - 1);
		else
			choose(120, other_index);
		run(0);

		ASSERT_EQ(layout_reg.edited, c.edited_after) << c.action;
		int sel = c.edited_after->sel_id;
		if (c.sel_after == -2)
		{
			EXPECT_TRUE(sel != 3 && check_elem_id_validity(c.edited_after, sel, 0)) << c.action << ": " << sel;
		}
		else
		{
			EXPECT_EQ(sel, c.sel_after) << c.action;
		}
		EXPECT_EQ(field(20), std::to_string(sel)) << c.action;
		EXPECT_EQ(field(31), c.label_after) << c.action;
		if (sel >= 0)
		{
			// Return in the Label box renames the new selection and leaves the old one
			type_return(31, "Renamed");
			EXPECT_STREQ(c.edited_after->elem[sel].label, "Renamed") << c.action;
			EXPECT_STREQ(dialog_layout.elem[3].label, "Go") << c.action;
		}
	}
	with_other = 0;
}

}	// namespace
