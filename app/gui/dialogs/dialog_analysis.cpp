// dialog_analysis.cpp: see dialog_analysis.h
#include "app/gui/dialogs/dialog_analysis.h"
#include "app/gui/dialogs/dialog_look.h"
#include "app/io/command_flags.h"
#include "app/io/config.h"
#include "app/spectral/analysis_defaults.h"
#include "app/sound/sound_state.h"
#include "support/fileio/prefs.h"
#include "support/general/time.h"
#include "support/graphics/colour.h"
#include "support/graphics/drawpolygon.h"
#include "support/graphics/framebuffer.h"
#include "support/gui/drawing_elements.h"
#include "support/gui/layout_controls.h"
#include "support/gui/layout_geometry.h"
#include "support/gui/window_manager.h"
#include "support/interpreter/expression.h"
#include "support/math/functions.h"
#include "support/vector_type/insert_rect.h"
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>

// Runs the window that edits a sound's analysis parameters and saves them as defaults. Each frame
// dialog_analysis_param draws the labels, places text edits in the gaps they leave, applies ticked
// defaults, then reads and checks the seven texts together and stores the usable values in the
// sound. The texts, marks and messages live in anal_dialog between frames. The save button checks
// the stored parameters again before they become the defaults.
anal_dialog_t anal_dialog = {};

// One row per text edit: its element id, the insert rectangle it sits in, the offset of its
// parameter and its Default row. The two frequency ends share row 0, so seven fields have six
// boxes. The order is fixed, because anal_fields_check reads v[0] to v[6] by position; a new row
// needs a matching test there.
const anal_field_t anal_fields[ANAL_FIELDS] = {
	{ANAL_FMIN_EDIT, 0, offsetof(analysis_params_t, fmin), 0},
	{ANAL_FMAX_EDIT, 1, offsetof(analysis_params_t, fmax), 0},
	{ANAL_PPS_EDIT, 2, offsetof(analysis_params_t, pps), 1},
	{ANAL_BPO_EDIT, 3, offsetof(analysis_params_t, bpo), 2},
	{ANAL_MIN_BPO_EDIT, 4, offsetof(analysis_params_t, min_bpo), 3},
	{ANAL_TRANSITION_EDIT, 5, offsetof(analysis_params_t, transition_pps), 4},
	{ANAL_BASE_EDIT, 6, offsetof(analysis_params_t, logbase), 5},
};

// The outer window only: element 10 is the area into which the main layout below is fitted, so the
// fields can be rearranged without touching the window.
const char *const anal_win_layout_lines[] = {
	"elem 0", "type none", "label Sound analysis parameters", "pos\t2;7\t1;4", "dim\t4\t3;0;6", "off\t0\t1", "",
	"elem 10", "type rect", "link_pos_id 0", "pos\t0;2;6\t-0;5;6", "dim\t3;7\t2;4;6", "off\t0\t1", "",
};
const int anal_win_layout_count = sizeof(anal_win_layout_lines) / sizeof(*anal_win_layout_lines);
const dialog_elem_t anal_win_layout_elems[] = {{ANAL_WIN_BOX, layout_type_none}, {ANAL_WIN_AREA, layout_type_rect}};
const int anal_win_layout_elem_count = sizeof(anal_win_layout_elems) / sizeof(*anal_win_layout_elems);

// The # operator turns the argument into text without expanding it, so the id has to be written in
// digits: an enum name would end up in the layout as that name. Position and size are zero because
// anal_run_fields supplies the rectangle.
#define ANAL_TEXTEDIT(id) "elem " #id, "type textedit", "pos\t0\t0", "dim\t0", "off\t0", ""
// Each box is linked to its row's label, 120 to 20 and so on, and moves with it. The ids go up in
// tens because dialog_analysis_param computes them as ANAL_DEFAULT_CHECK + 10 * i.
#define ANAL_CHECKBOX(id, link) "elem " #id, "type checkbox", "label Default", "link_pos_id " #link, "pos\tv2", "dim\tv3", "off\t1\t0;6", ""

