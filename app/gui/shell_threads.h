// shell_threads.h: the handles of the shell's long-lived threads, which
// main() keeps and start-up's quitting sequence joins; the file flow joins the
// redraw before a document is replaced. 0 for a thread that isn't running.
// Main thread only.
#pragma once
#include "support/general/threading.h"

struct shell_threads_t {
	ks_thread_t redraw;	// the stroke's continuous redraw
	ks_thread_t waveform;	// the waveform strip
};
