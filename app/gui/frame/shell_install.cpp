// shell_install.cpp: see shell_install.h
#include "app/gui/frame/shell_install.h"
#include "app/gui/control_panel.h"
#include "app/gui/view/image_display.h"
#include "app/gui/panel/knob_mappings.h"
#include "app/gui/menus/menu_refresh.h"
#include "app/gui/frame/synthesis_restart.h"
#include "app/gui/frame/load_progress.h"
#include "app/shell_seam.h"
#include "support/gui/mouse.h"

void shell_gamma_knob(float gamma)
{
	if (ctrl == NULL)
		return;
	ctrl[CTRL_GAMMA].value = gamma;
	refresh_knobs(ctrl, NULL);	// its angle, text and sprite follow the value
}

void shell_zoom_control_on()
{
	// start-up turns it off so the middle button pans the image; a project
	// that asks for it gets the toolkit's zoom keys and middle-button zoom
	mouse.zoom_control_enabled = 1;
}

void shell_seam_install()
{
	shell_seam.refresh_ui = knobs_from_document;
	shell_seam.set_gamma_knob = shell_gamma_knob;
	shell_seam.menu_check = menu_check_shell;
	shell_seam.enable_zoom_control = shell_zoom_control_on;
	shell_seam.load_progress = shell_load_progress;
	display_seam_install();	// fit_view, reset_view, image_redraw, start_waveform
}
