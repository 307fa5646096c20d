#include "support/fileio/file_management.h"
#include "support/fileio/path.h"
#include "support/fileio/open.h"
#include "support/general/wrappers.h"
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>
#include <dirent.h>
#include <sys/stat.h>

FILE *fopen_mkdirs(const char *path, const char *mode)
{
	if (path == NULL || mode == NULL)
		return NULL;
	FILE *f = fopen(path, mode);
	if (f)
		return f;
	if (errno != ENOENT)
		return NULL;
	if (create_dirs_for_file(path) != 0)
		return NULL;
	return fopen(path, mode);
}

int create_dirs_for_file(const char *path)
{
	char *dir = remove_name_from_path(NULL, path);	// allocated: paths have no length limit here
	if (dir == NULL)
		return -1;
	int r = dir[0] ? create_dir_recursive(dir) : 0;
	free(dir);
	return r;
}

int64 get_file_size(const char *path)
{
	struct stat st;
	if (path == NULL || stat(path, &st) != 0 || S_ISDIR(st.st_mode))
	{
		wrfprintf(stderr, "File '%s' not found.\n", path ? path : "(null)");
		return 0;
	}
	if (S_ISREG(st.st_mode))
		return st.st_size;
	if (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode))	// no length, and fopen of a pipe waits for a writer
		return 0;

	// A device or similar: what seeking to its end says
	FILE *f = fopen(path, "rb");
	if (f == NULL)
	{
		wrfprintf(stderr, "File '%s' not found.\n", path);
		return 0;
	}
	int64 size = 0;
	if (fseeko(f, 0, SEEK_END) == 0)
		size = ftello(f);
	fclose(f);
	return size < 0 ? 0 : size;
}

// fopen would wait forever on a named pipe with no writer
int check_file_is_readable(const char *path)
{
	FILE *f = fopen_regular(path, NULL);
	if (f == NULL)
		return 0;
	fclose(f);
	return 1;
}

int check_dir_exists(const char *path)
{
	if (path == NULL)
		return 0;
	DIR *d = opendir(path);
	if (d == NULL)
		return 0;
	closedir(d);
	return 1;
}

// The temporary file gets a name no other save can pick: the process and a counter.
// The block holds the temporary path, its zero, then the path to rename it to.
static char *make_temp_path(const char *final_path)
{
	static std::atomic<unsigned> counter{0};
	size_t fl = strlen(final_path), size = 2 * fl + 48;
	char *tmp = (char *) malloc(size);
	if (tmp == NULL)
		return NULL;
	int tl = snprintf(tmp, size - fl - 1, "%s.%d.%u.tmp", final_path, (int) getpid(), counter.fetch_add(1));
	memcpy(&tmp[tl + 1], final_path, fl + 1);
	return tmp;
}

FILE *save_file_open(const char *path, const char *mode, char **tmp_path)
{
	if (tmp_path)
		*tmp_path = NULL;
	if (path == NULL || mode == NULL)
		return NULL;

	struct stat st;
	int exists = lstat(path, &st) == 0;
	char *target = NULL;
	if (exists && S_ISLNK(st.st_mode))	// replace what the link points to, not the link
	{
		target = realpath(path, NULL);
		exists = target && stat(target, &st) == 0;
	}

	if (mode[0] != 'w' || tmp_path == NULL || (exists && !S_ISREG(st.st_mode)))
	{
		free(target);
		return fopen_mkdirs(path, mode);
	}

	char *tmp = make_temp_path(target ? target : path);
	free(target);
	if (tmp == NULL)
		return NULL;

	int flags = O_CREAT | O_EXCL | O_TRUNC | O_CLOEXEC | (strchr(mode, '+') ? O_RDWR : O_WRONLY);
	int fd = open(tmp, flags, 0666);
	if (fd < 0 && errno == ENOENT && create_dirs_for_file(tmp) == 0)
		fd = open(tmp, flags, 0666);
	FILE *f = NULL;
	if (fd >= 0)
	{
		if (exists)	// the new file keeps the old one's permissions
			fchmod(fd, st.st_mode & 07777);
		f = fdopen(fd, mode);
		if (f == NULL)
		{
			close(fd);
			unlink(tmp);
		}
	}
	if (f == NULL)	// no temporary file possible here (a folder we may not write in, a name too long): write in place
	{
		free(tmp);
		return fopen_mkdirs(path, mode);
	}
	*tmp_path = tmp;
	return f;
}

