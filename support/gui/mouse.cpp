#include "support/gui/mouse.h"
#include "support/gui/input_seam.h"
#include "support/graphics/framebuffer.h"
#include "support/math/double_double_arithmetic.h"
#include "support/graphics/colour.h"
#include "support/geometry/misc.h"
#include "support/graphics/drawing_dispatch.h"
#include "support/gui/ctrl_id.h"
#include "support/gui/textedit.h"
#include "support/vector_type/insert_rect.h"
#include "support/graphics/data_cl.h"
#include "support/graphics/drawqueue.h"
#include "support/general/wrappers.h"
#include <cmath>
#include <cstdlib>

mouse_t mouse;

mouse_t init_mouse()
{
	mouse_t m{};
	m.ctrl_id = (ctrl_id_t *) wrcalloc(1, sizeof(ctrl_id_t));	// lives as long as the program
	m.lmb = m.mmb = m.rmb = -1;
	m.zoom_control_enabled = 1;
	return m;
}

void mouse_button_event(int *state, mouse_button_queue_t *q, int dir)
{
	if (*state * dir == -2)		// the opposite edge already happened in this frame
		q->pending = dir;
	else if (*state != dir)
		*state = 2 * dir;
	if (*state == -2)
		q->focus_click = 0;
}

void flag_update_mouse_button(int *state, mouse_button_queue_t *q)
{
	if (abs(*state) == 2)
		*state /= 2;
	if (q->pending)
	{
		*state = 2 * q->pending;
		q->pending = 0;
	}
}

static void age_window_state(int *s)
{
	if (abs(*s) == 2)
		*s /= 2;
}

void mouse_window_state_event(int *state, int on)
{
	if (on && *state <= 0)
		*state = 2;
	else if (!on && *state >= 0)
		*state = -2;
}

int mouse_edge_push(mouse_edge_queue_t *q, mouse_edge_t e)
{
	// as many slots as buttons stay free for the releases
	int room = e.dir > 0 ? MOUSE_EDGE_QUEUE_SIZE - 3 : MOUSE_EDGE_QUEUE_SIZE;
	if (q == NULL || q->count >= room)
		return 0;
	e.hovered = 0;
	q->edge[(q->first + q->count) % MOUSE_EDGE_QUEUE_SIZE] = e;
	q->count++;
	return 1;
}

// The frame's pointer is taken from its button event (sdl_update_mouse)
static void edge_position(mouse_t *m, xy_t pos)
{
	m->a_button = pos;
	m->a_button_set = 1;
}

void mouse_edge_frame(mouse_edge_queue_t *q, mouse_t *m)
{
	if (q == NULL || q->count == 0)
		return;
	mouse_edge_t *e = &q->edge[q->first];
	int moved = e->pos.x != m->a.x || e->pos.y != m->a.y;	// m->a is still the previous frame's
	if (e->dir > 0 && !e->hovered && moved && m->window_focus != 2 && m->warp == 0 && m->zoom_mode == 0)
	{
		e->hovered = 1;
		edge_position(m, e->pos);
		return;
	}

	int *state[3] = {&m->lmb, &m->mmb, &m->rmb};
	mouse_button_queue_t *bq[3] = {&m->lmb_queue, &m->mmb_queue, &m->rmb_queue};
	if (e->button >= 0 && e->button < 3)
	{
		mouse_button_event(state[e->button], bq[e->button], e->dir);
		if (e->dir > 0 && e->clicks)
			m->clicks = e->clicks;
		edge_position(m, e->pos);
	}
	q->first = (q->first + 1) % MOUSE_EDGE_QUEUE_SIZE;
	q->count--;
}

void mouse_pre_event_proc(mouse_t *m)
{
	m->d = xy(0., 0.);
	m->u_prev = m->u_frame;
	m->wheel = 0;
	if (m->ctrl_id)
		ctrl_id_frame_start(m->ctrl_id, m->lmb);	// before the ageing: the previous frame's lmb
	flag_update_mouse_button(&m->lmb, &m->lmb_queue);
	flag_update_mouse_button(&m->mmb, &m->mmb_queue);
	flag_update_mouse_button(&m->rmb, &m->rmb_queue);
	age_window_state(&m->window_focus);
	age_window_state(&m->minimised);
	age_window_state(&m->in_window);
}

