// The engine's real FFT: layout, sign and scaling against a plain DFT, round
// trips at the sizes the engine uses, and many threads transforming at once.
#include <gtest/gtest.h>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <algorithm>
#include <thread>
#include <vector>
#include "app/fftf.h"

namespace {

std::vector<float> random_signal(int n, unsigned seed)
{
	std::vector<float> v(n);
	for (int i = 0; i < n; i++) {
		seed = seed * 1664525u + 1013904223u;
		v[i] = (float) ((seed >> 8) * (1. / 8388608.) - 1.);
	}
	return v;
}

// X_k = sum x_j e^(-2 pi i j k / n) / sqrt(n), laid out half-complex
std::vector<double> naive_halfcomplex(const std::vector<float> &x)
{
	int n = x.size();
	std::vector<double> out(n);
	for (int k = 0; k <= n / 2; k++) {
		double re = 0, im = 0;
		for (int j = 0; j < n; j++) {
			double a = -2. * M_PI * (double) j * k / n;
			re += x[j] * cos(a);
			im += x[j] * sin(a);
		}
		re /= sqrt((double) n);
		im /= sqrt((double) n);
		out[k] = re;
		if (k > 0 && n - k > k)
			out[n - k] = im;
	}
	return out;
}

double max_abs_diff(const float *a, const float *b, int n)
{
	double d = 0;
	for (int i = 0; i < n; i++)
		d = std::max(d, (double) fabsf(a[i] - b[i]));
	return d;
}

}

TEST(Fftf, MatchesPlainDftUpTo64)
{
	for (int n = 1; n <= 64; n++) {
		std::vector<float> x = random_signal(n, n), buf = x;
		std::vector<double> ref = naive_halfcomplex(x);
		fftf(buf.data(), buf.data(), n, 0);
		for (int k = 0; k < n; k++)
			ASSERT_NEAR(buf[k], ref[k], 2e-6 * sqrt((double) n)) << "n " << n << " index " << k;

		fftf(buf.data(), buf.data(), n, 1);
		EXPECT_LT(max_abs_diff(buf.data(), x.data(), n), 1e-5) << "inverse, n " << n;
	}
}

TEST(Fftf, RoundTripsAtEngineSizes)
{
	for (int n : {1, 2, 3, 5, 60, 7500, 177147, 874800}) {
		std::vector<float> x = random_signal(n, 7 + n), buf = x;
		fftf(buf.data(), buf.data(), n, 0);
		fftf(buf.data(), buf.data(), n, 1);
		// rounding grows with log n; values are within -1..1
		EXPECT_LT(max_abs_diff(buf.data(), x.data(), n), 2e-5) << "n " << n;
	}
}

TEST(Fftf, ImpulseGivesFlatSpectrum)
{
	for (int n : {1, 2, 7, 60, 64, 1000}) {
		std::vector<float> buf(n, 0.f);
		buf[0] = 1.f;
		fftf(buf.data(), buf.data(), n, 0);
		for (int k = 0; k < n; k++) {
			bool real_part = k <= n / 2;
			EXPECT_NEAR(buf[k], real_part ? 1. / sqrt((double) n) : 0., 1e-6) << "n " << n << " index " << k;
		}
	}
}

TEST(Fftf, SineLandsInItsBin)
{
	// a cosine of amplitude 1 at bin 5 of 64: Re X_5 = n/2 / sqrt(n); a sine: Im X_5 = -n/2 / sqrt(n)
	int n = 64;
	std::vector<float> c(n), s(n);
	for (int j = 0; j < n; j++) {
		c[j] = cos(2. * M_PI * 5 * j / n);
		s[j] = sin(2. * M_PI * 5 * j / n);
	}
	fftf(c.data(), c.data(), n, 0);
	fftf(s.data(), s.data(), n, 0);
	EXPECT_NEAR(c[5], 4., 1e-5);
	EXPECT_NEAR(c[n - 5], 0., 1e-5);
	EXPECT_NEAR(s[5], 0., 1e-5);
	EXPECT_NEAR(s[n - 5], -4., 1e-5);
}

