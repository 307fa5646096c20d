// view_resample_test.cpp: the view's resamplers, which run in bands on
// threads with the channels of a pixel in one vector, give the bytes of the
// plain formulas computed one output pixel at a time: smooth and nearest,
// grey, tinted and through the gradient, over sizes, zooms and crop offsets
// (edges and odd sizes among them), and a part of the view as the whole view's part.
#include <gtest/gtest.h>
#include "app/gui/view/image_display.h"
#include "app/gui/view/view_resample.h"
#include "app/gui/view/pixel_blit.h"
#include "app/gui/key_flags.h"
#include "app/graphics/image_state.h"
#include "app/graphics/image_view.h"
#include "app/graphics/window_screen.h"
#include "support/approximations/fast_float.h"
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

//==== The formulas, one output pixel at a time ====

uint8 ref_byte(float v)
{
	return v >= 255.f ? 255 : v > 0.f ? (uint8) v : 0;
}

// Value v as bytes r, g, b, 0 against the block's largest value
void ref_map(int kind, float v, float inv_max, const uint8 *tint, uint8 *o)
{
	float x = std::max(v, 0.f) * inv_max;
	float s = x < FLT_MIN ? 0.f : (float) fastsqrt(x);
	o[3] = 0;
	if (kind == VIEW_MAP_GRADIENT)
	{
		const int W = gradient.pic ? gradient.pic_w : 0;
		if (W <= 0)
		{
			o[0] = o[1] = o[2] = 0;
			return;
		}
		float fi = (float) W * s;
		int i = fi >= (float) (W - 1) ? W - 1 : fi > 0.f ? (int) fi : 0;
		for (int k = 0; k < 3; k++)
			o[k] = gradient.pic[i * 4 + k];
	}
	else if (kind == VIEW_MAP_TINT && tint)
		for (int k = 0; k < 3; k++)
			o[k] = ref_byte(3.f * s * (float) tint[k] + 0.5f);
	else
		o[0] = o[1] = o[2] = ref_byte(255.f * s + 0.5f);
}

float ref_inv_max(float **rows, int w, int h)
{
	float m = 0.f;
	for (int y = 0; y < h; y++)
		if (rows[y])
			for (int x = 0; x < w; x++)
				m = std::max(m, rows[y][x]);
	return m > 0.f ? 1.f / m : 0.f;
}

void ref_map_pixel(int kind, float **rows, uint8 **pic_rows, float inv_max, int x, int y, uint8 *o)
{
	if (rows[y] == NULL)
	{
		for (int k = 0; k < 3; k++)
			o[k] = (uint8) palette_byte(12 + k);
		o[3] = 0;
		return;
	}
	ref_map(kind, rows[y][x], inv_max, pic_rows && pic_rows[y] ? &pic_rows[y][x * 4] : NULL, o);
}

// The tent's taps of output position i along an axis of n, and their weights' sum
void ref_taps(int n, int i, double step, int *k0, int *k1, double *c, double *b, float *sum)
{
	*b = std::max(step, 1.);
	*c = i * step;
	*k0 = std::max(0, (int) ceil(*c - *b));
	*k1 = std::min(n, (int) ceil(*c + *b));
	*sum = 0.f;
	for (int k = *k0; k < *k1; k++)
		*sum += (float) (1. - fabs(k - *c) / *b);
}

void ref_tent_pixel(const uint8 *src, int w, int h, double ax, double ay, int x, int y, uint8 *o)
{
	int kx0, kx1, ky0, ky1;
	double cx, bx, cy, by;
	float sx, sy;
	ref_taps(w, x, ax, &kx0, &kx1, &cx, &bx, &sx);
	ref_taps(h, y, ay, &ky0, &ky1, &cy, &by, &sy);
	const bool divide = !(by == 1. && bx == 1.);
	float acc[3] = {0.f, 0.f, 0.f};
	for (int k = ky0; k < ky1; k++)
	{
		const float wy = (float) (1. - fabs(k - cy) / by);
		for (int l = kx0; l < kx1; l++)
		{
			const float wgt = wy * (float) (1. - fabs(l - cx) / bx);
			for (int c = 0; c < 3; c++)
				acc[c] += wgt * (float) src[((size_t) k * w + l) * 4 + c];
		}
	}
	const float sum = sy * sx;
	for (int c = 0; c < 3; c++)
		o[c] = ref_byte((divide ? (sum > 0.f ? acc[c] / sum : 0.f) : acc[c]) + 1e-3f);
	o[3] = 0;
}

