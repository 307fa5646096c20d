// ctrl_array.h: rows or columns of like controls drawn from arrays in one
// call: checkboxes with an optional "all" box that shows and sets them
// together, radio buttons choosing one index, and knobs. The first control
// gets box; each next one is shifted by step. Control i takes the colour
// colour[i % colour_count].
//
//	const char *names[] = {"Left", "Right"};
//	ctrl_array_checkbox_with_all(on, 2, "Both", col, names, &col, 1, xy(0., -1.), box);
//	ctrl_array_radio(&mode, 3, mode_names, cols, 3, xy(2., 0.), box);
//
// Main thread.
#pragma once
#include "support/general/xyz.h"
#include "support/geometry/rect.h"
#include "support/graphics/raster.h"

struct knob_t;

// 0 for no entries, the common value when all are equal, else 2 (mixed)
int get_state_checkbox_array(int *state, int count);
// The OR of the clicks
int ctrl_array_checkbox(int *state, int count, const char **label, lrgb_t *colour, int colour_count, xy_t step, rect_t box);
// An "all" box in box showing the common state (the mixed glyph when they
// differ); clicking it sets every state to its new value. The array follows
// one step further; its clicks are returned, not the one on "all".
int ctrl_array_checkbox_with_all(int *state, int count, const char *all_label, lrgb_t all_colour, const char **label,
	lrgb_t *colour, int colour_count, xy_t step, rect_t box);
// Radio i is selected when i == *sel; a click sets *sel (the last one clicked wins); 1 on a click
int ctrl_array_radio(int *sel, int count, const char **label, lrgb_t *colour, int colour_count, xy_t step, rect_t box);
// The OR of the knobs' result codes (1 set, 2 dragging)
int ctrl_array_knob(double *value, knob_t *knob, int count, lrgb_t *colour, int colour_count, xy_t step, rect_t box);
// A small knob beside a checkbox's label: a square of 0;1;6 x scale at
// 0;8;6 x scale from box's left edge, index rows of 0;2;3 below row + 0;2
int ctrl_checkbox_subknob(double *value, knob_t *knob, lrgb_t colour, double scale, double row, double index, rect_t box);
