// knob_mappings.cpp: angle to value and back for the nine panel knobs, their
// value texts and sprite frames. See knob_mappings.h.
#include "app/gui/panel/knob_mappings.h"
#include "app/gui/control_panel.h"
#include "app/gui/menus/menu_refresh.h"
#include "app/gui/menus/menu_table.h"
#include "app/gui/menus/menu_bar.h"
#include "app/graphics/image_state.h"
#include "app/spectral/analysis_defaults.h"
#include "app/sound/sound_state.h"
#include <cmath>
#include <cstdio>

// The angles are single-precision: the mappings use the float pi widened to double
static const double KNOB_PI = (double) 3.1415927f;
static const double KNOB_FULL_ANGLE = 1.5 * KNOB_PI;

// x^n by squaring, as the frequency curve is an integer power
static double int_pow(double x, int n)
{
	double r = 1.;
	for (; n > 0; n >>= 1, x *= x)
		if (n & 1)
			r *= x;
	return r;
}

// Hz: a steep power curve from 0 at angle 0 to max(MAX_FREQ, 26 kHz) at 1.5 pi
static double frequency_of_ratio(double r)
{
	const double a = 0.922924;
	double top = fmax((double) MAX_FREQ, 26000.);
	return top * 1.0003286522989525 * (int_pow(a + (1. - a) * r, 100) - 0.0003285443221058803) + 0.02;
}

// Pixels per second, limited with a sound state so that the image never stands
// for more than 2e9 samples
static double time_resolution_of_ratio(sound_state_t *s, double r)
{
	double v = exp2(35.04 * r - 2.2 + (0.72 * r - 1.32) * (6. * r) * (6. * r)) * 0.9923703655344638 - 0.20597714517860197;
	if (s && s->img && s->img->w > 0 && v > 0.)
	{
		double w = s->img->w;
		if (w * SOUND_SAMPLERATE / v > 2e9)
			v = SOUND_SAMPLERATE * 5e-10 * w;
	}
	return v;
}

// 16 at angle 0, 1 in the middle, 1/16 at the end, flattened near both ends
static double gamma_of_ratio(double r)
{
	double c = 6. * r;
	double c1 = c < 1. ? c - (c - 1.) * (c - 1.) : c;
	double c2 = c1 > 5. ? (c1 - 5.) * (c1 - 5.) + c1 : c1;
	return 1. / exp2(c2 - 3.);
}

double angle_to_value(int knob, sound_state_t *s, double angle)
{
	double r = angle / KNOB_FULL_ANGLE;
	switch (knob)
	{
		case CTRL_VOLUME:		return 60. * r - 30.;
		case CTRL_MIN_FREQ:
		case CTRL_MAX_FREQ:		return frequency_of_ratio(r);
		case CTRL_TIME_RES:		return time_resolution_of_ratio(s, r);
		case CTRL_GAMMA:		return gamma_of_ratio(r);
		case CTRL_LAYER_INTENSITY:	return 120. * r - 60.;
		case CTRL_FREQ_SCALE:		return r + 1.;
		case CTRL_SPRAY_WIDTH:		return 180. * r * r;
		case CTRL_TOOL_INTENSITY:	return r * r < 0.9999999 ? r * r : 1.;
	}
	return 0.;
}

float value_to_angle(int knob, float value)
{
	double lo = angle_to_value(knob, NULL, 0.), hi = angle_to_value(knob, NULL, KNOB_FULL_ANGLE);
	// the Gamma knob falls: bisect on reciprocals, which rise
	int recip = lo > hi;
	double t = value;
	if (recip)
	{
		lo = 1. / lo;
		hi = 1. / hi;
		t = 1. / t;
	}
	if (lo >= t)
		return 0.f;
	if (!(t < hi))	// NaN too
		return (float) KNOB_FULL_ANGLE;

	// stops when the probe hits the target or stops moving (the interval has
	// shrunk below the mapping's resolution). There is no probe before the
	// first: starting p at 0 would stop the Volume and Layer intensity knobs,
	// whose middle is 0 dB, at the middle whatever the target.
	double a = 0., b = KNOB_FULL_ANGLE, m = a, p = NAN;
	for (;;)
	{
		m = a + (b - a) / 2.;
		double u = angle_to_value(knob, NULL, m);
		if (recip)
			u = 1. / u;
		if (u == t)
			break;
		if (u < t)
			a = m;
		if (u > t)
			b = m;
		if (u == p)
			break;
		p = u;
	}
	return (float) m;
}