// The "v" lines define sizes that elements refer to as v1, v2 and v3, so changing one changes all
// the rows that use it. The rows hang from one another through link_pos_id: moving element 20
// moves the labels below it as well.
const char *const anal_layout_lines[] = {
	"v 1 14 0;8", "v 2 -0;4 -0;4", "v 3 1;8 0;6", "",
	"elem 0", "type rect", "pos\t-2\t0;1", "dim\t13;1\t8;9;6", "off\t0\t1", "",
	"elem 20", "type label", "label Frequency range: \uE01C\uE01A\U000E0100\u200A-\u200A\uE023\uE016\U000E0101\u2009Hz",
		"pos\t0\t0", "dim\tv1", "off\t0\t1", "",
	"elem 30", "type label", "label Time resolution: \uE01C\uE01A\U000E0102\u200Apx/s", "link_pos_id 20", "pos\t0\t-1", "dim\tv1", "off\t0\t1", "",
	"elem 40", "type label", "label Pitch resolution: \uE01C\uE01A\U000E0103\u200Apx/octave", "link_pos_id 30", "pos\t0\t-1", "dim\tv1", "off\t0\t1", "",
	"elem 50", "type label", "label Minimum pitch resolution: \uE01C\uE01A\U000E0104\u200Apx/octave", "link_pos_id 40", "pos\t0\t-1", "dim\tv1", "off\t0\t1", "",
	"elem 60", "type label", "label Transition time resolution: \uE01C\uE01A\U000E0105\u200Apx/s", "link_pos_id 50", "pos\t0\t-1", "dim\tv1", "off\t0\t1", "",
	"elem 70", "type label", "label Frequency scale: \uE01C\uE01A\U000E0106\u200A \uE024\uE016\U000E0107", "link_pos_id 60", "pos\t0\t-1", "dim\tv1", "off\t0\t1", "",
	"elem 71", "type label", "label 1\u00A0=\u00A0linear 2\u00A0=\u00A0logarithmic", "link_pos_id 70", "pos\t6;8;6\t0;1", "dim\t2;8;6\t0;10", "off\t0\t1", "",
	ANAL_CHECKBOX(120, 20), ANAL_CHECKBOX(130, 30), ANAL_CHECKBOX(140, 40),
	ANAL_CHECKBOX(150, 50), ANAL_CHECKBOX(160, 60), ANAL_CHECKBOX(170, 70),
	ANAL_TEXTEDIT(220), ANAL_TEXTEDIT(221), ANAL_TEXTEDIT(230), ANAL_TEXTEDIT(240),
	ANAL_TEXTEDIT(250), ANAL_TEXTEDIT(260), ANAL_TEXTEDIT(270),
	"elem 300", "type radio", "label Mix to mono", "link_pos_id 170", "pos\t-1;8\t-1;2", "dim\t3;5\t0;7;6", "off\t0\t1", "",
	"elem 301", "type radio", "label Left only", "link_pos_id 300", "pos\t0\t-0;9", "dim\t3;5\t0;7;6", "off\t0\t1", "",
	"elem 302", "type radio", "label Right only", "link_pos_id 301", "pos\t0\t-0;9", "dim\t3;5\t0;7;6", "off\t0\t1", "",
	"elem 309", "type label", "label Channel selection", "link_pos_id 300", "pos\t0;2\t0;1", "dim\t3;6\t0;5", "off\t0", "",
	"elem 400", "type button", "label Save as the new defaults", "pos\t9;8\t-8;8;6", "dim\t4;9\t2", "off\t1\t0", "",
	"elem 401", "type label", "label \u2714 Saved \uE015\uE022\uE020", "link_pos_id 400", "pos\t0\t2;0;6", "dim\t4;9\t0;7;6", "off\t1\t0", "",
};
#undef ANAL_TEXTEDIT
#undef ANAL_CHECKBOX
const int anal_layout_count = sizeof(anal_layout_lines) / sizeof(*anal_layout_lines);
const dialog_elem_t anal_layout_elems[] = {
	{ANAL_MAIN_BOX, layout_type_rect},
	{ANAL_FREQ_LABEL, layout_type_label}, {ANAL_PPS_LABEL, layout_type_label}, {ANAL_BPO_LABEL, layout_type_label},
	{ANAL_MIN_BPO_LABEL, layout_type_label}, {ANAL_TRANSITION_LABEL, layout_type_label}, {ANAL_BASE_LABEL, layout_type_label},
	{ANAL_BASE_HINT, layout_type_label},
	{120, layout_type_checkbox}, {130, layout_type_checkbox}, {140, layout_type_checkbox},
	{150, layout_type_checkbox}, {160, layout_type_checkbox}, {170, layout_type_checkbox},
	{ANAL_FMIN_EDIT, layout_type_textedit}, {ANAL_FMAX_EDIT, layout_type_textedit}, {ANAL_PPS_EDIT, layout_type_textedit},
	{ANAL_BPO_EDIT, layout_type_textedit}, {ANAL_MIN_BPO_EDIT, layout_type_textedit},
	{ANAL_TRANSITION_EDIT, layout_type_textedit}, {ANAL_BASE_EDIT, layout_type_textedit},
	{ANAL_MONO_RADIO, layout_type_radio}, {ANAL_LEFT_RADIO, layout_type_radio}, {ANAL_RIGHT_RADIO, layout_type_radio},
	{ANAL_CHANNEL_LABEL, layout_type_label}, {ANAL_SAVE, layout_type_button}, {ANAL_SAVED_LABEL, layout_type_label},
};
const int anal_layout_elem_count = sizeof(anal_layout_elems) / sizeof(*anal_layout_elems);

