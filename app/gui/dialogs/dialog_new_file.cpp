// dialog_new_file.cpp: see dialog_new_file.h
#include "app/gui/dialogs/dialog_new_file.h"
#include "app/gui/dialogs/file_flow.h"
#include "app/gui/key_flags.h"
#include "app/sound/sound_flags.h"
#include "app/graphics/image_state.h"
#include "app/io/command_reader.h"
#include "app/io/file_loading.h"
#include "app/io/history.h"
#include "app/io/save_job.h"
#include "app/io/user_notice.h"
#include "support/fileio/path.h"
#include "support/general/wrappers.h"
#include "app/graphics/window_screen.h"
#include "app/sound/sound_state.h"
#include "support/gui/layout_controls.h"
#include "support/gui/layout_geometry.h"
#include "support/gui/window_manager.h"
#include "support/graphics/framebuffer.h"
#include "support/interpreter/expression.h"
#include "support/platform/platform_linux.h"
#include "support/text/parse.h"
#include "support/vector_type/insert_rect.h"
#include <cmath>
#include <cstdio>
#include <cstring>

// Draws the window for a new project and turns its fields into the command lines that build an
// empty document. This one object keeps the state between frames: the layout with the typed texts,
// the leading field of each pair and a creation that waits for a save. In a frame
// dialog_new_file() places the layout, fills the fields when due, runs the controls and has the
// following fields recomputed, then hands the Create press to new_file_create_step(). That step
// may hold the creation over several frames before new_file_create() checks the fields and runs
// the lines. At start-up seconds and pixels per octave lead.
new_file_dialog_t new_file_dialog = {{}, {}, 0, 0, NEW_SEC_RADIO, NEW_BPO_RADIO, 0};

