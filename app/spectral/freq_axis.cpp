// freq_axis.cpp: row position <-> frequency on linear and logarithmic scales.
// B^(xL) - 1 is evaluated as expm1(x L ln B) in double: in single precision it
// cancels for bases near 1 (1.0001^L - 1 keeps only a few bits) and band edges
// computed from it collapse onto each other.
#include "app/spectral/freq_axis.h"
#include <cmath>

__thread float LOGBASE = 2.f;

freq_axis_t make_freq_axis(double base, double fmin, double fmax)
{
	freq_axis_t a = {};

	a.fmin = fmin;
	a.fmax = fmax;
	a.span = fmax - fmin;
	a.k = log(fmax / fmin) * log(base) / M_LN2;	// L ln B, L = log2(fmax/fmin)
	// a NaN or infinite k (fmin or base <= 0, which the engine refuses) falls back to linear
	a.linear = base == 1. || !(fabs(a.k) >= 1e-12) || !std::isfinite(a.k);
	if (a.linear)
		a.k = 0.;
	a.ek = expm1(a.k);
	return a;
}

double freq_axis_pos(const freq_axis_t *a, double x)
{
	if (a->linear)
		return a->fmin + x * a->span;
	return a->fmin + a->span * (expm1(x * a->k) / a->ek);
}

double freq_axis_pos_inv(const freq_axis_t *a, double f)
{
	if (a->span == 0.)
		return 0.;
	double r = (f - a->fmin) / a->span;
	if (a->linear)
		return r;
	return log1p(r * a->ek) / a->k;
}

float log_bf(float x)
{
	if (LOGBASE == 1.f)
		return x;
	return logf(x) / logf(LOGBASE);
}

float log_pos(float x, float fmin, float fmax)
{
	freq_axis_t a = make_freq_axis(LOGBASE, fmin, fmax);
	return freq_axis_pos(&a, x);
}

float log_pos_inv(float f, float fmin, float fmax)
{
	freq_axis_t a = make_freq_axis(LOGBASE, fmin, fmax);
	return freq_axis_pos_inv(&a, f);
}

//==== With the base given, in float: the command language and the layer operations ====

float log_pos_b(float x, float fmin, float fmax, float base)
{
	if (base == 1.f || std::isnan(base))
		return fmin + x * (fmax - fmin);
	float L = (logf(fmax) - logf(fmin)) * 1.442695f;
	return fmin + (fmax - fmin) * (powf(base, x * L) - 1.f) / (powf(base, L) - 1.f);
}

float log_pos_inv_b(float f, float fmin, float fmax, float base)
{
	if (base == 1.f || std::isnan(base) || base < 1.f)
		return (f - fmin) / (fmax - fmin);
	float L = (logf(fmax) - logf(fmin)) * 1.442695f;
	float d = powf(base, L);
	return (logf((d * fmin - fmin) * (f - fmin) / (fmax - fmin) + fmin) - logf(fmin)) / (logf(d * fmin) - logf(fmin));
}

float note_to_freq(float note)
{
	return (float) (440. * pow(2., (double) note / 12. - 4.75));
}

float freq_to_note(float hz)
{
	return (float) (log((double) hz / 440.) * 17.312340490667562 + 57.);
}
