/*
 * Holds the cosine approximations to the library's cosine, and the SSE functions to their scalar
 * versions. The cosines take their argument in turns, so 1 is a full circle; each is swept over
 * one turn against its own tolerance, then tried at folds and special values. The SSE tests
 * compare with the scalar results by exact equality, and where only the vector function clamps,
 * the expected value is built from the clamped argument.
 */
#include <gtest/gtest.h>
#include <cmath>
#include <cfloat>
#include <random>
#include "support/approximations/fast_cos.h"
#include "support/approximations/fast_float.h"
#include "support/approximations/simd.h"

struct cos_case_t { const char *name; double (*f)(double); double tol; bool float_arg; };
static const cos_case_t cosines[] = {
	{"fastcos_tr_d2", fastcos_tr_d2, 6.2e-7, false},
	{"fastcos_tr_d3", fastcos_tr_d3, 1.9e-9, false},
	{"fastcos_tr_d4", fastcos_tr_d4, 4.7e-12, false},	// the minimax error of its segment layout is 4.63e-12
	{"fastcos_tr_d5", fastcos_tr_d5, 1.4e-15, false},
	{"fastcosf_tr_d2", [](double t) { return (double) fastcosf_tr_d2((float) t); }, 3.9e-6, true},
};

TEST(FastCos, Sweeps)
{
	for (auto &c : cosines) {
		double worst = 0;
		for (int i = 0; i <= 200000; i++) {
			double t = i / 200000.;
			// The reference has to be the cosine of the value the function really gets: rounding t
			// to float can move it by 3e-8 turns, which alone shifts the cosine by almost 1.9e-7.
			if (c.float_arg)
				t = (double) (float) t;
			long double ref = cosl(2 * 3.141592653589793238462643383279502884L * t);
			worst = fmax(worst, (double) fabsl(c.f(t) - ref));
		}
		EXPECT_LE(worst, c.tol) << c.name;

		struct { double t, want; } points[] = {{0, 1}, {1, 1}, {-3, 1}, {0.5, -1}, {0.25, 0}, {0.75, 0}, {-1e-17, 1}, {1e300, 1}, {-0.25, 0}};
		// 1e300 is beyond the float range, so the float function is not asked for it.
		for (auto &p : points)
			if (!(c.float_arg && fabs(p.t) > FLT_MAX)) {
				EXPECT_NEAR(c.f(p.t), p.want, c.tol) << c.name << " of " << p.t;
			}
		EXPECT_TRUE(std::isnan(c.f(NAN))) << c.name;
		EXPECT_TRUE(std::isnan(c.f(INFINITY))) << c.name;
	}
	EXPECT_LT(fastcos_tr_d5(0.25 + 1e-9), 0.);
	EXPECT_EQ(fastcos_tr_d4(0.75), fastcos_tr_d4(0.25));
	// 0.375 mirrors to 0.5 - 0.375 = 0.125 with the sign turned; both are exact in binary, so the
	// results agree to the last bit.
	EXPECT_EQ(fastcos_tr_d5(0.375), -fastcos_tr_d5(0.125));
	EXPECT_NEAR(fastcosf_tr_d2(-1e-9f), 1.f, 3.9e-6);	// t - floor(t) rounds to 1 in float
	EXPECT_NEAR(fastcos_tr_d2(nextafter(1., 0.)), 1., 6.2e-7);	// f + 2 rounds up to 4
}

TEST(FastCos, GetParam)
{
	// With 1 as the last argument, 1.3 leaves 0.3, which folds to 0.5 - 0.3 = 0.2 and flips the
	// sign.
	double t = 1.3, sign = 1;
	fastcos_get_param(&t, &sign, 1);
	EXPECT_NEAR(t, 0.2, 1e-15);
	EXPECT_EQ(sign, -1.);
	t = 1.3, sign = 1;
	uint32 lead = fastcos_get_param(&t, &sign, 3);
	EXPECT_NEAR(t, 0.3, 1e-15);
	EXPECT_EQ(sign, 1.);
	EXPECT_EQ(lead, (uint32) (0.3 / 2 * (1 << 20)));	// leading 20 bits of f
	// With 2, 1.7 leaves 0.7, which folds to 1 - 0.7 = 0.3.
	t = 1.7, sign = 1;
	fastcos_get_param(&t, &sign, 2);
	EXPECT_NEAR(t, 0.3, 1e-15);
	float tf = -2.25f;
	fastcosf_get_param(&tf);
	EXPECT_EQ(tf, 0.75f);
}

