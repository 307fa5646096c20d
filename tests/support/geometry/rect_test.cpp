/*
 * Checks rectangles held as two corners, in double and in integer form: containment, size,
 * construction, conversion, intersection, resizing and fitting one box into another. Corners may
 * come in either order, so many cases use reversed ones and look at whether the result is sorted
 * or keeps that order. Integer rectangles include both corner pixels, while double ones measure
 * plain distance. The last test covers the scale and offset pairs that map content or pixels into
 * an area.
 */
#include <gtest/gtest.h>
#include <cmath>
#include <climits>
#include "support/geometry/rect.h"

// Compares corner by corner without sorting, so a rectangle with swapped corners fails. Use
// equal_rect where the order should not matter.
static void expect_rect(rect_t r, double x0, double y0, double x1, double y1, const char *what)
{
	EXPECT_DOUBLE_EQ(r.p0.x, x0) << what;
	EXPECT_DOUBLE_EQ(r.p0.y, y0) << what;
	EXPECT_DOUBLE_EQ(r.p1.x, x1) << what;
	EXPECT_DOUBLE_EQ(r.p1.y, y1) << what;
}

TEST(Rect, PointWithinBoxAnyCornerOrder)
{
	// The same box (0,0)-(4,2) given with its corners in all four orders
	rect_t boxes[] = {
		rect(xy(0, 0), xy(4, 2)), rect(xy(4, 2), xy(0, 0)),
		rect(xy(0, 2), xy(4, 0)), rect(xy(4, 0), xy(0, 2)),
	};
	// The result has three values: 0 outside, 1 strictly inside and 2 on the border. NaN must come
	// out as 0.
	struct { const char *name; xy_t p; int want; } cases[] = {
		{"centre", xy(2, 1), 1},
		{"lower-left corner", xy(0, 0), 2},
		{"upper-right corner", xy(4, 2), 2},
		{"left edge", xy(0, 1), 2},
		{"top edge", xy(3, 2), 2},
		{"just outside right", xy(4.000001, 1), 0},
		{"below", xy(2, -1), 0},
		{"above", xy(2, 3), 0},
		{"left", xy(-1, 1), 0},
		{"NaN x", xy(NAN, 1), 0},
		{"NaN y", xy(1, NAN), 0},
		{"NaN both", xy(NAN, NAN), 0},
		{"infinite", xy(INFINITY, 1), 0},
	};
	for (int i = 0; i < 4; i++)
		for (auto &c : cases)
			EXPECT_EQ(check_point_within_box(c.p, boxes[i]), c.want) << c.name << ", corner order " << i;
}

TEST(Rect, PixelTests)
{
	// A box of one pixel consists entirely of border, so its own pixel gives 2 and not 1.
	recti_t one = recti(xyi(5, 5), xyi(5, 5));
	EXPECT_EQ(check_point_within_box_int(xyi(5, 5), one), 2);
	struct { xyi_t p; int want; } cases[] = {
		{xyi(4, 5), 0}, {xyi(6, 5), 0}, {xyi(5, 4), 0}, {xyi(5, 6), 0},
	};
	for (auto &c : cases)
		EXPECT_EQ(check_point_within_box_int(c.p, one), c.want) << c.p.x << "," << c.p.y;
	recti_t b = recti(xyi(10, 10), xyi(0, 0));
	EXPECT_EQ(check_point_within_box_int(xyi(5, 5), b), 1);
	EXPECT_EQ(check_point_within_box_int(xyi(10, 3), b), 2);
	EXPECT_EQ(check_point_within_box_int(xyi(11, 3), b), 0);

	// Image coordinates run from 0 to dim - 1, so x = 3 is already outside a width of 3.
	EXPECT_EQ(check_pixel_within_image(xyi(0, 0), xyi(3, 2)), 1);
	EXPECT_EQ(check_pixel_within_image(xyi(3, 0), xyi(3, 2)), 0);
	EXPECT_EQ(check_pixel_within_image(xyi(-1, 0), xyi(3, 2)), 0);
	EXPECT_EQ(check_pixel_within_image(xyi(2, 1), xyi(3, 2)), 1);
}

