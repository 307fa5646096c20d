// input_bridge.cpp: see input_bridge.h
#include "app/gui/frame/input_bridge.h"
#include "app/gui/key_flags.h"
#include "app/gui/menus/menu_table.h"
#include "app/graphics/image_view.h"
#include "app/graphics/image_state.h"
#include "app/sound/sound_state.h"
#include "support/geometry/rect.h"
#include "support/graphics/blit_rotated.h"
#include "support/graphics/framebuffer.h"
#include "support/graphics/raster.h"
#include "support/graphics/view.h"
#include "support/gui/invisible_button.h"
#include "support/gui/layout.h"
#include "support/gui/layout_geometry.h"
#include "support/gui/mouse.h"
#include "support/gui/zoom.h"
#include "support/graphics/data_cl.h"
#include <cmath>

void old_gui_input_surface_and_conversion(int *x, int *y, int *buttons, int menu_open, int *zoom_steps, int *pan)
{
	// an invisible button over everything stands for the pixel surface: the
	// toolkit's windows drawn over it take the mouse from it
	ctrl_button_state_t surface;
	ctrl_button_invis(&surface, make_rect_off(xy(0., 0.), xy(1e30, 1e30), xy(0.5, 0.5)));
	if (surface.hovered == 0 && menu_open < 0 && surface.pressed_inside == 0)
	{
		*x = *y = POINTER_ELSEWHERE;
		*buttons = 0;
		*pan = 0;
		return;
	}

	// the world position seen through a neutral view is the window position
	zoom_t saved = zc;
	change_zoom(xy(0., 0.), 1.);
	xy_t p = to_screen_coord_xy(mouse.u, zc);
	zc = saved;
	// the pixel GUI starts below the in-window menu bar, whose row is y < 0.
	// The way to world units and back gives a whole pixel less a rounding
	// (299.99999999999994): truncated, a third of the rows and columns read
	// one less, and a Linear Knob Control drag to the window's last row
	// never reached the edge. The nearest pixel is the one under the pointer.
	*x = (int) floor(p.x + 0.5);
	*y = (int) floor(p.y + 0.5) - MENU_BAR_H;

	if (mouse.zoom_mode == 0)
	{
		*zoom_steps += mouse.wheel;
		if (mouse.mmb == 2)
			*pan = 1;
	}
	if (mouse.mmb == -2)
		*pan = 0;

	if (mouse.lmb == 2)
		*buttons |= 1;
	if (mouse.lmb == -2)
		*buttons &= ~1;
	if (mouse.rmb == 2)
		*buttons |= 2;
	if (mouse.rmb == -2)
		*buttons &= ~2;
}

void input_bridge_frame(int *buttons, int menu_open)
{
	int zoom = key.zoom_steps, pan = key.pan_held;
	old_gui_input_surface_and_conversion(&image_view.mouse_ax, &image_view.mouse_ay, buttons, menu_open, &zoom, &pan);
	key.zoom_steps = zoom;
	key.pan_held = pan;
}

void master_interface(sound_state_t *s)
{
	static gui_layout_t layout;
	const char *lines[] = { "elem 10", "type rect", "pos\t0\t-12", "dim\t10\t12", "off\t0\t1", "" };
	make_gui_layout(&layout, lines, sizeof lines / sizeof *lines, "Master interface");

	image_state_t *img = s ? s->img : NULL;
	// only the draw queue reads a byte plane of floats; drawn directly there is nothing to blit
	if (img == NULL || img->composite == NULL || fb == NULL || fb->use_drawq == 0)
		return;
	raster_t r = make_raster_empty();
	r.dim = xyi(img->w, img->h);
	r.buf = (uint8 *) img->composite[0];
	r.buf_size = (size_t) img->w * img->h * sizeof(float);
	r.buf_fmt = BUF_FMT_GREY_FL;
	rect_t area = gui_layout_elem_comp_area_os(&layout, 10, xy(0., 0.));
	blit_in_rect_rotated(&r, 1, 1, to_screen_coord_rect(zc, area), 0., xy(0., 0.));
	cl_unref_raster(&r);
}