// The element numbers have to match the enum in the header, as the code addresses elements by
// them. An element with link_pos_id is placed from the one it names, so moving 10 takes the time
// column along. 72, 82 and 83 have no size of their own: they are drawn in rectangles taken from
// labels 70 and 80.
const char *const new_file_layout_lines[] = {
	"v 1 3;1 0;6", "",
	"elem 0", "type none", "label Create New Project", "pos\t-0;5\t0;1;6", "dim\t8;5\t4;1;6", "off\t0\t1", "",
	"elem 10", "type label", "label Set time dimension (horizontal)", "pos\t0\t-0;8", "dim\t3;6\t0;3;6", "off\t0\t1", "",
	"elem 12", "type radio", "label", "link_pos_id 10", "pos\t0\t-0;9", "dim\tv1", "off\t0\t0;6", "",
	"elem 13", "type textedit", "link_pos_id 12", "pos\t0;7\t0", "dim\t0;10\t0;4", "off\t0\t0;6", "",
	"elem 14", "type label", "label pixels", "link_pos_id 12", "pos\t1;6;6\t0", "dim\t0;8;6\t0;3;4", "off\t0\t0;6", "",
	"elem 16", "type radio", "label", "link_pos_id 12", "pos\t0\t-0;7", "dim\tv1", "off\t0\t0;6", "",
	"elem 17", "type textedit", "link_pos_id 16", "pos\t0;7\t0", "dim\t0;10\t0;4", "off\t0\t0;6", "",
	"elem 18", "type label", "label seconds", "link_pos_id 16", "pos\t1;6;6\t0", "dim\t0;10;7\t0;3;4", "off\t0\t0;6", "",
	"elem 30", "type label", "label Set pitch resolution (vertical)", "link_pos_id 10", "pos\t4\t0", "dim\t3;6\t0;3;6", "off\t0\t1", "",
	"elem 32", "type radio", "label", "link_pos_id 30", "pos\t0\t-0;9", "dim\tv1", "off\t0\t0;6", "",
	"elem 33", "type textedit", "link_pos_id 32", "pos\t0;7\t0", "dim\t0;10\t0;4", "off\t0\t0;6", "",
	"elem 34", "type label", "label pixels", "link_pos_id 32", "pos\t1;6;6\t0", "dim\t0;8;6\t0;3;4", "off\t0\t0;6", "",
	"elem 36", "type radio", "label", "link_pos_id 32", "pos\t0\t-0;7", "dim\tv1", "off\t0\t0;6", "",
	"elem 37", "type textedit", "link_pos_id 36", "pos\t0;7\t0", "dim\t0;10\t0;4", "off\t0\t0;6", "",
	"elem 38", "type label", "label pixels/octave", "link_pos_id 36", "pos\t1;6;6\t0", "dim\t1;5;6\t0;3;4", "off\t0\t0;6", "",
	"elem 50", "type button", "label Create", "pos\t7;7\t-3;7", "dim\t1;7\t0;6", "off\t1\t0", "",
	"elem 51", "type button", "label Cancel", "link_pos_id 50", "pos\t-1;11\t0", "dim\t1;7\t0;6", "off\t1\t0", "",
	"elem 60", "type button", "label Load default values", "link_pos_id 10", "pos\t0\t-2;5", "dim\t1;7\t0;6", "off\t0\t1", "",
	"elem 70", "type label", "label Time resolution: \uE01C\uE01A\U000E0100\u2009pixels/second", "link_pos_id 16", "pos\t0\t-0;5", "dim\t3;8\t0;3", "off\t0\t1", "",
	"elem 72", "type textedit", "pos\t0\t0", "dim\t0", "off\t0\t1", "",
	"elem 80", "type label", "label Frequency range: \uE01C\uE01A\U000E0100\u200A-\u200A\uE023\uE016\U000E0101\u2009Hz", "link_pos_id 36", "pos\t0\t-0;5", "dim\t3;8\t0;3", "off\t0\t1", "",
	"elem 82", "type textedit", "pos\t0\t0", "dim\t0", "off\t0\t1", "",
	"elem 83", "type textedit", "pos\t0\t0", "dim\t0", "off\t0\t1", "",
};
// Counted here because the header declares the array without its length, so sizeof can't be used
// on it elsewhere.
const int new_file_layout_count = sizeof(new_file_layout_lines) / sizeof(*new_file_layout_lines);
// The ids the code below addresses, with the type each must have, in the form
// dialog_layout_check() takes. An element added to the enum and the layout needs its row here to
// be covered by that check.
const dialog_elem_t new_file_layout_elems[] = {
	{0, layout_type_none}, {NEW_HOR_LABEL, layout_type_label},
	{NEW_PX_RADIO, layout_type_radio}, {NEW_PX_EDIT, layout_type_textedit}, {NEW_PX_LABEL, layout_type_label},
	{NEW_SEC_RADIO, layout_type_radio}, {NEW_SEC_EDIT, layout_type_textedit}, {NEW_SEC_LABEL, layout_type_label},
	{NEW_VERT_LABEL, layout_type_label},
	{NEW_H_RADIO, layout_type_radio}, {NEW_H_EDIT, layout_type_textedit}, {NEW_H_LABEL, layout_type_label},
	{NEW_BPO_RADIO, layout_type_radio}, {NEW_BPO_EDIT, layout_type_textedit}, {NEW_BPO_LABEL, layout_type_label},
	{NEW_CREATE, layout_type_button}, {NEW_CANCEL, layout_type_button}, {NEW_DEFAULTS, layout_type_button},
	{NEW_PPS_LABEL, layout_type_label}, {NEW_PPS_EDIT, layout_type_textedit},
	{NEW_FREQ_LABEL, layout_type_label}, {NEW_FMIN_EDIT, layout_type_textedit}, {NEW_FMAX_EDIT, layout_type_textedit},
};
const int new_file_layout_elem_count = sizeof(new_file_layout_elems) / sizeof(*new_file_layout_elems);

// An element without a text reads as "", so callers can pass the result straight to strpbrk,
// strspn or a %s.
static const char *field(gui_layout_t *layout, int id)
{
	const char *t = get_textedit_string_fromlayout(layout, id);
	return t ? t : "";
}

// Evaluates the text as an expression, so "2*600" counts as 1200. Callers test the result with
// isfinite before they use it.
static double field_value(gui_layout_t *layout, int id)
{
	return ksip_expression_interp_double(field(layout, id), NULL);
}

// The command language reads a width as a time text (a number, or h:mm:ss):
// an expression there would fail only after the document was cleared
static int is_width_text(const char *text)
{
	const char *p = text[0] == '+' ? text + 1 : text;
	// The whole text has to consist of these characters: "1:30" passes, while "2*600" stops at the
	// '*' after 1 of 5 characters and is refused.
	if (*p == '\0' || strspn(p, "0123456789.:eE+-") != strlen(p))
		return 0;
	// Signs, colons or an 'e' alone pass the test above but hold no value, so one digit is
	// required.
	return strpbrk(p, "0123456789") != NULL;
}

