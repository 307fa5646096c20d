// layer_commands.h: the command lines that change the layer table and replay painting.
// These are rows of the command reader's table (app/io/command_reader.cpp): making,
// duplicating, merging, deleting, moving and selecting layers, a layer's blend mode,
// gamma, convolution centre, on/off state and name, the whole-layer operations, and
// the spray strokes and rectangles recorded by the painting tools:
//
//	New layer "Layer 1"		Blending multiplication
//	Duplicate layer			Merge down layer
//	Draw white spray		Point size 4 px x 4 px
//	Units px,px			Point intensity 0.25
//	Harmonics 0			Lines
//	120       	300       	T+0.016s	(a dab, while a spray stroke lives)
//
// Every edit of the layer table (insert, remove, reorder, mode, on/off) is made
// under the image's image_mutex, since the redraw thread composites and the paint
// consumer writes pixels meanwhile. Operations, painting, gamma, intensity and
// layer moves belong to the tools (app/graphics/): the lines call them directly
// (layer_operation, layer_move, gamma_layer, intensitify_layer, paint_point_abs,
// paint_rect_abs, move_tool_layer_abs), and each takes image_mutex itself. The
// panel's gamma knob is the shell's, set through shell_seam.set_gamma_knob.
#pragma once
#include "app/graphics/layer_operations.h"	// the OP_ codes and their names
#include "app/graphics/painting.h"	// the bounds of stroke settings

struct sound_state_t;
struct image_state_t;
struct cmd_line_t;

// The bounds of stroke settings (HARMONICS_MAX, POINT_SIZE_PER_SIDE) are the
// paint queue's, app/graphics/painting.h

// The values a "Gamma" or "Multiply layer by" line takes: what the Gamma knob
// (1/16 to 16) and the Layer intensity knob (-60 to +60 dB, a factor up to
// 1000, and 0 for a layer cleared) give
#define GAMMA_LINE_MIN 0.0625f
#define GAMMA_LINE_MAX 16.f
#define MULTIPLY_LINE_MAX 1000.1f

// The reader state of strokes and rectangles, persisting from line to line
struct stroke_state_t {
	int erase;		// erase spray
	int brighten;		// 0 dark, 1 white, 2 brighten, 3 smart erase
	float rad_x, rad_y;	// brush radii in pixels
	float strength;		// dab or rectangle intensity
	int harm_count;		// harmonics painted
	int unit_x, unit_y;	// unit_code_t of point coordinates
	int new_click;		// 0 before the first point of a stroke
	float time_off;		// time of the last point, read and not used
	float x, y;		// the last point
	int ox, oy, rx, ry;	// rectangle corners in pixels
	int rect_start_set, rect_end_set, rect_int_set;
	float old_gamma;	// the gamma before a "Gamma" line
};
extern stroke_state_t stroke_state;
void stroke_state_reset();	// back to the settings of a fresh start

// Rows of the command table: each returns 1 when the line ends at once (no refresh)
int cmd_original_layer(cmd_line_t *c);	// "Original layer image (W x H)"
int cmd_duplicate(cmd_line_t *c);
int cmd_merge(cmd_line_t *c);		// "Merge down layer", "Merge all to new layer"
int cmd_delete(cmd_line_t *c);
int cmd_blending(cmd_line_t *c);
int cmd_gamma(cmd_line_t *c);
int cmd_central(cmd_line_t *c);
int cmd_draw(cmd_line_t *c);
int cmd_intensity(cmd_line_t *c);
int cmd_rectangle(cmd_line_t *c);
int cmd_point(cmd_line_t *c);
int cmd_units(cmd_line_t *c);
int cmd_harmonics(cmd_line_t *c);
int cmd_lines(cmd_line_t *c);
int cmd_operation(cmd_line_t *c);
int cmd_move(cmd_line_t *c);
int cmd_turn(cmd_line_t *c);
int cmd_multiply(cmd_line_t *c);
int cmd_rename(cmd_line_t *c);

// Run for every line that reached the end of the table: draws a rectangle once its
// start, end and intensity are known, and paints the dab of a point line
void stroke_line_after_table(cmd_line_t *c);

int blend_mode_of_name(const char *text);	// the last blend name the text begins with, -1 for none

// Removes the current entry (its data, original and name freed), entries above moving
// down; the caller holds image_mutex and sets current
void layer_remove_current(image_state_t *img);
