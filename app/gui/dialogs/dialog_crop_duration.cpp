// dialog_crop_duration.cpp: see dialog_crop_duration.h
#include "app/gui/dialogs/dialog_crop_duration.h"
#include "app/gui/key_flags.h"
#include "app/graphics/image_state.h"
#include "app/io/history.h"
#include "app/io/units.h"
#include "app/sound/sound_state.h"
#include "support/gui/knob.h"
#include "support/gui/layout_controls.h"
#include "support/gui/layout_geometry.h"
#include "support/gui/textedit.h"
#include "support/gui/window_manager.h"
#include <cmath>
#include <cstdio>

// Lets one of three values lead a new length for the image and turns it into a "Crop" command
// line. Each frame the window function reads the knobs and radios into crop_dialog, then derives
// the other two values from the leading one, then builds the command text from the result. That
// order matters, as the text must see the input of the same frame. Apply builds the line again
// from the same state and runs it, so what is shown is what runs. Every conversion measures
// against the open document, so crop_has_document has to hold first.
crop_dialog_t crop_dialog = {{}, {}, NAN, NAN, NAN, CROP_SEC_RADIO};

// The defaults given here for seconds and pixels are only starting values: crop_adapt_knobs
// replaces them once there is a document to measure.
const char *const crop_layout_lines[] = {
	"elem 0", "type none", "label Extend/cut duration", "pos\t0\t0", "dim\t5;6\t6;2", "off\t0\t1", "",
	"elem 10", "type knob", "label Duration", "knob 0 0 4e4 tan %.3f", "knob_arg 20", "knob_unit sec", "pos\t0;6\t-1;5", "dim\t1;4", "off\t0\t1", "",
	"elem 11", "type label", "label Set new duration:", "link_pos_id 10", "pos\t0;2\t0;2", "dim\t4;4\t0;4;6", "off\t0", "",
	"elem 12", "type radio", "label by seconds", "link_pos_id 10.mb", "pos\t0\t-0;1", "dim\t1;2\t0;3", "off\t0;6\t1", "",
	"elem 20", "type knob", "label Duration", "knob 0 100 10000 tan %.2f", "knob_arg 100", "knob_unit %", "link_pos_id 10.r_", "pos\t0;3\t0", "dim\t1;4", "off\t0\t1", "",
	"elem 22", "type radio", "label by duration %", "link_pos_id 20.mb", "pos\t0\t-0;1", "dim\t1;2\t0;3", "off\t0;6\t1", "",
	"elem 30", "type knob", "label Duration", "knob 1 1 4e6 tan %.0f", "knob_arg 2000", "knob_unit px", "link_pos_id 20.r_", "pos\t0;3\t0", "dim\t1;4", "off\t0\t1", "",
	"elem 32", "type radio", "label by pixels", "link_pos_id 30.mb", "pos\t0\t-0;1", "dim\t1;2\t0;3", "off\t0;6\t1", "",
	"elem 50", "type label", "label Generated command:", "link_pos_id 10._b", "pos\t0;2\t-0;7", "dim\t3;6;6\t0;4;6", "off\t0\t1", "",
	"elem 60", "type textedit", "link_pos_id 50._b", "pos\t-0;2\t-0;1;6", "dim\t4;6\t0;7;6", "off\t0\t1", "",
	"elem 70", "type button", "label Apply", "link_pos_id 0.rb", "pos\t-0;6\t0;6", "dim\t1;6\t0;9", "off\t1\t0", "",
	"elem 80", "type label", "label How to use the knobs:", "link_pos_id 90._t", "pos\t0;1\t0;3", "dim\t1;11\t0;2", "off\t0\t1", "",
	"elem 90", "type none", "link_pos_id 0.lb", "pos\t0;6\t0;6", "dim\t2;6\t0;8;6", "off\t0", "",
};
const int crop_layout_count = sizeof(crop_layout_lines) / sizeof(*crop_layout_lines);
// The ids and types must agree with the "elem" and "type" lines above, as the code reaches the
// controls by these numbers.
const dialog_elem_t crop_layout_elems[] = {
	{0, layout_type_none}, {CROP_SEC_KNOB, layout_type_knob}, {CROP_SET_LABEL, layout_type_label},
	{CROP_SEC_RADIO, layout_type_radio}, {CROP_PCT_KNOB, layout_type_knob}, {CROP_PCT_RADIO, layout_type_radio},
	{CROP_PX_KNOB, layout_type_knob}, {CROP_PX_RADIO, layout_type_radio}, {CROP_CMD_LABEL, layout_type_label},
	{CROP_CMD_EDIT, layout_type_textedit}, {CROP_APPLY, layout_type_button}, {CROP_HELP_LABEL, layout_type_label},
	{CROP_HELP_BOX, layout_type_none},
};
const int crop_layout_elem_count = sizeof(crop_layout_elems) / sizeof(*crop_layout_elems);

