#include "support/gui/invisible_button.h"
#include "support/gui/mouse.h"
#include "support/graphics/framebuffer.h"

mouse_t &view_mouse()
{
	return zc.mouse ? *zc.mouse : mouse;
}

ctrl_button_state_t *proc_mouse_rect_ctrl_lrmb(rect_t box, const mouse_t &mouse)
{
	static ctrl_button_state_t state[2];

	state[0] = ctrl_button_state_t{};
	state[1] = ctrl_button_state_t{};
	if (check_ctrl_id(0, xy(0., 0.), 0., box, mouse) == 0)
		return state;

	int inside_at_press = check_point_within_box(mouse.u_at_press, box) != 0;
	int inside_now = check_point_within_box(mouse.u, box) != 0;
	proc_mouse_ctrl_button(mouse.lmb, mouse.clicks, &state[0], inside_now, inside_at_press);
	proc_mouse_ctrl_button(mouse.rmb, mouse.clicks, &state[1], inside_now, inside_at_press);
	return state;
}

int ctrl_button_invis(ctrl_button_state_t *state, rect_t box)
{
	ctrl_button_state_t local{};
	if (state == NULL)
		state = &local;
	*state = ctrl_button_state_t{};

	// The pixel size decides, so a NaN box counts as too small too
	if (!(rect_min_side(box) * zc.scrscale >= 3.))
	{
		state->too_small = 1;
		return 0;
	}

	const mouse_t &m = view_mouse();
	if (check_box_box_intersection(box, zc.corners_margin) == 0)
	{
		state->out_of_screen = 1;
		// A press that began inside keeps the button working off screen,
		// up to and including the frame of its release, which is the click
		int down = m.lmb > 0 || m.lmb == -2;
		if (!(down && check_point_within_box(m.u_at_press, box)))
			return 0;
	}

	if (m.window_focus <= 0)
	{
		*state = ctrl_button_state_t{};
		return 0;
	}

	*state = proc_mouse_rect_ctrl_lrmb(box, m)[0];
	return state->released;
}
