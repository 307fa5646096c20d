/*
 * Routes each primitive to one of three back ends: the ring, the draw queue or direct drawing into
 * the frame buffer. A dispatcher tests the queue modes first, applies the focus blur once in the
 * branch it takes, and passes on the widened radius. The line helpers at the end only move end
 * points and hand their radius on unwidened, so the blur is never applied twice. Queue and ring
 * calls take no blend function, so bf matters only for direct drawing on the 16-bit plane.
 */
#include "support/graphics/drawing_dispatch.h"
#include <cmath>
#include "support/graphics/framebuffer.h"
#include "support/graphics/drawline.h"
#include "support/graphics/drawrect.h"
#include "support/graphics/drawpolygon.h"
#include "support/geometry/intersection.h"
#include "support/graphics/drawqueue.h"
#include "support/graphics/drawqueue/drawqueue_ring.h"

focus_param_t focus_ksg = {0.8, 0.8, 0., 6., 1., 0., 0.};

double drawing_focus_adjust(focus_param_t f, double radius, double *intensity, int square)
{
	// Tested before the division by depth below. focus_ksg starts with depth 0, so by default
	// radius and intensity pass through unchanged.
	if (f.depth == 0.)
		return radius;
	// The blur and the drawing radius combine as the root of the sum of their squares. With
	// focal_depth 0.8, blur_factor 6, depth 0.4 and radius 4, the blur is (2.5 - 1.25) * 6 = 7.5
	// and the result 8.5; intensity is then scaled by 4 / 8.5, about 0.47, or about 0.22 when
	// squared.
	double r = hypot((1. / f.depth - 1. / f.focal_depth) * f.blur_factor, radius);
	if (intensity)
	{
		*intensity *= radius / r;
		// A line widens only across its length, so one factor keeps its light; a spot widens along
		// both axes and needs the factor twice.
		if (square)
			*intensity *= radius / r;
	}
	return r;
}

static frgb_t lrgb_to_frgb_colour(lrgb_t c)
{
	// 32768 is 1.0 in the 16-bit format, so a component of 16384 becomes 0.5. Values above 32768
	// stay above 1, as nothing is clamped here.
	const float k = 1.f / 32768.f;
	return frgb_t{c.r * k, c.g * k, c.b * k, c.a * k};
}

// False in a queue mode and also while drawing is discarded. Since queue_drawing is false under
// discard too, a dispatcher that fails both tests draws nothing.
static int direct_drawing()
{
	return fb->discard == 0 && fb->use_drawq == 0;
}

// In a queue mode the primitive becomes a queue entry, or a ring record that
// the replay thread turns into the same entry
static int queue_drawing()
{
	return fb->discard == 0 && fb->use_drawq != 0;
}

// Asked only once queue_drawing has held, so use_dqnq by itself does not send a primitive to the
// ring.
static int ring_drawing()
{
	return fb->use_dqnq != 0;
}


void draw_line_thin(xy_t p1, xy_t p2, double radius, lrgb_t colour, blend_func_t bf, double intensity)
{
	if (queue_drawing())
	{
		// Adjusted before the choice between ring and queue, so both receive the same radius and
		// intensity.
		radius = drawing_focus_adjust(focus_ksg, radius, &intensity, 0);
		if (ring_drawing())
			draw_line_thin_dqnq(p1, p2, radius, lrgb_to_frgb_colour(colour), intensity);
		else
			draw_line_thin_dq(p1, p2, radius, lrgb_to_frgb_colour(colour), intensity);
		return;
	}
	if (!direct_drawing())
		return;
	radius = drawing_focus_adjust(focus_ksg, radius, &intensity, 0);
	// The float plane has a fixed blend function; the caller's bf is ignored there.
	if (fb->r.use_frgb)
		draw_line_thin_frgb(blend_add_limit_fl, p1, p2, radius, lrgb_to_frgb_colour(colour), intensity);
	else
		draw_line_thin_lrgb(p1, p2, radius, colour, bf, intensity);
}

void draw_point(lrgb_t colour, blend_func_t bf, xy_t p, double radius, double intensity)
{
	if (queue_drawing())
	{
		radius = drawing_focus_adjust(focus_ksg, radius, &intensity, 1);
		if (ring_drawing())
			draw_point_dqnq(p, radius, lrgb_to_frgb_colour(colour), intensity);
		else
			draw_point_dq(p, radius, lrgb_to_frgb_colour(colour), intensity);
		return;
	}
	if (!direct_drawing())
		return;
	radius = drawing_focus_adjust(focus_ksg, radius, &intensity, 1);
	if (fb->r.use_frgb)
		draw_point_frgb(blend_add_limit_fl, p, radius, lrgb_to_frgb_colour(colour), intensity);
	else
		draw_point_lrgb(colour, bf, p, radius, intensity);
}

