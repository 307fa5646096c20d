// rect.cpp: see the header.
#include "support/geometry/rect.h"

#include <cmath>
#include <cstdint>

// Boxes are built, converted, measured, moved, tested and fitted here by small functions that keep
// no state and build on one another. Many reduce a box to its centre and absolute dimensions,
// change those, and rebuild it with make_rect_centred. Others place things by a fraction off,
// where 0 means the p0 side and 1 the p1 side. Operations that depend on the corner order call
// sort_rect or sort_recti first, and the floating-point sort lets NaN through so that "no box"
// survives.
rect_t rect(xy_t p0, xy_t p1) { return rect_t{p0, p1}; }
recti_t recti(xyi_t p0, xyi_t p1) { return recti_t{p0, p1}; }
rectq_t rectq(xyq_t p0, xyq_t p1) { return rectq_t{p0, p1}; }
triangle_t triangle(xy_t a, xy_t b, xy_t c) { return triangle_t{a, b, c}; }

rect_t make_rect_centred(xy_t centre, xy_t dim)
{
	xy_t h = mul_xy(dim, set_xy(0.5));
	return rect(sub_xy(centre, h), add_xy(centre, h));
}

// The share off of dim goes below pos and the rest above, so p1 - p0 is dim whatever the anchor.
// With pos (10,10), dim (4,2) and off (0.5,1) the box is (8,8) to (12,10).
rect_t make_rect_off(xy_t pos, xy_t dim, xy_t off)
{
	rect_t r;
	r.p0 = sub_xy(pos, mul_xy(off, dim));
	r.p1 = add_xy(pos, mul_xy(sub_xy(set_xy(1.), off), dim));
	return r;
}

recti_t make_recti_off(xyi_t pos, xyi_t dim, xyi_t off)
{
	recti_t r;
	r.p0 = sub_xyi(pos, mul_xyi(off, dim));
	r.p1 = add_xyi(pos, mul_xyi(sub_xyi(set_xyi(1), off), dim));
	return r;
}

// The absolute values keep the result sorted even when dim is negative.
rect_t make_rect_ulcorner(xy_t pos, xy_t dim)
{
	return rect(xy(pos.x, pos.y - fabs(dim.y)), xy(pos.x + fabs(dim.x), pos.y));
}

rect_t make_rect_urcorner(xy_t pos, xy_t dim)
{
	return rect(sub_xy(pos, abs_xy(dim)), pos);
}

int32 double_to_i32_sat(double x)
{
	// NaN must be caught first: it fails both range tests below and would reach the cast, which is
	// undefined for it.
	if (std::isnan(x))
		return 0;
	// Both limits are exact as doubles, so whatever passes the two tests fits an int32 after
	// truncation.
	if (x >= 2147483647.)
		return INT32_MAX;
	if (x <= -2147483648.)
		return INT32_MIN;
	return (int32) x;
}

static xyi_t xy_to_xyi_sat(xy_t v)
{
	return xyi(double_to_i32_sat(v.x), double_to_i32_sat(v.y));
}

recti_t rect_to_recti(rect_t r)
{
	return recti(xy_to_xyi_sat(r.p0), xy_to_xyi_sat(r.p1));
}

// nearbyint follows the current rounding mode; in the default one 2.5 gives 2 and 3.5 gives 4. The
// later truncation then sees whole numbers only.
recti_t rect_to_recti_round(rect_t r)
{
	return recti(xy_to_xyi_sat(func1_xy(r.p0, nearbyint)), xy_to_xyi_sat(func1_xy(r.p1, nearbyint)));
}

double roundaway(double x)
{
	// After truncation 2.5 becomes 3, -2.5 becomes -3 and 2.4 becomes 2.
	return x >= 0. ? x + 0.5 : x - 0.5;
}

recti_t rect_to_recti_fixedpoint(rect_t r, double mul)
{
	xy_t m = set_xy(mul);
	return recti(xy_to_xyi_sat(func1_xy(mul_xy(r.p0, m), roundaway)), xy_to_xyi_sat(func1_xy(mul_xy(r.p1, m), roundaway)));
}

rect_t recti_to_rect(recti_t r)
{
	return rect(xyi_to_xy(r.p0), xyi_to_xy(r.p1));
}

