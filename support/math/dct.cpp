// dct.cpp: see the header.
#include "support/math/dct.h"

#include <cmath>

struct dct_cos_table_t
{
	double c[8][8];	// c[i][j] = cos(i pi/16 (2j + 1))
};

// Built by the first caller under the language's guarded static initialisation,
// so concurrent first calls wait for one complete table instead of racing on a flag.
static const dct_cos_table_t *dct_cos_table()
{
	static const dct_cos_table_t table = []
	{
		dct_cos_table_t t;
		for (int i = 0; i < 8; i++)
			for (int j = 0; j < 8; j++)
				t.c[i][j] = cos(i * 0.19634954084936207 * (2 * j + 1));
		return t;
	}();
	return &table;
}

static int dct_in_range(xyi_t v)
{
	return v.x >= 0 && v.x < 8 && v.y >= 0 && v.y < 8;
}

double dct_type_II_8x8_coef(xyi_t freq, xyi_t pos)
{
	if (!dct_in_range(freq) || !dct_in_range(pos))
		return NAN;
	return cos(freq.x * 0.19634954084936207 * (2 * pos.x + 1)) * cos(freq.y * 0.19634954084936207 * (2 * pos.y + 1));
}

double dct_type_II_8x8_coef_lut(xyi_t freq, xyi_t pos)
{
	if (!dct_in_range(freq) || !dct_in_range(pos))
		return NAN;
	const dct_cos_table_t *t = dct_cos_table();
	return t->c[freq.x][pos.x] * t->c[freq.y][pos.y];
}

double dct_type_III_8x8_coef(xyi_t freq, xyi_t pos)
{
	double v = dct_type_II_8x8_coef_lut(freq, pos);
	if (freq.x == 0)
		v *= 0.7071067811865476;
	if (freq.y == 0)
		v *= 0.7071067811865476;
	return v;
}

// C(u) C(v) / 4 with C(0) = 1/sqrt(2) and C = 1 otherwise
static double dct_type_II_scale(xyi_t freq)
{
	if (freq.x == 0 && freq.y == 0)
		return 0.125;
	if (freq.x == 0 || freq.y == 0)
		return 0.1767766952966369;
	return 0.25;
}

double dct_type_II_cell(const double *block, xyi_t freq)
{
	double sum = 0.;
	for (int y = 0; y < 8; y++)
		for (int x = 0; x < 8; x++)
			sum += (block[y * 8 + x] - 128.) * dct_type_II_8x8_coef_lut(freq, xyi(x, y));
	return sum * dct_type_II_scale(freq);
}

// 128 + sum/4, written as (512 + sum)/4
double dct_type_III_cell(const double *coef, xyi_t pos)
{
	double sum = 0.;
	for (int v = 0; v < 8; v++)
		for (int u = 0; u < 8; u++)
			sum += coef[v * 8 + u] * dct_type_III_8x8_coef(xyi(u, v), pos);
	return (512. + sum) * 0.25;
}

void dct_type_II_8x8(const double *in, double *out)
{
	for (int v = 0; v < 8; v++)
		for (int u = 0; u < 8; u++)
			out[v * 8 + u] = dct_type_II_cell(in, xyi(u, v));
}

void dct_type_III_8x8(const double *in, double *out)
{
	for (int y = 0; y < 8; y++)
		for (int x = 0; x < 8; x++)
			out[y * 8 + x] = dct_type_III_cell(in, xyi(x, y));
}
