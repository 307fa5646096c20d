// panel_mouse.cpp: see panel_mouse.h
#include "app/gui/panel/spray_strokes.h"
#include "app/gui/panel/recorded_edits.h"
#include "app/io/file_loading.h"
#include "app/io/save_job.h"
#include "app/io/user_notice.h"
#include "support/fileio/path.h"
#include "app/gui/panel/panel_mouse.h"
#include "app/gui/frame_state.h"
#include "app/gui/control_panel.h"
#include "app/gui/view/image_display.h"
#include "app/gui/key_flags.h"
#include "app/io/command_flags.h"
#include "app/graphics/image_flags.h"
#include "app/sound/sound_flags.h"
#include "app/gui/panel/knob_mappings.h"
#include "app/gui/menus/menu_actions.h"
#include "app/gui/menus/menu_drawing.h"
#include "app/gui/menus/menu_native.h"
#include "app/gui/menus/menu_table.h"
#include "app/gui/menus/menu_bar.h"
#include "app/graphics/image_view.h"
#include "app/graphics/window_screen.h"
#include "app/io/config.h"
#include "app/shell_seam.h"
#include "app/graphics/gamma_jobs.h"
#include "app/graphics/image_state.h"
#include "app/graphics/painting.h"
#include "app/graphics/tools.h"
#include "app/io/history.h"
#include "app/io/units.h"
#include "app/sound/playback.h"
#include "app/sound/sound_state.h"
#include "app/sound/synth_threads.h"
#include "support/fileio/prefs.h"
#include "support/graphics/framebuffer.h"
#include "support/gui/input_seam.h"
#include "support/platform/platform_linux.h"
#include <cmath>
#include <cstdio>
#include <cstring>

// What lives from a press to its end work, beside the frame state
static struct
{
	ks_thread_t redraw;	// the continuous redraw of a stroke or knob drag, 0 for none
	layer_drag_t drag;	// the Gamma or Layer intensity drag
	int drag_given_up;	// a load came during that drag: no other begins until the knob is let go
	int end_pending;	// a stroke's end work waits for the paint queue
	int end_tool, end_fine, end_x, end_y;	// the stroke that waits, and where it was released
	rect_painted_t rect;	// what the rectangle drag's last frame painted: its lines record this
	move_painted_t move;	// the shift the move drag's last frame gave the layer: its line records this
	int menu_closing;	// a second press on the open menu's title closes it at the release
} pm;

static const float TWO_PI = 2.f * (float) M_PI, KNOB_MAX_ANGLE = 1.5f * (float) M_PI;

const char *tool_help_text(int tool)
{
	static const char *const help[] = {
		NULL,
		"Dark spray tool : Press the left mouse button to darken the area, the right button to restore it",
		"White paint spray tool : Press the left mouse button paint white, the right button to erase",
		"\"Flashlight\" spray tool : Press the left mouse button to brighten the area, the right button to restore it",
		"\"Road roller\" spray tool : Press the left mouse button to level/smart erase the area, the right button to restore it",
		"Rectangle tool : Press the left mouse button to darken the area, the right button to lighten it",
		"Move tool : Hold the shift key to move the layer only horizontally or vertically",
		"Set convolution centre : Click on the image to set the layer's convolution centre",
	};
	return tool >= 0 && tool < TOOL_COUNT ? help[tool] : NULL;
}

static void set_status(const char *msg)
{
	if (text)
		snprintf(text[TEXT_STATUS].text, TEXT_SLOT_BYTES, "%s", msg);
}

static int pointer_in_view(const image_state_t *img)
{
	return image_view.mouse_ax >= img->screen_x && image_view.mouse_ax < img->screen_x + img->display_w &&
		image_view.mouse_ay >= img->screen_y && image_view.mouse_ay < img->screen_y + img->display_h;
}

static float control_distance(const panel_control_t *c, int x, int y)
{
	return hypotf((float) (x - (c->x + c->centre_x)), (float) (y - (c->y + c->centre_y)));
}

