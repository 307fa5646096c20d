/*
 * Supports compiled programs by releasing them, reading numbers independently of the process
 * locale and supplying the functions that expressions call by name. The table at the end pairs a
 * name with an untyped function pointer and a signature string, so that string is the only record
 * there of how the function is called.
 */
#include "support/interpreter/interpreter.h"
#include <cstdlib>
#include <clocale>
#include <locale.h>
#include <cstring>
#include <cmath>
#include "support/general/wrappers.h"
#include "support/math/functions.h"
#include "support/math/dsp.h"

void free_ksip(ksip_t *k)
{
	if (k == NULL)
		return;
	if (k->rf.free) {
		if (k->vr)
			for (int i = 0; i < k->vr_count; i++)
				k->rf.free(&k->vr[(size_t) i * k->rf.size]);
		if (k->ret_r)
			for (int i = 0; i < k->ret_count; i++)
				k->rf.free(&k->ret_r[(size_t) i * k->rf.size]);
	}
	free(k->op);
	free(k->vd);
	free(k->vi);
	free(k->vr);
	free(k->ptr);
	free(k->ret_d);
	free(k->ret_r);
	// Clearing the struct makes a second call harmless, as the pointers are then null. stop_flag
	// is not freed because it points to a variable of the caller.
	memset(k, 0, sizeof(*k));
}

// A typed "1.5" must read as 1.5 under a locale whose decimal mark is a comma,
// so numbers are read with a C locale made once (thread-safe static initialisation).
double ksip_strtod(const char *s, char **end)
{
	static locale_t c_locale = newlocale(LC_ALL_MASK, "C", (locale_t) 0);
	if (c_locale == (locale_t) 0)
		return strtod(s, end);
	return strtod_l(s, end, c_locale);
}

// Built-in functions

double ksip_builtin_min(double a, double b)
{
	// A comparison with NaN is false, so b is returned: min(NaN, 1) is 1 but min(1, NaN) is NaN.
	return a < b ? a : b;
}

double ksip_builtin_max(double a, double b)
{
	return a > b ? a : b;
}

double ksip_builtin_clamp(double x)
{
	// NaN fails this test and becomes 0.
	double y = x > 0. ? x : 0.;
	return y < 1. ? y : 1.;
}

double ksip_builtin_sign(double x)
{
	return x > 0. ? 1. : x < 0. ? -1. : 0.;
}

double ksip_builtin_rand01(uint32 n)
{
	// Each step is reversible in 32 bits, so different n give different results. Dividing by 2^32
	// - 1 makes both 0 and 1 reachable.
	n += 0x3243F6A8u;
	n ^= n >> 16;
	n *= 0x21F0AAADu;
	n ^= n >> 15;
	n *= 0x735A2D97u;
	n ^= n >> 15;
	return (double) n * (1. / 4294967295.);
}

// The table's "fdi" rows receive the 64-bit integer; rand01 uses its low 32 bits.
static double builtin_rand01_i64(int64 n)
{
	return ksip_builtin_rand01((uint32) (uint64) n);
}

// CIE lightness L* / 100 of a linear luminance, and back
static double lab_f(double y)
{
	// Both pieces give about 0.2069 at the threshold, so the curve has no jump.
	return y > 0.008856451679035631 ? cbrt(y) : 7.787037037037037 * y + 0.13793103448275862;
}

static double builtin_linear_to_lab(double y)
{
	return 1.16 * lab_f(y) - 0.16;
}

static double builtin_lab_to_linear(double L)
{
	// p undoes the 1.16 and 0.16 of the forward curve; its threshold corresponds to L = 0.08.
	double p = 0.8620689655172414 * L + 0.13793103448275865;
	return p > 0.20689655172413793 ? p * p * p : L * 0.1107056459879454 + 3.564330756822738e-18;
}

static double builtin_lab_invert(double y)
{
	return builtin_lab_to_linear(1. - builtin_linear_to_lab(y));
}

// The sRGB curves, so that evaluating a number needs nothing of the graphics code
static double builtin_lsrgb(double l)
{
	return l > 0.0031308 ? 1.055 * pow(l, 0.4166666666666667) - 0.055 : 12.92 * l;
}

static double builtin_slrgb(double s)
{
	// Inverse of builtin_lsrgb: the thresholds agree, as 12.92 * 0.0031308 is about 0.04045.
	return s > 0.04045 ? pow(0.9478672985781991 * s + 0.05213270142180095, 2.4) : 0.07739938080495357 * s;
}

// The inner cast picks the double overload of names such as cos; casting straight to void * would
// be ambiguous.
#define F1(f) ((void *) (double (*)(double)) (f))
#define F2(f) ((void *) (double (*)(double, double)) (f))
#define F3(f) ((void *) (double (*)(double, double, double)) (f))

// A signature is f, the result's type and one letter for each argument, and must agree with the
// function. Fewer rows than ksip_builtin_count would leave null names at the end.
const ksip_input_t ksip_builtin_table[ksip_builtin_count] = {
	{"abs", F1(fast_abs), "fdd"},
	{"acos", F1(acos), "fdd"},
	{"asin", F1(asin), "fdd"},
	{"atan", F1(atan), "fdd"},
	{"atan2", F2(atan2), "fddd"},
	{"ceil", F1(ceil), "fdd"},
	{"cos", F1(cos), "fdd"},
	{"cosh", F1(cosh), "fdd"},
	{"exp", F1(exp), "fdd"},
	{"floor", F1(floor), "fdd"},
	{"log", F1(log), "fdd"},
	{"log10", F1(log10), "fdd"},
	{"log2", F1(log2), "fdd"},
	{"pow", F2(pow), "fddd"},
	{"copysign", F2(copysign), "fddd"},
	{"sin", F1(sin), "fdd"},
	{"sinh", F1(sinh), "fdd"},
	{"tan", F1(tan), "fdd"},
	{"tanh", F1(tanh), "fdd"},
	{"gaussian", F1(gaussian), "fdd"},
	{"erf", F1(erf), "fdd"},
	{"erfr", F1(erfr), "fdd"},
	{"erfinv", F1(erfinv), "fdd"},
	{"integral_erfr", F1(integral_of_erfr), "fdd"},
	{"short_erf", F2(short_erf), "fddd"},
	{"sinc", F2(sinc), "fddd"},
	{"lab_to_linear", F1(builtin_lab_to_linear), "fdd"},
	{"linear_to_lab", F1(builtin_linear_to_lab), "fdd"},
	{"lab_invert", F1(builtin_lab_invert), "fdd"},
	{"lsrgb", F1(builtin_lsrgb), "fdd"},
	{"slrgb", F1(builtin_slrgb), "fdd"},
	{"db_to_vol", F1(db_to_vol), "fdd"},
	{"vol_to_db", F1(vol_to_db), "fdd"},
	{"nearbyint", F1(nearbyint), "fdd"},
	{"min", F2(ksip_builtin_min), "fddd"},
	{"max", F2(ksip_builtin_max), "fddd"},
	{"clamp", F1(ksip_builtin_clamp), "fdd"},
	{"rangelimit", F3(rangelimit), "fdddd"},
	{"rangewrap", F3(rangewrap), "fdddd"},
	{"mix", F3(mix), "fdddd"},
	{"sign", F1(ksip_builtin_sign), "fdd"},
	{"trunc", F1(trunc), "fdd"},
	{"rand01", (void *) builtin_rand01_i64, "fdi"},
};
