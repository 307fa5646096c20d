/*
 * Keeps a per-thread list of windows, each a function with an ident and pointer arguments, and
 * runs them from back to front so that later ones draw over earlier ones. The program registers
 * its windows anew for each frame and then calls window_manager, which drops the entries not
 * registered since its last call, sorts the rest by order and runs them. A window with a cleared
 * on flag and no parent runs at once, inside window_register, and has_run keeps the manager from
 * running it a second time. A window attached to a parent is run from the parent's window_run.
 */
#include "support/gui/window_manager.h"
#include "support/gui/ctrl_id.h"
#include "support/gui/invisible_button.h"
#include "support/gui/mouse.h"
#include "support/memory/alloc.h"
#include "support/general/wrappers.h"
#include <cmath>
#include <cstdarg>
#include <cstdlib>
#include <cstring>

thread_local window_manager_t wind_man;
// Set by window_run just before the call: the window function receives only its registered
// pointers, so its flag, area and ident reach it through these.
thread_local int *cur_wind_on;
thread_local rect_t cur_parent_area;
thread_local void *cur_window_data;

enum { WINDOW_MAX_PTRS = 8 };

static int rect_has_nan(rect_t r)
{
	return std::isnan(r.p0.x) || std::isnan(r.p0.y) || std::isnan(r.p1.x) || std::isnan(r.p1.y);
}

// Both corners at (0, 0), NaN counting as zero: the parent gave no area yet
static int rect_is_null(rect_t r)
{
	double v[4] = {r.p0.x, r.p0.y, r.p1.x, r.p1.y};
	for (double c : v)
		if (!std::isnan(c) && c != 0.)
			return 0;
	return 1;
}

// The link is by function and ident, not by index, so it survives a parent being dropped and
// registered again in another slot. The null checks keep a free slot from passing as the parent of
// a parentless window.
static int is_child_of(const window_entry_t *child, const window_entry_t *parent)
{
	return child->func && child->parent_func && child->parent_func == parent->func && child->parent_ident == parent->ident;
}

int window_find_id_by_func(window_func_t func, void *ident)
{
	if (func == NULL)
		return -1;
	for (int i = 0; i < wind_man.count; i++)
		if (wind_man.entries[i].func == func && wind_man.entries[i].ident == ident)
			return i;
	return -1;
}

// depth bounds the recursion: a window made its own ancestor must not loop forever
static void window_move_up_depth(int index, int delta, int depth)
{
	if (index < 0 || index >= wind_man.count || depth > wind_man.count)
		return;
	window_entry_t *w = &wind_man.entries[index];
	w->order += delta;
	for (int i = 0; i < wind_man.count; i++)
		if (i != index && is_child_of(&wind_man.entries[i], w))
			window_move_up_depth(i, delta, depth + 1);
}

void window_move_up(int index, int delta)
{
	window_move_up_depth(index, delta, 0);
}

void window_move_to_top(window_func_t func, void *ident)
{
	int id = window_find_id_by_func(func, ident);
	if (id < 0)
		return;
	// With order_max 4 and the window at order 1, delta is 4: the window goes to 5 and a child at
	// 2 goes to 6, still above it. Adding delta to order_max as well (8) keeps it at or above the
	// order of every child moved along; window_man_sort closes the gaps.
	int delta = wind_man.order_max - wind_man.entries[id].order + 1;
	window_move_up(id, delta);
	wind_man.order_max += delta;
}

// The window must already be registered, or the call does nothing; the parent need not be. The
// link lasts through later registrations until the entry is dropped.
void window_set_parent(window_func_t func, void *ident, window_func_t parent_func, void *parent_ident)
{
	int id = window_find_id_by_func(func, ident);
	if (id < 0)
		return;
	wind_man.entries[id].parent_func = parent_func;
	wind_man.entries[id].parent_ident = parent_ident;
}

void window_set_parent_area(window_func_t func, void *ident, rect_t area)
{
	int id = window_find_id_by_func(func, ident);
	if (id >= 0)
		wind_man.entries[id].parent_area = area;
}

