/*
 * Hands out copies of the process's arguments, taken from the array registered with keep_argv or
 * else parsed from the kernel's own record, and changes the working folder. The registered pair is
 * static and has no lock, so keep_argv must finish before another thread calls get_argv.
 */
#include "support/fileio/process.h"
#include "support/fileio/open.h"
#include "support/text/string.h"
#include <cstdlib>
#include <cstring>
#include <unistd.h>

static int kept_argc = 0;
static char **kept_argv = NULL;

void keep_argv(int argc, char **argv)
{
	kept_argc = argv ? argc : 0;
	kept_argv = argv;
}

char **get_argv(int *argc)
{
	int dummy;
	if (argc == NULL)
		argc = &dummy;
	*argc = 0;

	if (kept_argv)
	{
		*argc = kept_argc;
		return make_string_array_copy(kept_argv, kept_argc);
	}

	// The arguments as the kernel keeps them: each followed by a zero byte
	FILE *f = fopen("/proc/self/cmdline", "rb");
	if (f == NULL)
		return NULL;
	char *data = NULL;
	size_t len = 0, as = 0;
	for (;;)
	{
		// Keeping 4096 bytes free means fread is never asked for zero bytes, whose result would
		// look like the end.
		if (as - len < 4096)
		{
			char *p = (char *) realloc(data, as + 4096 + 1);
			if (p == NULL)
				break;
			data = p;
			as += 4096;
		}
		size_t got = fread(&data[len], 1, as - len, f);
		len += got;
		if (got == 0)
			break;
	}
	fclose(f);
	if (data == NULL)
		return NULL;
	data[len] = 0;

	// Empty arguments count too: "a", zero, "bc", zero gives 2 strings, at positions 0 and 2.
	int count = 0;
	for (size_t i = 0; i < len; i++)
		if (data[i] == 0)
			count++;
	char **a = (char **) calloc(count ? count : 1, sizeof(char *));
	if (a)
	{
		size_t pos = 0;
		for (int i = 0; i < count; i++)
		{
			a[i] = make_string_copy(&data[pos]);
			pos += strlen(&data[pos]) + 1;
		}
		*argc = count;
	}
	free(data);
	return a;
}

int chdir_utf8(const char *path)
{
	if (path == NULL)
		return -1;
	return chdir(path);
}

char *win_get_system_folder_path()
{
	return NULL;
}