xy_t rect_p01(rect_t r) { return xy(r.p0.x, r.p1.y); }
xy_t rect_p10(rect_t r) { return xy(r.p1.x, r.p0.y); }
xyi_t recti_p01(recti_t r) { return xyi(r.p0.x, r.p1.y); }
xyi_t recti_p10(recti_t r) { return xyi(r.p1.x, r.p0.y); }

// The two coordinates left alone are those of the opposite corner, p10, which therefore stays in
// place.
void rect_set_p01(rect_t *r, xy_t p)
{
	r->p0.x = p.x;
	r->p1.y = p.y;
}

void rect_set_p10(rect_t *r, xy_t p)
{
	r->p1.x = p.x;
	r->p0.y = p.y;
}

xy_t get_rect_centre(rect_t r)
{
	return mul_xy(add_xy(r.p0, r.p1), set_xy(0.5));
}

xyi_t get_recti_centre(recti_t r)
{
	// in 64 bits so that boxes near the int32 limits do not overflow
	return xyi((int32) (((int64) r.p0.x + r.p1.x) >> 1), (int32) (((int64) r.p0.y + r.p1.y) >> 1));
}

xy_t get_rect_dim(rect_t r)
{
	return abs_xy(sub_xy(r.p1, r.p0));
}

// Both end pixels count, hence the 1: columns 3 to 7 are 5 wide.
xyi_t get_recti_dim(recti_t r)
{
	return add_xyi(sub_xyi(r.p1, r.p0), set_xyi(1));	// wraps like plain int arithmetic, without overflow
}

double get_rect_area(rect_t r)
{
	return mul_x_by_y_xy(get_rect_dim(r));
}

double rect_min_side(rect_t r)
{
	xy_t d = get_rect_dim(r);
	return d.x < d.y ? d.x : d.y;
}

double rect_max_side(rect_t r)
{
	xy_t d = get_rect_dim(r);
	return d.x > d.y ? d.x : d.y;
}

double rect_height_width_ratio(rect_t r)
{
	return div_y_by_x_xy(get_rect_dim(r));
}

// The result only borrows the type; sorting it or testing points against it would mix a position
// with a size.
rect_t get_rect_centred_coord(rect_t r)
{
	return rect(get_rect_centre(r), get_rect_dim(r));
}

recti_t get_recti_centred_coord(recti_t r)
{
	return recti(get_recti_centre(r), get_recti_dim(r));
}

// Unlike get_rect_dim this keeps the sign, so make_rect_off with the same off rebuilds the box,
// corner order included, up to rounding. Both pointers are written unconditionally.
xy_t rect_to_pos_dim(rect_t r, xy_t *pos, xy_t *dim, xy_t off)
{
	*dim = sub_xy(r.p1, r.p0);
	*pos = add_xy(r.p0, mul_xy(off, *dim));
	return *pos;
}

xy_t pos_in_rect_by_ratio(xy_t ratio, rect_t r)
{
	return add_xy(r.p0, mul_xy(ratio, sub_xy(r.p1, r.p0)));
}

// Measured from p0 towards p1 without sorting. A box with no extent on an axis makes the divisor 0
// there.
xy_t pos_to_rect_ratio(xy_t pos, rect_t r)
{
	return div_xy(sub_xy(pos, r.p0), sub_xy(r.p1, r.p0));
}

// Per-axis minimum and maximum that keep NaN, so that "no box" stays no box
// through sorting instead of taking the other corner's coordinate
static inline double min_d(double a, double b) { return a < b ? a : (b <= a ? b : NAN); }
// With NaN and 3 both comparisons fail and NaN is returned, where fmax would give 3.
static inline double max_d(double a, double b) { return a > b ? a : (b >= a ? b : NAN); }

rect_t sort_rect(rect_t r)
{
	// Each axis is sorted on its own, so a result corner may mix both inputs: (5,1), (2,4) becomes
	// (2,1), (5,4).
	return rect(xy(min_d(r.p0.x, r.p1.x), min_d(r.p0.y, r.p1.y)), xy(max_d(r.p0.x, r.p1.x), max_d(r.p0.y, r.p1.y)));
}

