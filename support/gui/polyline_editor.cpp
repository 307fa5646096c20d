/*
 * Keeps the polyline in two coordinate systems: points in polyline units, their handles in world
 * units, with offset_scale and its inverse carrying values between them. Within a frame
 * ctrl_polyline first adds a point on a press, then runs the handles, which move or delete points,
 * and last draws the segments. Segments refer to points by index, so a deletion has to renumber
 * them.
 */
#include "support/gui/polyline_editor.h"
#include <cmath>
#include <cstdlib>
#include <cstring>
#include "support/graphics/framebuffer.h"
#include "support/graphics/drawing_dispatch.h"
#include "support/gui/mouse.h"
#include "support/gui/zoom.h"
#include "support/gui/ctrl_id.h"
#include "support/gui/invisible_button.h"
#include "support/gui/drawing_elements.h"
#include "support/memory/alloc.h"
#include "support/text/string.h"
#include "support/text/parse.h"

xy_t offset_scale(xy_t p, xy_t offset, double scale)
{
	return add_xy(mul_xy(p, set_xy(scale)), offset);
}

// Multiplies by 1 / scale, so scale must not be zero; ctrl_polyline checks this before it calls.
xy_t offset_scale_inv(xy_t p, xy_t offset, double scale)
{
	return mul_xy(sub_xy(p, offset), set_xy(1. / scale));
}

rect_t offset_scale_rect(rect_t r, xy_t offset, double scale)
{
	return rect(offset_scale(r.p0, offset, scale), offset_scale(r.p1, offset, scale));
}

// Appends a point and its handle; 0 when the arrays couldn't grow
static int polyline_add_point(polyline_t *pl, xy_t p, xy_t offset, double scale)
{
	size_t need = (size_t) pl->point_count + 1;
	size_t na = alloc_enough2((void **) &pl->point, need, pl->point_as, sizeof(xy_t), 1.5);
	size_t nb = alloc_enough2((void **) &pl->drag, need, pl->point_as, sizeof(ctrl_drag_state_t), 1.5);
	// Both arrays keep one count: the smaller of the two is safe for both
	pl->point_as = (int) (na < nb ? na : nb);
	if ((size_t) pl->point_as < need)
		return 0;
	pl->point[pl->point_count] = p;
	// The handle starts at the point's world position, so it is tied to this offset and scale.
	pl->drag[pl->point_count] = make_drag_state(offset_scale(p, offset, scale), xy(1., 1.));
	pl->point_count++;
	return 1;
}

static void polyline_add_line(polyline_t *pl, int a, int b)
{
	pl->line_as = (int) alloc_enough2((void **) &pl->line, (size_t) pl->line_count + 1, pl->line_as, sizeof(pl->line[0]), 1.5);
	// Without room the segment is dropped and the new point stays, unjoined.
	if (pl->line_count + 1 > pl->line_as)
		return;
	pl->line[pl->line_count][0] = a;
	pl->line[pl->line_count][1] = b;
	pl->line_count++;
}

// Removes point j with its handle and segments; later indexes move down by one
static void polyline_delete_point(polyline_t *pl, int j)
{
	memmove(&pl->point[j], &pl->point[j + 1], (pl->point_count - j - 1) * sizeof(xy_t));
	memmove(&pl->drag[j], &pl->drag[j + 1], (pl->point_count - j - 1) * sizeof(ctrl_drag_state_t));
	pl->point_count--;

	// Compacts the segments in place; n never passes i, so no unread entry is overwritten.
	// Deleting point 1 from segments 0-1, 1-2, 2-3 drops the first two and turns 2-3 into 1-2; the
	// neighbours are not joined up.
	int n = 0;
	for (int i = 0; i < pl->line_count; i++)
	{
		int a = pl->line[i][0], b = pl->line[i][1];
		if (a == j || b == j)
			continue;
		pl->line[n][0] = a > j ? a - 1 : a;
		pl->line[n][1] = b > j ? b - 1 : b;
		n++;
	}
	pl->line_count = n;
}