void panel_interaction_mode(frame_state_t *f)
{
	int left = f->mouse_b & 1, right = f->mouse_b & 2;
	f->fine_mode = right || (left && key.ctrl_held);

	int prev = f->prev_interaction_mode < 0 ? 0 : f->prev_interaction_mode & ~MOUSE_VIEW_DRAG;
	int base = prev;
	if (f->mouse_b && f->buttons_were_down != 1)
		base = prev == MOUSE_MENU_OPEN ? MOUSE_MENU_OPEN + (image_view.mouse_ay < 0) : MOUSE_PRESS;
	if (f->mouse_b)
		f->interaction_mode = base;
	else
		f->interaction_mode = f->buttons_were_down ? MOUSE_IDLE : base;
	if (key.pan_held)
		f->interaction_mode |= MOUSE_VIEW_DRAG;

	const char *help = tool_help_text(tools.mouse_function);
	set_status(help ? help : PANEL_TITLE);
}

//==== Press resolution ====

static void cursor_jump_to_pointer(sound_state_t *s)
{
	image_state_t *img = s->img;
	const synthesis_mode_t mode = synthesis_mode();
	// lossless synthesis plays the stored blocks even with Live Synthesis set
	if (mode.live_on && !mode.lossless_mode)
	{
		play_keys.current_x = mouse_ax_to_xf(img->display_w);
		play_keys.cursor_jump = 1;
	}
	else if (doc_has_sound(s))
	{
		double x = image_view.crop_x + (double) (image_view.crop_w - 1) * (image_view.mouse_ax - img->screen_x) / img->display_w;
		double pos = s->length * x / img->w + 0.5;
		// within the sound: play_pos indexes its samples, and an image
		// wider than its sound (a sound of fewer samples than columns)
		// would put the last column's position past its end
		s->play_pos = pos < 0. ? 0 : pos >= s->length ? s->length - 1 : (int) pos;
	}
	play_keys.cursor_seek_held = 1;
}

void panel_press(frame_state_t *f, sound_state_t *s)
{
	if (f->interaction_mode != MOUSE_PRESS)
		return;
	int hit = -1;
	const int lossless = synthesis_mode().lossless_mode;
	for (int i = 0; ctrl && i < PANEL_CONTROL_COUNT; i++)
	{
		panel_control_t *c = &ctrl[i];
		if (c->type > PANEL_PLAY_BUTTON || (c->lossless_locked && lossless && !key.force_held))
			continue;
		if (control_distance(c, image_view.mouse_ax, image_view.mouse_ay) <= c->hit_radius)
			hit = i;
	}
	if (hit >= 0)
	{
		panel_control_t *c = &ctrl[hit];
		f->active_control = hit;
		if (c->type == PANEL_KNOB)
			f->knob_reference = cmd_flags.linear_knob_on ? -image_view.mouse_ay * 0.016f :
				(float) M_PI_2 + atan2f((float) (image_view.mouse_ay - (c->y + c->centre_y)), (float) (image_view.mouse_ax - (c->x + c->centre_x))) - c->grip_angle;
		else if ((c->type == PANEL_PUSH_BUTTON || c->type == PANEL_TOGGLE_BUTTON) && c->redraw_all)
			f->screen_dirty = 1;
		f->interaction_mode = MOUSE_CONTROL;
		return;
	}
	image_state_t *img = s ? s->img : NULL;
	if (img && img->display && doc_has_image(s) && pointer_in_view(img))
	{
		if (tools.mouse_function == TOOL_CURSOR)
		{
			f->interaction_mode = MOUSE_SEEK;
			cursor_jump_to_pointer(s);
		}
		// the sound being saved is rendered from the image as it is
		else if (save_job_busy())
		{
			user_notice_set("The image can't be painted while '%s' is being saved", get_filename_from_path(save_job_path()));
			f->interaction_mode = MOUSE_IDLE;
		}
		else
			f->interaction_mode = MOUSE_TOOL;
		return;
	}
	f->interaction_mode = image_view.mouse_ay < 0 ? MOUSE_MENU_BAR : MOUSE_IDLE;
}

//==== Knobs and buttons held ====

int linear_knob_warp_row()
{
	return SCRN_H / 2 + MENU_BAR_H;
}

static float wrap_pi(float a)
{
	if (a > (float) M_PI)
		a -= TWO_PI;
	if (a < (float) -M_PI)
		a += TWO_PI;
	return a;
}

