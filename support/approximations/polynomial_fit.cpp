// polynomial_fit.cpp: see the header.
#include "support/approximations/polynomial_fit.h"
#include "support/approximations/high_prec.h"
#include "support/math/polynomials.h"
#include "support/math/functions.h"
#include "support/math/debug_graph.h"
#include "support/general/wrappers.h"
#include "support/memory/alloc.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <cstdio>

// Per-thread work array: one Chebyshev term in the normalised variable, freed
// when its thread ends
struct fit_work_t {
	double *ccm = NULL;
	size_t ccm_as = 0;
	~fit_work_t() { free(ccm); }
};
static thread_local fit_work_t fit_work;

static double node_x(int i, int N, double a, double b)
{
	return a + (b - a) * (0.5 + 0.5 * cos((i + 0.5) * M_PI / N));
}

double *polynomial_function_to_points(double (*f)(double), int N, double a, double b)
{
	double *v = (double *) wrcalloc(N, sizeof(double));
	for (int i = 0; i < N; i++)
		v[i] = f(node_x(i, N, a, b));
	return v;
}

ddouble_t *polynomial_function_to_points_dq(double (*f)(double), int N, double a, double b)
{
	ddouble_t *v = (ddouble_t *) wrcalloc(N, sizeof(ddouble_t));
	for (int i = 0; i < N; i++)
		v[i] = ddouble(f(node_x(i, N, a, b)));
	return v;
}

double chebyshev_multiplier_by_dct(const double *v, int N, int k, double (*cos_turns)(double))
{
	double sum = 0.;
	for (int i = 0; i < N; i++)
		sum += v[i] * cos_turns(k * (i + 0.5) / (2. * N));
	return sum * (k == 0 ? 1. : 2.) / N;
}

ddouble_t chebyshev_multiplier_by_dct_q(const ddouble_t *v, int N, int k)
{
	ddouble_t sum = ddouble(0.);
	for (int i = 0; i < N; i++) {
		// k (i + 0.5) is exact in a double; the division is carried in double-double
		ddouble_t t = div_qd(ddouble(k * (i + 0.5)), 2. * N);
		sum = add_qq(sum, mul_qq(v[i], cos_tr_q(t)));
	}
	return div_qd(mul_qd_simple(sum, k == 0 ? 1. : 2.), N);
}

void chebyshev_analysis_on_function(double (*f)(double), double *cheb, int n, int N, double (*cos_turns)(double), double a, double b)
{
	double *v = polynomial_function_to_points(f, N, a, b);
	for (int k = 0; k <= n; k++)
		cheb[k] = chebyshev_multiplier_by_dct(v, N, k, cos_turns);
	free(v);
}

void chebyshev_analysis_on_function_dq(double (*f)(double), ddouble_t *cheb, int n, int N, double a, double b)
{
	ddouble_t *v = polynomial_function_to_points_dq(f, N, a, b);
	for (int k = 0; k <= n; k++)
		cheb[k] = chebyshev_multiplier_by_dct_q(v, N, k);
	free(v);
}

// Each term c_k T_k(s(x)) is expanded with s mapping [a, b] onto [-1, 1]
void polynomial_fit_on_points_by_dct(const double *v, int N, double *c, int n, double (*cos_turns)(double), double a, double b)
{
	const double s[2] = {-1. - 2. * a / (b - a), 2. / (b - a)};
	memset(c, 0, (n + 1) * sizeof(double));
	fit_work_t *w = &fit_work;
	w->ccm_as = alloc_enough2((void **) &w->ccm, n + 1, w->ccm_as, sizeof(double), 1.5);
	for (int k = 0; k <= n; k++) {
		double ck = chebyshev_multiplier_by_dct(v, N, k, cos_turns);
		polynomial_scalar_mul(chebyshev_coefs_cached(k), k, w->ccm, ck);
		polynomial_x_substitution(w->ccm, k, s, 1, c);
	}
}

void polynomial_fit_on_function_by_dct_count(double (*f)(double), double *c, int n, int N, double (*cos_turns)(double), double a, double b)
{
	double *v = polynomial_function_to_points(f, N, a, b);
	polynomial_fit_on_points_by_dct(v, N, c, n, cos_turns, a, b);
	free(v);
}

