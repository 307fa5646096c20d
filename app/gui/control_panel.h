// control_panel.h: the table of the main window's pixel panel: 34 controls
// drawn from picture sprites (nine knobs, the play button, tool, text and file
// buttons, the resize corner) and the free texts drawn beside them in the
// bitmap font, with the image area the panel leaves. Every room of the shell
// reads it; app/gui/panel/panel_layout.h builds and places the controls,
//	... the frame loop turns knobs and presses buttons through the fields,
//	    app/gui/frame/frame_drawing.h draws what changed ...
//
// Sprites are pictures of the resource folder, 4 bytes a pixel (r, g, b, a, the
// screen buffers' order), frames stacked vertically. A picture that is missing
// or whose height is not a whole number of frames is reported once and left
// out: its control keeps a NULL sprite with no frames and is drawn without it.
// The knob mappings and value texts are in app/gui/panel/knob_mappings.h.
// Main thread only. The program never frees its panel.
#pragma once
#include "support/general/int_types.h"
#include "app/font/bitmap_font.h"
#include "app/graphics/image_view.h"
#include "app/graphics/window_screen.h"
#include <algorithm>

struct sound_state_t;

enum
{
	PANEL_CONTROL_COUNT = 34,
	PANEL_FREE_TEXT_COUNT = 7,	// slots of the global text, tied to no control
	TEXT_SLOT_BYTES = 2048,		// size of each slot's text and drawn_text buffers
	KNOB_TEXT_COUNT = 10,		// seven ticks, the unit, the label, the value
	KNOB_VALUE_SLOT = 9,
};

// Kinds of panel control (panel_control_t.type)
enum
{
	PANEL_KNOB = 0,
	PANEL_PUSH_BUTTON = 1,
	PANEL_TOGGLE_BUTTON = 2,
	PANEL_PLAY_BUTTON = 3,
	PANEL_PICTURE = 4,	// the resize corner
	PANEL_KNOB_BASE = 5,	// drawn only as the background of the knobs and the play button
};

// The controls by index in ctrl
enum
{
	CTRL_KNOB_BASE = 0,
	CTRL_VOLUME = 1, CTRL_MIN_FREQ, CTRL_MAX_FREQ, CTRL_TIME_RES, CTRL_GAMMA,
	CTRL_LAYER_INTENSITY, CTRL_FREQ_SCALE, CTRL_SPRAY_WIDTH, CTRL_TOOL_INTENSITY,	// knobs 1..9
	CTRL_PLAY = 10, CTRL_OPEN, CTRL_SAVE, CTRL_QUIT, CTRL_CORNER,
	CTRL_CURSOR = 15, CTRL_MOVE, CTRL_DARK_SPRAY, CTRL_WHITE_SPRAY, CTRL_BRIGHTEN, CTRL_SMART_ERASE, CTRL_RECTANGLE,	// tools
	CTRL_ROT0 = 22, CTRL_ROT90, CTRL_ROT180, CTRL_ROT270,	// always off-screen
	CTRL_FLIP = 26, CTRL_HELP, CTRL_INVERT, CTRL_MASK_INVERT, CTRL_VISION_MODE,
	CTRL_LOSSLESS = 31, CTRL_HARMONICS, CTRL_MAGNET,
};

// The free text slots by index in text
enum
{
	TEXT_OPEN_LABEL = 0, TEXT_SAVE_LABEL, TEXT_QUIT_LABEL,
	TEXT_STATUS = 3,	// status line: title, tool help, knob help or the pointer readout
	TEXT_TITLE = 4,		// the document title ("Title" command, archives)
	TEXT_STATUS2 = 5,	// a second status line
	TEXT_ROTATION = 6,	// caption of the (hidden) rotation buttons
};

#define PANEL_TITLE "Miravolantex 1.11.2"

struct panel_control_t
{
	int type;		// PANEL_KNOB ... PANEL_KNOB_BASE
	int x, y;		// top-left corner in window pixels; about (-1000, -1000) = hidden
	int w, h;		// size of one sprite frame
	int centre_x, centre_y;	// hit centre, relative to (x, y)
	int frame_count;	// frames in sprite; 0 when the picture was missing
	int frame;		// frame to show; drawing clamps it to frame_count - 1
	int drawn_frame;	// frame drawn last, -1 = never
	float angle;		// knob angle in radians, 0 .. 1.5 pi
	float grip_angle;	// mouse angle around the knob accumulated during a drag
	int hit_radius;		// reacts within this distance of the hit centre
	int dead_radius;	// knob turning ignored within this distance of the hit centre
	uint8 *sprite;		// frame_count frames of w x h x 4 bytes; NULL when missing
	int background;		// control whose sprite is drawn first (knobs, play: 0)
	int blit_mode;		// blit_sprite_mv flags: 2 opaque copy, 10 multiply (top-left corner both)
	int text_count;
	text_slot_t *texts;	// owned, text_count slots
	float value;		// knob value, or a toggle button's state 0.0 / 1.0
	int turned;		// 1 while the user turns the knob; the frame loop applies and clears it
	int lossless_locked;	// greyed and inert in lossless mode (unless force_held)
	int redraw_all;		// operating it asks for a full window redraw every frame
};

inline panel_control_t *ctrl = nullptr;	// the 34 controls, built by control_text_init
inline text_slot_t *text = nullptr;	// the 7 free slots
inline int MARGIN_Y = 280;		// pixels between the image area's bottom and the window's, per layout

// The image area of the SCRN_W x SCRN_H window whose panel leaves margin_y
// pixels below the image (image_area, app/graphics/image_view.h), its size
// clamped to >= 1
inline void panel_image_area(int margin_y, int *x, int *y, int *w, int *h)
{
	const image_area_t a = image_area(SCRN_W, SCRN_H, margin_y);
	*x = a.x;
	*y = a.y;
	// a small window or a tall waveform strip would leave no room: keep one
	// pixel so that nothing divides by the view's size or allocates nothing
	*w = std::max(1, a.w);
	*h = std::max(1, a.h);
}