void knob_drag(frame_state_t *f, sound_state_t *s, int knob, int x, int y)
{
	panel_control_t *c = &ctrl[knob];
	int cx = c->x + c->centre_x, cy = c->y + c->centre_y;
	if (control_distance(c, x, y) <= c->dead_radius)
		return;
	float delta;
	if (!cmd_flags.linear_knob_on)
	{
		delta = wrap_pi((float) M_PI_2 + atan2f((float) (y - cy), (float) (x - cx)) - (f->knob_reference + c->grip_angle));
		c->grip_angle = fmodf(c->grip_angle + delta, TWO_PI);
	}
	else
	{
		float p = -y * 0.016f;
		delta = wrap_pi(p - f->knob_reference);
		c->grip_angle = fmodf(c->grip_angle + delta, TWO_PI);
		// at the window's edge the pointer goes back to mid-height, so the drag never runs out of room
		if (y < 1 || y >= SCRN_H - 1)
		{
			// y is the window's row less the menu bar's height
			// (input_bridge.h): sent to window row SCRN_H / 2, the pointer
			// came back MENU_BAR_H above the reference and each warp turned
			// the knob by MENU_BAR_H x 0.016 rad (a third of a radian) with
			// no move of the mouse. It goes to the row read as SCRN_H / 2.
			if (fb)
				gui_input_seam.warp_in_window(x, linear_knob_warp_row());
			p = -(SCRN_H / 2) * 0.016f;
		}
		f->knob_reference = p;
	}

	// turning past an end is not stored, so turning back acts at once
	if ((delta > 0.f && c->angle >= KNOB_MAX_ANGLE) || (delta < 0.f && c->angle <= 0.f))
		delta = 0.f;
	delta = fminf(fmaxf(delta, -2.f), 2.f);
	if (f->fine_mode)
		delta *= 0.01f;
	c->angle = fminf(fmaxf(c->angle + delta, 0.f), KNOB_MAX_ANGLE);
	c->turned = 1;
	c->value = (float) angle_to_value(knob, s, c->angle);
	knob_value_print(knob, *c);
	c->frame = knob_frame(c->angle, c->frame_count);
	set_status("Move the mouse in circles around the knob. Hold the right mouse button for more precision.");
}

static void control_held(frame_state_t *f, sound_state_t *s)
{
	if (f->interaction_mode != MOUSE_CONTROL || ctrl == NULL || f->active_control < 0 || f->active_control >= PANEL_CONTROL_COUNT)
		return;
	int i = f->active_control;
	panel_control_t *c = &ctrl[i];
	int inside = control_distance(c, image_view.mouse_ax, image_view.mouse_ay) <= c->hit_radius;
	switch (c->type)
	{
	case PANEL_KNOB:
		knob_drag(f, s, i, image_view.mouse_ax, image_view.mouse_ay);
		return;
	case PANEL_PUSH_BUTTON:
		c->frame = inside;
		break;
	case PANEL_TOGGLE_BUTTON:
		c->frame = (int) c->value ^ inside;
		break;
	case PANEL_PLAY_BUTTON:
		c->frame = inside | (c->frame & 2);
		break;
	}
	if (c->redraw_all)
		f->screen_dirty = 1;
}

//==== Tools on the image ====

// The continuous redraw of the view while the layer changes under the mouse
static void redraw_thread_start(frame_state_t *f, sound_state_t *s)
{
	image_state_t *img = s->img;
	img->redraw_flag = &f->flip_needed;
	img->screen = sfb0;
	if (pm.redraw == 0)
		ks_thread_create(&pm.redraw, constant_image_redraw_thread, s);
}

static void redraw_thread_stop(sound_state_t *s)
{
	s->img->display_stopped = 1;
	ks_thread_join_and_null(&pm.redraw);
	s->img->display_stopped = 0;
	image_flags.stroke_parts = 0;	// what is left of a stroke's parts goes with the frame's redraw
}

void panel_mouse_quit()
{
	ks_thread_join_and_null(&pm.redraw);
}

static unit_code_t history_unit(int horizontal)
{
	int u = horizontal ? cmd_flags.time_unit : cmd_flags.freq_pos_unit;
	return u > UNIT_NONE && u < UNIT_COUNT ? u : UNIT_PX;
}

// A column (horizontal) or row of the image as recorded: the value in the
// History unit then the unit's name. Notes keep their unit's name too, so the
// reader, which wants both words, reads the position back.
static void position_text(sound_state_t *s, int horizontal, float px, char *out, size_t size)
{
	char value[64];
	unit_code_t u = history_unit(horizontal);
	convert_unit(value, UNIT_PX, u, s, horizontal, 1, px);
	snprintf(out, size, "%s %s", value, unit_name[u]);
}