std::vector<uint8> ref_smooth(int kind, float **rows, uint8 **pic_rows, int w, int h, int dw, int dh)
{
	const float inv = ref_inv_max(rows, w, h);
	std::vector<uint8> block((size_t) w * h * 4), out((size_t) dw * dh * 4);
	for (int y = 0; y < h; y++)
		for (int x = 0; x < w; x++)
			ref_map_pixel(kind, rows, pic_rows, inv, x, y, &block[((size_t) y * w + x) * 4]);
	for (int y = 0; y < dh; y++)
		for (int x = 0; x < dw; x++)
			ref_tent_pixel(block.data(), w, h, (double) (w - 1) / dw, (double) (h - 1) / dh, x, y,
				&out[((size_t) y * dw + x) * 4]);
	return out;
}

std::vector<uint8> ref_nearest(int kind, float **rows, uint8 **pic_rows, int w, int h, int dw, int dh)
{
	const float inv = ref_inv_max(rows, w, h);
	std::vector<uint8> out((size_t) dw * dh * 4);
	for (int y = 0; y < dh; y++)
	{
		const int r = std::min(h - 1, (int) ((double) y * (h - 1) / dh + 0.5));
		for (int x = 0; x < dw; x++)
			ref_map_pixel(kind, rows, pic_rows, inv, std::min(w - 1, (int) ((double) x * (w - 1) / dw + 0.5)), r,
				&out[((size_t) y * dw + x) * 4]);
	}
	return out;
}

//==== Fixtures ====

// A w x h image of noise with zeros, negatives, a NaN, a row without data
// every holes-th row (0: none), and a tint picture of the same size
struct Block {
	int w, h;
	std::vector<float> data;
	std::vector<float *> rows;
	std::vector<uint8> pic;
	std::vector<uint8 *> pic_rows;
	Block(int w_, int h_, int holes, unsigned seed) : w(w_), h(h_), data((size_t) w_ * h_), rows(h_),
		pic((size_t) w_ * h_ * 4), pic_rows(h_)
	{
		unsigned r = seed;
		for (size_t i = 0; i < data.size(); i++)
		{
			r = r * 1664525 + 1013904223;
			float v = (float) (r >> 8) / 16777216.f;
			data[i] = i % 97 == 3 ? -v : i % 89 == 5 ? 0.f : v * v * 3.f;
		}
		if (data.size() > 50)
			data[50] = NAN;
		for (size_t i = 0; i < pic.size(); i++)
			pic[i] = (uint8) ((i * 37 + seed) % 251);
		for (int y = 0; y < h; y++)
		{
			rows[y] = holes && y % holes == holes - 1 ? NULL : &data[(size_t) y * w];
			pic_rows[y] = &pic[(size_t) y * w * 4];
		}
	}
};

// The palette's no-data colour and a gradient picture, as the program has them
struct Pictures {
	std::vector<uint8> pal = std::vector<uint8>(16 * 4), grad = std::vector<uint8>(37 * 4);
	uint8 *saved_pic[2] = {palette.pic, gradient.pic};
	int saved_size[4] = {palette.pic_w, palette.pic_h, gradient.pic_w, gradient.pic_h};
	Pictures()
	{
		for (size_t i = 0; i < pal.size(); i++)
			pal[i] = (uint8) (i * 13 + 7);
		for (size_t i = 0; i < grad.size(); i++)
			grad[i] = (uint8) (i * 7 + 1);
		palette.pic = pal.data();
		palette.pic_w = 16;
		palette.pic_h = 1;
		gradient.pic = grad.data();
		gradient.pic_w = 37;
		gradient.pic_h = 1;
	}
	~Pictures()
	{
		palette.pic = saved_pic[0];
		gradient.pic = saved_pic[1];
		palette.pic_w = saved_size[0], palette.pic_h = saved_size[1];
		gradient.pic_w = saved_size[2], gradient.pic_h = saved_size[3];
	}
};

// The first differing pixel of two pictures of dw pixels a row, as "(x, y)", or ""
std::string first_difference(const uint8 *a, const uint8 *b, size_t n, int dw)
{
	for (size_t i = 0; i < n; i++)
		if (a[i] != b[i])
			return "(" + std::to_string(i / 4 % dw) + ", " + std::to_string(i / 4 / dw) + ") byte " +
				std::to_string(i % 4) + ": " + std::to_string(a[i]) + " instead of " + std::to_string(b[i]);
	return "";
}

void expect_same(uint8 *got, const std::vector<uint8> &want, int dw, const std::string &what)
{
	ASSERT_NE(got, nullptr) << what;
	EXPECT_EQ(first_difference(got, want.data(), want.size(), dw), "") << what;
	free(got);
}

}	// namespace

