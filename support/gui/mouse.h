// mouse.h: the per-frame mouse, window and keyboard state of the GUI toolkit.
// The GUI never handles events: once per frame the events are folded into the
// global record mouse and every control reads it while it is drawn.
//
//	mouse = init_mouse();	zc = init_zoom(&mouse, drawing_thickness);
//	every frame:
//		mouse_pre_event_proc(&mouse); keyboard_pre_event_proc(&mouse);
//		... events: mouse_button_event(&mouse.lmb, &mouse.lmb_queue, 1) ...
//		mouse_post_event_proc(&mouse, &zc);
//		... controls read mouse ...
//		mouse.show_cursor = 1; mousecursor_logic_and_draw();
//
// Button and window states are four-valued: 2 went down / became true in this
// frame, 1 held / true, -2 came up / became false in this frame, -1 up / false,
// 0 not yet known. A press and a release within one frame are reported over
// two frames (the queue), never cancelled.
// A loop whose frames can be slower than clicks holds the button events back
// in a mouse_edge_queue_t instead and lets each frame see one of them, where
// it happened (mouse_edge_push, mouse_edge_frame below).
// Calls to the windowing system and the clock go through gui/input_seam.h.
#pragma once
#include "support/general/xyz.h"
#include "support/gui/keyboard.h"
#include "support/gui/zoom.h"

struct ctrl_id_t;	// control identity record of the GUI controls

struct mouse_button_queue_t
{
	int pending;		// edge deferred to the next frame: 1 press, -1 release, 0 none
	int focus_click;	// 1 while the current press only gave the window the focus
};

#define MOUSE_POS_INVALID 3.4028234663852886e38	// u_at_press coordinates of a press that doesn't count

struct mouse_t
{
	xy_t a;			// pointer in window pixels, y down, from polling
	xy_t a_button;		// window position of this frame's first button event
	int a_button_set;	// a button event came this frame: a is taken from a_button
	xy_t u;			// pointer in world units
	xy_t d;			// movement of this frame in pixels, y down
	xy_t u_frame;		// u at the end of the post-event processing
	xy_t u_prev;		// u_frame of the previous frame
	int window_focus, in_window, minimised;	// four-valued
	int zoom_mode;		// 1 while the view follows the mouse
	int pan_lock;		// a control drags: movement does not pan in zoom mode
	int show_cursor;	// 1 system cursor, 0 drawn arrow, -1 none
	int warp;		// 1 while the pointer is held at the press position
	int warp_prev;
	int warp_if_move;	// warp as soon as the mouse moves
	int zoom_control_enabled;
	int discard_jump;	// ignore the next large motion (the warp's own jump)
	int mod_ctrl, mod_alt, mod_shift, mod_gui;
	int lmb, mmb, rmb;	// four-valued
	int wheel;		// vertical wheel steps of this frame
	int clicks;		// click count of the last press
	mouse_button_queue_t lmb_queue, mmb_queue, rmb_queue;
	xy_t u_at_press;	// world position of the last left or right press
	ctrl_id_t *ctrl_id;	// owned, made zeroed by init_mouse, never freed (gui/ctrl_id.h)
	int key_state[KEY_STATE_COUNT];
	int key_pending[KEY_STATE_COUNT];
};

extern mouse_t mouse;

// A button event held back for a later frame
struct mouse_edge_t
{
	int button;	// 0 left, 1 middle, 2 right
	int dir;	// 1 press, -1 release
	xy_t pos;	// window pixels where it happened
	int clicks;	// a press's click count, 0 when it reports none
	int hovered;	// a frame has already shown the pointer at pos for it
};

enum { MOUSE_EDGE_QUEUE_SIZE = 128 };

// The button events of any number of frames, oldest first; zeroed is empty
struct mouse_edge_queue_t
{
	mouse_edge_t edge[MOUSE_EDGE_QUEUE_SIZE];	// a ring starting at first
	int first, count;
};

mouse_t init_mouse();
void mouse_pre_event_proc(mouse_t *m);	// start of frame, before any event
void mouse_button_event(int *state, mouse_button_queue_t *q, int dir);	// dir 1 press, -1 release
void flag_update_mouse_button(int *state, mouse_button_queue_t *q);	// ageing of one button
void sdl_update_mouse(mouse_t *m);	// polls position, buttons and in_window
// Reconciles one button with the polled mask; index 0 left, 1 middle, 2 right
void mouse_button_update(int *state, mouse_button_queue_t *q, int held, int index, mouse_t *m);
void mouse_post_event_proc(mouse_t *m, zoom_t *zc);	// after all events of the frame
void mousecursor_logic_and_draw();
void sdl_set_mouse_pos_world(xy_t pos);	// warps the pointer to a world position
void draw_mousecursor(xy_t pos);
// Applies a four-valued edge to a window state: on 1 becomes true, 0 false
void mouse_window_state_event(int *state, int on);

// Keeps a button event for a later frame; 0 when it could not be kept. The
// last slots are kept for releases, so that a button never stays held for
// want of room: a press that finds no room is refused, and its release then
// finds the button up and does nothing.
int mouse_edge_push(mouse_edge_queue_t *q, mouse_edge_t e);
// Between a frame's events and mouse_post_event_proc: the oldest held edge
// happens in this frame, at its position, and leaves the queue; the others
// wait for the frames after, one a frame, so the controls see every press and
// every release in order. A control reacts to a press only when the frame
// before found the pointer over it (gui/ctrl_id.h), so a press where the
// pointer was not shown yet (moved and clicked within one frame) first gets a
// frame of its own with the pointer there and no edge. Not so in the frame
// the window gains the focus, whose click only gives the focus, nor while
// the pointer is held (warp, zoom mode). Nothing when the queue is empty.
void mouse_edge_frame(mouse_edge_queue_t *q, mouse_t *m);