void polynomial_fit_on_function_by_dct(double (*f)(double), double *c, int n, double (*cos_turns)(double), double a, double b)
{
	polynomial_fit_on_function_by_dct_count(f, c, n, 1000, cos_turns, a, b);
}

// Lagrange's form, each basis polynomial multiplied out one linear factor at a
// time: n^2 work per point, so there is no limit on the degree
void polynomial_fit_on_points(const xy_t *p, double *c, int n)
{
	double *basis = (double *) wrcalloc(n + 1, sizeof(double));
	memset(c, 0, (n + 1) * sizeof(double));
	for (int i = 0; i <= n; i++) {
		memset(basis, 0, (n + 1) * sizeof(double));
		basis[0] = 1.;
		int deg = 0;
		for (int j = 0; j <= n; j++) {
			if (j == i)
				continue;
			// basis *= (x - x_j) / (x_i - x_j)
			double d = 1. / (p[i].x - p[j].x), off = -p[j].x * d;
			deg++;
			for (int m = deg; m >= 0; m--)
				basis[m] = (m ? basis[m - 1] * d : 0.) + basis[m] * off;
		}
		for (int m = 0; m <= n; m++)
			c[m] += p[i].y * basis[m];
	}
	free(basis);
}

void polynomial_fit_on_function(double (*f)(double), double *c, int n, double a, double b)
{
	xy_t *p = (xy_t *) wrcalloc(n + 1, sizeof(xy_t));
	for (int i = 0; i <= n; i++) {
		double x = node_x(i, n + 1, a, b);
		p[i] = xy(x, f(x));
	}
	polynomial_fit_on_points(p, c, n);
	free(p);
}

double **polynomial_function_to_point_2d(double (*f)(double, double), xyi_t N, double x0, double y0, double x1, double y1)
{
	double **v = calloc_2d_contig_t(double, N.y, N.x);
	for (int i = 0; i < N.y; i++)
		for (int j = 0; j < N.x; j++)
			v[i][j] = f(node_x(j, N.x, x0, x1), node_x(i, N.y, y0, y1));
	return v;
}

double chebyshev_multiplier_by_dct_2d(double **v, xyi_t N, xyi_t k)
{
	double sum = 0.;
	for (int i = 0; i < N.y; i++) {
		double cy = cos(k.y * M_PI * (i + 0.5) / N.y);
		for (int j = 0; j < N.x; j++)
			sum += v[i][j] * cy * cos(k.x * M_PI * (j + 0.5) / N.x);
	}
	sum *= 4. / ((double) N.x * N.y);
	if (k.y == 0)
		sum *= 0.5;
	if (k.x == 0)
		sum *= 0.5;
	return sum;
}

// The same sums as chebyshev_multiplier_by_dct_2d, taken separably with the
// cosines tabled once: rows first, then columns
double **chebyshev_fit_on_points_by_dct_2d(double **v, xyi_t N, xyi_t n)
{
	double **cheb = calloc_2d_contig_t(double, n.y + 1, n.x + 1);
	double **cx = calloc_2d_contig_t(double, n.x + 1, N.x), **cy = calloc_2d_contig_t(double, n.y + 1, N.y);
	double **rows = calloc_2d_contig_t(double, N.y, n.x + 1);	// per row i, the x sums for each k.x
	for (int k = 0; k <= n.x; k++)
		for (int j = 0; j < N.x; j++)
			cx[k][j] = cos(k * M_PI * (j + 0.5) / N.x);
	for (int l = 0; l <= n.y; l++)
		for (int i = 0; i < N.y; i++)
			cy[l][i] = cos(l * M_PI * (i + 0.5) / N.y);
	for (int i = 0; i < N.y; i++)
		for (int k = 0; k <= n.x; k++) {
			double sum = 0.;
			for (int j = 0; j < N.x; j++)
				sum += v[i][j] * cx[k][j];
			rows[i][k] = sum;
		}
	for (int l = 0; l <= n.y; l++)
		for (int k = 0; k <= n.x; k++) {
			double sum = 0.;
			for (int i = 0; i < N.y; i++)
				sum += rows[i][k] * cy[l][i];
			sum *= 4. / ((double) N.x * N.y);
			cheb[l][k] = sum * (l == 0 ? 0.5 : 1.) * (k == 0 ? 0.5 : 1.);
		}
	free_2d((void **) cx, 1);
	free_2d((void **) cy, 1);
	free_2d((void **) rows, 1);
	return cheb;
}

