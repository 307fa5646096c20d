#include "support/gui/zoom.h"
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