void mouse_button_update(int *state, mouse_button_queue_t *q, int held, int index, mouse_t *m)
{
	if (abs(*state) == 2)
		return;
	if (!held && *state >= 0)
	{
		*state = -2;
		q->focus_click = 0;
	}
	if (!held || *state > 0)
		return;
	// Held while recorded as up: a press seen only by polling
	if (index != 1 && m->window_focus == 2)
	{
		q->focus_click = 1;	// it only gave the window the focus
		return;
	}
	if (m->window_focus >= 0 && m->in_window >= 0 && q->focus_click == 0)
		*state = 2;
}

void sdl_update_mouse(mouse_t *m)
{
	int x = 0, y = 0;
	uint32 mask = gui_input_seam.global_mouse_state(&x, &y);
	recti_t wr = gui_input_seam.window_rect();

	int inside = x >= wr.p0.x && x <= wr.p1.x && y >= wr.p0.y && y <= wr.p1.y;
	if (inside && m->in_window <= 0)
		m->in_window = 2;
	else if (!inside && m->in_window >= 0)
		m->in_window = -2;

	if (m->warp_if_move && (m->d.x != 0. || m->d.y != 0.))
	{
		m->show_cursor = -1;
		m->warp = 1;
	}

	// A press or release counts where it happened: by the time the frame
	// reads the pointer it may have moved on (a quick click, a slow frame)
	if (m->warp == 0)
		m->a = m->a_button_set ? m->a_button : xy(x - wr.p0.x, y - wr.p0.y);
	m->a_button_set = 0;

	// Inside the window the left and right buttons come from events only
	if (m->in_window <= 0)
	{
		mouse_button_update(&m->lmb, &m->lmb_queue, (mask & 1) != 0, 0, m);
		mouse_button_update(&m->rmb, &m->rmb_queue, (mask & 4) != 0, 2, m);
	}
	mouse_button_update(&m->mmb, &m->mmb_queue, (mask & 2) != 0, 1, m);
}

void mouse_post_event_proc(mouse_t *m, zoom_t *zc)
{
	zc->changed = 0;
	sdl_update_mouse(m);
	zoom_keyboard_control(zc, &m->zoom_mode);

	if (m->mmb == -2 && m->zoom_control_enabled)
		zoom_key_released(zc, &m->zoom_mode, 1);
	if (m->mmb == 2 && m->zoom_control_enabled)
		zc->last_press_ms = (int) gui_input_seam.now_ms();

	m->u = to_world_coord_xy(m->a, *zc);

	if (m->zoom_mode && m->pan_lock == 0)
	{
		zc->offset_uq.x = add_qq(zc->offset_uq.x, ddouble(2. * m->d.x * zc->iscrscale));
		zc->offset_uq.y = add_qq(zc->offset_uq.y, ddouble(-2. * m->d.y * zc->iscrscale));
		calc_screen_limits(zc);
	}

	if (m->warp != m->warp_prev)
		m->discard_jump = 1;
	m->warp_prev = m->warp;

	if (m->warp_if_move == 0)
	{
		m->show_cursor = 0;
		m->warp = 0;
	}
	if (m->window_focus < 0)
		m->warp = 0;

	if (m->mmb > 0 && m->zoom_control_enabled)
		zoom_key_released(zc, &m->zoom_mode, 2);	// a long press resets the view

	if (m->zoom_mode)
	{
		if (m->window_focus == -2)
		{
			zc->last_press_ms = (int) gui_input_seam.now_ms();
			zoom_key_released(zc, &m->zoom_mode, 1);
		}
		if (m->zoom_mode)
			m->u = zc->offset_u;	// the pointer sits at the view centre
	}

	m->u_frame = m->u;

	if (m->lmb == 2 || m->rmb == 2)
	{
		m->u_at_press = m->u;
		if (m->in_window != 1)
			m->u_at_press = xy(MOUSE_POS_INVALID, MOUSE_POS_INVALID);
	}
	if (m->window_focus == 2)
		m->u_at_press = xy(MOUSE_POS_INVALID, MOUSE_POS_INVALID);

	// Every left press takes the keyboard focus; a text edit under the
	// pointer takes it back when it runs
	if (m->lmb == 2)
		cur_textedit = NULL;

	reset_insert_rect_array();	// controls placed inside text find their rects again this frame

	// A draw queue stops drawing while the window is minimised, and its
	// data mirror is freed meanwhile and made again on restore
	if (fb->use_drawq)
	{
		if (m->minimised == 2)
		{
			fb->discard = 1;
			data_cl_realloc(-1);
		}
		else if (m->minimised == -2)
		{
			fb->discard = 0;
			data_cl_realloc(0x100000);
		}
	}
}