TEST(Rect, DimensionsAndCentres)
{
	EXPECT_TRUE(equal_xyi(get_recti_dim(recti(xyi(0, 0), xyi(0, 0))), xyi(1, 1)));
	// The size is p1 - p0 + 1 without sorting, so corners reversed by one pixel give 4 - 5 + 1 =
	// 0, an empty rectangle.
	EXPECT_TRUE(equal_xyi(get_recti_dim(recti(xyi(5, 5), xyi(4, 4))), xyi(0, 0)));
	// The centre rounds down, also below zero: -1.5 becomes -2 and 1.5 becomes 1.
	EXPECT_TRUE(equal_xyi(get_recti_centre(recti(xyi(-3, 0), xyi(0, 3))), xyi(-2, 1)));
	// Adding the two x values in 32 bits would overflow before the halving.
	EXPECT_TRUE(equal_xyi(get_recti_centre(recti(xyi(INT_MAX - 2, 0), xyi(INT_MAX, 0))), xyi(INT_MAX - 1, 0)));

	rect_t r = rect(xy(3, 4), xy(1, 0));
	EXPECT_TRUE(equal_xy(get_rect_dim(r), xy(2, 4)));
	EXPECT_TRUE(equal_xy(get_rect_centre(r), xy(2, 2)));
	EXPECT_EQ(get_rect_area(r), 8.);
	EXPECT_EQ(rect_min_side(r), 2.);
	EXPECT_EQ(rect_max_side(r), 4.);
	EXPECT_EQ(rect_height_width_ratio(r), 2.);
	// The result reuses the rectangle type: p0 holds the centre and p1 the size.
	expect_rect(get_rect_centred_coord(r), 2, 2, 2, 4, "centred coord");
	// Ratios run from p0 to p1 and not from the lowest corner: 3 + 0.25 * (1 - 3) = 2.5.
	EXPECT_TRUE(equal_xy(pos_in_rect_by_ratio(xy(0.25, 0.5), r), xy(2.5, 2)));
	EXPECT_TRUE(equal_xy(pos_to_rect_ratio(xy(2.5, 2), r), xy(0.25, 0.5)));
	xy_t pos, dim;
	rect_to_pos_dim(r, &pos, &dim, xy(0.5, 0));
	// Here the size keeps its sign, unlike get_rect_dim, and the position is p0 plus the offset
	// times that signed size.
	EXPECT_TRUE(equal_xy(dim, xy(-2, -4)));
	EXPECT_TRUE(equal_xy(pos, xy(2, 4)));
	EXPECT_TRUE(equal_xy(rect_p01(r), xy(3, 0)));
	EXPECT_TRUE(equal_xy(rect_p10(r), xy(1, 4)));
}

TEST(Rect, Constructors)
{
	xy_t pos = xy(1, 2), dim = xy(4, 6);
	EXPECT_TRUE(equal_rect(make_rect_off(pos, dim, xy(0.5, 0.5)), make_rect_centred(pos, dim)));
	// The offset tells which part of the rectangle lies on pos: y starts at 2 - 1 * 6 = -4 and
	// ends at 2.
	expect_rect(make_rect_off(pos, dim, xy(0, 1)), 1, -4, 5, 2, "upper-left anchor");
	// The sign of a dimension is ignored, so a width of -4 still extends 4 to the right.
	expect_rect(make_rect_ulcorner(pos, xy(-4, 6)), 1, -4, 5, 2, "ulcorner");
	expect_rect(make_rect_urcorner(pos, xy(4, -6)), -3, -4, 1, 2, "urcorner");
	recti_t ri = make_recti_off(xyi(10, 10), xyi(4, 2), xyi(1, 0));
	// p1 is p0 plus the size, with no 1 taken off, so get_recti_dim would report 5x3 for this 4x2
	// request.
	EXPECT_TRUE(equal_xyi(ri.p0, xyi(6, 10)) && equal_xyi(ri.p1, xyi(10, 12)));
}

TEST(Rect, ConversionsRoundAndSaturate)
{
	// Halves separate the three conversions: plain truncates, round goes to the even neighbour
	// (2.5 to 2, 3.5 to 4) and fixed point goes away from zero (2.5 to 3). Out-of-range values
	// stop at the int limits and NaN becomes 0.
	struct { const char *name; double v; int trunc, round, fixed; } cases[] = {
		{"2.5", 2.5, 2, 2, 3},
		{"-2.5", -2.5, -2, -2, -3},
		{"-2.7", -2.7, -2, -3, -3},
		{"3.5", 3.5, 3, 4, 4},
		{"huge", 1e30, INT_MAX, INT_MAX, INT_MAX},
		{"-huge", -1e30, INT_MIN, INT_MIN, INT_MIN},
		{"inf", INFINITY, INT_MAX, INT_MAX, INT_MAX},
		{"NaN", NAN, 0, 0, 0},
	};
	for (auto &c : cases) {
		rect_t r = rect(xy(c.v, 0), xy(0, c.v));
		EXPECT_EQ(rect_to_recti(r).p0.x, c.trunc) << c.name;
		EXPECT_EQ(rect_to_recti_round(r).p1.y, c.round) << c.name;
		EXPECT_EQ(rect_to_recti_fixedpoint(r, 1.).p0.x, c.fixed) << c.name;
	}
	// fixed point multiplies first, then saturates
	EXPECT_EQ(rect_to_recti_fixedpoint(rect(xy(1.5, 0), xy(0, 0)), 65536.).p0.x, 98304);
	// 40000 * 65536 = 2621440000 is above INT_MAX.
	EXPECT_EQ(rect_to_recti_fixedpoint(rect(xy(40000, 0), xy(0, 0)), 65536.).p0.x, INT_MAX);
}

