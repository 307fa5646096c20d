// open.cpp: whole files read into memory and written back safely.
#include "support/fileio/open.h"
#include "support/fileio/file_management.h"
#include "support/general/wrappers.h"
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cerrno>
#include <sys/types.h>

void *load_raw_file(const char *path, size_t *size)
{
	if (path == NULL)
	{
		wrfprintf(stderr, "path is NULL in load_raw_file()\n");
		return NULL;
	}

	// a folder opens with "rb" too, a pipe or device has no length to trust and
	// a pipe would wait for a writer
	int not_regular;
	FILE *f = fopen_regular(path, &not_regular);
	if (f == NULL)
	{
		if (not_regular)
			wrfprintf(stderr, "'%s' is not a regular file, it can't be loaded.\n", path);
		else
			wrfprintf(stderr, "File '%s' not found.\n", path);
		return NULL;
	}

	if (fseeko(f, 0, SEEK_END) != 0)
	{
		wrfprintf(stderr, "Can't seek to the end of '%s' in load_raw_file()\n", path);
		fclose(f);
		return NULL;
	}
	off_t end = ftello(f);
	if (end < 0 || (uint64_t) end >= SIZE_MAX || fseeko(f, 0, SEEK_SET) != 0)
	{
		wrfprintf(stderr, "Can't find the length of '%s' in load_raw_file()\n", path);
		fclose(f);
		return NULL;
	}

	size_t len = end;
	char *data = (char *) calloc(len + 1, 1);
	if (data == NULL)
	{
		wrfprintf(stderr, "Not enough memory to load '%s' (%zu bytes)\n", path, len);
		fclose(f);
		return NULL;
	}

	size_t got = fread(data, 1, len, f);
	if (ferror(f))
	{
		wrfprintf(stderr, "Error while reading '%s' (%zu of %zu bytes read): %s\n", path, got, len, strerror(errno));
		free(data);
		fclose(f);
		return NULL;
	}
	if (got < len)	// the file shrank while we read it: report what was really read
	{
		wrfprintf(stderr, "'%s' ended after %zu bytes instead of %zu\n", path, got, len);
		memset(&data[got], 0, len - got);
	}
	fclose(f);

	if (size)
		*size = got;
	return data;
}

// The result is what reading byte by byte and dropping each CR that comes right
// before an LF gives, done in place on the whole block at once.
char *load_raw_file_dos_conv(const char *path, size_t *size)
{
	size_t len = 0;
	char *data = (char *) load_raw_file(path, &len);
	if (data == NULL)
		return NULL;

	size_t out = 0;
	char prev = 0;
	for (size_t i = 0; i < len; i++)
	{
		char c = data[i];
		if (c == '\n' && prev == '\r')
			out--;
		data[out++] = c;
		prev = c;
	}
	memset(&data[out], 0, len - out + 1);

	if (out < len)
	{
		char *shrunk = (char *) realloc(data, out + 1);
		if (shrunk)
			data = shrunk;
	}

	if (size)
		*size = out;
	return data;
}

int save_raw_file(const char *path, const char *mode, const void *data, size_t n)
{
	if (data == NULL || path == NULL || mode == NULL)
		return 0;

	char *tmp_path = NULL;
	FILE *f = save_file_open(path, mode, &tmp_path);
	if (f == NULL)
	{
		wrfprintf(stderr, "File '%s' not found.\n", path);
		return 0;
	}

	int ok = fwrite(data, 1, n, f) == n;
	ok = save_file_close(f, path, tmp_path, ok);
	if (ok == 0)
		wrfprintf(stderr, "Couldn't write the %zu bytes of '%s' (%s)\n", n, path, strerror(errno));
	return ok;
}

buffer_t buf_load_raw_file(const char *path)
{
	buffer_t b = {};
	size_t len = 0;
	b.buf = (char *) load_raw_file(path, &len);
	if (b.buf)
	{
		b.len = len;
		b.as = len + 1;
	}
	return b;
}

buffer_t buf_load_raw_file_dos_conv(const char *path)
{
	buffer_t b = {};
	size_t len = 0;
	b.buf = load_raw_file_dos_conv(path, &len);
	if (b.buf)
	{
		b.len = len;
		b.as = len + 1;
	}
	return b;
}

int buf_save_raw_file(const buffer_t *b, const char *path, const char *mode)
{
	if (b == NULL)
		return 0;
	return save_raw_file(path, mode, b->buf, b->len);
}
