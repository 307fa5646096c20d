/*
 * Lets the expression interpreter compute in double-double precision. The hooks and static
 * functions read their arguments through opaque pointers and write the result through the first
 * one; ksip_ddouble_table hands them to the compiler. Evaluation finds the real type in the symbol
 * table, turns the text into a listing, compiles it, runs it and copies out the first return
 * value. ksip_expression_interp_ddouble takes the same path with this file's table.
 */
#include "support/interpreter/real_functions.h"
#include "support/interpreter/expression_to_listing.h"
#include "support/interpreter/compilation.h"
#include "support/interpreter/execution.h"
#include "support/approximations/high_prec.h"
#include <cmath>
#include <cstring>
#include <clocale>
#include <locale.h>

typedef ddouble_t q_t;
#define Q(p) (*(const q_t *) (p))
#define OUT(p) (*(q_t *) (p))

// The hooks

void real_q_set(void *dst, const void *src) { memcpy(dst, src, sizeof(q_t)); }
double real_q_cvt_r_d(const void *src) { return Q(src).hi; }
void real_q_cvt_d_r(void *dst, double v) { OUT(dst) = q_t{v, 0.}; }
void real_q_cvt_i_r(void *dst, int64 v) { OUT(dst) = q_t{(double) v, 0.}; }

int64 real_q_cvt_r_i(const void *src)
{
	double v = Q(src).hi;
	// The upper bound is exclusive because 2^63 doesn't fit an int64. A NaN fails both comparisons
	// and so takes the INT64_MIN path instead of reaching an undefined cast.
	if (v >= -9223372036854775808.0 && v < 9223372036854775808.0)
		return (int64) v;
	return INT64_MIN;
}

int real_q_cmp(const void *a, const void *b)
{
	q_t x = Q(a), y = Q(b);
	return cmp_qq(&x, &y);
}

// string_to_ddouble reads and prints numbers through the C library, so it runs
// under the C locale on this thread whatever the process locale is.
void real_q_ator(void *dst, const char *text, char **end)
{
	// Created once, on the first call, and kept. uselocale switches the calling thread alone, so
	// its earlier locale is put back below; if newlocale failed, the text is read under the locale
	// in force.
	static locale_t c_locale = newlocale(LC_ALL_MASK, "C", (locale_t) 0);
	locale_t old = c_locale ? uselocale(c_locale) : (locale_t) 0;
	OUT(dst) = string_to_ddouble(text, end);
	if (c_locale)
		uselocale(old);
}

// Copying bit patterns sets both halves exactly, with no decimal parsing; for pi, lo is about
// 1.22e-16.
static q_t q_from_bits(uint64 hi, uint64 lo)
{
	q_t v;
	memcpy(&v.hi, &hi, 8);
	memcpy(&v.lo, &lo, 8);
	return v;
}

void real_q_pi(void *dst) { OUT(dst) = q_from_bits(0x400921FB54442D18ull, 0x3CA1A62633145C07ull); }
void real_q_e(void *dst) { OUT(dst) = q_from_bits(0x4005BF0A8B145769ull, 0x3CA4D57EE2B1013Aull); }
void real_q_nan(void *dst) { OUT(dst) = q_t{NAN, NAN}; }

// The order must follow the fields of ksip_real_functions_t. The two NULLs are init and free: a
// value holds nothing to release.
const ksip_real_functions_t real_q_functions = {
	sizeof(q_t), real_q_set, real_q_cvt_r_d, real_q_cvt_d_r, real_q_cvt_r_i, real_q_cvt_i_r,
	real_q_cmp, real_q_ator, real_q_pi, real_q_e, real_q_nan, NULL, NULL,
};

// The functions: result pointer first, then the arguments

static int q_lt(q_t a, q_t b) { return a.hi < b.hi || (a.hi == b.hi && a.lo < b.lo); }
static int q_gt(q_t a, q_t b) { return a.hi > b.hi || (a.hi == b.hi && a.lo > b.lo); }

static void real_q_add(void *r, const void *a, const void *b) { OUT(r) = add_qq(Q(a), Q(b)); }
static void real_q_sub(void *r, const void *a, const void *b) { OUT(r) = sub_qq(Q(a), Q(b)); }
static void real_q_mul(void *r, const void *a, const void *b) { OUT(r) = mul_qq(Q(a), Q(b)); }
static void real_q_div(void *r, const void *a, const void *b) { OUT(r) = div_qq(Q(a), Q(b)); }
static void real_q_abs(void *r, const void *x) { OUT(r) = abs_q(Q(x)); }

static void real_q_sign(void *r, const void *x)
{
	double h = Q(x).hi;
	OUT(r) = q_t{h > 0. ? 1. : h < 0. ? -1. : 0., 0.};
}

// Rounding of the whole value hi + lo: trunc of {3, -1e-20} is 2 and nearbyint of
// {2.5, 1e-20} is 3, which rounding hi and lo apart gets wrong.
static void real_q_nearbyint(void *r, const void *x) { OUT(r) = nearbyint_q(Q(x)); }
static void real_q_floor(void *r, const void *x) { OUT(r) = floor_q(Q(x)); }
static void real_q_ceil(void *r, const void *x) { OUT(r) = ceil_q(Q(x)); }
static void real_q_trunc(void *r, const void *x) { OUT(r) = trunc_q(Q(x)); }

static void real_q_clamp(void *r, const void *x)
{
	q_t v = Q(x), zero = {0., 0.}, one = {1., 0.};
	// The negated comparisons send the bounds and values beyond them to exactly 0 or 1, while {1,
	// -1e-20} counts as below 1 and passes unchanged.
	if (std::isnan(v.hi) || !q_gt(v, zero))
		OUT(r) = zero;
	else if (!q_lt(v, one))
		OUT(r) = one;
	else
		OUT(r) = v;
}