int crop_has_document(const sound_state_t *s)
{
	// a single column has no duration to measure percent against
	return s && s->img && s->img->w > 1 && s->img->h > 0 && std::isfinite(s->pps) && s->pps > 0.f;
}

static double conv(unit_code_t from, unit_code_t to, sound_state_t *s, double v)
{
	// The value passes through a float, which holds whole numbers exactly up to 16777216, so pixel
	// counts up to the knob's 4e6 arrive unchanged.
	return convert_unit(NULL, from, to, s, 1, 0, (float) v);
}

void crop_duration_follow(crop_dialog_t *d, sound_state_t *s)
{
	// a width of n pixels spans n - 1 columns of time
	if (d->unit_sel == CROP_PX_RADIO)
	{
		// Rounded as "%.0f" rounds it in the command, so the followers describe the width that
		// will be asked for: 1000.4 counts as 1000 pixels, thus 999 columns.
		double cols = nearbyint(d->px) - 1.;
		d->sec = conv(UNIT_PX, UNIT_SEC, s, cols);
		d->pct = conv(UNIT_PX, UNIT_PERCENT, s, cols);
	}
	else if (d->unit_sel == CROP_PCT_RADIO)
	{
		d->sec = conv(UNIT_PERCENT, UNIT_SEC, s, d->pct);
		// The inverse of the step above: 999 columns make a width of 1000 pixels.
		d->px = conv(UNIT_PERCENT, UNIT_PX, s, d->pct) + 1.;
	}
	else
	{
		d->pct = conv(UNIT_SEC, UNIT_PERCENT, s, d->sec);
		d->px = conv(UNIT_SEC, UNIT_PX, s, d->sec) + 1.;
	}
}

// Examples: 12.5 seconds gives "Crop 12.5 sec x 100 %", and 1000.4 pixels gives "Crop 1000 px x
// 100 %".
int crop_duration_command(const crop_dialog_t *d, char *buf, size_t size)
{
	double v = d->unit_sel == CROP_PX_RADIO ? d->px : d->unit_sel == CROP_PCT_RADIO ? d->pct : d->sec;
	// Emptied before the value is checked, because the window prints the buffer without looking at
	// the result.
	if (size)
		buf[0] = 0;
	if (!std::isfinite(v) || size == 0)
		return 0;
	if (d->unit_sel == CROP_PX_RADIO)
		snprintf(buf, size, "Crop %.0f %s x 100 %%", v, "px");
	else
		snprintf(buf, size, "Crop %g %s x 100 %%", v, d->unit_sel == CROP_PCT_RADIO ? "%" : "sec");
	return 1;
}

int crop_duration_apply(crop_dialog_t *d, sound_state_t *s, int *screen_dirty)
{
	char line[128];
	if (crop_has_document(s) == 0 || crop_duration_command(d, line, sizeof line) == 0)
		return 0;
	// The line contains a percent sign, so it goes in as an argument; as the format itself it
	// would be read as a conversion.
	print_cmd_and_run(HISTORY_TIME_LINE, 1, s, screen_dirty, "%s", line);
	return 1;
}

