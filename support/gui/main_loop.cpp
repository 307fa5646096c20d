#include "support/gui/main_loop.h"
#include "support/gui/events.h"
#include "support/gui/floating_window.h"
#include "support/gui/layout.h"
#include "support/gui/layout_controls.h"
#include "support/gui/layout_editor.h"
#include "support/gui/keyboard.h"
#include "support/gui/mouse.h"
#include "support/gui/textedit.h"
#include "support/gui/window.h"
#include "support/gui/window_manager.h"
#include "support/gui/zoom.h"
#include "support/graphics/framebuffer.h"
#include "support/vector_type/builtin_font.h"
#include "support/vector_type/font_files.h"
#include "support/vector_type/vector_font.h"
#include "support/general/wrappers.h"
#include "support/general/estimates.h"
#include "support/gui/layout_geometry.h"
#include "support/graphics/drawing_dispatch.h"
#include "support/opencl/opencl_context.h"
#include "support/graphics/framebuffer_cl.h"

#include <SDL2/SDL.h>
#include <atomic>

static int loop_init, exit_flag;

// The wake event's type, registered by the first caller; 0 until then
static std::atomic<Uint32> wake_type{0};
// A wake queued and not yet taken by a wait: set by main_loop_wake, cleared by main_loop_wait
static std::atomic<int> wake_queued{0};

static Uint32 wake_event_type()
{
	Uint32 t = wake_type.load();
	if (t == 0)
	{
		Uint32 got = SDL_RegisterEvents(1);
		if (got == (Uint32) -1)
			return 0;
		// two first callers at once: the first registration stands
		Uint32 expected = 0;
		t = wake_type.compare_exchange_strong(expected, got) ? got : expected;
	}
	return t;
}

int main_loop_is_wake_event(const SDL_Event *e)
{
	return e && wake_type.load() != 0 && e->type == wake_type.load();
}

void main_loop_wake()
{
	if (SDL_WasInit(SDL_INIT_EVENTS) == 0 || wake_queued.exchange(1))
		return;
	SDL_Event e;
	SDL_zero(e);
	e.type = wake_event_type();
	if (e.type == 0 || SDL_PushEvent(&e) != 1)
		wake_queued = 0;
}

int main_loop_wait(int timeout_ms)
{
	if (SDL_WasInit(SDL_INIT_EVENTS) == 0)
		return 0;
	wake_event_type();	// registered here, on the main thread, before any worker needs it
	int got = timeout_ms > 0 ? SDL_WaitEventTimeout(NULL, timeout_ms) : SDL_PollEvent(NULL);
	// a wake taken from here on is a new one, queued again
	wake_queued = 0;
	return got ? 1 : 0;
}

static void main_loop_start(main_loop_params_t p)
{
	fb->use_drawq = p.use_drawq;
	if (p.dim.x == 0 && p.dim.y == 0)
		sdl_graphics_init_autosize(p.title, SDL_WINDOW_RESIZABLE, 0);
	else
		sdl_graphics_init_full(p.title, p.dim, 0, SDL_WINDOW_RESIZABLE);
	if (p.maximise && fb->window)
		SDL_MaximizeWindow(fb->window);

	// init_mouse makes the reset state: buttons up, zoom by the middle button, a new control-identity record
	mouse = init_mouse();
	zc = init_zoom(&mouse, drawing_thickness);
	calc_screen_limits(&zc);

	if (font == NULL)
		font = make_font_from_zball(builtin_font_zball, builtin_font_zball_size);
	loop_init = 1;
}

void ks_sdl_standard_main_loop(main_loop_params_t p)
{
	if (exit_flag)
		return;
	if (loop_init == 0)
		main_loop_start(p);

	while (exit_flag == 0)
	{
		mouse_pre_event_proc(&mouse);
		keyboard_pre_event_proc(&mouse);
		sdl_handle_window_resize(&zc);

		SDL_Event event;
		while (SDL_PollEvent(&event))
		{
			dropfile_event_proc(event);
			sdl_mouse_event_proc(&mouse, &zc, event);
			sdl_keyboard_event_proc(&mouse, event);
			if (event.type == SDL_QUIT)
				exit_flag = 1;	// this frame is still finished
		}

		if (mouse.key_state[SDL_SCANCODE_RETURN] == 2 && get_kb_alt())
			sdl_toggle_borderless_fullscreen();

		textedit_add(cur_textedit, NULL);
		mouse_post_event_proc(&mouse, &zc);

		if (p.frame_func)
			p.frame_func();
		if (p.layout_editor)
			gui_layout_edit_toolbar(mouse.key_state[SDL_SCANCODE_F6] == 2);	// F6 pressed this frame toggles editing

		window_manager();
		mousecursor_logic_and_draw();
		sdl_flip_fb();
	}
}

