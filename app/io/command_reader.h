// command_reader.h: the command language and its reader, run_line().
// Every change to the document is one line of this language, and the same lines
// are the project format: an archive is a list of lines that rebuilds a document,
// the history every line given since it started. run_line() executes one line:
//
//	run_line("Clear image", psnd, title, &redraw, NULL);
//	run_line("Dimensions 10 sec x 100 %", psnd, title, &redraw, NULL);
//	run_line("New layer \"Layer 0\"", psnd, title, &redraw, NULL);
//	run_line("Base85 6 words", psnd, title, &redraw, data_line);	// fills that layer
//
// A line is split into words; its first word picks the command from a table
// (command_table in command_reader.cpp: one row per first word, tested in order,
// each with the forms of line its command reads and its flags).
// Numbers are expressions followed by a unit word ("10 sec", "440 Hz", "50 %",
// "A4" as a note). A line that matches nothing is ignored, which covers comments
// ("//") and time stamps. Invalid values print a message and change nothing.
//
// The reader's state (the data context of the next "Base85" line, the archive
// version, the last sample rate) lives in `cmd_reader` for the whole run and is
// never reset between files. run_line() takes one caller at a time: the main
// thread, or the import thread while it runs an "Open" or "Import" line.
//
// The reader calls the parts it drives directly: the synthesis threads, the
// block length, compositing, the Base85 decoder, the resampler, file loading and
// the savers. Only the panel, the menus and the view belong to the application
// shell; they are reached through `shell_seam` (app/shell_seam.h), whose
// defaults run headless. Call app_init() (app/app_init.h) once before the
// first line.
#pragma once
#include <cstddef>

struct sound_state_t;
struct image_state_t;

enum { CMD_LINE_MAX = 2049 };	// longer lines are ignored whole
enum { CMD_WORD_SIZE = CMD_LINE_MAX + 1 };

// What the next "Base85" line fills and which follow-up lines are accepted
enum {
	CTX_NONE = 0,
	CTX_LAYER = 2,		// the current layer's data
	CTX_SEPARATOR = 3,
	CTX_ORIG_SOUND = 4,	// the original sound
	CTX_ORIG_IMAGE = 5,	// the image's original
	CTX_LAYER_ORIG = 6,	// the current layer's original
	CTX_SPRAY = 7,		// point lines of a spray stroke
	CTX_RECTANGLE = 8,	// lines of a rectangle
};

// Limits of sizes read from lines (images have theirs in image_state.h)
#define ORIG_SOUND_MAX_SAMPLES 536870912LL	// 2 GiB of samples, over 3 hours at 44100 Hz
#define SAMPLERATE_MAX 10000000
#define PPS_MAX 100000.
#define BPO_MAX 16777216.	// px/octave: one octave already fills the tallest image

// Texts written back between quotes on a line of their own must leave room for
// the rest of that line: "New layer \"%s\"", "New separator \"%s\"", "Title \"%s\""
enum {
	LAYER_NAME_MAX = CMD_LINE_MAX - 12,
	SEPARATOR_NAME_MAX = CMD_LINE_MAX - 16,
	TITLE_MAX = CMD_LINE_MAX - 8,
};

// The reader's state, static for the whole run
struct command_reader_t {
	char word[5][CMD_WORD_SIZE];	// the words of the current line
	char open_path[CMD_WORD_SIZE];	// path of the last "Open"/"Import"
	char save_path[CMD_WORD_SIZE];	// path of the last "Save"
	int ctx;			// data context, see above
	float doc_version;		// version of the last archive header read (2.2 at start)
	int samplerate;			// rate of the last "Samplerate" line, 0 before one
	int orig_sound_resampled;	// the original sound of the last "New original sound" went to the internal rate already
	int save_ok;			// the last "Save" wrote its file (1), failed with a message (0) or started a save job (2, app/io/save_job.h)
	int refused;			// the line being run changes nothing: a command refused it (cmd_refuse); cleared as run_line starts a line
	int opened_sound;		// the line being run opened a sound, analysed with the sound state's load.anal; cleared likewise
};
extern command_reader_t cmd_reader;

