// drag.h: drag states, draggable handles and the resizing rectangle.
// A drag state is a box handle that follows the pointer while the left
// button is held, keeping the point where it was grabbed under the pointer,
// optionally along one axis only. Windows drag their title bar and grip with
// it, text boxes their scroll-bar thumbs, the layout editor its resizing
// rectangle (nine of them). Zeroed or made by make_drag_state. Main thread.
#pragma once
#include "support/general/xyz.h"
#include "support/geometry/rect.h"
#include "support/graphics/raster.h"
#include "support/geometry/drag_state.h"

struct ctrl_resize_rect_t
{
	int init;		// set up once
	int moving;		// a handle was dragged in this frame
	int was_moving;		// ... in the previous frame
	ctrl_drag_state_t centre;	// the whole box
	ctrl_drag_state_t corner[4];	// (x0,y0) (x1,y0) (x0,y1) (x1,y1)
	ctrl_drag_state_t side[4];	// (cx,y0) (x1,cy) (cx,y1) (x0,cy)
};

struct ctrl_button_state_t;
struct mouse_t;

// pos and freedom as given, grab (0.5, 0.5), all else zero
ctrl_drag_state_t make_drag_state(xy_t pos, xy_t freedom);
// New size; the grab point stays in place (the centre when not dragged)
void ctrl_drag_set_dim(ctrl_drag_state_t *d, xy_t dim);
// Runs the handle for this frame: 1 in every frame the left button is held after the grab
int ctrl_draggable(ctrl_drag_state_t *d);
// The mouse processing behind ctrl_draggable, for the handle's box. The mouse
// is read through a const reference rather than taken by value: the record
// carries two key tables of 512 ints, 4 KB copied for every handle in every
// frame otherwise
int proc_mouse_draggable_ctrl(ctrl_drag_state_t *d, rect_t box, const mouse_t &mouse);

// A circular handle at *pos, told apart by id among the handles that share
// sel_id (the selection) and hold_id (the handle held, -1 none). -10 when not
// handled in this frame (too small or off screen and not held), 1 in the frame
// it is grabbed, 2 in the frame it is released, -1 on a double click (selection
// and hold cleared), else 0. state (may be NULL) receives its left record.
int ctrl_draggable_circle_invis(xy_t *pos, int *sel_id, int id, int *hold_id, ctrl_button_state_t *state, double radius);
// The same, drawn as a ring, a disc while hovered; 0 when not handled
int ctrl_draggable_circle(xy_t *pos, int *sel_id, int id, int *hold_id, lrgb_t colour, double radius);

// Runs and draws the nine handles of *box and changes it: 0 idle, 1 the first
// held frame of a drag, 3 while it goes on, 2 in the frame after it ends (the
// box is then normalised, smaller coordinates in p0)
int ctrl_resizing_rect(ctrl_resize_rect_t *rr, rect_t *box);
void update_ctrl_resizing_rect_positions(ctrl_resize_rect_t *rr, rect_t box);	// places the handles on the box