recti_t sort_recti(recti_t r)
{
	return recti(min_xyi(r.p0, r.p1), max_xyi(r.p0, r.p1));
}

rect_t mul_rect(rect_t r, xy_t m)
{
	return rect(mul_xy(r.p0, m), mul_xy(r.p1, m));
}

recti_t rshift_recti(recti_t r, int sh)
{
	return recti(rshift_xyi(r.p0, sh), rshift_xyi(r.p1, sh));
}

rect_t rect_move(rect_t r, xy_t d)
{
	return rect(add_xy(r.p0, d), add_xy(r.p1, d));
}

rect_t add_rect_xy(rect_t r, xy_t d)
{
	return rect_move(r, d);
}

rect_t rect_neg_y(rect_t r)
{
	r = sort_rect(r);
	// Negation reverses the order in y, so the old maximum supplies the new minimum: 1 to 4
	// becomes -4 to -1.
	return rect(xy(r.p0.x, -r.p1.y), xy(r.p1.x, -r.p0.y));
}

rect_t rect_size_mul(rect_t r, xy_t mul)
{
	return make_rect_centred(get_rect_centre(r), mul_xy(get_rect_dim(r), mul));
}

rect_t rect_add_margin(rect_t r, xy_t margin)
{
	// On a reversed box the margin would pull the corners together instead of pushing them apart.
	r = sort_rect(r);
	return rect(sub_xy(r.p0, margin), add_xy(r.p1, margin));
}

recti_t recti_add_margin(recti_t r, xyi_t margin)
{
	r = sort_recti(r);
	return recti(sub_xyi(r.p0, margin), add_xyi(r.p1, margin));
}

rect_t rect_add_margin_offset(rect_t r, xy_t margin, xy_t off)
{
	r = sort_rect(r);
	// The total growth on an axis; with off = 0.5 each side gets one margin, as in
	// rect_add_margin.
	xy_t m2 = mul_xy(margin, set_xy(2.));
	return rect(sub_xy(r.p0, mul_xy(off, m2)), add_xy(r.p1, mul_xy(sub_xy(set_xy(1.), off), m2)));
}

rect_t resize_rect_around_offset(rect_t r, xy_t dim, xy_t off)
{
	// q is the fixed point. For x from 0 to 10, a new width of 4 and off 1, q is 10 and the box
	// becomes 6 to 10.
	xy_t q = pos_in_rect_by_ratio(off, r);
	return rect(sub_xy(q, mul_xy(off, dim)), add_xy(q, mul_xy(sub_xy(set_xy(1.), off), dim)));
}

int isnan_rect(rect_t r)
{
	return isnan_xy(r.p0) || isnan_xy(r.p1);
}

int is0_rect(rect_t r)
{
	return is0_xy(r.p0) && is0_xy(r.p1);
}

int equal_rect(rect_t a, rect_t b)
{
	a = sort_rect(a);
	b = sort_rect(b);
	return equal_xy(a.p0, b.p0) && equal_xy(a.p1, b.p1);
}

int check_point_within_box(xy_t p, rect_t box)
{
	if (isnan_xy(p) || isnan_rect(box))	// every comparison below is false for NaN, which would read as inside
		return 0;
	rect_t b = sort_rect(box);
	if (p.y > b.p1.y || p.x > b.p1.x || p.x < b.p0.x || p.y < b.p0.y)
		return 0;
	// Points outside are already gone, so matching an edge coordinate means lying on that edge and
	// not on its extension. In a box of no width or height every contained point gives 2.
	if (p.x == b.p1.x || p.x == b.p0.x || p.y == b.p0.y || p.y == b.p1.y)
		return 2;
	return 1;
}

int check_point_within_box_int(xyi_t p, recti_t box)
{
	recti_t b = sort_recti(box);
	if (p.x < b.p0.x || p.x > b.p1.x || p.y < b.p0.y || p.y > b.p1.y)
		return 0;
	if (p.x == b.p0.x || p.x == b.p1.x || p.y == b.p0.y || p.y == b.p1.y)
		return 2;
	return 1;
}

