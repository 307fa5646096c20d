// window_screen.h: the window's pixels as the drawing code sees them: the size
// of the window, the two screen buffers and the display's colour pictures.
// Start-up (app/startup.h) makes the window and fills these, the buffers with
// screen_buffers_make; the frame loop has them follow a resize. The pixel GUI,
// the bitmap fonts and the image display draw into sfb0 within SCRN_W x
// SCRN_H and take their colours from the palette picture. Each starts empty
// (0, NULL) until the window exists. Main thread only.
//
//	uint8_t *row = &sfb0[(size_t) y * SCRN_W * 4];	// 4 bytes a pixel: r, g, b, a
#pragma once
#include <cstddef>
#include <cstdint>

extern int SCRN_W, SCRN_H;	// window size in pixels, the screen buffers' drawn area
void screen_size_set(int w, int h);	// SCRN_W x SCRN_H, as the window is made or resized
// The screen buffers, 4 bytes a pixel (r, g, b, a), sized for the largest
// window: the pixel GUI draws into sfb0, sfb1 is the copy that is presented
extern uint8_t *sfb0, *sfb1;

// The display's colour pictures, loaded at start-up from gfx/ (only pic_w,
// pic_h and pic are used): palette pixel i is colour index i of the pixel GUI
struct image_state_t;
extern image_state_t palette, gradient, rainbow;

// The two zeroed screen buffers, sized for the frame buffer's largest
// dimensions (start-up, once the window exists): their pixels, or 0 with a
// message when they could not be allocated (both are then NULL)
size_t screen_buffers_make(uint8_t **screen0, uint8_t **screen1);
// After a resize that grew the frame buffer past the size the buffers were made
// for: new zeroed buffers of the new largest size, swapped in under the image's
// flip_mutex (the redraw threads draw into *screen0 through img->screen, which
// follows). 1 when they were replaced, 0 when they were large enough, -1 when
// the allocation failed (the old buffers are kept and SCRN_W, SCRN_H limited to them).
int screen_buffers_follow_fb(uint8_t **screen0, uint8_t **screen1, image_state_t *img);
size_t screen_buffers_pixels();		// pixels each screen buffer holds