void sdl_set_mouse_pos_world(xy_t pos)
{
	double x = nearbyint(to_screen_coord_x(pos.x, zc));
	double y = nearbyint(to_screen_coord_y(pos.y, zc));
	// An invalid press position (MOUSE_POS_INVALID) lands far beyond any int:
	// converting it would be undefined, and there is nowhere to warp to
	if (fabs(x) < 1e9 && fabs(y) < 1e9)
		gui_input_seam.warp_in_window((int) x, (int) y);
	mouse.u = pos;
}

// The cursor is drawn twice: a dark outline under it, so it shows on light
// pictures, then the mid-grey shape itself. The outline's lines go into one
// draw-queue bracket that is alpha-blended onto the frame as one (DQB_BLEND),
// so that their overlaps at the corners don't darken twice; in direct mode
// the bracket is nothing and each line blends by itself.
void draw_mousecursor(xy_t pos)
{
	const mouse_t *m = &mouse;
	const lrgb_t black = make_colour_lin(0., 0., 0., 1.), grey = make_colour_lin(0.5, 0.5, 0.5, 1.);
	if (m->in_window < 0)
		return;
	xy_t p = to_screen_coord_xy(pos, zc);

	if (m->in_window > 0 && m->window_focus < 0)
	{
		// Over the window while another application has the focus: a diamond
		auto diamond = [&](double r, lrgb_t colour, blend_func_t bf, double intensity)
		{
			xy_t c[4] = {xy(p.x, p.y - r), xy(p.x + r, p.y), xy(p.x, p.y + r), xy(p.x - r, p.y)};
			for (int i = 0; i < 4; i++)
				draw_line_thin(c[i], c[(i + 1) % 4], drawing_thickness, colour, bf, intensity);
		};
		drawq_bracket_open();
		diamond(32. - M_SQRT2, black, blend_alphablendfg, 2. / 3.);
		drawq_bracket_close(DQB_BLEND);
		diamond(32., grey, cur_blend, 1.);
		return;
	}

	if (m->show_cursor != 0)
		return;	// the system cursor shows, or none at all
	triangle_t arrow = triangle(p, xy(p.x, p.y + 16.), xy(p.x + 10.24, p.y + 12.29392));
	drawq_bracket_open();
	draw_triangle_thin(triangle_dilate(arrow, -1.), drawing_thickness, black, blend_alphablendfg, 2. / 3.);
	drawq_bracket_close(DQB_BLEND);
	draw_triangle_thin(arrow, drawing_thickness, grey, cur_blend, 1.);
}

void mousecursor_logic_and_draw()
{
	mouse_t *m = &mouse;
	if (m->zoom_mode)
	{
		gui_input_seam.set_relative_mode(1);
		sdl_set_mouse_pos_world(m->u);
		if (m->show_cursor == 1)
			m->show_cursor = 0;
	}
	else
	{
		gui_input_seam.set_relative_mode(m->warp);
		if (m->warp || m->warp_prev)
			sdl_set_mouse_pos_world(m->u_at_press);
	}
	gui_input_seam.show_cursor(m->show_cursor == 1);
	draw_mousecursor(m->u);
	zoom_overlay_control(&zc);
}
