/*
 * Turns the elements of a layout into boxes, fits layouts and areas into one another, and adds,
 * copies and changes elements and the state of their controls. A box is built from the element's
 * position and size, read either from the element or from a shared value, with the position taken
 * relative to the chain of elements it links to. That gives a box in layout units, which the
 * layout's scale and offset then carry to world coordinates. Boxes are worked out anew on each
 * call, so a change to a position, link or value shows in the next one. Lookups go through a
 * validity check, and a failed one gives NULL, zeros or no action. The label and data setters rely
 * on the element's type to know what its data pointer holds.
 */
#include "support/gui/layout_geometry.h"
#include "support/gui/knob.h"
#include "support/gui/textedit.h"
#include "support/gui/selectmenu.h"
#include "support/memory/alloc.h"
#include "support/text/string.h"
#include "support/general/wrappers.h"
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cmath>
#include <vector>

// The element of a valid ID, else NULL
static layout_elem_t *valid_elem(gui_layout_t *layout, int id)
{
	if (check_elem_id_validity(layout, id, 0) == 0)
		return NULL;
	return &layout->elem[id];
}

// which is 0 for the position and 1 for the size. When the element is bound to a shared value, the
// pointer leads into that value, so a write through it changes the other elements bound to the
// same value too. The pointer is into the layout's arrays and must not be kept across a call that
// can grow them.
xy_t *get_elem_posdim_ptr(gui_layout_t *layout, int id, int which)
{
	layout_elem_t *e = valid_elem(layout, id);
	if (e == NULL)
		return NULL;
	int vid = which ? e->dim_vid : e->pos_vid;
	if (vid < 0)
		return which ? &e->dim : &e->pos;
	// A binding to a value that isn't set gives NULL; there is no falling back to the element's
	// own pos or dim.
	layout_value_t *v = gui_layout_get_value_ptr(layout, vid);
	if (v == NULL)
		return NULL;
	// x and y are consecutive doubles, laid out as an xy_t
	static_assert(offsetof(layout_value_t, y) == offsetof(layout_value_t, x) + sizeof(double), "value layout");
	return (xy_t *) &v->x;
}

xy_t get_elem_pos(gui_layout_t *layout, int id)
{
	xy_t *p = get_elem_posdim_ptr(layout, id, 0);
	return p ? *p : xy(0., 0.);
}

xy_t get_elem_dim(gui_layout_t *layout, int id)
{
	xy_t *p = get_elem_posdim_ptr(layout, id, 1);
	return p ? *p : xy(0., 0.);
}

layout_value_t *gui_layout_get_value_ptr(gui_layout_t *layout, int id)
{
	if (layout == NULL || id < 0 || id >= layout->value_as || layout->value[id].set == 0)
		return NULL;
	return &layout->value[id];
}

xy_t gui_layout_get_value(gui_layout_t *layout, int id)
{
	layout_value_t *v = gui_layout_get_value_ptr(layout, id);
	return v ? xy(v->x, v->y) : xy(0., 0.);
}

// Makes the same test as gui_layout_get_value_ptr, but can report which way it failed: a slot in
// range that isn't set, or an ID out of range.
int check_value_id_validity(gui_layout_t *layout, int id, int verbose)
{
	if (layout && id >= 0 && id < layout->value_as)
	{
		if (layout->value[id].set)
			return 1;
		if (verbose)
			wrfprintf(stderr, "Error in check_value_id_validity(): value at ID %d isn't set\n", id);
		return 0;
	}
	if (verbose)
		wrfprintf(stderr, "Error in check_value_id_validity(): ID %d isn't valid (highest ID is %d)\n", id, layout ? layout->value_as - 1 : -1);
	return 0;
}

// Type 0 is a free slot, so an element is valid only from type 1 up to layout_type_count - 1. With
// mark 0 this is a silent query that changes nothing.
int check_elem_id_validity(gui_layout_t *layout, int id, int mark)
{
	if (layout == NULL)
		return 0;
	if (id < 0 || (size_t) id >= layout->elem_as)
	{
		if (mark)
			wrfprintf(stderr, "Error in check_elem_id_validity(): ID %d isn't valid (highest ID is %zu)\n", id, layout->elem_as - 1);
		return 0;
	}
	layout_elem_t *e = &layout->elem[id];
	int valid = e->type >= 1 && e->type < layout_type_count;
	if (mark)
	{
		// Written only when marking, so geometry lookups, which pass mark 0, don't make an element
		// count as used.
		e->used = valid;
		if (valid == 0)
			wrfprintf(stderr, "Error in check_elem_id_validity(): element at ID %d %s\n", id, e->type == 0 ? "isn't initialised" : "has an invalid type");
	}
	return valid;
}

