// command_flags.h: the requests and states that the command language, the
// archive loader and the preferences set, as the global `cmd_flags`. A line
// read by the command reader (possibly on the import thread) or a setting of
// config.txt leaves its effect here; the shell acts on the request slots and
// clears them on the same or the next frame, and reads the state slots. Slots
// are atomic: several threads set them while the frame loop polls them.
//
//	cmd_flags.quit = 1;			// the "Quit" line; the frame loop ends
//	int u = cmd_flags.time_unit;		// the unit recorded lines give times in
#pragma once
#include <atomic>

struct command_flags_t {
	std::atomic<int> quit;			// request: end the program
	std::atomic<int> live_toggle_req;	// request: toggle live synthesis
	std::atomic<int> synthesis_line_run;	// request: a "Synthesis" line set the mode, and is its record in the history: the frame that acts on it records no mode line of its own
	std::atomic<int> left_channel_only;	// state: analyse the left channel only
	std::atomic<int> right_channel_only;	// state: analyse the right channel only
	std::atomic<int> panel_refresh_req;	// request: rebuild the panel and redraw
	std::atomic<int> archive_loading;	// state: an archive or the history is being replayed
	std::atomic<int> view_layer_only;	// state: show only the current layer; cleared when a file is opened
	std::atomic<int> constant_tr_on;	// state: Constant Time Resolution Analysis
	std::atomic<int> native_open_req;	// request: show the file dialog to open a file (a sound gave nothing)
	std::atomic<int> time_unit, freq_pos_unit, freq_dim_unit;	// unit_code_t of times, frequency positions and frequency sizes in recorded lines

	// Options restored from the preferences at start-up (app/io/config.h)
	std::atomic<int> linear_knob_toggle_req;	// request: toggle Linear Knob Control
	std::atomic<int> linear_knob_on;	// state: knobs follow vertical mouse motion instead of circling
	std::atomic<int> history_menu_on;	// state: the History menu gets its title
	std::atomic<int> relative_selection;	// state: layer selection is recorded relative to the current layer
};

extern command_flags_t cmd_flags;
