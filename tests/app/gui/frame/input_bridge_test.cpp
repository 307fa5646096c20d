// input_bridge_test.cpp: the toolkit's mouse handed to the pixel GUI: a
// dialog under the pointer keeps the clicks from the panel, the buttons,
// the wheel and the middle button's view drag.
#include <gtest/gtest.h>
#include "app/gui/frame/input_bridge.h"
#include "app/gui/key_flags.h"
#include "app/graphics/image_flags.h"
#include "app/io/command_flags.h"
#include "app/sound/sound_flags.h"
#include "app/gui/menus/menu_table.h"
#include "app/graphics/image_view.h"
#include "support/graphics/framebuffer.h"
#include "support/gui/input_seam.h"
#include "support/gui/invisible_button.h"
#include "support/gui/mouse.h"
#include "support/gui/zoom.h"
#include <new>

namespace {

void reset_key() { new (&key) key_flags_t{}; new (&cmd_flags) command_flags_t{}; new (&image_flags) image_flags_t{}; new (&sound_flags) sound_flags_t{}; }

uint32 fake_mouse_state(int *x, int *y) { *x = 400; *y = 300; return 0; }
recti_t fake_window_rect() { return {xyi(0, 0), xyi(999, 599)}; }
void fake_none(int, int) {}
void fake_flag(int) {}
uint32 fake_now() { return 100000; }

// The toolkit's mouse and view of a 1000 x 600 frame buffer, headless
struct Toolkit {
	framebuffer_t *mine, *saved_fb = fb;
	Toolkit()
	{
		gui_input_seam = gui_input_seam_t{fake_mouse_state, fake_window_rect, fake_none, fake_flag, fake_flag, fake_now};
		mine = fb = init_framebuffer(xyi(1000, 600), xyi(0, 0), IMAGE_USE_LRGB);
		mouse = init_mouse();
		mouse.window_focus = 1;
		mouse.in_window = 1;
		zc = init_zoom(&mouse, 0.8);
		calc_screen_limits(&zc);
		reset_key();
	}
	~Toolkit()
	{
		gui_input_seam = default_input_seam();
		free(mouse.ctrl_id);
		mouse.ctrl_id = NULL;
		free_raster(&mine->r);
		free(mine);
		fb = saved_fb;
		reset_key();
	}
	// a frame with the pointer at window pixel (400, 300); lmb, mmb: press 1, release -1
	void frame(int lmb = 0, int mmb = 0, int wheel = 0)
	{
		mouse_pre_event_proc(&mouse);
		if (lmb)
			mouse_button_event(&mouse.lmb, &mouse.lmb_queue, lmb);
		if (mmb)
			mouse_button_event(&mouse.mmb, &mouse.mmb_queue, mmb);
		mouse_post_event_proc(&mouse, &zc);
		mouse.wheel = wheel;
	}
};

} // namespace

TEST(InputBridge, ADialogUnderThePointerKeepsTheMouse)
{
	Toolkit t;
	int buttons = 0;
	// the surface becomes the mouse's choice on the frame after it is first under the pointer
	t.frame();
	input_bridge_frame(&buttons, -1);
	t.frame();
	input_bridge_frame(&buttons, -1);
	EXPECT_EQ(image_view.mouse_ax, 400);
	EXPECT_EQ(image_view.mouse_ay, 300 - MENU_BAR_H);

	// a window drawn after the pixel GUI, under the pointer, takes the mouse from the next frame
	rect_t dialog = make_rect_centred(to_world_coord_xy(xy(400, 300), zc), xy(2., 2.));
	ctrl_button_invis(NULL, dialog);
	t.frame(1);
	input_bridge_frame(&buttons, -1);
	ctrl_button_invis(NULL, dialog);
	EXPECT_EQ(image_view.mouse_ax, POINTER_ELSEWHERE);
	EXPECT_EQ(image_view.mouse_ay, POINTER_ELSEWHERE);
	EXPECT_EQ(buttons, 0) << "the click does not reach the panel";

	// with the in-window menu open the pixel GUI keeps the mouse everywhere
	t.frame(-1);
	input_bridge_frame(&buttons, 2);
	ctrl_button_invis(NULL, dialog);
	EXPECT_EQ(image_view.mouse_ax, 400);
}

TEST(InputBridge, ButtonsWheelAndMiddleButton)
{
	Toolkit t;
	int buttons = 0;
	t.frame();
	input_bridge_frame(&buttons, -1);
	t.frame();
	input_bridge_frame(&buttons, -1);
	t.frame(1, 0, 2);
	input_bridge_frame(&buttons, -1);
	EXPECT_EQ(buttons, 1);
	EXPECT_EQ(key.zoom_steps, 2);
	t.frame(-1, 1);
	input_bridge_frame(&buttons, -1);
	EXPECT_EQ(buttons, 0);
	EXPECT_EQ(key.pan_held, 1) << "the middle button drags the view";
	t.frame(0, -1);
	input_bridge_frame(&buttons, -1);
	EXPECT_EQ(key.pan_held, 0);
}

// Every pixel of the window reads back as itself, less the menu bar's
// height for the rows (the way to world units and back left some a pixel short)
static xyi_t probe_at = {0, 0};
static uint32 probe_state(int *x, int *y) { *x = probe_at.x; *y = probe_at.y; return 0; }
TEST(InputBridge, EveryPixelReadsAsItself)
{
	Toolkit t;
	gui_input_seam.global_mouse_state = probe_state;
	int buttons = 0, wrong = 0;
	for (int axis = 0; axis < 2; axis++)
		for (int i = 0; i < (axis ? 600 : 1000); i++)
		{
			probe_at = axis ? xyi(400, i) : xyi(i, 300);
			t.frame();
			input_bridge_frame(&buttons, -1);
			t.frame();
			input_bridge_frame(&buttons, -1);
			const int got = axis ? image_view.mouse_ay : image_view.mouse_ax, want = axis ? i - MENU_BAR_H : i;
			if (got != want && wrong++ < 5)
				ADD_FAILURE() << (axis ? "row " : "column ") << i << " reads " << got << ", not " << want;
		}
	EXPECT_EQ(wrong, 0);
}