// The element a valid element's position is relative to, -1 for none
static int link_target(gui_layout_t *layout, int id)
{
	layout_elem_t *e = valid_elem(layout, id);
	// A link to an ID that is negative, out of range or free counts as no link, so the element is
	// then placed from the layout's origin.
	if (e == NULL || valid_elem(layout, e->link_id) == NULL)
		return -1;
	return e->link_id;
}

// 1 when following the links from id comes back to an element already met.
// Floyd's two walkers: the fast one meets the slow one inside a loop, or
// reaches the end of the chain, in steps linear in the chain's length
static int link_chain_loops(gui_layout_t *layout, int id)
{
	// With links 5 to 7, 7 to 9 and 9 to 7, starting at 5: after one round fast is at 9 and slow
	// at 7, after two fast is at 9 again and slow at 9, so it returns 1. The start needn't be part
	// of the loop itself.
	int slow = id, fast = id;
	while (1)
	{
		fast = link_target(layout, fast);
		if (fast < 0)
			return 0;
		fast = link_target(layout, fast);
		if (fast < 0)
			return 0;
		slow = link_target(layout, slow);
		if (slow == fast)
			return 1;
	}
}

// The box of an element of dim d and anchor off whose pos lands at q
static rect_t box_at(xy_t q, xy_t d, xy_t off)
{
	// off is the fraction of the box at which q lies, per axis. With q (10, 4), d (4, 2) and off
	// (0, 1) the box runs from (10, 2) to (14, 4), so q is at its left edge and its upper y.
	return rect(sub_xy(q, mul_xy(off, d)), add_xy(q, mul_xy(sub_xy(xy(1., 1.), off), d)));
}

// The link position of element id, its box needing the linked element's box,
// which needs that element's link position, and so on. Each element of the
// chain is resolved once, from the end of the chain back to id, so the work
// is linear in the chain's length whatever anchors it uses. A chain that loops
// back on itself has no position to be relative to: it is reported and gives (0, 0)
static xy_t resolve_link_pos(gui_layout_t *layout, int id)
{
	if (link_target(layout, id) < 0)
		return xy(0., 0.);
	// Must come before the chain is collected: on a loop the collecting below would never end.
	if (link_chain_loops(layout, id))
	{
		wrfprintf(stderr, "The position links of layout element %d loop back on themselves\n", id);
		return xy(0., 0.);
	}

	std::vector<int> chain;
	// chain[0] is id and the last entry is the element without a link, whose pos is therefore
	// absolute in layout units.
	for (int c = id; c >= 0; c = link_target(layout, c))
		chain.push_back(c);

	// q: where the pos of the element after the current one lands (its link position + pos)
	xy_t link = xy(0., 0.);
	xy_t q = get_elem_pos(layout, chain.back());
	// Each round goes from chain[k], already placed at q, to chain[k-1], which links to it.
	// Without an anchor the link position is simply q.
	for (size_t k = chain.size() - 1; k > 0; k--)
	{
		layout_elem_t *e = &layout->elem[chain[k-1]];
		int lid = chain[k];
		link = q;
		if (!std::isnan(e->link_anchor.x) || !std::isnan(e->link_anchor.y))
		{
			// Uses the size and off of the linked element, not of the one being placed. With q (0,
			// 0), size (2, 1) and off (0.5, 1) the box is (-1, -1) to (1, 0), and a link_anchor of
			// (0, 1) gives the link position (-1, 0). An axis whose anchor is NaN keeps q's
			// coordinate.
			rect_t b = box_at(q, get_elem_dim(layout, lid), layout->elem[lid].off);
			if (!std::isnan(e->link_anchor.x))
				link.x = b.p0.x + (b.p1.x - b.p0.x) * e->link_anchor.x;
			if (!std::isnan(e->link_anchor.y))
				link.y = b.p0.y + (b.p1.y - b.p0.y) * e->link_anchor.y;
		}
		q = add_xy(link, get_elem_pos(layout, chain[k-1]));
	}
	// The link position leaves out id's own pos, which the caller adds; the q of the last round
	// isn't needed.
	return link;
}

xy_t gui_layout_get_link_pos(gui_layout_t *layout, int id)
{
	return resolve_link_pos(layout, id);
}

