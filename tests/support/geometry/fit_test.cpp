/*
 * Checks how n equal squares or rectangles are packed into an area, how large an image tile is,
 * and how a Hilbert curve maps between index and cell. The packing functions return the cell size
 * and write the grid through a pointer. Fixed cases pin exact answers, while sweeps over many
 * inputs check properties such as enough cells, no overflow of the area, and a mapping that undoes
 * itself.
 */
#include <gtest/gtest.h>
#include <cmath>
#include <cstdlib>
#include <vector>
#include "support/geometry/fit.h"

TEST(Fit, SquaresInArea)
{
	// The grid may have spare cells: 7 squares in a 4x2 area use a 4x2 grid of side 1 with one
	// cell empty.
	struct { int n; xy_t area; double side; xyi_t grid; } cases[] = {
		{2, {1, 100}, 1., {1, 14}},	// one column: the first grid that holds both wins the tie
		{4, {2, 2}, 1., {2, 2}},
		{1, {3, 5}, 3., {1, 1}},
		{3, {3, 1}, 1., {3, 1}},
		{7, {4, 2}, 1., {4, 2}},
	};
	for (auto &c : cases)
	{
		// Starting from -1 shows that the call really writes the grid.
		xyi_t grid = xyi(-1, -1);
		EXPECT_DOUBLE_EQ(fit_n_squares_in_area(c.n, &grid, c.area), c.side) << c.n << " in " << c.area.x << "x" << c.area.y;
		EXPECT_EQ(grid.x, c.grid.x) << c.n << " in " << c.area.x << "x" << c.area.y;
		EXPECT_EQ(grid.y, c.grid.y) << c.n << " in " << c.area.x << "x" << c.area.y;
		// The grid pointer is optional, and leaving it out must not change the side.
		EXPECT_DOUBLE_EQ(fit_n_squares_in_area(c.n, NULL, c.area), c.side);
	}
}

// Empty and non-finite areas must not reach an int conversion of an infinite or NaN estimate
TEST(Fit, EmptyOrNonFiniteAreaGivesOneCell)
{
	// The side is the smaller dimension, or 0 when a dimension is zero, negative or NaN. An
	// infinite width with height 5 therefore gives 5.
	struct { xy_t area; double side; } cases[] = {
		{{0, 5}, 0.}, {{5, 0}, 0.}, {{-3, 5}, 0.}, {{NAN, 5}, 0.}, {{NAN, NAN}, 0.},
		{{INFINITY, 5}, 5.}, {{INFINITY, INFINITY}, INFINITY},
	};
	for (auto &c : cases)
		for (int fill_x = 0; fill_x < 2; fill_x++)
		{
			// Both variants must fall back to a 1x1 grid, even though six squares were asked for.
			xyi_t grid = xyi(-1, -1);
			double side = fill_x ? fit_n_squares_in_area_fill_x(6, &grid, c.area) : fit_n_squares_in_area(6, &grid, c.area);
			EXPECT_EQ(side, c.side) << c.area.x << "x" << c.area.y << " fill_x " << fill_x;
			EXPECT_EQ(grid.x, 1);
			EXPECT_EQ(grid.y, 1);
		}
}

TEST(Fit, EverySquareFitsAndFillXFillsTheWidth)
{
	for (int n = 1; n <= 40; n++)
		for (xy_t area : {xy(16., 9.), xy(1., 3.), xy(100., 1.), xy(7.5, 7.5)})
		{
			xyi_t g;
			double s = fit_n_squares_in_area(n, &g, area);
			// The product is taken in 64 bits so that an oversized grid cannot overflow the check
			// itself.
			EXPECT_GE((long long) g.x * g.y, n);
			EXPECT_LE(g.x * s, area.x * (1. + 1e-12));
			EXPECT_LE(g.y * s, area.y * (1. + 1e-12));

			double sf = fit_n_squares_in_area_fill_x(n, &g, area);
			EXPECT_GE((long long) g.x * g.y, n);
			// Filling the width is an extra constraint, so its side can at best equal the
			// unconstrained one.
			EXPECT_LE(sf, s);
		}

	// rectangles of aspect 2:1 in a 4x1 area: two across
	xyi_t g;
	xy_t r = fit_n_rects_in_area(2, &g, xy(4., 1.), xy(2., 1.));
	EXPECT_DOUBLE_EQ(r.x, 2.);
	EXPECT_DOUBLE_EQ(r.y, 1.);
	EXPECT_EQ(g.x, 2);
	EXPECT_EQ(g.y, 1);
}

