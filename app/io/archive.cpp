// archive.cpp: see archive.h
#include "app/io/archive.h"
#include "support/fileio/regular_file.h"
#include "app/io/user_notice.h"
#include "app/io/app_data.h"
#include "app/io/base85.h"
#include "app/io/history.h"
#include "app/io/command_reader.h"
#include "app/io/file_loading.h"
#include "app/shell_seam.h"
#include "app/graphics/image_state.h"
#include "app/graphics/compositing.h"
#include "app/sound/sound_state.h"
#include "app/io/command_flags.h"
#include "app/sound/sound_flags.h"
#include "support/general/wrappers.h"
#include "support/fileio/file_management.h"
#include "support/fileio/open.h"
#include "support/fileio/path.h"
#include "support/general/threading.h"
#include "support/general/time.h"
#include "support/memory/alloc.h"
#include "support/text/string.h"
#include <cstdio>
#include <cstdlib>
#include <cstring>

replay_progress_t replay_progress = {};

int status_archive_req = 0;

// Quoted texts go out on one line without a quote inside: a line end or a quote
// in a title or a layer name would end the text early or start a command line
static void print_quoted(FILE *f, const char *fmt, const char *text)
{
	char buf[CMD_WORD_SIZE];
	snprintf(buf, sizeof buf, "%s", text ? text : "");
	// and the whole line reads back: fmt is the line with its "%s" and line end
	cut_utf8_text(buf, CMD_LINE_MAX - (strlen(fmt) - 3));
	for (char *p = buf; *p; p++)
		if (*p == '\n' || *p == '\r' || *p == '"')
			*p = ' ';
	if (buf[0] == '\0')
		strcpy(buf, " ");
	fprintf(f, fmt, buf);
}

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

// 1 when line is the header of a data block ("Base85 <n> words"): the line after it is its data
static int follows_base85_header(const char *line)
{
	if (line == NULL)
		return 0;
	while (*line == ' ' || *line == '\t')
		line++;
	return strncmp(line, "Base85", 6) == 0 && (line[6] == ' ' || line[6] == '\t' || line[6] == 0);
}

// The data blocks of the file at path ended early: the user is told what is missing
static void tell_damaged(const char *path)
{
	const base85_missing_t m = base85_missing;
	wrfprintf(stderr, "The archive %s is damaged: %d data block%s cut short, %lld values (%lld rows) missing\n", path, m.blocks,
		m.blocks == 1 ? " is" : "s are", m.values, m.rows);
	user_notice_add("'%s' is damaged: its data ends early, %lld pixels or samples (%lld rows) are missing and show black. "
		"The document is incomplete: save it under a new name only if that is what you want to keep", get_filename_from_path(path), m.values, m.rows);
}

static const char *blend_name(int mode)
{
	return mode >= 0 && mode < BLEND_MODE_COUNT ? blending_name[mode] : blending_name[0];
}