// Serves both the comparison that ticks the Default boxes and the values a reset writes. An id
// that is not a field gives 0.
double get_anal_default_value(int id)
{
	switch (id)
	{
		case ANAL_FMIN_EDIT: return MIN_FREQ;
		case ANAL_FMAX_EDIT: return MAX_FREQ;
		case ANAL_PPS_EDIT: return ANAL_PPS;
		case ANAL_BPO_EDIT: return ANAL_BPO;
		case ANAL_MIN_BPO_EDIT: return MIN_BPO;
		case ANAL_TRANSITION_EDIT: return TRANSITION_PPS;
		case ANAL_BASE_EDIT: return ANAL_BASE_DEFAULT;
	}
	return 0.;
}

// Reaches the parameter by its byte offset, so every member named in anal_fields has to be a
// float; another type would be misread without a compile error.
static float *param_of(analysis_params_t *p, const anal_field_t *f)
{
	return (float *) ((char *) p + f->param);
}

static float param_get(const analysis_params_t *p, const anal_field_t *f)
{
	return *(const float *) ((const char *) p + f->param);
}

// The parameters are floats: a value counts as the default when it gives the same float
static int same_float(double a, double b)
{
	// As doubles, 27.1234 and 27.1234f differ; narrowed to float they are equal. The finite test
	// makes a text that gives no number count as different.
	return std::isfinite(a) && (float) a == (float) b;
}

// The shortest text of the float v that reads back as the same float, so a
// default such as 27.1234f ticks its box instead of showing "27.1234" != 27.1234f
static void print_float_field(gui_layout_t *layout, int id, double v)
{
	char text[32];
	// Nine significant digits are enough to restore any float, so the loop always ends with a text
	// that reads back. 27.5 stops at six digits, while the float nearest to 1/3 needs eight,
	// "0.33333334".
	for (int digits = 6; digits <= 9; digits++)
	{
		snprintf(text, sizeof text, "%.*g", digits, v);
		if ((float) strtod(text, NULL) == (float) v)
			break;
	}
	print_to_layout_textedit(layout, id, 0, "%s", text);
}

