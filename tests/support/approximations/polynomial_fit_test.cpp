#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>
#include "support/approximations/polynomial_fit.h"
#include "support/approximations/fast_cos.h"
#include "support/math/functions.h"
#include "support/math/polynomials.h"
#include "support/math/debug_graph.h"
#include "support/memory/alloc.h"

TEST(PolynomialFit, DctFitOfAQuadratic)
{
	auto f = [](double x) { return 3 * x * x + 1; };
	double c[5];
	polynomial_fit_on_function_by_dct(f, c, 2, cos_tr, 0., 2.);
	EXPECT_NEAR(c[0], 1., 1e-12);
	EXPECT_NEAR(c[1], 0., 1e-12);
	EXPECT_NEAR(c[2], 3., 1e-12);
	polynomial_fit_on_function_by_dct(f, c, 4, cos_tr, 0., 2.);
	EXPECT_NEAR(c[3], 0., 1e-11);
	EXPECT_NEAR(c[4], 0., 1e-11);
	// a table cosine and few nodes, as fastshort_erf fits
	polynomial_fit_on_function_by_dct_count(f, c, 2, 6, fastcos_tr_d5, 0., 2.);
	EXPECT_NEAR(c[2], 3., 1e-12);
}

TEST(PolynomialFit, ChebyshevAnalysis)
{
	auto id = [](double x) { return x; };
	double ch[4];
	chebyshev_analysis_on_function(id, ch, 3, 64, cos_tr, -1., 1.);
	EXPECT_NEAR(ch[1], 1., 1e-14);
	for (int k : {0, 2, 3})
		EXPECT_NEAR(ch[k], 0., 1e-14);
	chebyshev_analysis_on_function(id, ch, 3, 64, cos_tr, 0., 2.);
	EXPECT_NEAR(ch[0], 1., 1e-14);
	EXPECT_NEAR(ch[1], 1., 1e-14);
	ddouble_t q[4];
	chebyshev_analysis_on_function_dq(id, q, 3, 16, 0., 2.);
	EXPECT_NEAR(q[0].hi, 1., 1e-15);
	EXPECT_NEAR(q[1].hi, 1., 1e-15);
	EXPECT_NEAR(q[2].hi, 0., 1e-15);
}

TEST(PolynomialFit, InterpolationAtAnyDegree)
{
	xy_t p[] = {{0, 1}, {1, 3}, {2, 7}};
	double c[3];
	polynomial_fit_on_points(p, c, 2);
	for (int i = 0; i < 3; i++)
		EXPECT_NEAR(c[i], 1., 1e-14);
	// degree 31 and above used to leave every coefficient at zero. The power
	// basis is ill-conditioned there, so the check is loose but catches zeros.
	for (int N : {31, 34}) {
		xy_t q[40];
		double got[40];
		for (int i = 0; i <= N; i++) {
			double x = cos((i + 0.5) * M_PI / (N + 1));
			q[i] = xy(x, 1. + x * x);
		}
		polynomial_fit_on_points(q, got, N);
		for (double x : {-0.7, -0.3, 0.2, 0.6})
			EXPECT_NEAR(eval_polynomial(got, N, x), 1. + x * x, 1e-3) << N << " " << x;
	}
	double e[5];
	polynomial_fit_on_function([](double x) { return exp(x); }, e, 4, 0., 1.);
	EXPECT_LT(get_polynomial_error([](double x) { return exp(x); }, e, 4, 1, 0., 1.), 1e-4);
}

static double surface(double x, double y) { return 1 + x * y - 2 * y * y + x * x * x; }

TEST(PolynomialFit, TwoVariables)
{
	xyi_t n = xyi(3, 2);
	xyi_t N = xyi(12, 10);
	double **v = polynomial_function_to_point_2d(surface, N, -1., 0., 2., 1.);
	double **p = polynomial_fit_on_points_by_dct_2d(v, N, NULL, n, -1., 0., 2., 1.);
	EXPECT_LT(get_polynomial_error_2d(surface, p, n, 0, -1., 0., 2., 1.), 1e-12);
	EXPECT_NEAR(p[1][1], 1., 1e-12);
	EXPECT_NEAR(p[2][0], -2., 1e-12);
	EXPECT_NEAR(p[0][3], 1., 1e-12);
	free_2d((void **) v, 1);
	free_2d((void **) p, 1);
}

TEST(PolynomialFit, ReduceDigits)
{
	auto f = [](double x) { return 1.2345678 + 0.5 * x; };
	double c[2] = {1.2345678, 0.5};
	// the error is 0 to start with: any rounding raises it, so nothing changes
	EXPECT_EQ(reduce_digits(f, c, 1, 0., 1., 1., 3.), 0.);
	EXPECT_EQ(c[0], 1.2345678);
	EXPECT_EQ(c[1], 0.5);
	// a slightly wrong fit tolerates rounding within twice its error
	double d[2] = {1.2345678 + 1e-3, 0.5};
	double e = reduce_digits(f, d, 1, 0., 1., 2., 3.);
	EXPECT_LE(e, 2e-3 + 1e-12);
	EXPECT_NE(d[0], 1.2345678 + 1e-3);
}

// exp on [0, 1] at degree 2: the truncated Chebyshev series errs by 9.29e-3 at
// most, the equal-ripple quadratic by 8.76e-3. The passes must not end worse
// than they started, and here they get most of the way to the equal ripple.
TEST(PolynomialFit, MinmaxRefinementNeverWorsensTheFit)
{
	auto f = [](double x) { return exp(x); };
	double c[3], plain[3];
	polynomial_fit_on_function_by_dct(f, plain, 2, cos_tr, 0., 1.);
	testing::internal::CaptureStdout();
	polynomial_fit_on_function_by_dct_minmax(f, c, 2, 0., 1.);
	std::string out = testing::internal::GetCapturedStdout();
	double start = get_polynomial_error(f, plain, 2, 0, 0., 1.), end = get_polynomial_error(f, c, 2, 0, 0., 1.);
	EXPECT_LE(end, start * 1.0001);
	EXPECT_LT(end, 0.95 * start) << "the passes should near the equal ripple";
	for (const char *text : { "Preoptimisation error", "0\terror ", "ye coefs:\n", "cos(acos(x)*  3)*", "\tk = ", "\tc = " })
		EXPECT_NE(out.find(text), std::string::npos) << text;

	// and the curves of each pass are there for a developer to look at
	std::vector<std::string> names;
	lock_math_graph();
	for (size_t i = 0; i < graph_array.count; i++)
		names.push_back(graph_array.graph[i].name ? graph_array.graph[i].name : "");
	unlock_math_graph();
	for (const char *name : { "Original curve to fit", "Original polynomial coefs", "Polynomial curve #0",
		"Error curve #0", "Envelope #0", "B curve #0", "Envelope #59" })
		EXPECT_NE(std::find(names.begin(), names.end(), name), names.end()) << name;
	EXPECT_TRUE(std::any_of(names.begin(), names.end(), [](const std::string &n) { return n.rfind("a' = a + ", 0) == 0; }));
	free_math_graph_array();
}
