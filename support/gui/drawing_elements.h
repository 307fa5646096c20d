// drawing_elements.h: small drawing routines the controls, layouts and
// dialogs share: labels and text blocks fitted into boxes, text at a scale,
// the unit grids behind a layout being edited, a dialog's enclosing frame
// seen from afar, a labelled range box, a bar graph, a titled rounded frame,
// and the arithmetic of regular grids of cells.
//
//	draw_label("Load", colour, 1, box);	// centred, fitted into the world box
//	draw_unit_grid_col(colour_mul(gui_col_def, 0.25), layout_offset, layout_scale);
//
// Boxes are in world units (corners in any order) and are drawn in window
// pixels through the thread's view zc with drawing_thickness and cur_blend,
// unless a function says it takes pixels. Main thread, or any thread drawing
// into its own fb and zc.
#pragma once
#include "support/general/xyz.h"
#include "support/geometry/rect.h"
#include "support/graphics/raster.h"
#include "support/graphics/blending.h"

// The GUI toolkit's default colour; the application sets it at start-up
extern lrgb_t gui_col_def;

struct graph_bar_result_t
{
	int first, last;	// first and last bar drawn; last -1 when none
	int hover_index;	// the bar under the pointer, -1 none
	double hover_pos;	// the pointer's position in bar units, NaN when the graph is off screen
	double scale;		// world units per bar unit
	xy_t offset;		// world position of the graph origin
};

// Text, in the built-in vector font; flags are the text modes (1 centred, 0 left)
void draw_label(const char *label, lrgb_t colour, int flags, rect_t box);	// nothing under one pixel
// The label fitted into the world box at a given intensity, no margin or scale
// limit: the text call every control of the toolkit makes
void draw_label_intensity(const char *label, lrgb_t colour, int flags, double intensity, rect_t box);
// Word-wrapped at a fixed width threshold in text units, then fitted
void draw_text_block(const char *text, lrgb_t colour, int flags, double threshold, rect_t box);
// At a fixed size: units_across text units span the box's width
void draw_text_at_scale(const char *text, lrgb_t colour, int flags, double units_across, rect_t box);

// Grids and frames
void draw_unit_grid_level(lrgb_t colour, xy_t offset, double scale, double level);	// one level of a square grid
void draw_unit_grid_col(lrgb_t colour, xy_t offset, double scale);	// dozenal levels, as layout numbers are written
void draw_unit_grid_decimal(lrgb_t colour, xy_t offset, double scale);
// The layout box grown by margin, placed at offset + scale * point; 1 when it
// lies outside the view (nothing drawn), else 0
int dialog_enclosing_frame(const char *label, lrgb_t colour, xy_t offset, double scale, double margin, rect_t box);
// In window pixels; the label shows only while the layout is drawn small
void display_dialog_enclosing_frame(const char *label, lrgb_t colour, double unit_px, rect_t screen_box);
void draw_rangebox(const char *label, lrgb_t colour, rect_t box);
// Bars of width 1 at integer positions fitted into area; shown_values (may be
// NULL) are printed instead of values
graph_bar_result_t draw_graph_data_bar(float *values, float *shown_values, int count, const char *value_fmt, int autoscale,
	double vmin, double vmax, double bar_width, rect_t area, lrgb_t colour);
// In window pixels: a rounded frame of cells x cell_size with a title band at the top
void draw_titled_roundrect_frame(lrgb_t colour, blend_func_t bf, xy_t pos, double blur, xy_t cells, xy_t cell_size);
rect_t make_title_rect(double y, double height, rect_t box);	// the box's horizontal extent from y to y + height

// Cell grids; indexes of coordinates outside the int range are -2147483648
xy_t get_grid_position(int index, xyi_t dims, int row_major, xy_t origin, xy_t cell);
rect_t get_grid_cell_rect(xyi_t pos, xy_t origin, xy_t cell);
xyi_t get_grid_index_at_point(xy_t p, xy_t origin, xy_t cell);	// floor, so left of the origin is -1
recti_t get_grid_index_rect(xy_t origin, xy_t cell, rect_t r);