static void record_centre(sound_state_t *s, int x, int y)
{
	char tx[96], ty[96];
	int redraw = 0;
	position_text(s, 1, (float) x, tx, sizeof tx);
	position_text(s, 0, (float) y, ty, sizeof ty);
	print_cmd_and_run(HISTORY_TIME_LINE, 0, s, &redraw, "Central convolution point %s , %s\n", tx, ty);
}

static void set_layer_centre(sound_state_t *s, int x, int y)
{
	layer_t *l = current_layer(s->img);
	if (l == NULL)
		return;
	ks_mutex_lock(&s->img->image_mutex);
	l->centre_set = 1;
	l->centre_x = x;
	l->centre_y = y;
	ks_mutex_unlock(&s->img->image_mutex);
}

static float knob_value(int i, float fallback)
{
	return ctrl ? ctrl[i].value : fallback;
}

static void tool_on_image(frame_state_t *f, sound_state_t *s)
{
	if (f->interaction_mode != MOUSE_TOOL || !doc_has_image(s))
		return;
	image_state_t *img = s->img;
	// a view drag in the middle of a stroke (End or the middle button held)
	// pauses it: the stroke goes on from where it was, with its undo copy
	int tool = tools.mouse_function, first = (f->prev_interaction_mode & ~MOUSE_VIEW_DRAG) != MOUSE_TOOL;
	int col = mouse_ax_to_x(img->display_w), row = mouse_ay_to_y(img->display_h);
	float width = knob_value(CTRL_SPRAY_WIDTH, tools.tool_width), intensity = knob_value(CTRL_TOOL_INTENSITY, tools.tool_intensity);
	if (first)
	{
		image_flags.stroke_parts = tool_is_spray(tool);
		redraw_thread_start(f, s);
		end_sound_threads(s);
		layer_to_undo(img);
		layer_t *l = current_layer(img);
		// a layer's first spray stroke sets its convolution centre
		if (tool_is_spray(tool) && l && l->centre_set == 0)
		{
			set_layer_centre(s, col, row);
			record_centre(s, col, row);
		}
		f->tool_start_x = col;
		f->tool_start_y = row;
		pm.rect.painted = 0;
		pm.move = {0, 0};
	}
	if (tool_is_spray(tool))
	{
		image_flags.stroke_active = 1;
		paint_point(sfb0, s, f->fine_mode, tool - TOOL_DARK_SPRAY, first, (float) image_view.mouse_ax, (float) image_view.mouse_ay, width, intensity);
	}
	else if (tool == TOOL_RECTANGLE)
		paint_rect(sfb0, s, image_view.mouse_ax, image_view.mouse_ay, f->fine_mode, f->tool_start_x, f->tool_start_y,
			&f->rect_first_block, &f->rect_last_block, width, intensity, &pm.rect);
	else if (tool == TOOL_MOVE)
		move_tool_layer(s, text ? text[TEXT_STATUS].text : NULL, col - f->tool_start_x, row - f->tool_start_y, &pm.move);
	else if (tool == TOOL_CENTRAL_POINT)
		set_layer_centre(s, col, row);
}

static void rectangle_end(frame_state_t *f, sound_state_t *s, int fine, int x, int y)
{
	int n = s->block_count;
	if (s->block_status && n > 0)
	{
		int a = f->rect_first_block - 1, b = f->rect_last_block + 1;
		a = a < 0 ? 0 : a;
		for (int i = a; i <= b && i < n; i++)
			s->block_status[i] = 0;
		s->blocks_changed = 1;
	}
	float v = knob_value(CTRL_TOOL_INTENSITY, tools.tool_intensity), factor;
	if (fine)
	{
		if (v > 0.99f)
			s->img->refresh = 1;
		factor = v > 0.99999f ? 100000.f : 1.f / (1.f - v);
	}
	else
		factor = 1.f - v;
	// the corner and factor the drag painted (the pointer truncated, the
	// lightening's cap), in full, so that the replay multiplies the same pixels
	// by the same number
	if (pm.rect.painted)
	{
		x = pm.rect.end_x;
		y = pm.rect.end_y;
		factor = pm.rect.factor;
	}
	char ax[96], ay[96], bx[96], by[96];
	position_text(s, 1, (float) f->tool_start_x, ax, sizeof ax);
	position_text(s, 0, (float) f->tool_start_y, ay, sizeof ay);
	position_text(s, 1, (float) x, bx, sizeof bx);
	position_text(s, 0, (float) y, by, sizeof by);
	int redraw = 0;
	print_cmd_and_run(HISTORY_TIME_LINE, 0, s, &redraw, "Draw rectangle\nIntensity %.9g", factor);
	print_cmd_and_run(HISTORY_NO_STAMP, 0, s, &redraw, "Rectangle start %s x %s", ax, ay);
	print_cmd_and_run(HISTORY_NO_STAMP, 0, s, &redraw, "Rectangle end %s x %s\n", bx, by);
}

