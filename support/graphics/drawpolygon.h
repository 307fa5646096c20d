// drawpolygon.h: filled convex polygons and triangles, circles, points, rounded
// rectangles, arcs and box and dashed outlines.
// A polygon's pixel weight is the gaussian mass of the polygon around the
// pixel: the signed sum, over its edges, of the right triangles that each edge
// makes with the pixel centre (calc_subtriangle_pixel_weight). Corners go
// clockwise on screen (y down); the other turning sense draws nothing.
// Discs and rings are drawn straight into the frame buffer's 16-bit plane
// with the same gaussian-blurred edges as lines: a disc's edge is
// erfr((R - d)/b), a ring is exp(-((R - d)/b)^2), a thin line bent round.
// Outlines and arcs are sequences of thin lines through the dispatcher
// draw_line_thin (graphics/drawing_dispatch.h), so they follow the frame buffer's mode.
//
//	draw_circle(0, colour, blend_add, xy(50, 50), 10., 1., 1.);	// graphics/drawing_dispatch.h: a disc
//	draw_rect(box, drawing_thickness, colour, cur_blend, 1.);
//
//	xy_t p[3] = {xy(10, 10), xy(50, 10), xy(10, 50)};	// clockwise on screen
//	draw_polygon(p, 3, colour, 1., 1.);	// graphics/drawing_dispatch.h
//
// Coordinates are window pixels, y down.
#pragma once
#include "support/general/xyz.h"
#include "support/geometry/rect.h"
#include "support/graphics/raster.h"
#include "support/graphics/blending.h"

// mode 0 a filled disc with a soft edge of blur_radius, mode 1 a ring of that
// width centred on circle_radius; into fb's plane l through bf
void draw_circle_lrgb(int mode, lrgb_t colour, blend_func_t bf, xy_t centre, double circle_radius, double blur_radius, double intensity);

// A round gaussian spot exp(-(dx/r)^2) x exp(-(dy/r)^2) at p; the vector
// font draws single-point strokes with it (through draw_point, graphics/drawing_dispatch.h)
void draw_point_lrgb(lrgb_t colour, blend_func_t bf, xy_t p, double radius, double intensity);
void draw_point_frgb(blend_func_fl_t bf, xy_t p, double radius, frgb_t colour, double intensity);
// A one-dimensional gaussian exp(-((x - i)/r)^2) along the pixel row row
// (a whole row number); nothing for a row outside the frame
void draw_point_on_row(lrgb_t colour, blend_func_t bf, double x, double row, double radius, double intensity);

// Signed distance in 16.16 from (px, py) to the box x0..x1, y0..y1 minus
// corner; the whole inside of the box reads -corner
int get_dist_to_roundrect(int x0, int y0, int x1, int y1, int corner, int px, int py);
// Rounded rectangles with an edge of erfr(-d/radius), straight into fb's
// plane l (no focus blur, no draw queue); the frame fills between two of them
void draw_roundrect(lrgb_t colour, blend_func_t bf, rect_t box, double corner, double radius, double intensity);
void draw_roundrect_frame(rect_t outer, rect_t inner, double outer_corner, double inner_corner, double radius, double intensity, lrgb_t colour, blend_func_t bf);

// Four lines: (p0.x, p0.y) -> (p0.x, p1.y) -> (p1.x, p1.y) -> (p1.x, p0.y) -> back
void draw_rect(rect_t box, double radius, lrgb_t colour, blend_func_t bf, double intensity);
// Outline with 45-degree corners cut by chamfer times the smaller side
void draw_rect_chamfer(rect_t box, double radius, lrgb_t colour, blend_func_t bf, double intensity, double chamfer);
// Elliptic arc from start to end in turns, 0 straight above the centre on
// screen, growing clockwise; at least 2 segments
void draw_circle_arc(lrgb_t colour, blend_func_t bf, xy_t centre, xy_t radii, double start, double end, double radius, double intensity);
// Dashes of dash_ratio x period every period along p1 -> p2, the first one
// starting phase x period from p1 (a negative phase shortens it)
void draw_line_dashed(lrgb_t colour, blend_func_t bf, xy_t p1, xy_t p2, double period, double dash_ratio, double phase, double radius, double intensity);
void draw_circle_with_lines(lrgb_t colour, blend_func_t bf, xy_t centre, double circle_radius, double radius, double intensity);
// A glow over the whole frame: a radial profile (gaussian about ring_radius
// x scale, or with erf_mode a band erf_width wide) times a gaussian of the
// angle from angle; each pixel is mixed towards colour by the product (kept
// to 0 .. 1) and made opaque
void draw_polar_glow(lrgb_t colour, int log_mode, int erf_mode, xy_t centre, double intensity, double scale, double ring_radius, double width, double angular_mul, double angle, double erf_width, double offset);
// Every pixel set to far_colour mixed towards near_colour by a 2D gaussian
// around centre (scale pixels wide, shifted by offset), then through bf at full weight
void draw_gaussian_gradient(lrgb_t far_colour, lrgb_t near_colour, blend_func_t bf, xy_t centre, double scale, xy_t offset);
// The pixel box of the corners grown by mx, my, clamped to the frame; 0
// (out unchanged) when it misses the frame
int get_bounding_box_for_polygon(xy_t *p, int count, recti_t *out, double mx, double my);

// Polygon weights, in radius units relative to the pixel centre, single precision
float erf_fastf(float x);		// erf within 2e-4, saturating beyond 4.45
float fast_atan2pi_unitrange(float m);	// atan(m) / (2 pi) for m in [-1, 1]
xy_t fast_normalise(xy_t v);		// v / |v| through the reciprocal square root estimate
// Gaussian mass exp(-(u^2 + v^2)) / pi of the right triangle (0, 0), (x, 0), (x, x s)
float erf_right_triangle_acute_integral(float x, float s);
// Signed mass of the right triangle (0, 0), (x, 0), (x, y)
float calc_right_triangle_pixel_weight(float x, float y);
// The signed mass of the triangle (origin, p0, p1): negative for p0 -> p1
// going clockwise round the origin on screen
float calc_subtriangle_pixel_weight(xy_t p0, xy_t p1);
// Sum of the edge weights of the closed outline around the origin, from the
// last corner to the first: -1 deep inside a clockwise polygon, 0 outside
float calc_polygon_pixel_weight(const xy_t *p, int count);

// A convex polygon of count corners (clockwise on screen) added into fb's
// plane l with an edge of erfr(d / radius); alpha is left alone
void draw_polygon_lrgb(xy_t *p, int count, lrgb_t colour, double radius, double intensity);
// The same with the corners in world coordinates (y up, through zc); at most
// 16 corners, more are refused
void draw_polygon_wc(xy_t *p, int count, lrgb_t colour, double radius, double intensity);
void draw_triangle(triangle_t t, lrgb_t colour, double radius, double intensity);
void draw_triangle_wc(triangle_t t, lrgb_t colour, double radius, double intensity);
