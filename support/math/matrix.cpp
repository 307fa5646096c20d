// matrix.cpp: see the header.
#include "support/math/matrix.h"
#include "support/general/wrappers.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

// Copies m (n x n, row stride stride) without row skip_r and column skip_c into
// out, an (n-1) x (n-1) matrix of the same stride.
static void matrix_minor(const double *m, int n, int stride, int skip_r, int skip_c, double *out)
{
	for (int r = 0, ro = 0; r < n; r++)
	{
		if (r == skip_r)
			continue;
		for (int c = 0, co = 0; c < n; c++)
			if (c != skip_c)
				out[ro * stride + co++] = m[r * stride + c];
		ro++;
	}
}

// Laplace expansion along row 0; each level holds its minor in one scratch block
static double matrix_determinant_core(const double *m, int n, int stride)
{
	if (n == 1)
		return m[0];
	double *minor = (double *) calloc((size_t) stride * stride, sizeof(double));
	if (minor == NULL)
	{
		wrfprintf(stderr, "matrix_determinant(): no memory for a %dx%d minor\n", n - 1, n - 1);
		return NAN;
	}
	double det = 0.;
	for (int i = 0; i < n; i++)
	{
		matrix_minor(m, n, stride, 0, i, minor);
		double sub = matrix_determinant_core(minor, n - 1, stride);
		det += (i & 1 ? -m[i] : m[i]) * sub;
	}
	free(minor);
	return det;
}

double matrix_determinant(const double *m, int n, int stride)
{
	if (m == NULL || n < 1 || stride < n)
		return NAN;
	return matrix_determinant_core(m, n, stride);
}

// The adjugate divided by the determinant: out[i][j] = cofactor(j, i) / det
void matrix_inverse(const double *m, double *out, int n)
{
	if (n < 1)
		return;
	double det = matrix_determinant(m, n, n);
	double *minor = n > 1 ? (double *) calloc((size_t) n * n, sizeof(double)) : NULL;
	if (det == 0. || std::isnan(det) || (n > 1 && minor == NULL))
	{
		for (int i = 0; i < n * n; i++)
			out[i] = 0.;
		if (det == 0.)
			wrfprintf(stderr, "Determinant of the matrix is 0\n");
		else if (!std::isnan(det))
			wrfprintf(stderr, "matrix_inverse(): no memory for a %dx%d minor\n", n - 1, n - 1);
		free(minor);
		return;
	}
	if (n == 1)
	{
		out[0] = 1. / det;
		return;
	}
	for (int r = 0; r < n; r++)
		for (int c = 0; c < n; c++)
		{
			matrix_minor(m, n, n, r, c, minor);
			double cof = matrix_determinant_core(minor, n - 1, n);
			out[c * n + r] = ((r + c) & 1 ? -cof : cof) / det;
		}
	free(minor);
}

void matrix_multiplication(const double *a, const double *b, double *out, int rows, int inner, int cols)
{
	for (int i = 0; i < rows * cols; i++)
		out[i] = 0.;
	for (int r = 0; r < rows; r++)
		for (int k = 0; k < inner; k++)
			for (int c = 0; c < cols; c++)
				out[r * cols + c] += a[r * inner + k] * b[k * cols + c];
}
