// command_path.cpp: see command_path.h
#include "app/io/command_path.h"
#include "app/io/command_reader.h"
#include "app/io/document_io.h"
#include "app/io/file_loading.h"
#include <cstdlib>
#include "support/platform/platform_linux.h"
#include "support/general/wrappers.h"
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

char start_folder[4096] = "";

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

int start_folder_take()
{
	if (getcwd(start_folder, sizeof start_folder) == NULL)
	{
		wrfprintf(stderr, "The working folder the program was started in can't be had (%s): relative paths are read in the resource folder\n", strerror(errno));
		start_folder[0] = 0;
		return 0;
	}
	return 1;
}

int path_in_folder(char *out, size_t size, const char *path, const char *folder)
{
	if (out == NULL || size == 0)
		return 0;
	out[0] = 0;
	if (path == NULL)
		return 0;
	int n;
	if (path[0] == '/' || folder == NULL || folder[0] == 0)
		n = snprintf(out, size, "%s", path);
	else
		n = snprintf(out, size, "%s%s%s", folder, folder[strlen(folder) - 1] == '/' ? "" : "/", path);
	if (n < 0 || (size_t) n >= size)
	{
		out[0] = 0;
		return 0;
	}
	return 1;
}

static int is_folder(const char *path)
{
	struct stat st;
	return path && path[0] == '/' && stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

const char *chooser_start_folder()
{
	// a document folder may be relative ("./" for an archive named alone),
	// and the working folder it was relative to is no longer the user's
	if (is_folder(current_doc_directory))
		return current_doc_directory;
	return start_folder[0] ? start_folder : NULL;
}

int copy_path_bounded(char *dst, size_t size, const char *src, const char *what)
{
	if (dst == NULL || size == 0)
		return 0;
	dst[0] = 0;
	if (src == NULL)
		return 0;
	size_t len = strlen(src);
	if (len >= size)
	{
		wrfprintf(stderr, "%s is %zu bytes long, more than the %zu this program takes: it is not opened\n", what, len, size - 1);
		return 0;
	}
	memcpy(dst, src, len + 1);
	return 1;
}


// folder (absolute or relative to the working folder; NULL or "" for the
// working folder itself) joined with path, made absolute; 0 when it doesn't fit
static int absolute_in(char *out, size_t size, const char *folder, const char *path)
{
	char cwd[4096], base[8300];
	if (folder && folder[0] == '/')
		snprintf(base, sizeof base, "%s", folder);
	else
	{
		if (getcwd(cwd, sizeof cwd) == NULL)
			return 0;
		snprintf(base, sizeof base, "%s%s%s", cwd, folder && folder[0] ? "/" : "", folder ? folder : "");
	}
	size_t bl = strlen(base);
	while (bl > 1 && base[bl - 1] == '/')
		base[--bl] = 0;
	const char *p = path;
	while (p[0] == '.' && p[1] == '/')
		p += 2;
	int n = snprintf(out, size, "%s/%s", base, p);
	return n > 0 && (size_t) n < size;
}

char *command_line_absolute_path(const char *line)
{
	if (line == NULL)
		return NULL;
	const char *p = line;
	while (*p == ' ' || *p == '\t')
		p++;
	static const char *const verbs[] = { "Open \"", "Import \"", "Save \"" };
	int verb = -1;
	for (int i = 0; i < 3 && verb < 0; i++)
		if (strncmp(p, verbs[i], strlen(verbs[i])) == 0)
			verb = i;
	if (verb < 0)
		return NULL;
	const char *start = p + strlen(verbs[verb]);
	const char *end = strchr(start, '"');
	if (end == NULL || end == start || start[0] == '/')
		return NULL;
	char path[4096], full[4096];
	size_t len = (size_t) (end - start);
	if (len >= sizeof path)
		return NULL;
	memcpy(path, start, len);
	path[len] = 0;

	if (verb == 2)
	{
		// an archive is written through wrfopen, in the resource folder; the
		// rest after the command made the document's folder the working one
		const char *folder = file_type(path) == 3 ? respath : current_doc_directory;
		if (!absolute_in(full, sizeof full, folder, path))
			return NULL;
	}
	else
	{
		char found[4096];
		if (resolve_open_path(path, found, current_doc_directory) == NULL || found[0] == 0)
			return NULL;	// found nowhere: the reader says so, the line stays as typed
		if (found[0] != '/' && !absolute_in(full, sizeof full, NULL, found))
			return NULL;
		if (found[0] == '/')
			snprintf(full, sizeof full, "%s", found);
	}
	if (command_path_problem(verbs[verb], full, strlen(end)))
		return NULL;	// the line would no longer read back
	size_t head = (size_t) (start - line), fl = strlen(full), tail = strlen(end);
	char *out = (char *) malloc(head + fl + tail + 1);
	if (out == NULL)
		return NULL;
	memcpy(out, line, head);
	memcpy(&out[head], full, fl);
	memcpy(&out[head + fl], end, tail + 1);
	return out;
}
