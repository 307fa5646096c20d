// overlays.h: what is drawn over the image view every frame: the play bar,
// the tool cursor with its harmonic marks and the magnet marker, the 4/4
// rhythm and semitone guides, and the block synthesis progress in the
// waveform strip above the image.
// All of it goes straight into the pixel GUI's screen buffer (SCRN_W x
// SCRN_H, 4 bytes a pixel) after the view was blitted there, and is erased by
// copying back the view's own pixels (img->display), so the view is never
// redrawn for a mark that moved. A mark is white over a dark part of the
// view (mean of R + 2G + B below 513) and black elsewhere, all four bytes.
//
//	every frame, after the image view:
//		draw_overlays((uint32 *) sfb0, s, s->img, mouse_ax, mouse_ay, tool_width, mouse_function, &flip_needed);
//		draw_progress(sfb0, s, strip, &flip_needed, screen_dirty, progress_crop_x);
//
// Main thread only. The rhythm guide holds the image's display_mutex and
// the progress its strip_mutex while reading; the others read display as
// the redraw of the image left it.
#pragma once
#include "support/general/int_types.h"

struct sound_state_t;
struct image_state_t;

// draw_cursor, then draw_beat_bars, then draw_semitone_overlay
void draw_overlays(uint32 *fb, sound_state_t *s, image_state_t *img, int mouse_x, int mouse_y, int tool_width, int tool, int *redraw);
// The play bar, the magnet marker and, for tools 1..5 over the image (or with
// slow_mouse), the crosshair with its harmonic marks; the system cursor
// otherwise (mouse.show_cursor). *redraw = 1 when something moved.
void draw_cursor(uint32 *fb, sound_state_t *s, image_state_t *img, int mouse_x, int mouse_y, int tool_width, int tool, int *redraw);
// 1 when the tool's crosshair is drawn for the pointer at (mouse_x, mouse_y),
// which then hides the system cursor. The main thread sets mouse.show_cursor
// from it: the redraw threads that also draw the cursor leave the mouse alone.
int tool_cursor_drawn(const image_state_t *img, int mouse_x, int mouse_y, int tool);
// The play bar at s.play_pos (only length and play_pos are read); force
// draws it again where it was
void draw_bar(uint32 *fb, image_state_t *img, int *redraw, int force, sound_state_t *s);
void draw_beat_bars(uint32 *fb, sound_state_t *s);	// 16 dashed columns over the image width, with key.rhythm_overlay_on
void draw_semitone_overlay(uint32 *fb, sound_state_t *s);	// dashed rows at the semitones, with key.semitone_overlay_on
// The waveform strip (rows 45.., column 120) with the synthesis blocks not yet
// done in their status colour (palette pixel 4 + status); when strip is given,
// is as wide as the view and force or s->blocks_changed is set
void draw_progress(uint8 *fb, sound_state_t *s, uint8 *strip, int *redraw, int force, int strip_crop_x);

// Frequency-scale formulas of the axis, single precision
float f(float a, float b, float c, float base);
float f_inv(float a, float b, float c, float base);
float g_inv(float a, float b, float c, float base);