void stroke_end(frame_state_t *f, sound_state_t *s, int tool, int fine, int x, int y)
{
	pm.end_pending = 0;
	redraw_thread_stop(s);
	if (sound_flags.suspend_on || synthesis_mode().live_on)
		shell_seam.start_waveform(s);
	image_flags.stroke_finish_req = 0;
	s->img->refresh = tool == TOOL_MOVE || tool == TOOL_CENTRAL_POINT ? 1 : 2;
	// a spray stroke's dabs marked what they changed, which the frame's
	// redraw composites alone; what the other tools changed goes whole
	if (!tool_is_spray(tool))
		s->img->needs_processing = 1;
	if (tool == TOOL_RECTANGLE)
		rectangle_end(f, s, fine, x, y);
	// the shift the layer was last given (Shift's axis lock as it was then), not
	// the release's: the two differ when the pointer or Shift changed without a frame
	if (tool == TOOL_MOVE)
		print_move_tool_cmd(s, pm.move.dx, pm.move.dy);
	if (tool == TOOL_CENTRAL_POINT)
		record_centre(s, x, y);
}

int stroke_end_pending()
{
	return pm.end_pending;
}

static void stroke_release(frame_state_t *f, sound_state_t *s)
{
	// the button let go while the view is dragged ends the stroke too
	if ((f->prev_interaction_mode & ~MOUSE_VIEW_DRAG) == MOUSE_TOOL && (f->interaction_mode & ~MOUSE_VIEW_DRAG) == MOUSE_IDLE &&
		doc_has_image(s))
	{
		image_flags.stroke_active = 0;
		pm.end_pending = 1;
		pm.end_tool = tools.mouse_function;
		pm.end_fine = f->prev_fine_mode;
		pm.end_x = mouse_ax_to_x(s->img->display_w);
		pm.end_y = mouse_ay_to_y(s->img->display_h);
	}
	// the queue's last dabs are painted first: it asks for the end work once
	// drained, and an idle queue (which may have drained while the image had
	// another refresh pending, and then asks for nothing) lets it run at once
	if (pm.end_pending && (image_flags.stroke_finish_req || !image_flags.paint_queue_busy) && doc_has_image(s))
		stroke_end(f, s, pm.end_tool, pm.end_fine, pm.end_x, pm.end_y);
}

//==== View drag ====

static void view_drag(frame_state_t *f, sound_state_t *s)
{
	int now = (f->interaction_mode & MOUSE_VIEW_DRAG) != 0;
	int before = f->prev_interaction_mode > 0 && (f->prev_interaction_mode & MOUSE_VIEW_DRAG);
	// the view of no image has no size to drag
	if ((!now && !before) || !doc_has_image(s))
		return;
	image_state_t *img = s->img;
	if (now && !before)
	{
		f->pan_start_mouse_x = image_view.mouse_ax;
		f->pan_start_mouse_y = image_view.mouse_ay;
		f->pan_start_centre_x = zoom_center_x;
		f->pan_start_centre_y = zoom_center_y;
		f->progress_crop_x = image_view.crop_x;
	}
	if (now)
	{
		change_zoom_mv(img, zoom_h, zoom_v,
			f->pan_start_centre_x - (float) (image_view.crop_w - 1) * (image_view.mouse_ax - f->pan_start_mouse_x) / img->display_w,
			f->pan_start_centre_y - (float) (image_view.crop_h - 1) * (image_view.mouse_ay - f->pan_start_mouse_y) / img->display_h);
		img->needs_processing = 0;
		image_redraw(s, 1);
		f->screen_dirty = 1;
		return;
	}
	shell_seam.start_waveform(s);
	img->needs_processing = 0;
	image_redraw(s, 0);
	f->screen_dirty = 1;
	f->progress_crop_x = image_view.crop_x;
}

//==== In-window menu ====

void menu_close(frame_state_t *f)
{
	menu_bar_close();
	f->prev_menu_opened = f->prev_menu_hover = -1;
	pm.menu_closing = 0;
	f->screen_dirty = 1;
}