// The knobs' defaults and limits measured on the document
static void crop_adapt_knobs(crop_dialog_t *d, sound_state_t *s)
{
	knob_t *k_sec = get_knob_data_fromlayout(&d->layout, CROP_SEC_KNOB);
	knob_t *k_pct = get_knob_data_fromlayout(&d->layout, CROP_PCT_KNOB);
	knob_t *k_px = get_knob_data_fromlayout(&d->layout, CROP_PX_KNOB);
	if (k_sec)
	{
		// Measured every frame, as running a command can change the document's length. The reset
		// value is the present duration and the minimum is one column.
		k_sec->default_value = conv(UNIT_PERCENT, UNIT_SEC, s, 100.);
		k_sec->min = conv(UNIT_PX, UNIT_SEC, s, 1.);
	}
	if (k_px)
		k_px->default_value = conv(UNIT_PERCENT, UNIT_PX, s, 100.) + 1.;
	if (k_pct)
		k_pct->min = conv(UNIT_PX, UNIT_PERCENT, s, 1.);
}

void dialog_crop_duration(sound_state_t *s, panel_control_t *, int *screen_dirty, int *dialogs_drew)
{
	crop_dialog_t *d = &crop_dialog;
	gui_layout_init_pos_scale(&d->layout, 0, xy(0., 0.), 2., xy(-2.75, 3.));
	make_gui_layout(&d->layout, crop_layout_lines, crop_layout_count, "Extend/cut duration");
	// Only the values are reset; unit_sel keeps the unit that led last time.
	if (dialog_first_run())
		d->sec = d->pct = d->px = NAN;
	*dialogs_drew = 1;
	draw_dialog_window_fromlayout_miravolantex(&d->window, cur_wind_on, &d->layout, 0, 0.5);

	int doc = crop_has_document(s);
	draw_label_fromlayout(&d->layout, CROP_SET_LABEL, 0);
	if (doc)
	{
		crop_adapt_knobs(d, s);
		// A knob that is moved takes the lead at once, otherwise crop_duration_follow would
		// overwrite its new value in this same frame.
		if (ctrl_knob_fromlayout(&d->sec, &d->layout, CROP_SEC_KNOB))
			d->unit_sel = CROP_SEC_RADIO;
		if (ctrl_knob_fromlayout(&d->pct, &d->layout, CROP_PCT_KNOB))
			d->unit_sel = CROP_PCT_RADIO;
		if (ctrl_knob_fromlayout(&d->px, &d->layout, CROP_PX_KNOB))
			d->unit_sel = CROP_PX_RADIO;
		// A radio changes which value leads without changing the value itself.
		for (int id : {CROP_SEC_RADIO, CROP_PCT_RADIO, CROP_PX_RADIO})
			ctrl_radio_fromlayout(&d->unit_sel, &d->layout, id);
		crop_duration_follow(d, s);
	}

	char line[128];
	draw_label_fromlayout(&d->layout, CROP_CMD_LABEL, 0);
	textedit_t *te = get_textedit_fromlayout(&d->layout, CROP_CMD_EDIT);
	if (te)
	{
		te->read_only = 1;
		te->draw_mode = 8;
	}
	// Without a document the old values may still be finite, so the command is not built from
	// them.
	if (doc == 0)
		snprintf(line, sizeof line, "%s", "No document is open");
	else
		crop_duration_command(d, line, sizeof line);
	print_to_layout_textedit(&d->layout, CROP_CMD_EDIT, 1, "%s", line);
	ctrl_textedit_fromlayout(&d->layout, CROP_CMD_EDIT);

	// The test of doc comes first so that the button is not even called without a document.
	if (doc && ctrl_button_fromlayout(&d->layout, CROP_APPLY))
		crop_duration_apply(d, s, screen_dirty);

	draw_label_fromlayout(&d->layout, CROP_HELP_LABEL, 0);
	draw_text_block_fromlayout(&d->layout, CROP_HELP_BOX, "Hold click and move up and down to change value. "
		"Hold Shift to change slower, Shift+Ctrl even slower. Right-click to enter value. Double-click to reset value.", 16, 140.);
	dialog_edit_grid(&d->layout);
}

// The middle slot is NULL because this window has no root function of its own, unlike the console.
const dialog_row_t crop_duration_dialog_row = {&key.crop_duration_open, NULL, dialog_crop_duration};
