/*
 * Blurs, shrinks, samples and recolours images held as interleaved floats or doubles or as
 * rasters, keeping no state between calls. The blur writes a horizontal pass into the output, then
 * runs a vertical pass over that result. The box downscale and the per-pixel loops refuse a raster
 * that lacks the plane for the lowest set bit of the mode. The loops give their callback one
 * address as both input and output, which the pixel functions at the end allow by building the
 * whole result before storing it.
 */
#include "support/graphics/image_processing.h"
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>
#include "support/general/wrappers.h"

// Weights are exp(-(d / radius)^2) for distances d up to 4 radii: radius 2 gives n = 9, a window
// of 17 pixels. Both buffers hold w*h*c floats.
void gaussian_blur(const float *in, float *out, xyi_t dim, int channels, double radius)
{
	if (in == NULL || out == NULL)
	{
		wrfprintf(stderr, "gaussian_blur(0x%p, 0x%p, ... ) can't use NULL buffers.\n", (const void *) in, (void *) out);
		return;
	}
	int w = dim.x, h = dim.y, c = channels;
	// The negated test also catches a NaN radius, which then gives a plain copy like a radius of
	// 0.
	if (w <= 0 || h <= 0 || c <= 0 || !(radius > 0.))
	{
		if (out != in && w > 0 && h > 0 && c > 0)
			memcpy(out, in, (size_t) w * h * c * sizeof(float));
		return;
	}
	int n = (int) floor(4. * radius) + 1;
	std::vector<double> k(n);
	double sum = 0.;
	for (int i = 0; i < n; i++)
	{
		k[i] = exp(-(i / radius) * (i / radius));
		// A weight off the centre serves both sides, so it counts twice; after the division an
		// unclipped window sums to 1.
		sum += i ? 2. * k[i] : k[i];
	}
	for (int i = 0; i < n; i++)
		k[i] /= sum;

	// The source is copied when it is also the destination
	std::vector<float> src_copy;
	const float *src = in;
	// Without the copy, pixel x + 1 would read the already blurred pixel x as its neighbour.
	if (in == out)
	{
		src_copy.assign(in, in + (size_t) w * h * c);
		src = src_copy.data();
	}

	// Horizontal pass
	std::vector<double> acc(c);
	for (int y = 0; y < h; y++)
		for (int x = 0; x < w; x++)
		{
			int x0 = x - (n - 1) > 0 ? x - (n - 1) : 0, x1 = x + n - 1 < w - 1 ? x + n - 1 : w - 1;
			double wsum = 0.;
			std::fill(acc.begin(), acc.end(), 0.);
			for (int xs = x0; xs <= x1; xs++)
			{
				double kw = k[abs(xs - x)];
				wsum += kw;
				const float *p = &src[((size_t) y * w + xs) * c];
				for (int ch = 0; ch < c; ch++)
					acc[ch] += kw * p[ch];
			}
			// Renormalised only where the window was clipped by an edge
			double norm = (x < n - 1 || x > w - n) ? 1. / wsum : 1.;
			for (int ch = 0; ch < c; ch++)
				out[((size_t) y * w + x) * c + ch] = acc[ch] * norm;
		}

	// Vertical pass, column by column
	std::vector<float> col((size_t) h * c);
	for (int x = 0; x < w; x++)
	{
		// The column is saved first because this pass overwrites the same pixels of out that it
		// still has to read.
		for (int y = 0; y < h; y++)
			memcpy(&col[(size_t) y * c], &out[((size_t) y * w + x) * c], c * sizeof(float));
		for (int y = 0; y < h; y++)
		{
			int y0 = y - (n - 1) > 0 ? y - (n - 1) : 0, y1 = y + n - 1 < h - 1 ? y + n - 1 : h - 1;
			double wsum = 0.;
			std::fill(acc.begin(), acc.end(), 0.);
			for (int ys = y0; ys <= y1; ys++)
			{
				double kw = k[abs(ys - y)];
				wsum += kw;
				for (int ch = 0; ch < c; ch++)
					acc[ch] += kw * col[(size_t) ys * c + ch];
			}
			double norm = (y < n - 1 || y > h - n) ? 1. / wsum : 1.;
			for (int ch = 0; ch < c; ch++)
				out[((size_t) y * w + x) * c + ch] = acc[ch] * norm;
		}
	}
}