// The series is summed in the normalised variables u and v first, then u(x) and
// v(y) are substituted once: the same polynomial as term by term, far cheaper
void chebyshev_coefs_to_polynomial_2d(double **cheb, xyi_t n, double **out, double x0, double y0, double x1, double y1)
{
	double **uv = calloc_2d_contig_t(double, n.y + 1, n.x + 1);
	for (int l = 0; l <= n.y; l++)
		for (int k = 0; k <= n.x; k++) {
			double **t = chebyshev_coefs_2d(xyi(k, l));
			polynomial_scalar_muladd_2d(t, xyi(k, l), uv, cheb[l][k]);
			free_2d((void **) t, 1);
		}
	const double sx[2] = {-(x0 + x1) / (x1 - x0), 2. / (x1 - x0)}, sy[2] = {-(y0 + y1) / (y1 - y0), 2. / (y1 - y0)};
	for (int i = 0; i <= n.y; i++)
		memset(out[i], 0, (n.x + 1) * sizeof(double));
	polynomial_x_substitution_2d(uv, n, sx, sy, xyi(1, 1), out);
	free_2d((void **) uv, 1);
}

double **polynomial_fit_on_points_by_dct_2d(double **v, xyi_t N, double **out, xyi_t n, double x0, double y0, double x1, double y1)
{
	double **cheb = chebyshev_fit_on_points_by_dct_2d(v, N, n);
	if (out == NULL)
		out = calloc_2d_contig_t(double, n.y + 1, n.x + 1);
	chebyshev_coefs_to_polynomial_2d(cheb, n, out, x0, y0, x1, y1);
	free_2d((void **) cheb, 1);
	return out;
}

double **polynomial_fit_on_function_by_dct_2d(double (*f)(double, double), double **out, xyi_t n, double x0, double y0, double x1, double y1)
{
	xyi_t N = xyi(1000, 1000);
	double **v = polynomial_function_to_point_2d(f, N, x0, y0, x1, y1);
	out = polynomial_fit_on_points_by_dct_2d(v, N, out, n, x0, y0, x1, y1);
	free_2d((void **) v, 1);
	return out;
}

// Rounds *ci to ever coarser decimal steps while error() stays within limit; the
// last rounding that passed stays, the original value when none did
template <typename E> static void reduce_one(double *ci, double digits, double limit, E error)
{
	double orig = *ci, kept = orig;
	if (orig == 0. || !std::isfinite(orig))
		return;
	for (double step = pow(10., floor(log10(fabs(orig))) - digits); ; step *= 10.) {
		*ci = nearbyint(orig / step) * step;
		if (!(error() <= limit))
			break;
		kept = *ci;
		if (kept == 0.)
			return;
	}
	*ci = kept;
}

double reduce_digits(double (*f)(double), double *c, int n, double a, double b, double tolerance, double digits)
{
	auto error = [&] { return get_polynomial_error(f, c, n, 0, a, b); };
	double e = error();
	for (int i = 0; i <= n; i++) {
		reduce_one(&c[i], digits, tolerance * e, error);
		e = error();
	}
	return e;
}

double reduce_digits_2d(double (*f)(double, double), double **c, xyi_t n, double x0, double y0, double x1, double y1, double tolerance, double digits)
{
	auto error = [&] { return get_polynomial_error_2d(f, c, n, 0, x0, y0, x1, y1); };
	double e = error();
	for (int i = 0; i <= n.y; i++)
		for (int j = 0; j <= n.x; j++) {
			reduce_one(&c[i][j], digits, tolerance * e, error);
			e = error();
		}
	return e;
}

// Largest absolute error of c against the samples fv at the nodes xs
static double samples_error(const double *xs, const double *fv, int M, const double *c, int n)
{
	return get_polynomial_error_from_points(xs, fv, M, c, n, 0);
}

