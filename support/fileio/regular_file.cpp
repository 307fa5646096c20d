// regular_file.cpp: fopen_regular, which opens a path only when it names a regular file.
#include "support/fileio/regular_file.h"
#include <fcntl.h>
#include <unistd.h>
#include <sys/stat.h>

// The path is tested first, then the descriptor opened without waiting (a pipe's
// open blocks until a writer comes) is tested again: the path may have been
// replaced in between. Blocking reads are restored before the stream is made.
FILE *fopen_regular(const char *path, int *not_regular)
{
	if (not_regular)
		*not_regular = 0;
	struct stat st;
	if (path == NULL || stat(path, &st) != 0)
		return NULL;
	if (!S_ISREG(st.st_mode))
	{
		if (not_regular)
			*not_regular = 1;
		return NULL;
	}

	int fd = open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
	if (fd < 0)
		return NULL;
	if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
	{
		if (not_regular)
			*not_regular = 1;
		close(fd);
		return NULL;
	}
	int flags = fcntl(fd, F_GETFL);
	FILE *f = flags == -1 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == -1 ? NULL : fdopen(fd, "rb");
	if (f == NULL)
		close(fd);
	return f;
}
