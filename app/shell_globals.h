// shell_globals.h: the values the application shell owns that the document and
// the engine read: the image view, the pointer, the waveform strip's height and
// the analysis defaults from the preferences.
// The shell defines and keeps these: the configuration loader (app/io/config.cpp)
// the values read from the preferences, start-up (app/startup.cpp) the window,
// its screen buffers, the pictures, the view and the pointer. Each starts with
// the value of a fresh start. Read and written on the main thread only.
#pragma once
#include <cstdint>

// The image view, in image pixels (set by the display through its zoom)
extern int crop_x, crop_y, crop_w, crop_h;
// The steps between the first and the last of n pixels, at least 1: positions
// across the view (the play bar, the readout, the waveform's rows) are spread
// over crop_w - 1 or crop_h - 1 steps, and a 1-pixel image has none to divide by
inline int view_steps(int n) { return n > 2 ? n - 1 : 1; }
extern int WAVEFORM_H;		// height of the waveform strip above the image, window pixels
extern int mouse_ax, mouse_ay;	// the pointer in window pixels (the frame loop's input)
extern int SCRN_W, SCRN_H;	// window size in pixels, the screen buffers' drawn area
// The screen buffers, 4 bytes a pixel (r, g, b, a), sized for the largest
// window: the pixel GUI draws into sfb0, sfb1 is the copy that is presented
extern uint8_t *sfb0, *sfb1;

// The display's colour pictures, loaded at start-up from gfx/ (only pic_w,
// pic_h and pic are used): palette pixel i is colour index i of the pixel GUI
struct image_state_t;
extern image_state_t palette, gradient, rainbow;

// Analysis defaults, from the preferences at start-up (the configuration loader)
extern float MIN_FREQ, MAX_FREQ;	// Hz
extern float ANAL_PPS, TRANSITION_PPS;	// px/s
extern float ANAL_BPO, MIN_BPO;	// px/octave

// The tool knobs at start-up, from the preferences (the configuration loader)
extern float tool_width;	// Spray width, px
extern float tool_intensity;	// Tool intensity, 0..1
