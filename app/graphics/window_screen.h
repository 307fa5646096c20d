// window_screen.h: the window's pixels as the drawing code sees them: the size
// of the window, the two screen buffers and the display's colour pictures.
// Start-up (app/startup.h) makes the window and fills these; the pixel GUI,
// the bitmap fonts and the image display draw into sfb0 within SCRN_W x
// SCRN_H and take their colours from the palette picture. Each starts empty
// (0, NULL) until the window exists. Main thread only.
//
//	uint8_t *row = &sfb0[(size_t) y * SCRN_W * 4];	// 4 bytes a pixel: r, g, b, a
#pragma once
#include <cstdint>

extern int SCRN_W, SCRN_H;	// window size in pixels, the screen buffers' drawn area
// The screen buffers, 4 bytes a pixel (r, g, b, a), sized for the largest
// window: the pixel GUI draws into sfb0, sfb1 is the copy that is presented
extern uint8_t *sfb0, *sfb1;

// The display's colour pictures, loaded at start-up from gfx/ (only pic_w,
// pic_h and pic are used): palette pixel i is colour index i of the pixel GUI
struct image_state_t;
extern image_state_t palette, gradient, rainbow;