TEST(Fftf, OtherModesAndArrangements)
{
	int n = 120;
	std::vector<float> x = random_signal(n, 3), ref = x;
	fftf(ref.data(), ref.data(), n, 0);

	// any other mode zeroes the buffer
	std::vector<float> z = x;
	fftf(z.data(), z.data(), n, 2);
	for (int i = 0; i < n; i++)
		ASSERT_EQ(z[i], 0.f) << i;

	// separate arrays: the input is left alone
	std::vector<float> in = x, out(n);
	fftf(in.data(), out.data(), n, 0);
	EXPECT_LT(max_abs_diff(out.data(), ref.data(), n), 1e-6);
	EXPECT_EQ(in, x);

	// a buffer off the SIMD alignment gets the same result
	std::vector<float> big(n + 1);
	std::copy(x.begin(), x.end(), big.begin() + 1);
	fftf(big.data() + 1, big.data() + 1, n, 0);
	EXPECT_LT(max_abs_diff(big.data() + 1, ref.data(), n), 1e-6);

	// nothing happens for no points
	fftf(z.data(), z.data(), 0, 0);
}

TEST(Fftf, ManyThreadsAtOnce)
{
	// Each thread runs several sizes, some shared, so that plans are made and
	// used concurrently; results must equal those of one thread alone.
	const int sizes[] = {60, 7500, 4096, 3125, 90000, 243, 64800, 1000};
	std::vector<std::vector<float>> ref;
	for (int n : sizes) {
		std::vector<float> v = random_signal(n, n * 3);
		fftf(v.data(), v.data(), n, 0);
		ref.push_back(v);
	}

	std::vector<int> bad(8, 0);
	std::vector<std::thread> threads;
	for (int t = 0; t < 8; t++)
		threads.emplace_back([&, t]() {
			for (int round = 0; round < 4; round++)
				for (int s = 0; s < 8; s++) {
					int which = (s + t) % 8, n = sizes[which];
					std::vector<float> v = random_signal(n, n * 3);
					fftf(v.data(), v.data(), n, 0);
					if (max_abs_diff(v.data(), ref[which].data(), n) > 1e-6)
						bad[t]++;
					fftf(v.data(), v.data(), n, 1);	// inverse plans too
				}
		});
	for (auto &th : threads)
		th.join();
	for (int t = 0; t < 8; t++)
		EXPECT_EQ(bad[t], 0) << "thread " << t;
}

// The split forward transform's packed layout, unpacked to fftf's half-complex one
std::vector<float> unpack_split(const std::vector<float> &o)
{
	int n = o.size();
	std::vector<float> hc(n);
	hc[0] = o[0];
	hc[n / 2] = o[1];
	for (int k = 1; k < n / 2; k++) {
		hc[k] = o[2 * k];
		hc[n - k] = o[2 * k + 1];
	}
	return hc;
}

// Runs every piece of every phase, in reverse order within a phase when asked
std::vector<float> run_split(const std::vector<float> &in, int n, bool reverse)
{
	std::vector<float> out(n, -7.f);
	fftf_split_t t;
	if (!fftf_split_init(&t, in.data(), in.size(), out.data(), n))
		return {};
	for (int ph = 0; ph < FFTF_SPLIT_PHASES; ph++)
		for (int i = 0; i < FFTF_SPLIT_PIECES; i++)
			EXPECT_EQ(fftf_split_piece(&t, ph, reverse ? FFTF_SPLIT_PIECES - 1 - i : i), 1);
	fftf_split_free(&t);
	return out;
}

TEST(Fftf, SplitForwardMatchesWholeTransform)
{
	// sizes as the analysis makes them (smooth up to 17), with and without padding
	struct { int n, n_in; } cases[] = {
		{65536, 65536},		// 256 x 128
		{874800, 700000},	// zero-padded
		{139264, 139263},	// a factor 17; an odd input leaves half of the last point zero
		{180180, 90001},	// factors up to 13, short input
	};
	for (auto &c : cases) {
		std::vector<float> x = random_signal(c.n_in, c.n), padded(c.n, 0.f);
		std::copy(x.begin(), x.end(), padded.begin());
		fftf(padded.data(), padded.data(), c.n, 0);
		std::vector<float> got = run_split(x, c.n, false);
		ASSERT_EQ((int) got.size(), c.n) << "n " << c.n;
		EXPECT_LT(max_abs_diff(unpack_split(got).data(), padded.data(), c.n), 5e-5) << "n " << c.n;

		// the pieces in another order, or on other threads, give the same bits
		EXPECT_EQ(run_split(x, c.n, true), got) << "n " << c.n;
	}
}

