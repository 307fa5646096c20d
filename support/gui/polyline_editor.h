// polyline_editor.h: a control for drawing and editing a polyline in the
// stroke language of the vector font's glyphs. A click in the control's box
// adds a point, joined to the previous one unless Shift is held; each point is
// a draggable handle; a Ctrl press on a point deletes it. The polyline is kept
// in its own units, placed in the world at p * scale + offset, and can be
// written out as the point and line statements of a glyph text.
//
//	static polyline_t pl;	// zeroed: empty
//	ctrl_polyline(&pl, offset, scale, rect(xy(0., 0.), xy(6., 9.)));
//	char *text = sprint_polyline(&pl);	// caller frees
//	free_polyline(&pl);
//
// Main thread.
#pragma once
#include "support/general/xyz.h"
#include "support/geometry/rect.h"
#include "support/gui/drag.h"

struct polyline_t
{
	xy_t *point;	// in polyline units
	int (*line)[2];	// segments as pairs of point indexes, in order
	ctrl_drag_state_t *drag;	// one handle per point, in world units
	int point_count, point_as;	// point and drag always have point_as allocated
	int line_count, line_as;
};

xy_t offset_scale(xy_t p, xy_t offset, double scale);	// p * scale + offset
xy_t offset_scale_inv(xy_t p, xy_t offset, double scale);	// (p - offset) / scale
rect_t offset_scale_rect(rect_t r, xy_t offset, double scale);

int ctrl_polyline(polyline_t *pl, xy_t offset, double scale, rect_t box);	// runs and draws it in box (polyline units); 0
char *sprint_polyline(polyline_t *pl);	// a new string, NULL for an empty polyline
void round_polyline_pv(polyline_t *pl, xy_t offset, double scale);	// points to twelfths, handles remade
void free_polyline(polyline_t *pl);	// frees the arrays and zeroes the record