TEST(ViewResample, WholeBlocksMatchThePerPixelFormulas)
{
	Pictures pictures;
	struct {
		int w, h, dw, dh, holes;
	} cases[] = {
		{1, 1, 1, 1, 0},	// one pixel
		{1, 1, 5, 3, 0},	// one pixel enlarged
		{3, 2, 11, 7, 0},	// enlargement: steps below 1, no division
		{13, 9, 13, 9, 4},	// the same size
		{7, 5, 3, 2, 2},	// reductions of odd sizes
		{2, 1000, 1, 999, 0},	// one column out, rows one to one
		{100, 300, 7, 5, 0},	// steep reduction: tens of taps each way
		{331, 17, 330, 16, 5},	// one short each way
		{997, 601, 871, 453, 37},	// odd sizes big enough to run on several threads
		{1990, 60, 1740, 45, 0},	// the view's width
		{3001, 97, 1740, 301, 6},	// a wide, short image shown taller: rows repeat across bands
	};
	for (auto &c : cases)
	{
		Block b(c.w, c.h, c.holes, (unsigned) (c.w * 31 + c.h));
		std::string name = std::to_string(c.w) + "x" + std::to_string(c.h) + " to " + std::to_string(c.dw) + "x" +
			std::to_string(c.dh);
		float **rows = b.rows.data();
		uint8 **pic = b.pic_rows.data();
		expect_same(resize_image(rows, pic, c.w, c.h, c.dw, c.dh),
			ref_smooth(VIEW_MAP_TINT, rows, pic, c.w, c.h, c.dw, c.dh), c.dw, name + ", smooth, tinted");
		expect_same(resize_image(rows, NULL, c.w, c.h, c.dw, c.dh),
			ref_smooth(VIEW_MAP_TINT, rows, NULL, c.w, c.h, c.dw, c.dh), c.dw, name + ", smooth, grey");
		expect_same(resize_image_gradient(rows, c.w, c.h, c.dw, c.dh),
			ref_smooth(VIEW_MAP_GRADIENT, rows, NULL, c.w, c.h, c.dw, c.dh), c.dw, name + ", smooth, gradient");
		expect_same(resize_image_nearest(rows, pic, c.w, c.h, c.dw, c.dh),
			ref_nearest(VIEW_MAP_TINT, rows, pic, c.w, c.h, c.dw, c.dh), c.dw, name + ", nearest, tinted");
		expect_same(resize_image_gradient_nearest(rows, c.w, c.h, c.dw, c.dh),
			ref_nearest(VIEW_MAP_GRADIENT, rows, NULL, c.w, c.h, c.dw, c.dh), c.dw, name + ", nearest, gradient");
	}
}

TEST(ViewResample, CropsOfTheViewMatchThePerPixelFormulas)
{
	// a 640 x 360 image shown at zooms and offsets, the crop at the edges among them
	Pictures pictures;
	const int W = 640, H = 360;
	Block b(W, H, 0, 5);
	struct {
		int x, y, w, h, dw, dh;
	} cases[] = {
		{0, 0, 640, 360, 557, 311},	// the whole image, smaller
		{0, 0, 640, 360, 640, 360},	// the whole image, 1:1
		{213, 97, 101, 59, 557, 311},	// zoomed in, odd offsets
		{630, 350, 10, 10, 33, 21},	// the last 10 x 10 at the bottom right
		{0, 351, 640, 9, 200, 40},	// the last rows, wide
		{1, 0, 639, 360, 3, 2},	// one column in, tiny view
	};
	for (auto &c : cases)
		for (int fast = 0; fast < 2; fast++)
		{
			image_view.crop_x = c.x, image_view.crop_y = c.y, image_view.crop_w = c.w, image_view.crop_h = c.h;
			std::vector<float *> rows(c.h);
			std::vector<uint8 *> pic(c.h);
			for (int i = 0; i < c.h; i++)
			{
				rows[i] = b.rows[c.y + i] + c.x;
				pic[i] = b.pic_rows[c.y + i] + (size_t) c.x * 4;
			}
			std::vector<uint8> want = fast ? ref_nearest(VIEW_MAP_TINT, rows.data(), pic.data(), c.w, c.h, c.dw, c.dh)
				: ref_smooth(VIEW_MAP_TINT, rows.data(), pic.data(), c.w, c.h, c.dw, c.dh);
			std::string name = "crop " + std::to_string(c.x) + "," + std::to_string(c.y) + " " +
				std::to_string(c.w) + "x" + std::to_string(c.h) + " in " + std::to_string(c.dw) + "x" +
				std::to_string(c.dh) + (fast ? ", nearest" : ", smooth");
			expect_same(resize_image_generic_zoom(b.rows.data(), b.pic.data(), W, c.dw, c.dh, fast), want, c.dw, name);
		}
}