rect_t gui_layout_elem_comp_area(gui_layout_t *layout, int id)
{
	layout_elem_t *e = valid_elem(layout, id);
	if (e == NULL)
		return rect(xy(0., 0.), xy(0., 0.));
	xy_t q = add_xy(resolve_link_pos(layout, id), get_elem_pos(layout, id));
	return box_at(q, get_elem_dim(layout, id), e->off);
}

// The extra offset is in world units and is added after scaling. With scale 2, layout offset (1,
// 1) and offset (3, 0), a box (0, 0) to (2, 1) becomes (4, 1) to (8, 3).
rect_t gui_layout_elem_comp_area_os(gui_layout_t *layout, int id, xy_t offset)
{
	if (valid_elem(layout, id) == NULL)
		return rect(xy(0., 0.), xy(0., 0.));
	rect_t r = gui_layout_elem_comp_area(layout, id);
	xy_t os = add_xy(layout->offset, offset);
	return offset_scale2_rect(r, os, set_xy(layout->scale));
}

// Sets the placement only while init is still 0, so later calls don't undo a view that was moved
// since, unless force is set. It doesn't set init itself. pos is in world units, while off is in
// layout units and so is scaled.
void gui_layout_init_pos_scale(gui_layout_t *layout, int force, xy_t pos, double scale, xy_t off)
{
	if (layout == NULL || (force == 0 && layout->init))
		return;
	layout->scale = scale;
	layout->offset = add_xy(pos, mul_xy(set_xy(scale), off));
}

xy_t offset_scale2(xy_t p, xy_t offset, xy_t scale)
{
	return add_xy(mul_xy(p, scale), offset);
}

rect_t offset_scale2_rect(rect_t r, xy_t offset, xy_t scale)
{
	return rect(offset_scale2(r.p0, offset, scale), offset_scale2(r.p1, offset, scale));
}

// Undoes offset_scale2_rect for a uniform scale, taking the offset off before dividing. The scale
// must not be 0.
rect_t offset_scale_inv_rect(rect_t r, xy_t offset, double scale)
{
	xy_t s = set_xy(scale);
	return rect(div_xy(sub_xy(r.p0, offset), s), div_xy(sub_xy(r.p1, offset), s));
}

// The largest box of content dim G fitting area A, placed by align
static rect_t fit_dim_in_area(xy_t g, rect_t area, xy_t align)
{
	// Sorted so that align 0 means the low edge and 1 the high edge, whichever way round the area
	// was given.
	rect_t a = sort_rect(area);
	xy_t sd = get_rect_dim(a);
	g = abs_xy(g);
	// The smaller ratio wins, so the content fits on both axes. Content of 4 by 2 in a 10 by 10
	// area gives ratios 2.5 and 5, hence a box of 10 by 5; align (0.5, 0.5) then puts it 2.5 up
	// from the area's low y. Content that is flat on one axis has an infinite ratio there and is
	// scaled by the other.
	double sx = sd.x / g.x, sy = sd.y / g.y;
	double s = sy < sx ? sy : sx;
	if (!std::isfinite(s))	// a zero-sized element: no scale makes it fill the area
		s = 0.;
	xy_t fd = mul_xy(set_xy(s), g);
	xy_t p0 = add_xy(mul_xy(align, sub_xy(sd, fd)), a.p0);
	return rect(p0, add_xy(p0, fd));
}

// With apply 0 this only computes the world box the element would fill; with apply set it also
// changes the scale and offset of the whole layout, so the other elements move along. An invalid
// element returns the area unchanged.
rect_t fit_sublayout_into_area(gui_layout_t *layout, int id, int apply, rect_t area, xy_t align)
{
	if (valid_elem(layout, id) == NULL)
	{
		wrfprintf(stderr, "Invalid element #%d for sublayout in fit_sublayout_into_area()\n", id);
		return area;
	}
	rect_t e = gui_layout_elem_comp_area(layout, id);
	rect_t fitted = fit_dim_in_area(get_rect_dim(e), area, align);
	// e is in layout units and fitted in world units with the same proportions, so the mapping
	// from one to the other is the layout's new scale and offset.
	if (apply)
		layout->offset = fit_into_area(&layout->scale, 0., fitted, e);
	return fitted;
}

