// polynomials.cpp: see the header.
#include "support/math/polynomials.h"
#include "support/general/wrappers.h"
#include "support/memory/alloc.h"
#include "support/memory/buffer.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

double eval_polynomial(const double *c, int n, double x)
{
	double r = c[n];
	for (int k = n - 1; k >= 0; k--)
		r = r * x + c[k];
	return r;
}

// Each degree's steps written out, so that the compiler sees a fixed sequence;
// the result is bit for bit that of eval_polynomial
double eval_polynomial_unrolled(const double *c, int n, double x)
{
	// Past the written-out degrees the value comes from Horner's loop instead
	// of being c[n] alone: the top coefficient by itself is not the
	// polynomial's value, and a caller asking for degree 20 would get a wrong
	// number with no sign of it
	if (n > 19)
		return eval_polynomial(c, n, x);
	double r = c[n];
	switch (n) {
	case 19: r = r * x + c[18]; [[fallthrough]];
	case 18: r = r * x + c[17]; [[fallthrough]];
	case 17: r = r * x + c[16]; [[fallthrough]];
	case 16: r = r * x + c[15]; [[fallthrough]];
	case 15: r = r * x + c[14]; [[fallthrough]];
	case 14: r = r * x + c[13]; [[fallthrough]];
	case 13: r = r * x + c[12]; [[fallthrough]];
	case 12: r = r * x + c[11]; [[fallthrough]];
	case 11: r = r * x + c[10]; [[fallthrough]];
	case 10: r = r * x + c[9]; [[fallthrough]];
	case 9: r = r * x + c[8]; [[fallthrough]];
	case 8: r = r * x + c[7]; [[fallthrough]];
	case 7: r = r * x + c[6]; [[fallthrough]];
	case 6: r = r * x + c[5]; [[fallthrough]];
	case 5: r = r * x + c[4]; [[fallthrough]];
	case 4: r = r * x + c[3]; [[fallthrough]];
	case 3: r = r * x + c[2]; [[fallthrough]];
	case 2: r = r * x + c[1]; [[fallthrough]];
	case 1: r = r * x + c[0]; [[fallthrough]];
	default: break;
	}
	return r;
}

ddouble_t eval_polynomial_q(const ddouble_t *c, int n, ddouble_t x)
{
	ddouble_t r = c[n];
	for (int k = n - 1; k >= 0; k--)
		r = mad_qqq(r, x, c[k]);
	return r;
}

xy_t eval_polynomial_xy(const xy_t *c, int n, xy_t p)
{
	xy_t r = c[n];
	for (int k = n - 1; k >= 0; k--)
		r = add_xy(mul_xy(r, p), c[k]);
	return r;
}

// Takes the point and evaluates both lanes at it, bit for bit as
// eval_polynomial_xy: a form without the point can only hand back the top
// pair c[n], which is not the polynomial's value, and a caller of a
// polynomial evaluator would get a wrong number with no sign of it
xy_t eval_polynomial_unrolled_xy(const xy_t *c, int n, xy_t p)
{
	return eval_polynomial_xy(c, n, p);
}

double eval_polynomial_2d(double **c, xyi_t n, double x, double y)
{
	double r = 0.;
	for (int i = n.y; i >= 0; i--)
		r = r * y + eval_polynomial(c[i], n.x, x);
	return r;
}

double eval_chebyshev_polynomial(const double *c, int n, double x)
{
	if (n < 1)
		return c[0];
	double b1 = c[n], b2 = 0., x2 = 2. * x;
	for (int k = n - 1; k >= 1; k--) {
		double t = x2 * b1 - b2 + c[k];
		b2 = b1;
		b1 = t;
	}
	return x * b1 - b2 + c[0];
}

// Clenshaw over degree 2n, the odd coefficients being 0
double eval_chebyshev_polynomial_even(const double *c, int n, double x)
{
	if (n < 1)
		return c[0];
	double b1 = c[n], b2 = 0., x2 = 2. * x;
	for (int m = 2 * n - 1; m >= 1; m--) {
		double t = x2 * b1 - b2 + ((m & 1) ? 0. : c[m >> 1]);
		b2 = b1;
		b1 = t;
	}
	return x * b1 - b2 + c[0];
}

ddouble_t eval_chebyshev_polynomial_q(const ddouble_t *c, int n, ddouble_t x)
{
	if (n < 1)
		return c[0];
	ddouble_t b1 = c[n], b2 = ddouble(0.), x2 = mul_qd_simple(x, 2.);
	for (int k = n - 1; k >= 1; k--) {
		ddouble_t t = add_qq(sub_qq(mul_qq(x2, b1), b2), c[k]);
		b2 = b1;
		b1 = t;
	}
	return add_qq(sub_qq(mul_qq(x, b1), b2), c[0]);
}

