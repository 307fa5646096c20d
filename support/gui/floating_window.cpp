/*
 * Runs one frame of a dialog window: placement, then input, then drawing. Placement and input work
 * by changing the layout's offset and scale, and the rectangles are recomputed from the window's
 * element after such changes, so that drawing uses the final place. The on flag, the pin and the
 * two drag records carry state between frames: a drag or a pin detaches the window from its parent
 * area. Defaults belong before the first draw, which sets init and so turns both init functions
 * into no-ops.
 */
#include "support/gui/floating_window.h"
#include "support/gui/button.h"
#include "support/gui/drawing_elements.h"
#include "support/graphics/drawing_dispatch.h"
#include "support/gui/invisible_button.h"
#include "support/gui/layout.h"
#include "support/gui/layout_controls.h"
#include "support/gui/layout_geometry.h"
#include "support/gui/mouse.h"
#include "support/gui/zoom.h"
#include "support/graphics/blending.h"
#include "support/graphics/drawpolygon.h"
#include "support/graphics/framebuffer.h"
#include <cmath>

static lrgb_t grey16(int v)
{
	return lrgb_t{(uint16) v, (uint16) v, (uint16) v, 32768};
}

void flwindow_init_defaults(flwindow_t *w)
{
	if (w->init)
		return;
	w->always_bg = 0;
	w->body_col = grey16(0);
	w->title_col = grey16(236);
	w->outline_col = grey16(262);
	w->close_hover_col = grey16(1966);
	w->close_down_col = grey16(3932);
	w->title_text_col = grey16(16384);
	w->close_glyph_col = grey16(16384);
	w->title_ratio = 0.5;
	w->shadow = 0.85;
	w->bg_intensity = 1.;
	w->parent_align = xy(0., 1.);
	// Far beyond the upper left on purpose: step 4 of the next draw pulls the title bar back into
	// view, so a double click on the pin box sends the window to the view's upper left corner.
	w->default_pinned_offset = xy(-1e9, 1e9);
	w->default_pinned_scale = 1.;
}

// In a zeroed record pinned_scale is still 0, so the first draw skips the pinned placement, takes
// its place from step 1 and saves it in step 9.
void flwindow_init_pinned(flwindow_t *w)
{
	if (w->init == 0)
		w->pinned = 1;
}

static rect_t sorted_rect(rect_t r)
{
	return rect(xy(fmin(r.p0.x, r.p1.x), fmin(r.p0.y, r.p1.y)), xy(fmax(r.p0.x, r.p1.x), fmax(r.p0.y, r.p1.y)));
}

static rect_t to_world(rect_t r, gui_layout_t *l)
{
	return rect(xy(r.p0.x * l->scale + l->offset.x, r.p0.y * l->scale + l->offset.y),
		xy(r.p1.x * l->scale + l->offset.x, r.p1.y * l->scale + l->offset.y));
}

