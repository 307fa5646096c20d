// history.cpp: see history.h
#include "app/io/history.h"
#include "app/io/command_reader.h"
#include "app/io/command_flags.h"
#include "app/io/command_path.h"
#include "app/io/user_notice.h"
#include "app/io/file_loading.h"
#include "app/graphics/compositing.h"
#include "app/graphics/image_flags.h"
#include "app/sound/live_synthesis.h"
#include "support/general/hashing.h"
#include "support/general/threading.h"
#include "support/general/time.h"
#include "app/graphics/image_state.h"
#include "app/sound/sound_state.h"
#include "support/general/wrappers.h"
#include "support/fileio/file_management.h"
#include "support/fileio/open.h"
#include "support/fileio/path.h"
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <cerrno>
#include <ctime>
#include <fcntl.h>
#include <stdio_ext.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

history_t history = { NULL, "history.mva", 0, {1}, 0, -1, 0 };
char *history_title_slot = NULL;

static int64_t system_clock_ms()
{
	struct timeval tv;
	gettimeofday(&tv, NULL);
	return (int64_t) tv.tv_sec * 1000 + tv.tv_usec / 1000;
}
int64_t (*history_clock_ms)() = system_clock_ms;

static int64_t time_then;	// time of the last stamp
static int time_then_set;	// 0 before the first stamp

void reset_history_time()
{
	time_then_set = 0;
}

// The stamp of a time mode into out (size bytes, at least 64); moves the reference
static void format_time(char *out, size_t size, int time_mode)
{
	int64_t now = history_clock_ms();
	int64_t d = now - time_then;

	out[0] = 0;
	if (time_then_set && time_mode != HISTORY_DATE_LINE && d >= 0 && d <= 300000)
	{
		float sec = (float) d * 0.001f;
		if (time_mode == HISTORY_INLINE_STAMP)
			snprintf(out, size, "T+%.3fs\n", sec);
		else if (d >= 2 && d <= 99)
			snprintf(out, size, "Time +%.3f s\n", sec);
		else if (d > 99)
			snprintf(out, size, "Time +%.2f s\n", sec);
	}
	else if (!time_then_set || d >= 2 || d < 0)
	{
		time_t t = (time_t) (now / 1000);
		struct tm tm;
		char date[32];
		gmtime_r(&t, &tm);
		strftime(date, sizeof date, "%Y-%m-%d %H:%M:%S", &tm);
		snprintf(out, size, "Time %s\n", date);
	}
	time_then = now;
	time_then_set = 1;
}

void printf_time(FILE *file, int time_mode)
{
	char stamp[64];
	format_time(stamp, sizeof stamp, time_mode);
	fputs(stamp, file);
}

int history_lock_slot(const char *folder, int slot, char *path, size_t size)
{
	char lock[4200];
	const char *dir = folder && folder[0] ? folder : ".";
	int n = slot <= 1 ? snprintf(path, size, "%s/history.mva", dir) : snprintf(path, size, "%s/history-%d.mva", dir, slot);
	int m = slot <= 1 ? snprintf(lock, sizeof lock, "%s/history.lock", dir) : snprintf(lock, sizeof lock, "%s/history-%d.lock", dir, slot);
	if (n < 0 || (size_t) n >= size || m < 0 || (size_t) m >= sizeof lock)
		return -1;
	int fd = open(lock, O_RDWR | O_CREAT | O_CLOEXEC, 0644);
	if (fd < 0)
		return -1;
	if (flock(fd, LOCK_EX | LOCK_NB) != 0)
	{
		close(fd);
		return -1;
	}
	return fd;
}

int history_claim(const char *folder)
{
	char path[4096];
	if (history.lock_fd >= 0)
		close(history.lock_fd);
	history.lock_fd = -1;
	for (int slot = 1; slot <= HISTORY_SLOTS; slot++)
	{
		int fd = history_lock_slot(folder, slot, path, sizeof path);
		if (fd < 0)
			continue;
		history.lock_fd = fd;
		snprintf(history.history_path, sizeof history.history_path, "%s", path);
		if (slot > 1)
		{
			const char *name = get_filename_from_path(path);
			wrfprintf(stderr, "Another running Miravolantex records into the history in %s: this one records into %s instead\n", folder, name);
			user_notice_add("Another Miravolantex is running on this data folder: its history is left alone, this one records into %s (Resume Last Session replays that)", name);
		}
		return slot;
	}
	// no lock: a folder we can't write in (the history can't be written either), or every slot busy
	const char *dir = folder && folder[0] ? folder : ".";
	snprintf(history.history_path, sizeof history.history_path, "%s/history.mva", dir);
	if (access(dir, W_OK) == 0)
	{
		wrfprintf(stderr, "The histories in %s are all in use by other running programs: this one shares history.mva, unlocked\n", folder);
		user_notice_add("%d other Miravolantex programs are running on this data folder: this one records into history.mva too, which may mix their lines", HISTORY_SLOTS);
	}
	return 0;
}

