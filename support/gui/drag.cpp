#include "support/gui/drag.h"
#include <cmath>
#include "support/graphics/framebuffer.h"
#include "support/graphics/drawpolygon.h"
#include "support/graphics/drawing_dispatch.h"
#include "support/gui/mouse.h"
#include "support/gui/zoom.h"
#include "support/gui/ctrl_id.h"
#include "support/gui/invisible_button.h"
#include "support/gui/drawing_elements.h"

ctrl_drag_state_t make_drag_state(xy_t pos, xy_t freedom)
{
	ctrl_drag_state_t d{};
	d.pos = pos;
	d.freedom = freedom;
	d.grab = xy(0.5, 0.5);
	return d;
}

void ctrl_drag_set_dim(ctrl_drag_state_t *d, xy_t dim)
{
	if (d->drag_on == 0)
		d->grab = xy(0.5, 0.5);
	// The grab point, with the old size, stays where it is
	xy_t a = add_xy(sub_xy(d->pos, mul_xy(d->dim, set_xy(0.5))), mul_xy(d->grab, d->dim));
	d->pos = add_xy(a, mul_xy(dim, sub_xy(set_xy(0.5), d->grab)));
	d->dim = dim;
}

int proc_mouse_draggable_ctrl(ctrl_drag_state_t *d, rect_t box, const mouse_t &mouse)
{
	d->move = xy(0., 0.);
	int chosen = check_ctrl_id(0, xy(0., 0.), 0., box, mouse);
	d->drag_end = 0;

	if (mouse.lmb < 0)
	{
		if (d->drag_on)
			d->drag_end = 1;
		d->drag_on = 0;
		d->grab = xy(0.5, 0.5);
		return 0;
	}

	if (chosen && mouse.lmb == 2)
	{
		// Not in the frame the pointer enters the window, nor before its state is known
		if (mouse.in_window == 1)
		{
			d->drag_on = 1;
			// A side of zero size is grabbed at its middle rather than at a NaN
			xy_t span = sub_xy(box.p1, box.p0);
			xy_t g = sub_xy(mouse.u, box.p0);
			d->grab = xy(span.x != 0. ? g.x / span.x : 0.5, span.y != 0. ? g.y / span.y : 0.5);
		}
		return 0;
	}

	if (mouse.lmb == 1 && d->drag_on)
	{
		// The window under the drag counts as used
		if (mouse.ctrl_id)
			mouse.ctrl_id->found = 1;
		d->move = mul_xy(sub_xy(add_xy(mouse.u, mul_xy(sub_xy(set_xy(0.5), d->grab), d->dim)), d->pos), d->freedom);
		d->pos = add_xy(d->pos, d->move);
		return 1;
	}
	return 0;
}

int ctrl_draggable(ctrl_drag_state_t *d)
{
	if (!(fmin(fabs(d->dim.x), fabs(d->dim.y)) * zc.scrscale >= 3.) && d->drag_on == 0)
		return 0;

	rect_t box = make_rect_centred(d->pos, d->dim);
	if (check_box_box_intersection(box, zc.corners_margin) == 0 && d->drag_on == 0)
		return 0;

	const mouse_t &m = view_mouse();
	if (m.window_focus <= 0)
		return 0;

	return proc_mouse_draggable_ctrl(d, box, m);
}

int ctrl_draggable_circle_invis(xy_t *pos, int *sel_id, int id, int *hold_id, ctrl_button_state_t *state, double radius)
{
	ctrl_button_state_t l{};
	int held_here = *hold_id == id;

	rect_t bound = make_rect_centred(*pos, set_xy(2. * radius));
	if ((!(radius * zc.scrscale >= 0.2) || check_box_box_intersection(bound, zc.corners_margin) == 0) && !held_here)
	{
		if (state)
			*state = l;
		return -10;
	}

	const mouse_t &m = view_mouse();
	int ret = 0;
	if (m.window_focus > 0)
	{
		l = proc_mouse_circ_ctrl_lrmb(held_here, *pos, radius, m)[0];
		if (l.held)
			*pos = add_xy(*pos, sub_xy(m.u, m.u_prev));
		if (l.pressed)
		{
			*hold_id = *sel_id = id;
			ret = 1;
		}
		if (l.released)
		{
			*hold_id = -1;
			ret = 2;
		}
		if (l.double_clicked)
		{
			*hold_id = *sel_id = -1;
			ret = -1;
		}
	}
	if (state)
		*state = l;
	return ret;
}

int ctrl_draggable_circle(xy_t *pos, int *sel_id, int id, int *hold_id, lrgb_t colour, double radius)
{
	double r = radius * zc.scrscale;
	ctrl_button_state_t s{};
	int ret = ctrl_draggable_circle_invis(pos, sel_id, id, hold_id, &s, radius);
	if (ret == -10)
		return 0;

	double in = intensity_scaling(r, 6.);
	xy_t c = to_screen_coord_xy(*pos, zc);
	if (s.hovered)
		draw_circle(0, colour, cur_blend, c, r + drawing_thickness, drawing_thickness, in);
	else
		draw_circle(1, colour, cur_blend, c, r, drawing_thickness, in);
	return ret;
}

