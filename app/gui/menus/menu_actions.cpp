// menu_actions.cpp: see menu_actions.h
#include "app/gui/menus/menu_actions.h"
#include "app/gui/menus/menu_table.h"
#include "app/gui/menus/menu_native.h"
#include "app/gui/key_flags.h"
#include "app/io/command_flags.h"
#include "app/graphics/tools.h"
#include <atomic>

// The request slots of the sixteen operations from Horizontal Average to Fill
// with Brown Noise, in menu order, 10 codes apart from MENU_OP_FIRST
static std::atomic<int> *operation_slot(int code)
{
	std::atomic<int> *slots[] = {
		&key.op_horz_average_req, &key.op_vert_average_req, &key.op_horz_curves_req, &key.op_vert_curves_req,
		&key.op_fill_left_req, &key.op_fill_bottom_req, &key.op_normalise_req, &key.op_pixel_sum_req,
		&key.op_horz_norm_req, &key.op_vert_norm_req, &key.op_reciprocal_req, &key.op_square_req,
		&key.op_sqrt_req, &key.op_white_noise_req, &key.op_pink_noise_req, &key.op_brown_noise_req,
	};
	if (code < MENU_OP_FIRST || code > MENU_OP_LAST || (code - MENU_OP_FIRST) % 10)
		return NULL;
	return slots[(code - MENU_OP_FIRST) / 10];
}

// The slot a plain request code sets to 1, NULL for the other codes
static std::atomic<int> *request_slot(int code)
{
	switch (code)
	{
		case MENU_RESUME: return &key.resume_history_req;
		case MENU_SAVE_ARCHIVE: return &key.save_archive_req;
		case MENU_QUIT: return &cmd_flags.quit;
		case MENU_UNDO: return &key.undo_req;
		case MENU_COPY: return &key.copy_req;
		case MENU_ERASE_MASK: return &key.erase_mask_req;
		case MENU_DEFAULTS: return &key.defaults_req;
		case MENU_LOOP: return &key.loop_toggle_req;
		case MENU_PAUSE_AFTER_LOOP: return &key.pause_after_loop_toggle_req;
		case MENU_LIVE: return &cmd_flags.live_toggle_req;
		case MENU_LIVE_TO_FILE: return &key.live_to_file_req;
		case MENU_LIVE_TO_FILE_SUSPEND: return &key.live_to_file_suspend_req;
		case MENU_UNNORMALISED: return &key.unnormalised_toggle_req;
		case MENU_STEREO_MERGE: return &key.stereo_merge_req;
		case MENU_SUSPEND: return &key.suspend_toggle_req;
		case MENU_LONG_BLOCK: return &key.long_block_toggle_req;
		case MENU_CONSTANT_TR: return &key.constant_tr_toggle_req;
		case MENU_LINEAR_KNOB: return &cmd_flags.linear_knob_toggle_req;
		case MENU_FORCE_FAST: return &key.force_fast_toggle_req;
		case MENU_FORCE_SMOOTH: return &key.force_smooth_toggle_req;
		case MENU_RHYTHM_OVERLAY: return &key.rhythm_overlay_toggle_req;
		case MENU_SEMITONE_OVERLAY: return &key.semitone_overlay_toggle_req;
		case MENU_HARMONICS: return &key.harmonics_toggle_req;
		case MENU_MAGNET: return &key.magnet_toggle_req;
		case MENU_INVERT: return &key.invert_req;
		case MENU_MASK_INVERT: return &key.mask_invert_req;
		case MENU_HFLIP: return &key.hflip_req;
		case MENU_VFLIP: return &key.vflip_req;
		case MENU_GROUP_SEMITONE: return &key.op_group_semitone_req;
		case MENU_NEW_LAYER: return &key.new_layer_req;
		case MENU_DUPLICATE_LAYER: return &key.duplicate_layer_req;
		case MENU_ADD_SEPARATOR: return &key.add_separator_req;
		case MENU_MERGE_DOWN: return &key.merge_down_req;
		case MENU_DELETE_LAYER: return &key.delete_layer_req;
		case MENU_MERGE_ALL: return &key.merge_all_req;
		case MENU_LAYER_UP: return &key.layer_up_req;
		case MENU_LAYER_DOWN: return &key.layer_down_req;
		case MENU_VIEW_LAYER: return &key.view_layer_toggle_req;
		case MENU_VIEW_GROUP: return &key.view_group_toggle_req;
		case MENU_LAYER_OFF: return &key.layer_off_toggle_req;
		// the windows, through their on-flags
		case MENU_NEW: return &key.new_file_open;
		case MENU_OPEN: return &key.open_window_open;
		case MENU_SAVE: return &key.save_format_open;
		case MENU_CROP_DURATION: return &key.crop_duration_open;
		case MENU_AUDIO_OUTPUT: return &key.audio_output_open;
		case MENU_LIMITER: return &key.limiter_open;
		case MENU_ABOUT: return &key.about_open;
		default: return operation_slot(code);
	}
}

