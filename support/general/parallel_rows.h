// parallel_rows.h: a loop over rows run on the cores this process may use.
//
//	static void body(void *ctx, int y0, int y1) { ... rows y0 .. y1 - 1 ... }
//	parallel_rows(h, w, body, &job);	// returns once every row is done
//	parallel_memcpy(to, from, bytes);	// memcpy in pieces on the same threads
//
// The rows are handed out in chunks from one counter; the caller takes chunks
// too, so a thread the system starts late finds nothing left and leaves, and
// nobody waits for it. Threads are started for each call (tens of
// microseconds each), only as many as the work is worth: below about 32768
// pixels' worth per thread the loop runs on the caller's thread alone. The
// threads keep the caller's priority. body must be safe to run on several
// rows at once from several threads.
#pragma once
#include <cstddef>

// Runs body(ctx, y0, y1) on bands of rows covering 0 .. n - 1, on as many
// threads as n rows of row_cost pixels are worth (the caller's thread takes
// the first band), and returns when all are done
void parallel_rows(int n, size_t row_cost, void (*body)(void *ctx, int y0, int y1), void *ctx);
int parallel_thread_count();	// the cores this process may run on, at least 1
// memcpy of large blocks in 256 KiB pieces on the cores: the copies of a
// document's images (tens of megabytes) mostly land in pages never touched
// before, whose faults the threads then take side by side
void parallel_memcpy(void *to, const void *from, size_t bytes);