int save_file_close(FILE *f, const char *path, char *tmp_path, int ok)
{
	(void) path;	// where to rename to travels in tmp_path (a link's target has replaced it)
	if (f == NULL)
	{
		free(tmp_path);
		return 0;
	}

	ok = ok && !ferror(f);
	ok = fflush(f) == 0 && ok;
	if (tmp_path)
		ok = fsync(fileno(f)) == 0 && ok;
	ok = fclose(f) == 0 && ok;

	if (tmp_path)
	{
		const char *final_path = &tmp_path[strlen(tmp_path) + 1];
		if (ok)
			ok = rename(tmp_path, final_path) == 0;
		if (!ok)
			unlink(tmp_path);
		free(tmp_path);
	}
	return ok;
}

int save_string_to_file(const char *path, const char *mode, const char *text)
{
	if (text == NULL || path == NULL)
		return 0;
	char *tmp;
	FILE *f = save_file_open(path, mode, &tmp);
	if (f == NULL)
	{
		wrfprintf(stderr, "File '%s' couldn't be open for writing in save_string_to_file()\n", path);
		return 0;
	}
	size_t len = strlen(text);
	int ok = save_file_close(f, path, tmp, fwrite(text, 1, len, f) == len);
	if (ok == 0)
		wrfprintf(stderr, "Writing '%s' failed in save_string_to_file()\n", path);
	return ok;
}

int save_string_array_to_file(const char *path, const char *mode, char **lines, int count)
{
	if (lines == NULL || path == NULL)
		return 0;
	char *tmp;
	FILE *f = save_file_open(path, mode, &tmp);
	if (f == NULL)
	{
		wrfprintf(stderr, "File '%s' couldn't be open for writing in save_string_array_to_file()\n", path);
		return 0;
	}
	int ok = 1;
	for (int i = 0; i < count && ok; i++)
	{
		if (lines[i])
		{
			size_t len = strlen(lines[i]);
			ok = fwrite(lines[i], 1, len, f) == len;
		}
		ok = ok && fputc('\n', f) != EOF;
	}
	ok = save_file_close(f, path, tmp, ok);
	if (ok == 0)
		wrfprintf(stderr, "Writing '%s' failed in save_string_array_to_file()\n", path);
	return ok;
}

static int fread_byte(FILE *f)
{
	int c = fgetc(f);
	return c == EOF ? 0 : c;
}

uint16 fread_BE16(FILE *f)
{
	uint16 hi = fread_byte(f);
	return hi << 8 | fread_byte(f);
}

uint32 fread_BE32(FILE *f)
{
	uint32 hi = fread_BE16(f);
	return hi << 16 | fread_BE16(f);
}

uint64 fread_BE64(FILE *f)
{
	uint64 v = 0;
	for (int i = 0; i < 4; i++)
		v = v << 16 | fread_BE16(f);
	return v;
}

uint64 fread_LE64(FILE *f)
{
	uint8 b[8] = {0};
	if (fread(b, 1, 8, f) < 8) {}	// bytes past the end stay 0
	uint64 v = 0;
	for (int i = 7; i >= 0; i--)
		v = v << 8 | b[i];
	return v;
}

size_t fwrite_BE16(FILE *f, int v)
{
	uint8 hi = v >> 8, lo = v;
	fwrite(&hi, 1, 1, f);
	return fwrite(&lo, 1, 1, f);
}

size_t fwrite_BE32(FILE *f, int v)
{
	fwrite_BE16(f, v >> 16);
	return fwrite_BE16(f, v);
}

size_t fwrite_BE64(FILE *f, uint64 v)
{
	fwrite_BE16(f, v >> 48);
	fwrite_BE16(f, v >> 32);
	fwrite_BE16(f, v >> 16);
	return fwrite_BE16(f, v);
}

size_t fwrite_LE64(FILE *f, uint64 v)
{
	uint8 b[8];
	for (int i = 0; i < 8; i++)
		b[i] = v >> (8 * i);
	return fwrite(b, 8, 1, f);
}
