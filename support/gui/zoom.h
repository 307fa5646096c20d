// zoom.h: the GUI's zoom controls: zoom mode, the wheel, the Alt keys, the
// middle button and the on-screen overlay, all acting on a view (zoom_t,
// graphics/view.h, which also maps world units to window pixels).
//
//	zoom_keyboard_control(&zc, &zoom_flag);	// once per frame
//	zoom_overlay_control(&zc);		// once per frame, from the cursor step
#pragma once
#include "support/graphics/view.h"

void zoom_toggle(zoom_t *zc, int *zoom_flag);	// switches zoom mode (the view follows the mouse)
void zoom_reset(zoom_t *zc, int *zoom_flag);	// zoom 1, centre 0, leaves zoom mode
void zoom_wheel(zoom_t *zc, int enabled, int steps);	// zoom times 2^(steps/2)
void toggle_guizoom(zoom_t *zc, int restore);	// 0 saves and goes to zoom 1, centre 0; else restores
void change_zoom(xy_t centre, double zoom);	// NaN keeps the centre or the zoom
void change_zoom_and_turn_off_zoom_mode(xy_t centre, double zoom);
// The Alt-key zoom and pan keys, once per frame
void zoom_keyboard_control(zoom_t *zc, int *zoom_flag);
// Middle button: mode 1 on release (short click toggles zoom mode), mode 2 while held (long press resets)
void zoom_key_released(zoom_t *zc, int *zoom_flag, int mode);
// The on-screen pan and zoom buttons while overlay is set; once per frame
// from mousecursor_logic_and_draw, nothing while the window is minimised
void zoom_overlay_control(zoom_t *zc);
// Multiplies the zoom by 2^(halfsteps/2), clamped
void zoom_scale_by_halfsteps(zoom_t *zc, double halfsteps);
