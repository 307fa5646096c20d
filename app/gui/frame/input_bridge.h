// input_bridge.h: the bridge between the GUI toolkit's mouse (world units,
// per-button edges in `mouse`) and the pixel GUI of the panel, the image view
// and the in-window menu (window pixels, button bits), and the pixel GUI's
// place in the toolkit's layouts.
// Once a frame after the events:
//
//	old_gui_input_surface_and_conversion(&mouse_ax, &mouse_ay, &f.mouse_b, menu_opened, &zoom, &pan);
//	master_interface(psnd);
//
// The pixel GUI has the mouse only when no toolkit window is under the
// pointer, or a menu is open, or a press that began on the pixel GUI is still
// held (a drag that crosses a dialog keeps reporting). Otherwise the pointer
// reads (-1000, -1000) and no button is down, so a click on a dialog never
// reaches the panel or the image. The wheel becomes zoom steps (each a
// factor sqrt(2)) and the middle button a view drag. Main thread only.
#pragma once

struct sound_state_t;

enum { POINTER_ELSEWHERE = -1000 };	// mouse_ax, mouse_ay while the pixel GUI has no mouse

// x, y: the pointer in window pixels; buttons: bit 1 left, bit 2 right, set
// on a press and cleared on a release; menu_open: the open in-window menu,
// -1 for none; *zoom_steps gains the wheel's steps; *pan is set by a middle
// press and cleared by its release
void old_gui_input_surface_and_conversion(int *x, int *y, int *buttons, int menu_open, int *zoom_steps, int *pan);
// The frame loop's call: the pointer into mouse_ax, mouse_ay, *buttons, and
// the wheel and the middle button into key.zoom_steps and key.pan_held
void input_bridge_frame(int *buttons, int menu_open);

// The document's composite placed in the layout "Master interface" for the
// draw queue; with direct drawing there is no queue to show it, and the
// image is shown by the pixel GUI's image view alone
void master_interface(sound_state_t *s);
