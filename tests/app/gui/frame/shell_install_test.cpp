// shell_install_test.cpp: the program's shell seam: every entry is the shell's
// own function, not the headless default, and the entries reach the window's
// state: a "zoom" line of an archive turns the toolkit's zoom control on, and
// the gamma a layer command sets shows on the panel's gamma knob.
#include "../../app_fixture.h"
#include "app/gui/frame/shell_install.h"
#include "app/gui/control_panel.h"
#include "app/gui/panel/knob_mappings.h"
#include "app/io/archive.h"
#include "support/gui/mouse.h"

namespace {

// The seam as the program installs it, the headless defaults back afterwards
struct InstalledSeam {
	InstalledSeam() { shell_seam_install(); }
	~InstalledSeam() { shell_seam = default_shell_seam(); }
};

// The panel's controls for the life of the record
struct Panel {
	panel_control_t controls[PANEL_CONTROL_COUNT] = {};
	panel_control_t *saved = ctrl;
	Panel() { ctrl = controls; }
	~Panel() { ctrl = saved; }
};

}	// namespace

TEST(ShellInstall, EveryEntryIsTheShells)
{
	shell_seam_t headless = default_shell_seam();
	InstalledSeam seam;
	struct { const char *name; bool same; } cases[] = {
		{"refresh_ui", shell_seam.refresh_ui == headless.refresh_ui},
		{"set_gamma_knob", shell_seam.set_gamma_knob == headless.set_gamma_knob},
		{"menu_check", shell_seam.menu_check == headless.menu_check},
		{"enable_zoom_control", shell_seam.enable_zoom_control == headless.enable_zoom_control},
		{"fit_view", shell_seam.fit_view == headless.fit_view},
		{"reset_view", shell_seam.reset_view == headless.reset_view},
		{"image_redraw", shell_seam.image_redraw == headless.image_redraw},
		{"start_waveform", shell_seam.start_waveform == headless.start_waveform},
		{"load_progress", shell_seam.load_progress == headless.load_progress},
	};
	static_assert(sizeof(shell_seam_t) == 9 * sizeof(void (*)()), "every entry of shell_seam is in the table");
	for (auto &c : cases)
		EXPECT_FALSE(c.same) << c.name << " is still the headless default";
}

TEST(ShellInstall, ZoomLineOfAnArchiveTurnsTheZoomControlOn)
{
	TempFolder folder("shell_install");
	HistoryIn history(folder);
	std::string archive = folder.path("zoom.mva");
	struct { const char *name; std::string text; int on; } cases[] = {
		{"a zoom line", "zoom\n", 1},
		{"among other lines", "Title Zoomed\nDimensions 8 px x 4 px\nzoom\nTitle Demo\n", 1},
		{"no zoom line", "Dimensions 8 px x 4 px\n", 0},
	};
	for (auto &c : cases)
	{
		AppDoc d;
		InstalledSeam seam;
		write_text_file(archive, c.text);
		int saved = mouse.zoom_control_enabled;
		mouse.zoom_control_enabled = 0;	// as start-up leaves it
		load_archive(archive.c_str(), &d.s, d.title, &d.redraw);
		EXPECT_EQ(mouse.zoom_control_enabled, c.on) << c.name;
		mouse.zoom_control_enabled = saved;
	}
}

TEST(ShellInstall, GammaKnobShowsTheGammaSet)
{
	Panel panel;
	InstalledSeam seam;
	for (float g : {0.5f, 1.f, 3.25f})
	{
		panel.controls[CTRL_GAMMA].value = 2.f;
		panel.controls[CTRL_GAMMA].angle = value_to_angle(CTRL_GAMMA, 2.f);
		shell_seam.set_gamma_knob(g);
		EXPECT_FLOAT_EQ(panel.controls[CTRL_GAMMA].value, g);
		EXPECT_FLOAT_EQ(panel.controls[CTRL_GAMMA].angle, value_to_angle(CTRL_GAMMA, g)) << g;
	}
	// no panel: nothing to set, nothing fails
	ctrl = NULL;
	shell_seam.set_gamma_knob(2.f);
}
