// file_flow.h: the frame loop's opening of files: the reload of the last
// session's history, the question whether to save before closing the
// document, the file named on the command line (opened on the second frame,
// without a dialog), the native open dialog, and the "Open" line recorded in a
// history started afresh.
//
//	file_flow.argc = argc; file_flow.argv = argv; file_flow.threads = &threads;
//	every frame, after loaded_file_reception(s):
//		file_flow_step(&frame.argv_state, s, &frame.screen_dirty);
//
// Requests reach it through key: resume_history_req (reload "history.mva"),
// reopen_req with open_file_req (open the path buffer again: "r", Reload;
// reopen_req 3 forces the open), native_open_req (ask for a file). A path
// that a command line can't carry (a double quote, a line break, too long) is
// refused with a message box (app/io/command_path.h), and an empty path opens
// nothing, so the history is never closed for an open that can't happen.
//
// A file opened here shows its load as the Open window's does: the frame loop
// keeps drawing frames while the loader's thread reads and analyses it.
//
// The open that waits for a save (the user answered Yes to "Save the current
// project to file before closing it?") is carried out once the save-format
// window has closed after writing a file; closed without one (its Cancel, its
// close box), the open is dropped and the document and its history stay
// as they are. The question itself has a Cancel, which its Esc and close box
// stand for: nothing is opened and nothing is saved. Only a file written by
// the save that question started lets the open go on: a sound still being
// saved from before it answers nothing. The question is not asked when the
// open could replace nothing (file_flow_can_replace). Main thread.
#pragma once

struct sound_state_t;
struct shell_threads_t;

struct file_flow_t {
	char path[4096];	// the file to open; the Open window and the command line write it
	char prev_path[4096];	// the file opened before, restored when an open gives nothing
	int argc;		// the command line, for its file on the second frame
	char **argv;
	shell_threads_t *threads;	// the redraw thread, joined before a document is replaced; may be NULL
	unsigned question;	// the serial of the last question answered Yes: only a file its save writes lets what waits go on
};
extern file_flow_t file_flow;

// The file flow of one frame. argv_state starts as the argument count; see
// file_flow_argv_next. screen_dirty may be NULL.
void file_flow_step(int *argv_state, sound_state_t *s, int *screen_dirty);

// The command line's state after a frame: from a count of 2 or more, -1 (open
// the first argument next frame) or -2 (the second, when the first begins with
// "-"); a lone argument beginning with "-" stays 2 and opens nothing. Other
// states are kept.
int file_flow_argv_next(int argv_state, int argc, char **argv);

// The file of an "Open" in path: "Opening file : PATH" on standard output, the
// paint queue stopped, the redraw thread joined, the document folder set, a
// new history segment started with the analysis settings of a sound, then
// "Open \"PATH\"" recorded. A readable sound or picture is read on the
// loader's thread, as the Open window's Load reads it (import_load,
// app/gui/dialogs/dialog_import.h: the Open window's job, with the progress window
// for a sound), and the main loop takes it in once done; a project (".mva")
// is replayed by the archive loader instead. A file that can't be read, or a
// ".mva" that is no project (archive_is_project), replaces nothing: the
// window tells why, and the document keeps its history. The calling thread
// keeps its priority. 0 (nothing opened) for those, an empty path, one a
// command line can't carry, or while another load runs (each with a message
// box).
int file_flow_open(sound_state_t *s, const char *path);
// The command line's file, loaded early (app/io/early_load.h) with the
// analysis settings its Open will ask for, so that the Open takes the result
// when it comes; after the preferences are read, before the window is made
void file_flow_preload(const char *path);
// What an open of a new document does before the file is read, path checked
// by the caller: the message ("Opening file : PATH", or "Creating new image"
// for an empty path), the paint queue stopped and the redraw thread joined.
// The document is still the old one, which a load that gives nothing keeps
void file_flow_stop_document_work(sound_state_t *s, const char *path);
// That, and what makes the document a new one at once (a project, an empty
// image): the document marked as opened
// (as_saved), its folder set and the history closed for a new segment. A
// load of the loader's thread does these when it gives a document
// (load_request_t::new_document)
void file_flow_new_document(sound_state_t *s, const char *path);
// Whether an open of path (NULL: a new project, which needs no file) can
// replace the document now: no sound is being saved from it, and the file is
// a regular file with something in it that opens for reading (a ".mva" a
// project). When it can't, the question before closing is not asked: the
// open goes on at once and says why nothing is opened
int file_flow_can_replace(const char *path);
// The question before the document is closed by an open or a new project,
// "Save the current project to file before closing it?":
// SAVE_QUESTION_GO_ON to go on at once (no document, one unchanged since it
// was opened or saved as a project, or "No"); SAVE_QUESTION_SAVING when the
// user chose to save: the save-format window is open, and the closing waits
// until it has closed; SAVE_QUESTION_KEEP for its Cancel, Esc or close box:
// nothing is closed and what asked does nothing
enum save_question_t { SAVE_QUESTION_KEEP = -1, SAVE_QUESTION_GO_ON = 0, SAVE_QUESTION_SAVING = 1 };
int file_flow_ask_save(const sound_state_t *s);
// How the save chosen in that question went, for what waits on it:
// SAVE_WAITING while the save-format window is open or a sound it started
// for this question is still being saved by its job; then SAVE_DONE when a
// file was written for this question, SAVE_CANCELLED when the window closed
// without one or the job failed, and then nothing may replace the document.
// A save that was running before the question (a sound started earlier)
// answers nothing: its end is no save of this question's
enum save_outcome_t { SAVE_CANCELLED = -1, SAVE_WAITING = 0, SAVE_DONE = 1 };
int file_flow_save_outcome();
