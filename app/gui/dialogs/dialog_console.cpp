// dialog_console.cpp: see dialog_console.h
#include "app/gui/dialogs/dialog_console.h"
#include "app/gui/dialogs/dialog_import.h"
#include "app/gui/dialogs/file_flow.h"
#include "app/gui/key_flags.h"
#include "app/io/command_reader.h"
#include "app/io/document_io.h"
#include "app/io/file_loading.h"
#include "support/fileio/file_management.h"
#include "app/io/history.h"
#include "app/io/user_notice.h"
#include "support/gui/keyboard.h"
#include "support/general/wrappers.h"
#include "support/text/string.h"
#include "support/gui/layout_controls.h"
#include "support/gui/layout_geometry.h"
#include "support/gui/mouse.h"
#include "support/gui/textedit.h"
#include "support/gui/window_manager.h"
#include <SDL2/SDL_scancode.h>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

console_dialog_t console_dialog = {{}, {}, {}, -1, NULL};

const char *const console_layout_lines[] = {
	"elem 0", "type none", "label Console", "pos\t0\t0;1;6", "dim\t7;7\t2;0;6", "off\t0\t1", "",
	"elem 10", "type textedit", "pos\t0;5\t-1", "dim\t5;7\t0;6", "off\t0\t1", "",
	"elem 11", "type button", "label Run", "link_pos_id 10", "pos\t5;9\t0", "dim\t1\t0;6", "off\t0\t1", "",
	"elem 12", "type label", "label Enter command:", "link_pos_id 10", "pos\t0\t0;1", "dim\t2;7\t0;5", "off\t0", "",
};
const int console_layout_count = sizeof(console_layout_lines) / sizeof(*console_layout_lines);

const dialog_elem_t console_layout_elems[] = {
	{0, layout_type_none}, {CONSOLE_EDIT, layout_type_textedit}, {CONSOLE_RUN, layout_type_button}, {CONSOLE_LABEL, layout_type_label},
};
const int console_layout_elem_count = sizeof(console_layout_elems) / sizeof(*console_layout_elems);

void dialog_console_root(sound_state_t *s, panel_control_t *ctrl, int *screen_dirty, int *on, int *dialogs_drew)
{
	// F3, Up and Down sit in the same place on every keyboard layout: their
	// scancodes need no key map, which comes only with the video subsystem
	if (mouse.key_state[SDL_SCANCODE_F3] == 2)
	{
		*on = !*on;
		*dialogs_drew = 1;
	}
	console_waiting_line_step(&console_dialog, s, screen_dirty);
	if (*on)
		window_register(1, (window_func_t) dialog_console, NULL, on, 4, rect(xy(NAN, NAN), xy(NAN, NAN)),
			s, ctrl, screen_dirty, dialogs_drew);
	// closed by F3 or its close box, the console keeps no focus: while a text
	// edit has it, the frame loop gives no key to the panel's letters and shortcuts
	else if (cur_textedit && cur_textedit == get_textedit_fromlayout(&console_dialog.layout, CONSOLE_EDIT))
		cur_textedit = NULL;
}

// F3 toggles the plain flag: the slot follows at once, as others read it
const dialog_row_t console_dialog_row = {&key.console_open, dialog_console_root, NULL};

int console_open_on_thread(sound_state_t *s, int *screen_dirty, const char *line)
{
	char path[CMD_WORD_SIZE], hword[CMD_WORD_SIZE] = "", vword[CMD_WORD_SIZE] = "", where[4096];
	int import = strncmp(line, "Import \"", 8) == 0;
	if (!import && strncmp(line, "Open \"", 6) != 0)
		return 0;
	if (sscanf(line + (import ? 8 : 6), "%2049[^\"]\" %2049s %2049s", path, hword, vword) < 1)
		return 0;
	// a project is a list of lines run here; a file found nowhere is told by the line's own run
	if (resolve_open_path(path, where, current_doc_directory) == NULL || where[0] == 0 || file_type(where) == 3)
		return 0;
	// the line's forms: "hcrop", "hfit", "hextend", then the same with "v"
	xyi_t methods = xyi(2, 1);
	static const char *const words[] = {"crop", "fit", "extend"};
	for (int i = 0; i < 3; i++)
	{
		if (hword[0] == 'h' && strcmp(hword + 1, words[i]) == 0)
			methods.x = i;
		if (vword[0] == 'v' && strcmp(vword + 1, words[i]) == 0)
			methods.y = i;
	}
	// as the Open window loads: on the loader's thread with the progress
	// window, the line recorded when its document is taken in
	import_load(&import_dialog.job, where, import, methods, s, screen_dirty, 1);
	return 1;
}

// The file an "Open" line would open, found as its run finds it, into found
// (4096 bytes): "" when it is found nowhere; NULL for a line that opens no
// file ("Clear image")
static const char *console_open_target(const char *line, char *found)
{
	char path[CMD_WORD_SIZE];
	if (sscanf(line, " Open \"%2049[^\"]\"", path) != 1)
		return NULL;
	resolve_open_path(path, found, current_doc_directory);	// found is "" when it gives NULL
	return found;
}

