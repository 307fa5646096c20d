// tools.h: the current tool and its modifiers (the record `tools`, owned
// here), the magnet, rectangle and move tools, and window-to-image positions.
// The image view shows the crop (crop_x, crop_y, crop_w, crop_h, in image pixels)
// of the image in display_w x display_h window pixels whose top-left corner is
// the image area's (image_area, app/graphics/image_view.h). The frame loop calls these while the mouse acts
// on the view:
//
//	if (magnet) magnet_coordinates(psnd, psnd->img, mouse_function, mouse_ax, mouse_ay, width);
//	paint_rect(screen, psnd, mouse_ax, mouse_ay, fine_mode, start_x, start_y, &first, &last, width, intensity);
//	move_tool_layer(psnd, status, column - start_x, row - start_y);
//
// The shell records the finished move (print_move_tool_cmd, app/gui/panel/recorded_edits.h).
//
// The shell chooses the tool and the modifiers through the functions below
// (the menus, Esc and the panel's buttons), the preferences give the knobs'
// start-up values, and everything else reads the fields:
//
//	tool_select(0);				// Esc: back to the Cursor
//	if (tools.mouse_function == 5) ...	// the Rectangle Tool is in use
//
// The rectangle and move tools rewrite the current layer from its undo copy (taken
// by the frame loop at the press) under image_mutex, so the redraw thread never
// composites a half-restored layer. All of them do nothing on a separator.
#pragma once
#include "app/graphics/image_view.h"	// the image view, WAVEFORM_H and the pointer (mouse_ax, mouse_ay)

struct sound_state_t;
struct image_state_t;

// The tools, the values of tools.mouse_function
enum tool_id {
	TOOL_CURSOR = 0,		// moves the play position; no edit
	TOOL_DARK_SPRAY = 1,		// the four sprays paint dabs (app/graphics/painting.h),
	TOOL_WHITE_PAINT_SPRAY = 2,	// of type tool - TOOL_DARK_SPRAY
	TOOL_BRIGHTEN_SPRAY = 3,
	TOOL_SMART_ERASE = 4,
	TOOL_RECTANGLE = 5,
	TOOL_MOVE = 6,
	TOOL_CENTRAL_POINT = 7,		// sets the layer's central convolution point
	TOOL_COUNT
};
// 1 for the four spray tools
inline int tool_is_spray(int tool) { return tool >= TOOL_DARK_SPRAY && tool <= TOOL_SMART_ERASE; }

// The tool in use and how it acts. Each field changes only through the function
// named beside it; main thread.
struct tool_state_t {
	int mouse_function;	// the tool in use, a tool_id (tool_select)
	int slow_mouse;		// "h" held: the tool cursor stays drawn while the pointer is off the image (tool_set_slow_mouse)
	int harmonics;		// the Harmonics Modifier is on (tool_set_harmonics)
	int magnet;		// the Magnet Modifier is on (tool_set_magnet)
	int magnet_x, magnet_y;	// the point the magnet found, image pixels (magnet_coordinates)
	// The preferences, read once at start-up (tool_set_preferences)
	float tool_width;	// "Tool:Width", the Spray width knob at start-up, px
	float tool_intensity;	// "Tool:Intensity", the Tool intensity knob at start-up, 0..1
	int spray_harmonics;	// "Tool:Spray harmonics": partials painted with the Harmonics Modifier on, the fundamental included
};
extern tool_state_t tools;

void tool_select(int mouse_function);	// the tool in use, a tool_id
void tool_set_slow_mouse(int on);
void tool_set_harmonics(int on);
void tool_set_magnet(int on);
void tool_set_preferences(float tool_width, float tool_intensity, int spray_harmonics);

enum { MOVE_STATUS_TEXT_SIZE = 128 };	// room move_tool_layer needs in status_text

// The image column and row under the pointer (mouse_ax, mouse_ay); the _x, _y
// forms round to the nearest pixel
float mouse_ax_to_xf(int display_w);
float mouse_ay_to_yf(int display_h);
int mouse_ax_to_x(int display_w);
int mouse_ay_to_y(int display_h);

// Moves magnet_x, magnet_y to the strongest point of the current layer's original
// image near the pointer (judged with two harmonics when the Harmonics Modifier is
// on and tool is not TOOL_RECTANGLE); the pointer itself when none is found.
// size is the Spray width knob.
void magnet_coordinates(sound_state_t *s, image_state_t *img, int tool, float mouse_x, float mouse_y, float size);

// One frame of a rectangle drag from (start_x, start_y) (image pixels at the press)
// to the pointer: restores the layer from undo and multiplies the rectangle by
// 1 - intensity (by its inverse 1 / (1 - min(intensity, 0.99999)) with inverse
// set). *first_block .. *last_block receive the synthesis blocks to redo. size is unused.
// The end corner is the pointer's column and row truncated. *painted, when given,
// receives the end corner and the factor this frame used (painted = 0 when it
// changed nothing: no document, a separator, a pointer off any number), which
// is what the stroke's recorded lines must say for a replay to paint the same.
struct rect_painted_t {
	int painted;		// 1 when this frame multiplied the layer (an empty rectangle counts)
	int end_x, end_y;	// the corner opposite the start, in image pixels
	float factor;		// what the rectangle was multiplied by
};
void paint_rect(unsigned char *screen, sound_state_t *s, int mouse_x, int mouse_y, int inverse, int start_x, int start_y,
	int *first_block, int *last_block, float size, float intensity, rect_painted_t *painted = nullptr);

// Multiplies the current layer by factor on columns min(x_a, x_b) .. max - 1 and
// rows min(y_a, y_b) .. max - 1, inside the image. Takes image_mutex.
void paint_rect_abs(unsigned char *screen, sound_state_t *s, int x_a, int y_a, int x_b, int y_b, float factor);

// One frame of a Move Tool drag by (dx, dy) image pixels since the press: with
// Shift held only the axis of the larger move on screen; the layer becomes its
// undo copy shifted, what is uncovered 0. status_text (MOVE_STATUS_TEXT_SIZE
// chars) receives "Moving by ... semitones, ... seconds" (Hz on a linear scale).
// *moved, when given, receives the shift this frame gave the layer, after the
// axis lock (0, 0 when there was no layer to move): the recorded move is this
struct move_painted_t {
	int dx, dy;		// image pixels right and down
};
void move_tool_layer(sound_state_t *s, char *status_text, int dx, int dy, move_painted_t *moved = nullptr);
void move_tool_layer_abs(sound_state_t *s, int dx, int dy);	// the same move, no axis lock nor text; takes image_mutex
// With Shift held (image_flags.shift_held), keeps only the axis of (*dx, *dy)
// that moves further on screen (vertical on a tie); nothing without Shift
void move_tool_axis_lock(image_state_t *img, int *dx, int *dy);