// The ranges come from the preference file's checks, so that what is saved
// here reads back unchanged at the next start
int anal_fields_check(const double *v, const analysis_params_t *p, int *invalid, char *msg, size_t size)
{
	// An empty message means the field is valid, so the tests below only have to write a message
	// to mark a fault.
	char m[ANAL_FIELDS][160] = {};
	auto usable = [](double x, double lo, double hi) { return std::isfinite(x) && x >= lo && x <= hi; };
	// each end of the range against the other end as typed, or as stored when what is typed there is unusable
	double fmin = std::isfinite(v[0]) && v[0] > 0. ? v[0] : p->fmin;
	// With 500 typed as lowest and 100 as highest, each end fails against the other and both are
	// marked. If the highest is not a number, the stored one stands in, so a good lowest value is
	// not marked for the other field's fault.
	double fmax = std::isfinite(v[1]) && v[1] > 0. ? v[1] : p->fmax;

	if (!(std::isfinite(v[0]) && v[0] > 0. && v[0] < fmax))
		snprintf(m[0], sizeof m[0], "The lowest frequency must be a number of Hz above 0 and below the highest (%g Hz)", fmax);
	if (!(std::isfinite(v[1]) && v[1] > fmin && v[1] <= CONFIG_FREQ_MAX))
		snprintf(m[1], sizeof m[1], "The highest frequency must be a number of Hz above the lowest (%g Hz), up to %g Hz", fmin, CONFIG_FREQ_MAX);
	if (!usable(v[2], CONFIG_PPS_MIN, CONFIG_PPS_MAX))
		snprintf(m[2], sizeof m[2], "The time resolution must be a number from %g to %g px/s", CONFIG_PPS_MIN, CONFIG_PPS_MAX);
	if (!usable(v[3], CONFIG_BPO_MIN, CONFIG_BPO_MAX))
		snprintf(m[3], sizeof m[3], "The pitch resolution must be a number from %g to %g px/octave", CONFIG_BPO_MIN, CONFIG_BPO_MAX);
	if (!usable(v[4], CONFIG_BPO_MIN, CONFIG_BPO_MAX))
		snprintf(m[4], sizeof m[4], "The minimum pitch resolution must be a number from %g to %g px/octave", CONFIG_BPO_MIN, CONFIG_BPO_MAX);
	if (!usable(v[5], CONFIG_PPS_MIN, CONFIG_PPS_MAX))
		snprintf(m[5], sizeof m[5], "The transition time resolution must be a number from %g to %g px/s", CONFIG_PPS_MIN, CONFIG_PPS_MAX);
	// the scale raises the base to the number of octaves in float: it must stay finite
	double octaves = fmax > fmin && fmin > 0. ? log2(fmax / fmin) : 0.;
	// From 20 to 20000 Hz is about 9.97 octaves. A base of 4096 gives 9.97 x 12, about 119.6, and
	// passes; 10000 gives about 132 and is refused. The limit of 120 stays below the 2^128 at
	// which a float overflows. A reversed range counts as 0 octaves, so the base is not blamed for
	// it.
	if (!(std::isfinite(v[6]) && v[6] >= 1. && octaves * log2(v[6]) < 120.))
		snprintf(m[6], sizeof m[6], "The frequency scale base must be 1 (linear) or more (2 is logarithmic), low enough for %g octaves", octaves);

	int count = 0;
	if (size)
		msg[0] = 0;
	for (int k = 0; k < ANAL_FIELDS; k++)
	{
		invalid[k] = m[k][0] != 0;
		// Only the first fault reaches msg, but all are counted. The test of size comes last so
		// that count still goes up when there is no room for a message.
		if (invalid[k] && count++ == 0 && size)
			snprintf(msg, size, "%s", m[k]);
	}
	return count;
}

// Returns 1 when saved, with msg empty, or 0 with the reason in msg and nothing changed. The "Not
// saved: " prefix is matched by anal_save_row, so the two must change together.
int anal_save_defaults(anal_dialog_t *d, sound_state_t *s, char *msg, size_t size)
{
	if (size)
		msg[0] = 0;
	if (s == NULL)
	{
		snprintf(msg, size, "%s", "There are no analysis parameters to save");
		return 0;
	}
	for (int k = 0; k < ANAL_FIELDS; k++)
		if (d->invalid[k])
		{
			snprintf(msg, size, "Not saved: %s", d->fault[0] ? d->fault : "a field is marked");
			return 0;
		}
	// the parameters themselves, as a command may have changed them since they were typed
	double v[ANAL_FIELDS];
	int bad[ANAL_FIELDS];
	char why[200];
	for (int k = 0; k < ANAL_FIELDS; k++)
		v[k] = param_get(&s->anal, &anal_fields[k]);
	// The sound's own values serve as both the input and the fallback here.
	if (anal_fields_check(v, &s->anal, bad, why, sizeof why))
	{
		snprintf(msg, size, "Not saved: %s", why);
		return 0;
	}

	// Reached only after both checks pass, so the running defaults and the preferences are changed
	// together or not at all.
	analysis_defaults_set(&s->anal);
	pref_set_2val(&pref_def, "Analysis:Frequency range", " - ", " Hz", s->anal.fmin, s->anal.fmax);
	pref_set_double(&pref_def, "Analysis:Pitch resolution", " pixels/octave", s->anal.bpo);
	pref_set_double(&pref_def, "Analysis:Minimum pitch resolution", " pixels/octave", s->anal.min_bpo);
	pref_set_double(&pref_def, "Analysis:Time resolution", " pixels/second", s->anal.pps);
	pref_set_double(&pref_def, "Analysis:Transition time resolution", " pixels/second", s->anal.transition_pps);
	d->saved_time = get_time_hr();
	return 1;
}

// A text edit drawn in an insert rectangle of the labels drawn before it
static rect_t inset_box(int rect_index)
{
	// The index counts the rectangles left by the labels since reset_insert_rect_array, so this
	// works only after the labels have been drawn in the same frame.
	return insert_rect_change_height(get_insert_rect_zc(rect_index, zc), -3., 9.);
}