void dialog_cl_gl_interop_options()
{
	static gui_layout_t layout;
	static const char *const lines[] = {
		"elem 0", "type rect", "label OpenCL/GL Interop Options", "pos\t-0;6\t8;3", "dim\t4\t9;4", "off\t0\t1",
		"elem 10", "type checkbox", "label clFinish()", "pos\t0\t7;6", "dim\t3\t0;10", "off\t0\t1",
		"elem 11", "type checkbox", "label glFinish()", "link_pos_id 10._b", "pos\t0\t-0;1", "dim\t3\t0;10", "off\t0\t1",
		"elem 12", "type checkbox", "label Interop sync", "link_pos_id 11._b", "pos\t0\t-0;1", "dim\t3\t0;10", "off\t0\t1",
		"elem 20", "type label", "link_pos_id 12._b", "pos\t0\t-0;2", "dim\t3\t0;6", "off\t0\t1",
		"elem 21", "type label", "link_pos_id 20._b", "pos\t0\t-0;1", "dim\t3;6\t0;6", "off\t0\t1",
		"elem 30", "type checkbox", "label Test pattern", "link_pos_id 21._b", "pos\t0\t-0;2", "dim\t3\t0;10", "off\t0\t1",
	};
	static flwindow_t window;
	static int test_pattern = 1, counter = 0;
	static int no_cl_flags[3];	// edited, to no effect, outside OpenCL mode

	make_gui_layout(&layout, lines, sizeof(lines) / sizeof(*lines), "CL/GL options");
	if (layout.scale == 0.)
		layout.scale = 1.;
	if (mouse.minimised > 0)
		return;
	flwindow_init_defaults(&window);
	draw_dialog_window_fromlayout(&window, cur_wind_on, &cur_parent_area, &layout, 0);

	fb_cl_t *cl = fb->use_drawq == 1 ? fb->cl : NULL;
	ctrl_checkbox_fromlayout(cl ? &cl->cl_finish_before_gl : &no_cl_flags[0], &layout, 10);
	ctrl_checkbox_fromlayout(cl ? &cl->gl_finish_before_cl : &no_cl_flags[1], &layout, 11);
	ctrl_checkbox_fromlayout(cl ? &cl->cl_acquire_each_frame : &no_cl_flags[2], &layout, 12);

	// The on-screen stamps of the two records before the current one;
	// before two frames were presented there is no rate to show
	const frame_timing_t *t1 = frame_timing_back(1), *t2 = frame_timing_back(2);
	const double s1 = t1 ? t1->t[FT_ON_SCREEN] : 0., s2 = t2 ? t2->t[FT_ON_SCREEN] : 0.;
	double dur = s1 > 0. && s2 > 0. ? s1 - s2 : 0.;
	double est = dur > 0. ? fps_estimate_2speeds(0, dur) : 0.;
	print_to_layout_label(&layout, 20, "%.1f FPS", est > 0. ? 1. / est : 0.);
	print_to_layout_label(&layout, 21, "CL_DEVICE_PREFERRED_INTEROP_USER_SYNC is %s", cl && cl->cl_interop_user_sync ? "true" : "false");
	draw_label_fromlayout(&layout, 20, 9);
	draw_label_fromlayout(&layout, 21, 9);

	ctrl_checkbox_fromlayout(&test_pattern, &layout, 30);
	if (test_pattern)
	{
		// A square walking through a 3 x 3 grid, one cell per frame: a frame
		// shown late or twice breaks the walk visibly
		const int col = counter / 3, row = counter % 3;
		counter = (counter + 1) % 9;
		rect_t cell = offset_scale2_rect(rect(xy(col, -(row + 1)), xy(col + 1, -row)), layout.offset, xy(layout.scale, layout.scale));
		const lrgb_t grey = {16384, 16384, 16384, 32768};
		draw_rect_full(to_screen_coord_rect(zc, cell), drawing_thickness, grey, blend_add, 1.);
	}
}
