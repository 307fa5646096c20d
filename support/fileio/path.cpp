/*
 * Splits, joins and classifies path strings, and creates folders. The splitting functions accept
 * both '/' and '\\' as separators through find_last_dirchar, while joining inserts '/'. Functions
 * with an out argument write there, and several allocate the result when it is NULL, leaving the
 * caller to free it. create_dir_recursive climbs to missing parents with remove_name_from_path,
 * and the image and video tests compare a lower-cased extension against fixed lists.
 */
#include "support/fileio/path.h"
#include "support/text/string.h"
#include "support/general/wrappers.h"
#include <cstdlib>
#include <cstring>
#include <cctype>
#include <cerrno>
#include <dirent.h>
#include <sys/stat.h>

static int is_dirchar(char c) { return c == '/' || c == '\\'; }

// Searches backwards for a separator. With ignore_last the final character is skipped, so "a/b/"
// yields the slash after "a". When nothing is left to search, the result is path itself, which may
// not point at a separator, so callers must allow for that.
char *find_last_dirchar(const char *path, int ignore_last)
{
	if (path == NULL)
		return NULL;
	size_t len = strlen(path);
	if (ignore_last && len)
		len--;
	if (len == 0)
		return (char *) path;
	for (size_t i = len; i-- > 0; )
		if (is_dirchar(path[i]))
			return (char *) &path[i];
	return NULL;
}

char *remove_name_from_path(char *out, const char *path)
{
	if (out)
		out[0] = 0;
	if (path == NULL)
	{
		wrfprintf(stderr, "fullpath is NULL in remove_name_from_path()\n");
		return NULL;
	}

	const char *p = find_last_dirchar(path, 1);
	if (p == NULL)
		return NULL;
	// The separator is dropped too: "a/b/" gives "a", and "/a" gives an empty string.
	size_t len = p - path;
	if (out == NULL)
		return make_string_copy_len(path, len);
	memmove(out, path, len);
	out[len] = 0;
	return out;
}

const char *get_filename_from_path(const char *path)
{
	if (path == NULL)
	{
		wrfprintf(stderr, "fullpath is NULL in get_filename_from_path()\n");
		return NULL;
	}
	const char *p = find_last_dirchar(path, 0);
	// An empty path comes back from find_last_dirchar as path itself; without the second test, p +
	// 1 would point past its terminator.
	if (p == NULL || (p == path && !is_dirchar(path[0])))
		return path;
	return p + 1;
}

char *remove_extension_from_path(char *out, const char *path)
{
	if (out)
		out[0] = 0;
	if (path == NULL)
	{
		wrfprintf(stderr, "fullpath is NULL in remove_extension_from_path()\n");
		return NULL;
	}
	const char *p = strrchr(path, '.');
	if (p == NULL)
		return NULL;
	size_t len = p - path;
	if (out == NULL)
		return make_string_copy_len(path, len);
	memmove(out, path, len);
	out[len] = 0;
	return out;
}

// NULL means unusable arguments or a path of at most one character; a path without an extension
// gives an empty out instead, so callers have to test both.
char *extract_file_extension(const char *path, char *out, size_t out_size)
{
	if (out && out_size)
		out[0] = 0;
	if (out == NULL || out_size == 0 || path == NULL || strlen(path) <= 1)
		return NULL;

	// Only the file name holds an extension: "dir.v2/readme" has none
	const char *name = path;
	for (const char *p = path; *p; p++)
		if (is_dirchar(*p))
			name = p + 1;

	const char *dot = strrchr(name, '.');
	if (dot == NULL)
		return out;
	size_t len = strlen(dot + 1);
	if (len >= out_size)	// too long to be one we know: reads as none
		return out;
	// Running up to and including len copies the terminator as well.
	for (size_t i = 0; i <= len; i++)
		out[i] = tolower((unsigned char) dot[1 + i]);
	return out;
}