// Rows whose box was ticked, and the opening, put their fields back to the defaults
static void anal_reset_rows(anal_dialog_t *d, sound_state_t *s)
{
	for (int i = 0; i < ANAL_ROWS; i++)
	{
		if (d->reset_fields[i] == 0)
			continue;
		// The request is cleared as it is served; otherwise the row would return to its defaults
		// every frame and could not be edited.
		d->reset_fields[i] = 0;
		// f has to stay a reference: the subtraction below finds the field's index from its
		// address in anal_fields, which a copy would not have.
		for (const anal_field_t &f : anal_fields)
			if (f.row == i)
			{
				double v = get_anal_default_value(f.id);
				print_float_field(&d->layout, f.id, v);
				*param_of(&s->anal, &f) = (float) v;
				d->invalid[&f - anal_fields] = 0;
			}
	}
}

// Runs the seven text edits; a usable value reaches its parameter at once,
// an unusable one is outlined and its parameter keeps its last good value
static void anal_run_fields(anal_dialog_t *d, sound_state_t *s)
{
	// Works in two passes, because the two frequency ends are judged against each other and the
	// base against both: all texts are read before any is checked or stored.
	double v[ANAL_FIELDS];
	int ret[ANAL_FIELDS], was_invalid[ANAL_FIELDS];
	rect_t box[ANAL_FIELDS];
	for (int k = 0; k < ANAL_FIELDS; k++)
	{
		const anal_field_t *f = &anal_fields[k];
		box[k] = inset_box(f->insert_rect);
		ret[k] = ctrl_textedit_fromlayout_in_rect(&d->layout, f->id, box[k]);
		const char *text = get_textedit_string_fromlayout(&d->layout, f->id);
		v[k] = ksip_expression_interp_double(text ? text : "", NULL);
		// One differing field is enough to untick the row, so the frequency box stays ticked only
		// when both ends equal their defaults.
		if (!same_float(v[k], get_anal_default_value(f->id)))
			d->def_state[f->row] = 0;
		// Kept before anal_fields_check overwrites the marks, to recognise below the fields that
		// have just become valid.
		was_invalid[k] = d->invalid[k];
	}
	anal_fields_check(v, &s->anal, d->invalid, d->fault, sizeof d->fault);
	for (int k = 0; k < ANAL_FIELDS; k++)
	{
		// a field mended by typing in the other end of the range is stored too
		if (d->invalid[k] == 0 && (ret[k] || was_invalid[k]))
			*param_of(&s->anal, &anal_fields[k]) = (float) v[k];
		if (d->invalid[k])
			draw_rect(to_screen_coord_rect(zc, box[k]), drawing_thickness, make_colour_lin(1., 0.1, 0.05, 1.), cur_blend, 1.);
	}
}

static void anal_channel_choice(anal_dialog_t *d)
{
	draw_label_fromlayout(&d->layout, ANAL_CHANNEL_LABEL, 8);
	// The flags are packed into an element id: left only gives 301, right only 302 and both 303,
	// which is past the last button. The three radio ids must therefore stay consecutive, in this
	// order.
	int state = ANAL_MONO_RADIO + (cmd_flags.left_channel_only.load() ? 1 : 0) + 2 * (cmd_flags.right_channel_only.load() ? 1 : 0);
	if (state > ANAL_RIGHT_RADIO)
		state = ANAL_MONO_RADIO;	// both set can't be chosen here: the mix
	for (int id : {ANAL_MONO_RADIO, ANAL_LEFT_RADIO, ANAL_RIGHT_RADIO})
		ctrl_radio_fromlayout(&state, &d->layout, id);
	// Written back every frame, clicked or not, so having both flags set ends as neither once this
	// window is drawn.
	cmd_flags.left_channel_only = state == ANAL_LEFT_RADIO;
	cmd_flags.right_channel_only = state == ANAL_RIGHT_RADIO;
}

