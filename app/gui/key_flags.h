// key_flags.h: the shell's action and state flags, the global `key`.
// `key` is the mailbox between whoever asks for something in the window
// (keyboard map, menus, panel buttons, dialogs) and the frame loop, which acts
// on a request slot and clears it on the same or the next frame. State slots
// hold 0 or 1 for an option. Slots are atomic: several threads set them while
// the main loop polls them.
//
// Only the shell reads `key`. The flags the lower floors read have their own
// records there: `cmd_flags` (app/io/command_flags.h, what the command language
// and the preferences set), `image_flags` (app/graphics/image_flags.h, the
// compositing and the paint queue) and `sound_flags` (app/sound/sound_flags.h,
// the synthesis and playback options).
#pragma once
#include <atomic>

struct key_flags_t {
	// The frame loop
	std::atomic<int> loading_strip;		// state: a sound is being loaded: each image redraw redraws the waveform strip too

	// The control panel's layout (app/gui/control_panel.h)
	std::atomic<int> panel_lossless_shown;	// state: the panel is laid out for lossless mode (the frame loop copies lossless_mode here)
	std::atomic<int> several_layers;	// state: the document has more than one layer; the panel shows the Layer intensity knob

	// The menus' requests, consumed by the frame loop: each command's row in the
	// menu table (app/gui/menus/menu_table.cpp) names its slot and its flags
	std::atomic<int> new_file_open, open_window_open, save_format_open, crop_duration_open;	// state: window on-flags
	std::atomic<int> audio_output_open, limiter_open, about_open;	// state: window on-flags
	std::atomic<int> console_open;		// state: the console window is open (F3, app/gui/dialogs/dialog_console.h)
	std::atomic<int> save_progress_open;	// state: a sound is being saved and its progress window shows (app/gui/dialogs/dialog_save_progress.h)
	std::atomic<int> resume_history_req;	// request: reload "history.mva"
	std::atomic<int> save_archive_req;	// request: save the status archive "archive.mva"
	std::atomic<int> reopen_req;		// request: open again the file in the path buffer
	std::atomic<int> open_file_req;		// request: the path buffer holds a file to open now
	std::atomic<int> undo_req, copy_req, erase_mask_req, defaults_req;
	std::atomic<int> loop_toggle_req, pause_after_loop_toggle_req, live_to_file_req, live_to_file_suspend_req;
	std::atomic<int> unnormalised_toggle_req, stereo_merge_req, suspend_toggle_req, long_block_toggle_req;
	std::atomic<int> constant_tr_toggle_req;
	std::atomic<int> units_changed;		// request: refresh the History checks and store the units
	std::atomic<int> force_fast_toggle_req, force_smooth_toggle_req;
	std::atomic<int> rhythm_overlay_toggle_req, semitone_overlay_toggle_req;
	std::atomic<int> harmonics_toggle_req, magnet_toggle_req;
	std::atomic<int> invert_req, mask_invert_req, hflip_req, vflip_req;
	std::atomic<int> rotate_req;		// request: 2 clockwise, 3 half turn, 4 counter-clockwise
	// the operations, in the Operations menu's order
	std::atomic<int> op_horz_average_req, op_vert_average_req, op_horz_curves_req, op_vert_curves_req;
	std::atomic<int> op_fill_left_req, op_fill_bottom_req, op_normalise_req, op_pixel_sum_req;
	std::atomic<int> op_horz_norm_req, op_vert_norm_req, op_reciprocal_req, op_square_req, op_sqrt_req;
	std::atomic<int> op_white_noise_req, op_pink_noise_req, op_brown_noise_req, op_group_semitone_req;
	std::atomic<int> new_layer_req, duplicate_layer_req, add_separator_req, merge_down_req;
	std::atomic<int> delete_layer_req, merge_all_req, layer_up_req, layer_down_req;
	std::atomic<int> view_layer_toggle_req, view_group_toggle_req, layer_off_toggle_req;
	std::atomic<int> blend_req[14];		// request: the current layer's blend_mode_t 0..13; all cleared together
	std::atomic<int> select_layer_row;	// request: r > 0 selects the layer of Layers row r - 1 (0 selects nothing)
	std::atomic<int> layers_menu_first_row;	// state: index of the first layer row of the Layers menu (menu_init)
	std::atomic<int> rhythm_overlay_on, semitone_overlay_on;	// state: the image's guide overlays are drawn
	std::atomic<int> force_fast_on, force_smooth_on, pause_after_loop_on;	// state: options shown by menu checks

	// The mouse on the panel and the image, the play position and the view
	// (app/gui/panel/panel_mouse.h, app/gui/frame/input_bridge.h, app/gui/frame/action_handlers.h)
	std::atomic<int> ctrl_held;		// state: a Ctrl key is down (fine knob turning, zoom on both axes)
	std::atomic<int> force_held;		// state: "f" held: controls locked in lossless mode respond
	std::atomic<int> pan_held;		// state: the view follows mouse drags (End, the middle button)
	std::atomic<int> zoom_steps;		// request: signed count of zoom steps, each a factor sqrt(2)
	std::atomic<int> waveform_zoom_pending;	// counter: horizontal zooms the waveform thread has not seen
	std::atomic<int> play_toggle_req;	// request: play / pause
	std::atomic<int> go_to_start_req, go_to_end_req;	// request: the play position to the start / end
	std::atomic<int> step_back_held, step_forward_held;	// state: Left / Right arrow held: step every frame
	std::atomic<int> palette_toggle_req;	// request: toggle the display palette of the image

	// The file flow and the synthesis restart (app/gui/dialogs/file_flow.h, app/gui/frame/synthesis_restart.h)
	std::atomic<int> save_before_close_pending;	// state: the user chose to save before the pending open; the open waits
	std::atomic<int> lossless_announced;	// state: lossless mode as last recorded in the history
};

extern key_flags_t key;

// 1: the next frame redraws everything and treats the previous interaction as
// none. The keyboard map (Esc) and the native menu ask for it, the frame loop
// takes it; owned here, read anywhere. Main thread.
extern int mac_redraw;
void mac_redraw_request();
int mac_redraw_take();	// 1 when a full redraw was asked, clearing the request
