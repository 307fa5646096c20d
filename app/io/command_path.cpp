// command_path.cpp: see command_path.h
#include "app/io/command_path.h"
#include "app/io/command_reader.h"
#include "support/libraries/platform_linux.h"
#include <cstdio>
#include <cstring>

const char *command_path_problem(const char *verb, const char *path, size_t tail_len)
{
	if (path == NULL || path[0] == 0)
		return "The path is empty";
	if (strchr(path, '"'))
		return "The path holds a double quote (\"), which would end it early in the command line";
	if (strchr(path, '\n') || strchr(path, '\r'))
		return "The path holds a line break, which would end the command line early";
	// verb, space, two quotes, the path, the rest
	size_t len = (verb ? strlen(verb) : 0) + 3 + strlen(path) + tail_len;
	if (len > CMD_LINE_MAX)
		return "The path is too long for a command line";
	return NULL;
}

int command_path_ok(const char *verb, const char *path, size_t tail_len)
{
	if (path == NULL || path[0] == 0)
		return 0;
	const char *why = command_path_problem(verb, path, tail_len);
	if (why == NULL)
		return 1;
	char text[5000];
	// the path is shown cut to one line, so the box stays readable
	char shown[200];
	size_t n = 0;
	for (const char *p = path; *p && n + 1 < sizeof shown; p++)
		shown[n++] = *p == '\n' || *p == '\r' ? ' ' : *p;
	shown[n] = 0;
	snprintf(text, sizeof text, "%s (\"%s\" commands can't carry it): %s%s\nRename the file or move it to a shorter path.",
		why, verb ? verb : "", shown, path[n] ? "..." : "");
	message_box(text, "File name not usable", 0);
	return 0;
}