static void in_window_menu(frame_state_t *f)
{
	int mode = f->interaction_mode & ~MOUSE_VIEW_DRAG, prev = f->prev_interaction_mode & ~MOUSE_VIEW_DRAG;
	if (f->prev_interaction_mode < 0)
		prev = -1;
	int in_menu = mode == MOUSE_MENU_OPEN || mode == MOUSE_MENU_BAR;
	int released = mode == MOUSE_IDLE && (prev == MOUSE_MENU_OPEN || prev == MOUSE_MENU_BAR);
	menu_t *menu = menu_bar.menu;
	if (menu == NULL || (!in_menu && !released))
		return;

	if (in_menu && image_view.mouse_ay < 0 && !pm.menu_closing)
		menu_bar_set_opened(menu_bar_title_at(menu, menu_bar.menu_count, image_view.mouse_ax, image_view.mouse_ay));
	const int opened = menu_bar.menu_opened;
	if (opened != f->prev_menu_opened)
		f->screen_dirty = 1;
	menu_bar_set_hover(opened >= 0 && opened < menu_bar.menu_count ? menu_entry_at(&menu[opened], image_view.mouse_ax, image_view.mouse_ay) : -1);
	const int hover = menu_bar.menu_hover;
	if (hover != f->prev_menu_hover)
		f->screen_dirty = 1;
	// a second press on the open menu's title closes it
	if (prev == MOUSE_MENU_OPEN && mode == MOUSE_MENU_BAR && hover < 0 && opened == f->prev_menu_opened)
		pm.menu_closing = 1;
	f->prev_menu_opened = opened;
	f->prev_menu_hover = hover;
	if (!released)
		return;

	if (hover >= 0 && !pm.menu_closing)
	{
		const menu_entry_t *e = &menu[opened].entries[hover];
		if (!e->disabled && e->action)
			menu_do_action(e->action);
	}
	if (image_view.mouse_ay < 0 && menu_bar.menu_opened >= 0 && !pm.menu_closing)
		f->interaction_mode = MOUSE_MENU_OPEN;
	else
		menu_close(f);
}

void panel_mouse_work(frame_state_t *f, sound_state_t *s)
{
	panel_press(f, s);
	image_state_t *img = s ? s->img : NULL;
	if (f->interaction_mode == MOUSE_SEEK && img)
		play_keys.current_x = mouse_ax_to_xf(img->display_w);
	if (f->prev_interaction_mode == MOUSE_SEEK && f->interaction_mode != MOUSE_SEEK)
		play_keys.cursor_seek_held = 0;
	if (tools.magnet && doc_has_image(s))
		magnet_coordinates(s, img, tools.mouse_function, (float) image_view.mouse_ax, (float) image_view.mouse_ay, knob_value(CTRL_SPRAY_WIDTH, tools.tool_width));
	control_held(f, s);
	if (s)
	{
		tool_on_image(f, s);
		stroke_release(f, s);
		view_drag(f, s);
	}
	in_window_menu(f);
}

//==== Releases ====

// The continuous redraw of a Gamma or Layer intensity drag, which shows each
// pass of the drag's job as it ends (image_flags.knob_drag_redraw)
static void knob_redraw_start(frame_state_t *f, sound_state_t *s)
{
	image_flags.knob_drag_redraw = 1;
	redraw_thread_start(f, s);
}

// Before the drag's end or cancel. The flag goes once the redraw has ended:
// cleared before, the redraw's last round would composite the whole image
// as a stroke's redraw does. A pass waiting to be shown stops waiting as
// the redraw is told to stop (display_stopped).
static void knob_redraw_stop(sound_state_t *s)
{
	redraw_thread_stop(s);
	image_flags.knob_drag_redraw = 0;
}

