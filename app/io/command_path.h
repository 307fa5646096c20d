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
//	print_cmd_and_run(0, 1, s, NULL, &redraw, "Open \"%s\"", path);
//
// Main thread (it shows a message box).
#pragma once
#include <cstddef>

// 1 when the line verb "path" followed by tail_len more characters can carry
// path and be read back as it; else a message box saying why, and 0. A NULL
// or empty path is refused without a word: there is nothing to name.
int command_path_ok(const char *verb, const char *path, size_t tail_len);
// The reason alone, without a message box: NULL when the path fits, else an
// English sentence (static text)
const char *command_path_problem(const char *verb, const char *path, size_t tail_len);
