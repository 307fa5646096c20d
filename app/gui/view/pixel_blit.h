// pixel_blit.h: the blits of the pixel GUI into a screen buffer of SCRN_W x
// SCRN_H pixels, 4 bytes each (r, g, b, a), clipped to the window.
//
//	screen_background(sfb0);				// the whole window in the background grey
//	blit_sprite_mv(sfb0, sprite, w, h, x, y, 2, 0);		// opaque, (x, y) = top-left corner
//	blit_sprite_mv(sfb0, sprite, w, h, x, y, 10, 0);	// multiply the screen by the sprite
//	blit_grey_rect(sfb0, 80, w, 1, x, y);			// a one-pixel grey line
//
// Colours of the pixel GUI are pixels of the palette picture (palette colour i =
// its pixel i); a palette that failed to load (reported by the loader) gives black.
// Main thread, or a thread holding the image's flip_mutex.
#pragma once
#include "support/general/int_types.h"

struct SDL_Surface;

// blit_sprite_mv flags
#define BLIT_NOTHING	1	// without BLIT_MULTIPLY: draw nothing
#define BLIT_CORNER	2	// (x, y) is the top-left corner, else the centre
#define BLIT_MULTIPLY	8	// screen byte x sprite byte / 256; sprite bytes of 255 leave the screen alone

// Draws a w x h sprite into screen. Copy (mode 0: all 4 bytes) or average with
// the screen (mode 1: (src + dst) / 2, bytes 0-2); with BLIT_MULTIPLY, mode 1
// multiplies by (src + 255) / 2 instead: the greyed, half-strength look.
void blit_sprite_mv(uint8 *screen, const uint8 *src, int w, int h, int x, int y, int flags, int mode);
void blit_grey_rect(uint8 *screen, int grey, int w, int h, int x, int y);	// all 4 bytes = grey, top-left at (x, y)
void blit_rect(uint32 *screen, uint32 value, int w, int h, int x, int y);	// each pixel = value, top-left at (x, y)
// Copies h rows of w packed pixels from src into the surface at its pitch,
// clipped to the surface
void surf_array_o(SDL_Surface *surface, const uint32 *src, int w, int h);
void screen_background(uint8 *screen);	// whole window = palette_byte(4): the first byte of palette colour 1
// Byte i of the palette picture; 0 when the picture has no such byte
int palette_byte(int i);
