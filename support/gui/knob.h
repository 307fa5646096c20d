// knob.h: the knob, the toolkit's numeric control, and its mapping functions.
// A knob is a round dial drawn in a box with its value in the middle, a main
// label and a unit label. Dragging up and down turns it (finer with Shift, much
// finer with Shift+Ctrl, continuously with Alt), a double click resets it to its
// default, and a right click opens a text box where any expression can be typed.
// The dial position runs from 0 to 1 and a mapping function turns it into the
// value and back:
//
//	static knob_t k = make_knob("Gain", 0., knobf_dboff, -60., 0., "%.1f");
//	if (ctrl_knob(&gain_db, &k, colour, box) == 1) record_the_new_gain();
//
// Main thread only; one knob is dragged at a time (the drag state is shared).
#pragma once
#include "support/gui/textedit.h"
#include "support/graphics/raster.h"
#include "support/geometry/rect.h"

struct mouse_t;

// to_pos non-zero: value v to a position in [0, 1]; 0: position v to a value
typedef double (*knob_func_t)(double v, double min, double max, double *arg, int to_pos);

struct knob_t
{
	char *main_label;	// under the dial, in the gap of its arc; not owned
	char *fmt_str;		// printf format of the value, NULL for "%.2f"; not owned
	char *unit_label;	// under the value, may be NULL; not owned
	knob_func_t knob_func;
	double min, max, default_value;
	double arg[4];		// mapping arguments: the offset of knobf_logoff, the scale of knobf_tan
	textedit_t edit;	// the box a value is typed into
	int edit_open;		// 1 while the typing box replaces the value
	int circular;		// an angle or a phase: value and position wrap around
	int arg_count;		// arguments given, for the layout writer
};

// What the mouse did to a knob in this frame, all zero for nothing
struct knob_mouse_t
{
	double vert_delta;	// upward pixels, divided down by the fine modes
	int held, pressed, released, double_clicked, right_clicked;
};

extern const char *const knob_func_name[];
extern knob_func_t knob_func_array[];
extern const int knob_func_count;

knob_t make_knob(const char *main_label, double default_value, knob_func_t knob_func, double min, double max, const char *fmt_str);
void free_knob(knob_t *knob);	// frees its text edit and zeroes the record
knob_func_t knob_func_name_to_ptr(const char *name);	// NULL for NULL, "" or an unknown name
const char *knob_func_ptr_to_name(knob_func_t f);	// NULL for an unknown function

// The mapping functions: each gives the exact end for an end
double knobf_linear(double v, double min, double max, double *arg, int to_pos);
double knobf_log(double v, double min, double max, double *arg, int to_pos);
double knobf_recip(double v, double min, double max, double *arg, int to_pos);
double knobf_dboff(double v, double min, double max, double *arg, int to_pos);	// position 0 is minus infinity dB
double knobf_logoff(double v, double min, double max, double *arg, int to_pos);
double knobf_tan(double v, double min, double max, double *arg, int to_pos);
// The end-point rule alone: replaces an end value or position by its image; 1 when it did
int handle_knobf_edge_cases(knob_func_t f, double *v, int to_pos, double min, double max);

// What the mouse did to the knob in box (world units) in this frame
knob_mouse_t proc_mouse_knob_ctrl(rect_t box, const mouse_t &mouse);
// The box in world units of element id of the knob's built-in layout for a
// knob drawn in box: 10 the typing box, 11 the value, 20 the main label, 30
// the unit label (21 and 31 those of a circular knob), 0 the whole square;
// a zero box for an id it lacks
rect_t knob_elem_box(int id, rect_t box);
// Runs and draws a knob: 0 nothing (or not drawn), 1 the value was set (a drag
// released with a new value, a double click, a typed value), 2 dragged with a
// change in this frame. *v is the value in and out; v may be NULL.
int ctrl_knob(double *v, knob_t *knob, lrgb_t colour, rect_t box);