// Tests bits 1 to 16 from the lowest up, so mode 6 gives 2; 0 when none of them is set.
static int first_mode_bit(int mode)
{
	for (int b = 1; b <= 16; b <<= 1)
		if (mode & b)
			return b;
	return 0;
}

// A raster of the right size and plane is reused, another is freed and remade, so out must be
// initialised on entry.
void image_downscale_fast_box(raster_t *out, xyi_t ratio, int mode, raster_t in)
{
	int m = first_mode_bit(mode);
	if (m == 0 || get_raster_buffer_for_mode(m, in) == NULL || ratio.x <= 0 || ratio.y <= 0)
	{
		wrfprintf(stderr, "image_downscale_fast_box() can't process empty image.\n");
		return;
	}
	// Rounded up so that a partial box at the right or bottom edge still gets a pixel: width 10 at
	// ratio 4 gives 3.
	xyi_t size = xyi((in.dim.x + ratio.x - 1) / ratio.x, (in.dim.y + ratio.y - 1) / ratio.y);
	if (!(out->dim.x == size.x && out->dim.y == size.y && get_raster_buffer_for_mode(m, *out)))
	{
		free_raster(out);
		*out = make_raster(NULL, size, xyi(0, 0), m);
	}
	if (m != IMAGE_USE_FRGB || out->f == NULL)
		return;

	float area = (float) ratio.x * ratio.y;
	for (int oy = 0; oy < size.y; oy++)
		for (int ox = 0; ox < size.x; ox++)
		{
			double s[3] = {0., 0., 0.};
			int count = 0;
			for (int y = oy * ratio.y; y < (oy + 1) * ratio.y && y < in.dim.y; y++)
				for (int x = ox * ratio.x; x < (ox + 1) * ratio.x && x < in.dim.x; x++)
				{
					frgb_t p = in.f[(size_t) y * in.dim.x + x];
					s[0] += p.r;
					s[1] += p.g;
					s[2] += p.b;
					count++;
				}
			// Colour is divided by the full box even when the edge cuts it, and alpha holds area /
			// count to make up for it. With a 4 x 4 box and 8 pixels present, alpha is 2, and
			// colour times alpha is the mean of those 8. The source alpha is not read.
			out->f[(size_t) oy * size.x + ox] = frgb_t{(float) (s[0] / area), (float) (s[1] / area), (float) (s[2] / area), area / count};
		}
}

// Whole coordinates fall on pixels. Corners outside the raster add nothing, so the result fades to
// zero past the edge: x = -0.25 takes 0.75 of column 0.
frgb_t get_raster_pixel_bilinear_frgb(raster_t r, xy_t pos)
{
	double x0 = floor(pos.x), x1 = ceil(pos.x), y0 = floor(pos.y), y1 = ceil(pos.y);
	double fx = pos.x - x0, fy = pos.y - y0;
	struct { double x, y, w; } c[4] = {{x0, y0, (1 - fx) * (1 - fy)}, {x0, y1, (1 - fx) * fy}, {x1, y0, fx * (1 - fy)}, {x1, y1, fx * fy}};
	double s[4] = {0., 0., 0., 0.};
	for (auto &k : c)
	{
		if (k.x < 0 || k.y < 0 || k.x >= r.dim.x || k.y >= r.dim.y)
			continue;
		frgb_t p = get_raster_pixel_in_frgb(r, (size_t) k.y * r.dim.x + (size_t) k.x);
		s[0] += p.r * k.w;
		s[1] += p.g * k.w;
		s[2] += p.b * k.w;
		s[3] += p.a * k.w;
	}
	return frgb_t{(float) s[0], (float) s[1], (float) s[2], (float) s[3]};
}