// The width in pixels the leading width field gives, NaN when unreadable
static double new_file_width(gui_layout_t *layout, int hor_mode, double pps)
{
	// a duration in any of the time scale's forms too (4"500, 2'05"300)
	double t = hor_mode == NEW_PX_RADIO ? NAN : parse_time_text(field(layout, NEW_SEC_EDIT));
	// The last pixel lies at the end of the duration, hence the + 1: 2 seconds at 100
	// pixels/second make 201 pixels. When pixels lead, t is NaN and this step is passed over.
	if (std::isfinite(t))
		return nearbyint((float) t * (float) pps + 1.f);
	// Tests the leading field only; the other one is derived and may hold anything.
	if (is_width_text(field(layout, hor_mode == NEW_PX_RADIO ? NEW_PX_EDIT : NEW_SEC_EDIT)) == 0)
		return NAN;
	if (hor_mode == NEW_PX_RADIO)
		return nearbyint(field_value(layout, NEW_PX_EDIT));
	// Reached by a text that parse_time_text() gave no finite value for but that has the
	// characters of a timestamp; the same + 1 applies.
	return nearbyint((float) parse_timestamp(field(layout, NEW_SEC_EDIT)) * (float) pps + 1.f);
}

// The two pairs are handled apart: an unusable time resolution leaves the width fields alone but
// still lets the height pair be recomputed, and an unusable frequency range stops only the height
// pair.
void update_dialog_new_file_textedits(gui_layout_t *layout, sound_state_t *s, int hor_mode, int vert_mode)
{
	double pps = field_value(layout, NEW_PPS_EDIT);
	double fmin = field_value(layout, NEW_FMIN_EDIT), fmax = field_value(layout, NEW_FMAX_EDIT);
	// an int is printed only from a finite value within its range
	if (std::isfinite(pps) && pps > 0.)
	{
		if (hor_mode == NEW_PX_RADIO)
		{
			// The inverse of new_file_width(): 201 pixels at 100 pixels/second give (201 - 1) /
			// 100 = 2 seconds.
			double px = nearbyint(field_value(layout, NEW_PX_EDIT));
			if (std::isfinite(px))
				print_to_layout_textedit(layout, NEW_SEC_EDIT, 1, "%g", (float) (px - 1.) / (float) pps);
		}
		else
		{
			double px = new_file_width(layout, hor_mode, pps);
			// The bound of 2e9 stays below the largest int, 2147483647; converting a double beyond
			// it would be undefined.
			if (std::isfinite(px) && fabs(px) < 2e9)
				print_to_layout_textedit(layout, NEW_PX_EDIT, 1, "%d", (int) px);
		}
	}
	// Written as a negated whole so that a NaN fails it too. The logarithms below need both ends
	// above 0, and the range must span something.
	if (!(std::isfinite(fmin) && std::isfinite(fmax) && fmin > 0. && fmax > fmin))
		return;
	if (vert_mode == NEW_H_RADIO)
	{
		double h = nearbyint(field_value(layout, NEW_H_EDIT));
		// By the formula of the other branch a height of 1 means 0 pixels per octave, so the
		// smallest height with a resolution to show is 2.
		if (std::isfinite(h) && h >= 2. && h < 2e9)
			print_to_layout_textedit(layout, NEW_BPO_EDIT, 1, "%g", calc_bpo_from_height(s, (int) h, (float) fmin, (float) fmax));
	}
	else
	{
		double bpo = field_value(layout, NEW_BPO_EDIT);
		// Octaves times pixels per octave, plus the closing row: 100 to 1600 Hz is 4 octaves, so
		// 12 pixels/octave give 4 * 12 + 1 = 49 pixels.
		double h = nearbyint((float) (log2(fmax) - log2(fmin)) * (float) bpo + 1.f);
		if (std::isfinite(h) && fabs(h) < 2e9)
			print_to_layout_textedit(layout, NEW_H_EDIT, 1, "%d", (int) h);
	}
}

