// dialog_save.cpp: see dialog_save.h
#include "app/gui/dialogs/dialog_save.h"
#include "app/gui/dialogs/dialog_import.h"
#include "app/gui/dialogs/dialog_save_progress.h"
#include "app/gui/key_flags.h"
#include "app/sound/sound_flags.h"
#include "app/graphics/image_state.h"
#include "app/io/command_path.h"
#include "app/io/command_reader.h"
#include "app/io/history.h"
#include "app/sound/sound_state.h"
#include "support/fileio/path.h"
#include "support/general/wrappers.h"
#include "support/graphics/blending.h"
#include "support/graphics/colour.h"
#include "support/gui/drawing_elements.h"
#include "support/gui/layout_controls.h"
#include "support/gui/layout_geometry.h"
#include "support/gui/window_manager.h"
#include "support/platform/platform_linux.h"
#include "support/memory/alloc.h"
#include "support/text/string.h"
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <sys/stat.h>

save_dialog_t save_dialog = {{}, {}, SAVE_HISTORY, 0, 0, 0};

const char *const save_layout_lines[] = {
	// v 2, the radios' box: 5;6 wide. At 2 wide "JPEG, quality 92%", "WAV,
	// 32-bit float mono" and "AIFF, 32-bit float mono" were wrapped into two
	// lines of text half the size of their neighbours', and the other labels
	// were drawn below their boxes' height, each group's at several sizes
	"v 1 5;6 0;7", "v 2 5;6 0;6", "v 3 0;6 -0;9", "v 4 0 -0;8", "",
	// 13;7 wide (10;6 for radios 2 wide): the wider radios and the description beside them
	"elem 0", "type none", "label Saving Format Selection", "pos\t-0;9\t1;6", "dim\t13;7\t12;3", "off\t0\t1", "",
	"elem 10", "type label", "label Select output format:", "pos\t0\t0", "dim\t5\t0;7", "off\t0\t1", "",
	"elem 20", "type label", "label Miravolantex Archive", "link_pos_id 10", "pos\t0;6\t-0;9", "dim\tv1", "off\t0\t1", "",
	"elem 21", "type label", "label Image file", "link_pos_id 20", "pos\t0\t-2;3", "dim\tv1", "off\t0\t1", "",
	"elem 22", "type label", "label Sound file", "link_pos_id 21", "pos\t0\t-3;7", "dim\tv1", "off\t0\t1", "",
	"elem 30", "type radio", "label History file", "link_pos_id 20", "pos\tv3", "dim\tv2", "off\t0\t1", "",
	"elem 31", "type radio", "label Status file", "link_pos_id 30", "pos\tv4", "dim\tv2", "off\t0\t1", "",
	"elem 32", "type radio", "label TIFF, 32-bit", "link_pos_id 21", "pos\tv3", "dim\tv2", "off\t0\t1", "",
	"elem 33", "type radio", "label PNG, 8-bit", "link_pos_id 32", "pos\tv4", "dim\tv2", "off\t0\t1", "",
	"elem 34", "type radio", "label BMP, 8-bit", "link_pos_id 33", "pos\tv4", "dim\tv2", "off\t0\t1", "",
	"elem 35", "type radio", "label JPEG,\u00A0 quality 92%", "link_pos_id 34", "pos\tv4", "dim\tv2", "off\t0\t1", "",
	"elem 36", "type radio", "label WAV, 32-bit float mono", "link_pos_id 22", "pos\tv3", "dim\tv2", "off\t0\t1", "",
	"elem 37", "type radio", "label AIFF, 32-bit float mono", "link_pos_id 36", "pos\tv4", "dim\tv2", "off\t0\t1", "",
	// 6;9 to the right (3;8 for radios 2 wide): clear of the wider radios
	"elem 100", "type rect", "link_pos_id 10", "pos\t6;9\t-2;4", "dim\t5;4\t6", "off\t0\t1", "",
	"elem 101", "type none", "link_pos_id 100", "pos\t0;3\t-0;3", "dim\t4;10\t5;6", "off\t0\t1", "",
	"elem 102", "type label", "label Format description:", "link_pos_id 100", "pos\t0;3\t0;1", "dim\t4;10\t0;4", "off\t0", "",
	"elem 110", "type button", "label Proceed to Save dialog...", "link_pos_id 100", "pos\t0\t-6;6", "dim\t5;4\t1;2", "off\t0\t1", "",
	"elem 111", "type button", "label Cancel", "link_pos_id 110", "pos\t-0;9\t-0;2", "dim\t1;10\t0;10", "off\t1", "",
};
const int save_layout_count = sizeof(save_layout_lines) / sizeof(*save_layout_lines);
const dialog_elem_t save_layout_elems[] = {
	{0, layout_type_none}, {SAVE_SELECT_LABEL, layout_type_label}, {SAVE_ARCHIVE_LABEL, layout_type_label},
	{SAVE_IMAGE_LABEL, layout_type_label}, {SAVE_SOUND_LABEL, layout_type_label},
	{SAVE_HISTORY, layout_type_radio}, {SAVE_STATUS, layout_type_radio}, {SAVE_TIFF, layout_type_radio},
	{SAVE_PNG, layout_type_radio}, {SAVE_BMP, layout_type_radio}, {SAVE_JPEG, layout_type_radio},
	{SAVE_WAV, layout_type_radio}, {SAVE_AIFF, layout_type_radio},
	{SAVE_DESC_RECT, layout_type_rect}, {SAVE_DESC_BOX, layout_type_none}, {SAVE_DESC_LABEL, layout_type_label},
	{SAVE_PROCEED, layout_type_button}, {SAVE_CANCEL, layout_type_button},
};
const int save_layout_elem_count = sizeof(save_layout_elems) / sizeof(*save_layout_elems);

