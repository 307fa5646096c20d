// fit.cpp: see the header.
#include "support/geometry/fit.h"
#include "support/math/ieee754.h"

#include <cmath>
#include <climits>

static void set_grid(xyi_t *grid, int cols, int rows)
{
	if (grid)
		*grid = xyi(cols, rows);
}

// One square, an empty area or a non-finite one: a single cell. Casting the
// estimates below to int would be undefined for infinite or NaN quotients.
static int fit_is_trivial(int n, xy_t area, xyi_t *grid, double *side)
{
	double m = std::isnan(area.x) || std::isnan(area.y) ? 0. : fmin(area.x, area.y);	// a NaN side counts as empty
	if (n > 1 && m > 0. && std::isfinite(area.x * area.y))
		return 0;
	set_grid(grid, 1, 1);
	*side = fmax(0., m);
	return 1;
}

// A column or row estimate, at least 1.
static double fit_estimate(double v)
{
	return v >= 1. ? floor(v) : 1.;
}

// Tries every grid of c0..2c0 columns by r0..2r0 rows that holds n squares and keeps
// the largest side; a later grid wins only with a strictly larger side. With fill_x,
// after the first choice a grid must also fill the width, to 40 ulps.
// The side falls as c or r grows, so when the first grid (c0, r0) already holds n
// nothing later can beat it: that case, which covers every very long area, is
// answered at once, and the search runs only with c0 * r0 < n, so both below n.
static double fit_search(int n, xyi_t *grid, xy_t area, int fill_x)
{
	double k = 1. / sqrt(area.x * area.y / n);
	double c0 = fit_estimate(area.x * k), r0 = fit_estimate(area.y * k);
	if (c0 * r0 >= n)
	{
		set_grid(grid, (int) fmin(c0, INT_MAX), (int) fmin(r0, INT_MAX));
		return fmin(area.x / c0, area.y / r0);
	}

	double best = 0., w_less = double_add_ulp(area.x, -40);
	int best_c = 0, best_r = 0;
	for (long long c = (long long) c0; c <= 2 * (long long) c0; c++)
		for (long long r = (long long) r0; r <= 2 * (long long) r0; r++)
		{
			if (c * r < n)
				continue;
			double side = fmin(area.x / (double) c, area.y / (double) r);
			if (side <= best)
				continue;
			if (fill_x && best_c && (double) c * side < w_less)
				continue;
			best = side;
			best_c = (int) c;
			best_r = (int) r;
		}
	if (best_c)
		set_grid(grid, best_c, best_r);
	return best;
}

double fit_n_squares_in_area(int n, xyi_t *grid, xy_t area)
{
	double side;
	if (fit_is_trivial(n, area, grid, &side))
		return side;
	return fit_search(n, grid, area, 0);
}

double fit_n_squares_in_area_fill_x(int n, xyi_t *grid, xy_t area)
{
	double side;
	if (fit_is_trivial(n, area, grid, &side))
		return side;
	return fit_search(n, grid, area, 1);
}

xy_t fit_n_rects_in_area(int n, xyi_t *grid, xy_t area, xy_t aspect)
{
	double s = fit_n_squares_in_area(n, grid, div_xy(area, aspect));
	return xy(aspect.x * s, aspect.y * s);
}

xy_t fit_n_rects_in_area_fill_x(int n, xyi_t *grid, xy_t area, xy_t aspect)
{
	double s = fit_n_squares_in_area_fill_x(n, grid, div_xy(area, aspect));
	return xy(aspect.x * s, aspect.y * s);
}

// 64-bit arithmetic so that a far index cannot overflow; a tile past the image is empty.
static int tile_dim_1d(int full, int tile, int index)
{
	long long rest = (long long) full - (long long) tile * index;
	long long d = rest < tile ? rest : tile;
	return d < 0 ? 0 : (int) d;
}

xyi_t get_dim_of_tile(xyi_t fulldim, xyi_t tiledim, xyi_t index)
{
	return xyi(tile_dim_1d(fulldim.x, tiledim.x, index.x), tile_dim_1d(fulldim.y, tiledim.y, index.y));
}

void hilbert_curve_rotate(int n, xyi_t *p, xyi_t r)
{
	if (r.y != 0)
		return;
	if (r.x == 1)
		*p = xyi(n - 1 - p->x, n - 1 - p->y);
	*p = xyi(p->y, p->x);
}

// From the largest quadrant down: each level adds the cells of the quadrants
// passed, then turns p into the frame of its quadrant. Reflecting within s
// rather than n leaves the same lower bits, which are all later levels read.
int hilbert_curve_coord_to_index(int n, xyi_t p)
{
	long long d = 0;
	for (int s = n / 2; s > 0; s /= 2)
	{
		xyi_t r = xyi((p.x & s) != 0, (p.y & s) != 0);
		d += (long long) s * s * ((3 * r.x) ^ r.y);
		hilbert_curve_rotate(s, &p, r);
	}
	return (int) d;
}

// From the smallest quadrant up, two bits of d per level.
xyi_t hilbert_curve_index_to_coord(int n, int d)
{
	xyi_t p = xyi(0, 0);
	int t = d;
	for (int s = 1; s < n; s *= 2)
	{
		xyi_t r;
		r.x = 1 & (t / 2);
		r.y = 1 & (t ^ r.x);
		hilbert_curve_rotate(s, &p, r);
		p.x += s * r.x;
		p.y += s * r.y;
		t /= 4;
	}
	return p;
}