// Same weighting and edge fade as above; stride is the distance between pixels in doubles, of
// which the first channels values are read.
void get_pixel_bilinear_double(double *result, const double *image, xyi_t dim, int stride, int channels, xy_t pos)
{
	double x0 = floor(pos.x), x1 = ceil(pos.x), y0 = floor(pos.y), y1 = ceil(pos.y);
	double fx = pos.x - x0, fy = pos.y - y0;
	struct { double x, y, w; } c[4] = {{x0, y0, (1 - fx) * (1 - fy)}, {x0, y1, (1 - fx) * fy}, {x1, y0, fx * (1 - fy)}, {x1, y1, fx * fy}};
	for (int ch = 0; ch < channels; ch++)
		result[ch] = 0.;
	for (auto &k : c)
	{
		if (k.x < 0 || k.y < 0 || k.x >= dim.x || k.y >= dim.y)
			continue;
		const double *p = &image[((size_t) k.y * dim.x + (size_t) k.x) * stride];
		for (int ch = 0; ch < channels; ch++)
			result[ch] += p[ch] * k.w;
	}
}

// Mode may name both planes, and then f runs on each one present. Since in and out are the same
// pixel, f must finish reading before it writes.
void image_pixel_process_arg0(int mode, pixel_func_t f, raster_t r)
{
	int m = first_mode_bit(mode);
	if (m == 0 || get_raster_buffer_for_mode(m, r) == NULL)
	{
		wrfprintf(stderr, "image_pixel_process_arg0() can't process empty image.\n");
		return;
	}
	size_t n = (size_t) r.dim.x * r.dim.y;
	if ((mode & IMAGE_USE_FRGB) && r.f)
		for (size_t i = 0; i < n; i++)
			f(&r.f[i], &r.f[i]);
	if ((mode & IMAGE_USE_LRGB) && r.l)
		for (size_t i = 0; i < n; i++)
		{
			frgb_t p = lrgb_to_frgb(r.l[i]);
			f(&p, &p);
			r.l[i] = frgb_to_lrgb(p);
		}
}

void image_pixel_process_arg1f(int mode, pixel_func_arg1f_t f, raster_t r, float arg)
{
	int m = first_mode_bit(mode);
	if (m == 0 || get_raster_buffer_for_mode(m, r) == NULL)
	{
		wrfprintf(stderr, "image_pixel_process_arg1d() can't process empty image.\n");
		return;
	}
	size_t n = (size_t) r.dim.x * r.dim.y;
	if ((mode & IMAGE_USE_FRGB) && r.f)
		for (size_t i = 0; i < n; i++)
			f(&r.f[i], &r.f[i], arg);
	if ((mode & IMAGE_USE_LRGB) && r.l)
		for (size_t i = 0; i < n; i++)
		{
			frgb_t p = lrgb_to_frgb(r.l[i]);
			f(&p, &p, arg);
			r.l[i] = frgb_to_lrgb(p);
		}
}

// Nothing is clamped: 1.5 becomes -0.5.
void pixel_invert_linear(const frgb_t *in, frgb_t *out)
{
	*out = frgb_t{1.f - in->r, 1.f - in->g, 1.f - in->b, in->a};
}

void pixel_alpha_to_grey(const frgb_t *in, frgb_t *out)
{
	*out = frgb_t{in->a, in->a, in->a, in->a};
}

// Applied to the output of image_downscale_fast_box, this brings the cut edge boxes back to their
// true mean.
void pixel_mul_by_own_alpha(const frgb_t *in, frgb_t *out)
{
	*out = frgb_t{in->r * in->a, in->g * in->a, in->b * in->a, in->a};
}

void pixel_mul_by_ratio(const frgb_t *in, frgb_t *out, float ratio)
{
	*out = frgb_t{in->r * ratio, in->g * ratio, in->b * ratio, in->a};
}