TEST(Fftf, SplitPiecesOnThreadsGiveTheSameBits)
{
	int n = 874800;
	std::vector<float> x = random_signal(n, 11), ref = run_split(x, n, false), out(n);
	fftf_split_t t;
	ASSERT_TRUE(fftf_split_init(&t, x.data(), n, out.data(), n));
	for (int ph = 0; ph < FFTF_SPLIT_PHASES; ph++) {
		std::atomic<int> next(0), failed(0);
		std::vector<std::thread> threads;
		for (int k = 0; k < 5; k++)
			threads.emplace_back([&]() {
				for (int i; (i = next.fetch_add(1)) < FFTF_SPLIT_PIECES; )
					if (!fftf_split_piece(&t, ph, i))
						failed++;
			});
		for (auto &th : threads)
			th.join();
		EXPECT_EQ(failed.load(), 0);
	}
	fftf_split_free(&t);
	EXPECT_EQ(out, ref);
}

TEST(Fftf, SplitRefusesWhatItCannotSplit)
{
	std::vector<float> x(200000, 0.5f), out(200000);
	struct { const char *why; int n; } cases[] = {
		{"odd", 177147},
		{"small", 4096},
		{"a large prime half", 2 * 65537},
	};
	for (auto &c : cases) {
		fftf_split_t t;
		EXPECT_EQ(fftf_split_init(&t, x.data(), c.n, out.data(), c.n), 0) << c.why;
	}
}

TEST(Fftf, InverseFromComplexBins)
{
	// the bins of a half-complex spectrum, interleaved, over sqrt(n), give fftf's inverse
	for (int n : {2, 7, 60, 1000, 88200}) {
		std::vector<float> hc = random_signal(n, 5 + n), ref = hc;
		fftf(ref.data(), ref.data(), n, 1);
		float *bins = fftf_alloc_bins(n);
		ASSERT_NE(bins, nullptr);
		double s = 1. / sqrt((double) n);
		bins[0] = hc[0] * s;
		for (int k = 1; k <= n / 2; k++) {
			bins[2 * k] = hc[k] * s;
			bins[2 * k + 1] = n - k > k ? hc[n - k] * s : 0.f;
		}
		std::vector<float> out(n + 1);
		// an output off the SIMD alignment takes an unaligned plan
		EXPECT_EQ(fftf_inverse_bins(bins, out.data() + 1, n), 0);
		EXPECT_LT(max_abs_diff(out.data() + 1, ref.data(), n), 2e-5) << "n " << n;
		fftf_free_bins(bins);
	}
	std::vector<float> out(4, 1.f);
	EXPECT_EQ(fftf_inverse_bins(nullptr, out.data(), 4), -1);
	EXPECT_EQ(out, std::vector<float>(4, 0.f));
}

// A plan made ahead on another thread, for buffers some floats past a
// 64-byte line, is the plan the transform would make itself on such a
// buffer: the same bits. Plans freed meanwhile, while that thread plans,
// are given back without waiting for it.
TEST(Fftf, PlansMadeAheadGiveTheTransformsOwnBits)
{
	auto at_line = [](std::vector<float> &v, int offset) {
		return (float *) (((uintptr_t) v.data() + 63) / 64 * 64) + offset;
	};
	for (int n : {1000, 3 * 5 * 7 * 11 * 13, 129600})
		for (int mode : {0, 1})
			for (int offset : {0, 2, 4, 9}) {
				SCOPED_TRACE(testing::Message() << n << " points, mode " << mode << ", " << offset << " floats past a line");
				fftf_plan_t *ahead = fftf_plan_make(n, mode), *own = fftf_plan_make(n, mode), *other = fftf_plan_make(n + 2, mode);
				ASSERT_TRUE(ahead && own && other);
				std::vector<float> x = random_signal(n, n + mode + offset), a(n + 32), b(n + 32), c(n + 34);
				float *pa = at_line(a, offset), *pb = at_line(b, offset);
				fftf_planned(other, at_line(c, 0), at_line(c, 0));
				int made = 0;
				std::thread planner([&] { made = fftf_plan_ahead(ahead, offset); });
				fftf_plan_free(other);	// beside the planner: left to it, or destroyed here
				planner.join();
				EXPECT_EQ(made, 1);
				std::copy(x.begin(), x.end(), pa);
				std::copy(x.begin(), x.end(), pb);
				fftf_planned(ahead, pa, pa);
				fftf_planned(own, pb, pb);
				EXPECT_EQ(memcmp(pa, pb, n * sizeof(float)), 0);
				fftf_plan_free(ahead);
				fftf_plan_free(own);
			}
	fftf_plans_flush();
	fftf_plan_t *p = fftf_plan_make(64, 0);
	EXPECT_EQ(fftf_plan_ahead(NULL, 0), 1);
	EXPECT_EQ(fftf_plan_ahead(p, -1), 0);
	EXPECT_EQ(fftf_plan_ahead(p, 16), 0);
	fftf_plan_free(p);
}

