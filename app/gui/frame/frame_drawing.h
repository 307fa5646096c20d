// frame_drawing.h: the last stage of the frame: what changed is drawn into the
// screen buffer sfb0, copied into sfb1 (with whatever the GUI toolkit drew this
// frame composited over it) and presented.
//
//	every frame, after the dialogs and the synthesis restart:
//		draw_frame(snd, &screen_dirty, &flip_needed, dialogs_drew, &buttons_were_down);
//
// The pixel GUI remembers what it drew last (a control's drawn_frame, a text
// slot's drawn_text and place), so without screen_dirty only the changes are
// drawn, and a frame where nothing changed presents nothing.
// Main thread only; the presentation holds the image's flip_mutex against the
// redraw threads, which draw the image view into sfb0, while it reads sfb0,
// and sends sfb1 to the window without it.
#pragma once
#include "support/general/int_types.h"
#include "support/geometry/rect.h"

struct sound_state_t;
struct text_slot_t;

// Steps of the drawing, for the frame loop's own use and for tests. fb is a
// SCRN_W x SCRN_H screen buffer; *flip_needed is set when anything was drawn.
void draw_screen_base(uint8 *fb, sound_state_t *s, int screen_dirty);	// background, image frame, scales, image view
void draw_panel_sprites(uint8 *fb, int screen_dirty, int *flip_needed);	// controls 0..33
void update_state_texts(sound_state_t *s);	// the play button's and the lossless button's texts
void draw_panel_texts(uint8 *fb, int screen_dirty, int *flip_needed);	// free slots, then the controls' slots
// The status line's room ends at the first panel sprite or text right of its
// start that shares its rows, else at the window's right edge: that x
int status_line_end(const text_slot_t *status);
// A status text wider than its room is cut there in its slot, between words
// where one ends near the cut, and ends in "..."
void status_line_fit(text_slot_t *status);
// The whole drawing into fb, steps in order (without presenting): the
// background, the scales and the image view; the waveform strip with the
// synthesis progress, its blocks placed for the view at progress_crop_x (-1:
// the view's crop_x); the panel; the overlays. The caller holds the image's
// flip_mutex, against the redraw threads that draw into the same buffer.
void draw_screen(uint8 *fb, sound_state_t *s, int *screen_dirty, int *flip_needed, int progress_crop_x = -1);

// sfb0 into sfb1 (through the toolkit's frame when dialogs_drew), then shown;
// clears *screen_dirty and *flip_needed and returns 1. Nothing, and 0, when
// neither is set. A frame without the toolkit's layer, an open menu, a changed
// menu bar or screen_dirty, at the size last shown, copies and sends only the
// parts of sfb0 that differ from what sfb1 holds (screen_damage): the play
// bar's columns, the knob that turned, the text that changed.
int present_frame(sound_state_t *s, int *screen_dirty, int *flip_needed, int dialogs_drew);
// Where gui differs from shown (both w x h, 4 bytes a pixel, rows packed):
// bands of rows that differ, a band going on across fewer than
// SCREEN_DAMAGE_GAP equal rows, each with the columns that differ in any of
// its rows, top to bottom in rects (inclusive corners); rows past the max-th
// band join it. Returns the count, 0 when the two are the same.
enum { SCREEN_DAMAGE_BANDS = 8, SCREEN_DAMAGE_GAP = 16 };
int screen_damage(const uint8 *gui, const uint8 *shown, int w, int h, recti_t *rects, int max);
// Sets *flip_needed under the image's flip_mutex, the lock the image's redraw
// thread sets it under
void request_present(sound_state_t *s, int *flip_needed);

// One frame's drawing and presentation into sfb0 / sfb1. s may be NULL.
// Returns 1 when the frame was presented.
int draw_frame(sound_state_t *s, int *screen_dirty, int *flip_needed, int dialogs_drew, int *buttons_were_down, int progress_crop_x = -1);