int ctrl_polyline(polyline_t *pl, xy_t offset, double scale, rect_t box)
{
	// Points are placed by dividing by the scale
	if (!(fabs(scale) > 0.) || !std::isfinite(scale))
		return 0;
	// With the box off screen nothing runs or is drawn, not even handles dragged outside it.
	rect_t wbox = offset_scale_rect(box, offset, scale);
	if (check_box_box_intersection(wbox, zc.corners) == 0)
		return 0;

	const mouse_t &m = view_mouse();
	// A handle drawn later takes the press, so a click on a point adds none
	if (check_ctrl_id(0, xy(0., 0.), 0., wbox, m) && m.lmb == 2)
	{
		// Added before the handle loop, so the new point's handle already runs in this frame.
		if (polyline_add_point(pl, offset_scale_inv(m.u, offset, scale), offset, scale))
			if (m.mod_shift == 0 && pl->point_count >= 2)
				polyline_add_line(pl, pl->point_count - 2, pl->point_count - 1);
	}

	for (int j = 0; j < pl->point_count; j++)
	{
		ctrl_drag_state_t *d = &pl->drag[j];
		ctrl_drag_set_dim(d, set_xy(0.25 * scale));
		if (ctrl_draggable(d))
			pl->point[j] = offset_scale_inv(d->pos, offset, scale);
		if (d->drag_on && m.mod_ctrl)
		{
			polyline_delete_point(pl, j);
			j--;	// the next point now has this index and still runs this frame
		}
	}

	// Drawn after the handle loop, so the segments follow this frame's drags and hold no deleted
	// index.
	for (int i = 0; i < pl->line_count; i++)
	{
		xy_t a = to_screen_coord_xy(offset_scale(pl->point[pl->line[i][0]], offset, scale), zc);
		xy_t b = to_screen_coord_xy(offset_scale(pl->point[pl->line[i][1]], offset, scale), zc);
		draw_line_thin(a, b, drawing_thickness, gui_col_def, cur_blend, 1.);
	}
	return 0;
}

char *sprint_polyline(polyline_t *pl)
{
	if (pl == NULL || pl->point_count <= 0)
		return NULL;

	char *s = NULL;
	size_t as = 0;
	// Two buffers, because both coordinates are formatted within one call.
	char x[16], y[16];
	for (int i = 0; i < pl->point_count; i++)
		sprintf_realloc(&s, &as, 1, "p%d\t%s\t%s\n", i + 1, sprint_fractional_12(x, pl->point[i].x), sprint_fractional_12(y, pl->point[i].y));

	// A segment that starts where the previous one ended extends the same statement: 0-1, 1-2, 3-4
	// give "lines p1 p2 p3", then "lines p4 p5" on a new line. Names count from 1, indexes from 0.
	for (int i = 0; i < pl->line_count; i++)
	{
		if (i > 0 && pl->line[i][0] == pl->line[i - 1][1])
			sprintf_realloc(&s, &as, 1, " p%d", pl->line[i][1] + 1);
		else
			sprintf_realloc(&s, &as, 1, "%slines p%d p%d", i > 0 ? "\n" : "", pl->line[i][0] + 1, pl->line[i][1] + 1);
	}
	return s;
}

void round_polyline_pv(polyline_t *pl, xy_t offset, double scale)
{
	for (int i = 0; i < pl->point_count; i++)
	{
		// For example 0.3 becomes nearbyint(3.6) / 12 = 4 / 12, about 0.333.
		pl->point[i] = xy(nearbyint(12. * pl->point[i].x) * (1. / 12.), nearbyint(12. * pl->point[i].y) * (1. / 12.));
		// The old handle would still stand at the unrounded position.
		pl->drag[i] = make_drag_state(offset_scale(pl->point[i], offset, scale), xy(1., 1.));
	}
}

void free_polyline(polyline_t *pl)
{
	free(pl->point);
	free(pl->line);
	free(pl->drag);
	*pl = polyline_t{};
}