int save_archive_status(const char *path, sound_state_t *s, const char *title)
{
	char target[4200], *tmp = NULL;
	if (path == NULL || s == NULL || s->img == NULL)
		return EOF;
	image_state_t *img = s->img;
	FILE *f = resolved_path(path, target, sizeof target) ? save_file_open(target, "w", &tmp) : NULL;
	if (f == NULL)
	{
		wrfprintf(stderr, "File not found: %s\n", path);
		return EOF;
	}

	fprintf(f, "Miravolantex Archive v1.%g\n", 2.2);
	print_quoted(f, "Title \"%s\"\n", title);
	fprintf(f, "\nClear image\n");
	fprintf(f, "Frequency range %g Hz - %g Hz\n", s->fmin, s->fmax);
	fprintf(f, "Time resolution %g px/s\n", s->pps);
	fprintf(f, "Dimensions %d px x %d px\n", img->w, img->h);
	// after the size: sizing a cleared document puts the base back to 2
	if (s->logbase != 2.f)
		fprintf(f, "Frequency scale %g\n", s->logbase);
	const synthesis_mode_t mode = synthesis_mode();
	fprintf(f, "Synthesis %s\n\n", mode.lossless_mode ? "lossless" : mode.live_on ? "live" : "noise");

	if (orig_snd && orig_len > 0)
	{
		fprintf(f, "New original sound (%d samples)\nSamplerate %d Hz\n", orig_len, SOUND_SAMPLERATE);
		fprint_base85(f, &orig_snd, 1, orig_len);
		fputc('\n', f);
	}

	// the layers' contents don't change under us while they are written
	ks_mutex_lock(&img->image_mutex);
	if (img->orig && img->orig_w > 0 && img->orig_h > 0)
	{
		fprintf(f, "New original image (%d x %d)\n", img->orig_w, img->orig_h);
		fprint_base85(f, img->orig, img->orig_h, img->orig_w);
		fputc('\n', f);
	}
	for (int i = 0; i < img->count; i++)
	{
		layer_t *l = &img->layers[i];
		print_quoted(f, l->data ? "New layer \"%s\"\n" : "New separator \"%s\"\n", l->name);
		fprintf(f, "Blending %s\n", blend_name(l->mode));
		if (l->data)
			fprintf(f, "Gamma %g\n", l->gamma);
		if (l->centre_set)
			fprintf(f, "Central convolution point %d px , %d px\n", l->centre_x, l->centre_y);
		if (l->data)
		{
			fprint_base85(f, l->data, img->h, img->w);
			if (l->orig && l->orig_w > 0 && l->orig_h > 0)
			{
				fprintf(f, "Original layer image (%d x %d)\n", l->orig_w, l->orig_h);
				fprint_base85(f, l->orig, l->orig_h, l->orig_w);
			}
		}
		fputc('\n', f);
	}
	ks_mutex_unlock(&img->image_mutex);
	fprintf(f, "Selected layer %d\n", img->current);

	int ok = save_file_close(f, target, tmp, 1);
	if (!ok)
		wrfprintf(stderr, "The archive %s could not be written whole; the previous file is kept\n", path);
	return ok ? 0 : EOF;
}

int save_archive(const char *path, sound_state_t *s, const char *title)
{
	if (status_archive_req)
		return save_archive_status(path, s, title);
	return save_archive_history(path) ? 0 : EOF;
}

