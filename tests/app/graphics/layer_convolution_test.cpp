// Layer convolution by FFT against the direct sum of compositing, its cache of
// spectra and results, and the FFT wrappers underneath.
#include <gtest/gtest.h>
#include "../app_fixture.h"
#include <cmath>
#include <cstring>
#include <string>
#include <vector>
#include "app/graphics/compositing.h"
#include "app/graphics/conv_fft.h"
#include "app/graphics/image_state.h"
#include "app/sound/sound_state.h"
#include "app/graphics/image_flags.h"
#include "app/sound/sound_flags.h"
#include "app/graphics/layer_convolution.h"
#include "support/memory/alloc.h"

namespace {

struct Img {
	float **p;
	int w, h;
	Img(int w_, int h_) : w(w_), h(h_) { p = calloc_2d_contig_t(float, h, w); }
	~Img() { free_2d((void **) p, 1); }
	Img(const Img &o) : Img(o.w, o.h) { memcpy(p[0], o.p[0], sizeof(float) * w * h); }
	Img &operator=(const Img &) = delete;
	float &at(int x, int y) { return p[y][x]; }
	// Pseudo-random values in [-1, 1), about a third of them 0
	void fill(unsigned seed)
	{
		for (int i = 0; i < w * h; i++)
		{
			seed = seed * 1664525u + 1013904223u;
			p[0][i] = (seed >> 30) == 0 ? 0.f : (float) (seed >> 8) / 8388608.f - 1.f;
		}
	}
};

// Leaves the cache empty after each test, so that each starts from none
class Conv : public ::testing::Test {
protected:
	void SetUp() override { app_init(); }
	void TearDown() override
	{
		conv_cache_purge_unused();
		conv_cache_purge_unused();
	}

	static void direct(const Img &src, Img &dst, int cx, int cy, int looped)
	{
		blend_layers_conv_direct(src.p, dst.p, dst.w, dst.h, cx, cy, looped);
	}
	static void fft(const Img &src, Img &dst, int cx, int cy, int looped)
	{
		blend_two_layers(src.p, dst.p, dst.w, dst.h, cx, cy, looped ? BLEND_CONV_LOOPED : BLEND_CONV, 1);
	}
	static int count(int kind)
	{
		int c = 0;
		for (size_t i = 0; i < conv_cache_as; i++)
			c += conv_cache[i].kind == kind && conv_cache[i].data != NULL;
		return c;
	}
	static float *entry(int kind, const Img &a, const Img *b)
	{
		xyi_t dim = { a.w, a.h };
		xyi_t pad = calc_pad(dim);
		for (size_t i = 0; i < conv_cache_as; i++)
		{
			conv_cache_entry_t *e = &conv_cache[i];
			if (e->kind == kind && e->key1 == conv_image_key(a.p, dim) && (b == NULL || e->key2 == conv_image_key(b->p, dim))
				&& e->padded_w == pad.x && e->padded_h == pad.y)
				return e->data;
		}
		return NULL;
	}
	static xyi_t calc_pad(xyi_t dim);
};

}	// namespace

#include "support/math/dsp.h"
xyi_t Conv::calc_pad(xyi_t dim) { return calc_2D_fast_convolution_dim(dim, dim); }

