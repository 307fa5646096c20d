// debug_graph.h: a process-wide list of named curves that numeric code records
// while it works, for a developer to inspect afterwards.
// Each curve is a list of points sorted by x, read back by its index (0 is the
// first recorded) as a piecewise-linear function:
//	math_graph_add_y(errors, n, "Error of the fit");
//	double e = math_graph_get_interpolated_value(0, 2.5);	// NaN outside the curve
// Nothing here draws the curves; free_math_graph_array() empties the list, which
// can then be filled again.
//
// Threads: any thread may add and read. The list's mutex is held while a curve is
// allocated, filled and sorted, so a reader holding it (through
// math_graph_get_interpolated_value, or between lock_math_graph and
// unlock_math_graph) sees only complete curves and never an array that moves.
#pragma once
#include <atomic>
#include <cstddef>
#include "support/general/xyz.h"
#include "support/general/threading.h"

struct math_graph_t
{
	char *name;	// a heap copy of the caller's text, may be NULL
	xy_t *points;	// heap array sorted by ascending x, NULL when count is 0
	int count;
};

struct math_graph_array_t
{
	std::atomic<int> used;	// set by the first curve ever allocated, read without the lock
	ks_mutex_t lock;	// guards everything below
	size_t count;		// curves in use
	size_t as;		// curves allocated
	math_graph_t *graph;
};

extern math_graph_array_t graph_array;

// Recording
void math_graph_add(const double *x, const double *y, int n, const char *name);	// the points (x[i], y[i])
void math_graph_add_y(const double *y, int n, const char *name);	// the points (i, y[i])
void math_graph_add_xy(const xy_t *p, int n, const char *name);	// a copy of the points
math_graph_t *math_graph_alloc_one();	// call with lock_math_graph() held and fill the zeroed entry before unlocking; NULL when out of memory
void math_graph_sort(math_graph_t *g);	// sorts the points by x

// Release
void free_math_graph(math_graph_t *g);	// frees the name and points and zeroes g; nothing for NULL
void free_math_graph_array();		// frees every curve and the array

// Reading
void lock_math_graph();
void unlock_math_graph();
double math_graph_get_interpolated_value_core(int index, double x);	// call with the lock held; NaN outside the curve or for a curve without points
double math_graph_get_interpolated_value(int index, double x);	// takes the lock; NaN before any curve was recorded