// The Gamma (knob 5) and Layer intensity (knob 6) drags change the layer live;
// 1 on a frame of such a drag, when the releases are not looked at
static int layer_knob_drag(frame_state_t *f, sound_state_t *s)
{
	if (ctrl == NULL || s == NULL)
		return 0;
	int knob = pm.drag.active ? (pm.drag.kind == LAYER_DRAG_GAMMA ? CTRL_GAMMA : CTRL_LAYER_INTENSITY) : f->active_control;
	if (knob != CTRL_GAMMA && knob != CTRL_LAYER_INTENSITY)
		return 0;
	panel_control_t *c = &ctrl[knob];
	// a load replaces the document (or adds a layer and maybe crops) once its
	// result comes in: a drag held on from before would work on a layer that
	// goes, and be recorded after the load's line. It is given up, the layer
	// put back as it was, and the knob does nothing more until it is let go.
	// a save renders the layers as they are: the same holds while it runs
	const int held = load_file_pending(s) || save_job_busy();
	if (held && pm.drag.active)
	{
		knob_redraw_stop(s);
		layer_drag_cancel(&pm.drag);
		refresh_knobs(ctrl, NULL);
		pm.drag_given_up = 1;
	}
	if (f->interaction_mode != MOUSE_CONTROL)
		pm.drag_given_up = 0;
	if (pm.drag_given_up || held)
		return 0;
	if (f->interaction_mode == MOUSE_CONTROL && c->turned && doc_has_image(s) && current_pixel_layer(s->img))
	{
		if (!pm.drag.active)
		{
			knob_redraw_start(f, s);
			layer_drag_begin(&pm.drag, s, knob == CTRL_GAMMA ? LAYER_DRAG_GAMMA : LAYER_DRAG_INTENSITY);
		}
		layer_drag_step(&pm.drag, c->value);
		return 1;
	}
	if (pm.drag.active && f->interaction_mode != MOUSE_CONTROL)
	{
		knob_redraw_stop(s);
		layer_drag_release(&pm.drag, &c->value);
		if (knob == CTRL_LAYER_INTENSITY)
			c->angle = value_to_angle(CTRL_LAYER_INTENSITY, c->value);
		refresh_knobs(ctrl, NULL);
		s->img->refresh = 1;
	}
	return 0;
}

static void lossless_button(sound_state_t *s)
{
	if (orig_snd)
	{
		const synthesis_mode_t mode = synthesis_mode();
		const int on = !mode.lossless_mode;
		synthesis_set_lossless(on);
		if (s && s->img)
			s->img->refresh = 3;
		if (on)
			key.defaults_req = 1;
		// Lossless takes over from live synthesis the way "Synthesis lossless"
		// does, by turning Live Synthesis off: left on, the Options menu would
		// tick a mode that is not playing, and whatever reads Live Synthesis
		// alone would act as if it were
		if (on && mode.live_on)
			cmd_flags.live_toggle_req = 1;
	}
	else
	{
		synthesis_set_lossless(0);
		message_box("Error: Lossless mode requires a sound file to be loaded first\nSee the paragraph 'Limitations' in Section II. Lossless mode of the manual",
			"Lossless mode not turned on", 1);
	}
	cmd_flags.panel_refresh_req = 1;
}

static void push_button_released(int i, sound_state_t *s)
{
	switch (i)
	{
	case CTRL_OPEN: key.open_window_open = 1; break;
	case CTRL_SAVE: key.save_format_open = 1; break;
	case CTRL_QUIT: cmd_flags.quit = 1; break;
	case CTRL_FLIP: key.hflip_req = 1; break;
	case CTRL_HELP: open_manual(); break;
	case CTRL_MASK_INVERT: key.mask_invert_req = 1; break;
	case CTRL_VISION_MODE: key.palette_toggle_req = 1; break;
	case CTRL_LOSSLESS: lossless_button(s); break;
	}
	// the palette is shown at once, not on the next frame
	if (key.palette_toggle_req.exchange(0) && doc_has_image(s))
	{
		s->img->gradient = !s->img->gradient;
		s->img->needs_processing = 0;
		image_redraw(s, 0);
	}
}

// The tool of each tool button, CTRL_CURSOR .. CTRL_RECTANGLE
static const int button_tool[] = { TOOL_CURSOR, TOOL_MOVE, TOOL_DARK_SPRAY, TOOL_WHITE_PAINT_SPRAY,
	TOOL_BRIGHTEN_SPRAY, TOOL_SMART_ERASE, TOOL_RECTANGLE };
enum { TOOL_BUTTON_COUNT = sizeof button_tool / sizeof *button_tool };
static_assert(TOOL_BUTTON_COUNT == CTRL_RECTANGLE - CTRL_CURSOR + 1, "one tool per tool button");

static void toggle_button_released(int i)
{
	if (i >= CTRL_CURSOR && i <= CTRL_RECTANGLE)
		tool_select(button_tool[i - CTRL_CURSOR]);
	if (i == CTRL_INVERT)
		key.invert_req = 1;
	if (i == CTRL_HARMONICS)
		key.harmonics_toggle_req = 1;
	if (i == CTRL_MAGNET)
		key.magnet_toggle_req = 1;
}

