// key_flags.h: the action and state flags of the global `key`.
// `key` is the mailbox between whoever asks for something (keyboard map, menus,
// panel buttons, dialogs, the command language, possibly from the import thread)
// and the frame loop, which acts on a request slot and clears it on the same or
// the next frame. State slots hold 0 or 1 for an option.
// Slots are atomic: several threads set them while the main loop polls them.
//
// This record starts with the slots the command language sets; the frame loop
// adds its own slots here.
#pragma once
#include <atomic>

struct key_flags_t {
	std::atomic<int> quit;			// request: end the program
	std::atomic<int> live_toggle_req;	// request: toggle live synthesis
	std::atomic<int> live_on;		// state: live synthesis is on
	std::atomic<int> long_block_on;		// state: Long Block Duration
	std::atomic<int> loop_on;		// state: Loop Playback
	std::atomic<int> left_channel_only;	// state: analyse the left channel only
	std::atomic<int> right_channel_only;	// state: analyse the right channel only
	std::atomic<int> panel_refresh_req;	// request: rebuild the panel and redraw
	std::atomic<int> archive_loading;	// state: an archive or the history is being replayed
	std::atomic<int> loading_layers;	// state: layers are being read in; compositing waits
	std::atomic<int> view_group_only;	// state: show only the current layer's group

	// The painting tools (app/graphics/painting.h, tools.h) and the frame loop
	std::atomic<int> stroke_active;		// state: a spray stroke is being painted (set by the frame loop)
	std::atomic<int> paint_queue_busy;	// state: the paint queue holds or paints dabs (set by the queue's producer, cleared by its consumer)
	std::atomic<int> paint_queue_stop;	// request: drop the pending dabs at once (file flow; the queue clears it)
	std::atomic<int> stroke_finish_req;	// request: do the end-of-stroke work (the queue, drained after the release)
	std::atomic<int> change_level_pending;	// request: make change_level_value this frame's refresh of the image
	std::atomic<int> change_level_value;
	std::atomic<int> redraw_req;		// request: redraw the window
	std::atomic<int> shift_held;		// state: a Shift key is down
	std::atomic<int> time_unit, freq_pos_unit, freq_dim_unit;	// unit_code_t of times, frequency positions and frequency sizes in recorded lines
	std::atomic<int> suspend_on;		// state: Suspend Processing (synthesis workers wait)
	std::atomic<int> view_layer_only;	// state: show only the current layer; cleared when a file is opened
	std::atomic<int> constant_tr_on;	// state: Constant Time Resolution Analysis
	std::atomic<int> native_open_req;	// request: show the file dialog to open a file (a sound gave nothing)

	// The control panel's layout (app/gui/control_panel.h)
	std::atomic<int> panel_lossless_shown;	// state: the panel is laid out for lossless mode (the frame loop copies lossless_mode here)
	std::atomic<int> several_layers;	// state: the document has more than one layer; the panel shows the Layer intensity knob

	// Options restored from the preferences at start-up (app/io/config.h)
	std::atomic<int> linear_knob_toggle_req;	// request: toggle Linear Knob Control
	std::atomic<int> linear_knob_on;	// state: knobs follow vertical mouse motion instead of circling
	std::atomic<int> history_menu_on;	// state: the History menu gets its title
	std::atomic<int> relative_selection;	// state: layer selection is recorded relative to the current layer
};

extern key_flags_t key;