rect_t fit_sublayout_into_layout_rect(gui_layout_t *top, int top_id, gui_layout_t *sub, int sub_id, xy_t align)
{
	if (valid_elem(top, top_id) == NULL)
	{
		wrfprintf(stderr, "Invalid element #%d for toplayout in fit_sublayout_into_layout_rect()\n", top_id);
		return rect(xy(0., 0.), xy(0., 0.));
	}
	// Tested here as well, so that a bad sub_id gives an empty box rather than the full area that
	// fit_sublayout_into_area would return.
	if (valid_elem(sub, sub_id) == NULL)
	{
		wrfprintf(stderr, "Invalid element #%d for sublayout in fit_sublayout_into_layout_rect()\n", sub_id);
		return rect(xy(0., 0.), xy(0., 0.));
	}
	rect_t area = gui_layout_elem_comp_area_os(top, top_id, xy(0., 0.));
	return fit_sublayout_into_area(sub, sub_id, 1, area, align);
}

// Stores nothing in the layout: the scale and the returned offset are for the caller to apply to
// its own drawing. An invalid element gives scale 1 and offset (0, 0), which leaves coordinates
// unchanged.
xy_t fit_area_into_layout_rect(gui_layout_t *layout, int id, double *scale, xy_t align, rect_t area)
{
	if (scale)
		*scale = 1.;
	if (valid_elem(layout, id) == NULL)
	{
		wrfprintf(stderr, "Invalid element #%d for layout in fit_area_into_layout_rect()\n", id);
		return xy(0., 0.);
	}
	rect_t box = gui_layout_elem_comp_area_os(layout, id, xy(0., 0.));
	rect_t fitted = fit_dim_in_area(get_rect_dim(area), box, align);
	double s = 1.;
	xy_t os = fit_into_area(&s, 0., fitted, area);
	if (scale)
		*scale = s;
	return os;
}

// *id is both input and output: a free ID in range is kept, another is replaced by a chosen one.
// If none is left, *id stays as it was and nothing is added.
void gui_layout_add_elem(gui_layout_t *layout, int *id, const char *const *lines, int count)
{
	if (layout == NULL || id == NULL)
		return;
	if (check_elem_id_validity(layout, *id, 0) || *id < 0 || *id > LAYOUT_MAX_ID)
	{
		// The lowest ID of the run of free slots at the end, or a new slot
		// past the end: the new element must never replace one in use
		size_t cand = layout->elem_as;
		// With 8 slots of which 5 to 7 are free and 4 is in use, the new ID is 5; if slot 7 is in
		// use it is 8. Free slots between used ones are passed over.
		for (size_t i = layout->elem_as; i > 0; i--)
		{
			if (layout->elem[i - 1].type != 0)
				break;
			cand = i - 1;
		}
		if (cand > LAYOUT_MAX_ID)
		{
			wrfprintf(stderr, "No free element ID is left in the layout\n");
			return;
		}
		*id = (int) cand;
	}

	char line[32];
	snprintf(line, sizeof(line), "elem %d", *id);
	const char *elem_line = line;
	// The "elem" line is parsed first so that the given lines apply to the new element. init is
	// cleared before each parse, since a layout already initialised isn't parsed again.
	layout->init = 0;
	make_gui_layout(layout, &elem_line, 1, NULL);
	if (lines && count > 0)
	{
		layout->init = 0;
		make_gui_layout(layout, lines, count, NULL);
	}
}

