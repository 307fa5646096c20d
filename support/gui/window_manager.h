// window_manager.h: stacking of the immediate-mode windows (dialogs).
// Window functions are not called directly: every frame the program registers
// each one, then window_manager() runs them all from back to front, so later
// windows draw over earlier ones. A window clicked (a control of it took the
// mouse) comes to the front in the next frame; a window not registered in a
// frame is forgotten at the next pass; an attached window runs right after
// its parent, inside the area the parent gives it.
//
//	window_register(1, (window_func_t) my_dialog, NULL, &my_dialog_on, 1, rect(XY0, XY0), &state);
//	...every other window...
//	window_manager();
//
// A window function reads cur_wind_on, cur_parent_area and cur_window_data to
// draw its frame (floating_window.h). The manager and those values are
// per-thread; all use is on the main thread.
#pragma once
#include "support/geometry/rect.h"

// A function returning nothing that takes 0 to 8 pointer arguments, given at
// registration and passed in the same order at each run
typedef void (*window_func_t)();

struct window_entry_t
{
	int *on_flag;		// owned by the caller, may be NULL: 0 off, 1 on, 2 on in its first frame; attached: 0 attached, else detached
	int stale;		// set by each pass, cleared by registration; stale at the next pass means removed
	int order;		// stacking order, lower runs first (further back)
	int has_run;		// run in the current frame
	int first_frame;	// from the creation of the entry until its next registration
	window_func_t func;	// NULL marks a free slot
	window_func_t parent_func;	// NULL when not attached
	void *ident;		// with func, identifies the window (one function may serve several)
	void *parent_ident;
	void **ptrs;		// the pointer arguments, ptr_count entries allocated at creation
	int ptr_count;		// fixed at creation
	rect_t parent_area;	// given by the parent, world units
};

struct window_manager_t
{
	window_entry_t *entries;
	window_entry_t **sorted;	// entries in running order
	int count;		// entries used, free slots included
	size_t entry_as, sorted_as;
	int order_min, order_max;	// lowest and highest orders handed out since the last sort
	int running;		// 1 while window_manager runs the windows
	int close_front_req;	// the next pass closes the front open window (window_close_front)
};

extern thread_local window_manager_t wind_man;
extern thread_local int *cur_wind_on;		// on flag of the window being run
extern thread_local rect_t cur_parent_area;	// its parent area
extern thread_local void *cur_window_data;	// its identity pointer

// Registers the window for this frame, then ptr_count pointer arguments
// follow. type 1 raises a new window to the front, any other value puts it
// behind all. A parent_area with a NaN component leaves the stored one as is.
// Returns the entry's index, -1 while the manager runs (an off window without
// parent is still run at once then; nothing is kept).
int window_register(int type, window_func_t func, void *ident, int *on_flag, int ptr_count, rect_t parent_area, ...);
void window_manager(void);	// once per frame, after all registrations
void window_run(window_entry_t *w);	// runs one entry, then the windows attached to it
// Attaches the registered window (func, ident) to a parent; nothing when not registered
void window_set_parent(window_func_t func, void *ident, window_func_t parent_func, void *parent_ident);
void window_set_parent_area(window_func_t func, void *ident, rect_t area);
int window_find_id_by_func(window_func_t func, void *ident);	// index, or -1
void window_move_to_top(window_func_t func, void *ident);	// with its attached windows
// Esc's close: when a window with an on flag is open (an attached window
// only once detached, its flag then being set), the next window_manager()
// pass clears the flag of the front one after its run, as its close box
// would, and 1 is returned; 0 when none is open
int window_close_front(void);

// Internal operations
void window_move_up(int index, int delta);	// adds delta to the order of the window and its attached windows
void window_man_sort(int count);	// sorts the live entries into wind_man.sorted and renumbers them
int cmp_window_man_order(const void *a, const void *b);
void window_manager_free(void);	// frees every entry and the arrays (end of the thread, tests)
