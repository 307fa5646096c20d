// history.h: the history file and the recording of commands.
// Every command the user gives goes through print_cmd_and_run(), which appends
// it to the history file (with a time stamp) and, when asked, runs it:
//
//	print_cmd_and_run(HISTORY_TIME_LINE, 1, psnd, &redraw, "Gamma %g", g);
//
// The history is a list of command lines like an archive, so the archive loader
// replays it to get the work back. The time mode (history_time_mode below)
// says how a command is stamped, or that it is only run.
//
// The history record below is owned here: only history.cpp opens and closes
// the file. It opens (emptied) on the first recorded command and stays open,
// flushed after every command, until history_close() or history_start_new():
//
//	history_start_new();	// a new document: its first line comes under a new header
//
// history_restart makes the next recorded command start with a header block.
// None of this is locked: everything records on the main thread, one line at a time.
// The time stamps read history_clock_ms, which tests replace.
// MIRAVOLANTEX_PRINT_LINE_HASHES=1 prints the composite's hash as lines are
// recorded and replayed, to find where a replay parts from its session (see
// print_line_hash).
#pragma once
#include <cstdio>
#include <cstdint>
#include <atomic>
#include <cstddef>

struct sound_state_t;

// The history file of the current document
struct history_t {
	FILE *cmd_out_file;		// open while a document records, NULL while closed; the main thread's. Only history.cpp opens and closes it
	char history_path[4096];	// where it is, in the data folder; set once at start-up (main) before anything records
	int prev_inline;		// time mode of the last recorded command; the main thread's
	std::atomic<int> history_restart;	// 1: the next recorded command starts a header block; set by history_start_new() and history_restart_next(), cleared by the recording
	int stopped;			// 1 after a write to the history failed: nothing is recorded (and the file is not reopened, which could empty it) until history_start_new(); the main thread's
	int lock_fd;			// the open lock file that keeps other running programs off this history (history_claim), -1 without one; kept for the run
	int new_segment;		// 1 from history_start_new() until the history opens: the next line starts it even if it changes no document; the main thread's
};
extern history_t history;
extern char *history_title_slot;	// title text passed to run_line for the commands run; may be NULL
extern int64_t (*history_clock_ms)();	// UTC milliseconds since 1970; the clock of the time stamps

// Chooses the history of this run in the data folder folder and sets
// history_path: "history.mva" unless another running program holds it, then
// "history-2.mva", "history-3.mva" ... up to HISTORY_SLOTS, each kept by an
// flock on its ".lock" file beside it for as long as this program runs. The
// number taken (1 for "history.mva") is returned; 0 when no lock could be had
// (a folder we may not write in, all slots busy), with history.mva taken
// unlocked. A slot other than the first is told in the window. Start-up, once,
// before anything records.
enum { HISTORY_SLOTS = 9 };
int history_claim(const char *folder);
// The lock of one slot: the open, locked lock file's descriptor, or -1 when
// another open file holds it (or it can't be made); the slot's history path
// into path (size bytes). For history_claim and its tests.
int history_lock_slot(const char *folder, int slot, char *path, size_t size);

// Closes the history when it is open; the next recorded command opens it
// again for writing, which empties it
void history_close();
// Starts a new history: closes it (history_close()), then the next recorded
// command starts with a header block. A new document calls it. Recording
// stopped by a failed write starts again with it.
void history_start_new();
// The next recorded command starts with a header block; the history stays
// open (the archive loader, after it copied an archive in)
void history_restart_next();

// How print_cmd_and_run stamps a command in the history
enum history_time_mode {
	HISTORY_NOT_RECORDED = -1,	// only run, nothing written
	HISTORY_TIME_LINE = 0,		// a time line before it: "Time +0.050 s" since the last stamp, or the date after a while
	HISTORY_INLINE_STAMP = 1,	// on the same line, "T+0.016s" after it (the points of a stroke)
	HISTORY_NO_STAMP = 2,		// the command alone
	HISTORY_DATE_LINE = 3,		// the date and time on a line before it, whatever the last stamp
};

// Records the command made from format (printf conventions) in time_mode (a
// history_time_mode) and runs it when run is non-zero: run first, and
// recorded only when no command refused it (run_line), so that the history
// holds no line that did nothing.
// User text goes in as an argument ("%s"), never as the format.
// A line that names a file by a relative path is recorded with the path made
// absolute as the command resolves it now (command_line_absolute_path), so
// the history finds the file from wherever it is opened.
// Every record goes out as whole lines in one write, flushed and checked: when
// a write fails (a full disk), the file is cut back to its last whole line and
// closed, recording stops (history.stopped) and the window is told at once.
void print_cmd_and_run(int time_mode, int run, sound_state_t *s, int *redraw, const char *format, ...)
	__attribute__((format(printf, 5, 6)));

// 1 when a recorded line edits the document, which then is no longer as it was
// opened or saved (image_state_t's as_saved, cleared by print_cmd_and_run):
// its command has CMD_EDITS_DOCUMENT in the command table (command_reader.h).
// 0 for an empty line, a "//" note, an "Open" (it replaces the document), the
// analysis settings of the file to open, the playback options ("Enable",
// "Disable") and a "Save". Such a line given while the history is still the
// last session's (nothing recorded since start-up) is not recorded, so that
// File -> Resume Last Session still finds that session.
int line_edits_document(const char *line);

void printf_time(FILE *file, int time_mode);	// the stamp of a time mode, see above

// A debugging aid for comparing a session with the replay of its history:
// with MIRAVOLANTEX_PRINT_LINE_HASHES set, the session prints, as it begins a
// time-stamped group of lines, "Line hash @OFFSET: HASH peak P" on standard
// output (OFFSET the byte in the history file where the group's stamp goes,
// HASH the composite's hash then, the group's own first line already done, P
// its largest value: 0 for a black picture, "none" before there is a
// composite), and "Line
// hash restart" when the history file is emptied for a new document or
// rewritten; the
// archive loader prints "Line hash @OFFSET: HASH" before each command line of
// the file it replays (the composite before it; not before a stroke's points)
// and "Line hash @end: HASH" after the last. A live hash that the replay had
// at none of the lines from its offset to the session's next one names the
// first group whose replay differs (tests/app/e2e/monkey_drive.py compare).
int line_hashes_on();
// The hash of the document's composite, made up to date first (the dabs still
// queued painted, the layers composited), and its peak in peak; 0 for none
uint64_t document_composite_hash(sound_state_t *s, float *peak);
void print_line_hash(sound_state_t *s, const char *where);	// where: the offset as text, or "end"

void reset_history_time();			// forgets the last stamp (the next one is absolute)
void copy_archive(const char *path);		// appends an archive's text to the history
int update_history_file();			// rewrites the history through a temporary file and reopens it for appending; 1 when rewritten
int save_archive_history(const char *path);	// copies the history to path (temporary file + rename); 1 when saved
int same_file(const char *a, const char *b);	// 1 when both paths name one existing file (device and inode)
