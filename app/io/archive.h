// archive.h: status archives, the project files (".mva").
// An archive is a list of command lines that, run in order by run_line(),
// rebuild the document: sizes, axis, synthesis mode, the original sound and
// image, then every layer with its settings and its image as a Base85 data line.
//
//	save_archive_status("song.mva", psnd, title);	// 0 when written, EOF otherwise
//	load_archive("song.mva", psnd, title, &redraw);
//
// Saving writes a temporary file beside the target and renames it over, so a
// failed save leaves the old archive whole. Loading runs every line (failing
// lines are reported and skipped), taking in the file of an "Open" or "Import"
// line before the next line runs, then appends the archive to the history,
// or, when the file is the history itself, rewrites the history.
#pragma once

#include <cstddef>

struct sound_state_t;

// The replay under way, for a line that takes long to show meanwhile how far
// the replay is: an "Open" whose sound is analysed (app/io/file_loading.cpp)
// calls shell_seam.load_progress with these while the analysis runs. Set by
// load_archive between two lines; what is NULL when no replay shows progress
struct replay_progress_t
{
	const char *what;	// the replay's name on the status line ("Resuming the last session")
	int done, total;	// lines run, lines in all
	int shown;		// set by a line that showed it: the replay's end then puts the status line back
};
extern replay_progress_t replay_progress;

extern int status_archive_req;	// save_archive() writes a status archive instead of a copy of the history

int save_archive_status(const char *path, sound_state_t *s, const char *title);	// 0 when written, EOF on failure
int save_archive(const char *path, sound_state_t *s, const char *title);	// status archive or a copy of the history; 0 when written
void load_archive(const char *path, sound_state_t *s, char *title, int *redraw);
// 1 when the file at path reads as a project: its first line that is neither
// empty nor a "//" note begins with a command of the language (the header
// "Miravolantex Archive v1.2.2" as a rule; a list of commands written by
// hand too). 0 for any other file (a text, a picture named ".mva", an empty
// file), with why it is refused in why (size bytes), and nothing may be
// replaced by it. A file that can't be read, or that is no regular file (a
// pipe, a device), is 1: load_archive tells why.
int archive_is_project(const char *path, char *why, size_t size);
