// drag.h: drag states, draggable handles and the resizing rectangle.
// A drag state is a box handle that follows the pointer while the left
// button is held, keeping the point where it was grabbed under the pointer,
// optionally along one axis only. Windows drag their title bar and grip with
// it, text boxes their scroll-bar thumbs, the layout editor its resizing
// rectangle (nine of them). Zeroed or made by make_drag_state. Main thread.
#pragma once
#include "support/general/xyz.h"

struct ctrl_drag_state_t
{
	xy_t pos;		// centre in world units
	xy_t dim;		// width and height in world units
	xy_t move;		// movement in this frame
	xy_t freedom;		// per-axis factor: (1, 1) free, (1, 0) horizontal only
	xy_t grab;		// grab point as a fraction of the box, (0.5, 0.5) when not dragged
	int drag_on;		// a drag is under way
	int drag_end;		// the drag ended in this frame
};

struct ctrl_resize_rect_t
{
	int init;		// set up once
	int moving;		// a handle was dragged in this frame
	int was_moving;		// ... in the previous frame
	ctrl_drag_state_t centre;	// the whole box
	ctrl_drag_state_t corner[4];	// (x0,y0) (x1,y0) (x0,y1) (x1,y1)
	ctrl_drag_state_t side[4];	// (cx,y0) (x1,cy) (cx,y1) (x0,cy)
};
