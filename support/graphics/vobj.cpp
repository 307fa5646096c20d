/*
 * Builds, reshapes and draws figures made of straight segments. Objects are created through
 * make_vobj as two heap blocks, the record and its segment array, which free_vobj releases
 * together. scale_vobj and join_vobj rewrite p1 and p2 in place, while rot_vobj leaves them alone
 * and fills tp1 and tp2. The draw functions start from p1 and p2 and work out the screen ends
 * afresh, so an earlier rot_vobj doesn't affect them. An outline with placeholder ends has to pass
 * through join_vobj before it is measured or drawn.
 */
#include "support/graphics/vobj.h"
#include <cmath>
#include <cstring>
#include <cstdlib>
#include "support/general/wrappers.h"
#include "support/graphics/blending.h"
#include "support/graphics/drawing_dispatch.h"
#include "support/graphics/drawqueue.h"

vobj_t *alloc_vobj(int count)
{
	return make_vobj(count, 1., xy(0., 0.));
}

vobj_t *make_vobj(int count, double scale, xy_t offset)
{
	if (count < 0)
		count = 0;
	vobj_t *o = (vobj_t *) wrcalloc(1, sizeof(vobj_t));
	o->count = count;
	o->scale = scale;
	o->offset = offset;
	// An empty object still asks for one element, because a zero-size allocation may come back as
	// NULL.
	o->seg = (seg_t *) wrcalloc(count > 0 ? count : 1, sizeof(seg_t));
	return o;
}

void free_vobj(vobj_t *o)
{
	if (o == NULL)
		return;
	free(o->seg);
	free(o);
}

vobj_t *duplicate_vobj(vobj_t *o)
{
	if (o == NULL)
		return NULL;
	vobj_t *d = make_vobj(o->count, o->scale, o->offset);
	// Whole segments are copied, so tp1 and tp2 from an earlier rot_vobj come along.
	if (o->count > 0 && o->seg)
		memcpy(d->seg, o->seg, o->count * sizeof(seg_t));
	return d;
}

vobj_t *cat_vobj(vobj_t *a, vobj_t *b, int free_inputs)
{
	if (a == NULL || b == NULL)
		return NULL;	// the inputs stay with the caller then, freed or not

	int na = a->count > 0 ? a->count : 0, nb = b->count > 0 ? b->count : 0;
	// The inputs' own scale and offset are dropped here, so run join_vobj on them first if they
	// still need it. Placeholders left at the seam would otherwise be filled from the other
	// object.
	vobj_t *c = alloc_vobj(na + nb);
	if (na)
		memcpy(c->seg, a->seg, na * sizeof(seg_t));
	if (nb)
		memcpy(&c->seg[na], b->seg, nb * sizeof(seg_t));

	if (free_inputs)
	{
		free_vobj(a);
		// An object may be joined to itself; it was copied twice above and must be freed only
		// once.
		if (b != a)
			free_vobj(b);
	}
	return c;
}

seg_t seg_make_xy(xy_t p1, xy_t p2, double intensity)
{
	return seg_make_xyz(xyz(p1.x, p1.y, 0.), xyz(p2.x, p2.y, 0.), intensity);
}

seg_t seg_make_xyz(xyz_t p1, xyz_t p2, double intensity)
{
	seg_t s = {};
	s.p1 = p1;
	s.p2 = p2;
	s.intensity = intensity;
	return s;
}

vobj_t *scale_vobj(vobj_t *o, xyz_t s)
{
	if (o == NULL)
		return NULL;
	for (int i = 0; i < o->count; i++)
	{
		o->seg[i].p1 = mul_xyz(o->seg[i].p1, s);
		o->seg[i].p2 = mul_xyz(o->seg[i].p2, s);
	}
	return o;
}

static xyz_t rot_point(xyz_t p, double c, double s)
{
	// Turns about the z axis: for a quarter turn c = 0 and s = 1, so (1, 0) becomes (0, 1).
	return xyz(p.x*c - p.y*s, p.x*s + p.y*c, p.z);
}

seg_t rot_seg(seg_t s, double scale, double angle)
{
	if (scale == 1. && angle == 0.)
		return s;

	s.p1 = mul_xyz(s.p1, set_xyz(scale));
	s.p2 = mul_xyz(s.p2, set_xyz(scale));
	if (angle != 0.)
	{
		double c = cos(angle), sn = sin(angle);
		s.p1 = rot_point(s.p1, c, sn);
		s.p2 = rot_point(s.p2, c, sn);
	}
	return s;
}

void rot_vobj(vobj_t *o, xy_t offset, double scale, double angle)
{
	if (o == NULL || o->count < 1)
		return;
	for (int i = 0; i < o->count; i++)
	{
		seg_t r = rot_seg(o->seg[i], scale, angle);
		// p1 and p2 stay as they are, so calling this every frame with a new angle doesn't
		// accumulate rounding.
		o->seg[i].tp1.x = r.p1.x + offset.x;
		o->seg[i].tp1.y = r.p1.y + offset.y;
		o->seg[i].tp2.x = r.p2.x + offset.x;
		o->seg[i].tp2.y = r.p2.y + offset.y;
	}
}

rect_t vobj_bounding_rect(vobj_t *o)
{
	const double big = 3.4028234663852886e38;
	// The box starts inside out so that the first end replaces both corners. fmin and fmax pass
	// over NaN, but an unresolved VOBJ_JOIN is an ordinary number and would end up as the minimum.
	rect_t r = {{big, big}, {-big, -big}};
	if (o == NULL)
		return r;
	for (int i = 0; i < o->count; i++)
	{
		const xyz_t *p[2] = {&o->seg[i].p1, &o->seg[i].p2};
		for (int j = 0; j < 2; j++)
		{
			r.p0.x = fmin(r.p0.x, p[j]->x);
			r.p0.y = fmin(r.p0.y, p[j]->y);
			r.p1.x = fmax(r.p1.x, p[j]->x);
			r.p1.y = fmax(r.p1.y, p[j]->y);
		}
	}
	return r;
}

