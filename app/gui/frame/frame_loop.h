// frame_loop.h: the editor's main loop, one iteration per frame on the main
// thread, and the frame state it keeps from one frame to the next.
// Each frame drains what SDL has queued, reacts to a resize, acts on the
// requests of `key` (app/gui/key_flags.h), draws what changed and presents it.
// Between frames the loop sleeps in SDL's event queue (main_loop_wait): one
// frame period while anything moves or a worker's result is awaited
// (frame_wait_ms), else up to FRAME_IDLE_WAIT_MS, so a window where nothing
// happens costs next to nothing; an event or main_loop_wake() from a worker
// ends the wait at once. It ends at the end of the frame in which
// cmd_flags.quit is set (panel button 13, the window's close button).
//
//	frame_state_t f;
//	frame_state_init(&f, argc);
//	img.redraw_flag = &f.flip_needed;
//	frame_loop_run(&f, &snd);	// returns once cmd_flags.quit is set
//
// The steps of one frame are kept apart so that each can be followed (and
// tested) by itself: frame_input, frame_resize, frame_work, then drawing
// and presentation (app/gui/frame/frame_drawing.h).
#pragma once
#include "support/gui/mouse.h"

struct sound_state_t;
union SDL_Event;

struct frame_state_t {
	int screen_dirty;	// the whole window is redrawn this frame; cleared when presented
	int flip_needed;	// something was drawn into sfb0: present this frame (the image's redraw_flag points here; under its flip_mutex)
	int present_again;	// main thread only: present this frame anyway (window uncovered, a dialog drew, the window settling)
	int dialogs_drew;	// a window function drew into the toolkit's frame buffer this frame
	int buttons_were_down;	// a mouse button was down in the previous frame
	int first_frame;	// 1 on the first frame and after Alt+Enter: handled as a resize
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
};

inline constexpr double WINDOW_SETTLE_SECONDS = 1.5;
inline constexpr int FRAME_PERIOD_MS = 16;	// the frame rate while anything moves, about 60 Hz
inline constexpr int FRAME_IDLE_WAIT_MS = 500;	// the longest sleep: what no wake covers shows this late at most
inline constexpr double FRAME_LINGER_SECONDS = 0.25;	// after an event or a presented frame, as a drag or a chain of redraws goes on

void frame_state_init(frame_state_t *f, int argc);

// Runs frames until cmd_flags.quit is set; the frame in which it is set is finished,
// drawn and presented
void frame_loop_run(frame_state_t *f, sound_state_t *s);
// One frame, without waiting after it; returns cmd_flags.quit
int frame_step(frame_state_t *f, sound_state_t *s);
// How long the loop may sleep after a frame that began at start (get_time_hr)
// when it is now: what is left of FRAME_PERIOD_MS while anything animates or is
// awaited (the window settling, an event or a present within
// FRAME_LINGER_SECONDS, playback, a button or arrow key held, a text edit's
// caret, a refresh, a load, synthesis, painting or a noise bank under way),
// else FRAME_IDLE_WAIT_MS. s may be NULL.
int frame_wait_ms(const frame_state_t *f, const sound_state_t *s, double start, double now);
// 1 while something of the above animates or is awaited
int frame_busy(const frame_state_t *f, const sound_state_t *s, double now);
// The frame between its input and its drawing: the panel and the mouse, the
// requests, the dialogs, the file flow and the synthesis restart. frame_step
// runs it after frame_input; a test sets the pointer (mouse_ax, mouse_ay) and
// f->mouse_b itself and runs it for a frame without a display.
void frame_work(frame_state_t *f, sound_state_t *s);
// The end of frame_work: the latest failure of something the user asked for
// (app/io/user_notice.h) replaces the status line's help or readout, until a
// button or key is pressed in a later frame or for USER_NOTICE_SECONDS
void frame_status_notice();

// Alt+Enter, the mouse and keyboard states and the event queue: a close
// request finishes a live recording and sets cmd_flags.quit. Returns 1 when the
// window's size changed (or on the first frame). Every event queued is taken,
// but the mouse buttons' go to f->button_edges, and each frame sees the oldest
// of them where it happened (mouse_edge_frame, support/gui/mouse.h): a quick
// click, or several, between two slow frames, is a press and a release in
// frames of their own, each seen by the controls. No key press acts while a
// load of s is pending (its progress window holds the keyboard); s may be NULL.
int frame_input(frame_state_t *f, const sound_state_t *s);
// An SDL event filter that is not installed (the loop reads the quit event
// itself): a quit event completes a live recording and ends the process with
// status 0; every other event gives 1 (keep it)
int eventFilter(SDL_Event *event);
// After a resize: SCRN_W, SCRN_H from the frame buffer (the screen buffers
// grown with it), the panel laid out again, the whole window redrawn, and the
// window's size and maximised state stored in the preferences.
void frame_resize(frame_state_t *f, sound_state_t *s);