int check_pixel_within_image(xyi_t p, xyi_t dim)
{
	return p.x >= 0 && p.y >= 0 && p.x < dim.x && p.y < dim.y;
}

int check_box_box_intersection(rect_t a, rect_t b)
{
	a = sort_rect(a);
	b = sort_rect(b);
	// Two ranges meet when each ends no earlier than the other starts. NaN fails the comparisons,
	// so "no box" meets nothing.
	return a.p1.x >= b.p0.x && b.p1.x >= a.p0.x && a.p1.y >= b.p0.y && b.p1.y >= a.p0.y;
}

int check_box_box_intersection_int(recti_t a, recti_t b)
{
	a = sort_recti(a);
	b = sort_recti(b);
	return a.p1.x >= b.p0.x && b.p1.x >= a.p0.x && a.p1.y >= b.p0.y && b.p1.y >= a.p0.y;
}

rect_t rect_boolean_intersection(rect_t a, rect_t b)
{
	a = sort_rect(a);
	b = sort_rect(b);
	return rect(xy(max_d(a.p0.x, b.p0.x), max_d(a.p0.y, b.p0.y)), xy(min_d(a.p1.x, b.p1.x), min_d(a.p1.y, b.p1.y)));
}

recti_t recti_boolean_intersection(recti_t a, recti_t b)
{
	a = sort_recti(a);
	b = sort_recti(b);
	return recti(max_xyi(a.p0, b.p0), min_xyi(a.p1, b.p1));
}

rect_t rect_intersection(rect_t a, rect_t b)
{
	// Without this test a disjoint pair would give a reversed box, which a later sort would turn
	// into an ordinary one covering the gap.
	if (check_box_box_intersection(a, b) == 0)
		return rect(set_xy(NAN), set_xy(NAN));
	return rect_boolean_intersection(a, b);
}

recti_t recti_intersection(recti_t a, recti_t b)
{
	if (check_box_box_intersection_int(a, b) == 0)
		return recti(xyi(0, 0), xyi(0, 0));
	return recti_boolean_intersection(a, b);
}

int keep_box_inside_area(rect_t *box, rect_t area)
{
	xy_t c = get_rect_centre(*box), B = get_rect_dim(*box);
	xy_t m = get_rect_centre(area);
	// Half the spare room, which is how far the box centre may sit from the area's centre on
	// either side.
	xy_t l = mul_xy(sub_xy(get_rect_dim(area), B), set_xy(0.5));
	// min(max(m - l, c), m + l): a box larger than the area (l < 0) gets m + l,
	// its upper edge on the area's upper edge
	xy_t cn;
	// For an area from 0 to 10 and a box from 8 to 14, c = 11, m = 5 and l = 2, so the centre
	// becomes 7 and the box 4 to 10.
	cn.x = min_d(max_d(m.x - l.x, c.x), m.x + l.x);
	cn.y = min_d(max_d(m.y - l.y, c.y), m.y + l.y);
	// An unmoved box is not rewritten and keeps its corner order.
	if (equal_xy(cn, c))
		return 0;
	*box = make_rect_centred(cn, B);
	return 1;
}

xy_t fit_into_area(double *scale, double margin, rect_t area, rect_t content)
{
	xy_t ad = get_rect_dim(area), ac = get_rect_centre(area);
	rect_t g = rect_add_margin(content, set_xy(margin));
	xy_t cd = get_rect_dim(g), cc = get_rect_centre(g);
	// Content without extent on an axis gets scale 0 instead of a division by zero; as the smaller
	// scale wins, the offset is then the area's centre.
	double sx = cd.x == 0. ? 0. : ad.x / cd.x;
	double sy = cd.y == 0. ? 0. : ad.y / cd.y;
	double s = min_d(sx, sy);
	if (scale)
		*scale = s;
	// Puts the content's centre on the area's centre. For a 100 by 100 area at the origin and
	// content (0,0) to (10,20) without margin, s = 5 and the offset is (25, 0).
	return sub_xy(ac, mul_xy(set_xy(s), cc));
}

