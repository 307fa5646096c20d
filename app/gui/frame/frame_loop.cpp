// frame_loop.cpp: see frame_loop.h
// The order of a frame is fixed. Steps that later parts of the shell add are
// named where they go, so the order stays readable as they arrive.
#include "app/gui/frame/frame_loop.h"
#include "support/graphics/blending.h"
#include "support/platform/platform_linux.h"
#include "app/gui/frame/action_handlers.h"
#include "app/gui/frame/input_bridge.h"
#include "app/gui/panel/panel_mouse.h"
#include "app/gui/control_panel.h"
#include "app/gui/panel/panel_layout.h"
#include "app/gui/dialogs/dialog_look.h"
#include "app/gui/frame/frame_drawing.h"
#include "app/gui/view/scales.h"
#include "app/gui/view/waveform_strip.h"
#include "app/gui/key_flags.h"
#include "app/io/command_flags.h"
#include "app/gui/menus/menu_table.h"
#include "app/gui/menus/menu_bar.h"
#include "app/gui/dialogs/file_flow.h"
#include "app/gui/frame/keyboard_map.h"
#include "app/gui/frame/synthesis_restart.h"
#include "app/graphics/image_view.h"
#include "app/graphics/window_screen.h"
#include "app/graphics/image_state.h"
#include "app/graphics/image_flags.h"
#include "app/io/early_load.h"
#include "app/io/file_loading.h"
#include "app/io/live_recording.h"
#include "app/io/save_job.h"
#include "app/io/user_notice.h"
#include "app/sound/sound_flags.h"
#include "app/sound/sound_state.h"
#include "support/fileio/prefs.h"
#include "support/general/time.h"
#include "support/general/wrappers.h"
#include "support/graphics/framebuffer.h"
#include "support/gui/events.h"
#include "support/gui/keyboard.h"
#include "support/gui/main_loop.h"
#include "support/gui/mouse.h"
#include "support/gui/textedit.h"
#include "support/gui/window.h"
#include <SDL2/SDL.h>

void frame_state_init(frame_state_t *f, int argc)
{
	*f = frame_state_t{};
	f->screen_dirty = 1;
	f->flip_needed = 1;
	f->first_frame = 1;
	f->argv_state = argc;
	f->menu_hover = f->prev_menu_hover = -1;
	f->prev_menu_opened = -2;
	f->settle_until = get_time_hr() + WINDOW_SETTLE_SECONDS;
}

int eventFilter(SDL_Event *event)
{
	if (event && event->type == SDL_QUIT)
	{
		save_sound_live(NULL, 0, -1);
		exit(0);
	}
	return 1;
}

// The user's own input, as against what the window system tells (a window
// shown, uncovered or focused, the pointer found where it already was when
// the window appears under it) and a worker's wake
static int user_input_event(frame_state_t *f, const SDL_Event &e)
{
	switch (e.type)
	{
		case SDL_MOUSEMOTION:
		{
			const int moved = f->motion_seen && (e.motion.x != f->motion_x || e.motion.y != f->motion_y);
			f->motion_seen = 1;
			f->motion_x = e.motion.x;
			f->motion_y = e.motion.y;
			return moved;
		}
		case SDL_KEYDOWN: case SDL_KEYUP: case SDL_TEXTEDITING: case SDL_TEXTINPUT:
		case SDL_MOUSEBUTTONDOWN: case SDL_MOUSEBUTTONUP: case SDL_MOUSEWHEEL:
		case SDL_FINGERDOWN: case SDL_FINGERUP: case SDL_FINGERMOTION: case SDL_MULTIGESTURE:
		case SDL_DROPFILE: case SDL_DROPTEXT: case SDL_DROPBEGIN: case SDL_DROPCOMPLETE:
			return 1;
	}
	return 0;
}

// A left, middle or right button's event into the queue; 1 for any button
// event (the other buttons have no use)
static int queue_button_event(mouse_edge_queue_t *q, const SDL_Event &e)
{
	if (e.type != SDL_MOUSEBUTTONDOWN && e.type != SDL_MOUSEBUTTONUP)
		return 0;
	int b = e.button.button;
	int index = b == SDL_BUTTON_LEFT ? 0 : b == SDL_BUTTON_MIDDLE ? 1 : b == SDL_BUTTON_RIGHT ? 2 : -1;
	int dir = e.type == SDL_MOUSEBUTTONDOWN ? 1 : -1;
	if (index >= 0 && !mouse_edge_push(q, mouse_edge_t{index, dir, xy(e.button.x, e.button.y), e.button.clicks, 0}))
		wrfprintf(stderr, "A mouse button %s was ignored: %d button events are waiting already\n",
			dir > 0 ? "press" : "release", q->count);
	return 1;
}

