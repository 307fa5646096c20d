// scales.h: the three scales beside the image view, drawn as bitmap-font text
// into the screen buffer: frequencies on the left, note names on the right,
// times below; and the readout of the pointer's time, frequency and note.
//
//	draw_left_scale(sfb0, &img, futura12, ctrl[CTRL_MIN_FREQ], ctrl[CTRL_MAX_FREQ], ctrl[CTRL_FREQ_SCALE]);
//	draw_right_scale(sfb0, &img, futura12, ...the same knobs...);
//	draw_bottom_scale(sfb0, crop_w, crop_x, futura12, ctrl[CTRL_TIME_RES]);
//	mouse_freq_time_pos(text[TEXT_STATUS].text, img.h, mouse_ax, mouse_ay, fmin, fmax, base, ctrl[CTRL_TIME_RES]);
//
// Each scale labels the edges of the visible part of the image, then fills in
// round values from coarse steps to fine ones, keeping labels apart with an
// occupancy map of the scale's pixels; the maps are sized from the window, so
// any window size is safe. The view is read from crop_x .. crop_h.
// Main thread only (the scales keep their text slots and maps between calls).
#pragma once
#include "support/general/int_types.h"
#include "app/font/bitmap_font.h"
#include <string>
#include <vector>

struct image_state_t;
struct panel_control_t;

// Label texts; 0x97 ("\227") is the font's tick glyph. buf takes 64 bytes.
// hz: below 100 "%.1f Hz", below 1000 "%.0f Hz", else kHz with precision
// decimals (0 to 3; another precision writes an empty text)
void sprintf_left_scale(char *buf, int precision, float hz);
// "\227 C5": the name of the note truncated, the octave of the note rounded
void sprintf_right_scale(char *buf, float note);
// 59", 1'05", 1:02'05"; with precision 1 to 3 the milliseconds follow
// (5"500). Returns the length; a precision above 3 (or below 0) writes an
// empty text and returns precision - 1.
int sprintf_bottom_scale(char *buf, int precision, float seconds);

// The scales, from the knobs' values (fmin, fmax and base; the time
// resolution); the image is read for its height only
void draw_left_scale(uint8 *fb, const image_state_t *image, bitmap_font_t font, const panel_control_t &fmin_knob,
	const panel_control_t &fmax_knob, const panel_control_t &base_knob);
void draw_right_scale(uint8 *fb, const image_state_t *image, bitmap_font_t font, const panel_control_t &fmin_knob,
	const panel_control_t &fmax_knob, const panel_control_t &base_knob);
void draw_bottom_scale(uint8 *fb, int crop_w, int crop_x, bitmap_font_t font, const panel_control_t &pps_knob);

// The readout of window position (mx, my) into buf (256 bytes): "5\"250 -
// 440.00 Hz (A4 +00)"; nothing is written outside the image area
void mouse_freq_time_pos(char *buf, int image_h, float mx, float my, float fmin, float fmax, float base, const panel_control_t &pps_knob);

// The labels a scale places, in the order placed: the edges first. pos is the
// window y of the label's top (left, right) or the x of its centre (bottom).
struct scale_label_t {
	int pos;
	std::string text;
};
std::vector<scale_label_t> left_scale_labels(int image_h, float fmin, float fmax, float base, int font_h);
std::vector<scale_label_t> right_scale_labels(int image_h, float fmin, float fmax, float base, int font_h);
// The bottom scale: the two edge times, then round times from steps of a
// minute down to a millisecond, each label 48 pixels clear of the others
// (more for a text too wide for that in font), at most one per 96 pixels of
// the scale in all: the step with more places than that leaves room for
// gets every second, third ... of them, over the whole scale
std::vector<scale_label_t> bottom_scale_labels(int crop_w, int crop_x, float pps, bitmap_font_t font);
int bottom_scale_tick_y();	// the top of the bottom scale's ticks
// The top of the bottom scale's labels: one font height under the ticks, or
// as much higher as keeps their ink clear of the panel's controls and texts
// below (count controls), but never on the ticks' ink
int bottom_scale_label_y(const panel_control_t *controls, int count, bitmap_font_t font);

// The frequencies at the bottom and the top of the view of an image h rows high
void view_frequency_range(int h, float fmin, float fmax, float base, float *low, float *high);