void history_close()
{
	if (history.cmd_out_file)
		fclose(history.cmd_out_file);
	history.cmd_out_file = NULL;
}

void history_start_new()
{
	history_close();
	history.history_restart = 1;
	history.new_segment = 1;
	history.stopped = 0;
}

void history_restart_next()
{
	history.history_restart = 1;
}

// Set when the history could not be reopened after a rewrite or a copy: its
// content is still wanted, so the next opening appends instead of emptying it
static int history_append_next;

int line_hashes_on()
{
	static const char *on = getenv("MIRAVOLANTEX_PRINT_LINE_HASHES");
	return on && on[0];
}

uint64_t document_composite_hash(sound_state_t *s, float *peak)
{
	*peak = 0.f;
	if (s == NULL || s->img == NULL)
		return 0;
	image_state_t *img = s->img;
	// the dabs of a stroke still queued are part of the document
	for (int waited = 0; image_flags.paint_queue_busy && waited < 10000; waited++)
		sleep_ms(1);
	process_layers(s);
	join_live_volume_thread(s);
	ks_mutex_lock(&img->image_mutex);
	size_t n = img->composite ? (size_t) img->w * img->h : 0;
	uint64 h = n ? get_buffer_hash(img->composite[0], sizeof(float) * n) : 0;
	for (size_t i = 0; i < n; i++)
		if (img->composite[0][i] > *peak)
			*peak = img->composite[0][i];
	ks_mutex_unlock(&img->image_mutex);
	return h;
}

void print_line_hash(sound_state_t *s, const char *where)
{
	if (s == NULL || s->img == NULL)
		return;
	float peak;
	uint64 h = document_composite_hash(s, &peak);
	if (s->img->composite && s->img->w > 0 && s->img->h > 0)
		wrfprintf(stdout, "Line hash @%s: %016llx peak %g\n", where, (unsigned long long) h, peak);
	else
		wrfprintf(stdout, "Line hash @%s: %016llx peak none\n", where, (unsigned long long) h);
}

// Opens the history for writing (emptying it); one message per run of failures
static int open_history_for_writing()
{
	static int failure_told;
	if (line_hashes_on() && !history_append_next)
		wrfprintf(stdout, "Line hash restart\n");
	history.cmd_out_file = wrfopen(history.history_path, history_append_next ? "a" : "w");
	if (history.cmd_out_file == NULL)
	{
		if (!failure_told)
		{
			wrfprintf(stderr, "The history file %s can't be created: commands are run but not recorded\n", history.history_path);
			user_notice_set("The history %s can't be created (%s): your edits are not recorded, so they can't be replayed. Free space or mend the folder, then open the document again",
				history.history_path, strerror(errno));
		}
		failure_told = 1;
		return 0;
	}
	failure_told = 0;
	history.new_segment = 0;
	if (!history_append_next)
		history.prev_inline = 0;
	history_append_next = 0;
	return 1;
}

// A write to the history failed: the lines written before stay, the file is cut
// back to start (the end of its last whole line, when known) so that no part
// of a line remains for a replay to read as a command, and recording stops
static void history_write_failed(FILE *f, off_t start, int err)
{
	__fpurge(f);	// what is still buffered would go out, cut, at the close
	int cut = start >= 0 && ftruncate(fileno(f), start) == 0;
	fclose(f);
	history.cmd_out_file = NULL;
	history.stopped = 1;
	history_append_next = 1;	// never empty what was recorded
	wrfprintf(stderr, "Writing the history %s failed (%s)%s: recording has stopped\n", history.history_path, strerror(err),
		cut ? "; it is kept up to its last whole line" : "");
	user_notice_set("The history can't be written (%s): recording has stopped, later edits can't be replayed. Free disk space, save with File > Save, reopen to record again",
		strerror(err));
}