int archive_is_project(const char *path, char *why, size_t size)
{
	if (why && size)
		why[0] = 0;
	char full[4200];
	// a pipe would wait here for a writer: anything but a regular file is
	// left to the loader, which refuses it and says why
	FILE *f = path && resolved_path(path, full, sizeof full) ? fopen_regular(full, NULL) : NULL;
	if (f == NULL)
		return 1;
	// the first lines are enough: a project begins with its header or a command
	char line[CMD_LINE_MAX + 2];
	int project = 0, any = 0;
	for (int i = 0; i < 256 && fgets(line, sizeof line, f); i++)
	{
		const char *p = line;
		if (i == 0 && strncmp(p, "\xEF\xBB\xBF", 3) == 0)
			p += 3;	// the byte-order mark some editors write first
		while (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n')
			p++;
		if (*p == '\0' || strncmp(p, "//", 2) == 0)
			continue;
		any = 1;
		project = command_line_known(p);
		break;
	}
	fclose(f);
	if (!project && why && size)
	{
		if (any)
			snprintf(why, size, "'%.300s' is no project of this program: its first line is neither \"Miravolantex Archive v1.2.2\" "
				"nor a command; nothing is opened", get_filename_from_path(path));
		else
			snprintf(why, size, "'%.300s' holds no command, so it is no project; nothing is opened", get_filename_from_path(path));
	}
	return project;
}

void load_archive(const char *path, sound_state_t *s, char *title, int *redraw)
{
	if (path == NULL || s == NULL)
		return;
	cmd_flags.archive_loading = 1;

	// relative paths of the archive's lines resolve beside it
	snprintf(current_doc_directory, sizeof current_doc_directory, "%s", path);
	char *slash = strrchr(current_doc_directory, '/');
	if (slash)
		slash[1] = '\0';
	else
		strcpy(current_doc_directory, "./");

	char full[4200];
	resolved_path(path, full, sizeof full);
	size_t size = 0;
	wrcatch_t why;	// the reader's reason, for the window
	wrcatch_open(&why);
	char *text = load_raw_file_dos_conv(full, &size);
	wrcatch_close(&why);
	const int read = text != NULL;
	if (text == NULL)
	{
		wrfprintf(stderr, "The archive '%s' could not be read; nothing is loaded\n", path);
		user_notice_set("The project '%s' could not be read%s%s; nothing is loaded", get_filename_from_path(path),
			why.line[0] ? ": " : "", why.line);
	}
	else
	{
		// A last line without its line end was cut short (the history is
		// written in whole lines; a disk that filled up, a copy that stopped):
		// a part of a command may be another command, so it is not run, unless
		// it is the data of the line before it or a command as it stands
		const int history_file = same_file(path, history.history_path);
		const int cut_end = size > 0 && text[size - 1] != '\n';
		int count = 0;
		char **lines = arrayise_text(text, &count);
		base85_missing = base85_missing_t{0, 0, 0};
		// a long replay shows how far it is, now and then between two lines
		char what[300];
		if (history_file)
			snprintf(what, sizeof what, "Resuming the last session");
		else
			snprintf(what, sizeof what, "Loading '%.200s'", get_filename_from_path(path));
		double next_progress = get_time_hr() + LOAD_PROGRESS_SECONDS;
		int progress_shown = 0;
		const replay_progress_t outer = replay_progress;	// an archive opened by a line of another
		for (int i = 0; lines && i < count; i++)
		{
			const double now = get_time_hr();
			if (now >= next_progress)
			{
				shell_seam.load_progress(s, what, i, count);
				progress_shown = 1;
				next_progress = get_time_hr() + LOAD_PROGRESS_SECONDS;
			}
			replay_progress = replay_progress_t{what, i, count, 0};
			if (cut_end && i == count - 1 && lines[i][0] && !follows_base85_header(i > 0 ? lines[i - 1] : NULL))
			{
				char why[512];
				if (history_file || command_line_refusal(lines[i], why, sizeof why))
				{
					wrfprintf(stderr, "The last line of %s was cut short and is not run: %.200s\n", path, lines[i]);
					user_notice_add("The last line of '%s' was cut short (\"%.80s%s\") and is left out", get_filename_from_path(path),
						lines[i], strlen(lines[i]) > 80 ? "..." : "");
					continue;
				}
			}
			// before each command, not before the points of a stroke
			if (line_hashes_on() && lines[i][0] >= 'A' && lines[i][0] <= 'Z')
			{
				char where[32];
				snprintf(where, sizeof where, "%ld", (long) (lines[i] - lines[0]));
				print_line_hash(s, where);
			}
			run_line(lines[i], s, title, redraw, i + 1 < count ? lines[i + 1] : NULL);
			progress_shown |= replay_progress.shown;
			// an "Open" or "Import" line is taken in before the next line runs
			loaded_file_reception(s);
		}
		replay_progress = outer;
		if (progress_shown)
			shell_seam.load_progress(s, what, count, count);
		if (line_hashes_on())
			print_line_hash(s, "end");
		if (lines)
			free_2d((void **) lines, 1);
		else
			free(text);
		if (base85_missing.blocks)
			tell_damaged(path);
	}
	if (read && same_file(path, history.history_path) && app_data_is_fallback())
		user_notice_add("This is the history kept in %s, where settings and history went because %s: not a session recorded in the usual data folder",
			app_data_folder(), app_data_fallback_reason());

	image_state_t *img = s->img;
	if (img)
	{
		if (img->current < 0 && img->count > 0)
			img->current = 0;
		img->name_counter = img->count - 1;
		img->refresh = 3;
	}
	shell_seam.refresh_ui(s, redraw);
	cmd_flags.panel_refresh_req = 1;
	cmd_flags.archive_loading = 0;

	// an archive that couldn't be read (missing, or a pipe whose open would
	// wait for a writer) has nothing to go into the history
	if (read && same_file(path, history.history_path))
		update_history_file();
	else if (read)
		copy_archive(path);
	history_restart_next();
}