// The cast must match the function's real signature: it takes exactly ptr_count arguments, all of
// them void pointers.
static void call_window_func(window_entry_t *w)
{
	void **p = w->ptrs;
	switch (w->ptr_count)
	{
		case 0: ((void (*)()) w->func)(); break;
		case 1: ((void (*)(void *)) w->func)(p[0]); break;
		case 2: ((void (*)(void *, void *)) w->func)(p[0], p[1]); break;
		case 3: ((void (*)(void *, void *, void *)) w->func)(p[0], p[1], p[2]); break;
		case 4: ((void (*)(void *, void *, void *, void *)) w->func)(p[0], p[1], p[2], p[3]); break;
		case 5: ((void (*)(void *, void *, void *, void *, void *)) w->func)(p[0], p[1], p[2], p[3], p[4]); break;
		case 6: ((void (*)(void *, void *, void *, void *, void *, void *)) w->func)(p[0], p[1], p[2], p[3], p[4], p[5]); break;
		case 7: ((void (*)(void *, void *, void *, void *, void *, void *, void *)) w->func)(p[0], p[1], p[2], p[3], p[4], p[5], p[6]); break;
		case 8: ((void (*)(void *, void *, void *, void *, void *, void *, void *, void *)) w->func)(p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7]); break;
		default: wrfprintf(stderr, "In window_run(): Unsupported number of pointers (%d)\n", w->ptr_count);
	}
}

void window_run(window_entry_t *w)
{
	if (w == NULL || w->func == NULL || w->has_run)
		return;

	if (w->parent_func)
	{
		// Even a detached child waits until it has been given an area.
		if (rect_is_null(w->parent_area))
			return;
		// An attached child needs its parent registered; a detached one, its flag set, runs
		// without it.
		if (window_find_id_by_func(w->parent_func, w->parent_ident) < 0 && (w->on_flag == NULL || *w->on_flag == 0))
			return;
	}

	cur_parent_area = w->parent_area;
	cur_wind_on = w->on_flag;
	cur_window_data = w->ident;
	// The flag reads 2 during a new window's first run, so the function can tell that it has just
	// opened. It goes back to 1 only if still 2, so a function that clears it at once stays
	// closed.
	if (w->on_flag && *w->on_flag == 1 && w->first_frame)
		*w->on_flag = 2;

	// The function may register windows but not while the manager runs, so
	// the entries array stays where it is and w stays valid
	call_window_func(w);

	w->has_run = 1;
	if (w->on_flag && *w->on_flag == 2 && w->first_frame)
		*w->on_flag = 1;

	// Attached windows draw right after their parent; has_run ends any cycle
	if (w < wind_man.entries || w >= wind_man.entries + wind_man.count)
		return;	// a temporary entry has no registered children
	for (int i = 0; i < wind_man.count; i++)
	{
		window_entry_t *c = &wind_man.entries[i];
		if (c != w && is_child_of(c, w) && (c->on_flag == NULL || *c->on_flag == 0))
			window_run(c);
	}
}

// Zeroing func marks the slot free for window_register to reuse; the other entries keep their
// indices.
static void free_entry(window_entry_t *w)
{
	free(w->ptrs);
	memset(w, 0, sizeof(*w));
}

int window_register(int type, window_func_t func, void *ident, int *on_flag, int ptr_count, rect_t parent_area, ...)
{
	if (func == NULL)
	{
		wrfprintf(stderr, "window_register(): no window function\n");
		return -1;
	}
	if (ptr_count < 0)
		ptr_count = 0;

	window_entry_t temp = {};
	window_entry_t *w = NULL;
	int id = -1;

	// A registration made from inside a window function gets a temporary entry, as growing the
	// array would invalidate the pointers the manager is looping over. It runs now if its flag is
	// 0, is never stored, and returns -1.
	if (wind_man.running)
		w = &temp;
	else
	{
		id = window_find_id_by_func(func, ident);
		if (id >= 0)
		{
			w = &wind_man.entries[id];
			w->first_frame = 0;
		}
	}

	if (w != &temp && id < 0)
	{
		for (int i = 0; i < wind_man.count; i++)
			if (wind_man.entries[i].func == NULL)
			{
				id = i;
				break;
			}
		if (id < 0)
		{
			wind_man.entry_as = alloc_enough2((void **) &wind_man.entries, wind_man.count + 1, wind_man.entry_as, sizeof(window_entry_t), 2.);
			if (wind_man.entry_as < (size_t) wind_man.count + 1)
				return -1;
			id = wind_man.count++;
			memset(&wind_man.entries[id], 0, sizeof(window_entry_t));
		}
		w = &wind_man.entries[id];
		w->first_frame = 1;
		// A new window starts below all the others: after a sort order_min is 0, so the first gets
		// -1 and the next -2. Type 1 is raised to the top further down.
		wind_man.order_min--;
		w->order = wind_man.order_min;
	}

	if (w == &temp || w->func == NULL)
	{
		w->func = func;
		w->ident = ident;
		w->ptr_count = ptr_count;
		w->ptrs = (void **) calloc(ptr_count ? ptr_count : 1, sizeof(void *));
	}

	// The array was sized at creation: a later registration with more
	// pointers must not write past it
	va_list args;
	va_start(args, parent_area);
	for (int i = 0; i < ptr_count; i++)
	{
		// Each argument is read even when there is no room for it, so a window made with 2
		// pointers and given 3 drops the third; given 1, it keeps its old second pointer.
		void *p = va_arg(args, void *);
		if (i < w->ptr_count && w->ptrs)
			w->ptrs[i] = p;
	}
	va_end(args);
	if (ptr_count != w->ptr_count)
		wrfprintf(stderr, "window_register(): %d pointers given to a window made with %d\n", ptr_count, w->ptr_count);

	// A NaN corner means no new area: the one stored before stays.
	if (!rect_has_nan(parent_area))
		w->parent_area = parent_area;
	w->on_flag = on_flag;
	w->stale = 0;

	if (w != &temp && type == 1 && w->first_frame)
		window_move_to_top(func, ident);

	if (on_flag && *on_flag == 0 && w->parent_func == NULL)
		window_run(w);

	if (w == &temp)
	{
		free(temp.ptrs);
		return -1;
	}
	return id;
}