ddouble_t eval_chebyshev_polynomial_even_q(const ddouble_t *c, int n, ddouble_t x)
{
	if (n < 1)
		return c[0];
	ddouble_t b1 = c[n], b2 = ddouble(0.), x2 = mul_qd_simple(x, 2.);
	for (int m = 2 * n - 1; m >= 1; m--) {
		ddouble_t t = sub_qq(mul_qq(x2, b1), b2);
		if ((m & 1) == 0)
			t = add_qq(t, c[m >> 1]);
		b2 = b1;
		b1 = t;
	}
	return add_qq(sub_qq(mul_qq(x, b1), b2), c[0]);
}

xy_t eval_chebyshev_polynomial_xy(const xy_t *c, int n, xy_t p)
{
	if (n < 1)
		return c[0];
	xy_t b1 = c[n], b2 = xy(0., 0.), x2 = mul_xy(p, set_xy(2.));
	for (int k = n - 1; k >= 1; k--) {
		xy_t t = add_xy(sub_xy(mul_xy(x2, b1), b2), c[k]);
		b2 = b1;
		b1 = t;
	}
	return add_xy(sub_xy(mul_xy(p, b1), b2), c[0]);
}

// The c[k+1] terms above the degree count as 0, so short series are read in bounds
void integrate_chebyshev_coefs(const double *c, int n, double *out, double width)
{
	double h = 0.5 * width;
	out[1] = h * (c[0] - (n >= 2 ? 0.5 * c[2] : 0.));
	for (int k = 2; k <= n + 1; k++)
		out[k] = h * (c[k - 1] - (k + 1 <= n ? c[k + 1] : 0.)) / (2. * k);
}

void integrate_chebyshev_coefs_q(const ddouble_t *c, int n, ddouble_t *out, ddouble_t width)
{
	ddouble_t h = mul_qd_simple(width, 0.5);
	out[1] = mul_qq(h, n >= 2 ? sub_qq(c[0], mul_qd_simple(c[2], 0.5)) : c[0]);
	for (int k = 2; k <= n + 1; k++) {
		ddouble_t d = k + 1 <= n ? sub_qq(c[k - 1], c[k + 1]) : c[k - 1];
		out[k] = div_qd(mul_qq(h, d), 2. * k);
	}
}

static double point_error(double f, double p, int relative)
{
	if (!relative)
		return fabs(f - p);
	return p >= f ? p / f - 1. : f / p - 1.;
}

double get_polynomial_error(double (*f)(double), const double *c, int n, int relative, double a, double b)
{
	double worst = 0.;
	for (int i = 0; i <= 1000; i++) {
		double x = a + (b - a) * i / 1000.;
		worst = fmax(worst, point_error(f(x), eval_polynomial(c, n, x), relative));
	}
	return worst;
}

double get_polynomial_error_2d(double (*f)(double, double), double **c, xyi_t n, int relative, double x0, double y0, double x1, double y1)
{
	double worst = 0.;
	for (int i = 0; i <= 200; i++)
		for (int j = 0; j <= 200; j++) {
			double x = x0 + (x1 - x0) * j / 200., y = y0 + (y1 - y0) * i / 200.;
			worst = fmax(worst, point_error(f(x, y), eval_polynomial_2d(c, n, x, y), relative));
		}
	return worst;
}

double get_polynomial_error_from_points(const double *xs, const double *ys, int count, const double *c, int n, int relative)
{
	double worst = 0.;
	for (int i = 0; i < count; i++)
		worst = fmax(worst, point_error(ys[i], eval_polynomial(c, n, xs[i]), relative));
	return worst;
}

char *print_polynomial(const double *c, int n, const char *var)
{
	buffer_t b = {};
	int first = 1;
	for (int k = n; k >= 0; k--) {
		if (fabs(c[k]) < 1e-12)
			continue;
		if (first)
			bufprintf(&b, "%g", c[k]);
		else
			bufprintf(&b, " %c %g", c[k] < 0. ? '-' : '+', fabs(c[k]));
		if (k >= 1)
			bufprintf(&b, "*%s", var);
		if (k >= 2)
			bufprintf(&b, "^%d", k);
		first = 0;
	}
	if (first) {
		free(b.buf);
		return NULL;
	}
	return b.buf;
}