TEST(Rect, Intersections)
{
	// The two boxes share the pixel column x = 10, which counts as an intersection one pixel wide.
	recti_t a = recti(xyi(0, 0), xyi(10, 10)), b = recti(xyi(10, 5), xyi(20, 20));
	recti_t i = recti_intersection(a, b);
	EXPECT_TRUE(equal_xyi(i.p0, xyi(10, 5)) && equal_xyi(i.p1, xyi(10, 10)));
	EXPECT_EQ(get_recti_dim(i).x, 1);
	// No overlap is reported as all zeros. This has the same form as the single pixel (0, 0), so
	// check_box_box_intersection_int is the way to tell them apart.
	recti_t none = recti_intersection(a, recti(xyi(11, 0), xyi(20, 20)));
	EXPECT_TRUE(is0_xyi(none.p0) && is0_xyi(none.p1));
	EXPECT_EQ(check_box_box_intersection_int(a, b), 1);

	rect_t ra = rect(xy(2, 2), xy(0, 0)), rb = rect(xy(1, 1), xy(5, 5));
	expect_rect(rect_intersection(ra, rb), 1, 1, 2, 2, "overlap");
	// The double version reports no overlap with NaN corners, which isnan_rect detects.
	rect_t nan_box = rect_intersection(ra, rect(xy(3, 3), xy(4, 4)));
	EXPECT_EQ(isnan_rect(nan_box), 1);
	EXPECT_TRUE(std::isnan(nan_box.p0.x) && std::isnan(nan_box.p1.y));
	EXPECT_EQ(check_box_box_intersection(ra, rect(xy(2, 2), xy(3, 3))), 1);	// touching counts
	// This variant marks no overlap by leaving p0 beyond p1, so its result must not be sorted
	// before that test.
	rect_t bi = rect_boolean_intersection(ra, rect(xy(3, 3), xy(4, 4)));
	EXPECT_GT(bi.p0.x, bi.p1.x);
	EXPECT_EQ(check_box_box_intersection(ra, rect(xy(NAN, 0), xy(1, 1))), 0);
}

TEST(Rect, GrowMoveSort)
{
	rect_t r = rect(xy(4, 2), xy(0, 0));
	expect_rect(sort_rect(r), 0, 0, 4, 2, "sort");
	expect_rect(rect_add_margin(r, xy(1, 0.5)), -1, -0.5, 5, 2.5, "margin");
	expect_rect(rect_add_margin(r, xy(-1, 0)), 1, 0, 3, 2, "negative margin");
	// The total growth is twice the margin, shared out by the offset: of 2 in x, 0.25 goes left
	// and the rest right, while in y all of it goes below.
	expect_rect(rect_add_margin_offset(r, xy(1, 1), xy(0.25, 1)), -0.5, -2, 5.5, 2, "margin offset");
	// Scaling is about the centre (2, 1): half sizes 2 and 1 become 4 and 0.5.
	expect_rect(rect_size_mul(r, xy(2, 0.5)), -2, 0.5, 6, 1.5, "size mul");
	expect_rect(rect_neg_y(r), 0, -2, 4, 0, "neg y");
	// The point at the given offset stays put: x = 2 remains the middle and y = 0 the lower side.
	expect_rect(resize_rect_around_offset(rect(xy(0, 0), xy(4, 2)), xy(8, 4), xy(0.5, 0)), -2, 0, 6, 4, "resize");
	recti_t ri = recti_add_margin(recti(xyi(5, 5), xyi(0, 0)), xyi(1, 2));
	EXPECT_TRUE(equal_xyi(ri.p0, xyi(-1, -2)) && equal_xyi(ri.p1, xyi(6, 7)));
	EXPECT_TRUE(equal_rect(r, rect(xy(0, 2), xy(4, 0))));
	EXPECT_FALSE(equal_rect(r, rect(xy(0, 2), xy(4, 1))));
}