int cmp_window_man_order(const void *a, const void *b)
{
	// The elements are pointers to entries, hence the double indirection. Comparing instead of
	// subtracting cannot overflow.
	const window_entry_t *wa = *(window_entry_t *const *) a, *wb = *(window_entry_t *const *) b;
	return (wa->order > wb->order) - (wa->order < wb->order);
}

void window_man_sort(int count)
{
	if (count > wind_man.count)
		count = wind_man.count;
	wind_man.sorted_as = alloc_enough2((void **) &wind_man.sorted, count > 0 ? count : 1, wind_man.sorted_as, sizeof(window_entry_t *), 2.);
	int n = 0;
	for (int i = 0; i < count; i++)
		if (wind_man.entries[i].func)
			wind_man.sorted[n++] = &wind_man.entries[i];
	if (n > 1)
		qsort(wind_man.sorted, n, sizeof(window_entry_t *), cmp_window_man_order);
	// Orders -1, 0, 3, 8 become 0, 1, 2, 3, so repeated raising doesn't let the numbers grow
	// without end. With no windows order_max becomes -1.
	for (int i = 0; i < n; i++)
		wind_man.sorted[i]->order = i;
	wind_man.order_min = 0;
	wind_man.order_max = n - 1;
}

// Open and floating: an on flag that is set, and no parent or detached from it
static int closable(const window_entry_t *w)
{
	return w->func && w->on_flag && *w->on_flag;
}

// Only records the request, for the next window_manager to carry out; returns 0 when no window is
// open.
int window_close_front(void)
{
	for (int i = 0; i < wind_man.count; i++)
		if (closable(&wind_man.entries[i]))
			return wind_man.close_front_req = 1;
	return 0;
}

void window_manager(void)
{
	mouse_t &m = view_mouse();
	int found = m.ctrl_id ? m.ctrl_id->found : 0;

	for (int i = 0; i < wind_man.count; i++)
		if (wind_man.entries[i].func && wind_man.entries[i].stale)
			free_entry(&wind_man.entries[i]);

	window_man_sort(wind_man.count);
	// Taken before the loop, as window_move_to_top raises order_max while the windows run.
	int n = wind_man.order_max + 1;
	// the window Esc closes: the front one, after its run, as its close box would
	window_entry_t *closing = NULL;
	// The list runs from back to front, so the last match is the front window.
	for (int i = 0; wind_man.close_front_req && i < n; i++)
		if (closable(wind_man.sorted[i]))
			closing = wind_man.sorted[i];
	wind_man.close_front_req = 0;

	wind_man.running = 1;
	for (int i = 0; i < n; i++)
	{
		window_entry_t *w = wind_man.sorted[i];
		window_run(w);
		if (w == closing && w->on_flag)
			*w->on_flag = 0;

		// A control of this window took the mouse in this frame: bring the
		// window forward for the next frame
		int now = m.ctrl_id ? m.ctrl_id->found : 0;
		if (now != found && (m.lmb > 0 || m.rmb > 0))
			window_move_to_top(w->func, w->ident);
		// Carried on so that the next window is compared with the count it started from.
		found = now;
	}
	wind_man.running = 0;

	for (int i = 0; i < wind_man.count; i++)
	{
		// Marked only after the run: a registration before the next call clears stale, and has_run
		// must start at 0 for windows that run while registering.
		wind_man.entries[i].stale = 1;
		wind_man.entries[i].has_run = 0;
	}
}

// Frees the calling thread's list only; idents and on flags stay with the callers. The zeroed
// state can take new registrations.
void window_manager_free(void)
{
	for (int i = 0; i < wind_man.count; i++)
		if (wind_man.entries[i].func)
			free_entry(&wind_man.entries[i]);
	free(wind_man.entries);
	free(wind_man.sorted);
	memset(&wind_man, 0, sizeof(wind_man));
}