void polynomial_addition(const double *a, int na, const double *b, int nb, double *out)
{
	for (int i = 0; i <= (na > nb ? na : nb); i++)
		out[i] = (i <= na ? a[i] : 0.) + (i <= nb ? b[i] : 0.);
}

void polynomial_subtraction(const double *a, int na, const double *b, int nb, double *out)
{
	for (int i = 0; i <= (na > nb ? na : nb); i++)
		out[i] = i > nb ? a[i] : i > na ? -b[i] : a[i] - b[i];
}

void polynomial_scalar_mul(const double *a, int n, double *out, double s)
{
	for (int i = 0; i <= n; i++)
		out[i] = s * a[i];
}

void polynomial_scalar_mul_2d(double **a, xyi_t n, double **out, double s)
{
	for (int i = 0; i <= n.y; i++)
		polynomial_scalar_mul(a[i], n.x, out[i], s);
}

void polynomial_scalar_muladd_2d(double **a, xyi_t n, double **out, double s)
{
	for (int i = 0; i <= n.y; i++)
		for (int j = 0; j <= n.x; j++)
			out[i][j] += s * a[i][j];
}

int polynomial_multiplication(const double *a, int na, const double *b, int nb, double *out, int max_degree)
{
	int top = 0;
	for (int i = 0; i <= na && i <= max_degree; i++)
		for (int j = 0; j <= nb && i + j <= max_degree; j++) {
			out[i + j] += a[i] * b[j];
			if (out[i + j] != 0. && i + j > top)
				top = i + j;
		}
	return top;
}

xyi_t polynomial_multiplication_2d(double **a, xyi_t na, double **b, xyi_t nb, double **out, xyi_t max_degrees)
{
	xyi_t top = xyi(0, 0);
	for (int ia = 0; ia <= na.y && ia <= max_degrees.y; ia++)
		for (int ib = 0; ib <= nb.y && ia + ib <= max_degrees.y; ib++)
			for (int ja = 0; ja <= na.x && ja <= max_degrees.x; ja++)
				for (int jb = 0; jb <= nb.x && ja + jb <= max_degrees.x; jb++) {
					double *o = &out[ia + ib][ja + jb];
					*o += a[ia][ja] * b[ib][jb];
					if (*o != 0.) {
						top.y = ia + ib > top.y ? ia + ib : top.y;
						top.x = ja + jb > top.x ? ja + jb : top.x;
					}
				}
	return top;
}

double *polynomial_power(const double *p, int n, int k, int *out_degree)
{
	size_t count = (size_t) n * k + 1;
	double *r = (double *) wrcalloc(count, sizeof(double)), *t = (double *) wrcalloc(count, sizeof(double));
	int deg = 0;
	r[0] = 1.;
	for (int m = 0; m < k; m++) {
		memset(t, 0, count * sizeof(double));
		deg = polynomial_multiplication(r, deg, p, n, t, (int) count - 1);
		double *swap = r;
		r = t;
		t = swap;
	}
	free(t);
	if (out_degree)
		*out_degree = deg;
	return r;
}

double **polynomial_power_2d(double **p, xyi_t n, int k, xyi_t *out_degrees)
{
	xyi_t count = xyi(n.x * k + 1, n.y * k + 1), deg = xyi(0, 0), top = xyi(count.x - 1, count.y - 1);
	double **r = calloc_2d_contig_t(double, count.y, count.x), **t = calloc_2d_contig_t(double, count.y, count.x);
	r[0][0] = 1.;
	for (int m = 0; m < k; m++) {
		memset(t[0], 0, (size_t) count.x * count.y * sizeof(double));
		deg = polynomial_multiplication_2d(r, deg, p, n, t, top);
		double **swap = r;
		r = t;
		t = swap;
	}
	free_2d((void **) t, 1);
	if (out_degrees)
		*out_degrees = deg;
	return r;
}

// Each power of s is the one before times s: the same products, in the same
// order, as polynomial_power(s, sn, i) forms for each i, so the same values,
// with n multiplications of s where a polynomial_power per term would take
// n (n + 1) / 2
void polynomial_x_substitution(const double *c, int n, const double *s, int sn, double *out)
{
	// s is the identity only when its terms above x are 0 too: s[0] = 0 and
	// s[1] = 1 alone would add c unchanged for s = x + x^2, a wrong result
	int identity = sn >= 1 && s[0] == 0. && s[1] == 1.;
	for (int i = 2; i <= sn; i++)
		identity &= s[i] == 0.;
	if (identity) {
		for (int i = 0; i <= n; i++)
			out[i] += c[i];
		return;
	}
	size_t count = (size_t) n * sn + 1;
	double *pw = (double *) wrcalloc(count, sizeof(double)), *t = (double *) wrcalloc(count, sizeof(double));
	pw[0] = 1.;
	for (int i = 0; i <= n; i++) {
		for (int m = 0; m <= i * sn; m++)
			out[m] += c[i] * pw[m];
		if (i == n)
			break;
		memset(t, 0, count * sizeof(double));
		polynomial_multiplication(pw, i * sn, s, sn, t, (int) count - 1);
		double *swap = pw;
		pw = t;
		t = swap;
	}
	free(pw);
	free(t);
}