void update_ctrl_resizing_rect_positions(ctrl_resize_rect_t *rr, rect_t box)
{
	double x0 = box.p0.x, y0 = box.p0.y, x1 = box.p1.x, y1 = box.p1.y;
	xy_t c = xy(0.5 * (x0 + x1), 0.5 * (y0 + y1));
	rr->centre.pos = c;
	for (int i = 0; i < 4; i++)
		rr->corner[i].pos = xy(x0 + (i & 1) * (x1 - x0), y0 + (i >> 1) * (y1 - y0));
	rr->side[0].pos = xy(c.x, y0);
	rr->side[1].pos = xy(x1, c.y);
	rr->side[2].pos = xy(c.x, y1);
	rr->side[3].pos = xy(x0, c.y);
}

// The box after handle h (0 centre, 1-4 corners, 5-8 sides) moved
static void resize_rect_apply(ctrl_resize_rect_t *rr, int h, rect_t *box)
{
	if (h == 0)
	{
		box->p0 = add_xy(box->p0, rr->centre.move);
		box->p1 = add_xy(box->p1, rr->centre.move);
	}
	else if (h <= 4)
	{
		int i = h - 1;
		xy_t p = rr->corner[i].pos;
		if (i & 1)
			box->p1.x = p.x;
		else
			box->p0.x = p.x;
		if (i & 2)
			box->p1.y = p.y;
		else
			box->p0.y = p.y;
	}
	else
	{
		xy_t p = rr->side[h - 5].pos;
		switch (h - 5)
		{
			case 0: box->p0.y = p.y; break;
			case 1: box->p1.x = p.x; break;
			case 2: box->p1.y = p.y; break;
			case 3: box->p0.x = p.x; break;
		}
	}
}

// The handle size for a box of dimensions dim: about a twelfth of a square's side, at most a third of the smaller side
static double resize_handle_size(xy_t dim)
{
	double m = fmin(dim.x, dim.y);
	return m / (9. * m / fmax(dim.x, dim.y) + 3.);
}

int ctrl_resizing_rect(ctrl_resize_rect_t *rr, rect_t *box)
{
	xy_t dim = get_rect_dim(*box);
	double m = fmin(dim.x, dim.y);
	double m_px = m * zc.scrscale;
	if (!(m_px >= 3.) && rr->moving == 0)
		return 0;

	// A handle dragged onto the opposite one leaves a box of zero size, whose
	// handle size is 0/0: a NaN size would carry into the handles' positions
	// through ctrl_drag_set_dim and from them into the box itself
	double hs = resize_handle_size(dim);
	if (!(hs == hs))
		hs = 0.;
	if (check_box_box_intersection(rect_add_margin(*box, set_xy(0.5 * hs)), zc.corners_margin) == 0 && rr->moving == 0)
		return 0;

	double f = intensity_scaling(m_px, 48.);

	if (rr->init == 0)
	{
		*rr = ctrl_resize_rect_t{};
		rr->init = 1;
		rr->centre = make_drag_state(xy(0., 0.), xy(1., 1.));
		for (int i = 0; i < 4; i++)
		{
			rr->corner[i] = make_drag_state(xy(0., 0.), xy(1., 1.));
			rr->side[i] = make_drag_state(xy(0., 0.), (i & 1) ? xy(1., 0.) : xy(0., 1.));
		}
	}

	update_ctrl_resizing_rect_positions(rr, *box);
	rr->was_moving = rr->moving;
	rr->moving = 0;

	ctrl_drag_state_t *handle[9] = {&rr->centre, &rr->corner[0], &rr->corner[1], &rr->corner[2], &rr->corner[3],
		&rr->side[0], &rr->side[1], &rr->side[2], &rr->side[3]};
	for (int h = 0; h < 9; h++)
	{
		ctrl_drag_state_t *d = handle[h];
		if (h == 0)
			ctrl_drag_set_dim(d, dim);
		else
		{
			ctrl_drag_set_dim(d, set_xy(hs));
			// A slightly larger catch area keeps a press near a handle from reaching what lies under it
			ctrl_button_invis(NULL, make_rect_centred(d->pos, set_xy(1.2 * hs)));
		}

		if (ctrl_draggable(d))
		{
			rr->moving = 1;
			resize_rect_apply(rr, h, box);
			update_ctrl_resizing_rect_positions(rr, *box);
			dim = get_rect_dim(*box);
		}
	}

	if (rr->was_moving && rr->moving == 0)
		*box = sort_rect(*box);

	for (int h = 0; h < 9; h++)
	{
		rect_t r = h == 0 ? make_rect_centred(handle[h]->pos, dim) : make_rect_centred(handle[h]->pos, set_xy(hs));
		draw_rect(to_screen_coord_rect(zc, r), drawing_thickness, gui_col_def, cur_blend, f);
	}

	return rr->was_moving * 2 + rr->moving;
}