namespace {

// The largest difference from the direct sum, against the size of its terms
void expect_close(const Img &src, const Img &want, const Img &got, const char *what)
{
	double ssum = 0, dmax = 0;
	for (int i = 0; i < src.w * src.h; i++)
		ssum += fabs(src.p[0][i]);
	for (int i = 0; i < want.w * want.h; i++)
		dmax = fmax(dmax, fabs(want.p[0][i]));
	double tol = 2e-6 * (ssum * 4 + 1) * (dmax + 1);
	for (int y = 0; y < want.h; y++)
		for (int x = 0; x < want.w; x++)
			ASSERT_NEAR(got.p[y][x], want.p[y][x], tol) << what << " at (" << x << ", " << y << ")";
}

TEST_F(Conv, EqualsTheDirectSum)
{
	struct Case { int w, h, cx, cy, looped; const char *name; };
	const Case cases[] = {
		{ 1, 1, 0, 0, 0, "1x1" },
		{ 1, 1, 0, 0, 1, "1x1 looped" },
		{ 7, 5, 3, 2, 0, "prime width, centred kernel" },
		{ 7, 5, 3, 2, 1, "prime width, centred kernel, looped" },
		{ 13, 3, 0, 0, 1, "corner centre, looped" },
		{ 31, 17, 15, 8, 0, "padded beyond the smallest size" },
		{ 31, 17, 40, -3, 1, "centre outside the image, looped" },
		{ 2, 29, 1, 28, 0, "tall" },
	};
	for (const Case &c : cases)
	{
		Img src(c.w, c.h), dst(c.w, c.h);
		src.fill(c.w * 31 + c.h);
		dst.fill(c.w * 7 + c.h * 3 + 1);
		Img want(dst), got(dst);
		direct(src, want, c.cx, c.cy, c.looped);
		fft(src, got, c.cx, c.cy, c.looped);
		expect_close(src, want, got, c.name);
		conv_cache_purge_unused();
	}
}

// A kernel of one pixel leaves the image where it is, or moves it by its offset;
// what passes the right edge is lost, or comes back at the left when looped
TEST_F(Conv, OnePixelKernelShifts)
{
	const int w = 12, h = 6, cx = 4, cy = 2;
	Img img(w, h);
	img.fill(99);
	for (int shift : { 0, 5 })
		for (int looped : { 0, 1 })
		{
			Img src(w, h), got(img);
			src.at(cx + shift, cy) = 1.f;
			fft(src, got, cx, cy, looped);
			for (int y = 0; y < h; y++)
				for (int x = 0; x < w; x++)
				{
					float want = x - shift >= 0 ? img.at(x - shift, y) : looped ? img.at(x - shift + w, y) : 0.f;
					ASSERT_NEAR(got.at(x, y), want, 1e-5f) << "shift " << shift << (looped ? " looped" : "") << " at (" << x << ", " << y << ")";
				}
		}

	Img zero(w, h), got(img);
	fft(zero, got, cx, cy, 1);
	for (int i = 0; i < w * h; i++)
		ASSERT_EQ(got.p[0][i], 0.f) << "an all-zero kernel leaves " << got.p[0][i] << " at " << i;
}

// A NaN in the kernel takes no part, as in the direct sum, instead of turning
// the whole result into NaN
TEST_F(Conv, NanKernelPixelTakesNoPart)
{
	Img src(9, 4), dst(9, 4);
	src.fill(5);
	dst.fill(6);
	src.at(2, 1) = NAN;
	Img want(dst), got(dst);
	direct(src, want, 4, 2, 0);
	fft(src, got, 4, 2, 0);
	src.at(2, 1) = 0.f;
	expect_close(src, want, got, "NaN kernel pixel");
}

// Images of the same pixels in other shapes (a row of 4 and a square of 2 x 2
// hash alike and pad alike) never share a cache entry
TEST_F(Conv, SameBytesOtherShapeIsNotFoundInTheCache)
{
	Img srow(4, 1), drow(4, 1), ssq(2, 2), dsq(2, 2);
	const float s[4] = { 1, 2, 3, 4 }, d[4] = { 0.5f, -1, 2, 0.25f };
	memcpy(srow.p[0], s, sizeof(s));
	memcpy(ssq.p[0], s, sizeof(s));
	memcpy(drow.p[0], d, sizeof(d));
	memcpy(dsq.p[0], d, sizeof(d));
	Img wrow(drow), wsq(dsq);
	direct(srow, wrow, 1, 0, 0);
	direct(ssq, wsq, 1, 1, 0);
	fft(srow, drow, 1, 0, 0);
	fft(ssq, dsq, 1, 1, 0);
	expect_close(srow, wrow, drow, "row");
	expect_close(ssq, wsq, dsq, "square");
}

// A second pass over unchanged layers finds the result; a changed destination
// under the same kernel keeps the kernel's spectrum; what a pass did not use is freed
TEST_F(Conv, CacheReusesAndPurges)
{
	const int w = 10, h = 7;
	Img src(w, h), dst(w, h);
	src.fill(1);
	dst.fill(2);

	Img first(dst);
	fft(src, first, 5, 3, 0);
	conv_cache_purge_unused();
	ASSERT_EQ(count(1), 2);
	ASSERT_EQ(count(2), 1);
	float *ks = entry(1, src, NULL), *result = entry(2, src, &dst);
	ASSERT_NE(ks, nullptr);
	ASSERT_NE(result, nullptr);

	// The cached result is what the second pass reads: spoil it and see it come out
	xyi_t pad = calc_pad(xyi_t{ w, h });
	std::vector<float> keep(result, result + (size_t) pad.x * pad.y);
	for (size_t i = 0; i < keep.size(); i++)
		result[i] = 0.f;
	Img second(dst);
	fft(src, second, 5, 3, 0);
	for (int i = 0; i < w * h; i++)
		ASSERT_EQ(second.p[0][i], 0.f) << "the second pass did not read the cached result at " << i;
	memcpy(result, keep.data(), keep.size() * sizeof(float));
	conv_cache_purge_unused();
	EXPECT_EQ(count(1), 2);
	EXPECT_EQ(count(2), 1);

	// A pass that only reuses the result, then one with a changed destination
	Img again(dst);
	fft(src, again, 5, 3, 0);
	conv_cache_purge_unused();
	Img dst2(dst);
	dst2.at(3, 3) += 1.f;
	Img changed(dst2), want(dst2);
	fft(src, changed, 5, 3, 0);
	EXPECT_EQ(entry(1, src, NULL), ks) << "the kernel's spectrum was computed again";
	direct(src, want, 5, 3, 0);
	expect_close(src, want, changed, "changed destination");
	conv_cache_purge_unused();
	EXPECT_EQ(count(1), 2) << "the old destination's spectrum should be gone";
	EXPECT_EQ(count(2), 1);
	EXPECT_EQ(entry(1, dst, NULL), nullptr);

	// A pass without the convolution (the layer hidden) frees everything
	conv_cache_purge_unused();
	EXPECT_EQ(count(1), 0);
	EXPECT_EQ(count(2), 0);
}

// Compositing passes: the same stack twice finds everything in the cache; a pass
// with the kernel layer turned off leaves nothing behind
TEST_F(Conv, CompositingPassesKeepAndDropTheCache)
{
	const int w = 9, h = 5;
	image_state_t img{};
	sound_state_t s{};
	image_state_init(&img);
	s.img = &img;
	new_dimensions(&img, w, h, 1);
	synthesis_set_live(0);
	image_flags.view_group_only = 0;
	image_flags.loading_layers = 0;
	Img image(w, h), kernel(w, h);
	image.fill(11);
	kernel.fill(12);
	const Img *fills[2] = { &image, &kernel };
	for (int i = 0; i < 2; i++)
	{
		int k = layer_insert(&img);
		layer_t *l = &img.layers[k];
		l->data = calloc_2d_contig_t(float, h, w);
		memcpy(l->data[0], fills[i]->p[0], sizeof(float) * w * h);
		layer_defaults(&img);
		l->mode = i ? BLEND_CONV_LOOPED : BLEND_ADD;
		l->centre_x = 4;
		l->centre_y = 2;
	}
	int kernel_layer = img.layers[0].mode == BLEND_CONV_LOOPED ? 0 : 1;

	Img want(image), got(w, h);
	direct(kernel, want, 4, 2, 1);
	img.needs_processing = 1;
	process_layers(&s);
	memcpy(got.p[0], img.composite[0], sizeof(float) * w * h);
	expect_close(kernel, want, got, "composite");
	EXPECT_EQ(count(1), 2);
	EXPECT_EQ(count(2), 1);
	float *result = entry(2, kernel, &image);
	ASSERT_NE(result, nullptr);

	img.needs_processing = 1;
	process_layers(&s);
	EXPECT_EQ(entry(2, kernel, &image), result) << "the second pass computed the result again";
	EXPECT_EQ(count(1), 2);
	EXPECT_EQ(count(2), 1);

	img.layers[kernel_layer].off = 1;
	img.needs_processing = 1;
	process_layers(&s);
	EXPECT_EQ(count(1), 0);
	EXPECT_EQ(count(2), 0);

	join_live_volume_thread(&s);
	free_image(&img, 1);
	free(img.layers);
}

// Run twice by CTest: on the machine's OpenCL driver, and with none
// (MIRAVOLANTEX_NO_OPENCL, the loader pointed at an empty vendor folder)
TEST_F(Conv, OpenClIsOpenedOnceOrReportedMissing)
{
	if (getenv("MIRAVOLANTEX_NO_OPENCL") == NULL)
	{
		EXPECT_EQ(init_opencl(), 0);
		EXPECT_EQ(init_opencl(), 0) << "the context is made once and kept";
		return;
	}
	EXPECT_NE(init_opencl(), 0);
	EXPECT_EQ(init_opencl(), -1) << "a failure is final";
	EXPECT_STREQ(get_cl_error_string(-1001), "CL_PLATFORM_NOT_FOUND_KHR");
}

//==== FFT wrappers ====

TEST(ConvFft, PaddedForwardThenBackwardGivesTheInput)
{
	cfft_plan_t plan = {};
	const xyi_t dim = { 5, 3 }, padded = { 8, 6 };
	float src[15], sum = 0.f;
	for (int i = 0; i < 15; i++)
		sum += src[i] = (float) (i * 7 % 11) - 4.f;
	float *spec = NULL;
	size_t as = 0;
	ASSERT_EQ(cfft_2D_r2c_padded_fft(&plan, src, 4, (void **) &spec, 4, &as, dim, padded), 0);
	EXPECT_NEAR(spec[0], sum / 48.f, 1e-6f) << "the forward transform carries 1/N";
	float out[48];
	ASSERT_EQ(cfft_2D_c2r_full_ifft(&plan, spec, 4, out, 4, padded), 0);
	for (int y = 0; y < padded.y; y++)
		for (int x = 0; x < padded.x; x++)
		{
			float want = x < dim.x && y < dim.y ? src[y * dim.x + x] : 0.f;
			ASSERT_NEAR(out[y * padded.x + x], want, 1e-5f) << "at (" << x << ", " << y << ")";
		}
	free(spec);
	cfft_plan_free(&plan);
}

TEST(ConvFft, PlanFollowsTheSizeAsked)
{
	cfft_plan_t plan = {};
	float d[32];
	auto delta = [&d] { memset(d, 0, sizeof(d)); d[0] = 1.f; };

	delta();
	ASSERT_EQ(cfft_1D_c2c_fft(&plan, d, 4, 8), 0);
	EXPECT_EQ(plan.n_y, 1);
	for (int i = 0; i < 8; i++)
		ASSERT_NEAR(d[i * 2], 1.f / 8, 1e-7f) << "1D bin " << i;

	// An 8 x 2 transform through the same record
	float src[16] = { 1.f };
	float *spec = NULL;
	size_t as = 0;
	ASSERT_EQ(cfft_2D_r2c_padded_fft(&plan, src, 4, (void **) &spec, 4, &as, xyi_t{ 8, 2 }, xyi_t{ 8, 2 }), 0);
	EXPECT_EQ(plan.n_x, 8);
	EXPECT_EQ(plan.n_y, 2);
	for (int i = 0; i < 16; i++)
		ASSERT_NEAR(spec[i * 2], 1.f / 16, 1e-7f) << "2D bin " << i;
	free(spec);

	delta();
	ASSERT_EQ(cfft_1D_c2c_fft(&plan, d, 4, 8), 0);
	EXPECT_EQ(plan.n_y, 1);
	EXPECT_NEAR(d[14], 1.f / 8, 1e-7f);
	cfft_plan_free(&plan);

	// No plan, or one of an element size that is neither float nor double: nothing is touched
	delta();
	EXPECT_EQ(cfft_1D(&plan, d, 0), -1);
	cfft_1D_create_plan(&plan, 8, 2);
	EXPECT_EQ(cfft_1D(&plan, d, 0), -1);
	EXPECT_EQ(d[0], 1.f);
	EXPECT_EQ(d[2], 0.f);
	EXPECT_EQ(cfft_2D(NULL, d, 0), -1);
}

// Forward transform of n.x * n.y complex values by the definition, scaled 1/N like the wrappers
static std::vector<double> direct_dft(const std::vector<double> &in, xyi_t n)
{
	std::vector<double> out(in.size(), 0.);
	const double N = (double) n.x * n.y;
	for (int ky = 0; ky < n.y; ky++)
		for (int kx = 0; kx < n.x; kx++)
		{
			double re = 0., im = 0.;
			for (int y = 0; y < n.y; y++)
				for (int x = 0; x < n.x; x++)
				{
					double a = -2. * M_PI * ((double) kx * x / n.x + (double) ky * y / n.y);
					double vr = in[(y * n.x + x) * 2], vi = in[(y * n.x + x) * 2 + 1];
					re += vr * cos(a) - vi * sin(a);
					im += vr * sin(a) + vi * cos(a);
				}
			out[(ky * n.x + kx) * 2] = re / N;
			out[(ky * n.x + kx) * 2 + 1] = im / N;
		}
	return out;
}

// Each precision and shape: the forward transform equals the direct DFT, and
// the backward one gives the input back
TEST(ConvFft, BothPrecisionsMatchTheDirectDftAndRoundTrip)
{
	struct { size_t elem; xyi_t n; double tol; } cases[] = {
		{ 4, { 8, 1 }, 1e-6 }, { 4, { 12, 1 }, 1e-6 }, { 4, { 6, 5 }, 1e-6 },
		{ 8, { 8, 1 }, 1e-13 }, { 8, { 12, 1 }, 1e-13 }, { 8, { 6, 5 }, 1e-13 }, { 8, { 16, 16 }, 1e-13 },
	};
	for (auto &c : cases)
	{
		const std::string name = std::to_string(c.elem) + "-byte " + std::to_string(c.n.x) + " x " + std::to_string(c.n.y);
		const size_t N = (size_t) c.n.x * c.n.y;
		std::vector<double> in(N * 2);
		for (size_t i = 0; i < in.size(); i++)
			in[i] = (double) ((i * 37 + 11) % 23) / 8. - 1.4;
		std::vector<double> want = direct_dft(in, c.n);

		std::vector<float> f(in.begin(), in.end());
		std::vector<double> d = in;
		void *data = c.elem == 8 ? (void *) d.data() : (void *) f.data();
		auto at = [&](size_t i) { return c.elem == 8 ? d[i] : (double) f[i]; };

		cfft_plan_t plan = {};
		if (c.n.y == 1)
			cfft_1D_create_plan(&plan, c.n.x, c.elem);
		else
			cfft_2D_create_plan(&plan, c.n, c.elem);
		ASSERT_EQ(plan.elem_size, c.elem) << name;
		int (*fft)(cfft_plan_t *, void *, int) = c.n.y == 1 ? cfft_1D : cfft_2D;
		ASSERT_EQ(fft(&plan, data, 0), 0) << name;
		for (size_t i = 0; i < N * 2; i++)
			ASSERT_NEAR(at(i), want[i], c.tol) << name << ", forward value " << i;
		ASSERT_EQ(fft(&plan, data, 1), 0) << name;
		for (size_t i = 0; i < N * 2; i++)
			ASSERT_NEAR(at(i), in[i], c.tol * 4) << name << ", round trip value " << i;
		cfft_plan_free(&plan);
	}
}

// The padded r2c and c2r functions on double buffers, and a plan that follows
// the precision of the buffer it is asked to transform
TEST(ConvFft, DoublePaddedForwardThenBackwardGivesTheInput)
{
	cfft_plan_t plan = {};
	const xyi_t dim = { 5, 3 }, padded = { 8, 6 };
	float src[15];
	double sum = 0.;
	for (int i = 0; i < 15; i++)
		sum += src[i] = (float) (i * 7 % 11) - 4.f;
	double *spec = NULL;
	size_t as = 0;
	ASSERT_EQ(cfft_2D_r2c_padded_fft(&plan, src, 4, (void **) &spec, 8, &as, dim, padded), 0);
	EXPECT_EQ(plan.elem_size, 8u) << "planned for the double destination";
	EXPECT_NEAR(spec[0], sum / 48., 1e-14);
	double out[48];
	ASSERT_EQ(cfft_2D_c2r_full_ifft(&plan, spec, 8, out, 8, padded), 0);
	for (int y = 0; y < padded.y; y++)
		for (int x = 0; x < padded.x; x++)
		{
			double want = x < dim.x && y < dim.y ? src[y * dim.x + x] : 0.;
			ASSERT_NEAR(out[y * padded.x + x], want, 1e-13) << "at (" << x << ", " << y << ")";
		}

	// The same record then transforms floats: remade in single precision
	float fspec[96] = {};
	fspec[0] = 1.f;
	ASSERT_EQ(cfft_2D_c2r_full_ifft(&plan, fspec, 4, out, 8, padded), 0);
	EXPECT_EQ(plan.elem_size, 4u);
	EXPECT_NEAR(out[47], 1., 1e-6) << "an impulse at bin 0 comes back flat";

	// And a 1D double transform through the 1D path
	double *spec1 = NULL;
	size_t as1 = 0;
	const double row[3] = { 1., 2., 3. };
	ASSERT_EQ(cfft_1D_r2c_padded_fft(&plan, (void *) row, 8, (void **) &spec1, 8, &as1, 3, 4), 0);
	EXPECT_EQ(plan.elem_size, 8u);
	EXPECT_NEAR(spec1[0], 6. / 4., 1e-15);
	EXPECT_NEAR(spec1[2], -2. / 4., 1e-15) << "bin 1 real: (1 - 3) / 4";
	EXPECT_NEAR(spec1[3], -2. / 4., 1e-15) << "bin 1 imaginary: -2 / 4";
	double back[4];
	ASSERT_EQ(cfft_1D_c2r_full_ifft(&plan, spec1, 8, back, 8, 4), 0);
	for (int i = 0; i < 4; i++)
		EXPECT_NEAR(back[i], i < 3 ? row[i] : 0., 1e-14) << "1D value " << i;
	free(spec);
	free(spec1);
	cfft_plan_free(&plan);
}

TEST(ConvFft, CopyIntoPaddedComplexAndBack)
{
	const float src[6] = { 1, 2, 3, 4, 5, 6 };
	float *dst = NULL;
	size_t as = 0;
	ASSERT_EQ(cfft_copy_r2c_pad((void *) src, 4, (void **) &dst, 4, &as, xyi_t{ 3, 2 }, xyi_t{ 4, 4 }), 0);
	for (int i = 0; i < 16; i++)
	{
		int x = i % 4, y = i / 4;
		float want = x < 3 && y < 2 ? src[y * 3 + x] : 0.f;
		ASSERT_EQ(dst[i * 2], want) << "real part of element " << i;
		ASSERT_EQ(dst[i * 2 + 1], 0.f) << "imaginary part of element " << i;
	}
	double back[16];
	cfft_copy_c2r(dst, 4, back, 8, xyi_t{ 4, 4 });
	EXPECT_EQ(back[5], 5.);
	EXPECT_EQ(back[15], 0.);
	EXPECT_NE(cfft_copy_r2c_pad((void *) src, 4, (void **) &dst, 4, &as, xyi_t{ 5, 2 }, xyi_t{ 4, 4 }), 0) << "a source wider than the padding";
	free(dst);

	float a[4] = { 1, 2, 3, -1 }, b[4] = { 0, 1, 2, 2 }, out[4];
	cfft_complex_mul_2D_f(a, b, out, xyi_t{ 2, 1 });
	EXPECT_EQ(out[0], -2.f);	// (1 + 2i) i
	EXPECT_EQ(out[1], 1.f);
	EXPECT_EQ(out[2], 8.f);		// (3 - i)(2 + 2i)
	EXPECT_EQ(out[3], 4.f);
}

}	// namespace
