// intersection.h: lines, segments and circles against each other and against boxes.
// A line or segment is given by two points. line_rect_clip moves a segment's
// ends onto a box along the segment; it does not reject segments that miss the
// box (their ends end up on its border), so callers test overlap first when that
// matters. Box-box and point-in-box tests are in rect.h.
#pragma once
#include "support/general/xyz.h"
#include "support/geometry/rect.h"

// Lines and segments
xy_t line_line_intersection(xy_t a1, xy_t a2, xy_t b1, xy_t b2);	// crossing of the infinite lines; inf or NaN when parallel
double pos_on_line(xy_t a1, xy_t a2, xy_t p);	// parameter of p's projection: 0 at a1, 1 at a2
xy_t point_on_line_closest_to_origin(xy_t a1, xy_t a2);
double point_line_distance(xy_t a1, xy_t a2, xy_t p);	// to the infinite line
double point_line_distance2(xy_t a1, xy_t a2, xy_t p);	// its square
// 1 when the segments cross (exclusive: end points do not count); *u gets the
// crossing's parameter on a. Degenerate or parallel segments give 0.
int check_line_collision(xy_t a1, xy_t a2, xy_t b1, xy_t b2, double *u, int exclusive);

// Circles
int check_point_within_circle(xy_t p, xy_t c, double r);
double angular_radius_of_circle(xy_t c, double r, xy_t p);	// asin(r / distance), pi from inside
int check_box_circle_intersection(xy_t c, double r, rect_t box);	// disc and box overlap or touch
int check_box_wholly_inside_circle(xy_t c, double r, rect_t box);	// farthest corner strictly within r

// Clipping
void line_rect_clip(xy_t *l1, xy_t *l2, rect_t box);	// box sorted (p0 the minimum corner)
void border_clip(xy_t *l1, xy_t *l2, xy_t dim, double margin);	// box (-margin, -margin) to dim + margin
int plane_line_clip_far_z(xyz_t *p1, xyz_t *p2, double z);	// keeps z >= plane; 0 when nothing is left