void draw_dialog_window_fromlayout(flwindow_t *w, int *on, rect_t *parent_area, gui_layout_t *layout, int id)
{
	if (w == NULL || layout == NULL)
		return;
	if (ctrl_fromlayout_resizing(layout, id, 1))
		return;

	// A window the manager runs without a parent gets an all-zero area:
	// fitting into it would shrink the window to nothing
	if (parent_area && parent_area->p0.x == 0. && parent_area->p0.y == 0. && parent_area->p1.x == 0. && parent_area->p1.y == 0.)
		parent_area = NULL;

	// Both 0 and 2 count as attached, so a window in its first frame is fitted too; 1 leaves it
	// where the user put it.
	int attached_flag = on == NULL || *on != 1;
	const rect_t E = sorted_rect(gui_layout_elem_comp_area(layout, id));
	const double ew = E.p1.x - E.p0.x, eh = E.p1.y - E.p0.y;

	// 1. Attached placement (also the first place of a window that floats)
	if ((parent_area && attached_flag) || w->init == 0)
	{
		if (parent_area)
			fit_sublayout_into_area(layout, id, 1, *parent_area, w->parent_align);
		w->init = 1;
	}

	// 2. Pinned placement: the same place and size on screen at any zoom
	if (w->pinned && w->pinned_scale != 0.)
	{
		// pinned_scale is layout scale times zoom, so dividing by the present zoom keeps the
		// screen size: 0.5 saved at zoom 2 gives 1, which at zoom 4 becomes 0.25. The offset on
		// the next line needs this new scale.
		layout->scale = w->pinned_scale / zc.zoom;
		layout->offset = xy(layout->scale * w->pinned_offset.x + zc.offset_u.x, layout->scale * w->pinned_offset.y + zc.offset_u.y);
	}

	// 3. Title bar: a click on it counts as a click in the window, a drag moves the window
	const rect_t title_l = rect(xy(E.p0.x, E.p1.y - w->title_ratio), E.p1);
	rect_t title = to_world(title_l, layout);
	ctrl_button_invis(NULL, title);
	ctrl_drag_set_dim(&w->title_drag, get_rect_dim(title));
	if (w->title_drag.drag_on == 0)
		w->title_drag.pos = get_rect_centre(title);
	w->title_drag.freedom = xy(1., 1.);
	ctrl_draggable(&w->title_drag);
	layout->offset = xy(layout->offset.x + w->title_drag.move.x, layout->offset.y + w->title_drag.move.y);
	// Without this the fit in step 1 would put the window back into its parent on the next frame.
	if (w->title_drag.drag_on && parent_area && on)
		*on = 1;

	// 4. A pinned title bar stays on screen, at least 12 pixels high and never larger than the view
	if (w->pinned)
	{
		title = to_world(title_l, layout);
		rect_t kept = title;
		if (keep_box_inside_area(&kept, zc.corners))
			layout->offset = xy(layout->offset.x + kept.p0.x - title.p0.x, layout->offset.y + kept.p0.y - title.p0.y);
		xy_t td = get_rect_dim(title), vis = get_rect_dim(zc.corners);
		double th_px = td.y * zc.scrscale;
		// One factor enlarges and the other shrinks: a title bar 8 pixels high gets 1.5, one twice
		// as wide as the view gets 0.5.
		if (th_px > 0. && td.x > 0. && td.y > 0.)
			layout->scale *= fmax(12. / th_px, 1.) * fmin(1., fmin(vis.y / td.y, vis.x / td.x));
		if (parent_area && on)
			*on = 1;
	}

	title = to_world(title_l, layout);
	double th = w->title_ratio * layout->scale;	// title bar height, world units
	rect_t win = to_world(E, layout);

	// 5. Resize grip: scales the window uniformly about its upper left corner
	double s = th * 0.5;
	rect_t grip = rect(xy(win.p1.x - s, win.p0.y), xy(win.p1.x, win.p0.y + s));
	if (!w->fixed_size && ew > 0. && eh > 0.)
	{
		ctrl_drag_set_dim(&w->resize_drag, xy(s, s));
		if (w->resize_drag.drag_on == 0)
			w->resize_drag.pos = get_rect_centre(grip);
		w->resize_drag.freedom = xy(1., 1.);
		ctrl_draggable(&w->resize_drag);
		if (w->resize_drag.drag_on)
		{
			// The layout scale at which the title bar is 12 pixels high; it bounds the drag so
			// that the box keeps a positive width and height.
			double scale12 = 12. / (w->title_ratio * zc.scrscale);
			double x0 = win.p0.x, y1 = win.p1.y;
			double x = fmax(w->resize_drag.pos.x + 0.5 * s, x0 + ew * scale12);
			double y = fmin(w->resize_drag.pos.y - 0.5 * s, y1 - eh * scale12);
			double A = (x - x0) * (y1 - y);
			// Keeps the dragged box's area but gives it the element's proportions: a 4 by 2
			// element dragged to 8 by 1 has area 8, so nh is 2 and nw is 4.
			double nh = sqrt(A * eh / ew), nw = A / nh;
			double scale = layout->scale;
			layout->offset = fit_into_area(&scale, 0., rect(xy(x0, y1 - nh), xy(x0 + nw, y1)), E);
			layout->scale = scale;
			if (parent_area && on)
				*on = 1;
			title = to_world(title_l, layout);
			th = w->title_ratio * layout->scale;
			win = to_world(E, layout);
			s = th * 0.5;
			grip = rect(xy(win.p1.x - s, win.p0.y), xy(win.p1.x, win.p0.y + s));
		}
	}

	// 6. Close box, for a window that floats
	int has_close = on && (parent_area == NULL || *on != 0);
	rect_t close_box = rect(xy(title.p1.x - th, title.p0.y), title.p1);
	ctrl_button_state_t close_state = {};
	if (has_close && ctrl_button_invis(&close_state, close_box))
	{
		*on = 0;
		// With a parent area, a window left pinned would have its flag set back to 1 by step 4 on
		// the next frame.
		w->pinned = 0;
	}

	// 7. Shadow and background
	int is_on = on == NULL || *on != 0;
	if (is_on || w->always_bg)
	{
		double h = win.p1.y - win.p0.y;
		if (w->shadow != 0.)
		{
			rect_t sh = add_rect_xy(win, xy(h / 54., -h / 36.));
			draw_black_rect(to_screen_coord_rect(zc, sh), hypot(zc.scrscale * h / 24., drawing_thickness), w->shadow);
		}
		draw_black_rect(to_screen_coord_rect(zc, win), drawing_thickness, w->bg_intensity);
	}

	// 8. Fills and outline
	rect_t body = rect(win.p0, xy(win.p1.x, title.p0.y));
	// The fills add light, so the body stops at the title bar's lower edge; an overlap could show
	// brighter.
	draw_rect_full(to_screen_coord_rect(zc, body), drawing_thickness, w->body_col, blend_add, 1.);
	draw_rect_full(to_screen_coord_rect(zc, title), drawing_thickness, w->title_col, blend_add, 1.);
	draw_rect(to_screen_coord_rect(zc, win), drawing_thickness, w->outline_col, blend_add, 1.);
	if (has_close && close_state.hovered)
		draw_rect_full(to_screen_coord_rect(zc, close_box), drawing_thickness, close_state.held ? w->close_down_col : w->close_hover_col, blend_add, 1.);

	// 9. Pin box
	if (!w->no_pin)
	{
		// Saved on unpinned frames too, so ticking the box holds the window where it is. This has
		// to precede the checkbox, or it would overwrite the double-click defaults.
		w->pinned_scale = layout->scale * zc.zoom;
		if (layout->scale != 0.)
			w->pinned_offset = xy((layout->offset.x - zc.offset_u.x) / layout->scale, (layout->offset.y - zc.offset_u.y) / layout->scale);
		rect_t pin_box = rect(title.p0, xy(title.p0.x + th, title.p1.y));
		ctrl_button_state_t ps = ctrl_checkbox_pin(&w->pinned, w->title_text_col, pin_box);
		if (ps.double_clicked)
		{
			w->pinned = 1;
			w->pinned_offset = w->default_pinned_offset;
			w->pinned_scale = w->default_pinned_scale;
		}
	}

	// 10. Title
	int elem_ok = id >= 0 && (size_t) id < layout->elem_as;
	if (elem_ok && layout->elem[id].label)
	{
		xy_t c = get_rect_centre(title);
		// The label is centred, so taking off 3 th leaves 1.5 th free at each end, clear of the
		// pin and close boxes, which are th wide.
		double lw = fmax(title.p1.x - title.p0.x - 3. * th, 0.);
		rect_t tb = rect(xy(c.x - 0.5 * lw, title.p0.y + th / 6.), xy(c.x + 0.5 * lw, title.p0.y + th * 5. / 6.));
		draw_label(layout->elem[id].label, w->title_text_col, 1, tb);
	}

	// 11. Close glyph
	if (has_close)
		draw_label("\u2A09", w->close_glyph_col, 1, rect_size_mul(close_box, xy(0.5, 0.5)));

	// 12. Grip marks
	if (!w->fixed_size)
	{
		double x0 = grip.p0.x, y0 = grip.p0.y;
		xy_t u = view_mouse().u;
		int inside = u.x >= grip.p0.x && u.x <= grip.p1.x && u.y >= grip.p0.y && u.y <= grip.p1.y;
		double in = (inside || w->resize_drag.drag_on) ? 0.5 : 0.25;
		draw_line_thin(to_screen_coord_xy(xy(x0 + s / 6., y0 + s / 6.), zc), to_screen_coord_xy(xy(x0 + 5. * s / 6., y0 + 5. * s / 6.), zc), drawing_thickness, gui_col_def, blend_add, in);
		draw_line_thin(to_screen_coord_xy(xy(x0 + s / 2., y0 + s / 6.), zc), to_screen_coord_xy(xy(x0 + 5. * s / 6., y0 + s / 2.), zc), drawing_thickness, gui_col_def, blend_add, in);
	}

	// 13. The layout editor's mouse identity
	ctrl_fromlayout_resizing(layout, id, 2);
}