char *append_name_to_path(char *out, const char *dir, const char *name)
{
	if (dir == NULL && name == NULL)
	{
		if (out)
			out[0] = 0;
		return out;
	}
	if (dir == NULL || name == NULL)
	{
		const char *one = dir ? dir : name;
		if (out == NULL)
			return NULL;
		if (out != one)
			memmove(out, one, strlen(one) + 1);
		return out;
	}

	// A caller's buffer needs up to dl + nl + 2 bytes: "a" and "b" make "a/b", 3 characters and
	// the terminator. Both lengths are taken before anything is written, because out may be dir
	// itself, in which case the name is appended in place.
	size_t dl = strlen(dir), nl = strlen(name);
	int sep = !(dl > 0 && dir[dl - 1] == '/');
	if (out == NULL)
	{
		out = (char *) calloc(dl + nl + 2, 1);
		if (out == NULL)
			return NULL;
	}
	if (out != dir)
		memmove(out, dir, dl);
	if (sep)
		out[dl] = '/';
	memmove(&out[dl + sep], name, nl);
	out[dl + sep + nl] = 0;
	return out;
}

char *make_appdata_path(const char *folder, const char *name, int make_dir)
{
	if (folder == NULL)
		return NULL;

	// XDG says a relative data home is to be ignored
	const char *xdg = getenv("XDG_DATA_HOME"), *home = getenv("HOME");
	char *base;
	if (xdg && xdg[0] == '/')
		base = make_string_copy(xdg);
	else if (home && home[0] == '/')
		base = append_name_to_path(NULL, home, ".local/share");
	else
		return NULL;
	if (base == NULL)
		return NULL;

	char *dir = append_name_to_path(NULL, base, folder);
	free(base);
	if (dir == NULL)
		return NULL;
	// The result of the creation is ignored, so a returned path doesn't prove that its folder
	// exists.
	if (make_dir)
		create_dir_recursive(dir);
	if (name == NULL)
		return dir;
	char *path = append_name_to_path(NULL, dir, name);
	free(dir);
	return path;
}

int create_dir(const char *path)
{
	if (path == NULL)
		return -1;
	return mkdir(path, 0755);
}

// Returns 0 once the folder exists, else -1. For "a/b/c" with only "a" present, the first attempt
// fails, the call for "a/b" creates that folder, and the second attempt then makes "a/b/c".
int create_dir_recursive(const char *path)
{
	if (path == NULL || path[0] == 0)
		return -1;
	DIR *d = opendir(path);
	if (d)
	{
		closedir(d);
		return 0;
	}
	if (create_dir(path) == 0)
		return 0;

	char *parent = remove_name_from_path(NULL, path);	// allocated: no length limit
	// An empty parent, as for "/a", or none at all, as for "a", ends the recursion with a failure.
	int r = parent && parent[0] ? create_dir_recursive(parent) : -1;
	free(parent);
	if (r != 0)
		return -1;
	if (create_dir(path) == 0)
		return 0;

	// Another thread or process may have made it meanwhile
	d = opendir(path);
	if (d)
	{
		closedir(d);
		return 0;
	}
	return -1;
}

// The extension is lower-cased before the comparison, so list entries must be in lower case and
// without the dot. NULL entries are skipped, and an extension of 40 characters or more matches
// nothing.
int check_path_against_extension_list(const char *path, const char **list, size_t n)
{
	char ext[40];
	if (list == NULL || extract_file_extension(path, ext, sizeof ext) == NULL || ext[0] == 0)
		return 0;
	for (size_t i = 0; i < n; i++)
		if (list[i] && strcmp(ext, list[i]) == 0)
			return 1;
	return 0;
}

int check_path_against_extension_list(const char *path, char **list, size_t n)
{
	return check_path_against_extension_list(path, (const char **) list, n);
}

int is_path_image_file(const char *path)
{
	static const char *list[] = {"jpg", "jpeg", "png", "tga", "targa", "bmp", "psd", "gif", "tif", "tiff", "fts"};
	return check_path_against_extension_list(path, list, sizeof(list) / sizeof(*list));
}

int is_path_video_file(const char *path)
{
	static const char *list[] = {"avi", "mp4", "mkv", "mov", "webm", "m2ts", "flv"};
	return check_path_against_extension_list(path, list, sizeof(list) / sizeof(*list));
}