// The tool an entry selects, -1 for the other codes
static int tool_of(int code)
{
	switch (code)
	{
		case MENU_TOOL_CURSOR: return TOOL_CURSOR;
		case MENU_TOOL_DARK: return TOOL_DARK_SPRAY;
		case MENU_TOOL_WHITE: return TOOL_WHITE_PAINT_SPRAY;
		case MENU_TOOL_BRIGHTEN: return TOOL_BRIGHTEN_SPRAY;
		case MENU_TOOL_ERASE: return TOOL_SMART_ERASE;
		case MENU_TOOL_RECT: return TOOL_RECTANGLE;
		case MENU_TOOL_MOVE: return TOOL_MOVE;
		case MENU_CENTRE_POINT: return TOOL_CENTRAL_POINT;
		default: return -1;
	}
}

// The History units: the unit_code_t of each entry
static int set_unit(int code)
{
	switch (code)
	{
		case MENU_TIME_PX: cmd_flags.time_unit = 1; break;
		case MENU_TIME_PERCENT: cmd_flags.time_unit = 2; break;
		case MENU_TIME_SEC: cmd_flags.time_unit = 3; break;
		case MENU_FPOS_PX: cmd_flags.freq_pos_unit = 1; break;
		case MENU_FPOS_PERCENT: cmd_flags.freq_pos_unit = 2; break;
		case MENU_FPOS_HZ: cmd_flags.freq_pos_unit = 4; break;
		case MENU_FPOS_NOTE: cmd_flags.freq_pos_unit = 6; break;
		case MENU_FDIM_PX: cmd_flags.freq_dim_unit = 1; break;
		case MENU_FDIM_PERCENT: cmd_flags.freq_dim_unit = 2; break;
		case MENU_FDIM_ST: cmd_flags.freq_dim_unit = 5; break;
		case MENU_RELATIVE_SELECTION: cmd_flags.relative_selection = !cmd_flags.relative_selection; break;
		default: return 0;
	}
	// even an unchanged unit refreshes the checks and the stored preferences
	key.units_changed = 1;
	return 1;
}

void menu_do_action(int code)
{
	if (code >= MENU_NO_LAYER)
	{
		key.select_layer_row = code - MENU_NO_LAYER;
		return;
	}
	if (std::atomic<int> *slot = request_slot(code))
	{
		*slot = 1;
		return;
	}
	if (code == MENU_RELOAD)
	{
		key.reopen_req = 1;
		key.open_file_req = 1;
		return;
	}
	int tool = tool_of(code);
	if (tool >= 0)
	{
		tool_select(tool);
		return;
	}
	if (set_unit(code))
		return;
	if (code >= MENU_ROTATE_CW && code <= MENU_ROTATE_CCW && (code - MENU_ROTATE_CW) % 10 == 0)
	{
		key.rotate_req = 2 + (code - MENU_ROTATE_CW) / 10;
		return;
	}
	if (code >= MENU_BLEND_FIRST && code < MENU_BLEND_FIRST + 140 && (code - MENU_BLEND_FIRST) % 10 == 0)
	{
		key.blend_req[(code - MENU_BLEND_FIRST) / 10] = 1;
		return;
	}
	switch (code)
	{
		case MENU_MANUAL: open_manual(); break;
		case MENU_UPDATES: check_updates(); break;
		case MENU_APPDATA: open_appdata(); break;
		default: break;	// Close, Paste and codes no entry carries
	}
}
