// fit.h: tiling an area with equal squares or rectangles, the sizes of the tiles
// of a tiled image, and the Hilbert curve on a square grid.
// The fitting functions return the side (or size) of the largest equal tiles of
// which n fit in the area as a grid, and write the grid (columns, rows) to *grid
// unless grid is NULL:
//	xyi_t grid;
//	double side = fit_n_squares_in_area(n, &grid, xy(w, h));
// An empty or non-finite area gives the grid (1, 1) and the side max(0, min(w, h)).
// The Hilbert functions take n a power of two up to 32768, so that n*n fits an
// int; index 0 is the cell (0, 0) and index n*n - 1 the cell (n - 1, 0).
#pragma once
#include "support/general/xyz.h"

// Tiling an area
double fit_n_squares_in_area(int n, xyi_t *grid, xy_t area);
double fit_n_squares_in_area_fill_x(int n, xyi_t *grid, xy_t area);	// prefers grids whose columns fill the width
xy_t fit_n_rects_in_area(int n, xyi_t *grid, xy_t area, xy_t aspect);	// rectangles of the proportions aspect
xy_t fit_n_rects_in_area_fill_x(int n, xyi_t *grid, xy_t area, xy_t aspect);
xyi_t get_dim_of_tile(xyi_t fulldim, xyi_t tiledim, xyi_t index);	// the last tile of a row or column is the remainder; 0 past the image

// Hilbert curve
int hilbert_curve_coord_to_index(int n, xyi_t p);
xyi_t hilbert_curve_index_to_coord(int n, int d);
void hilbert_curve_rotate(int n, xyi_t *p, xyi_t r);	// the quadrant turn: when r.y is 0, reflect if r.x is 1, then swap x and y
