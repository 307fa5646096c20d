// panel_layout.h: building the panel's controls from their pictures and
// laying them out for the window. Built once at start-up after the fonts,
// laid out again whenever the window size, the lossless mode or the "several
// layers" state changes:
//
//	ctrl = control_text_init(&text, &futura12, &futura24);	// loads gfx/*.png
//	after_res_change(ctrl, text, snd);			// places everything for SCRN_W x SCRN_H
//
// The controls' record and the table they are kept in are app/gui/control_panel.h.
// Main thread only.
#pragma once
#include "app/gui/control_panel.h"

struct sound_state_t;

// Builds the 34 controls and the 7 free slots (through text_out) from the
// pictures in gfx/; the controls have no place until after_res_change
panel_control_t *control_text_init(text_slot_t **text_out, bitmap_font_t *font12, bitmap_font_t *font24);

// Frees what control_text_init built (the program keeps its panel to the end;
// tests and tools that build several free them)
void control_text_free(panel_control_t *ctrl, text_slot_t *text);

// Turns knob into knob number (1..9) with the sprite, frame size and frame count
// of template_control and ten text slots in font; a "%%" in a text becomes "%"
void knob_init(panel_control_t *knob, int number, bitmap_font_t *font, const char *tick0, const char *tick1,
	const char *tick2, panel_control_t template_control, const char *tick3, const char *tick4,
	const char *tick5, const char *tick6, const char *unit, const char *label, const char *value_text);

// Builds button's two-frame sprite: the template's up and pressed frames with
// the grey icon (button->w x button->h, 0 = full ink, 255 = none) inked in with
// the template's ink frames. Frees icon (which may be NULL: a plain button).
void make_button_sprite(panel_control_t *button, uint8 *icon, panel_control_t template_control);

// The smallest panel (window pixels below the menu bar) whose layouts keep
// their controls and texts as far apart as a roomy window does, all inside,
// and the image area at least PANEL_MIN_IMAGE_H rows, room for its frequency
// labels. Narrower than PANEL_MIN_W the panel no longer moves with the window
// and its right side is cut off (the Save button lands on the knobs); shorter
// than PANEL_MIN_H the image area shrinks under its labels and the tool
// column comes down to the status line. The lossless layout with several
// layers is wider: narrower than about 1100 pixels its "Layer intensity"
// knob reaches the Save button and its label, and PANEL_MIN_W_LOSSLESS_LAYERS
// keeps them a label's height apart. The window's minimum
// size is made from these (app/startup.h), and follows the panel's mode
// (panel_min_w).
enum { PANEL_MIN_W = 872, PANEL_MIN_W_LOSSLESS_LAYERS = 1128, PANEL_MIN_H = 600, PANEL_MIN_IMAGE_H = 100 };
// The least width of the panel in its mode now (key.panel_lossless_shown, key.several_layers)
int panel_min_w();

// Places every control, control text and free slot for SCRN_W x SCRN_H and the
// panel mode (key.panel_lossless_shown, key.several_layers), sets MARGIN_Y and
// the image area of s->img (at least 1 x 1 pixel) and redraws the image. s may be NULL.
void after_res_change(panel_control_t *ctrl, text_slot_t *text, sound_state_t *s);
void knob_text_reposition(panel_control_t *knob);	// places a knob's ten slots around (x, y)
void image_rect(uint8 *fb);				// the 1-pixel frame around the image area
