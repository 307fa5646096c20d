// matrix.h: determinant, inverse and product of small matrices of doubles.
// A matrix is a flat array stored row by row. matrix_determinant takes a row
// stride so that it can read a sub-matrix of a larger array. The determinant is
// a Laplace expansion, of the order of n! operations: meant for the few-by-few
// systems of fitting code, not for large ones.
//	double inv[9];
//	matrix_inverse(m, inv, 3);	// zeros and a message when m is singular
#pragma once

double matrix_determinant(const double *m, int n, int stride);	// NaN for n < 1, stride < n or no memory
void matrix_inverse(const double *m, double *out, int n);	// out = n*n doubles, zeros when m is singular
void matrix_multiplication(const double *a, const double *b, double *out, int rows, int inner, int cols);	// out (rows x cols) = a (rows x inner) b (inner x cols); out must not overlap a or b