int frame_input(frame_state_t *f, const sound_state_t *s)
{
	// Alt+Enter, from the key state the previous frame left
	if (mouse.key_state[SDL_SCANCODE_RETURN] == 2 && get_kb_alt())
	{
		sdl_toggle_borderless_fullscreen();
		f->first_frame = 1;
	}

	mouse_pre_event_proc(&mouse);
	keyboard_pre_event_proc(&mouse);
	// the lossless layout with several layers needs a wider window than the others
	if (panel_min_w() != f->min_w_set)
	{
		f->min_w_set = panel_min_w();
		sdl_window_min_size_set(f->min_w_set, 0);
	}
	int resized = sdl_handle_window_resize(&zc) || f->first_frame;

	SDL_Event event;
	while (SDL_PollEvent(&event))
	{
		// a worker's wake only ends the wait: what it finished is looked at below
		if (main_loop_is_wake_event(&event))
			continue;
		f->active_until = get_time_hr() + FRAME_LINGER_SECONDS;
		if (user_input_event(f, event))
			f->input_until = f->active_until;
		dropfile_event_proc(event);
		if (!queue_button_event(&f->button_edges, event))
			sdl_mouse_event_proc(&mouse, &zc, event);
		sdl_keyboard_event_proc(&mouse, event);
		// while a load runs its progress window is modal, for the keys as for
		// the clicks: an edit made now would be recorded after the load's line
		// but made on the document the load is about to replace, and the
		// history would no longer replay to what the window shows
		keyboard_map_event(&event, cur_textedit != NULL || load_file_pending(s));
		// A window shown or uncovered has lost what was presented: sfb0 still
		// holds it, so presenting again is enough
		if (event.type == SDL_WINDOWEVENT && (event.window.event == SDL_WINDOWEVENT_EXPOSED ||
			event.window.event == SDL_WINDOWEVENT_SHOWN || event.window.event == SDL_WINDOWEVENT_RESTORED))
			f->present_again = 1;
		if (event.type == SDL_QUIT)
		{
			// a recording in progress is completed before the program goes
			save_sound_live(NULL, 0, -1);
			cmd_flags.quit = 1;
		}
	}
	// the oldest button event not yet seen, where it happened
	mouse_edge_frame(&f->button_edges, &mouse);
	mouse_post_event_proc(&mouse, &zc);

	// the pointer, the buttons, the wheel's zoom steps and the middle button's view drag
	input_bridge_frame(&f->mouse_b, menu_bar.menu_opened);
	return resized;
}

void frame_resize(frame_state_t *f, sound_state_t *s)
{
	// the pixel GUI lies below the in-window menu bar
	screen_size_set(fb->w, fb->h > MENU_BAR_H ? fb->h - MENU_BAR_H : 0);
	// a failure is told and limits SCRN_W x SCRN_H to the buffers
	screen_buffers_follow_fb(&sfb0, &sfb1, s ? s->img : NULL);
	after_res_change(ctrl, text, s);
	if (s && s->img)
		waveform_gen(s, s->img->display_w, image_view.WAVEFORM_H);	// the strip at the view's new width
	f->screen_dirty = 1;
	f->settle_until = get_time_hr() + WINDOW_SETTLE_SECONDS;

	if (fb->window == NULL)
		return;
	int maximised = sdl_is_window_maximised(fb->window);
	xyi_t largest = sdl_screen_max_window_size();
	if (!maximised && SCRN_W <= largest.x && SCRN_H <= largest.y)
		pref_set_2val(&pref_def, "Interface:Window dimensions", "x", "", SCRN_W, SCRN_H);
	pref_set_onoff(&pref_def, "Interface:Window is maximised", maximised);
}

void frame_status_notice()
{
	// any button or key newly down puts the notice away, but F3: closing the
	// console is no step past what a line typed there said
	int pressed = mouse.lmb == 2 || mouse.mmb == 2 || mouse.rmb == 2;
	for (int i = 0; i < KEY_STATE_COUNT && !pressed; i++)
		pressed = i != SDL_SCANCODE_F3 && mouse.key_state[i] == 2;
	// a file or page the user asked to open that found no program to open it
	char opener[768];
	if (opener_failure_take(opener, sizeof opener))
		user_notice_set("%s", opener);
	if (text)
		user_notice_show(text[TEXT_STATUS].text, TEXT_SLOT_BYTES, get_time_hr(), pressed);
}