// A plan of the caller's own gives fftf's bits, on aligned and unaligned
// buffers, from several threads at once, and refuses what fftf can't plan
TEST(Fftf, OwnPlansGiveFftfsBits)
{
	for (int n : {2, 15, 1000, 1 << 14, 3 * 5 * 7 * 11 * 13})
		for (int mode : {0, 1}) {
			SCOPED_TRACE(testing::Message() << n << " points, mode " << mode);
			fftf_plan_t *p = fftf_plan_make(n, mode);
			ASSERT_NE(p, nullptr);
			std::vector<float> x = random_signal(n + 1, n + mode);
			// an unaligned buffer takes another plan than an aligned one, in both
			for (int offset : {0, 1}) {
				std::vector<float> want(n + 1), buf(n + 1);
				std::copy(x.begin(), x.begin() + n, want.begin() + offset);
				std::copy(x.begin(), x.begin() + n, buf.begin() + offset);
				fftf(want.data() + offset, want.data() + offset, n, mode);
				EXPECT_EQ(fftf_planned(p, buf.data() + offset, buf.data() + offset), 0);
				ASSERT_EQ(memcmp(buf.data() + offset, want.data() + offset, n * sizeof(float)), 0) << "offset " << offset;
			}
			std::vector<std::vector<float>> outs(4, std::vector<float>(n));
			std::vector<std::thread> threads;
			for (auto &o : outs)
				threads.emplace_back([&, out = o.data()] { fftf_planned(p, x.data(), out); });
			for (auto &t : threads)
				t.join();
			std::vector<float> want(n);
			fftf(x.data(), want.data(), n, mode);
			for (auto &o : outs)
				EXPECT_EQ(memcmp(o.data(), want.data(), n * sizeof(float)), 0);
			fftf_plan_free(p);
		}
	EXPECT_EQ(fftf_plan_make(1, 0), nullptr);
	EXPECT_EQ(fftf_plan_make(16, 2), nullptr);
	float v[4] = {1, 2, 3, 4};
	EXPECT_EQ(fftf_planned(NULL, v, v), 0);
	EXPECT_EQ(v[0], 1.f);
	fftf_plan_free(NULL);
}

TEST(Fftf, CosFast)
{
	// accurate over a few turns; far out the argument's own rounding dominates
	struct { float x, expected; } cases[] = {
		{0.f, 1.f}, {(float) M_PI, -1.f}, {(float) (M_PI / 2), 0.f}, {-1.f, (float) cos(-1.)},
		{10.f, (float) cos(10.)},
	};
	for (auto &c : cases)
		EXPECT_NEAR(cosfastf(c.x), c.expected, 2e-6) << c.x;
	for (double x = -7; x < 7; x += 0.01)
		ASSERT_NEAR(cosfastf(x), cos((float) x), 2e-6) << x;
}