// The extensions follow what the "Save" line's writers take for each format
const save_format_t save_formats[] = {
	{SAVE_HISTORY, "This format saves the history of actions and commands. You can edit it with a text editor to change "
		"what has been done or transform it into a script. This is the recommended way to save a project, however loading "
		"it might take some time as every action must be reproduced, and every image or sound file it uses must either "
		"remain in its original location or be found in the same folder as the history file.",
		"Miravolantex history file (.MVA)\1*.mva\1", {"mva"}},
	{SAVE_STATUS, "This format saves the project data as it is. It usually produces large files as it saves every pixel "
		"of every layer. On the other hand it loads faster and doesn't depend on other files.",
		"Miravolantex status file (.MVA)\1*.mva\1", {"mva"}},
	{SAVE_TIFF, "Produces a one channel greyscale 32-bit floating point linear (no gamma compression) uncompressed TIFF "
		"image. This is the recommended image format.",
		"Image file, 32-bit (.TIF)\1*.tif\1", {"tif", "tiff"}},
	{SAVE_PNG, "Produces a black & white RGB 8-bit per channel PNG image with a gamma of 2.0.",
		"Image file, 8-bit (.PNG)\1*.png\1", {"png"}},
	{SAVE_BMP, "Produces a black & white RGB 8-bit per channel BMP image with a gamma of 2.0. This was the default format "
		"of Miravolantex and of its predecessor before version 1.10.",
		"Image file, 8-bit (.BMP)\1*.bmp\1", {"bmp"}},
	{SAVE_JPEG, "Produces a black & white JPEG image with a gamma of 2.0 and a compression quality of 92%. I don't see why "
		"anyone would want to use this, but here it is anyway.",
		"Image file, 8-bit (.JPG)\1*.jpg\1", {"jpg", "jpeg"}},
	{SAVE_WAV, "Produces a mono 32-bit floating point WAV sound file.",
		"WAV sound file (.WAV)\1*.wav\1", {"wav", "wave"}},
	{SAVE_AIFF, "Produces a mono 32-bit floating point AIFF sound file.",
		"AIFF sound file (.AIF)\1*.aif\1", {"aif", "aiff", "aifc"}},
};
const int save_format_count = sizeof(save_formats) / sizeof(*save_formats);

const save_format_t *save_format_of(int radio)
{
	for (const save_format_t &f : save_formats)
		if (f.radio == radio)
			return &f;
	return NULL;
}