// The panel laid out again when a line or a knob asked for it
static void panel_refresh(frame_state_t *f, sound_state_t *s)
{
	if (!cmd_flags.panel_refresh_req)
		return;
	cmd_flags.panel_refresh_req = 0;
	key.panel_lossless_shown = synthesis_mode().lossless_mode;
	after_res_change(ctrl, text, s);
	f->screen_dirty = 1;
}

void frame_work(frame_state_t *f, sound_state_t *s)
{
	textedit_add(cur_textedit, NULL);
	panel_interaction_mode(f);	// panel, tool, view drag or menu, and the status line's help

	panel_refresh(f, s);
	// the time, frequency and note under the pointer, unless a menu is open
	if (s && ctrl && text && menu_bar.menu_opened < 0)
		mouse_freq_time_pos(text[TEXT_STATUS].text, s->img ? s->img->h : 0, (float) image_view.mouse_ax, (float) image_view.mouse_ay,
			ctrl[CTRL_MIN_FREQ].value, ctrl[CTRL_MAX_FREQ].value, ctrl[CTRL_FREQ_SCALE].value, ctrl[CTRL_TIME_RES]);
	panel_mouse_work(f, s);	// knobs, buttons, tools, view drag, menu
	history_units_action();	// the History menu's unit checks and their preferences
	if (mac_redraw_take())
	{
		// after a native menu action or Esc: everything redrawn, the tool buttons synchronised
		f->screen_dirty = 1;
		f->interaction_mode = 0;
		f->prev_interaction_mode = -1;
		// the menu's interaction ends here, so the menu with it: left open
		// outside its modes it would take no click, nor close on one
		menu_close(f);
	}
	panel_release_work(f, s);	// the Volume gain, Gamma/intensity drags, releases, tool buttons
	f->prev_interaction_mode = f->interaction_mode;
	if (s)
		lossless_size_check(s);
	frame_actions(f, s);	// the requests of key in their fixed order

	// a load's result first: the progress window sees the load over and goes
	// in the frame whose redraw shows the new document, not one frame after it
	if (s)
		loaded_file_reception(s);
	// the lines a load's reception (or this frame's actions) ran ask for the
	// panel again: laid out now, the frame that shows the new document shows
	// it in its layout, redrawn once below by synthesis_restart. Left to the
	// next frame, the layout redrew the image and the whole window again.
	panel_refresh(f, s);
	// the Open window, the console, the dialogs registered by their on-flags, the window manager
	f->dialogs_drew = 0;
	master_interface(s);	// the pixel GUI's place among the toolkit's layouts
	dialogs_frame(s, ctrl, &f->screen_dirty, &f->dialogs_drew);
	// a window that drew with another blending does not leave it to the next frame's drawing
	cur_blend = blend_add;
	if (f->dialogs_drew)
		f->present_again = 1;
	if (s)
		file_flow_step(&f->argv_state, s, &f->screen_dirty);
	frame_late_actions(f, s);	// Copy, Undo, the option toggles, the save of "archive.mva"
	if (cmd_flags.live_toggle_req && s)
		live_synthesis_toggle(s);
	if (s)
		synthesis_restart(s, &f->screen_dirty);
	frame_status_notice();	// last: a failure of this frame shows at once
}

int frame_step(frame_state_t *f, sound_state_t *s)
{
	f->prev_fine_mode = f->fine_mode;
	int resized = frame_input(f, s);
	if (resized)
		frame_resize(f, s);
	frame_work(f, s);

	// An X server can still be applying the window's new size when a frame is
	// presented, which then shows shifted by the difference and stays so, as
	// nothing changes to present it again: frames are presented for a moment
	// after the window appears and after each resize
	if (get_time_hr() < f->settle_until)
		f->present_again = 1;
	// the image's redraw thread sets flip_needed too, under the image's flip_mutex
	if (f->present_again)
		request_present(s, &f->flip_needed);
	f->present_again = 0;
	if (draw_frame(s, &f->screen_dirty, &f->flip_needed, f->dialogs_drew, &f->buttons_were_down, f->progress_crop_x))
	{
		f->frames_presented++;
		f->active_until = get_time_hr() + FRAME_LINGER_SECONDS;
	}

	if (s && s->img)
		s->img->refresh = 0;
	f->first_frame = 0;
	return cmd_flags.quit;
}

