// load_progress.h: what the window shows while an archive or the history is
// replayed. The replay runs on the main thread inside one frame
// (load_archive, app/io/archive.h), so no frame is drawn until it ends; the
// loader calls shell_seam.load_progress between two lines every
// LOAD_PROGRESS_SECONDS (app/shell_seam.h), and this is the shell's entry: it
// takes in what the window system sent (so the window answers and is not taken
// for a hung one; the events wait in SDL's queue for the next frame), sets the
// knobs and the menus from the document, writes on the status line how far the
// replay is and presents the panel's changes.
//
//	shell_seam.load_progress = shell_load_progress;	// shell_seam_install does it
//	shell_load_progress(s, "Resuming the last session", 4000, 100000);
//	// status line: "Resuming the last session: 4% (4000 of 100000 lines)"
//	shell_load_progress(s, "Resuming the last session", 100000, 100000);	// over: the line's text is put back
//
// Main thread only. Without a panel or a window it only refreshes the knobs and menus.
#pragma once
#include <cstddef>

struct sound_state_t;

void shell_load_progress(sound_state_t *s, const char *what, int done, int total);
// The status line's text for done of total lines (what: the replay's name)
void load_progress_text(char *out, size_t size, const char *what, int done, int total);
