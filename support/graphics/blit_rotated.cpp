#include "support/graphics/blit_rotated.h"
#include <cmath>
#include "support/graphics/blit.h"
#include "support/graphics/drawqueue.h"
#include "support/graphics/framebuffer.h"
#include "support/graphics/view.h"

void blit_scale(raster_t *r, int interp, xy_t scale, xy_t pos)
{
	(void) interp;
	if (r == NULL || fb->discard)
		return;
	if (fb->use_drawq)
	{
		blit_scale_dq(r, interp, scale, pos);
		return;
	}
	if (fb->r.use_frgb)
	{
		if (r->f && fb->r.f)
			blit_scale_float(fb->r.f, fb->r.dim, r->f, r->dim, 4, get_pixel_address_contig, scale.x, scale.y, pos.x, pos.y);
		return;
	}
	blit_scale_lrgb(*r, scale, pos);
}

void blit_scale_rotated(raster_t *r, int interp, xy_t scale, xy_t pos, double angle, xy_t rot_centre)
{
	if (r == NULL || fb->discard)
		return;
	if (angle == 0.)
		blit_scale(r, interp, scale, pos);
	else if (fb->use_drawq)	// a rotation is drawn only through the draw queue
		blit_scale_rotated_dq(r, interp, scale, pos, angle, rot_centre);
}

// One axis of the fitted rectangle: the fitted size placed at the fraction
// off of the free space, with the corner order of the area kept
static void fit_axis(double *a0, double *a1, double fitted, double off)
{
	double lo = fmin(*a0, *a1), free_space = fabs(*a1 - *a0) - fitted;
	double start = lo + free_space * off;
	if (*a0 <= *a1)
		*a0 = start, *a1 = start + fitted;
	else
		*a1 = start, *a0 = start + fitted;
}

rect_t blit_in_rect_off_rotated(raster_t *r, int keep_aspect, int interp, rect_t area, xy_t off, double angle, xy_t rot_centre)
{
	// A picture without pixels has no aspect and no scale: it covers the area
	// as given and draws nothing
	if (r && r->dim.x > 0 && r->dim.y > 0)
	{
		double w = r->dim.x, h = r->dim.y;
		if (keep_aspect)
		{
			double s = fmin(fabs(area.p1.x - area.p0.x) / w, fabs(area.p1.y - area.p0.y) / h);
			fit_axis(&area.p0.x, &area.p1.x, s * w, off.x);
			fit_axis(&area.p0.y, &area.p1.y, s * h, off.y);
		}
		xy_t scale = xy((area.p1.x - area.p0.x) / w, (area.p0.y - area.p1.y) / h);
		xy_t pos = xy(area.p0.x + 0.5 * scale.x, area.p0.y + (0.5 - h) * scale.y);
		blit_scale_rotated(r, interp, scale, pos, angle, rot_centre);
	}
	return to_world_coord_rect(zc, area);
}

rect_t blit_in_rect_rotated(raster_t *r, int keep_aspect, int interp, rect_t area, double angle, xy_t rot_centre)
{
	return blit_in_rect_off_rotated(r, keep_aspect, interp, area, xy(0.5, 0.5), angle, rot_centre);
}