void new_file_default_fields(gui_layout_t *layout, int view_x)
{
	// One pixel more than the count used for the seconds on the next line, in keeping with the + 1
	// of new_file_width(). With SCRN_W 1280 and view_x 0 this is 1221 pixels, and 1220 / ANAL_PPS
	// seconds. Changing one constant means changing the other.
	print_to_layout_textedit(layout, NEW_PX_EDIT, 0, "%d", SCRN_W - view_x - 59);
	print_to_layout_textedit(layout, NEW_SEC_EDIT, 0, "%g", (float) (SCRN_W - view_x - 60) / ANAL_PPS);
	print_to_layout_textedit(layout, NEW_H_EDIT, 0, "%d", (int) nearbyint((log2f(MAX_FREQ) - log2f(MIN_FREQ)) * ANAL_BPO + 1.f));
	print_to_layout_textedit(layout, NEW_BPO_EDIT, 0, "%g", ANAL_BPO);
	print_to_layout_textedit(layout, NEW_PPS_EDIT, 0, "%g", ANAL_PPS);
	print_to_layout_textedit(layout, NEW_FMIN_EDIT, 0, "%g", MIN_FREQ);
	print_to_layout_textedit(layout, NEW_FMAX_EDIT, 0, "%g", MAX_FREQ);
}

int new_file_check_fields(gui_layout_t *layout, int hor_mode, char *msg, size_t size)
{
	double pps = field_value(layout, NEW_PPS_EDIT);
	double fmin = field_value(layout, NEW_FMIN_EDIT), fmax = field_value(layout, NEW_FMAX_EDIT);
	double h = nearbyint(field_value(layout, NEW_H_EDIT));
	// the command lines are read word by word: a blank in a field would shift the words
	for (int id : {NEW_PX_EDIT, NEW_SEC_EDIT, NEW_H_EDIT, NEW_PPS_EDIT, NEW_FMIN_EDIT, NEW_FMAX_EDIT})
		if (strpbrk(field(layout, id), " \t\n\r") && (id != NEW_PX_EDIT || hor_mode == NEW_PX_RADIO)
			&& (id != NEW_SEC_EDIT || hor_mode == NEW_SEC_RADIO))
		{
			// The list holds the fields whose text goes into a command line. The width field that
			// doesn't lead is let through, and pixels per octave isn't listed, as neither is sent.
			snprintf(msg, size, "The field \"%s\" has a blank in it: type the value without spaces", field(layout, id));
			return 0;
		}
	// The order matters: the first fault found is the one told, the highest frequency is compared
	// with a lowest already known to be good, and the width is worked out only from a usable time
	// resolution.
	if (!(std::isfinite(pps) && pps > 0. && pps <= PPS_MAX))
		snprintf(msg, size, "The time resolution \"%s\" isn't a number above 0 up to %g pixels/second", field(layout, NEW_PPS_EDIT), PPS_MAX);
	else if (!(std::isfinite(fmin) && fmin > 0.))
		snprintf(msg, size, "The lowest frequency \"%s\" isn't a number of Hz above 0", field(layout, NEW_FMIN_EDIT));
	else if (!(std::isfinite(fmax) && fmax > fmin))
		snprintf(msg, size, "The highest frequency \"%s\" isn't a number of Hz above the lowest", field(layout, NEW_FMAX_EDIT));
	else
	{
		double w = new_file_width(layout, hor_mode, pps);
		if (image_size_is_valid(w, h))
			return 1;
		snprintf(msg, size, "The size %g x %g pixels isn't allowed: each side from 1 to %lld, %lld pixels in all",
			w, h, (long long) IMAGE_MAX_SIDE, (long long) IMAGE_MAX_PIXELS);
	}
	return 0;
}

