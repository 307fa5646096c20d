// command_path.h: the check every command line built around a path or a text
// of the user's passes before it is recorded or run.
// The command language quotes a path as "..." and has no escape: a path holding
// a double quote ends early and opens another file, and a line break ends the
// line, so the rest would be recorded in the history as a line of its own and
// run on its replay. Such paths are refused, as are paths that push the line
// past the longest line the reader takes (CMD_LINE_MAX, app/io/command_reader.h),
// which it would ignore whole.
//
//	if (!command_path_ok("Open", path, 0))
//		return;		// the user was told in a message box
//	print_cmd_and_run(HISTORY_TIME_LINE, 1, s, &redraw, "Open \"%s\"", path);
//
// Main thread (it shows a message box).
//
// Paths the user gives are also taken where the user meant them: start-up
// makes the resource folder the working folder, so the folder the program was
// started in is kept first (start_folder_take), a relative path given on the
// command line is read in it (path_in_folder), and the file choosers open in
// the document's folder or, before there is one, in it (chooser_start_folder).
#pragma once
#include <cstddef>

// The working folder the program was started in, absolute; "" until
// start_folder_take() (and in tests that don't call it). Main thread.
extern char start_folder[4096];
int start_folder_take();	// the working folder into start_folder: 1, or 0 with a message
// path taken in folder into out (size bytes): folder joined with a relative
// path, an absolute path (or any path with no folder) as it is. 1, or 0 with
// out empty when the result doesn't fit.
int path_in_folder(char *out, size_t size, const char *path, const char *folder);
// Where a file chooser opens: the current document's folder when it is an
// absolute path to a folder there is, else the start folder; NULL for neither
const char *chooser_start_folder();

// 1 when the line verb "path" followed by tail_len more characters can carry
// path and be read back as it; else a message box saying why, and 0. A NULL
// or empty path is refused without a word: there is nothing to name.
int command_path_ok(const char *verb, const char *path, size_t tail_len);
// The reason alone, without a message box: NULL when the path fits, else an
// English sentence (static text)
const char *command_path_problem(const char *verb, const char *path, size_t tail_len);

// Copies src into dst (size bytes) when it fits with its zero: 1. A longer
// text is refused with a message naming what, and dst becomes empty: 0.
int copy_path_bounded(char *dst, size_t size, const char *src, const char *what);

// The line with the file it names made absolute, as the command would resolve
// it if run now, for the history: a new string, or NULL when the line keeps
// its text (no "Open", "Import" or "Save" line, a path already absolute, or
// a file to open that is found nowhere). "Open" and "Import" take the path as
// given, else the name in the document's folder (resolve_open_path); "Save"
// takes the document's folder for pictures and sounds and the resource folder
// for archives, as the command does. The file beside a replayed history is
// still found by the name in it.
char *command_line_absolute_path(const char *line);
