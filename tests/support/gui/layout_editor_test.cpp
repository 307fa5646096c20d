// The layout editor's windows run frame after frame over a dialog: the toggle
// switches the chosen layout's edit mode, and the dialog's elements survive
// (run under ASan, with the toolbar's text boxes and markup generation live).
#include "controls_fixture.h"
#include <string>
#include "support/gui/layout.h"
#include "support/gui/layout_controls.h"
#include "support/gui/layout_editor.h"
#include "support/gui/layout_geometry.h"
#include "support/gui/window_manager.h"

namespace {

gui_layout_t dialog_layout;
std::string registry_seen;	// the registry's names as the dialog left it in its run

void test_dialog()
{
	static const char *lines[] = {
		"elem 0", "type rect", "label Test dialog", "pos\t0\t0", "dim\t4\t3", "off\t0\t1",
		"elem 3", "type button", "label Go", "pos\t1\t-1", "dim\t2\t1", "off\t0\t1",
	};
	make_gui_layout(&dialog_layout, lines, sizeof lines / sizeof *lines, "Test dialog");
	if (dialog_layout.scale == 0.)
		dialog_layout.scale = 1.;
	ctrl_button_fromlayout(&dialog_layout, 3);
	registry_seen.clear();
	for (int i = 0; i < layout_reg.count; i++)
		registry_seen += std::string(layout_reg.entries[i].name) + ";";
}

struct LayoutEditor : ControlsFixture
{
	void TearDown() override
	{
		layout_reg.edited = NULL;
		window_manager_free();
		free_gui_layout(&dialog_layout);
		ControlsFixture::TearDown();
	}
	void run(int toggle)
	{
		step(xy(100., 100.));
		static int on = 1;
		window_register(1, (window_func_t) test_dialog, NULL, &on, 0, rect(xy(0., 0.), xy(0., 0.)));
		gui_layout_edit_toolbar(toggle);
		window_manager();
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

}	// namespace
