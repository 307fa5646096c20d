// frame_state.h: the record of one run of the frame loop, which the loop
// (app/gui/frame/frame_loop.h) owns and hands, each frame, to the mouse on the
// panel and the image (app/gui/panel/panel_mouse.h) and the requests'
// handlers (app/gui/frame/action_handlers.h). Made by frame_state_init.
// Main thread only, but for flip_needed (see there).
#pragma once
#include "support/gui/mouse.h"

struct frame_state_t {
	int screen_dirty;	// the whole window is redrawn this frame; cleared when presented
	int flip_needed;	// something was drawn into sfb0: present this frame (the image's redraw_flag points here; under its flip_mutex)
	int present_again;	// main thread only: present this frame anyway (window uncovered, a dialog drew, the window settling)
	int dialogs_drew;	// a window function drew into the toolkit's frame buffer this frame
	int buttons_were_down;	// a mouse button was down in the previous frame
	int first_frame;	// 1 on the first frame and after Alt+Enter: handled as a resize
	int min_w_set;		// the window's least width last given (panel_min_w of the panel's mode then); 0 before the first frame
	int argv_state;		// command-line opening state: starts as the argument count
	double settle_until;	// every frame is presented until then (get_time_hr): the window may still be settling
	mouse_edge_queue_t button_edges;	// button events not yet seen, one a frame (frame_input)

	// The mouse on the panel and the image (app/gui/panel/panel_mouse.h) and the
	// requests' handlers (app/gui/frame/action_handlers.h)
	int mouse_b;		// the pixel GUI's buttons: bit 1 left, bit 2 right (app/gui/frame/input_bridge.h)
	int interaction_mode;	// 0 idle, 1 new press, 2 panel control held, 4 tool on the image, 8 menu open, 9 menu bar row, 10 play position follows; +16 view drag
	int prev_interaction_mode;	// the previous frame's; -1 after a full refresh (mac_redraw)
	int fine_mode, prev_fine_mode;	// right button, or left with Ctrl: knobs turn 100 times finer
	int active_control;	// panel control held (0..33)
	float knob_reference;	// reference angle, or position with Linear Knob Control, of the knob drag
	int tool_start_x, tool_start_y;	// image column and row where a rectangle or move drag began
	int rect_first_block, rect_last_block;	// sound blocks the rectangle touched
	int pan_start_mouse_x, pan_start_mouse_y;	// pointer when the view drag began
	float pan_start_centre_x, pan_start_centre_y;	// view centre then
	int menu_hover, prev_menu_hover, prev_menu_opened;	// in-window menu entry under the pointer, -1 none (-2 at start)
	int prev_layer_count;	// layer count at the end of the previous frame
	int progress_crop_x;	// crop_x the progress strip was drawn for
	long frames_presented;	// frames handed to the window since the start
	double active_until;	// frames come at the frame rate until then (get_time_hr): an event came or a frame was presented
	double input_until;	// the same for the user's own input alone (keys, the pointer moved, its buttons and wheel, a drop), which a load's slower frames give way to
	int motion_seen;	// 1 once a motion event has come: the window system sends one where the pointer is when the window appears under it
	int motion_x, motion_y;	// the pointer in the last motion event, window pixels
	int quit_waits;		// 1 once a quit came while a sound was being saved: the loop ends when it has been written
};
