// rect.h: boxes and triangles, and every operation on boxes the program uses.
// A rect_t is two corners p0, p1 of xy_t in any order: whatever depends on which
// corner is smaller sorts them first, and whatever builds a box from sorted data
// returns it sorted (p0 the minima, p1 the maxima). A box with a NaN coordinate
// means "no box" (isnan_rect). World y points up: the upper edge has the larger y.
// A recti_t covers pixels p0 to p1 inclusive, so its width is p1.x - p0.x + 1;
// the all-zero recti_t is the no-overlap result of recti_intersection.
// Everything is a pure function of values, except those writing through a pointer.
// Conversions to integers saturate: out-of-range coordinates give INT32_MIN or
// INT32_MAX and NaN gives 0, never an undefined conversion.
#pragma once
#include "support/general/xyz.h"
#include "support/math/xyq.h"

struct rect_t { xy_t p0, p1; };
struct recti_t { xyi_t p0, p1; };
struct rectq_t { xyq_t p0, p1; };
struct triangle_t { xy_t a, b, c; };

// Constructors and conversions
rect_t rect(xy_t p0, xy_t p1);
recti_t recti(xyi_t p0, xyi_t p1);
rectq_t rectq(xyq_t p0, xyq_t p1);
triangle_t triangle(xy_t a, xy_t b, xy_t c);
rect_t make_rect_centred(xy_t centre, xy_t dim);
rect_t make_rect_off(xy_t pos, xy_t dim, xy_t off);	// off: anchor as a fraction of dim, (0,0) lower-left, (0,1) upper-left
recti_t make_recti_off(xyi_t pos, xyi_t dim, xyi_t off);
rect_t make_rect_ulcorner(xy_t pos, xy_t dim);	// sorted box whose upper-left corner is pos
rect_t make_rect_urcorner(xy_t pos, xy_t dim);	// sorted box whose maximum corner is pos
recti_t rect_to_recti(rect_t r);	// truncates toward zero
recti_t rect_to_recti_round(rect_t r);	// rounds to nearest, ties to even
recti_t rect_to_recti_fixedpoint(rect_t r, double mul);	// times mul, rounded half away from zero
double roundaway(double x);	// x + 0.5 or x - 0.5 by the sign of x; the caller truncates
rect_t recti_to_rect(recti_t r);
int32 double_to_i32_sat(double x);	// truncation toward zero, saturating, NaN gives 0

// Corners, dimensions and centres
xy_t rect_p01(rect_t r);	// (p0.x, p1.y)
xy_t rect_p10(rect_t r);	// (p1.x, p0.y)
xyi_t recti_p01(recti_t r);
xyi_t recti_p10(recti_t r);
void rect_set_p01(rect_t *r, xy_t p);	// p0.x = p.x, p1.y = p.y
void rect_set_p10(rect_t *r, xy_t p);	// p1.x = p.x, p0.y = p.y
xy_t get_rect_centre(rect_t r);
xyi_t get_recti_centre(recti_t r);	// rounds toward minus infinity
xy_t get_rect_dim(rect_t r);	// absolute
xyi_t get_recti_dim(recti_t r);	// p1 - p0 + 1, unsorted: 0 or less for a reversed box
double get_rect_area(rect_t r);
double rect_min_side(rect_t r);
double rect_max_side(rect_t r);
double rect_height_width_ratio(rect_t r);
rect_t get_rect_centred_coord(rect_t r);	// record: p0 = centre, p1 = absolute dimensions
recti_t get_recti_centred_coord(recti_t r);	// record: p0 = centre, p1 = dimensions
xy_t rect_to_pos_dim(rect_t r, xy_t *pos, xy_t *dim, xy_t off);	// signed *dim, *pos at fraction off; returns *pos
xy_t pos_in_rect_by_ratio(xy_t ratio, rect_t r);	// p0 + ratio*(p1 - p0)
xy_t pos_to_rect_ratio(xy_t pos, rect_t r);	// inverse of pos_in_rect_by_ratio

// Moving, scaling and growing
rect_t sort_rect(rect_t r);
recti_t sort_recti(recti_t r);
rect_t mul_rect(rect_t r, xy_t m);
recti_t rshift_recti(recti_t r, int sh);	// arithmetic, sh from 0 to 31
rect_t rect_move(rect_t r, xy_t d);
rect_t add_rect_xy(rect_t r, xy_t d);
rect_t rect_neg_y(rect_t r);	// sorted, mirrored about the x axis
rect_t rect_size_mul(rect_t r, xy_t mul);	// sorted, same centre, dimensions times mul
rect_t rect_add_margin(rect_t r, xy_t margin);	// sorted, grown by margin on each side
recti_t recti_add_margin(recti_t r, xyi_t margin);
rect_t rect_add_margin_offset(rect_t r, xy_t margin, xy_t off);	// grown by 2*margin, fraction off of it on the low side
rect_t resize_rect_around_offset(rect_t r, xy_t dim, xy_t off);	// new dimensions, the point at fraction off stays

// Tests
int isnan_rect(rect_t r);
int is0_rect(rect_t r);
int equal_rect(rect_t a, rect_t b);	// compares the sorted corners
int check_point_within_box(xy_t p, rect_t box);	// 0 outside (or NaN), 1 inside, 2 on the border
int check_point_within_box_int(xyi_t p, recti_t box);	// 2 on the first or last column or row
int check_pixel_within_image(xyi_t p, xyi_t dim);
int check_box_box_intersection(rect_t a, rect_t b);	// overlap or touch
int check_box_box_intersection_int(recti_t a, recti_t b);

// Intersections
rect_t rect_intersection(rect_t a, rect_t b);	// sorted; four NaN when disjoint
recti_t recti_intersection(recti_t a, recti_t b);	// all zero when disjoint
rect_t rect_boolean_intersection(rect_t a, rect_t b);	// no test: p0 exceeds p1 on some axis when disjoint
recti_t recti_boolean_intersection(recti_t a, recti_t b);

// Placement and fitting
int keep_box_inside_area(rect_t *box, rect_t area);	// 1 when the box was moved; a box too big keeps its top edge
xy_t fit_into_area(double *scale, double margin, rect_t area, rect_t content);	// content q lands at q*scale + offset
xy_t area_to_area_transform(xy_t *scale, xy_t *offset, int equal_scales, rect_t a, rect_t b);	// b's q maps to q*scale + offset in a
xy_t fit_unscaled_rect(double *scale, rect_t a, rect_t b);
rect_t fit_rect_in_area(xy_t dim, xy_t off, rect_t area);	// largest box of dim's proportions inside area
rect_t fit_rect_containing_area(xy_t dim, xy_t off, rect_t area);	// smallest such box containing area
rect_t get_subdiv_area(rect_t area, xy_t frac, xy_t off);
xy_t make_dim_from_area_and_aspect_ratio(double area, xy_t ratio);
// world = pixel*scale + offset for a raster of dim pixels laid over r (pixel y down);
// centres: the centres of the outer pixels land on the corners, else their outer edges
void rect_range_and_dim_to_scale_offset(rect_t r, xyi_t dim, xy_t *scale, xy_t *offset, int centres);
void rect_range_and_dim_to_scale_offset_inv(rect_t r, xyi_t dim, xy_t *scale, xy_t *offset, int centres);	// world to pixel
void inverse_scale_offset(xy_t *scale, xy_t *offset);	// inverts p = w*scale + offset in place