// The fit of the candidate p + k B (projected back onto degree n) into c, and
// its largest error against the samples fv
static double minmax_try_k(const double *xs, const double *fv, const double *p, const double *B, double *work, int M, double *c, int n, double k, double a, double b)
{
	for (int i = 0; i < M; i++)
		work[i] = p[i] + k * B[i];
	polynomial_fit_on_points_by_dct(work, M, c, n, cos_tr, a, b);
	return samples_error(xs, fv, M, c, n);
}

// Searches the scale k of the correction B: from k = 1 and a factor of 4, k
// grows by the factor while the error falls; on a rise it goes back to the last
// better k (an eighth of the current one when none was better than the error E
// the fit has now) times the factor's square root, and the factor becomes its
// square root. Ends when two errors in a row agree within 1e-8, or after 200
// steps. Returns 0 when no k did better than E.
static double minmax_find_k(const double *xs, const double *fv, const double *p, const double *B, double *work, int M, double *c, int n, double E, double a, double b)
{
	double k = 1., factor = 4., best_k = NAN, best_e = E, prev_e = E;
	for (int step = 0; step < 200; step++) {
		double e = minmax_try_k(xs, fv, p, B, work, M, c, n, k, a, b);
		if (fabs(e - prev_e) <= 1e-8 * e)
			break;
		prev_e = e;
		if (e < best_e) {
			best_e = e;
			best_k = k;
			k *= factor;
		} else {
			factor = sqrt(factor);
			k = (std::isnan(best_k) ? k / 8. : best_k) * factor;
		}
	}
	return std::isnan(best_k) ? 0. : best_k;
}

// The error e = f - p at the M nodes xs, turned into its envelope and the correction
// curve of pass r. The error's cosine series (the Chebyshev series in the
// normalised variable, up to min(10000, 8n + 8) terms) gives the matching sine
// series, and sqrt(e^2 + sine^2) is the envelope env, the amplitude the error
// swings with around each node. The nodes are then moved: with weights w (the
// envelope, or before pass 21 a tenth of it plus its first value, which keeps
// the first passes gentle) node k goes to the angle (W_k - w_k/2) pi / W of the
// weights' running sum W_k and total W, so the nodes spread out where the error
// swings widest. B[k] = (p - f) / env[k] at moved node k, its position in bx[k]:
// divided by the envelope of node k, the node it was moved from and stands for
// in the fit, rather than by one interpolated at its new place: the fits come
// out the same to three digits.
static void error_curve_transform(double (*f)(double), const double *c, int n, double a, double b,
	const double *xs, const double *e, int M, int r, double *env, double *B, double *bx)
{
	const int J = 8 * n + 8 < 10000 ? 8 * n + 8 : 10000;
	double *ce = (double *) wrcalloc(J, sizeof(double));
	char name[64];

	// the cosine series, by the recurrence of cos(j t) at each node's angle t
	for (int i = 0; i < M; i++) {
		double u = cos((i + 0.5) * M_PI / M), t0 = 1., t1 = u;
		for (int j = 0; j < J; j++) {
			ce[j] += e[i] * t0;
			double t2 = 2. * u * t1 - t0;
			t0 = t1;
			t1 = t2;
		}
	}
	printf("ye coefs:\n");
	for (int j = 0; j < J; j++) {
		ce[j] *= (j == 0 ? 1. : 2.) / M;
		if (fabs(ce[j]) > 1e-4)
			printf("cos(acos(x)*%3d)*%g+\n", j, ce[j]);
	}

	// the sine series of the same coefficients, by the recurrence of sin(j t)
	for (int i = 0; i < M; i++) {
		double t = (i + 0.5) * M_PI / M, u = cos(t), s0 = 0., s1 = sin(t), sine = 0.;
		for (int j = 1; j < J; j++) {
			sine += ce[j] * s1;
			double s2 = 2. * u * s1 - s0;
			s0 = s1;
			s1 = s2;
		}
		env[i] = sqrt(e[i] * e[i] + sine * sine);
	}
	snprintf(name, sizeof(name), "Envelope #%d", r);
	math_graph_add(xs, env, M, name);
	free(ce);

	double W = 0., Wk = 0.;
	for (int i = 0; i < M; i++)
		W += r > 20 ? env[i] : 0.1 * env[i] + env[0];
	for (int k = 0; k < M; k++) {
		double w = r > 20 ? env[k] : 0.1 * env[k] + env[0];
		Wk += w;
		double x = W > 0. ? a + (b - a) * (0.5 + 0.5 * cos((Wk - 0.5 * w) * M_PI / W)) : node_x(k, M, a, b);
		bx[k] = x;
		// a node the error never swings at has nothing to correct
		B[k] = env[k] > 0. ? (eval_polynomial(c, n, x) - f(x)) / env[k] : 0.;
	}
	snprintf(name, sizeof(name), "B curve #%d", r);
	math_graph_add(bx, B, M, name);
}