// A line taken, run now. The text is the user's: an argument, never the
// format. A command that fails says why in one line, which the user sees
// unless the command told the user itself (a file that doesn't open)
static void console_line_now(sound_state_t *s, int *screen_dirty, const char *line)
{
	// An "Open" of a file that is there is the Open window's: the same load,
	// lines and history, and a project (which the "Open" line can't read, a
	// replay never writing one) is replayed. The line as typed would load a
	// sound here, the window stopped meanwhile, and record it in the
	// history of the document it replaces.
	char found[4096];
	if (console_open_target(line, found) && found[0] && check_file_is_readable(found))
	{
		file_flow_open(s, found);
		return;
	}
	// an "Import" loads as the Open window's Load into the current project does
	if (console_open_on_thread(s, screen_dirty, line))
		return;
	unsigned told = user_notice_count();
	wrcatch_t failed;
	wrcatch_open(&failed);
	print_cmd_and_run(HISTORY_NO_STAMP, 1, s, screen_dirty, "%s", line);
	wrcatch_close(&failed);
	if (failed.line[0] && user_notice_count() == told)
		user_notice_set("\"%.200s\": %s", line, failed.line);
}

void console_run_line(console_dialog_t *c, sound_state_t *s, int *screen_dirty, const char *line)
{
	if (line == NULL || line[0] == 0)
		return;
	if (s == NULL)
	{
		wrfprintf(stderr, "The console can't run \"%s\": there is no sound state\n", line);
		return;
	}
	// kept for recall either way, so that a line refused can be mended
	text_history_add(&c->history, line);
	c->history_index = c->history.count;
	// a line run now would be recorded after the load's own line but act on
	// the document the load is about to replace
	if (load_file_pending(s))
	{
		wrfprintf(stderr, "The console can't run \"%s\" while a file is being loaded\n", line);
		user_notice_set("A file is still being loaded: run the line once it shows");
		return;
	}
	// a line the reader would pass over is no command: the history, a list
	// of commands to replay, doesn't get it, and the user is told why
	char why[512], found[4096];
	if (command_line_refusal(line, why, sizeof why))
	{
		wrfprintf(stderr, "%s\n", why);
		user_notice_set("%s", why);
		return;
	}
	// a line that puts another document in the place of an edited one asks
	// first, as the Open window does; the answer Yes holds it for the save.
	// An "Open" of a file that opens nothing asks nothing: run, it says why
	if ((command_line_flags(line) & CMD_REPLACES_DOCUMENT) && file_flow_can_replace(console_open_target(line, found)))
	{
		const int answer = file_flow_ask_save(s);
		if (answer == SAVE_QUESTION_KEEP)
		{
			user_notice_set("\"%.200s\" was not run: the document is kept", line);
			return;
		}
		if (answer == SAVE_QUESTION_SAVING)
		{
			free(c->waiting_line);
			c->waiting_line = make_string_copy(line);
			return;
		}
	}
	console_line_now(s, screen_dirty, line);
}

void console_waiting_line_step(console_dialog_t *c, sound_state_t *s, int *screen_dirty)
{
	if (c->waiting_line == NULL)
		return;
	const int saved = file_flow_save_outcome();
	if (saved == SAVE_WAITING)
		return;
	char *line = c->waiting_line;
	c->waiting_line = NULL;
	if (saved == SAVE_DONE && s)
		console_line_now(s, screen_dirty, line);
	else
		user_notice_set("\"%.200s\" was not run: the save before it was cancelled, and the document is kept", line);
	free(line);
}

const char *console_recall(console_dialog_t *c, int step)
{
	int i = c->history_index + step;
	if (i < 0)
		i = 0;
	if (i > c->history.count)
		i = c->history.count;
	c->history_index = i;
	if (i == c->history.count)
		return "";
	const char *e = text_history_get_entry(&c->history, i);
	return e ? e : "";
}

// Up and Down while the line has the focus: newly down or repeating
static void console_history_keys(console_dialog_t *c)
{
	if (cur_textedit == NULL || cur_textedit != get_textedit_fromlayout(&c->layout, CONSOLE_EDIT))
		return;
	int step = 0;
	if (mouse.key_state[SDL_SCANCODE_UP] > 1)
		step = -1;
	else if (mouse.key_state[SDL_SCANCODE_DOWN] > 1)
		step = 1;
	if (step)
		print_to_layout_textedit(&c->layout, CONSOLE_EDIT, 0, "%s", console_recall(c, step));
}

void dialog_console(sound_state_t *s, panel_control_t *, int *screen_dirty, int *dialogs_drew)
{
	console_dialog_t *c = &console_dialog;
	gui_layout_init_pos_scale(&c->layout, 0, xy(0., 0.), 2., xy(-3.75, 2.));
	make_gui_layout(&c->layout, console_layout_lines, console_layout_count, "Miravolantex Console");
	if (dialog_first_run())
		set_cur_textedit_fromlayout(&c->layout, CONSOLE_EDIT);
	*dialogs_drew = 1;
	draw_dialog_window_fromlayout_miravolantex(&c->window, cur_wind_on, &c->layout, 0, 0.5);

	console_history_keys(c);
	draw_label_fromlayout(&c->layout, CONSOLE_LABEL, 8);

	int ret = ctrl_textedit_fromlayout(&c->layout, CONSOLE_EDIT);
	if (ctrl_button_fromlayout(&c->layout, CONSOLE_RUN) || ret == 1)
	{
		char *text = get_textedit_string_fromlayout(&c->layout, CONSOLE_EDIT);
		if (text && text[0])
		{
			// the line is copied: running it may replace the edit's text
			char *line = make_string_copy(text);
			console_run_line(c, s, screen_dirty, line);
			free(line);
		}
		print_to_layout_textedit(&c->layout, CONSOLE_EDIT, 1, "%s", "");
		set_cur_textedit_fromlayout(&c->layout, CONSOLE_EDIT);
	}
	dialog_edit_grid(&c->layout);
}
