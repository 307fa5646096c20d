// layout_toolbar.cpp: the layout editor's actions on the layout being edited.
#include "support/gui/layout_toolbar.h"
#include "support/gui/layout_geometry.h"
#include "support/memory/alloc.h"
#include "support/text/string.h"
#include "support/general/wrappers.h"
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

int layout_toolbar_has_selection(gui_layout_t *lp)
{
	return lp && check_elem_id_validity(lp, lp->sel_id, 0);
}

// A whole decimal integer, surrounding blanks allowed; 0 when the text is anything else
static int read_int(const char *text, long *v)
{
	if (text == NULL)
		return 0;
	char *end;
	errno = 0;
	*v = strtol(text, &end, 10);
	if (end == text || errno)
		return 0;
	while (*end == ' ' || *end == '\t' || *end == '\n')
		end++;
	return *end == '\0';
}

int layout_toolbar_typed_sel_id(gui_layout_t *lp, const char *text)
{
	if (lp == NULL || text == NULL)
		return 0;
	long v;
	if (text[strspn(text, " \t\n")] == '\0')
		v = -1;
	else if (read_int(text, &v) == 0)
	{
		wrfprintf(stderr, "\"%s\" is not an element ID\n", text);
		return 0;
	}
	if (v != -1 && (v < 0 || v > LAYOUT_MAX_ID || check_elem_id_validity(lp, (int) v, 0) == 0))
	{
		wrfprintf(stderr, "There is no element %ld in this layout\n", v);
		return 0;
	}
	if (lp->sel_id == (int) v)
		return 0;
	lp->sel_id = (int) v;
	return 1;
}

int layout_toolbar_typed_elem_id(const char *text, int *elem_id)
{
	long v;
	if (read_int(text, &v) == 0 || v < 0 || v > LAYOUT_MAX_ID)
	{
		wrfprintf(stderr, "\"%s\" is not an element ID from 0 to %d\n", text ? text : "", LAYOUT_MAX_ID);
		return 0;
	}
	*elem_id = (int) v;
	return 1;
}

void layout_toolbar_set_label(gui_layout_t *lp, const char *label)
{
	if (layout_toolbar_has_selection(lp) == 0)
		return;
	gui_set_control_label(label, lp, lp->sel_id);
	lp->elem[lp->sel_id].label_set = 1;
}

void layout_toolbar_set_anchor(gui_layout_t *lp, int i, int keep_screen_pos)
{
	if (layout_toolbar_has_selection(lp) == 0 || i < 0 || i > 8)
		return;
	layout_elem_t *e = &lp->elem[lp->sel_id];
	xy_t old = e->off, dim = get_elem_dim(lp, lp->sel_id);
	e->off = xy((i % 3) * 0.5, (i / 3) * 0.5);
	if (keep_screen_pos)
	{
		// a position bound to a shared value moves every user of it: move own positions only
		if (e->pos_vid >= 0)
			return;
		e->pos.x += (e->off.x - old.x) * dim.x;
		e->pos.y += (e->off.y - old.y) * dim.y;
	}
}

int layout_toolbar_anchor_radio(gui_layout_t *lp)
{
	if (layout_toolbar_has_selection(lp) == 0)
		return -1;
	xy_t off = lp->elem[lp->sel_id].off;
	double x = nearbyint(2. * off.x), y = nearbyint(2. * off.y);
	if (!(x >= 0. && x <= 2. && y >= 0. && y <= 2.))
		return -1;	// an anchor outside the box has no button
	return (int) x + 3 * (int) y + 101;
}

void layout_toolbar_delete_selected(gui_layout_t *lp)
{
	if (layout_toolbar_has_selection(lp) == 0)
		return;
	free_layout_elem(&lp->elem[lp->sel_id]);
	// the later steps of the same run (label, fields, anchor) must not reach the freed element
	lp->sel_id = -1;
}

void layout_toolbar_duplicate_selected(gui_layout_t *lp, int new_id)
{
	if (layout_toolbar_has_selection(lp) == 0)
		return;
	// An ID in use gets no copy: the selection must not move to the element
	// that holds it, where the next Delete or Label would act on it
	int taken = check_elem_id_validity(lp, new_id, 0);
	gui_layout_duplicate_elem(lp, lp->sel_id, new_id);
	if (taken == 0 && check_elem_id_validity(lp, new_id, 0))
		lp->sel_id = new_id;
}

double layout_toolbar_round_steps(double prec)
{
	if (std::isnan(prec))
		prec = LAYOUT_ROUND_PREC_DEFAULT;
	// a typed value may leave the knob's range; 0 parts would make no steps at all
	double n = fmin(fmax(nearbyint(prec), LAYOUT_ROUND_PREC_MIN), LAYOUT_ROUND_PREC_MAX);
	return 144. / n;
}

void layout_toolbar_round_selected(gui_layout_t *lp, double prec)
{
	if (layout_toolbar_has_selection(lp))
		gui_round_elem_posdim(lp, lp->sel_id, layout_toolbar_round_steps(prec));
}

void layout_toolbar_create(gui_layout_t *lp, int type, int *id)
{
	if (lp == NULL || id == NULL || type < layout_type_none || type >= layout_type_count)
		return;
	char type_line[32];
	snprintf(type_line, sizeof type_line, "type %s", layout_elem_type_name[type]);
	int knob = type == layout_type_knob;
	const char *lines[] = {type_line, "pos\t0\t0", knob ? "dim\t1" : "dim\t2\t1", "off\t0\t1", "knob 0 0 1 linear"};
	int new_id = *id;
	gui_layout_add_elem(lp, &new_id, lines, knob ? 5 : 4);
	if (check_elem_id_validity(lp, new_id, 0))
		lp->sel_id = new_id;
}

int layout_toolbar_apply_markup(gui_layout_t *lp, const char *text)
{
	if (lp == NULL || text == NULL || text[0] == '\0')
		return 0;
	char *copy = make_string_copy(text);
	int count = 0;
	char **lines = arrayise_text(copy, &count);
	gui_layout_t fresh{};
	fresh.sel_id = -1;
	int ok = gui_layout_parse_lines(&fresh, (const char **) lines, count);
	free_2d((void **) lines, 1);
	int elems = 0;
	for (size_t i = 0; i < fresh.elem_as; i++)
		elems += check_elem_id_validity(&fresh, (int) i, 0);
	if (ok && elems == 0)
		wrfprintf(stderr, "The markup defines no element\n");
	if (ok == 0 || elems == 0)
	{
		wrfprintf(stderr, "The markup was not applied: the layout stays as it was\n");
		free_gui_layout(&fresh);
		return 0;
	}

	// only now is the old layout let go
	for (size_t i = 0; i < lp->elem_as; i++)
		free_layout_elem(&lp->elem[i]);
	free(lp->elem);
	free(lp->value);
	lp->elem = fresh.elem;
	lp->elem_as = fresh.elem_as;
	lp->value = fresh.value;
	lp->value_as = fresh.value_as;
	if (check_elem_id_validity(lp, lp->sel_id, 0) == 0)
		lp->sel_id = -1;
	if (lp->cur_elem_id < 0 || (size_t) lp->cur_elem_id >= lp->elem_as)
		lp->cur_elem_id = 0;
	return 1;
}
