/*
 * Decides which control owns the mouse and turns button codes into hover, press, hold and release
 * flags for it. While controls are processed, check_ctrl_id keeps the best match under the pointer
 * as candidate; ctrl_id_frame_start makes it current in the next frame, so ownership follows one
 * frame behind. Unless forced, a control that isn't current gets no mouse state.
 */
#include "support/gui/ctrl_id.h"
#include <cmath>
#include "support/gui/mouse.h"

void ctrl_id_frame_start(ctrl_id_t *id, int lmb)
{
	// lmb is the state the previous frame left: this runs before the events
	if (lmb <= 0)
		id->current = id->candidate;
	// Clearing incoming restarts the occurrence count, which check_ctrl_id only ever raises.
	id->candidate = ctrl_ident_t{};
	id->incoming = ctrl_ident_t{};
	id->current_seen = 0;
	id->found = 0;
}

// Same type and same shape; box corners in any order
static int same_shape(const ctrl_ident_t &a, const ctrl_ident_t &b)
{
	if (a.type != b.type)
		return 0;
	// Coordinates are compared exactly, so a control must be passed the same numbers in each frame
	// to be recognised.
	if (a.type == 1)
		return a.centre.x == b.centre.x && a.centre.y == b.centre.y && a.radius == b.radius;
	return fmin(a.box.p0.x, a.box.p1.x) == fmin(b.box.p0.x, b.box.p1.x)
		&& fmax(a.box.p0.x, a.box.p1.x) == fmax(b.box.p0.x, b.box.p1.x)
		&& fmin(a.box.p0.y, a.box.p1.y) == fmin(b.box.p0.y, b.box.p1.y)
		&& fmax(a.box.p0.y, a.box.p1.y) == fmax(b.box.p0.y, b.box.p1.y);
}

int equal_ctrl_id(ctrl_ident_t a, ctrl_ident_t b)
{
	return same_shape(a, b) && a.occurrence == b.occurrence;
}

int check_ctrl_id(int type, xy_t centre, double radius, rect_t box, const mouse_t &mouse)
{
	ctrl_id_t *id = mouse.ctrl_id;
	if (id == NULL)
		return 0;
	ctrl_ident_t *in = &id->incoming;
	in->type = type;
	in->box = box;
	in->centre = centre;
	in->radius = radius;

	// Count repeats of a shape so that equal controls differ by their order
	if (type == id->current.type)
	{
		// With two equal boxes under the pointer and one of them current, the first is numbered 0
		// and becomes candidate; the second matches it, gets 1 and replaces it.
		if (same_shape(*in, id->candidate))
			in->occurrence++;
		else if (same_shape(*in, id->current))
		{
			// Keeps the same numbering when the pointer has left the shape during a drag and no
			// candidate matches: the first one seen keeps the count, later ones raise it.
			if (id->current_seen == 0)
				id->current_seen = 1;
			else
				in->occurrence++;
		}
	}

	// Later controls take over; between circles the nearest centre wins
	xy_t p = mouse.u;
	if (type == 0)
	{
		if (check_point_within_box(p, box))
			id->candidate = *in;
	}
	else
	{
		double d = hypot(p.x - centre.x, p.y - centre.y);
		double dc = id->candidate.type == 1 ? hypot(p.x - id->candidate.centre.x, p.y - id->candidate.centre.y) : MOUSE_POS_INVALID;
		// On equal distance the later circle wins.
		if (d <= radius && d <= dc)
			id->candidate = *in;
	}

	if (equal_ctrl_id(*in, id->current))
	{
		id->found = 1;
		return 1;
	}
	return 0;
}

void proc_mouse_ctrl_button(int button, int clicks, ctrl_button_state_t *state, int inside_now, int inside_at_press)
{
	*state = ctrl_button_state_t{};
	// Unlike held, this stays set when a drag leaves the shape. A release out there sets no
	// released flag, so it isn't a click.
	if (button != -1 && inside_at_press)
		state->pressed_inside = 1;
	if (inside_now == 0)
		return;
	state->hovered = 1;
	if (button == -1)
		return;
	if (inside_at_press == 0)
	{
		state->hovered = 0;	// a press that began elsewhere
		return;
	}
	if (button > 0)
	{
		state->held = 1;
		state->pressed = button == 2;
	}
	else if (button == -2)
	{
		state->released = 1;
		state->double_clicked = clicks == 2;
	}
}

static int within_circle(xy_t p, xy_t c, double r)
{
	double dx = p.x - c.x, dy = p.y - c.y;
	return dx * dx + dy * dy <= r * r;	// the unset press position squares to infinity
}

ctrl_button_state_t *proc_mouse_circ_ctrl_lrmb(int force, xy_t centre, double radius, const mouse_t &mouse)
{
	// The pair is shared by all calls, so copy what you need before the next one.
	static ctrl_button_state_t pair[2];
	pair[0] = pair[1] = ctrl_button_state_t{};
	// check_ctrl_id stands first so that a forced control is still registered and counted.
	if (check_ctrl_id(1, centre, radius, rect(xy(0., 0.), xy(0., 0.)), mouse) == 0 && force == 0)
		return pair;
	int inside_now = force || within_circle(mouse.u, centre, radius);
	int inside_at_press = force || within_circle(mouse.u_at_press, centre, radius);
	proc_mouse_ctrl_button(mouse.lmb, mouse.clicks, &pair[0], inside_now, inside_at_press);
	proc_mouse_ctrl_button(mouse.rmb, mouse.clicks, &pair[1], inside_now, inside_at_press);
	return pair;
}

ctrl_button_state_t proc_mouse_circular_ctrl(xy_t *pos, double radius, int force, const mouse_t &mouse)
{
	ctrl_button_state_t s = proc_mouse_circ_ctrl_lrmb(force, *pos, radius, mouse)[0];
	// Moving by the pointer's step keeps the grabbed spot under it: from 2 to 2.5 in x shifts
	// pos.x by 0.5.
	if (s.held)
		*pos = add_xy(*pos, sub_xy(mouse.u, mouse.u_prev));
	return s;
}

int proc_mouse_xy_ctrl(xy_t *pos, int *lmb, int *rmb, rect_t box, const mouse_t &mouse)
{
	*pos = xy(0., 0.);
	*lmb = *rmb = 0;
	if (check_ctrl_id(0, xy(0., 0.), 0., box, mouse) == 0)
		return 0;
	*pos = mouse.u;
	*lmb = mouse.lmb;
	*rmb = mouse.rmb;
	// Plain hovering returns 0 although pos is filled in; a release still counts as activity.
	return !(mouse.lmb == -1 && mouse.rmb == -1);
}