static int is_join(double v)
{
	// The marker is matched exactly, so it must be resolved before scale_vobj or the like changes
	// its value.
	return v == VOBJ_JOIN || std::isnan(v);
}

static void join_component(double *v, double from)
{
	if (is_join(*v))
		*v = from;
}

void join_vobj(vobj_t *o)
{
	if (o == NULL || o->count < 1)
		return;
	int n = o->count;
	seg_t *s = o->seg;

	// Going forward, a start copies the previous end, which has already been handled, and an end
	// copies the next start. If s[0].p2.y is a placeholder and s[1].p1.y is 6, it becomes 6. One
	// side of each shared point must hold a real number, and so must s[0].p1, which nothing fills
	// in.
	for (int i = 0; i < n; i++)
	{
		if (i > 0)
		{
			join_component(&s[i].p1.x, s[i-1].p2.x);
			join_component(&s[i].p1.y, s[i-1].p2.y);
			join_component(&s[i].p1.z, s[i-1].p2.z);
		}
		if (i < n - 1)
		{
			join_component(&s[i].p2.x, s[i+1].p1.x);
			join_component(&s[i].p2.y, s[i+1].p1.y);
			join_component(&s[i].p2.z, s[i+1].p1.z);
		}
	}

	// The outline closes on the first point
	join_component(&s[n-1].p2.x, s[0].p1.x);
	join_component(&s[n-1].p2.y, s[0].p1.y);
	join_component(&s[n-1].p2.z, s[0].p1.z);

	// Needs its own pass: a start copied from an already transformed end would be transformed
	// twice. With scale 2 and offset.x 1, x = 4 becomes 6. Both settings stay in the object, so a
	// second join_vobj would turn that 6 into 10.
	for (int i = 0; i < n; i++)
	{
		xyz_t *p[2] = {&s[i].p1, &s[i].p2};
		for (int j = 0; j < 2; j++)
		{
			p[j]->x = o->scale * (p[j]->x - o->offset.x);
			p[j]->y = o->scale * (p[j]->y - o->offset.y);
			p[j]->z = o->scale * p[j]->z;
		}
	}
}

vobj_t *map_to_vobj(xy_t *points, int n, int free_points)
{
	vobj_t *o = alloc_vobj(n > 1 ? n - 1 : 0);
	for (int i = 0; i < o->count; i++)
		o->seg[i] = seg_make_xy(points[i], points[i+1], 1.);
	if (free_points)
		free(points);
	return o;
}

xy_t *vobj_to_map(vobj_t *o, int free_vobj_after)
{
	xy_t *points = NULL;
	if (o && o->count > 0)
	{
		// Three segments give four points. Interior ends are not read, so a gap between
		// neighbouring segments is lost.
		points = (xy_t *) wrcalloc(o->count + 1, sizeof(xy_t));
		for (int i = 0; i < o->count; i++)
			points[i] = xy(o->seg[i].p1.x, o->seg[i].p1.y);
		points[o->count] = xy(o->seg[o->count-1].p2.x, o->seg[o->count-1].p2.y);
	}
	if (free_vobj_after)
		free_vobj(o);
	return points;
}

// Segment i of o placed on screen: scaled, rotated and moved to pos, y flipped
static void vobj_screen_ends(const seg_t *s, xy_t pos, double scale, double angle, xy_t *a, xy_t *b)
{
	*a = xy(s->p1.x*scale, s->p1.y*scale);
	*b = xy(s->p2.x*scale, s->p2.y*scale);
	if (angle != 0.)
	{
		// The rotation happens while y still points up, so it looks counter-clockwise on screen:
		// (10, 0) turned a quarter at pos (100, 100) lands at (100, 90).
		double c = cos(angle), sn = sin(angle);
		*a = xy(a->x*c - a->y*sn, a->x*sn + a->y*c);
		*b = xy(b->x*c - b->y*sn, b->x*sn + b->y*c);
	}
	// Object y is up, screen y is down
	*a = xy(pos.x + a->x, pos.y - a->y);
	*b = xy(pos.x + b->x, pos.y - b->y);
}

void draw_vobj_fullarg(vobj_t *o, lrgb_t colour, xy_t pos, double scale, double angle, double radius)
{
	if (o == NULL || o->count < 1)
		return;
	for (int i = 0; i < o->count; i++)
	{
		const seg_t *s = &o->seg[i];
		xy_t a, b;
		vobj_screen_ends(s, pos, scale, angle, &a, &b);
		// The placed ends are compared, not the stored ones, so a segment that a scale of 0
		// collapses is drawn as a point too.
		if (a.x != b.x || a.y != b.y)
			draw_line_thin(a, b, radius, colour, cur_blend, s->intensity);
		else
			draw_point(colour, cur_blend, a, radius, s->intensity);
	}
}

void draw_vobj_fullarg_dq(vobj_t *o, xy_t pos, double scale, double angle, double radius, frgb_t colour)
{
	if (o == NULL || o->count < 1)
		return;
	for (int i = 0; i < o->count; i++)
	{
		const seg_t *s = &o->seg[i];
		xy_t a, b;
		vobj_screen_ends(s, pos, scale, angle, &a, &b);
		if (a.x != b.x || a.y != b.y)
			draw_line_thin_dq(a, b, radius, colour, s->intensity);
		else
			draw_point_dq(a, radius, colour, s->intensity);
	}
}