// The Gamma and Layer intensity knobs let go show what the layer has: its
// gamma, and 0 dB, as intensity is applied and not kept. A release after a
// drag has set them so already; on a separator, where nothing could change,
// they go back, so the end of the frame doesn't take them for a change.
static void layer_knob_settle(int i, sound_state_t *s)
{
	const layer_t *l = s && s->img ? current_layer(s->img) : NULL;
	if (i == CTRL_GAMMA && l)
		ctrl[i].value = l->gamma;
	else if (i == CTRL_LAYER_INTENSITY)
		ctrl[i].value = 0.f;
	else
		return;
	refresh_knobs(ctrl, NULL);
}

// A knob's value as config.txt keeps it: to a ten-thousandth, which no knob
// turns finer, so that neither a float's noise (25.0000003) nor a near-zero
// (1.0239e-12) reaches the file
static double tidy_setting(double v)
{
	double r = nearbyint(v * 1e4) / 1e4;
	return r == 0. ? 0. : r;	// no "-0"
}

static void control_release(frame_state_t *f, sound_state_t *s)
{
	if (f->prev_interaction_mode != MOUSE_CONTROL || f->interaction_mode != MOUSE_IDLE || ctrl == NULL)
		return;
	int i = f->active_control;
	if (i < 0 || i >= PANEL_CONTROL_COUNT)
		return;
	panel_control_t *c = &ctrl[i];
	if (c->type == PANEL_KNOB)
	{
		c->turned = 0;
		layer_knob_settle(i, s);
		if (i == CTRL_TOOL_INTENSITY)
			pref_set_double(&pref_def, "Tool:Intensity", "%", tidy_setting(c->value * 100.));
		if (i == CTRL_SPRAY_WIDTH)
			pref_set_double(&pref_def, "Tool:Width", " px", tidy_setting(c->value));
	}
	if (c->type == PANEL_PUSH_BUTTON && c->frame == 1)
	{
		push_button_released(i, s);
		c->frame = 0;
	}
	if (c->type == PANEL_TOGGLE_BUTTON)
	{
		if (c->frame != (int) c->value)
			toggle_button_released(i);
		c->frame = (int) c->value;
	}
	if (c->redraw_all)
		f->screen_dirty = 1;
	if (c->type == PANEL_PLAY_BUTTON && (c->frame & 1))
		play_state_flip(c, s);
}

// The tool buttons and the Tools menu show the tool in use
static void tool_buttons_sync(frame_state_t *f)
{
	if (f->interaction_mode != MOUSE_IDLE || f->prev_interaction_mode == MOUSE_IDLE || ctrl == NULL)
		return;
	static const char *const label[TOOL_BUTTON_COUNT] = { "Cursor", "Move Tool", "Dark Spray", "White Paint Spray", "Brighten Spray", "Smart Erase", "Rectangle Tool" };
	for (int b = 0; b < TOOL_BUTTON_COUNT; b++)
	{
		ctrl[CTRL_CURSOR + b].frame = tools.mouse_function != TOOL_CENTRAL_POINT && button_tool[b] == tools.mouse_function;
		shell_seam.menu_check("Tools", label[b], ctrl[CTRL_CURSOR + b].frame);
	}
	if (tools.mouse_function == TOOL_CURSOR)
		ctrl[CTRL_CURSOR].value = 0.f;
	shell_seam.menu_check("Layers", "Set Central Convolution Point", tools.mouse_function == TOOL_CENTRAL_POINT);
}

void panel_release_work(frame_state_t *f, sound_state_t *s)
{
	// the Volume knob is in decibels: 2^(dB x 0.1660964) is 10^(dB / 20)
	if (ctrl && s && ctrl[CTRL_VOLUME].turned)
		s->gain = exp2f(ctrl[CTRL_VOLUME].value * 0.1660964f);
	if (layer_knob_drag(f, s))
		return;
	control_release(f, s);
	tool_buttons_sync(f);
}

int play_state_flip(panel_control_t *play, sound_state_t *s)
{
	int was_playing = play ? (play->frame & 2) != 0 : s && s->paused == 0;
	if (play)
		play->frame = (play->frame & 2) ^ 2;
	if (s)
		s->paused = was_playing ? 1 : 0;
	return was_playing;
}
