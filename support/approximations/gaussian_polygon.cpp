// gaussian_polygon.cpp: see the header.
#include "support/approximations/gaussian_polygon.h"
#include "support/math/polynomials.h"
#include "support/approximations/high_prec.h"
#include "support/approximations/polynomial_fit.h"
#include "support/general/wrappers.h"
#include "support/memory/alloc.h"

#include <cmath>
#include <cstdlib>
#include <mutex>

static const int REF_NODES = 400, REF_TERMS = 62, REF_EVAL_DEGREE = 60;

// cos(k (j + 0.5) pi / N) for the series terms, shared by every row: the same
// values chebyshev_multiplier_by_dct_q forms, computed once instead of per row
static ddouble_t **dct_cos_table_q(void)
{
	ddouble_t **t = calloc_2d_contig_t(ddouble_t, REF_TERMS, REF_NODES);
	for (int k = 0; k < REF_TERMS; k++)
		for (int j = 0; j < REF_NODES; j++)
			t[k][j] = cos_tr_q(div_qd(ddouble(k * (j + 0.5)), 2. * REF_NODES));
	return t;
}

// The value kept for one sample, F being the integral up to X = xr u
static ddouble_t ref_value(int type, ddouble_t F, ddouble_t Y, ddouble_t u, ddouble_t X, ddouble_t J, ddouble_t K)
{
	if (type == 3)
		return div_qq(F, mul_qq(sq_q(u), Y));
	ddouble_t v = div_qq(sub_qq(div_qq(F, Y), J), K);
	if (type == 2)
		v = div_qq(sub_qd(div_qq(v, sq_q(Y)), 1.), sq_q(X));
	return v;
}

double **erf_polygon_ref_polynomial(xyi_t n, int type, double xr, double yr)
{
	const ddouble_t inv_2sqrtpi = string_to_ddouble("0.28209479177387814347403972578038630", NULL);
	const ddouble_t two_pi = mul_qd_simple(Q_PI, 2.);
	ddouble_t **cs = dct_cos_table_q();
	ddouble_t node[REF_NODES], t[REF_NODES], gauss[REF_NODES], J[REF_NODES], K[REF_NODES];
	for (int j = 0; j < REF_NODES; j++) {
		node[j] = chebyshev_node_q(REF_NODES, j);
		t[j] = mul_qd(node[j], xr);
		gauss[j] = mul_qq(gaussian_q(t[j]), inv_2sqrtpi);
		J[j] = div_qq(sub_dq(1., gaussian_q(t[j])), two_pi);
		K[j] = sub_qq(div_qd(sq_q(erf_q(t[j])), 8.), J[j]);
	}
	double **v = calloc_2d_contig_t(double, REF_NODES, REF_NODES);
	ddouble_t g[REF_NODES], c[REF_TERMS], in[REF_TERMS + 1];
	for (int i = 0; i < REF_NODES; i++) {
		ddouble_t Y = mul_qd(node[i], yr);
		for (int j = 0; j < REF_NODES; j++)
			g[j] = mul_qq(erf_q(mul_qq(Y, t[j])), gauss[j]);
		for (int k = 0; k < REF_TERMS; k++) {
			ddouble_t sum = ddouble(0.);
			for (int j = 0; j < REF_NODES; j++)
				sum = add_qq(sum, mul_qq(g[j], cs[k][j]));
			c[k] = div_qd(mul_qd_simple(sum, k == 0 ? 1. : 2.), REF_NODES);
		}
		// the antiderivative, its constant set so that it is 0 at t = 0
		integrate_chebyshev_coefs_q(c, REF_TERMS - 1, in, ddouble(2. * xr));
		in[0] = ddouble(0.);
		in[0] = neg_q(eval_chebyshev_polynomial_q(in, REF_EVAL_DEGREE, ddouble(0.)));
		for (int k = 0; k < REF_NODES; k++) {
			ddouble_t F = eval_chebyshev_polynomial_q(in, REF_EVAL_DEGREE, node[k]);
			ddouble_t r = ref_value(type, F, Y, node[k], t[k], J[k], K[k]);
			v[i][k] = r.hi + r.lo;
		}
	}
	free_2d((void **) cs, 1);
	double **cheb = chebyshev_fit_on_points_by_dct_2d(v, xyi(REF_NODES, REF_NODES), n);
	free_2d((void **) v, 1);
	return cheb;
}

// One surface per type, each built once on first use by whichever thread
// needs it first; the others wait for it
struct ref_surface_t {
	std::once_flag once;
	double **p;
};
static ref_surface_t ref_surface[3];
static const xyi_t ref_degrees = {40, 21};

static void build_ref_surface(int type)
{
	double **cheb = erf_polygon_ref_polynomial(ref_degrees, type, 3.1, 1.1);
	double **p = calloc_2d_contig_t(double, ref_degrees.y + 1, ref_degrees.x + 1);
	chebyshev_coefs_to_polynomial_2d(cheb, ref_degrees, p, -3.1, -1.1, 3.1, 1.1);
	free_2d((void **) cheb, 1);
	ref_surface[type - 1].p = p;
}

double eval_erf_polygon_ref_polynomial(int type, double x, double y)
{
	if (type < 1 || type > 3)
		return NAN;
	ref_surface_t *s = &ref_surface[type - 1];
	std::call_once(s->once, build_ref_surface, type);
	return eval_polynomial_2d(s->p, ref_degrees, x, y);
}
