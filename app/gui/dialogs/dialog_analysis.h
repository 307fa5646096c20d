// dialog_analysis.h: the "Sound analysis parameters" window, which edits the
// analysis parameters the next "Open" or "Import" of a sound uses (s->anal),
// ticks a "Default" box for each row whose values equal the preference
// defaults, puts a row back to its defaults when its box is ticked, chooses
// the channel of a stereo file and stores the current values as the new
// defaults in the preference file.
//
// The Open window registers it beside itself, with no close box, while its
// flag is set; the window closes together with the Open window:
//
//	window_register(1, (window_func_t) dialog_analysis_param, NULL, &anal_diag_on, 1, no_parent, s);
//
// Each opening puts every parameter back to its default. A field whose text
// doesn't give a usable value (not a number, outside its range, a frequency
// range upside down) is outlined in red and the reason shown where "Saved"
// flashes; its parameter keeps its last good value and "Save as the new
// defaults" refuses to store anything while any field is marked. Main thread.
#pragma once
#include <cstddef>
#include "support/gui/floating_window.h"
#include "support/gui/layout.h"

struct sound_state_t;
struct analysis_params_t;
struct dialog_elem_t;

enum {
	ANAL_WIN_BOX = 0, ANAL_WIN_AREA = 10,	// the window layout: the window and the area the main layout fills
	ANAL_MAIN_BOX = 0,
	ANAL_FREQ_LABEL = 20, ANAL_PPS_LABEL = 30, ANAL_BPO_LABEL = 40, ANAL_MIN_BPO_LABEL = 50,
	ANAL_TRANSITION_LABEL = 60, ANAL_BASE_LABEL = 70, ANAL_BASE_HINT = 71,
	ANAL_DEFAULT_CHECK = 120,	// the six "Default" boxes are 120, 130, ... 170
	ANAL_FMIN_EDIT = 220, ANAL_FMAX_EDIT = 221, ANAL_PPS_EDIT = 230, ANAL_BPO_EDIT = 240,
	ANAL_MIN_BPO_EDIT = 250, ANAL_TRANSITION_EDIT = 260, ANAL_BASE_EDIT = 270,
	ANAL_MONO_RADIO = 300, ANAL_LEFT_RADIO = 301, ANAL_RIGHT_RADIO = 302, ANAL_CHANNEL_LABEL = 309,
	ANAL_SAVE = 400, ANAL_SAVED_LABEL = 401,
	ANAL_ROWS = 6,		// "Default" boxes; the frequency row holds two fields
	ANAL_FIELDS = 7,	// text edits, in the order of anal_fields
	ANAL_BASE_DEFAULT = 2,	// logarithmic
};

// One text edit: its ID, the insert rectangle of the labels it is drawn in,
// the parameter it sets and the "Default" row it belongs to
struct anal_field_t {
	int id;
	int insert_rect;
	size_t param;		// offset of the float in analysis_params_t
	int row;		// 0 to ANAL_ROWS - 1
};
extern const anal_field_t anal_fields[ANAL_FIELDS];

struct anal_dialog_t {
	flwindow_t window;
	gui_layout_t layout_win, layout;
	int def_state[ANAL_ROWS];	// the "Default" boxes as drawn
	int reset_fields[ANAL_ROWS];	// requests to put a row back to its defaults
	int invalid[ANAL_FIELDS];	// the field's text gave no usable value in the last frame
	double saved_time;		// of the last "Save as the new defaults", 0 none
	char fault[256];		// why the first marked field can't be used, "" when none is
	char refusal[300];		// why the last Save stored nothing, "" after a good one
};
extern anal_dialog_t anal_dialog;

extern const char *const anal_win_layout_lines[];
extern const int anal_win_layout_count;
extern const dialog_elem_t anal_win_layout_elems[];
extern const int anal_win_layout_elem_count;
extern const char *const anal_layout_lines[];
extern const int anal_layout_count;
extern const dialog_elem_t anal_layout_elems[];
extern const int anal_layout_elem_count;

// The window function
void dialog_analysis_param(sound_state_t *s);
// The default of a text edit ID (the analysis preferences, 2 for the base), 0 for any other ID
double get_anal_default_value(int id);

// Checks the values of the seven fields (anal_fields order, NaN for a text
// that doesn't evaluate) together: the frequency range is checked against the
// other end's value, or against p's when that value is itself unusable.
// Sets invalid[k] for each unusable field, writes the reason of the first into
// msg ("" when none) and returns how many are unusable.
int anal_fields_check(const double *values, const analysis_params_t *p, int *invalid, char *msg, size_t size);
// "Save as the new defaults": with every field usable, the analysis
// preferences take s's parameters and the preference file is written; else
// nothing is stored and the reason is in msg. 1 when stored.
int anal_save_defaults(anal_dialog_t *d, sound_state_t *s, char *msg, size_t size);