static void lanes(__m128 v, float *out) { _mm_storeu_ps(out, v); }

TEST(Simd, MatchesScalarAndClamps)
{
	std::mt19937 rng(9);
	std::uniform_real_distribution<float> d(-5.f, 5.f);
	for (int i = 0; i < 100000; i++) {
		float x[4] = {d(rng), d(rng), d(rng), d(rng)}, g[4], e[4], s[4];
		__m128 v = _mm_loadu_ps(x);
		lanes(_mm_gaussian_d1_ps(v), g);
		lanes(_mm_erfr_d1_ps(v), e);
		lanes(_mm_frgb_to_srgb(_mm_mul_ps(v, _mm_set1_ps(0.25f))), s);
		for (int l = 0; l < 4; l++) {
			float a = fabsf(x[l]);
			ASSERT_EQ(g[l], a <= 4.f ? fastgaussianf_d1(x[l]) : fastgaussianf_d1(4.f)) << x[l];
			float c = fminf(fmaxf(x[l], -4.f), 4.f);
			ASSERT_EQ(e[l], fasterfrf_d1(c)) << x[l];
			ASSERT_EQ(s[l], fast_lsrgbf(x[l] * 0.25f)) << x[l];
		}
	}

	float out[4];
	// NaN has to land on a bound too: the value at 4 here, the one at -4 for erfr, and 1 for sRGB.
	lanes(_mm_gaussian_d1_ps(_mm_setr_ps(5.f, -5.f, NAN, INFINITY)), out);
	for (float o : out) {
		EXPECT_EQ(o, fastgaussianf_d1(4.f));
		EXPECT_GT(o, 0.f);	// the value at 4, not 0
		EXPECT_LT(o, 1e-4f);
	}
	lanes(_mm_erfr_d1_ps(_mm_setr_ps(-5.f, 5.f, NAN, -INFINITY)), out);
	EXPECT_EQ(out[0], fasterfrf_d1(-4.f));
	EXPECT_EQ(out[1], fasterfrf_d1(4.f));
	EXPECT_EQ(out[2], fasterfrf_d1(-4.f));
	EXPECT_EQ(out[3], fasterfrf_d1(-4.f));
	lanes(_mm_frgb_to_srgb(_mm_setr_ps(-1.f, 0.001f, 0.5f, 2.f)), out);
	EXPECT_EQ(out[0], 0.f);
	EXPECT_EQ(out[1], 12.92f * 0.001f);
	EXPECT_NEAR(out[2], 0.7354, 1e-4);
	EXPECT_EQ(out[3], fast_lsrgbf(1.f));
	lanes(_mm_frgb_to_srgb(_mm_setr_ps(NAN, INFINITY, -INFINITY, -0.f)), out);
	EXPECT_EQ(out[0], fast_lsrgbf(1.f));
	EXPECT_EQ(out[1], fast_lsrgbf(1.f));
	EXPECT_EQ(out[2], 0.f);
	EXPECT_EQ(out[3], 0.f);

	// Floats at 32768 are 1/256 apart, so 3 is 3 * 256 = 768 steps.
	__m128i idx = _mm_index_from_vom_ps(0x7FFFFF, _mm_setr_ps(0.f, 1.f, 2.f, 3.f), 32768.f);
	alignas(16) int32_t iv[4];
	_mm_store_si128((__m128i *) iv, idx);
	EXPECT_EQ(iv[3], 3 * 256);
}

TEST(Simd, TwoLaneCosine)
{
	double ts[] = {0, 0.1, 0.25, 0.5, 0.999, -1e-17, -3.7, 12345.678, 1e17, -1e300, nextafter(1., 0.), 0.4999999};
	// Each awkward value shares its vector with an ordinary one, so a lane that disturbs its
	// neighbour shows up.
	for (double a : ts)
		for (double b : {0.3, -0.6}) {
			double in[2] = {a, b}, out[2];
			_mm_storeu_pd(out, _mm_fastcos_tr_d3(_mm_loadu_pd(in)));
			EXPECT_EQ(out[0], fastcos_tr_d3(a)) << a;
			EXPECT_EQ(out[1], fastcos_tr_d3(b)) << b;
			xy_t c = fastcos_tr_d3_xy(a, b);
			EXPECT_EQ(c.x, out[0]);
		}
	double in[2] = {NAN, INFINITY}, out[2];
	_mm_storeu_pd(out, _mm_fastcos_tr_d3(_mm_loadu_pd(in)));
	EXPECT_TRUE(std::isnan(out[0]) && std::isnan(out[1]));
}