int new_file_create(gui_layout_t *layout, int hor_mode, sound_state_t *s, int *screen_dirty)
{
	char msg[512];
	if (s == NULL)
	{
		message_box("There is no sound state to make the document in", "Create New Project", 1);
		return 0;
	}
	// the sound being saved is rendered from the document this one replaces
	if (save_job_busy())
	{
		// The name is cut at 300 bytes so that the rest of the sentence still fits in msg.
		snprintf(msg, sizeof msg, "'%.300s' is still being saved: create the new project once the save has ended", get_filename_from_path(save_job_path()));
		message_box(msg, "Create New Project", 1);
		return 0;
	}
	// checked before anything is cleared: a bad field changes nothing
	if (new_file_check_fields(layout, hor_mode, msg, sizeof msg) == 0)
	{
		message_box(msg, "Create New Project", 1);
		return 0;
	}
	// The replacement starts here, so any refusal has to return above this line. The new history
	// comes first for the lines below to be recorded in it.
	history_start_new();
	print_cmd_and_run(HISTORY_DATE_LINE, 1, s, screen_dirty, "Title \" \"\n");
	print_cmd_and_run(HISTORY_NO_STAMP, 1, s, screen_dirty, "Clear image");
	// Range and resolution go ahead of the dimensions, since a width in seconds amounts to pixels
	// only through the time resolution.
	print_cmd_and_run(HISTORY_NO_STAMP, 1, s, screen_dirty, "Frequency range %s Hz - %s Hz", field(layout, NEW_FMIN_EDIT), field(layout, NEW_FMAX_EDIT));
	print_cmd_and_run(HISTORY_NO_STAMP, 1, s, screen_dirty, "Time resolution %s px/s", field(layout, NEW_PPS_EDIT));
	int px = hor_mode == NEW_PX_RADIO;
	// The unit word has to go with the field picked: with seconds leading, "2" and "49" give
	// "Dimensions 2 sec x 49 px". The height is sent in pixels even when pixels per octave leads.
	print_cmd_and_run(HISTORY_NO_STAMP, 1, s, screen_dirty, "Dimensions %s %s x %s px", field(layout, px ? NEW_PX_EDIT : NEW_SEC_EDIT),
		px ? "px" : "sec", field(layout, NEW_H_EDIT));
	print_cmd_and_run(HISTORY_NO_STAMP, 1, s, screen_dirty, synthesis_mode().live_on ? "Synthesis live\n" : "Synthesis noise\n");
	print_cmd_and_run(HISTORY_NO_STAMP, 1, s, screen_dirty, "New layer \"Layer 0\"");
	print_cmd_and_run(HISTORY_NO_STAMP, 1, s, screen_dirty, "%s", "");
	return 1;
}

int new_file_create_step(new_file_dialog_t *d, int pressed, sound_state_t *s, int *screen_dirty)
{
	char msg[512];
	if (d->create_wait)
	{
		// Asked again each frame while the wait lasts; a further press of Create in that time is
		// ignored.
		const int saved = file_flow_save_outcome();
		if (saved == SAVE_WAITING)
			return 0;
		// Cleared before the outcome is acted on, so a cancelled save or a refused creation isn't
		// tried again on the next frame.
		d->create_wait = 0;
		// a Cancel in the save window replaces nothing: the window stays for another Create or its Cancel
		if (saved == SAVE_CANCELLED)
			return 0;
		// The fields are read and checked anew here, as they may have changed during the wait.
		return new_file_create(&d->layout, d->hor_mode, s, screen_dirty);
	}
	if (pressed == 0)
		return 0;
	// a bad field, or a save under way, is told by new_file_create before
	// any question is asked
	if (new_file_check_fields(&d->layout, d->hor_mode, msg, sizeof msg) && file_flow_can_replace(NULL))
	{
		// The msg filled by the check above is dropped: with a bad field this block is skipped,
		// and new_file_create() repeats the check and shows the fault.
		const int answer = file_flow_ask_save(s);
		// the question's Cancel keeps the window and the document, as the save window's does
		if (answer == SAVE_QUESTION_KEEP)
			return 0;
		if (answer == SAVE_QUESTION_SAVING)
		{
			d->create_wait = 1;
			return 0;
		}
	}
	// Reached with a bad field, with no document to ask about, or with an answer that neither
	// keeps the document nor starts a save.
	return new_file_create(&d->layout, d->hor_mode, s, screen_dirty);
}

// A text edit drawn in an insert rectangle of the label drawn before it
static int new_file_inset_edit(gui_layout_t *layout, int id, int rect_index)
{
	// rect_index counts from 0 among the rectangles gathered since the last
	// reset_insert_rect_array(), so the label has to be drawn between that reset and this call.
	rect_t r = insert_rect_change_height(get_insert_rect_zc(rect_index, zc), -3., 9.);
	return ctrl_textedit_fromlayout_in_rect(layout, id, r);
}

