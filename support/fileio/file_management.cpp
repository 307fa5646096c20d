// file_management.cpp: folders made on demand, file tests, safe saves through a
// temporary file, and big- and little-endian integers on streams.
#include "support/fileio/file_management.h"
#include "support/fileio/path.h"
#include "support/fileio/regular_file.h"
#include "support/general/wrappers.h"
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>
#include <dirent.h>
#include <sys/stat.h>
#include <csignal>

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

// The temporary files of saves are named ".miravolantex.<pid>.<counter>.tmp" in the
// folder of the target: short whatever the target's name, so a save never fails
// for a name the target itself could have, and recognisable, so the temporary file
// of a save that was killed can be told from everything else and removed later.
static const char save_temp_prefix[] = ".miravolantex.";
static const char save_temp_suffix[] = ".tmp";

// Reads the digits at *p as a number below 2^32; -1 when there are none or too many
static long long parse_digits(const char **p)
{
	long long v = 0;
	int n = 0;
	for (; **p >= '0' && **p <= '9'; (*p)++, n++)
	{
		if (n >= 10)
			return -1;
		v = v * 10 + (**p - '0');
	}
	return n && v <= 0xFFFFFFFFLL ? v : -1;
}

// The owner's process id when name is one of our names with that ending, else 0
static long save_name_owner(const char *name, const char *suffix)
{
	size_t pl = sizeof save_temp_prefix - 1;
	if (strncmp(name, save_temp_prefix, pl) != 0)
		return 0;
	const char *p = &name[pl];
	long long pid = parse_digits(&p);
	if (pid <= 0 || pid > 0x7FFFFFFF || *p++ != '.' || parse_digits(&p) < 0)
		return 0;
	return strcmp(p, suffix) == 0 ? (long) pid : 0;
}

static long save_temp_owner(const char *name)
{
	return save_name_owner(name, save_temp_suffix);
}

// A note of a save under way outside the notes' folder: the temporary file's
// name with this ending instead of save_temp_suffix, holding the folder of the
// temporary file. A save killed midway leaves its note, which the next start
// reads (remove_stale_save_temps of the notes' folder) to clean that folder.
static const char save_note_suffix[] = ".where";
static char save_notes_folder[4096];	// set once at start-up, before any save; "" keeps no notes

void save_temp_notes_in(const char *folder)
{
	save_notes_folder[0] = 0;
	if (folder && folder[0] && strlen(folder) < sizeof save_notes_folder - 1)
		snprintf(save_notes_folder, sizeof save_notes_folder, "%s%s", folder, folder[strlen(folder) - 1] == '/' ? "" : "/");
}

// 1 when the process pid has surely ended; a live one, or one we may not ask, may be writing
static int owner_gone(long pid)
{
	return pid != (long) getpid() && kill((pid_t) pid, 0) != 0 && errno == ESRCH;
}

