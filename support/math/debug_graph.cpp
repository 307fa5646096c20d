// debug_graph.cpp: see the header.
#include "support/math/debug_graph.h"
#include "support/math/functions.h"
#include "support/memory/alloc.h"
#include "support/memory/comparison.h"
#include "support/text/string.h"
#include "support/general/wrappers.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

// The mutex is initialised statically, so no first caller has to create it and
// two first callers cannot race on its creation.
math_graph_array_t graph_array = {{0}, PTHREAD_MUTEX_INITIALIZER, 0, 0, NULL};

void lock_math_graph()
{
	ks_mutex_lock(&graph_array.lock);
}

void unlock_math_graph()
{
	ks_mutex_unlock(&graph_array.lock);
}

// The caller holds the lock, so the growth uses the plain allocator: the locking
// one would take the same non-recursive mutex again.
math_graph_t *math_graph_alloc_one()
{
	graph_array.used.store(1);
	size_t needed = graph_array.count + 1;
	graph_array.as = alloc_enough2((void **) &graph_array.graph, needed, graph_array.as, sizeof(math_graph_t), 1.5);
	if (graph_array.as < needed)
		return NULL;
	math_graph_t *g = &graph_array.graph[graph_array.count];
	*g = math_graph_t{};
	graph_array.count = needed;
	return g;
}

void math_graph_sort(math_graph_t *g)
{
	if (g && g->points && g->count > 1)
		qsort(g->points, (size_t) g->count, sizeof(xy_t), cmp_xy_by_x);
}

// Allocates a curve of n points and its name, all under the lock; the caller
// fills the points through fill, then it is sorted before the lock is released.
static void math_graph_add_filled(int n, const char *name, void (*fill)(xy_t *p, int n, const void *a, const void *b), const void *a, const void *b)
{
	if (n < 0)
		n = 0;
	lock_math_graph();
	math_graph_t *g = math_graph_alloc_one();
	if (g == NULL)
	{
		unlock_math_graph();
		return;
	}
	g->name = make_string_copy(name);
	if (n > 0)
	{
		g->points = (xy_t *) malloc((size_t) n * sizeof(xy_t));
		if (g->points == NULL)
			wrfprintf(stderr, "math_graph_add(): no memory for %d points of \"%s\"\n", n, name ? name : "");
		else
		{
			fill(g->points, n, a, b);
			g->count = n;
			math_graph_sort(g);
		}
	}
	unlock_math_graph();
}

static void fill_from_x_y(xy_t *p, int n, const void *a, const void *b)
{
	const double *x = (const double *) a, *y = (const double *) b;
	for (int i = 0; i < n; i++)
		p[i] = xy(x[i], y[i]);
}

static void fill_from_y(xy_t *p, int n, const void *a, const void *)
{
	const double *y = (const double *) a;
	for (int i = 0; i < n; i++)
		p[i] = xy(i, y[i]);
}

static void fill_from_xy(xy_t *p, int n, const void *a, const void *)
{
	const xy_t *src = (const xy_t *) a;
	for (int i = 0; i < n; i++)
		p[i] = src[i];
}

void math_graph_add(const double *x, const double *y, int n, const char *name)
{
	math_graph_add_filled(x && y ? n : 0, name, fill_from_x_y, x, y);
}

void math_graph_add_y(const double *y, int n, const char *name)
{
	math_graph_add_filled(y ? n : 0, name, fill_from_y, y, NULL);
}

void math_graph_add_xy(const xy_t *p, int n, const char *name)
{
	math_graph_add_filled(p ? n : 0, name, fill_from_xy, p, NULL);
}

void free_math_graph(math_graph_t *g)
{
	if (g == NULL)
		return;
	free_null((void **) &g->name);
	free_null((void **) &g->points);
	g->count = 0;
}

void free_math_graph_array()
{
	lock_math_graph();
	for (size_t i = 0; i < graph_array.count; i++)
		free_math_graph(&graph_array.graph[i]);
	free_null((void **) &graph_array.graph);
	graph_array.count = 0;
	graph_array.as = 0;
	unlock_math_graph();
}

double math_graph_get_interpolated_value_core(int index, double x)
{
	if (index < 0 || (size_t) index >= graph_array.count || graph_array.graph == NULL)
		return NAN;
	math_graph_t *g = &graph_array.graph[index];
	if (g->points == NULL || g->count < 1)
		return NAN;
	if (!(g->points[0].x <= x && x <= g->points[g->count - 1].x))
		return NAN;
	return get_interpolated_xy_array_value(g->points, (size_t) g->count, x);
}

double math_graph_get_interpolated_value(int index, double x)
{
	if (graph_array.used.load() == 0)
		return NAN;
	lock_math_graph();
	double v = math_graph_get_interpolated_value_core(index, x);
	unlock_math_graph();
	return v;
}