xy_t area_to_area_transform(xy_t *scale, xy_t *offset, int equal_scales, rect_t a, rect_t b)
{
	xy_t da = get_rect_dim(a), db = get_rect_dim(b);
	xy_t s = xy(db.x == 0. ? 0. : da.x / db.x, db.y == 0. ? 0. : da.y / db.y);
	// The smaller scale keeps all of b within a on both axes.
	if (equal_scales)
		s = set_xy(min_d(s.x, s.y));
	*scale = s;
	*offset = sub_xy(get_rect_centre(a), mul_xy(s, get_rect_centre(b)));
	return *offset;
}

xy_t fit_unscaled_rect(double *scale, rect_t a, rect_t b)
{
	xy_t s, offset;
	area_to_area_transform(&s, &offset, 1, a, b);
	if (scale)
		*scale = s.x;
	return offset;
}

static rect_t fit_rect_by_scale(xy_t dim, xy_t off, rect_t area, int containing)
{
	xy_t ad = get_rect_dim(area);
	double sx = ad.x / dim.x, sy = ad.y / dim.y;
	// For dim (2,1) and a 10 by 10 area the scales are 5 and 10: 5 gives a 10 by 5 box inside, 10
	// gives a 20 by 10 box covering it.
	double s = containing ? max_d(sx, sy) : min_d(sx, sy);
	xy_t t = mul_xy(dim, set_xy(s));
	// off shares out the spare room. When covering, that room is negative and the box starts
	// before the area's edge.
	xy_t p0 = add_xy(sort_rect(area).p0, mul_xy(off, sub_xy(ad, t)));
	return rect(p0, add_xy(p0, t));
}

rect_t fit_rect_in_area(xy_t dim, xy_t off, rect_t area)
{
	return fit_rect_by_scale(dim, off, area, 0);
}

rect_t fit_rect_containing_area(xy_t dim, xy_t off, rect_t area)
{
	return fit_rect_by_scale(dim, off, area, 1);
}

rect_t get_subdiv_area(rect_t area, xy_t frac, xy_t off)
{
	xy_t ad = get_rect_dim(area);
	xy_t t = mul_xy(frac, ad);
	// With frac 0.25 and off 1 the part starts at 0.75 of the area and ends at its upper edge.
	xy_t p0 = add_xy(sort_rect(area).p0, mul_xy(off, sub_xy(ad, t)));
	return rect(p0, add_xy(p0, t));
}

xy_t make_dim_from_area_and_aspect_ratio(double area, xy_t ratio)
{
	// Solves w * h = area with w / h = ratio.x / ratio.y: area 200 and ratio (2,1) give h = 10 and
	// w = 20.
	double h = sqrt(area * ratio.y / ratio.x);
	return xy(area / h, h);
}

void rect_range_and_dim_to_scale_offset(rect_t r, xyi_t dim, xy_t *scale, xy_t *offset, int centres)
{
	// Between the outer centres lie dim - 1 steps, so this form needs at least 2 pixels on each
	// axis.
	if (centres) {
		scale->x = (r.p1.x - r.p0.x) / (dim.x - 1.);
		scale->y = -(r.p1.y - r.p0.y) / (dim.y - 1.);
		*offset = xy(r.p0.x, r.p1.y);
	} else {
		// Here a pixel is a full cell and its centre lies half a step in: x from 0 to 10 over 5
		// pixels gives scale 2 and offset 1, so pixel 4 maps to 9. With centres it would be 2.5
		// and 0, and pixel 4 maps to 10.
		scale->x = (r.p1.x - r.p0.x) / dim.x;
		scale->y = -(r.p1.y - r.p0.y) / dim.y;
		*offset = xy(r.p0.x + scale->x * 0.5, r.p1.y + scale->y * 0.5);
	}
}

void rect_range_and_dim_to_scale_offset_inv(rect_t r, xyi_t dim, xy_t *scale, xy_t *offset, int centres)
{
	rect_range_and_dim_to_scale_offset(r, dim, scale, offset, centres);
	inverse_scale_offset(scale, offset);
}

// The offset must be computed first because it needs the old scale: scale 2 and offset 1 become
// 0.5 and -0.5. A scale of 0 has no inverse.
void inverse_scale_offset(xy_t *scale, xy_t *offset)
{
	*offset = neg_xy(div_xy(*offset, *scale));
	*scale = inv_xy(*scale);
}
