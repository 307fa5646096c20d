// shell_seam.h: the calls the document makes into the application shell (the
// panel, the menus and the image view), gathered in one table.
// After a command changes the document, the command reader, the file reception
// and the archive loader ask the shell to show the new state: knobs set from the
// sound state, the Layers menu rebuilt, check marks set, the view fitted to the
// image and redrawn. The shell is not part of every build (tests, tools), so
// these calls go through `shell_seam`:
//
//	shell_seam.menu_check("Options", "Loop Playback", 1);	// from the document side
//	shell_seam = default_shell_seam();			// back to the headless defaults
//
// Every entry is always set. The defaults are the headless shell: with no panel,
// no menu bar and no window there is nothing to show, so each one leaves the
// document as it is and returns. The program replaces every entry with the
// shell's own function at start-up (shell_seam_install, app/gui/frame/shell_install.h),
// and tests replace single entries to watch the calls.
// They are called on the thread that runs the command line (the main thread,
// or the import thread while it runs an "Open" or "Import" line), except
// image_redraw, which the paint queue's consumer also calls when a stroke's
// dabs are all painted, and start_waveform, which the live noise bank's
// builder calls once it has published a bank. load_progress is called by the
// archive loader on its thread, between two lines and while a line's sound is
// analysed (app/io/archive.h, replay_progress), at most every
// LOAD_PROGRESS_SECONDS: the shell shows how far the replay is and keeps the
// window answering meanwhile, and it refreshes the panel and the menus, which
// the lines of a replay leave alone.
#pragma once

struct sound_state_t;
struct image_state_t;

inline constexpr double LOAD_PROGRESS_SECONDS = 0.05;	// the time between two load_progress calls of a long replay

struct shell_seam_t
{
	void (*refresh_ui)(sound_state_t *s, int *redraw);	// knobs from s, the gamma knob from the current layer, Layers menu, blend checks
	void (*set_gamma_knob)(float gamma);			// value and angle of the panel's gamma knob
	void (*menu_check)(const char *menu_title, const char *label, int checked);	// a menu entry's check mark
	void (*enable_zoom_control)();				// the "zoom" line: the view's zoom control on
	void (*fit_view)(image_state_t *img);			// a loaded document: view centred on the whole image, sized to the window
	void (*reset_view)(image_state_t *img);			// new dimensions: view sized to the window and the zoom re-centred
	void (*image_redraw)(sound_state_t *s, int fast);	// the displayed image recomposited and redrawn
	void (*start_waveform)(sound_state_t *s);		// the waveform strip redrawn on its thread (after a new noise bank)
	// An archive's replay under way: done of its total lines have run, what names
	// the file being replayed; called every LOAD_PROGRESS_SECONDS or so, then
	// once with done == total when the replay is over
	void (*load_progress)(sound_state_t *s, const char *what, int done, int total);
};

extern shell_seam_t shell_seam;

shell_seam_t default_shell_seam();
