// blit_rotated.h: the picture dispatchers that GUI and application code call
// to put a raster on screen scaled, optionally rotated, or fitted into a box.
// A blit places source pixel (i, j) (centres at integers) at screen position
// pos + (i, j) * scale per axis: scale is screen pixels per picture pixel and
// pos the screen position of the centre of picture pixel (0, 0).
//
//	rect_t world = blit_in_rect_rotated(&picture, 1, 4, to_screen_coord_rect(zc, box), 0., xy(0, 0));
//
// In direct mode (fb->use_drawq 0) the CPU blits of graphics/blit.h draw: a
// 16-bit frame takes the picture's sq, f or l plane through blit_scale_lrgb, a
// float frame takes its f plane through blit_scale_float. Direct mode draws no
// rotation: a non-zero angle draws nothing. In the queue modes blit_scale_dq
// and blit_scale_rotated_dq (graphics/drawqueue.h) put the picture into the
// device data table and write a flat-top or antialiased-nearest entry, plain
// or rotated, which the OpenCL kernel and the CPU renderer both draw. Nothing
// is drawn while fb->discard is set. interp (3 antialiased nearest when
// magnifying, anything else flat-top) is read by the queue only; the CPU
// blits always filter with the flat-top filter.
#pragma once
#include "support/general/xyz.h"
#include "support/geometry/rect.h"
#include "support/graphics/raster.h"

void blit_scale(raster_t *r, int interp, xy_t scale, xy_t pos);
// angle in radians about rot_centre (screen pixels); exactly 0 is blit_scale
void blit_scale_rotated(raster_t *r, int interp, xy_t scale, xy_t pos, double angle, xy_t rot_centre);
// Draws r into area (screen pixels, p0 the bottom-left corner, p1 the
// top-right one, as to_screen_coord_rect gives a world box), fitted with its
// aspect kept when keep_aspect is set and placed at the fraction off of the
// free space. Returns the rectangle covered, in world coordinates of the
// thread's view, also when nothing was drawn.
rect_t blit_in_rect_off_rotated(raster_t *r, int keep_aspect, int interp, rect_t area, xy_t off, double angle, xy_t rot_centre);
// The same centred, off = (0.5, 0.5)
rect_t blit_in_rect_rotated(raster_t *r, int keep_aspect, int interp, rect_t area, double angle, xy_t rot_centre);