char *save_path_with_extension(const char *path, int radio)
{
	const save_format_t *f = save_format_of(radio);
	if (f == NULL || path == NULL || path[0] == 0)
		return NULL;
	char ext[16];
	if (extract_file_extension(path, ext, sizeof ext) && ext[0])
		for (const char *e : f->ext)
			if (e && strcmp(ext, e) == 0)
				return make_string_copy(path);
	size_t len = strlen(path) + 1 + strlen(f->ext[0]) + 1;
	char *out = (char *) malloc(len);
	if (out)
		snprintf(out, len, "%s.%s", path, f->ext[0]);
	return out;
}

char *save_path_confirmed(const char *chosen, int radio)
{
	char *path = save_path_with_extension(chosen, radio);
	if (path == NULL || strcmp(path, chosen) == 0)
		return path;
	// the dialog asked before replacing the name typed, not this one
	struct stat st;
	if (stat(path, &st) == 0)
	{
		char q[4400];
		snprintf(q, sizeof q, "The file %s already exists.\nDo you want to replace it?", path);
		if (!message_box_yesno(q, "Confirm Save As"))
		{
			free(path);
			return NULL;
		}
	}
	return path;
}

// Why the document can't be saved in the format, before a file is asked for;
// NULL when it can
static const char *save_refusal(int radio, const sound_state_t *s)
{
	if (radio == SAVE_HISTORY)
		return NULL;
	if (s == NULL || s->img == NULL)
		return "There is no document to save";
	if (radio != SAVE_STATUS && (s->img->composite == NULL || s->img->w < 1 || s->img->h < 1))
		return "There is no image to save";
	// the renderer would wait for processing to resume, which can't happen while it runs
	if ((radio == SAVE_WAV || radio == SAVE_AIFF) && sound_flags.suspend_on.load())
		return "Processing is suspended, so no sound can be rendered.\nResume processing first, then save again.";
	return NULL;
}

static int save_failed(const char *path, const char *why)
{
	char text[4600];
	snprintf(text, sizeof text, "The file %s was not saved.\n%s", path, why);
	message_box(text, "Save", 0);
	return 0;
}

int save_in_format(int radio, const char *path, sound_state_t *s, int *screen_dirty)
{
	if (path == NULL || path[0] == 0 || save_format_of(radio) == NULL)
		return 0;
	const char *why = save_refusal(radio, s);
	if (why)
		return save_failed(path, why);
	if (radio == SAVE_HISTORY)
	{
		if (!save_archive_history(path))
			return save_failed(path, "The history could not be copied there; the output log says why.");
		return 1;
	}
	// the comment recorded afterwards is the longer line
	if (!command_path_ok("// Save", path, 0))
		return 0;
	cmd_reader.save_ok = 0;
	print_cmd_and_run(HISTORY_NOT_RECORDED, 1, s, screen_dirty, "Save \"%s\"", path);
	if (!cmd_reader.save_ok)
		return save_failed(path, "The output log says why.");
	// a sound being saved by its job: the progress window says how far it is,
	// and records the comment once the file is written
	if (cmd_reader.save_ok == 2)
	{
		save_progress_follow(1);
		return 1;
	}
	// a replay of the history writes no file
	print_cmd_and_run(HISTORY_TIME_LINE, 0, s, screen_dirty, "// Save \"%s\"", path);
	wrfprintf(stdout, "Saved %s\n", path);
	return 1;
}

// The native dialog's frame: 1 when the document was saved
static int save_proceed(save_dialog_t *d, sound_state_t *s, int *screen_dirty)
{
	const save_format_t *f = save_format_of(d->fmt_choice);
	if (f == NULL)
		return 0;
	const char *why = save_refusal(f->radio, s);
	if (why)
	{
		message_box(why, "Save", 0);
		return 0;
	}
	// in the document's folder, or where the program was started before there
	// is one; the chooser raises the program's window again when it closes
	char *chosen = save_file_dialog(f->filter, chooser_start_folder());
	if (chosen == NULL)
		return 0;
	char *path = save_path_confirmed(chosen, f->radio);
	free(chosen);
	int ok = path && save_in_format(f->radio, path, s, screen_dirty);
	free(path);
	// a sound handed to its job answers the question when the job has
	// written it: the job keeps which question that is
	if (ok && cmd_reader.save_ok == 2)
		save_progress_dialog.question = d->question;
	else if (ok)
		d->answered = d->question;
	return ok;
}