// Decibels with an explicit "+" and a plain 0.0 near zero
static void print_db(char *out, size_t size, double v)
{
	if (v > -0.001 && v < 0.001)
		snprintf(out, size, "0.0");
	else
		snprintf(out, size, "%s%.1f", v > 0. ? "+" : "", v);
}

void knob_value_print(int knob, panel_control_t control)
{
	if (knob < CTRL_VOLUME || knob > CTRL_TOOL_INTENSITY || control.texts == NULL || control.text_count <= KNOB_VALUE_SLOT)
		return;
	char *out = control.texts[KNOB_VALUE_SLOT].text;
	if (out == NULL)
		return;
	const size_t size = TEXT_SLOT_BYTES;
	double v = control.value;
	switch (knob)
	{
		case CTRL_VOLUME:
		case CTRL_LAYER_INTENSITY:
			print_db(out, size, v);
			break;
		case CTRL_MIN_FREQ:
		case CTRL_MAX_FREQ:
			snprintf(out, size, v < 100. ? "%.1f" : "%.0f", v);
			break;
		case CTRL_TIME_RES:
			snprintf(out, size, v < 10. ? "%.2f" : v < 100. ? "%.1f" : "%.0f", v);
			break;
		case CTRL_GAMMA:
			if (v < 1.)
				snprintf(out, size, "1 : %.1f", 1. / v);
			else if (v == 1.)
				snprintf(out, size, "1 : 1");
			else
				snprintf(out, size, "%.1f : 1", v);
			break;
		case CTRL_FREQ_SCALE:
			if (v == 1.)
				snprintf(out, size, "LINEAR");
			else if (v == 2.)
				snprintf(out, size, "LOG");
			else
				snprintf(out, size, "%.2f", v);
			break;
		case CTRL_SPRAY_WIDTH:
			snprintf(out, size, v < 10. ? "%.1f" : "%.0f", v);
			break;
		case CTRL_TOOL_INTENSITY:
			snprintf(out, size, "%.1f%%", 100. * v);
			break;
	}
}

int knob_frame(float angle, int frame_count)
{
	// in single precision, then limited before the conversion so that an angle
	// out of range (or NaN) can't give a frame past the sprite
	float f = angle * 0.6666667f * (float) frame_count / 3.1415927f;
	if (!(f >= 0.f))
		return 0;
	if (f >= (float) frame_count - 1.f)
		return frame_count > 0 ? frame_count - 1 : 0;
	return (int) f;
}

void refresh_knobs(panel_control_t *ctrl, int *changed)
{
	if (ctrl)
		for (int i = CTRL_MIN_FREQ; i <= CTRL_TOOL_INTENSITY; i++)
		{
			panel_control_t *k = &ctrl[i];
			k->angle = value_to_angle(i, k->value);
			knob_value_print(i, *k);
			k->frame = knob_frame(k->angle, k->frame_count);
		}
	if (changed)
		*changed = 1;
}

void knobs_from_document(sound_state_t *s, int *redraw)
{
	if (s == NULL || s->img == NULL)
		return;
	if (ctrl)
	{
		ctrl[CTRL_MIN_FREQ].value = s->fmin;
		ctrl[CTRL_MAX_FREQ].value = s->fmax;
		ctrl[CTRL_TIME_RES].value = s->pps;
		ctrl[CTRL_FREQ_SCALE].value = s->logbase;
		const layer_t *l = current_layer(s->img);
		if (l)
			ctrl[CTRL_GAMMA].value = l->gamma;
		refresh_knobs(ctrl, redraw);
	}
	if (menu_bar.menu)
	{
		refresh_layers_menu(menu_bar.menu, menu_bar.menu_count, s->img);
		refresh_blend_menu_checks(menu_bar.menu, menu_bar.menu_count, s->img);
	}
	if (redraw)
		*redraw = 1;
}