// Rectangles and circles have no float variant; a float frame has no 16-bit
// plane to draw on, so they draw nothing there
void draw_rect_full(rect_t box, double radius, lrgb_t colour, blend_func_t bf, double intensity)
{
	if (queue_drawing())
	{
		// NULL leaves the intensity alone: blur softens the edges of a filled box, but its
		// interior keeps its brightness.
		radius = drawing_focus_adjust(focus_ksg, radius, NULL, 0);
		if (ring_drawing())
			draw_rect_full_dqnq(box, radius, lrgb_to_frgb_colour(colour), intensity);
		else
			draw_rect_full_dq(box, radius, lrgb_to_frgb_colour(colour), intensity);
		return;
	}
	if (!direct_drawing())
		return;
	radius = drawing_focus_adjust(focus_ksg, radius, NULL, 0);
	draw_rect_full_lrgb(box, radius, colour, bf, intensity);
}

void draw_black_rect(rect_t box, double radius, double intensity)
{
	if (queue_drawing())
	{
		radius = drawing_focus_adjust(focus_ksg, radius, NULL, 0);
		if (ring_drawing())
			draw_black_rect_dqnq(box, radius, intensity);
		else
			draw_black_rect_dq(box, radius, intensity);
		return;
	}
	if (!direct_drawing())
		return;
	radius = drawing_focus_adjust(focus_ksg, radius, NULL, 0);
	// Black with alpha 32768, which is 1.0, so the strength of the darkening comes from intensity
	// alone.
	draw_rect_full_lrgb(box, radius, lrgb_t{0, 0, 0, 32768}, blend_alphablendfg, intensity);
}

void draw_black_rect_inverted(rect_t box, double radius, double intensity)
{
	if (!queue_drawing())
		return;
	radius = drawing_focus_adjust(focus_ksg, radius, NULL, 0);
	if (ring_drawing())
		draw_black_rect_inverted_dqnq(box, radius, intensity);
	else
		draw_black_rect_inverted_dq(box, radius, intensity);
}

void draw_circle(int mode, lrgb_t colour, blend_func_t bf, xy_t centre, double circle_radius, double blur_radius, double intensity)
{
	if (queue_drawing())
	{
		// A ring is a thin stroke and dims as it widens, like a line; a filled disc keeps its
		// intensity, like a box.
		blur_radius = drawing_focus_adjust(focus_ksg, blur_radius, mode == 1 ? &intensity : NULL, 0);
		if (ring_drawing())
			draw_circle_dqnq(mode, centre, circle_radius, blur_radius, lrgb_to_frgb_colour(colour), intensity);
		else
			draw_circle_dq(mode, centre, circle_radius, blur_radius, lrgb_to_frgb_colour(colour), intensity);
		return;
	}
	if (!direct_drawing())
		return;
	blur_radius = drawing_focus_adjust(focus_ksg, blur_radius, mode == 1 ? &intensity : NULL, 0);
	draw_circle_lrgb(mode, colour, bf, centre, circle_radius, blur_radius, intensity);
}

// Polygons have no ring record: their queue writer waits for the replay
// thread itself (dqnq_before_queue_write), so the ring mode takes it too
void draw_polygon(xy_t *p, int count, lrgb_t colour, double radius, double intensity)
{
	if (queue_drawing())
	{
		radius = drawing_focus_adjust(focus_ksg, radius, NULL, 0);
		draw_polygon_dq(p, count, radius, lrgb_to_frgb_colour(colour), intensity);
		return;
	}
	if (!direct_drawing() || fb->r.use_frgb)
		return;
	radius = drawing_focus_adjust(focus_ksg, radius, NULL, 0);
	draw_polygon_lrgb(p, count, colour, radius, intensity);
}

void draw_line_thin_rectclip(xy_t p1, xy_t p2, xy_t box0, xy_t box1, double radius, lrgb_t colour, blend_func_t bf, double intensity)
{
	// The end points are by-value copies, so the caller's stay as they were. Only the ends are
	// clipped: the line's soft edge can still reach past the box by its radius.
	line_rect_clip(&p1, &p2, rect(box0, box1));
	draw_line_thin(p1, p2, radius, colour, bf, intensity);
}

void draw_line_thin_short(xy_t p1, xy_t p2, double start, double end, double radius, lrgb_t colour, blend_func_t bf, double intensity)
{
	// Written as a negation so that a NaN fraction also returns here.
	if (!(end > start))
		return;
	xy_t d = sub_xy(p2, p1);
	// Fractions 0 and 1 take the given end points exactly, free of rounding. Otherwise, for x from
	// 10 to 30, start 0.25 and end 0.75 give 15 and 25; fractions outside 0 to 1 extend the line
	// beyond its ends.
	xy_t a = start == 0. ? p1 : add_xy(p1, mul_xy(d, set_xy(start)));
	xy_t b = end == 1. ? p2 : add_xy(p1, mul_xy(d, set_xy(end)));
	draw_line_thin(a, b, radius, colour, bf, intensity);
}

void draw_triangle_thin(triangle_t t, double radius, lrgb_t colour, blend_func_t bf, double intensity)
{
	draw_line_thin(t.a, t.c, radius, colour, bf, intensity);
	draw_line_thin(t.a, t.b, radius, colour, bf, intensity);
	draw_line_thin(t.b, t.c, radius, colour, bf, intensity);
}
