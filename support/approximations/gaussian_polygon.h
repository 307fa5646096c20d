// gaussian_polygon.h: a reference surface for the Gaussian-weighted integral of
// the error function, F(X, Y) = integral from 0 to X of erf(Y t) exp(-t^2) / (2 sqrt(pi)) dt,
// the quantity behind the light a Gaussian spot puts into a polygon's corner.
// The surface is made from 400 x 400 double-double samples and fitted as a
// two-variable Chebyshev series; what is kept depends on the type:
//	1: (F/Y - J) / K with J = (1 - exp(-X^2)) / (2 pi), K = erf(X)^2 / 8 - J
//	2: ((type 1) / Y^2 - 1) / X^2
//	3: F / (u^2 Y), u = X / xr the normalised X
// eval_erf_polygon_ref_polynomial builds each type's surface once per process
// (degrees 40 in X and 21 in Y over [-3.1, 3.1] x [-1.1, 1.1]), safely from any
// thread, and evaluates it; a type other than 1, 2 or 3 gives NaN.
#pragma once
#include "support/general/xyz.h"

double **erf_polygon_ref_polynomial(xyi_t n, int type, double xr, double yr);	// new Chebyshev coefficients, free_2d(p, 1)
double eval_erf_polygon_ref_polynomial(int type, double x, double y);
