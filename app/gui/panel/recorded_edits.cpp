// recorded_edits.cpp: the window's edits of the document, done and recorded.
#include "app/gui/panel/recorded_edits.h"
#include "app/graphics/gamma_jobs.h"
#include "app/graphics/image_state.h"
#include "app/graphics/layer_operations.h"
#include "app/graphics/tools.h"
#include "app/io/command_flags.h"
#include "app/io/history.h"
#include "app/io/units.h"
#include "app/sound/sound_state.h"
#include <cmath>
#include <cstdio>
#include <cstdlib>

//==== The Operations and Layers menus ====

// The line goes in with the sound state, which marks the document as no
// longer as saved (print_cmd_and_run), so that closing it asks to save
void record_layer_operation(sound_state_t *s, int op)
{
	if (s == NULL || !layer_operation(s, op) || op == OP_NORMALISATION)
		return;
	print_cmd_and_run(HISTORY_TIME_LINE, 0, s, NULL, "Operation %s\n", layer_operation_name[op]);
}

void move_layer(sound_state_t *s, int direction)
{
	if (s && layer_move(s->img, direction))
		print_cmd_and_run(HISTORY_TIME_LINE, 0, s, NULL, "Move layer %s\n", direction == 1 ? "up" : "down");
}

//==== The layer knobs ====

void layer_drag_release(layer_drag_t *d, float *knob)
{
	int kind = d->kind;
	sound_state_t *s = d->s;
	float applied;
	int done = layer_drag_end(d, knob, &applied);
	// the Gamma knob shows the layer's gamma to the bit: a knob left a rounding
	// away from it would stand for a change still to record, frame after frame
	const layer_t *l = kind == LAYER_DRAG_GAMMA && s && s->img ? current_layer(s->img) : NULL;
	if (l)
		*knob = l->gamma;
	if (!done)
		return;
	if (kind == LAYER_DRAG_GAMMA)
		print_cmd_and_run(HISTORY_TIME_LINE, 0, s, NULL, "Gamma %g\n", applied);
	else
		print_cmd_and_run(HISTORY_TIME_LINE, 0, s, NULL, "Multiply layer by %g\n", applied);
}

//==== The Move Tool ====

// The text of a move of px pixels in unit u that a reader, converting it back to
// pixels and truncating, takes for px again. "%+g" when that is enough; else the
// nearest float beyond it that reads right, with every digit. 0 when the unit
// can't express the move.
// w reads back as px: the text of fewest digits that reads back as px too,
// w rounded or rounded away from zero at 6 to 9 digits ("+12.00803", not
// "+12.0080242" for the w found)
static void shortest_move_text(sound_state_t *s, int px, int u, int horizontal, float w, char *text, size_t size)
{
	for (int digits = 6; digits <= 9; digits++)
	{
		double scale = pow(10., digits - 1 - floor(log10(fabs((double) w))));
		double away = (w < 0.f ? -1. : 1.) * ceil(fabs((double) w) * scale) / scale;
		for (double c : { (double) w, away })
		{
			snprintf(text, size, "%+.*g", digits, c);
			float back = convert_unit(NULL, u, UNIT_PX, s, horizontal, 0, strtof(text, NULL));
			if (fabsf(back) <= 1e9f && (int) back == px)
				return;
		}
	}
	snprintf(text, size, "%+.9g", w);
}

static int move_text(sound_state_t *s, int px, int u, int horizontal, char *text, size_t size)
{
	float v = convert_unit(NULL, UNIT_PX, u, s, horizontal, 0, (float) px);
	if (!std::isfinite(v))
		return 0;
	snprintf(text, size, "%+g", v);
	float w = strtof(text, NULL);
	for (int i = 0; i < 4096; i++)
	{
		float back = convert_unit(NULL, u, UNIT_PX, s, horizontal, 0, w);
		if (!(fabsf(back) <= 1e9f))
			return 0;
		if ((int) back == px)
		{
			if (i)
				shortest_move_text(s, px, u, horizontal, w, text, size);
			return 1;
		}
		// conversion lost a little: step away from zero, past the truncation
		w = nextafterf(w, (fabsf(back) < fabsf((float) px)) == (w >= 0.f) ? INFINITY : -INFINITY);
	}
	return 0;
}

void print_move_tool_cmd(sound_state_t *s, int dx, int dy)
{
	if (s == NULL || s->img == NULL || current_pixel_layer(s->img) == NULL)
		return;
	int ux = cmd_flags.time_unit, uy = cmd_flags.freq_dim_unit;
	if (ux != UNIT_PERCENT && ux != UNIT_SEC)
		ux = UNIT_PX;
	if (uy != UNIT_PERCENT && uy != UNIT_ST)
		uy = UNIT_PX;
	// a replay has to find the same pixels: an axis that can't give them back
	// (no time resolution, semitones on a linear scale) records pixels
	char tx[64], ty[64];
	if (!move_text(s, dx, ux, 1, tx, sizeof tx))
	{
		ux = UNIT_PX;
		snprintf(tx, sizeof tx, "%+d", dx);
	}
	if (!move_text(s, -dy, uy, 0, ty, sizeof ty))
	{
		uy = UNIT_PX;
		snprintf(ty, sizeof ty, "%+d", -dy);
	}
	// the line end of an edit's last line, as every edit the window records
	// has it (recorded_edits.h)
	print_cmd_and_run(HISTORY_TIME_LINE, 0, s, NULL, "Move layer %s %s x %s %s\n", tx, unit_name[ux], ty, unit_name[uy]);
}