// Whether a worker of the document is still at something the window will
// show, a load aside
static int document_busy(const sound_state_t *s)
{
	if (s == NULL)
		return 0;
	if (s->paused.load() != 1 || s->noise_bank_rebuilding.load())
		return 1;
	// a block's new status, for as long as the progress strip can take it in
	if (s->blocks_changed.load() && s->img && strip && s->img->strip_w == s->img->display_w && s->img->display_w > 0)
		return 1;
	if (s->img && s->img->refresh.load() != 0)
		return 1;
	for (int i = 0; s->worker_block && i < s->worker_count; i++)
		if (s->worker_block[i].load() >= 0)
			return 1;
	return 0;
}

// A file being read and analysed: the Open's loader, or the command line's
// early load before it (its progress window shows meanwhile); or a sound
// being saved, whose progress window shows likewise
static int load_under_way(const sound_state_t *s)
{
	return (s && load_file_pending(s)) || early_load_running() || save_job_busy();
}

// Whatever wants frames at the frame rate, but for the window settling, the
// linger of a present or of the window system's events, and a load
static int frame_moving(const frame_state_t *f, const sound_state_t *s, double now)
{
	if (now < f->input_until || f->screen_dirty || f->present_again)
		return 1;
	// the command line's file is opened on the next frame, which its early
	// load's end then wakes: a load period after the first frame, the
	// analysis done meanwhile waited for it to be taken in (not while the
	// question before closing holds it back)
	if (f->argv_state < 0 && key.save_before_close_pending == 0)
		return 1;
	if (mouse.lmb > 0 || mouse.mmb > 0 || mouse.rmb > 0 || f->interaction_mode != 0 || cur_textedit != NULL)
		return 1;
	if (key.step_back_held || key.step_forward_held)
		return 1;
	if (image_flags.paint_queue_busy.load() || image_flags.redraw_req.load() || image_flags.stroke_finish_req.load() || image_flags.change_level_pending.load())
		return 1;
	return document_busy(s);
}

int frame_busy(const frame_state_t *f, const sound_state_t *s, double now)
{
	return now < f->settle_until || now < f->active_until || frame_moving(f, s, now) || load_under_way(s);
}

int frame_wait_ms(const frame_state_t *f, const sound_state_t *s, double start, double now)
{
	int period = FRAME_PERIOD_MS;
	// every frame of a load draws its progress window and presents it whole;
	// at the frame rate that took a core from the analysis it shows
	if (load_under_way(s) && !frame_moving(f, s, now))
		period = FRAME_LOAD_PERIOD_MS;
	else if (!frame_busy(f, s, now))
		return FRAME_IDLE_WAIT_MS;
	int left = period - (int) ((now - start) * 1000. + 0.5);
	return left > 0 ? left : 0;
}

void frame_pause(const frame_state_t *f, const sound_state_t *s, double start)
{
	// What is left of a frame period is slept out: the events and the redraw
	// threads' wakes that come meanwhile are the next frame's. Ended by each,
	// a stroke's frames came at the rate of the pointer's motion and of the
	// view's redraws, near 200 a second, each comparing and sending the whole
	// screen, and took a core from the redraws they showed.
	int wait = frame_wait_ms(f, s, start, get_time_hr());
	if (wait > FRAME_PERIOD_MS)
		main_loop_wait(wait);
	else if (wait > 0)
		sleep_ms(wait);
}

int frame_quit_now(frame_state_t *f, sound_state_t *s)
{
	if (!cmd_flags.quit)
		return 0;
	if (!save_job_busy())
		return 1;
	// The quit is held while a sound is being saved, the frames going on:
	// waited for after the loop, the window stood still at the progress it
	// had, for as long as the save took, with nothing in it that said why.
	// Its progress window says that the editor quits once the file is
	// written, and the frame that takes the save in records it as any
	// save's end is recorded.
	if (!f->quit_waits)
	{
		f->quit_waits = 1;
		f->screen_dirty = 1;
		wrfprintf(stdout, "Waiting for '%s' to be saved\n", save_job_path());
		if (s)
			s->paused = 1;	// the quit silences the editor at once
		sound_flags.suspend_on = 0;	// the save's workers would wait out a suspend for good
	}
	return 0;
}

void frame_loop_run(frame_state_t *f, sound_state_t *s)
{
	for (;;)
	{
		double start = get_time_hr();
		frame_step(f, s);
		if (frame_quit_now(f, s))
			return;
		frame_pause(f, s, start);
	}
}
