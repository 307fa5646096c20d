// envelope_table.cpp: the interpolation's taps, computed once per size.
#include "app/spectral/envelope_table.h"
#include "app/spectral/bmsq_kernel.h"
#include "support/general/wrappers.h"
#include <cstdlib>

void envelope_table_make(envelope_table_t *t, int in_count, int m, int wrap)
{
	wrap = wrap != 0;
	if (t->m == m && t->in_count == in_count && t->wrap == wrap)
		return;
	envelope_table_free(t);
	if (m < 1 || in_count < 1)
		return;
	t->m = m;
	t->in_count = in_count;
	t->wrap = wrap;
	t->j0 = (int *) wrcalloc(m, sizeof(int));
	t->taps = (unsigned char *) wrcalloc(m, 1);
	t->w = (float *) wrcalloc((size_t) m * 3, sizeof(float));
	// the positions and tap ranges of blackman_square_interpolation; its taps
	// fall at kernel arguments inside (0, 3], where bmsq_kernel reads the table
	// at the same index
	double ratio = (double) in_count / m;
	for (int i = 0; i < m; i++)
	{
		double c = i * ratio;
		int d = (int) (c + 1.5);
		int a = (d < 2 ? 2 : d) - 2, b = d < in_count - 1 ? d : in_count - 1;
		// circular: the taps d-2 .. d, whose kernel arguments lie in (0, 3]
		if (wrap)
		{
			a = d - 2;
			b = d;
		}
		t->j0[i] = a;
		int k = 0;
		for (int j = a; j <= b && k < 3; j++, k++)
			t->w[3 * i + k] = bmsq_kernel(1.5 - c + j);
		t->taps[i] = (unsigned char) k;
		if (a < 0 || a + k > in_count)
			t->taps[i] |= ENVELOPE_WRAPPED;
	}
}

void envelope_table_free(envelope_table_t *t)
{
	free(t->j0);
	free(t->taps);
	free(t->w);
	*t = envelope_table_t{};
}

void envelope_times(const envelope_table_t *t, const float *in, const float *by, float *out)
{
	for (int i = 0; i < t->m; i++)
	{
		const float *w = &t->w[3 * i];
		// summed in the interpolation's order, from 0
		float sum = 0.f;
		if (t->taps[i] & ENVELOPE_WRAPPED)
		{
			int n = t->in_count;
			for (int k = 0; k < (t->taps[i] & ~ENVELOPE_WRAPPED); k++)
			{
				int j = (t->j0[i] + k) % n;
				sum += w[k] * in[j < 0 ? j + n : j];
			}
			out[i] = sum * by[i];
			continue;
		}
		const float *x = &in[t->j0[i]];
		switch (t->taps[i])
		{
		case 3: sum += w[0] * x[0]; sum += w[1] * x[1]; sum += w[2] * x[2]; break;
		case 2: sum += w[0] * x[0]; sum += w[1] * x[1]; break;
		case 1: sum += w[0] * x[0]; break;
		default: break;
		}
		out[i] = sum * by[i];
	}
}
