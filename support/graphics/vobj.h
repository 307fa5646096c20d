// vobj.h: vector objects, lists of straight segments in their own coordinate
// space (y up), drawn as antialiased thin lines (points for segments of zero
// length) at a position, scale and angle on the screen. Every glyph of the
// vector font is one.
//
//	vobj_t *o = alloc_vobj(2);
//	o->seg[0] = seg_make_xy(xy(0., 0.), xy(0., 6.), 1.);
//	o->seg[1] = seg_make_xy(xy(0., 6.), xy(3., 6.), 1.);
//	draw_vobj_fullarg(o, colour, pos, scale, angle, radius);
//	free_vobj(o);
//
// A vobj and its segment array are allocated (zero-filled) and freed together.
// An outline can be written with VOBJ_JOIN in place of a coordinate that equals
// the neighbouring segment's end; join_vobj resolves it and applies the
// object's scale and offset.
#pragma once
#include "support/general/xyz.h"
#include "support/geometry/rect.h"
#include "support/graphics/raster.h"

#define VOBJ_JOIN (-9.87654321e34)	// "the same as the neighbouring end"

struct seg_t
{
	xyz_t p1, p2;		// end points
	xyz_t tp1, tp2;		// transformed end points (x, y), written by rot_vobj
	double intensity;	// 1.0 for everything the system builds
};

struct vobj_t
{
	int count;		// segments
	double scale;		// applied by join_vobj, 1.0 when built
	xy_t offset;		// subtracted by join_vobj before scaling, (0, 0) when built
	seg_t *seg;		// count segments, owned
};

// Construction and ownership
vobj_t *alloc_vobj(int count);	// count zeroed segments, scale 1, offset (0, 0); NULL on failure
vobj_t *make_vobj(int count, double scale, xy_t offset);
void free_vobj(vobj_t *o);	// NULL does nothing
vobj_t *duplicate_vobj(vobj_t *o);	// deep copy; NULL gives NULL
// a's segments then b's, scale 1 and offset (0, 0); NULL when either is NULL; free_inputs frees both
vobj_t *cat_vobj(vobj_t *a, vobj_t *b, int free_inputs);
seg_t seg_make_xy(xy_t p1, xy_t p2, double intensity);		// z 0; only p1, p2 and intensity set
seg_t seg_make_xyz(xyz_t p1, xyz_t p2, double intensity);

// Geometry
vobj_t *scale_vobj(vobj_t *o, xyz_t s);	// every end times s component-wise; returns o
// Both ends times scale (z too), then rotated counter-clockwise by angle radians;
// s itself when scale is exactly 1 and angle exactly 0
seg_t rot_seg(seg_t s, double scale, double angle);
void rot_vobj(vobj_t *o, xy_t offset, double scale, double angle);	// fills tp1, tp2 of every segment
// Box of the untransformed ends; an empty object gives p0 = +FLT_MAX, p1 = -FLT_MAX
rect_t vobj_bounding_rect(vobj_t *o);
void join_vobj(vobj_t *o);	// resolves VOBJ_JOIN (and NaN) ends, closes the outline, applies scale and offset
// n - 1 segments through the points (z 0, intensity 1); free_points frees the array. n >= 1
vobj_t *map_to_vobj(xy_t *points, int n, int free_points);
// The count + 1 points of a chain made by map_to_vobj: every start, then the last end.
// A malloc'd array, NULL for NULL or an empty object; free_vobj_after frees o.
xy_t *vobj_to_map(vobj_t *o, int free_vobj_after);

// Drawing: an object point (x, y) lands at (pos.x + x', pos.y - y') with (x', y')
// the point after rot_seg; radius is the line blur radius in pixels
void draw_vobj_fullarg(vobj_t *o, lrgb_t colour, xy_t pos, double scale, double angle, double radius);
// The same through the draw queue (draw_line_thin_dq, draw_point_dq), the
// segment intensity weighing the colour; for the ring's consumer
void draw_vobj_fullarg_dq(vobj_t *o, xy_t pos, double scale, double angle, double radius, frgb_t colour);