// Gives the copy its own label and control data, so either element can be freed or edited without
// touching the other. Does nothing when the source is invalid or the new ID is out of range or
// taken.
void gui_layout_duplicate_elem(gui_layout_t *layout, int src_id, int new_id)
{
	if (valid_elem(layout, src_id) == NULL || new_id < 0 || new_id > LAYOUT_MAX_ID)
		return;
	if (valid_elem(layout, new_id))
	{
		wrfprintf(stdout, "ID #%d is already taken, no duplication done.\n", new_id);
		return;
	}
	if ((size_t) new_id >= layout->elem_as)
	{
		layout->elem_as = alloc_enough2((void **) &layout->elem, new_id + 1, layout->elem_as, sizeof(layout_elem_t), 1.5);
		// Still too small means the array couldn't grow, and nothing has been copied yet.
		if ((size_t) new_id >= layout->elem_as)
			return;
	}
	layout->cur_elem_id = new_id;
	// Taken only after the growth above, which can move the array.
	layout_elem_t *src = &layout->elem[src_id], *e = &layout->elem[new_id];
	free_layout_elem(e);	// a free slot may still hold a label of a dropped element
	*e = *src;
	// After the struct copy, label and data still point to the source's memory. They are cleared
	// before allocating, so a failed allocation leaves NULL instead of a pointer that both
	// elements would own.
	e->used = 0;
	e->label = NULL;
	e->data = NULL;
	if (src->label && src->label_as)
	{
		e->label = (char *) calloc(src->label_as, 1);
		if (e->label)
			memcpy(e->label, src->label, src->label_as);
		else
			e->label_as = 0;
	}
	if (src->data == NULL)
		return;
	if (e->type == layout_type_textedit)
	{
		// The copy starts as an empty text edit: the source's text and settings aren't carried
		// over.
		textedit_t *te = (textedit_t *) calloc(1, sizeof(textedit_t));
		if (te)
			te->max_scale = 1e30;
		e->data = te;
	}
	else if (e->type == layout_type_knob)
	{
		knob_t *k = (knob_t *) calloc(1, sizeof(knob_t)), *sk = (knob_t *) src->data;
		if (k)
		{
			*k = *sk;
			// The typing box is the copy's own: sharing the source's string would free it twice
			memset(&k->edit, 0, sizeof(k->edit));
			k->edit.max_scale = 1e30;
			k->edit_open = 0;
			k->fmt_str = make_string_copy(sk->fmt_str);
			k->unit_label = make_string_copy(sk->unit_label);
			// The knob borrows the element's label rather than owning one, so the label must have
			// been copied before this point.
			k->main_label = e->label;
		}
		e->data = k;
	}
	else if (e->type == layout_type_selmenu)
	{
		// A plain struct copy, so the entry count, the selection and the open state carry over.
		ctrl_selectmenu_state_t *s = (ctrl_selectmenu_state_t *) calloc(1, sizeof(ctrl_selectmenu_state_t));
		if (s)
			*s = *(ctrl_selectmenu_state_t *) src->data;
		e->data = s;
	}
}

// Rounds to multiples of 1/steps: with steps 12, 0.3 becomes 3.6, then 4, then 4/12. For a bound
// element it is the shared value that gets rounded, which affects the others using it.
void gui_round_elem_posdim(gui_layout_t *layout, int id, double steps)
{
	// Written as a negation so that NaN is refused along with zero and negative steps.
	if (!(steps > 0.) || !std::isfinite(steps))
		return;
	for (int which = 0; which < 2; which++)
	{
		xy_t *p = get_elem_posdim_ptr(layout, id, which);
		if (p)
			*p = xy(nearbyint(p->x * steps) / steps, nearbyint(p->y * steps) / steps);
	}
}

// A knob's main label is the element's label buffer, which may move when it grows
static void repoint_knob_label(layout_elem_t *e)
{
	if (e->type == layout_type_knob && e->data)
		((knob_t *) e->data)->main_label = e->label;
}

void gui_set_control_label(const char *label, gui_layout_t *layout, int id)
{
	layout_elem_t *e = valid_elem(layout, id);
	if (e == NULL)
		return;
	sprintf_realloc(&e->label, &e->label_as, 0, "%s", label ? label : "");
	// Needed after each label change: a grown buffer may have moved, which would leave the knob
	// pointing to freed memory.
	repoint_knob_label(e);
}

void gui_printf_to_label(gui_layout_t *layout, int id, int append, const char *fmt, ...)
{
	layout_elem_t *e = valid_elem(layout, id);
	if (e == NULL || fmt == NULL)
		return;
	va_list ap;
	va_start(ap, fmt);
	vsprintf_realloc(&e->label, &e->label_as, append, fmt, ap);
	va_end(ap);
	repoint_knob_label(e);
}

// Replaces the label in two passes, measuring first and then writing. Returns 1 when the element
// and fmt were valid.
int print_to_layout_label(gui_layout_t *layout, int id, const char *fmt, ...)
{
	layout_elem_t *e = valid_elem(layout, id);
	if (e == NULL || fmt == NULL)
		return 0;
	va_list ap, ap2;
	va_start(ap, fmt);
	// The measuring pass uses up ap, so the writing pass needs its own copy.
	va_copy(ap2, ap);
	int len = vsnprintf(NULL, 0, fmt, ap);
	va_end(ap);
	if (len >= 0)
	{
		e->label_as = alloc_enough2((void **) &e->label, (size_t) len + 1, e->label_as, 1, 1.25);
		// If the buffer couldn't grow enough, the write is skipped rather than cut short.
		if (e->label && e->label_as > (size_t) len)
			vsnprintf(e->label, e->label_as, fmt, ap2);
	}
	va_end(ap2);
	repoint_knob_label(e);
	return 1;
}