TEST(ViewResample, RasterResizeMatchesThePerPixelFormula)
{
	// the waveform strip's resize: first and last rows aligned
	struct {
		int w, h, dw, dh;
	} cases[] = {{6, 3, 3, 3}, {6, 3, 3, 1}, {1990, 57, 1740, 40}, {5, 40, 9, 2}};
	for (auto &c : cases)
	{
		std::vector<uint8> src((size_t) c.w * c.h * 4), got((size_t) c.dw * c.dh * 4), want(got.size());
		for (size_t i = 0; i < src.size(); i++)
			src[i] = (uint8) ((i * 53 + i / 7) % 256);
		resize_raster(src.data(), got.data(), c.w, c.h, c.dw, c.dh);
		for (int y = 0; y < c.dh; y++)
			for (int x = 0; x < c.dw; x++)
				ref_tent_pixel(src.data(), c.w, c.h, (double) (c.w - 1) / c.dw, (double) (c.h - 1) / view_steps(c.dh),
					x, y, &want[((size_t) y * c.dw + x) * 4]);
		EXPECT_EQ(first_difference(got.data(), want.data(), want.size(), c.dw), "")
			<< c.w << "x" << c.h << " to " << c.dw << "x" << c.dh;
	}
}

TEST(ViewResample, PartOfTheViewIsThatPartOfTheWholeView)
{
	// what lies outside the part is left as it was; a part past the edges is cut
	Pictures pictures;
	const int w = 301, h = 157, dw = 263, dh = 141;
	Block b(w, h, 11, 9);
	const uint8 no_data[4] = {9, 8, 7, 0};
	view_map_t m = view_map(VIEW_MAP_TINT, view_rows_max(b.rows.data(), w, h), NULL, 0, no_data);
	std::vector<uint8> block((size_t) w * h * 4);
	view_map_rows(&m, b.rows.data(), b.pic_rows.data(), w, h, block.data());
	const double ax = (double) (w - 1) / dw, ay = (double) (h - 1) / dh;
	std::vector<uint8> whole_smooth((size_t) dw * dh * 4), whole_nearest(whole_smooth.size());
	view_tent_bytes(block.data(), w, h, whole_smooth.data(), dw, dh, ax, ay, view_rect_t{0, 0, dw, dh});
	view_nearest(&m, b.rows.data(), b.pic_rows.data(), w, h, whole_nearest.data(), dw, dh, view_rect_t{0, 0, dw, dh});
	struct {
		const char *name;
		view_rect_t r;
	} cases[] = {
		{"inside", {17, 5, 90, 61}},
		{"one pixel", {100, 100, 101, 101}},
		{"the last column", {dw - 1, 0, dw, dh}},
		{"past every edge", {-20, -3, dw + 50, dh + 9}},
		{"empty", {50, 50, 50, 80}},
		{"outside", {dw, dh, dw + 5, dh + 5}},
	};
	for (auto &c : cases)
	{
		std::vector<uint8> smooth(whole_smooth.size(), 0xAB), nearest(whole_smooth.size(), 0xAB);
		view_tent_bytes(block.data(), w, h, smooth.data(), dw, dh, ax, ay, c.r);
		view_nearest(&m, b.rows.data(), b.pic_rows.data(), w, h, nearest.data(), dw, dh, c.r);
		for (int y = 0; y < dh; y++)
			for (int x = 0; x < dw; x++)
			{
				const bool in = x >= c.r.x0 && x < c.r.x1 && y >= c.r.y0 && y < c.r.y1;
				const size_t i = ((size_t) y * dw + x) * 4;
				for (int k = 0; k < 4; k++)
				{
					ASSERT_EQ(smooth[i + k], in ? whole_smooth[i + k] : 0xAB) << c.name << " smooth " << x << "," << y;
					ASSERT_EQ(nearest[i + k], in ? whole_nearest[i + k] : 0xAB) << c.name << " nearest " << x << "," << y;
				}
			}
	}
}

TEST(ViewResample, InlineSquareRootIsTheApproximationsOwn)
{
	const double cases[] = {FLT_MIN, 1e-30, 0.25, 0.3, 0.5, 0.7071, 0.999999, 1., 1.0000001, 2., 3., 1e10,
		DBL_MIN, DBL_MAX, 0., -1., INFINITY, NAN};
	for (double x : cases)
	{
		double a = view_fastsqrt(x), b = fastsqrt(x);
		EXPECT_TRUE(memcmp(&a, &b, sizeof a) == 0 || (std::isnan(a) && std::isnan(b))) << x << ": " << a << " " << b;
	}
	// every step of the table, on both exponent parities
	for (int i = 0; i < 4096; i++)
	{
		double x = ldexp(1. + i / 4096., i % 7 - 3), a = view_fastsqrt(x), b = fastsqrt(x);
		ASSERT_EQ(memcmp(&a, &b, sizeof a), 0) << x;
	}
}