static int remove_stale_in(const char *dir, int follow_notes)
{
	DIR *d = opendir(dir && dir[0] ? dir : ".");
	if (d == NULL)
		return 0;
	int removed = 0;
	struct dirent *e;
	while ((e = readdir(d)) != NULL)
	{
		long pid = save_temp_owner(e->d_name), noted = follow_notes ? save_name_owner(e->d_name, save_note_suffix) : 0;
		if ((pid == 0 && noted == 0) || !owner_gone(pid ? pid : noted))
			continue;
		struct stat st;
		if (fstatat(dirfd(d), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode))
			continue;
		if (noted)
		{
			// the folder the killed save wrote in, cleaned (of its temporary
			// files whose owners are gone only), then the note goes
			char where[4096] = "";
			int fd = openat(dirfd(d), e->d_name, O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
			ssize_t n = fd >= 0 ? read(fd, where, sizeof where - 1) : -1;
			if (fd >= 0)
				close(fd);
			where[n > 0 ? n : 0] = 0;
			where[strcspn(where, "\n")] = 0;
			if (where[0] == '/')
				removed += remove_stale_in(where, 0);
			unlinkat(dirfd(d), e->d_name, 0);
			continue;
		}
		if (unlinkat(dirfd(d), e->d_name, 0) == 0)
			removed++;
	}
	closedir(d);
	return removed;
}

// Removes from dir ("" for the working folder) the temporary files of saves whose
// process has ended: what a save killed midway left. Only regular files of our
// name whose owner is gone; a live owner (or one we may not ask) may be writing.
// The notes of such saves lead to their folders, cleaned the same way.
int remove_stale_save_temps(const char *dir)
{
	return remove_stale_in(dir, 1);
}

// The note's path for the temporary file tmp, NULL when no note is kept for it
// (no notes' folder, or tmp in it, whose stale files the start removes anyway)
static char *save_note_path(const char *tmp)
{
	if (save_notes_folder[0] == 0 || tmp == NULL)
		return NULL;
	const char *slash = strrchr(tmp, '/');
	const char *name = slash ? slash + 1 : tmp;
	size_t nl = strlen(name), sl = sizeof save_temp_suffix - 1;
	if (nl <= sl)
		return NULL;
	char *folder = slash ? strndup(tmp, (size_t) (slash - tmp) + 1) : strdup("./");
	char *real = folder ? realpath(folder, NULL) : NULL;
	free(folder);
	char *notes = realpath(save_notes_folder, NULL);
	int same = real && notes && strcmp(real, notes) == 0;
	free(real);
	free(notes);
	if (same)
		return NULL;
	size_t size = strlen(save_notes_folder) + nl + sizeof save_note_suffix;
	char *note = (char *) malloc(size);
	if (note)
		snprintf(note, size, "%s%.*s%s", save_notes_folder, (int) (nl - sl), name, save_note_suffix);
	return note;
}

// Notes, before the temporary file tmp is made, the folder it is made in
static void note_save_temp(const char *tmp)
{
	char *note = save_note_path(tmp);
	if (note == NULL)
		return;
	const char *slash = strrchr(tmp, '/');
	char *folder = slash ? strndup(tmp, (size_t) (slash - tmp) + 1) : strdup("./");
	char *real = folder ? realpath(folder, NULL) : NULL;
	free(folder);
	int fd = real ? open(note, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600) : -1;
	if (fd >= 0)
	{
		size_t n = strlen(real);
		real[n] = '\n';
		if (write(fd, real, n + 1) != (ssize_t) (n + 1)) {}
		close(fd);
	}
	free(real);
	free(note);
}

static void unnote_save_temp(const char *tmp)
{
	char *note = save_note_path(tmp);
	if (note)
		unlink(note);
	free(note);
}

// The block holds the temporary path, its zero, then the path to rename it to.
// dl is the length of the folder part of final_path, its last '/' included.
static char *make_temp_path(const char *final_path, size_t dl, unsigned serial)
{
	size_t fl = strlen(final_path), size = dl + 64 + fl + 1;
	char *tmp = (char *) malloc(size);
	if (tmp == NULL)
		return NULL;
	memcpy(tmp, final_path, dl);
	int tl = (int) dl + snprintf(&tmp[dl], 64, "%s%ld.%u%s", save_temp_prefix, (long) getpid(), serial, save_temp_suffix);
	memcpy(&tmp[tl + 1], final_path, fl + 1);
	return tmp;
}

// Creates a new temporary file for final_path; -1 with errno set when none can be made
static int create_temp_file(const char *final_path, int read_too, char **tmp_out)
{
	// a counter for the whole process: saves of one path on two threads get two files
	static std::atomic<unsigned> counter{0};
	const char *slash = strrchr(final_path, '/');
	size_t dl = slash ? (size_t) (slash - final_path) + 1 : 0;
	char *dir = (char *) malloc(dl + 1);
	if (dir == NULL)
		return -1;
	memcpy(dir, final_path, dl);
	dir[dl] = '\0';
	remove_stale_save_temps(dir);
	free(dir);

	int made_dirs = 0;
	for (int attempt = 0; attempt < 100; attempt++)
	{
		char *tmp = make_temp_path(final_path, dl, counter.fetch_add(1));
		if (tmp == NULL)
			return -1;
		// noted first: a kill between the two leaves a note of no file, not a file of no note
		note_save_temp(tmp);
		int fd = open(tmp, O_CREAT | O_EXCL | O_CLOEXEC | (read_too ? O_RDWR : O_WRONLY), 0666);
		if (fd >= 0)
		{
			*tmp_out = tmp;
			return fd;
		}
		int e = errno;
		unnote_save_temp(tmp);
		free(tmp);
		if (e == ENOENT && !made_dirs)	// a new file in a folder yet to be made
		{
			made_dirs = 1;
			if (create_dirs_for_file(final_path) == 0)
				continue;
		}
		if (e != EEXIST)	// EEXIST: a file left by an earlier process of our id; the next name
		{
			errno = e;
			return -1;
		}
	}
	errno = EEXIST;
	return -1;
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

	// appending and updating go to the file itself, and so do writes to a device
	if (mode[0] != 'w' || (exists && !S_ISREG(st.st_mode)))
	{
		free(target);
		return fopen_mkdirs(path, mode);
	}
	if (tmp_path == NULL)
	{
		free(target);
		wrfprintf(stderr, "save_file_open() of '%s' has nowhere to keep its temporary path\n", path);
		return NULL;
	}

	// Never in place: a cut file would replace the good one. No temporary file, no save.
	char *tmp = NULL;
	int fd = create_temp_file(target ? target : path, strchr(mode, '+') != NULL, &tmp);
	free(target);
	if (fd < 0)
	{
		wrfprintf(stderr, "No temporary file can be made beside '%s' (%s): nothing was saved, the file is left as it was\n", path, strerror(errno));
		return NULL;
	}
	if (exists)	// the new file keeps the old one's owner and permissions, as far as we may give them
	{
		if (fchown(fd, st.st_uid, st.st_gid) != 0) {}
		fchmod(fd, st.st_mode & 07777);
	}
	FILE *f = fdopen(fd, mode);
	if (f == NULL)
	{
		wrfprintf(stderr, "Saving '%s': the temporary file can't be used as a stream (%s)\n", path, strerror(errno));
		close(fd);
		unlink(tmp);
		unnote_save_temp(tmp);
		free(tmp);
		return NULL;
	}
	*tmp_path = tmp;
	return f;
}

// Makes the rename itself durable: the folder's entry reaches the disk. Some file
// systems refuse to sync a folder; the file's data is on the disk by then anyway.
static void sync_folder_of(const char *path)
{
	const char *slash = strrchr(path, '/');
	char *dir = slash ? strndup(path, (size_t) (slash - path) + 1) : strdup(".");
	if (dir == NULL)
		return;
	int fd = open(dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
	if (fd >= 0)
	{
		if (fsync(fd) != 0) {}
		close(fd);
	}
	free(dir);
}

int save_file_close(FILE *f, const char *path, char *tmp_path, int ok)
{
	if (f == NULL)
	{
		free(tmp_path);
		return 0;
	}

	// what failed first, and the system's reason when there is one
	int write_errno = errno;
	const char *failed = NULL;
	int err = 0;
	if (ferror(f))
		failed = "a write failed", err = write_errno;	// the failed write is the caller's last call
	else if (!ok)
		failed = "the data was not written whole";	// the caller's own failure: no reason of ours
	if (fflush(f) != 0 && failed == NULL)
		failed = "writing failed", err = errno;
	if (tmp_path && fsync(fileno(f)) != 0 && failed == NULL)
		failed = "flushing to the disk failed", err = errno;
	if (fclose(f) != 0 && failed == NULL)
		failed = "closing failed", err = errno;

	if (tmp_path == NULL)	// written in place (appending, a device)
	{
		if (failed)
			wrfprintf(stderr, "Writing '%s' failed: %s%s%s%s\n", path ? path : "(null)", failed,
				err ? " (" : "", err ? strerror(err) : "", err ? ")" : "");
		return failed == NULL;
	}

	const char *final_path = &tmp_path[strlen(tmp_path) + 1];
	if (failed == NULL && rename(tmp_path, final_path) != 0)
		failed = "the new file can't replace the old one", err = errno;
	if (failed)
	{
		wrfprintf(stderr, "Saving '%s' failed: %s%s%s%s; the file is left as it was\n", path ? path : final_path, failed,
			err ? " (" : "", err ? strerror(err) : "", err ? ")" : "");
		if (unlink(tmp_path) != 0 && errno != ENOENT)
			wrfprintf(stderr, "The temporary file '%s' can't be removed (%s)\n", tmp_path, strerror(errno));
	}
	else
		sync_folder_of(final_path);
	unnote_save_temp(tmp_path);
	free(tmp_path);
	return failed == NULL;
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
	return save_file_close(f, path, tmp, fwrite(text, 1, len, f) == len);	// a failure says what failed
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
	return save_file_close(f, path, tmp, ok);	// a failure says what failed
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
