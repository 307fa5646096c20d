// ctrl_id.h: which control owns the mouse, and what the buttons did to it.
// Controls are functions called once per frame in drawing order; nothing
// registers them beforehand and they may overlap. Each one calls
// check_ctrl_id once per frame: the last control found under the pointer in
// one frame becomes the choice of the next, and only the choice reacts.
// While the left button is down the choice is kept, so a pressed control
// keeps the mouse when the pointer leaves it and still gets the release.
// Controls of the same shape are told apart by their order in the frame.
//
//	if (check_ctrl_id(0, xy(0, 0), 0., box, mouse))	// a box control, the choice
//		proc_mouse_ctrl_button(mouse.lmb, mouse.clicks, &state, inside_now, inside_at_press);
//	ctrl_button_state_t *lr = proc_mouse_circ_ctrl_lrmb(0, centre, radius, mouse);	// a circle
//
// The record lives in the mouse state (mouse.ctrl_id, made by init_mouse);
// mouse_pre_event_proc prepares it at the start of every frame. Main thread.
#pragma once
#include "support/general/xyz.h"
#include "support/geometry/rect.h"

struct mouse_t;

// The identity of one control, in world units
struct ctrl_ident_t
{
	int type;		// 0 a box control, 1 a circle control
	int occurrence;		// tells apart controls of identical shape within one frame
	rect_t box;		// type 0, corners in any order
	xy_t centre;		// type 1
	double radius;
};

struct ctrl_id_t
{
	ctrl_ident_t current;	// the choice: the only control that may react in this frame
	ctrl_ident_t candidate;	// the last control found under the pointer so far; the next frame's choice
	ctrl_ident_t incoming;	// the control being registered; its occurrence runs through the frame
	int current_seen;	// a control of the choice's shape was registered without being counted
	int found;		// a control recognised itself as the choice in this frame
};

// What one mouse button did to one control in this frame, each 0 or 1
struct ctrl_button_state_t
{
	int hovered;		// pointer over it, and the button up or pressed over it
	int held;		// down, over it, pressed over it
	int pressed;		// went down over it in this frame
	int released;		// came up over it after a press over it: the click
	int double_clicked;	// released, with a click count of 2
	int pressed_inside;	// down after a press over it, wherever the pointer is now
	int out_of_screen;	// the control lies outside the visible area
	int too_small;		// less than 3 pixels across on screen
};

// Start of frame: the candidate becomes the choice unless the left button is
// down, then candidate, incoming and both flags are cleared
void ctrl_id_frame_start(ctrl_id_t *id, int lmb);
// Registers a control (type 0 with its box, type 1 with centre and radius);
// 1 when it is the choice. 0 for every control when the mouse has no record.
int check_ctrl_id(int type, xy_t centre, double radius, rect_t box, const mouse_t &mouse);
int equal_ctrl_id(ctrl_ident_t a, ctrl_ident_t b);	// 1 when both name the same control
// Fills *state (zeroed first) from one button's four-valued state
void proc_mouse_ctrl_button(int button, int clicks, ctrl_button_state_t *state, int inside_now, int inside_at_press);
// The left and right records of a circle control, in one static pair that
// every call overwrites; force makes it the choice with pointer and press inside
ctrl_button_state_t *proc_mouse_circ_ctrl_lrmb(int force, xy_t centre, double radius, const mouse_t &mouse);
// The left record of the circle at *pos, which moves with the pointer while held
ctrl_button_state_t proc_mouse_circular_ctrl(xy_t *pos, double radius, int force, const mouse_t &mouse);
// For the box control as the choice: pointer position and button states; 1
// unless both buttons are up. 0 and zeroed outputs otherwise.
int proc_mouse_xy_ctrl(xy_t *pos, int *lmb, int *rmb, rect_t box, const mouse_t &mouse);
