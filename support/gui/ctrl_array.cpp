/*
 * Draws runs of like controls by calling the single-control functions once per index with a
 * shifted box and a cycled colour. The values live in the caller's arrays, and the results are
 * merged into one return value. The variant with an "all" box settles the common value first and
 * writes it back before the run is drawn, so its click shows in the same frame.
 */
#include "support/gui/ctrl_array.h"
#include <cmath>
#include "support/gui/button.h"
#include "support/gui/knob.h"

// Colour of control i; white when the list is empty
static lrgb_t array_colour(lrgb_t *colour, int colour_count, int i)
{
	// This also keeps the modulo below from dividing by zero.
	if (colour == NULL || colour_count < 1)
		return lrgb_t{32768, 32768, 32768, 32768};
	return colour[i % colour_count];
}

static rect_t array_box(rect_t box, xy_t step, int i)
{
	xy_t d = mul_xy(step, set_xy(i));
	return rect(add_xy(box.p0, d), add_xy(box.p1, d));
}

int get_state_checkbox_array(int *state, int count)
{
	if (state == NULL || count < 1)
		return 0;
	for (int i = 1; i < count; i++)
		if (state[i] != state[0])
			return 2;
	return state[0];
}

int ctrl_array_checkbox(int *state, int count, const char **label, lrgb_t *colour, int colour_count, xy_t step, rect_t box)
{
	int ret = 0;
	for (int i = 0; i < count; i++)
		ret |= ctrl_checkbox(state ? &state[i] : NULL, label ? label[i] : NULL, array_colour(colour, colour_count, i), array_box(box, step, i));
	return ret;
}

int ctrl_array_checkbox_with_all(int *state, int count, const char *all_label, lrgb_t all_colour, const char **label,
	lrgb_t *colour, int colour_count, xy_t step, rect_t box)
{
	int all = get_state_checkbox_array(state, count);
	// The mixed value 2 toggles to 1, so a first click ticks everything and a second clears it.
	if (ctrl_checkbox(&all, all_label, all_colour, box) && count > 0 && state)
		for (int i = 0; i < count; i++)
			state[i] = all;
	return ctrl_array_checkbox(state, count, label, colour, colour_count, step, array_box(box, step, 1));
}

int ctrl_array_radio(int *sel, int count, const char **label, lrgb_t *colour, int colour_count, xy_t step, rect_t box)
{
	int ret = 0;
	// A radio is drawn before its click is known, so the newly chosen one appears filled from the
	// next frame.
	for (int i = 0; i < count; i++)
		if (ctrl_radio(sel && *sel == i, label ? label[i] : NULL, array_colour(colour, colour_count, i), array_box(box, step, i)))
		{
			if (sel)
				*sel = i;
			ret = 1;
		}
	return ret;
}

int ctrl_array_knob(double *value, knob_t *knob, int count, lrgb_t *colour, int colour_count, xy_t step, rect_t box)
{
	int ret = 0;
	for (int i = 0; i < count; i++)
		ret |= ctrl_knob(&value[i], &knob[i], array_colour(colour, colour_count, i), array_box(box, step, i));
	return ret;
}

int ctrl_checkbox_subknob(double *value, knob_t *knob, lrgb_t colour, double scale, double row, double index, rect_t box)
{
	box = sort_rect(box);
	double side = 0.125 * scale;	// 0;1;6
	double x0 = box.p0.x + 0.7083333333333334 * scale;	// 0;8;6
	// With scale 1, row 1 and index 2 the knob's top lies 0.375 + 1 + 0.1667 = 1.5417 below the
	// box's top edge.
	double top = box.p1.y - (0.1875 * index + row + 1. / 6.) * scale;	// 0;2;3 per index, 0;2
	return ctrl_knob(value, knob, colour, rect(xy(x0, top - side), xy(x0 + side, top)));
}
