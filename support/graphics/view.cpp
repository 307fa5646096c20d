// view.cpp: the view's derived limits and the world <-> window pixel mapping.
#include "support/graphics/view.h"
#include "support/graphics/framebuffer.h"

void calc_screen_limits(zoom_t *zc)
{
	double w = fb->w, h = fb->h, t = zc->drawing_thickness;
	double m = w < h ? w : h;

	// A minimised or not yet sized window reports a zero side: every scale
	// below would be infinite or NaN and poison the positions computed from
	// them, so the view keeps the limits of the last real size
	if (!(m > 0.))
		return;

	zc->offset_u = xy(zc->offset_uq.x.hi, zc->offset_uq.y.hi);
	zc->base_scale = m / 18.;
	zc->limit_u = xy(9. * w / m, 9. * h / m);
	zc->scrscale = zc->base_scale * zc->zoom;
	zc->iscrscale = 1. / zc->scrscale;
	double mg = 4. * zc->iscrscale * t;
	zc->margin_u = xy(mg, mg);

	xy_t half = xy(zc->iscrscale * w * 0.5, zc->iscrscale * h * 0.5);
	zc->corners.p0 = xy(zc->offset_u.x - half.x, zc->offset_u.y - half.y);
	zc->corners.p1 = xy(zc->offset_u.x + half.x, zc->offset_u.y + half.y);
	zc->corners_margin.p0 = xy(zc->corners.p0.x - mg, zc->corners.p0.y - mg);
	zc->corners_margin.p1 = xy(zc->corners.p1.x + mg, zc->corners.p1.y + mg);

	fb->clip.p0 = xy(-4. * t, -4. * t);
	fb->clip.p1 = xy(w - 1. + 4. * t, h - 1. + 4. * t);
}

double to_screen_coord_x(double x, zoom_t zc)
{
	return (x - zc.offset_u.x) * zc.scrscale - 0.5 + 0.5 * fb->w;
}

double to_screen_coord_y(double y, zoom_t zc)
{
	return (zc.offset_u.y - y) * zc.scrscale - 0.5 + 0.5 * fb->h;
}

double to_world_coord_x(double x, zoom_t zc)
{
	return (x + 0.5 - 0.5 * fb->w) * zc.iscrscale + zc.offset_u.x;
}

double to_world_coord_y(double y, zoom_t zc)
{
	return (0.5 * fb->h - 0.5 - y) * zc.iscrscale + zc.offset_u.y;
}

xy_t to_world_coord_xy(xy_t p, zoom_t zc)
{
	return xy(to_world_coord_x(p.x, zc), to_world_coord_y(p.y, zc));
}

xy_t to_screen_coord_xy(xy_t p, zoom_t zc)
{
	return xy(to_screen_coord_x(p.x, zc), to_screen_coord_y(p.y, zc));
}

rect_t to_world_coord_rect(zoom_t zc, rect_t r)
{
	return rect(to_world_coord_xy(r.p0, zc), to_world_coord_xy(r.p1, zc));
}

rect_t to_screen_coord_rect(zoom_t zc, rect_t r)
{
	return rect(to_screen_coord_xy(r.p0, zc), to_screen_coord_xy(r.p1, zc));
}

xy_t pinned_os_to_world_os(xy_t pinned_offset, double pinned_scale, double *world_scale)
{
	*world_scale = pinned_scale / zc.zoom;
	return xy(pinned_offset.x * *world_scale + zc.offset_u.x, pinned_offset.y * *world_scale + zc.offset_u.y);
}

xy_t world_os_to_pinned_os(xy_t world_offset, double world_scale, double *pinned_scale)
{
	*pinned_scale = zc.zoom * world_scale;
	return xy((world_offset.x - zc.offset_u.x) / world_scale, (world_offset.y - zc.offset_u.y) / world_scale);
}