void dialog_save_format_all_types(sound_state_t *s, panel_control_t *, int *screen_dirty, int *dialogs_drew)
{
	save_dialog_t *d = &save_dialog;
	gui_layout_init_pos_scale(&d->layout, 0, xy(0., 0.), 1., xy(-4.5, 5.));
	make_gui_layout(&d->layout, save_layout_lines, save_layout_count, "Save format all types");
	// a window closed while hidden never asks for a file when it opens again
	if (dialog_first_run())
		d->proceed_state = 0;

	if (d->proceed_state == 1 || d->proceed_state == 2)
	{
		// a frame presented without the window, so the native dialog isn't
		// opened over a picture of it
		d->proceed_state++;
		if (screen_dirty)
			*screen_dirty = 1;
		return;
	}
	if (d->proceed_state == 3)
	{
		d->proceed_state = 0;
		if (save_proceed(d, s, screen_dirty))
		{
			dialog_close();
			return;
		}
	}

	*dialogs_drew = 1;
	draw_dialog_window_fromlayout_miravolantex(&d->window, cur_wind_on, &d->layout, 0, 0.75);
	for (int id : {SAVE_SELECT_LABEL, SAVE_ARCHIVE_LABEL, SAVE_IMAGE_LABEL, SAVE_SOUND_LABEL})
		draw_label_fromlayout(&d->layout, id, 0);
	for (const save_format_t &f : save_formats)
		ctrl_radio_fromlayout(&d->fmt_choice, &d->layout, f.radio);
	draw_label_fromlayout(&d->layout, SAVE_DESC_LABEL, 0);

	if (check_elem_id_validity(&d->layout, SAVE_DESC_RECT, 0))
		d->layout.elem[SAVE_DESC_RECT].colour = colour_mul(gui_col_def, 0.25);
	draw_rect_fromlayout_blending(0, blend_add, &d->layout, SAVE_DESC_RECT);
	const save_format_t *f = save_format_of(d->fmt_choice);
	if (f)
		draw_text_block_fromlayout(&d->layout, SAVE_DESC_BOX, f->description, 16, 140.);

	if (ctrl_button_fromlayout(&d->layout, SAVE_PROCEED))
		d->proceed_state = 1;
	if (ctrl_button_fromlayout(&d->layout, SAVE_CANCEL))
		dialog_close();
	dialog_edit_grid(&d->layout);
}

const dialog_row_t save_dialog_row = {&key.save_format_open, NULL, dialog_save_format_all_types};

char *save_file_dialog_all_types()
{
	return save_file_dialog("Miravolantex history file (.MVA)\1*.mva\1Miravolantex status file (.MVA)\1*.mva\1"
		"Image file, 32-bit (.TIF)\1*.tif\1Image file, 8-bit (.PNG)\1*.png\1Image file, 8-bit (.BMP)\1*.bmp\1"
		"WAV sound file (.WAV)\1*.wav\1AIFF sound file (.AIF)\1*.aif\1", chooser_start_folder());
}

// dst's size comes with it: a chosen path longer than the caller's buffer
// was copied past its end
int open_file_dialog_mv(char *dst, size_t size)
{
	if (dst == NULL || size == 0)
		return 0;
	dst[0] = 0;
	// the Open window's own chooser, filter and start folder
	char *chosen = open_file_dialog(import_file_filter, chooser_start_folder());
	if (chosen == NULL)
		return 0;
	int ok = copy_path_bounded(dst, size, chosen, "The chosen file's path");
	if (!ok)
		message_box("The chosen file's path is longer than this program takes, so it is not opened", "Open file", 0);
	free(chosen);
	return ok;
}