static void real_q_sqrt(void *r, const void *x) { OUT(r) = sqrt_q(Q(x)); }
static void real_q_cos(void *r, const void *x) { OUT(r) = cos_q(Q(x)); }
static void real_q_sin(void *r, const void *x) { OUT(r) = sin_q(Q(x)); }
static void real_q_asin(void *r, const void *x) { OUT(r) = asin_q(Q(x)); }
static void real_q_exp(void *r, const void *x) { OUT(r) = exp_q(Q(x)); }
static void real_q_erf(void *r, const void *x) { OUT(r) = erf_q(Q(x)); }

// Computed from hi in plain double precision, so lo is zero; pow below does the same.
static void real_q_tan(void *r, const void *x) { OUT(r) = q_t{tan(Q(x).hi), 0.}; }

// A NaN first argument is returned as it is; otherwise the smaller value, b on a tie
static void real_q_min(void *r, const void *a, const void *b)
{
	q_t x = Q(a), y = Q(b);
	OUT(r) = (std::isnan(x.hi) || q_lt(x, y)) ? x : y;
}

// A NaN in either place makes the comparison false and gives b: max(NaN, 2) is 2, but max(2, NaN)
// is NaN.
static void real_q_max(void *r, const void *a, const void *b)
{
	q_t x = Q(a), y = Q(b);
	OUT(r) = q_gt(x, y) ? x : y;
}

static void real_q_pow(void *r, const void *a, const void *b) { OUT(r) = q_t{pow(Q(a).hi, Q(b).hi), 0.}; }
static void real_q_copysign(void *r, const void *a, const void *b) { OUT(r) = copysign_q(Q(a), Q(b).hi); }

// The upper limit is applied last, so it wins when min exceeds max: x = 1, min = 4, max = 3 gives
// y = 4, then 3.
static void real_q_rangelimit(void *r, const void *x, const void *min, const void *max)
{
	q_t v = Q(x), lo = Q(min), hi = Q(max);
	q_t y = real_q_cmp(&v, &lo) > 0 ? v : lo;
	OUT(r) = real_q_cmp(&y, &hi) < 0 ? y : hi;
}

#define RF(f) ((void *) (f))

// The functions take the result pointer first, but the type strings count it as the result letter:
// frrr has two arguments, fr none.
const ksip_input_t ksip_ddouble_table[ksip_ddouble_table_count] = {
	{"ksip_real_functions", (void *) &real_q_functions, ""},
	{"add_", RF(real_q_add), "frrr"},
	{"sub_", RF(real_q_sub), "frrr"},
	{"mul_", RF(real_q_mul), "frrr"},
	{"div_", RF(real_q_div), "frrr"},
	{"e_", RF(real_q_e), "fr"},
	{"abs_", RF(real_q_abs), "frr"},
	{"sign_", RF(real_q_sign), "frr"},
	{"nearbyint_", RF(real_q_nearbyint), "frr"},
	{"floor_", RF(real_q_floor), "frr"},
	{"ceil_", RF(real_q_ceil), "frr"},
	{"trunc_", RF(real_q_trunc), "frr"},
	{"clamp_", RF(real_q_clamp), "frr"},
	{"sqrt_", RF(real_q_sqrt), "frr"},
	{"cos_", RF(real_q_cos), "frr"},
	{"sin_", RF(real_q_sin), "frr"},
	{"tan_", RF(real_q_tan), "frr"},
	{"asin_", RF(real_q_asin), "frr"},
	{"exp_", RF(real_q_exp), "frr"},
	{"erf_", RF(real_q_erf), "frr"},
	{"min_", RF(real_q_min), "frrr"},
	{"max_", RF(real_q_max), "frrr"},
	{"pow_", RF(real_q_pow), "frrr"},
	{"copysign_", RF(real_q_copysign), "frrr"},
	{"rangelimit_", RF(real_q_rangelimit), "frrrr"},
};

int ksip_expression_interp_real(void *result, const char *expr, const ksip_input_t *inputs, int input_count, buffer_t *log)
{
	if (result == NULL || inputs == NULL || input_count <= 0)
		return 0;
	// The search doesn't stop at a match, so the last row of that name wins; a NULL pointer there
	// counts as no real type.
	const ksip_real_functions_t *rf = NULL;
	for (int i = 0; i < input_count; i++)
		if (inputs[i].name && strcmp(inputs[i].name, "ksip_real_functions") == 0)
			rf = (const ksip_real_functions_t *) inputs[i].pointer;
	if (rf == NULL)
		return 0;

	buffer_t listing = {};
	expression_to_ksip_listing(&listing, expr, "_", "", NULL, 1, log, 0);
	if (listing.len == 0) {
		free_buf(&listing);
		return 0;
	}
	ksip_t k = ksip_compile(listing.buf, inputs, input_count, 1, log);
	free_buf(&listing);
	if (k.valid == 0) {
		free_ksip(&k);
		if (rf->nan)
			rf->nan(result);
		return 0;
	}

	int go = 1;
	k.stop_flag = &go;
	ksip_execute_opcode(&k);
	// ret_r belongs to the program, so the value has to be copied out before free_ksip.
	k.rf.set(result, k.ret_r);
	free_ksip(&k);
	return 1;
}

ddouble_t ksip_expression_interp_ddouble(const char *expr, buffer_t *log)
{
	// The caller gets this starting value when the text doesn't convert, since that failure leaves
	// result untouched.
	q_t result = {0., 0.};
	ksip_expression_interp_real(&result, expr, ksip_ddouble_table, ksip_ddouble_table_count, log);
	return result;
}
