// The convolution's 2D transforms on the OpenCL device (clFFT) against FFTW,
// and the CPU fallback when the device cannot do a transform.
#include <gtest/gtest.h>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>
#include "app/graphics/conv_fft.h"
#include "app/graphics/layer_convolution.h"
#include "app/graphics/compositing.h"
#include "support/memory/alloc.h"
#include "support/math/dsp.h"

// libclFFT frees some of its plan objects with a delete of another type than
// their new, which AddressSanitizer reports from inside clfftDestroyPlan. The
// fault is in the library, so this binary alone, the only one calling clFFT,
// has that one check off.
extern "C" const char *__asan_default_options() { return "new_delete_type_mismatch=0"; }

// The convolution keeps its device plan for the life of the program; the
// tests free it and tear clFFT down at the end so that leaks stay visible
struct ClfftEnvironment : ::testing::Environment
{
	void TearDown() override
	{
		clfft_free_plan(&cl_plan_2D_conv);
		clfft_setup(0);
	}
};
static ::testing::Environment *const clfft_env = ::testing::AddGlobalTestEnvironment(new ClfftEnvironment);

// PoCL compiles each transform length on first use (seconds each, with no
// warm cache in CI), so every test uses the one size of the convolution test
static const xyi_t conv_dim = {8, 8};	// square: both axes share their kernels
static xyi_t test_size() { return calc_2D_fast_convolution_dim(conv_dim, conv_dim); }

static bool no_opencl() { return getenv("MIRAVOLANTEX_NO_OPENCL") != NULL; }

static std::vector<float> noise(size_t count, unsigned seed)
{
	std::vector<float> v(count);
	for (auto &x : v)
	{
		seed = seed * 1664525u + 1013904223u;
		x = (float) (seed >> 8) / 8388608.f - 1.f;
	}
	return v;
}

static double max_abs(const std::vector<float> &v)
{
	double m = 0.;
	for (float x : v)
		m = fmax(m, fabs(x));
	return m;
}

struct Clfft : ::testing::Test
{
	void SetUp() override
	{
		if (no_opencl())
		{
			EXPECT_NE(init_opencl(), 0) << "no driver, no context";
			GTEST_SKIP() << "no OpenCL device";
		}
		ASSERT_EQ(init_opencl(), 0);
	}
};

TEST_F(Clfft, TwoDMatchesFftwAndRoundTrips)
{
	struct { xyi_t n; } cases[] = { {test_size()} };
	for (auto &c : cases)
	{
		const size_t count = (size_t) c.n.x * c.n.y * 2;
		std::vector<float> in = noise(count, 7), dev = in, cpu = in;
		clfft_plan_2d_t p = {};
		cfft_plan_t cp = {};
		ASSERT_EQ(clfft_2d(&clctx, &p, dev.data(), c.n, 0), 0) << c.n.x << "x" << c.n.y;
		ASSERT_EQ(fft2d_device_or_cpu(NULL, NULL, &cp, cpu.data(), c.n, 0), 0);
		const double tol = 1e-6 * max_abs(cpu);
		double worst = 0.;
		for (size_t i = 0; i < count; i++)
			worst = fmax(worst, fabs(dev[i] - cpu[i]));
		EXPECT_LE(worst, tol) << c.n.x << "x" << c.n.y << ": forward";

		ASSERT_EQ(clfft_2d(&clctx, &p, dev.data(), c.n, 1), 0);
		worst = 0.;
		for (size_t i = 0; i < count; i++)
			worst = fmax(worst, fabs(dev[i] - in[i]));
		EXPECT_LE(worst, 1e-6 * max_abs(in)) << c.n.x << "x" << c.n.y << ": round trip";
		clfft_free_plan(&p);
		cfft_plan_free(&cp);
	}
}

// clFFT has no kernels for lengths with a prime factor above 13: the device
// fails, the array is left as it was, and the CPU result comes out instead
TEST_F(Clfft, RefusedSizeFallsBackToTheCpu)
{
	const xyi_t n = {17, 19};
	const size_t count = (size_t) n.x * n.y * 2;
	std::vector<float> in = noise(count, 3), dev = in, cpu = in;
	clfft_plan_2d_t p = {};
	cfft_plan_t cp = {}, cp2 = {};
	EXPECT_NE(clfft_2d(&clctx, &p, dev.data(), n, 0), 0);
	EXPECT_EQ(dev, in) << "a failed device transform leaves the data alone";
	ASSERT_EQ(fft2d_device_or_cpu(&clctx, &p, &cp, dev.data(), n, 0), 0);
	ASSERT_EQ(fft2d_device_or_cpu(NULL, NULL, &cp2, cpu.data(), n, 0), 0);
	EXPECT_EQ(dev, cpu);
	clfft_free_plan(&p);
	cfft_plan_free(&cp);
	cfft_plan_free(&cp2);
}

// The 1D transforms set clFFT up and tear it down; a 2D plan made before must
// survive them
TEST_F(Clfft, OneDimensionalTransformsLeaveTwoDimensionalPlans)
{
	const int n = 16;
	std::vector<float> x = noise(n, 11), spec(n + 2), back(n);
	ASSERT_EQ(clfft_1d_selfcontained_local(&clctx, x.data(), spec.data(), -1, n), 0);
	double sum = 0.;
	for (float v : x)
		sum += v;
	EXPECT_NEAR(spec[0], sum / n, 1e-5) << "the forward transform carries 1/n";

	const xyi_t n2 = test_size();
	std::vector<float> a = noise((size_t) n2.x * n2.y * 2, 5), b = a;
	clfft_plan_2d_t p = {};
	ASSERT_EQ(clfft_2d(&clctx, &p, a.data(), n2, 0), 0);
	ASSERT_EQ(clfft_1d_selfcontained_local(&clctx, x.data(), spec.data(), -1, n), 0);
	ASSERT_EQ(clfft_2d(&clctx, &p, a.data(), n2, 1), 0) << "the 2D plan still works";
	for (size_t i = 0; i < a.size(); i++)
		EXPECT_NEAR(a[i], b[i], 1e-5) << i;
	clfft_free_plan(&p);
}

// The convolution of layers (spectra on the device when there is one) against
// the direct sum; run without a driver too, where the CPU transforms serve
TEST(ClfftConvolution, DeviceOrCpuMatchesTheDirectSum)
{
	const int w = conv_dim.x, h = conv_dim.y;
	float **src = calloc_2d_contig_t(float, h, w), **dst = calloc_2d_contig_t(float, h, w), **ref = calloc_2d_contig_t(float, h, w);
	std::vector<float> a = noise((size_t) w * h, 1), b = noise((size_t) w * h, 2);
	memcpy(src[0], a.data(), a.size() * 4);
	memcpy(dst[0], b.data(), b.size() * 4);
	memcpy(ref[0], b.data(), b.size() * 4);
	conv_device_allow_cpu = 1;	// PoCL counts as the device here
	blend_layers_conv(src, dst, xyi(w, h), xyi(3, 2), 0);
	conv_device_allow_cpu = 0;
	blend_layers_conv_direct(src, ref, w, h, 3, 2, 0);
	double worst = 0., scale = 0.;
	for (int i = 0; i < w * h; i++)
	{
		worst = fmax(worst, fabs(dst[0][i] - ref[0][i]));
		scale = fmax(scale, fabs(ref[0][i]));
	}
	EXPECT_LE(worst, 1e-5 * scale);
	conv_cache_purge_unused();
	conv_cache_purge_unused();
	free_2d((void **) src, 1);
	free_2d((void **) dst, 1);
	free_2d((void **) ref, 1);
}