TEST(Rect, KeepBoxInsideArea)
{
	rect_t area = rect(xy(0, 0), xy(10, 10));
	// A box that already fits returns 0 and keeps even its reversed corners.
	rect_t box = rect(xy(5, 5), xy(2, 3));	// inside and unsorted
	EXPECT_EQ(keep_box_inside_area(&box, area), 0);
	expect_rect(box, 5, 5, 2, 3, "untouched");

	// The box sticks out by 2 on the right, so it is moved left by 2 with its size unchanged.
	box = rect(xy(8, 8), xy(12, 9));
	EXPECT_EQ(keep_box_inside_area(&box, area), 1);
	expect_rect(box, 6, 8, 10, 9, "pulled in");

	box = rect(xy(2, -3), xy(4, 17));	// twice as tall: its top goes on the area's top
	EXPECT_EQ(keep_box_inside_area(&box, area), 1);
	expect_rect(box, 2, -10, 4, 10, "too tall");
}

TEST(Rect, FittingAndTransforms)
{
	double scale = -1;
	// Content without width cannot set a scale, so the scale becomes 0 and the offset is the
	// centre of the area.
	xy_t off = fit_into_area(&scale, 0, rect(xy(0, 0), xy(10, 20)), rect(xy(0, 0), xy(0, 5)));
	EXPECT_EQ(scale, 0.);
	EXPECT_TRUE(equal_xy(off, xy(5, 10)));

	off = fit_into_area(&scale, 1, rect(xy(0, 0), xy(20, 10)), rect(xy(-1, -1), xy(1, 1)));
	EXPECT_EQ(scale, 2.5);	// content grown to 4x4, limited by the height
	EXPECT_TRUE(equal_xy(off, xy(10, 5)));

	xy_t s, o;
	// The axes are scaled separately here, so the square is stretched to fill 10x20;
	// fit_unscaled_rect below keeps one scale and centres the remaining height, (20 - 10) / 2 = 5.
	area_to_area_transform(&s, &o, 0, rect(xy(0, 0), xy(10, 20)), rect(xy(0, 0), xy(1, 1)));
	EXPECT_TRUE(equal_xy(s, xy(10, 20)));
	EXPECT_TRUE(equal_xy(o, xy(0, 0)));
	o = fit_unscaled_rect(&scale, rect(xy(0, 0), xy(10, 20)), rect(xy(0, 0), xy(1, 1)));
	EXPECT_EQ(scale, 10.);
	EXPECT_TRUE(equal_xy(o, xy(0, 5)));

	// With aspect 2:1 the box inside is 10x5, limited by the width; the containing one is 20x10,
	// set by the height.
	expect_rect(fit_rect_in_area(xy(2, 1), xy(0.5, 0.5), rect(xy(0, 0), xy(10, 10))), 0, 2.5, 10, 7.5, "fit in");
	expect_rect(fit_rect_containing_area(xy(2, 1), xy(0.5, 0.5), rect(xy(0, 0), xy(10, 10))), -5, 0, 15, 10, "containing");
	// The size is a fraction of the area and the offset places it in the free space: (10 - 5) * 1
	// = 5 in x and 0 in y.
	expect_rect(get_subdiv_area(rect(xy(0, 0), xy(10, 10)), xy(0.5, 0.2), xy(1, 0)), 5, 0, 10, 2, "subdiv");
	xy_t d = make_dim_from_area_and_aspect_ratio(200, xy(2, 1));
	EXPECT_DOUBLE_EQ(d.x, 20);
	EXPECT_DOUBLE_EQ(d.y, 10);

	// Pixel grids over a world box: pixel 0 at the top, the last at the bottom
	rect_t world = rect(xy(-1, -1), xy(1, 1));
	// With the last argument 1 the outer pixels lie on the border of the box, so the step is 2 /
	// (5 - 1) = 0.5 and pixel 0 maps to (-1, 1).
	rect_range_and_dim_to_scale_offset(world, xyi(5, 3), &s, &o, 1);
	EXPECT_TRUE(equal_xy(s, xy(0.5, -1)));
	EXPECT_TRUE(equal_xy(o, xy(-1, 1)));
	// With 0 the pixels divide the box into cells and map to their centres: the step is 2 / 4 =
	// 0.5 and the first centre is -1 + 0.25 = -0.75.
	rect_range_and_dim_to_scale_offset(world, xyi(4, 2), &s, &o, 0);
	EXPECT_TRUE(equal_xy(s, xy(0.5, -1)));
	EXPECT_TRUE(equal_xy(o, xy(-0.75, 0.5)));
	xy_t si, oi;
	// The inverse needs the same box, size and mode as the forward call; pixel (3, 1) goes to
	// (0.75, -0.5) and must come back.
	rect_range_and_dim_to_scale_offset_inv(world, xyi(4, 2), &si, &oi, 0);
	xy_t w = mad_xy(xy(3, 1), s, o);	// pixel (3,1) to world and back
	xy_t p = mad_xy(w, si, oi);
	EXPECT_DOUBLE_EQ(p.x, 3);
	EXPECT_DOUBLE_EQ(p.y, 1);
}