static void print_coefs(const char *fmt, const double *c, int n)
{
	char *s = print_polynomial(c, n, "x");
	printf(fmt, s ? s : "0");
	free(s);
}

// Each pass measures the error of the fit at 10000 nodes, turns it into the
// correction curve B (error_curve_transform), searches how much of it to add
// (minmax_find_k) and refits to p + 0.1 k B: a tenth of the step found, as the
// best step for the largest error overshoots the equal ripple the passes work
// towards. A pass can still make the fit worse, so c receives the best fit seen,
// the starting one included.
void polynomial_fit_on_function_by_dct_minmax(double (*f)(double), double *c, int n, double a, double b)
{
	const int M = 10000;
	char name[64];
	free_math_graph_array();
	double *xs = (double *) wrcalloc(M, sizeof(double)), *fv = polynomial_function_to_points(f, M, a, b);
	double *p = (double *) wrcalloc(M, sizeof(double)), *e = (double *) wrcalloc(M, sizeof(double));
	double *env = (double *) wrcalloc(M, sizeof(double)), *B = (double *) wrcalloc(M, sizeof(double));
	double *bx = (double *) wrcalloc(M, sizeof(double)), *work = (double *) wrcalloc(M, sizeof(double));
	double *trial = (double *) wrcalloc(n + 1, sizeof(double)), *best = (double *) wrcalloc(n + 1, sizeof(double));
	for (int i = 0; i < M; i++)
		xs[i] = node_x(i, M, a, b);
	math_graph_add(xs, fv, M, "Original curve to fit");
	polynomial_fit_on_points_by_dct(fv, M, c, n, cos_tr, a, b);
	print_coefs("c = %s\n", c, n);
	math_graph_add_y(c, n + 1, "Original polynomial coefs");
	double best_e = samples_error(xs, fv, M, c, n);
	memcpy(best, c, (n + 1) * sizeof(double));
	printf("Preoptimisation error %g\n", best_e);
	for (int r = 0; r < 60; r++) {
		double err = 0.;
		for (int i = 0; i < M; i++) {
			p[i] = eval_polynomial(c, n, xs[i]);
			e[i] = fv[i] - p[i];
			err = fmax(err, fabs(e[i]));
		}
		printf("%d\terror %g\n", r, err);
		snprintf(name, sizeof(name), "Polynomial curve #%d", r);
		math_graph_add(xs, p, M, name);
		snprintf(name, sizeof(name), "Error curve #%d", r);
		math_graph_add(xs, e, M, name);
		if (!(err > 0.))
			break;

		error_curve_transform(f, c, n, a, b, xs, e, M, r, env, B, bx);
		double k = minmax_find_k(xs, fv, p, B, work, M, trial, n, err, a, b);
		printf("\tk = %g\n", k);
		for (int i = 0; i < M; i++)
			work[i] = p[i] + 0.1 * k * B[i];
		snprintf(name, sizeof(name), "a' = a + %.4g*b curve #%d", 0.1 * k, r);
		math_graph_add(xs, work, M, name);
		polynomial_fit_on_points_by_dct(work, M, c, n, cos_tr, a, b);
		print_coefs("\tc = %s\n", c, n);
		double ec = samples_error(xs, fv, M, c, n);
		if (ec < best_e) {
			best_e = ec;
			memcpy(best, c, (n + 1) * sizeof(double));
		}
	}
	memcpy(c, best, (n + 1) * sizeof(double));
	free(xs); free(fv); free(p); free(e); free(env); free(B); free(bx); free(work); free(trial); free(best);
}