// The complex transforms of the caller's own plans: both signs and no
// scaling, against a plain DFT, in place and apart (the input then left as
// it was), on buffers at a 64-byte line and off it
TEST(Fftf, ComplexPlansMatchPlainDft)
{
	for (int n : {1, 2, 7, 60, 136, 3 * 5 * 7 * 11})
		for (int mode : {0, 1})
			for (int offset : {0, 2})
			for (int apart : {0, 1}) {
				SCOPED_TRACE(testing::Message() << n << " points, mode " << mode << ", " << offset << " floats past a line, apart " << apart);
				std::vector<float> x = random_signal(2 * n, 3 * n + mode), v(2 * n + 16 + offset), vo(2 * n + 16 + offset);
				float *in = (float *) (((uintptr_t) v.data() + 63) / 64 * 64) + offset;
				float *buf = apart ? (float *) (((uintptr_t) vo.data() + 63) / 64 * 64) + offset : in;
				std::copy(x.begin(), x.end(), in);
				fftf_cplan_t *p = fftf_cplan_make(n, mode);
				ASSERT_NE(p, nullptr);
				ASSERT_EQ(fftf_cplanned(p, in, buf), 0);
				fftf_cplan_free(p);
				if (apart) {
					EXPECT_TRUE(std::equal(x.begin(), x.end(), in)) << "the input was written";
				}
				const double sign = mode == 0 ? -1. : 1.;
				double worst = 0.;
				for (int k = 0; k < n; k++) {
					double re = 0., im = 0.;
					for (int j = 0; j < n; j++) {
						double a = sign * 2. * M_PI * (double) ((long) j * k % n) / n;
						re += x[2 * j] * cos(a) - x[2 * j + 1] * sin(a);
						im += x[2 * j] * sin(a) + x[2 * j + 1] * cos(a);
					}
					worst = std::max(worst, std::max(fabs(buf[2 * k] - re), fabs(buf[2 * k + 1] - im)));
				}
				EXPECT_LT(worst, 2e-6 * n) << "largest difference " << worst;
			}
	EXPECT_EQ(fftf_cplan_make(0, 1), nullptr);
	EXPECT_EQ(fftf_cplan_make(16, 2), nullptr);
	float v[8] = {1, 2, 3, 4, 5, 6, 7, 8};
	EXPECT_EQ(fftf_cplanned(NULL, v, v), -1);
	EXPECT_EQ(v[0], 1.f);
	// arrays that overlap without being the same are refused, untouched
	fftf_cplan_t *p = fftf_cplan_make(2, 1);
	EXPECT_EQ(fftf_cplanned(p, v, v + 2), -1);
	EXPECT_EQ(fftf_cplanned(p, v + 2, v), -1);
	EXPECT_EQ(fftf_cplanned(p, v, NULL), -1);
	for (int k = 0; k < 8; k++)
		EXPECT_EQ(v[k], k + 1.f);
	EXPECT_EQ(fftf_cplanned(p, v, v + 4), 0);	// side by side
	EXPECT_EQ(v[4], 4.f);
	EXPECT_EQ(v[5], 6.f);
	fftf_cplan_free(p);
	EXPECT_EQ(fftf_cplan_ahead(NULL, 0), 1);
	EXPECT_EQ(fftf_cplan_ahead(NULL, 1), 1);
	fftf_cplan_free(NULL);
}

// A complex plan made ahead on another thread is the plan the transform
// would make itself on buffers at a 64-byte line, in place or apart: the
// same bits, from several threads at once. Plans freed meanwhile, while that
// thread plans, are given back without waiting for it.
TEST(Fftf, ComplexPlansMadeAheadGiveTheTransformsOwnBits)
{
	auto at_line = [](std::vector<float> &v) { return (float *) (((uintptr_t) v.data() + 63) / 64 * 64); };
	for (int n : {1000, 3 * 5 * 7 * 11 * 13, 129600})
		for (int mode : {0, 1})
			for (int apart : {0, 1}) {
			SCOPED_TRACE(testing::Message() << n << " points, mode " << mode << ", apart " << apart);
			fftf_cplan_t *ahead = fftf_cplan_make(n, mode), *own = fftf_cplan_make(n, mode), *other = fftf_cplan_make(n + 2, mode);
			ASSERT_TRUE(ahead && own && other);
			std::vector<float> x = random_signal(2 * n, n + mode), c(2 * n + 20);
			ASSERT_EQ(fftf_cplanned(other, at_line(c), at_line(c)), 0);
			int made = 0;
			std::thread planner([&] { made = fftf_cplan_ahead(ahead, apart); });
			fftf_cplan_free(other);	// beside the planner: left to it, or destroyed here
			planner.join();
			EXPECT_EQ(made, 1);
			auto run = [&](fftf_cplan_t *p, std::vector<float> &in, std::vector<float> &out) {
				std::copy(x.begin(), x.end(), at_line(in));
				fftf_cplanned(p, at_line(in), apart ? at_line(out) : at_line(in));
				return apart ? at_line(out) : at_line(in);
			};
			std::vector<std::vector<float>> ins(4, std::vector<float>(2 * n + 16)), outs = ins;
			std::vector<const float *> got(4);
			std::vector<std::thread> threads;
			for (int t = 0; t < 4; t++)
				threads.emplace_back([&, t] { got[t] = run(ahead, ins[t], outs[t]); });
			for (auto &t : threads)
				t.join();
			std::vector<float> want_in(2 * n + 16), want_out(2 * n + 16);
			const float *want = run(own, want_in, want_out);
			for (const float *g : got)
				EXPECT_EQ(memcmp(g, want, 2 * n * sizeof(float)), 0);
			fftf_cplan_free(ahead);
			fftf_cplan_free(own);
		}
	fftf_plans_flush();
}
