// dialog_geometry.cpp: see dialog_geometry.h
#include "app/gui/dialogs/dialog_geometry.h"
#include "support/graphics/framebuffer.h"
#include "support/graphics/view.h"
#include "support/gui/layout.h"
#include "support/gui/layout_geometry.h"
#include "support/memory/buffer.h"
#include <cmath>
#include <cstdlib>
#include <cstring>

// The text last printed for each layout seen. Few dialogs are open at once;
// past the table's size the oldest slot is taken again, which only prints a
// window's lines once more
enum { GEOMETRY_SLOTS = 16 };
struct geometry_slot_t {
	const gui_layout_t *layout;
	char *text;	// owned
};
static geometry_slot_t geometry_slots[GEOMETRY_SLOTS];
static int geometry_next_slot;

static geometry_slot_t *geometry_slot_of(const gui_layout_t *layout)
{
	for (auto &s : geometry_slots)
		if (s.layout == layout)
			return &s;
	geometry_slot_t *s = &geometry_slots[geometry_next_slot];
	geometry_next_slot = (geometry_next_slot + 1) % GEOMETRY_SLOTS;
	free(s->text);
	s->layout = layout;
	s->text = NULL;
	return s;
}

static const char *label_of(const layout_elem_t *e)
{
	return e->label ? e->label : "";
}

// The element lines of the layout as they would be printed now
static void geometry_text(buffer_t *b, gui_layout_t *layout)
{
	const char *title = layout->elem_as > 0 && layout->elem[0].type ? label_of(&layout->elem[0]) : "";
	for (size_t id = 1; id < layout->elem_as; id++)
	{
		const layout_elem_t *e = &layout->elem[id];
		if (e->type <= layout_type_null || e->type >= layout_type_count)
			continue;
		// world boxes have y upwards, window pixels downwards: the corners are sorted after the mapping
		rect_t r = to_screen_coord_rect(zc, gui_layout_elem_comp_area_os(layout, (int) id, xy(0., 0.)));
		double x0 = fmin(r.p0.x, r.p1.x), x1 = fmax(r.p0.x, r.p1.x);
		double y0 = fmin(r.p0.y, r.p1.y), y1 = fmax(r.p0.y, r.p1.y);
		if (!std::isfinite(x0) || !std::isfinite(x1) || !std::isfinite(y0) || !std::isfinite(y1))
			continue;
		bufprintf(b, "Dialog \"%s\" element %zu %s \"%s\" box %d %d %d %d\n", title, id, layout_elem_type_name[e->type],
			label_of(e), (int) nearbyint(x0), (int) nearbyint(y0), (int) nearbyint(x1 - x0), (int) nearbyint(y1 - y0));
	}
}

int dialog_print_geometry(FILE *out, gui_layout_t *layout)
{
	if (layout == NULL || layout->elem == NULL)
		return 0;
	buffer_t b = {};
	geometry_text(&b, layout);
	geometry_slot_t *s = geometry_slot_of(layout);
	const char *text = b.buf ? b.buf : "";
	if (s->text && strcmp(s->text, text) == 0)
	{
		free_buf(&b);
		return 0;
	}
	free(s->text);
	s->text = b.buf ? b.buf : (char *) calloc(1, 1);	// the slot keeps the text
	if (out)
	{
		fputs(text, out);
		fflush(out);
	}
	return 1;
}

void dialog_geometry_frame(gui_layout_t *layout)
{
	static const char *print = getenv("MIRAVOLANTEX_PRINT_DIALOG_GEOMETRY");
	if (print && print[0])
		dialog_print_geometry(stdout, layout);
}

void dialog_geometry_reset()
{
	for (auto &s : geometry_slots)
	{
		free(s.text);
		s = {};
	}
	geometry_next_slot = 0;
}
