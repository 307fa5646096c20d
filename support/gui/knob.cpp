#include "support/gui/knob.h"
#include "app/util.h"
#include <cmath>
#include <cstdlib>
#include <cstring>

const char *knob_func_name[] = {"linear", "log", "recip", "dboff", "logoff", "tan"};
knob_func_t knob_func_array[] = {knobf_linear, knobf_log, knobf_recip, knobf_dboff, knobf_logoff, knobf_tan};
const int knob_func_count = 6;

knob_t make_knob(const char *main_label, double default_value, knob_func_t knob_func, double min, double max, const char *fmt_str)
{
	knob_t k = {};
	k.main_label = (char *) main_label;
	k.default_value = default_value;
	k.knob_func = knob_func;
	k.min = min;
	k.max = max;
	k.fmt_str = (char *) fmt_str;
	k.edit.max_scale = 1e30;
	return k;
}

void free_knob(knob_t *knob)
{
	if (knob == NULL)
		return;
	textedit_free(&knob->edit);
	memset(knob, 0, sizeof(*knob));
}

knob_func_t knob_func_name_to_ptr(const char *name)
{
	if (name == NULL || name[0] == '\0')
		return NULL;
	for (int i = 0; i < knob_func_count; i++)
		if (strcmp(name, knob_func_name[i]) == 0)
			return knob_func_array[i];
	return NULL;
}

const char *knob_func_ptr_to_name(knob_func_t f)
{
	for (int i = 0; i < knob_func_count; i++)
		if (f == knob_func_array[i])
			return knob_func_name[i];
	return NULL;
}

int handle_knobf_edge_cases(knob_func_t f, double *v, int to_pos, double min, double max)
{
	if (to_pos) {
		if (*v == min) {
			if (f == knobf_dboff)	// min is not the bottom of a dboff dial
				return 0;
			*v = 0.;
			return 1;
		}
		if (*v == max) {
			*v = 1.;
			return 1;
		}
	} else {
		if (*v == 0.) {
			if (f == knobf_dboff)
				return 0;
			*v = min;
			return 1;
		}
		if (*v == 1.) {
			*v = max;
			return 1;
		}
	}
	return 0;
}

static double clampd(double v, double lo, double hi) { return v < lo ? lo : v > hi ? hi : v; }

double knobf_linear(double v, double min, double max, double *, int to_pos)
{
	if (handle_knobf_edge_cases(knobf_linear, &v, to_pos, min, max))
		return v;
	if (to_pos)
		return (v - min) / (max - min);
	return min + (max - min) * v;
}

double knobf_log(double v, double min, double max, double *, int to_pos)
{
	if (handle_knobf_edge_cases(knobf_log, &v, to_pos, min, max))
		return v;
	double lmin = log(min), lmax = log(max);
	if (to_pos) {
		double lv = log(v);
		if (lv == lmin) return 0.;
		if (lv == lmax) return 1.;
		return (lv - lmin) / (lmax - lmin);
	}
	return exp(lmin + (lmax - lmin) * v);
}

double knobf_recip(double v, double min, double max, double *, int to_pos)
{
	if (handle_knobf_edge_cases(knobf_recip, &v, to_pos, min, max))
		return v;
	double rmin = 1. / min, rmax = 1. / max;
	if (to_pos) {
		double rv = 1. / v;
		if (rv == rmin) return 0.;
		if (rv == rmax) return 1.;
		return (rv - rmin) / (rmax - rmin);
	}
	return 1. / (rmin + (rmax - rmin) * v);
}

// 10^(x/20) as a power of 2, so that whole-dB steps round the same everywhere
static double db_amp(double x) { return exp2(x * 0.16609640474436813); }

double knobf_dboff(double v, double min, double max, double *, int to_pos)
{
	// The dial is even in dB of (amplitude + the amplitude of min), so it reaches
	// down to silence at position 0 while far above min it reads as plain dB
	double amin = db_amp(min);
	double L = 20. * log10(db_amp(max) + amin);
	if (to_pos) {
		if (v == max)
			return 1.;
		double d = 20. * log10(db_amp(v) + amin);
		if (d == min) return 0.;
		if (d == L) return 1.;
		return (d - min) / (L - min);
	}
	if (v == 1.)
		return max;
	double m = v == 0. ? min : min + (L - min) * v;
	return 20. * log10(db_amp(m) - amin);
}

double knobf_logoff(double v, double min, double max, double *arg, int to_pos)
{
	if (handle_knobf_edge_cases(knobf_logoff, &v, to_pos, min, max))
		return v;
	double o = arg ? arg[0] : 0.;
	double lmin = log(min + o), lmax = log(max + o);
	if (to_pos)
		return (log(v + o) - lmin) / (lmax - lmin);
	return clampd(exp(lmin + (lmax - lmin) * v) - o, min, max);
}

double knobf_tan(double v, double min, double max, double *arg, int to_pos)
{
	if (handle_knobf_edge_cases(knobf_tan, &v, to_pos, min, max))
		return v;
	double c = arg && arg[0] != 0. ? arg[0] : 1.;
	double amin = atan(min / c), amax = atan(max / c);
	if (to_pos)
		return (atan(v / c) - amin) / (amax - amin);
	return clampd(c * tan(amin + (amax - amin) * v), min, max);
}