// Writes n bytes of whole lines and flushes them: 1, or 0 after
// history_write_failed
static int write_whole(FILE *f, const char *text, size_t n)
{
	off_t start = ftello(f);
	errno = 0;
	if (fwrite(text, 1, n, f) == n && fflush(f) == 0)
		return 1;
	history_write_failed(f, start, errno ? errno : EIO);
	return 0;
}

// The record of one command, made whole, then written at once
static int record(int time_mode, const char *text)
{
	FILE *f = history.cmd_out_file;
	if (f == NULL)
		return 0;
	char stamp[64];
	size_t tl = strlen(text);
	char *buf = (char *) malloc(tl + sizeof stamp + 4);
	if (buf == NULL)
		return 0;
	size_t n = 0;
	if (time_mode != HISTORY_INLINE_STAMP && history.prev_inline == HISTORY_INLINE_STAMP)
		buf[n++] = '\n';
	history.prev_inline = time_mode;
	if (time_mode == HISTORY_INLINE_STAMP)
	{
		memcpy(&buf[n], text, tl);
		n += tl;
		format_time(stamp, sizeof stamp, HISTORY_INLINE_STAMP);
		memcpy(&buf[n], stamp, strlen(stamp));
		n += strlen(stamp);
	}
	else
	{
		if (time_mode != HISTORY_NO_STAMP)
		{
			format_time(stamp, sizeof stamp, time_mode);
			memcpy(&buf[n], stamp, strlen(stamp));
			n += strlen(stamp);
		}
		memcpy(&buf[n], text, tl);
		n += tl;
		buf[n++] = '\n';
	}
	int ok = write_whole(f, buf, n);
	free(buf);
	return ok;
}

int line_edits_document(const char *line)
{
	return (command_line_flags(line) & CMD_EDITS_DOCUMENT) != 0;
}

void print_cmd_and_run(int time_mode, int run, sound_state_t *s, int *redraw, const char *format, ...)
{
	va_list ap, ap2;
	va_start(ap, format);
	va_copy(ap2, ap);
	int n = vsnprintf(NULL, 0, format, ap);
	va_end(ap);
	char *text = n >= 0 ? (char *) malloc((size_t) n + 1) : NULL;
	if (text == NULL)
	{
		va_end(ap2);
		wrfprintf(stderr, "print_cmd_and_run(): the command can't be formatted\n");
		return;
	}
	vsnprintf(text, (size_t) n + 1, format, ap2);
	va_end(ap2);

	// the path as it resolves before the line runs (an Open moves the
	// document's folder): the history may be replayed from another folder
	const int recorded = time_mode > HISTORY_NOT_RECORDED && !cmd_flags.archive_loading;
	char *absolute = recorded ? command_line_absolute_path(text) : NULL;
	// run first: a line a command refused changed nothing, and the history,
	// the list of what was done, doesn't get it (whichever way it was given).
	// A history that can't be made doesn't hold the edit back either: the
	// line runs, and open_history_for_writing says on the status line that
	// it is not recorded, rather than the user's command doing nothing
	int ran = run ? run_line(text, s, history_title_slot, redraw, NULL) : 0;
	int refused = ran & RUN_LINE_REFUSED;
	// a sound opened is analysed with the session's settings, which a
	// replay must take before its line
	if ((ran & RUN_LINE_OPENED_SOUND) && !refused && time_mode > HISTORY_NOT_RECORDED && s)
		print_analysis_lines(s, &s->load.anal, s->load.constant_tr);
	// The history on disk is the last session's until a line of this one
	// opens it, emptied: a line that changes no document (a playback option,
	// a save) leaves it for File -> Resume Last Session, unrecorded; a new
	// document's lines start its history whatever they are
	const int last_session_kept = history.cmd_out_file == NULL && !history.new_segment && !history_append_next &&
		!(command_line_flags(text) & (CMD_EDITS_DOCUMENT | CMD_REPLACES_DOCUMENT));
	if (recorded && !refused && !last_session_kept)
	{
		if (!history.stopped && (history.cmd_out_file || open_history_for_writing()))
		{
			int whole = 1;
			if (history.history_restart)
			{
				history.history_restart = 0;
				whole = record(HISTORY_NO_STAMP, "Miravolantex Archive v1.2.2") && record(HISTORY_DATE_LINE, "");
			}
			// at each stamped line; and after a command without a stamp (a
			// console line) that left no document, which shows nothing
			const int gone = time_mode == HISTORY_NO_STAMP && text[0] >= 'A' && text[0] <= 'Z' &&
				s && s->img && (s->img->w < 1 || s->img->h < 1);
			if (whole && line_hashes_on() && (time_mode == HISTORY_TIME_LINE || time_mode == HISTORY_DATE_LINE || gone))
			{
				// a file opened to append stands at its start until written
				fseek(history.cmd_out_file, 0, SEEK_END);
				char where[32];
				snprintf(where, sizeof where, "%ld", ftell(history.cmd_out_file));
				print_line_hash(s, where);
			}
			if (whole)
				record(time_mode, absolute ? absolute : text);
		}
		// the user's edit, recorded or not: the document no longer is as saved
		if (s && s->img && line_edits_document(text))
			s->img->as_saved = 0;
	}
	free(absolute);
	free(text);
}

