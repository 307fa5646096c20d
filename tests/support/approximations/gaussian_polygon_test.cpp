#include <gtest/gtest.h>
#include <cmath>
#include <thread>
#include "support/approximations/gaussian_polygon.h"

// The integral of erf(Y t) exp(-t^2) / (2 sqrt(pi)) from 0 to X, by Simpson's rule
static double ref_integral(double X, double Y)
{
	const int n = 2000;
	double h = X / n, sum = 0;
	for (int i = 0; i <= n; i++) {
		double t = i * h, f = erf(Y * t) * exp(-t * t) / (2 * sqrt(M_PI));
		sum += f * (i == 0 || i == n ? 1 : (i & 1) ? 4 : 2);
	}
	return sum * h / 3;
}

TEST(GaussianPolygon, SurfacePerTypeBuiltOnceFromAnyThread)
{
	// type 3 keeps F / (u^2 Y) with u = X / 3.1; two threads race to build it
	double got[2];
	std::thread a([&] { got[0] = eval_erf_polygon_ref_polynomial(3, 1.3, 0.4); });
	std::thread b([&] { got[1] = eval_erf_polygon_ref_polynomial(3, 1.3, 0.4); });
	a.join();
	b.join();
	EXPECT_EQ(got[0], got[1]);
	for (double X : {0.5, 1.3, 2.7})
		for (double Y : {-0.9, 0.3, 1.0}) {
			double u = X / 3.1, want = ref_integral(X, Y) / (u * u * Y);
			EXPECT_NEAR(eval_erf_polygon_ref_polynomial(3, X, Y), want, 1e-6 * fabs(want)) << X << " " << Y;
		}
	// another type gets its own surface, not the first one built
	double X = 1.3, Y = 0.4, J = (1 - exp(-X * X)) / (2 * M_PI), K = erf(X) * erf(X) / 8 - J;
	double want1 = (ref_integral(X, Y) / Y - J) / K;
	EXPECT_NEAR(eval_erf_polygon_ref_polynomial(1, X, Y), want1, 1e-5 * fabs(want1));
	EXPECT_TRUE(std::isnan(eval_erf_polygon_ref_polynomial(4, X, Y)));
}