// Cuts text to at most max bytes, never inside a UTF-8 sequence
void cut_utf8_text(char *text, size_t max);

// One line being executed, as the command functions see it
struct cmd_line_t {
	const char *line;
	sound_state_t *s;
	image_state_t *img;
	char *title;		// receives a "Title" line's text (2048 chars); may be NULL
	int *redraw;		// may be NULL
	const char *next_line;	// the line after this one, the data of a "Base85" line; may be NULL
};

// A command: returns 1 when the line ends at once (no refresh), else 0
typedef int (*command_func_t)(cmd_line_t *c);
enum { CMD_FORMS_MAX = 9 };
enum command_flag_t {
	// a line of a stroke (its points, the line that completes a rectangle),
	// read only among the stroke's lines, after a "Draw" line
	CMD_STROKE_LINE = 1,
	// the line changes the document, which then is no longer as it was
	// opened or saved; without it a line changes no document (a playback
	// option, the settings of the next analysis, a save) and never starts a
	// history afresh (print_cmd_and_run)
	CMD_EDITS_DOCUMENT = 2,
	// the line puts another document in the place of the current one ("Open",
	// "Clear image"): a line the user types asks first whether to save it
	CMD_REPLACES_DOCUMENT = 4,
};
// One command of the language, as command_table in command_reader.cpp lists them
struct command_entry_t {
	const char *word;	// the first word, matched whole and case-sensitive
	command_func_t func;
	const char *example = NULL;	// a line of the command, shown to the user who typed none of its forms
	// The forms of a line the command acts on, for telling the user that a
	// line typed is none (command_line_refusal): sscanf patterns whose
	// conversions are all suppressed, a line being in a form when its pattern
	// reaches the closing %n. Each form ends after the last conversion the
	// command needs, as the command's own scan does. NULL-terminated; none:
	// the command acts on any line it begins.
	const char *forms[CMD_FORMS_MAX] = {};
	int flags = 0;		// command_flag_t
};

extern char current_doc_directory[4096];	// folder of the current document: relative "Open", "Import", "Save" paths resolve here
// Only these change it: the folder of path (empty when path has none or is
// too long for it), or empty
void doc_directory_from_path(const char *path);
void doc_directory_clear();

// Executes one line (see above). title receives a "Title" text, redraw is set to 1
// and passed to the knob refresh, next_line is the data of a "Base85" line.
// Returns RUN_LINE_REFUSED when a command refused the line (it changed nothing
// and said why: a line that did nothing is not recorded, print_cmd_and_run),
// with RUN_LINE_OPENED_SOUND when it opened a sound (whose analysis settings
// its recording notes first); 0 for any other line.
enum { RUN_LINE_REFUSED = 1, RUN_LINE_OPENED_SOUND = 2 };
int run_line(const char *line, sound_state_t *s, char *title, int *redraw, const char *next_line);
// Samples the original sound of n samples is stored in after a "New original
// sound" line gave it block_count blocks of block_len: n, or more with the
// zeros of its last blocks (s->block_count and s->block_len after the line)
long long orig_sound_storage(long long block_count, int block_len, long long n);
// Whether run_line would take a line the user typed, asked before it is run and
// recorded: NULL when a command reads it (in one of its forms), a "//" note, or
// any line while a stroke's lines are being read; else why not, in why (size
// bytes), which is returned: an empty or over-long line, no command of its first
// word, or none of that command's forms (with a line of the command as example)
const char *command_line_refusal(const char *line, char *why, size_t size);
// The flags (command_flag_t) of the command a line begins with; 0 for an
// empty line, a "//" note or a first word no command has
int command_line_flags(const char *line);
// 1 when a line's first word is that of a command of the language (the
// archive header "Miravolantex" among them), 0 for anything else
int command_line_known(const char *line);

// Helpers for command functions
// Says on stderr why the line changes nothing (the console shows the first
// such line on the status line) and marks it refused
void cmd_refuse(const char *format, ...) __attribute__((format(printf, 1, 2)));
// A value and its unit to pixels: cmd_value_to_px, app/io/units.h