// Rows of the powers of s: row k holds s^k, degree k sn, each the row before
// times s as polynomial_power forms it, made once for all the terms
static double **powers_table(const double *s, int sn, int n)
{
	double **pw = calloc_2d_contig_t(double, n + 1, n * sn + 1);
	pw[0][0] = 1.;
	for (int k = 1; k <= n; k++)
		polynomial_multiplication(pw[k - 1], (k - 1) * sn, s, sn, pw[k], n * sn);
	return pw;
}

void polynomial_x_substitution_2d(double **c, xyi_t n, const double *sx, const double *sy, xyi_t s_degrees, double **out)
{
	double **px = powers_table(sx, s_degrees.x, n.x), **py = powers_table(sy, s_degrees.y, n.y);
	for (int i = 0; i <= n.y; i++)
		for (int j = 0; j <= n.x; j++) {
			if (c[i][j] == 0.)
				continue;
			for (int a = 0; a <= i * s_degrees.y; a++)
				for (int b = 0; b <= j * s_degrees.x; b++)
					out[a][b] += c[i][j] * py[i][a] * px[j][b];
		}
	free_2d((void **) px, 1);
	free_2d((void **) py, 1);
}

double *chebyshev_coefs(int n)
{
	if (n < 0)
		return NULL;
	double *prev = (double *) wrcalloc(n + 1, sizeof(double)), *cur = (double *) wrcalloc(n + 1, sizeof(double));
	prev[0] = 1.;	// T_0
	if (n == 0) {
		free(cur);
		return prev;
	}
	cur[1] = 1.;	// T_1
	for (int k = 1; k < n; k++) {
		// T_(k+1) = 2x T_k - T_(k-1), written over T_(k-1)
		for (int i = k + 1; i >= 0; i--)
			prev[i] = (i ? 2. * cur[i - 1] : 0.) - prev[i];
		double *swap = prev;
		prev = cur;
		cur = swap;
	}
	free(prev);
	return cur;
}

// Per-thread cache of T_0 .. T_cache_degree back to back, freed when its thread ends
struct cheb_cache_t {
	int cache_degree = -1;
	int32_t *index = NULL;	// where T_k starts in cache
	size_t index_as = 0;
	double *cache = NULL;
	size_t cache_count = 0, cache_as = 0;
	~cheb_cache_t() { free(index); free(cache); }
};
static thread_local cheb_cache_t cheb_cache;

const double *chebyshev_coefs_cached(int n)
{
	cheb_cache_t *cc = &cheb_cache;
	if (n < 0)
		return NULL;
	if (n > cc->cache_degree) {
		cc->index_as = alloc_enough2((void **) &cc->index, n + 1, cc->index_as, sizeof(int32_t), 1.5);
		for (int k = cc->cache_degree + 1; k <= n; k++) {
			double *t = chebyshev_coefs(k);
			cc->cache_as = alloc_enough2((void **) &cc->cache, cc->cache_count + k + 1, cc->cache_as, sizeof(double), 1.5);
			memcpy(&cc->cache[cc->cache_count], t, (k + 1) * sizeof(double));
			free(t);
			cc->index[k] = (int32_t) cc->cache_count;
			cc->cache_count += k + 1;
		}
		cc->cache_degree = n;
	}
	return &cc->cache[cc->index[n]];
}

double **chebyshev_coefs_2d(xyi_t n)
{
	double **r = calloc_2d_contig_t(double, n.y + 1, n.x + 1);
	chebyshev_coefs_cached(n.x > n.y ? n.x : n.y);	// grown first: the pointers below stay valid
	const double *tx = chebyshev_coefs_cached(n.x), *ty = chebyshev_coefs_cached(n.y);
	for (int i = 0; i <= n.y; i++)
		for (int j = 0; j <= n.x; j++)
			r[i][j] = tx[j] * ty[i];
	return r;
}

double chebyshev_node(double n, double i)
{
	if (!(n >= 1. && i + 0.5 >= 0. && i + 0.5 <= n))
		return 0.;
	return cos((i + 0.5) * M_PI / n);
}