// The green "Saved" fades within half a second; while a field is marked its reason shows there instead
static void anal_save_row(anal_dialog_t *d, sound_state_t *s)
{
	char *refusal = d->refusal;
	if (ctrl_button_fromlayout(&d->layout, ANAL_SAVE))
		anal_save_defaults(d, s, d->refusal, sizeof d->refusal);
	int any_invalid = 0;
	for (int k = 0; k < ANAL_FIELDS; k++)
		any_invalid |= d->invalid[k];
	// A refusal would otherwise stay after its cause was gone, since it is stored in the dialog
	// and not rebuilt each frame. The 11 is the length of "Not saved: ".
	if (any_invalid == 0 && strncmp(refusal, "Not saved: ", 11) == 0)
		refusal[0] = 0;	// mended since
	double now = get_time_hr();
	// The colour is recomputed from the time since the save, so the fade needs no state beyond
	// saved_time.
	gui_set_control_colour(colour_mul(make_colour_lin(0., 0.5, 0., 1.), gaussian(3. * (now - d->saved_time))), &d->layout, ANAL_SAVED_LABEL);
	draw_label_fromlayout(&d->layout, ANAL_SAVED_LABEL, 1);
	// A refused save takes precedence over the live fault, which it usually quotes after its
	// prefix.
	const char *shown = refusal[0] ? refusal : any_invalid ? d->fault : "";
	if (shown[0])
	{
		rect_t r = gui_layout_elem_comp_area_os(&d->layout, ANAL_SAVED_LABEL, xy(0., 0.));
		draw_text_block(shown, make_colour_lin(1., 0.1, 0.05, 1.), 1, 40., r);
	}
}

// Has to run inside a window function, since dialog_first_run looks at the current window's flag.
// The order of steps matters: labels, then boxes, then resets, then fields, then the save button,
// each using what the one before left.
void dialog_analysis_param(sound_state_t *s)
{
	anal_dialog_t *d = &anal_dialog;
	gui_layout_init_pos_scale(&d->layout_win, 0, xy(0., 0.), 2., xy(0., 0.));
	make_gui_layout(&d->layout_win, anal_win_layout_lines, anal_win_layout_count, "Sound analysis parameters (window)");
	make_gui_layout(&d->layout, anal_layout_lines, anal_layout_count, "Sound analysis parameters (main)");
	// The layouts are made even without a sound, but everything after this point reads or writes
	// s->anal.
	if (s == NULL)
		return;
	// Opening the window requests a reset of all rows, so the sound's seven parameters go back to
	// the defaults and the fields get their first text. An old refusal is dropped as well.
	if (dialog_first_run())
	{
		for (int i = 0; i < ANAL_ROWS; i++)
			d->def_state[i] = d->reset_fields[i] = 1;
		d->refusal[0] = 0;
	}

	draw_dialog_window_fromlayout_miravolantex(&d->window, NULL, &d->layout_win, ANAL_WIN_BOX, 0.25);
	// Fits the main layout to the window's area on each frame, before anything in it is drawn, so
	// that the fields follow the window.
	fit_sublayout_into_layout_rect(&d->layout_win, ANAL_WIN_AREA, &d->layout, ANAL_MAIN_BOX, xy(0.5, 1.));

	// The rectangles are numbered from 0 in the order the labels are drawn. Drawing the labels in
	// another order would put the edits in the wrong rows.
	reset_insert_rect_array();
	for (int id : {ANAL_FREQ_LABEL, ANAL_PPS_LABEL, ANAL_BPO_LABEL, ANAL_MIN_BPO_LABEL, ANAL_TRANSITION_LABEL, ANAL_BASE_LABEL})
		draw_label_fromlayout(&d->layout, id, 0);
	// The last label leaves two gaps: rectangle 6 for the base's text edit and 7 for this hint.
	draw_label_fromlayout_in_rect(&d->layout, ANAL_BASE_HINT, 8, inset_box(7));

	// a tick asks for the row's defaults; an untick is undone below, as the
	// boxes show whether the values equal the defaults
	for (int i = 0; i < ANAL_ROWS; i++)
		if (ctrl_checkbox_fromlayout(&d->def_state[i], &d->layout, ANAL_DEFAULT_CHECK + 10 * i) && d->def_state[i])
			d->reset_fields[i] = 1;
	// Comes before anal_run_fields so that the restored texts are the ones read, checked and
	// compared in this same frame.
	anal_reset_rows(d, s);
	// Each row is taken to be at its defaults until anal_run_fields finds a field that differs.
	// Unticking a row whose values equal the defaults therefore has no lasting effect: the tick is
	// back on the next frame.
	for (int i = 0; i < ANAL_ROWS; i++)
		d->def_state[i] = 1;
	anal_run_fields(d, s);

	anal_channel_choice(d);
	// Runs after the fields, so a click on save sees this frame's marks and the values just
	// stored.
	anal_save_row(d, s);
	dialog_edit_grid(&d->layout);
}
