// wrappers.h: the memory and logging wrappers every part of the program goes through.
// Print every message with wrfprintf(stderr or stdout, ...): it flushes, and copies
// what goes to those two streams into the log file `logfile` when one is open.
// The platform start-up opens the log; wrlog_open() does the same for any path
// (tests use a temporary file), wrlog_close() ends the copying.
//
// Allocation: wrmalloc, wrcalloc and wrrealloc NEVER return NULL. They retry a
// failed allocation, then print why, show "Out of memory" and end the process with
// status 1. So callers need no NULL check, and no caller can go on with a block
// smaller than it asked for. (wrrealloc does not hand back the old block on
// failure: a caller that went on with the old size would write past it.) Code that
// must survive a failed growth (sizes from files, user-typed sizes) checks the size
// first or uses alloc_enough2 (support/memory/alloc.h), which keeps the old block.
// A zero size gives a valid minimal block.
#pragma once
#include <cstdio>
#include <cstddef>
#include "support/general/int_types.h"

extern FILE *logfile;		// copy of the console output; NULL when there is none. Set once at start-up.
extern const char *respath;	// resource folder prefix for relative paths of wrfopen ("." by default)
extern uint32 rand_seed;	// state of wrrand

// Printing and the log
void wrfprintf(FILE *f, const char *fmt, ...) __attribute__((format(printf, 2, 3)));	// nothing for a NULL f
int wrlog_open(const char *path);	// opens (empties) path as the log; 1 on success, 0 and a message otherwise
void wrlog_close();			// closes the log and stops the copying

// Catching why something failed: while a thread has a catch open, the first
// line it prints to stderr is kept in the catch as well, so that the caller of
// a failed action can tell the user the reason without sending every message
// to the user. Catches nest on a thread; a line goes to the innermost one.
struct wrcatch_t {
	char line[512];		// the first line caught, without its line break; "" for none
	wrcatch_t *outer;	// the catch that was the thread's innermost before this one
};
void wrcatch_open(wrcatch_t *c);	// empties c and makes it the calling thread's innermost catch
void wrcatch_close(wrcatch_t *c);	// the catch that was open outside c is the innermost again

// Alerts: what the wrappers must show the user (that memory ran out) goes through
// wralert. The default, wralert_stderr, prints "title: text" on stderr and so into
// the log: all a program with no display can do. The platform layer
// (support/platform/platform_linux.cpp) sets its alert box here as the program
// loads, so the program shows the box while tests and tools print the line.
// Set before main and only read afterwards, by whichever thread ran out of memory.
typedef void (*wralert_fn)(const char *text, const char *title, int warning);
extern wralert_fn wralert;	// always set
void wralert_stderr(const char *text, const char *title, int warning);	// NULL text or title prints as ""

// Allocation (never NULL, see above)
void *wrmalloc(size_t size);
void *wrcalloc(size_t count, size_t size);	// zeroed; a count * size that overflows counts as out of memory
void *wrrealloc(void *p, size_t size);		// the new block; the old p must not be used afterwards
void wrfree_(void **p);				// frees *p and sets it to NULL; complains about a NULL *p
#define wrfree(p) wrfree_((void **) &(p))
void free_dummy(void *p);			// does nothing: a free function for memory that is not ours

// The small random generator: the usual 32-bit linear congruential one, 0..32767
void wrsrand(int seed);
int wrrand();

// Profiling aid: put between source lines; prints the stretches that took over 100 ms
void print_time(const char *file, int line);

// Euclidean distance in floats through the reciprocal square root estimate; 0 for a zero distance
float distance(float x0, float y0, float x1, float y1);

// Opens path, or respath/path for a relative path; prints "File not found" and returns NULL on failure.
// Uses one static path buffer: one thread at a time.
FILE *wrfopen(const char *path, const char *mode);