// Copies the lines of in to out: over-long lines dropped with a warning, data
// lines after a "Base85" line copied whole, one empty line at the end
static void copy_lines(FILE *in, FILE *out, const char *name)
{
	char line[2050];
	int last_empty = 0;

	while (fgets(line, sizeof line, in))
	{
		size_t len = strlen(line);
		if (len == 0 || line[len - 1] != '\n')
		{
			// longer than the buffer, or a last line without its line end
			int ch;
			if (len == sizeof line - 1)
			{
				while ((ch = getc(in)) != EOF && ch != '\n') {}
				wrfprintf(stderr, "Warning: line in file %s exceeds allowed length\n", name);
			}
			else	// the file ends inside the line: it was cut short, and a part of a command is no command
				wrfprintf(stderr, "Warning: the last line of %s has no line end (it was cut short) and is left out\n", name);
			continue;
		}

		const char *p = line;
		while (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n')
			p++;
		if (*p == '\0')
		{
			fputc('\n', out);
			last_empty = 1;
			continue;
		}

		fputs(line, out);
		last_empty = 0;
		if (strncmp(p, "Base85", 6) == 0 && (p[6] == ' ' || p[6] == '\t' || p[6] == '\r' || p[6] == '\n'))
		{
			// the data line, of any length, in chunks
			char chunk[16384];
			while (fgets(chunk, sizeof chunk, in))
			{
				size_t cl = strlen(chunk);
				fwrite(chunk, 1, cl, out);
				if (cl && chunk[cl - 1] == '\n')
					break;
			}
		}
	}
	if (!last_empty)
		fputc('\n', out);
}

// The path wrfopen would open
// 0 when it doesn't fit out: a cut path would name another file
static int resolved_path(const char *path, char *out, size_t size)
{
	int n;
	if (path[0] != '/')
		n = snprintf(out, size, "%s/%s", respath ? respath : ".", path);
	else
		n = snprintf(out, size, "%s", path);
	return n >= 0 && (size_t) n < size;
}

// Opens path (resolved as wrfopen would) for reading only when it is a regular
// file: an archive named by the user may be a pipe, which fopen would wait on
static FILE *open_regular_for_reading(const char *path)
{
	char full[4200];
	int not_regular = 0;
	if (!resolved_path(path, full, sizeof full))
		return NULL;
	FILE *f = fopen_regular(full, &not_regular);
	if (f == NULL && not_regular)
		wrfprintf(stderr, "'%s' is not a regular file (a folder, pipe or device); it isn't copied into the history\n", path);
	return f;
}

int same_file(const char *a, const char *b)
{
	char ra[4200], rb[4200];
	struct stat sa, sb;
	if (a == NULL || b == NULL)
		return 0;
	resolved_path(a, ra, sizeof ra);
	resolved_path(b, rb, sizeof rb);
	if (stat(ra, &sa) != 0 || stat(rb, &sb) != 0)
		return 0;
	return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

void copy_archive(const char *path)
{
	// copying the history into itself would read what it writes
	if (same_file(path, history.history_path))
		return;
	FILE *in = open_regular_for_reading(path);
	if (in == NULL)
		return;
	if (history.stopped || (history.cmd_out_file == NULL && !open_history_for_writing()))
	{
		fclose(in);
		return;
	}
	FILE *out = history.cmd_out_file;
	off_t start = ftello(out);
	if (history.prev_inline == 1)
		fputc('\n', out);
	history.prev_inline = 0;
	fputc('\n', out);
	copy_lines(in, out, path);
	errno = 0;
	int failed = ferror(out);
	int err = errno;
	if (fflush(out) != 0 || failed)
		history_write_failed(out, start, err ? err : errno ? errno : EIO);
	fclose(in);
}

// Recording goes on at the end of the history after a rewrite or a copy. When
// it can't be reopened now, the next recorded command appends too: opening it
// for writing, as a new history does, would empty it.
static void reopen_history_for_appending()
{
	if (history.stopped)
		return;	// a write failed: nothing more goes in until a new history
	history.cmd_out_file = wrfopen(history.history_path, "a");
	history_append_next = history.cmd_out_file == NULL;
	if (history.cmd_out_file == NULL)
	{
		wrfprintf(stderr, "The history %s can't be reopened for now: commands are not recorded until it can\n", history.history_path);
		user_notice_set("The history %s can't be reopened (%s): your edits are not recorded until it can", history.history_path, strerror(errno));
	}
}

int update_history_file()
{
	char hist[4200], *tmp = NULL;
	if (history.cmd_out_file)
		fflush(history.cmd_out_file);
	// Whatever fails, recording goes on at the end of the history as it is: opened
	// afresh for writing, as the next command would open a closed one, it would be emptied
	FILE *in = wrfopen(history.history_path, "r");
	if (in == NULL)
	{
		wrfprintf(stderr, "The history %s can't be read, so it isn't rewritten\n", history.history_path);
		if (history.cmd_out_file == NULL)
			reopen_history_for_appending();
		return 0;
	}
	// the copy goes to a temporary file: the history is read while it is written
	FILE *out = resolved_path(history.history_path, hist, sizeof hist) ? save_file_open(hist, "w", &tmp) : NULL;
	if (out == NULL)
	{
		fclose(in);
		wrfprintf(stderr, "The history %s can't be rewritten; it is left as it was, and recording goes on in it\n", history.history_path);
		if (history.cmd_out_file == NULL)
			reopen_history_for_appending();
		return 0;
	}
	history_close();
	// the places of the lines printed so far no longer hold
	if (line_hashes_on())
		wrfprintf(stdout, "Line hash restart\n");
	copy_lines(in, out, "history.mva");
	int read_ok = !ferror(in);
	fclose(in);
	if (!read_ok)
		wrfprintf(stderr, "Reading the history %s failed midway\n", hist);
	// one rename over the old history: a failure leaves it whole
	int ok = save_file_close(out, hist, tmp, read_ok);
	if (!ok)
		wrfprintf(stderr, "The history %s could not be rewritten; it is left as it was\n", hist);
	reopen_history_for_appending();
	history.prev_inline = 0;
	return ok;
}

int save_archive_history(const char *path)
{
	char target[4200], *tmp = NULL;
	if (path == NULL)
		return 0;
	if (same_file(path, history.history_path))
	{
		wrfprintf(stderr, "The history can't be saved onto itself: %s\n", path);
		return 0;
	}
	history_close();

	int ok = 0;
	int whole = resolved_path(path, target, sizeof target);
	FILE *in = whole ? wrfopen(history.history_path, "r") : NULL;
	if (!whole)
		wrfprintf(stderr, "The history can't be saved as %s: the path is too long\n", path);
	else if (in == NULL)
		wrfprintf(stderr, "The history %s can't be read, so it isn't saved as %s\n", history.history_path, target);
	else
	{
		FILE *out = save_file_open(target, "w", &tmp);
		if (out)
		{
			char buf[4096];
			size_t n;
			int read_ok = 1;
			while ((n = fread(buf, 1, sizeof buf, in)) > 0)
				if (fwrite(buf, 1, n, out) != n)
					break;
			if (ferror(in))
			{
				read_ok = 0;
				wrfprintf(stderr, "Reading the history %s failed midway\n", history.history_path);
			}
			ok = save_file_close(out, target, tmp, read_ok);
		}
		if (!ok)
			wrfprintf(stderr, "The history could not be saved as %s\n", target);
		fclose(in);
	}
	reopen_history_for_appending();
	return ok;
}
