/*
 * Checks inverse, determinant and product of matrices stored row by row in flat arrays. Small
 * cases have hand-worked results; for sizes 1 to 6 a matrix is multiplied by its computed inverse
 * and compared with the identity.
 */
#include <gtest/gtest.h>
#include <cmath>
#include <string>
#include "support/math/matrix.h"

TEST(Matrix, DiagonalInverse)
{
	double m[] = {2, 0, 0, 4}, inv[4];
	matrix_inverse(m, inv, 2);
	double expected[] = {0.5, 0, 0, 0.25};
	for (int i = 0; i < 4; i++)
		EXPECT_DOUBLE_EQ(inv[i], expected[i]) << i;
}

TEST(Matrix, SingularGivesZerosAndSaysSo)
{
	// The second row is twice the first, so the determinant is 1 * 4 - 2 * 2 = 0. The 9s show that
	// the zeros are really written.
	double m[] = {1, 2, 2, 4}, inv[4] = {9, 9, 9, 9};
	testing::internal::CaptureStderr();
	matrix_inverse(m, inv, 2);
	std::string err = testing::internal::GetCapturedStderr();
	for (int i = 0; i < 4; i++)
		EXPECT_EQ(inv[i], 0.) << i;
	EXPECT_NE(err.find("Determinant of the matrix is 0\n"), std::string::npos) << err;
}

TEST(Matrix, ProductWithInverseIsIdentity)
{
	for (int n = 1; n <= 6; n++)
	{
		double m[36], inv[36], prod[36];
		// Every (n + 1)th element is on the diagonal and gets n added to a value within half a
		// unit of 0, which keeps the matrix invertible.
		for (int i = 0; i < n * n; i++)
			m[i] = ((i * 7919) % 23) / 23. - 0.5 + (i % (n + 1) == 0 ? n : 0);	// diagonally dominant
		matrix_inverse(m, inv, n);
		matrix_multiplication(m, inv, prod, n, n, n);
		for (int r = 0; r < n; r++)
			for (int c = 0; c < n; c++)
				EXPECT_NEAR(prod[r * n + c], r == c ? 1. : 0., 1e-12) << n << ": " << r << "," << c;
	}
}

TEST(Matrix, DeterminantReadsOnlyTheSubMatrix)
{
	// a 3x3 stored with stride 4: the fourth column holds values that must be ignored
	double m[] = {
		2, 0, 1, 1e9,
		1, 3, 2, NAN,
		1, 1, 2, -7,
	};
	EXPECT_DOUBLE_EQ(matrix_determinant(m, 3, 4), 6.);	// 2 (6 - 2) - 0 + 1 (1 - 3)
	EXPECT_DOUBLE_EQ(matrix_determinant(m, 1, 4), 2.);
	// An order of 0, or a stride shorter than a row, gives NaN.
	EXPECT_TRUE(std::isnan(matrix_determinant(m, 0, 4)));
	EXPECT_TRUE(std::isnan(matrix_determinant(m, 3, 2)));
}

TEST(Matrix, RectangularProduct)
{
	double a[] = {1, 2, 3, 4, 5, 6};	// 2x3
	double b[] = {7, 8, 9, 10, 11, 12};	// 3x2
	double out[4] = {99, 99, 99, 99};
	// Sizes are the rows of a, the shared dimension, then the columns of b. The first entry is 1 *
	// 7 + 2 * 9 + 3 * 11 = 58; the 99s must be overwritten, not added to.
	matrix_multiplication(a, b, out, 2, 3, 2);
	double expected[] = {58, 64, 139, 154};
	for (int i = 0; i < 4; i++)
		EXPECT_EQ(out[i], expected[i]) << i;
}