void dialog_new_file(sound_state_t *s, panel_control_t *, int *screen_dirty, int *dialogs_drew)
{
	new_file_dialog_t *d = &new_file_dialog;
	gui_layout_t *l = &d->layout;
	// Placing and parsing the layout come before everything else, as the field texts and the
	// controls below are reached through it.
	gui_layout_init_pos_scale(l, 0, xy(0., 0.), 2., xy(-3.75, 2.));
	make_gui_layout(l, new_file_layout_lines, new_file_layout_count, "Miravolantex New...");
	if (dialog_first_run())
		d->create_wait = 0;	// a wait left by a window closed by its close box is over
	// the sound being saved is rendered from the document a new project
	// replaces: the window is refused when it is asked for, with the word the
	// other opens get, rather than at its Create
	if (dialog_first_run() && save_job_busy())
	{
		wrfprintf(stderr, "No new project was made: '%s' is still being saved\n", save_job_path());
		user_notice_set("No new project was made: '%s' is still being saved; make it once the save has ended",
			get_filename_from_path(save_job_path()));
		// Returns before *dialogs_drew is set and before anything is drawn. init is untouched too,
		// so the defaults are still filled in at the first opening that isn't refused.
		dialog_close();
		return;
	}
	if ((dialog_first_run() && d->init == 0) || d->reinit)
	{
		d->init = 1;
		d->reinit = 0;
		// Without a sound state or an image the view is taken to start at 0.
		new_file_default_fields(l, s && s->img ? s->img->screen_x : 0);
	}
	*dialogs_drew = 1;
	draw_dialog_window_fromlayout_miravolantex(&d->window, cur_wind_on, l, 0, 0.5);
	draw_label_fromlayout(l, NEW_HOR_LABEL, 8);

	// The two rows of a pair point to the same mode, which makes their radios exclude each other.
	struct { int radio, edit, label, *mode; } pairs[] = {
		{NEW_PX_RADIO, NEW_PX_EDIT, NEW_PX_LABEL, &d->hor_mode}, {NEW_SEC_RADIO, NEW_SEC_EDIT, NEW_SEC_LABEL, &d->hor_mode},
		{NEW_H_RADIO, NEW_H_EDIT, NEW_H_LABEL, &d->vert_mode}, {NEW_BPO_RADIO, NEW_BPO_EDIT, NEW_BPO_LABEL, &d->vert_mode},
	};
	int create = 0;
	for (auto &p : pairs)
	{
		if (p.radio == NEW_H_RADIO)
			draw_label_fromlayout(l, NEW_VERT_LABEL, 8);
		ctrl_radio_fromlayout(p.mode, l, p.radio);
		draw_label_fromlayout(l, p.label, 8);
		int ret = ctrl_textedit_fromlayout(l, p.edit);
		// The lead moves to the edited field before the update; otherwise the update would take
		// the other field as the source and overwrite what was just typed.
		if (ret == 4)
		{
			*p.mode = p.radio;
			update_dialog_new_file_textedits(l, s, d->hor_mode, d->vert_mode);
		}
		// A return of 1 from any field counts as a press of Create, and is gathered here to be
		// acted on once the remaining controls have run.
		create |= ret == 1;
	}
	if (ctrl_button_fromlayout(l, NEW_DEFAULTS))
		d->reinit = 1;

	reset_insert_rect_array();
	draw_label_fromlayout(l, NEW_PPS_LABEL, 8);
	int ret = new_file_inset_edit(l, NEW_PPS_EDIT, 0);
	// Starts the count afresh, so the two rectangles of the frequency label are 0 and 1 whatever
	// the label before it left.
	reset_insert_rect_array();
	draw_label_fromlayout(l, NEW_FREQ_LABEL, 8);
	int ret_min = new_file_inset_edit(l, NEW_FMIN_EDIT, 0);
	int ret_max = new_file_inset_edit(l, NEW_FMAX_EDIT, 1);
	for (int r : {ret, ret_min, ret_max})
	{
		// These three belong to neither pair, so the leading fields stay as typed and the
		// following ones are recomputed.
		if (r)
			update_dialog_new_file_textedits(l, s, d->hor_mode, d->vert_mode);
		create |= r == 1;
	}

	// the window stays open when a field is bad, so it can be mended
	create |= ctrl_button_fromlayout(l, NEW_CREATE);
	// Called in every drawn frame, pressed or not, because a creation that waits for a save goes
	// on from here.
	if (new_file_create_step(d, create, s, screen_dirty))
		dialog_close();
	if (ctrl_button_fromlayout(l, NEW_CANCEL))
	{
		// Drops a waiting creation, so a save that ends later doesn't replace the document after
		// the user cancelled.
		d->create_wait = 0;
		dialog_close();
	}
	dialog_edit_grid(l);
}

// With no root, dialogs_frame() registers the window function itself while the slot is on.
const dialog_row_t new_file_dialog_row = {&key.new_file_open, NULL, dialog_new_file};
