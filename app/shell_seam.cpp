// shell_seam.cpp: the headless shell, the defaults of shell_seam.
#include "app/shell_seam.h"

// Nothing is on screen to refresh: no panel, no menu bar, no view
static void headless_refresh_ui(sound_state_t *, int *) {}
static void headless_set_gamma_knob(float) {}
static void headless_menu_check(const char *, const char *, int) {}
static void headless_enable_zoom_control() {}
static void headless_fit_view(image_state_t *) {}
static void headless_reset_view(image_state_t *) {}
static void headless_image_redraw(sound_state_t *, int) {}
static void headless_start_waveform(sound_state_t *) {}
static void headless_load_progress(sound_state_t *, const char *, int, int) {}

shell_seam_t default_shell_seam()
{
	return shell_seam_t{headless_refresh_ui, headless_set_gamma_knob, headless_menu_check, headless_enable_zoom_control,
		headless_fit_view, headless_reset_view, headless_image_redraw, headless_start_waveform,
		headless_load_progress};
}

// constant-initialised: set before any constructor of another file can call it
shell_seam_t shell_seam = {headless_refresh_ui, headless_set_gamma_knob, headless_menu_check, headless_enable_zoom_control,
	headless_fit_view, headless_reset_view, headless_image_redraw, headless_start_waveform,
		headless_load_progress};