void gui_set_control_colour(lrgb_t colour, gui_layout_t *layout, int id)
{
	layout_elem_t *e = valid_elem(layout, id);
	if (e)
		e->colour = colour;
}

// The type test is what makes the cast valid, as data holds a different struct for each kind of
// control.
textedit_t *get_textedit_fromlayout(gui_layout_t *layout, int id)
{
	layout_elem_t *e = valid_elem(layout, id);
	if (e == NULL || e->type != layout_type_textedit)
		return NULL;
	return (textedit_t *) e->data;
}

// Sets the text edit's text to s, through a new undo step or with the history cleared
static void set_textedit_text(textedit_t *te, int clear_undo, const char *s)
{
	if (clear_undo)
		textedit_clear_then_set_new_text(te, s);
	else
		textedit_set_new_text(te, s);
	te->return_flag = 0;
}

int print_to_layout_textedit(gui_layout_t *layout, int id, int clear_undo, const char *fmt, ...)
{
	textedit_t *te = get_textedit_fromlayout(layout, id);
	if (te == NULL || fmt == NULL)
		return 0;
	va_list ap;
	va_start(ap, fmt);
	// Formatted into a separate string before the text edit is touched, so the arguments may point
	// into its present text.
	char *s = vsprintf_alloc(fmt, ap);
	va_end(ap);
	set_textedit_text(te, clear_undo, s ? s : "");
	free(s);
	return 1;
}

int print_to_layout_textedit_append(gui_layout_t *layout, int id, int clear_undo, const char *fmt, ...)
{
	textedit_t *te = get_textedit_fromlayout(layout, id);
	if (te == NULL || fmt == NULL)
		return 0;
	char *s = NULL;
	size_t as = 0;
	// Old and new text are joined first and set in one go, so without clear_undo the append is a
	// single undo step.
	sprintf_realloc(&s, &as, 0, "%s", te->string ? te->string : "");
	va_list ap;
	va_start(ap, fmt);
	vsprintf_realloc(&s, &as, 1, fmt, ap);
	va_end(ap);
	set_textedit_text(te, clear_undo, s ? s : "");
	free(s);
	return 1;
}

// The string belongs to the text edit: the caller must not free it or hold it across a text
// change. It can be NULL for a valid text edit too.
char *get_textedit_string_fromlayout(gui_layout_t *layout, int id)
{
	textedit_t *te = get_textedit_fromlayout(layout, id);
	return te ? te->string : NULL;
}

void set_cur_textedit_fromlayout(gui_layout_t *layout, int id)
{
	textedit_t *te = get_textedit_fromlayout(layout, id);
	if (te)
		cur_textedit = te;
}

knob_t *get_knob_data_fromlayout(gui_layout_t *layout, int id)
{
	layout_elem_t *e = valid_elem(layout, id);
	if (e == NULL || e->type != layout_type_knob)
		return NULL;
	return (knob_t *) e->data;
}

void set_knob_circularity_fromlayout(int circular, gui_layout_t *layout, int id)
{
	knob_t *k = get_knob_data_fromlayout(layout, id);
	if (k)
		k->circular = circular;
}

static ctrl_selectmenu_state_t *selmenu_of(gui_layout_t *layout, int id)
{
	layout_elem_t *e = valid_elem(layout, id);
	if (e == NULL || e->type != layout_type_selmenu)
		return NULL;
	return (ctrl_selectmenu_state_t *) e->data;
}

void gui_layout_selmenu_set_open(int open, gui_layout_t *layout, int id)
{
	ctrl_selectmenu_state_t *s = selmenu_of(layout, id);
	if (s)
		s->open = open;
}

// A negative count becomes 0. sel_id isn't adjusted, so a caller whose menu shrinks must bring the
// index into range itself, as the toolbar does with a modulo.
void gui_layout_selmenu_set_count(int count, gui_layout_t *layout, int id)
{
	ctrl_selectmenu_state_t *s = selmenu_of(layout, id);
	if (s)
		s->count = count < 0 ? 0 : count;
}

void gui_layout_selmenu_set_entry_id(int entry, gui_layout_t *layout, int id)
{
	ctrl_selectmenu_state_t *s = selmenu_of(layout, id);
	if (s)
		s->sel_id = entry;
}

// -1 means that the element isn't a selection menu or has no data.
int get_selmenu_selid_fromlayout(gui_layout_t *layout, int id)
{
	ctrl_selectmenu_state_t *s = selmenu_of(layout, id);
	return s ? s->sel_id : -1;
}