// A very long area is answered without walking millions of candidate grids
TEST(Fit, VeryLongArea)
{
	xyi_t g;
	EXPECT_DOUBLE_EQ(fit_n_squares_in_area(3, &g, xy(1e12, 1.)), 1.);
	// The height alone limits the side to 1, so one row is required; the number of columns is left
	// open.
	EXPECT_EQ(g.y, 1);
	EXPECT_DOUBLE_EQ(fit_n_squares_in_area_fill_x(3, &g, xy(1., 1e12)), 1.);
	EXPECT_EQ(g.x, 1);
}

TEST(Fit, TileDimensions)
{
	// Tiles on the far edges are cut to what remains: 1000 - 512 = 488 and 700 - 512 = 188.
	struct { xyi_t full, tile, index, dim; } cases[] = {
		{{1000, 700}, {512, 512}, {1, 1}, {488, 188}},
		{{1000, 700}, {512, 512}, {0, 0}, {512, 512}},
		{{1024, 512}, {512, 512}, {1, 0}, {512, 512}},
		{{1000, 700}, {512, 512}, {2, 5}, {0, 0}},	// past the image
	};
	for (auto &c : cases)
	{
		xyi_t d = get_dim_of_tile(c.full, c.tile, c.index);
		EXPECT_EQ(d.x, c.dim.x) << c.index.x << "," << c.index.y;
		EXPECT_EQ(d.y, c.dim.y) << c.index.x << "," << c.index.y;
	}
}

TEST(Hilbert, SmallestOrder)
{
	// The curve starts at the origin, goes to y = 1, across to x = 1 and back down to y = 0.
	xyi_t order[] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
	for (int d = 0; d < 4; d++)
	{
		xyi_t p = hilbert_curve_index_to_coord(2, d);
		EXPECT_EQ(p.x, order[d].x) << d;
		EXPECT_EQ(p.y, order[d].y) << d;
		EXPECT_EQ(hilbert_curve_coord_to_index(2, order[d]), d);
	}
}

TEST(Hilbert, RoundTripAndNeighbours)
{
	for (int n : {16, 64})
	{
		// Counts the visits to each cell; every count must end at 1, so the curve covers the grid
		// without repeats.
		std::vector<int> seen(n * n, 0);
		xyi_t prev = xyi(0, 0);
		for (int d = 0; d < n * n; d++)
		{
			xyi_t p = hilbert_curve_index_to_coord(n, d);
			// This has to be an ASSERT, because p indexes the seen vector a few lines below.
			ASSERT_TRUE(p.x >= 0 && p.x < n && p.y >= 0 && p.y < n) << n << ": " << d;
			EXPECT_EQ(hilbert_curve_coord_to_index(n, p), d) << n << ": " << d;
			seen[p.y * n + p.x]++;
			if (d > 0)
			{
				// Consecutive indices must be one step apart along one axis, never diagonal.
				EXPECT_EQ(abs(p.x - prev.x) + abs(p.y - prev.y), 1) << n << ": " << d;
			}
			prev = p;
		}
		for (int i = 0; i < n * n; i++)
			EXPECT_EQ(seen[i], 1) << n << ": cell " << i;
		// After the loop prev holds the last cell, which is the corner at the far end of the x
		// axis.
		EXPECT_EQ(prev.x, n - 1) << n;
		EXPECT_EQ(prev.y, 0) << n;
		EXPECT_EQ(hilbert_curve_coord_to_index(n, xyi(0, 0)), 0);
	}

	// the largest grid whose cell count fits an int
	EXPECT_EQ(hilbert_curve_coord_to_index(32768, xyi(32767, 0)), 32768 * 32768 - 1);
	// The cell count is 2^30 = 1073741824; doubling the side would need 2^32.
	xyi_t last = hilbert_curve_index_to_coord(32768, 32768 * 32768 - 1);
	EXPECT_EQ(last.x, 32767);
	EXPECT_EQ(last.y, 0);
}
