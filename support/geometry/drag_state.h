// drag_state.h: ctrl_drag_state_t, the record of a box handle that follows the
// pointer while the left button is held, keeping the point where it was
// grabbed under the pointer, optionally along one axis only. The GUI's drag
// handles run it (gui/drag.h); a text edit keeps two, its scroll-bar thumbs
// (vector_type/textedit_record.h). Zeroed or made by make_drag_state.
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
