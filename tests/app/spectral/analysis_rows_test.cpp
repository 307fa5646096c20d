// The analysis's rows against a reference that makes each row the long way:
// the band in half-complex layout and its quadrature partner (the band times
// i), each through fftf's real inverse transform, the magnitude of the pair,
// and the Blackman downsampling to the columns. The analysis makes a row from
// one complex transform of the band alone; the two must agree to float
// rounding, relative to each row's peak, for tones, noise and a click, in
// rows whose transform is wider than the columns and in rows at the columns,
// these also as chirp-z transforms (column counts with a large prime factor).
#include <gtest/gtest.h>
#include "../app_fixture.h"
#include <algorithm>
#include <cmath>
#include <random>
#include <vector>
#include "app/spectral/analysis.h"
#include "app/spectral/engine_helpers.h"
#include "app/spectral/freq_axis.h"
#include "app/fftf.h"
#include "support/math/dsp.h"
#include "support/memory/alloc.h"

namespace {

const int SR = 44100;

struct settings_t {
	float fmin = 100, fmax = 6400, pps = 100, bpo = 12, min_bpo = 24, transition_pps = 100, base = 2;
	int h = 73;
};

int largest_prime_factor(int n)
{
	int p = 1;
	for (int d = 2; d * d <= n; d++)
		while (n % d == 0) {
			p = d;
			n /= d;
		}
	return n > 1 ? std::max(p, n) : p;
}

// anal_chirp_use for the scope, AUTO again after it
struct chirp_use_t {
	explicit chirp_use_t(int use) { anal_chirp_use = use; }
	~chirp_use_t() { anal_chirp_use = ANAL_CHIRP_AUTO; }
};

// A row's band and transform size, worked out as the analysis does
struct ref_row_t {
	double G, pL, pR;
	int L, nb, m;
};

std::vector<ref_row_t> plan_rows(const settings_t &s, const freq_axis_t *axis, int N, int K)
{
	std::vector<ref_row_t> rows(s.h);
	const double u = 1. / (s.h - 1);
	int prev_m = 0;
	for (int i = 0; i < s.h; i++) {
		ref_row_t *r = &rows[i];
		double bw = freq_axis_pos(axis, (i + 1) * u) - freq_axis_pos(axis, (i - 1) * u);
		double G = s.transition_pps / (bw * SR);
		if (s.min_bpo > 0.f)
			G = std::min(G, (double) s.bpo / s.min_bpo);
		r->G = G >= 1. ? G : 1.;
		double Ld = round_even(freq_axis_pos(axis, (i - r->G) * u) * N);
		double Rd = round_even(freq_axis_pos(axis, (i + r->G) * u) * N);
		r->pL = freq_axis_pos_inv(axis, Ld / N);
		r->pR = freq_axis_pos_inv(axis, Rd / N);
		Rd = std::min(Rd, (double) (N / 2));
		Ld = std::max(Ld, 1.);
		r->L = Ld > N / 2 ? N / 2 : (int) Ld;
		r->nb = Rd > Ld ? (int) (Rd - Ld) : 0;
		int need = 2 * r->nb + 1;
		r->m = need <= K ? K : need > prev_m ? next_fast_fft_size(need) : prev_m;
		prev_m = r->m;
	}
	return rows;
}

// A row the long way, from the half-complex spectrum
// spec of N points: w columns of K
std::vector<float> reference_row(const freq_axis_t *axis, const ref_row_t &r, const std::vector<float> &spec,
	int N, int K, int w, bool sinc)
{
	std::vector<float> out(w, 0.f);
	const int m = r.m, nb = r.nb, L = r.L;
	if (nb <= 0)
		return out;
	std::vector<float> a(m, 0.f), q(m, 0.f);
	for (int k = 0; k < nb; k++) {
		double x = (freq_axis_pos_inv(axis, (double) (L + k) / N) - r.pL) / (r.pR - r.pL);
		float v = sinc ? windowed_sinc_weight(x) : (float) (0.5 - 0.5 * cos(2. * M_PI * x));
		int bin = L + k + 1;
		float re = spec[bin], im = N - bin > bin ? spec[N - bin] : 0.f;
		a[k + 1] = re * v;
		a[m - 1 - k] = im * v;
		q[k + 1] = -a[m - 1 - k];
		q[m - 1 - k] = a[k + 1];
	}
	fftf(a.data(), a.data(), m, 1);
	fftf(q.data(), q.data(), m, 1);
	for (int j = 0; j < m; j++)
		a[j] = (float) sqrt(((double) a[j] * a[j] + (double) q[j] * q[j]) * m / r.G);
	if (m > K) {
		float *d = blackman_downsampling(a.data(), m, K);
		std::copy(d, d + std::min(w, K), out.begin());
		free(d);
	} else
		std::copy(a.begin(), a.begin() + std::min(w, K), out.begin());
	return out;
}

std::vector<float> make_sound(const char *kind, int n)
{
	std::vector<float> v(n, 0.f);
	std::mt19937 rng(7);
	std::uniform_real_distribution<float> uni(-1.f, 1.f);
	for (int i = 0; i < n; i++) {
		if (kind[0] == 't')	// tones: two steady ones and one that stops halfway
			v[i] = 0.6 * sin(2. * M_PI * 440. * i / SR) + 0.3 * sin(2. * M_PI * 3150. * i / SR)
				+ (i < n / 2 ? 0.2 * sin(2. * M_PI * 150. * i / SR) : 0.);
		else if (kind[0] == 'n')
			v[i] = 0.5f * uni(rng);
	}
	if (kind[0] == 'c')
		v[n / 3] = 1.f;
	return v;
}

}

// Each row of the analysis is the reference row within float rounding: the
// largest difference over a row within two millionths of the row's peak. The
// rows at the columns run as chirp-z transforms where the analysis finds that
// faster, in every case where they are made to (ALWAYS), and as their own
// transforms where they are kept from it (NEVER). The last cases have 106 =
// 2 53 columns and rows at them of every width from 2 bins to 52 (and of 1,
// which weighs 0) between them: each row count leaves out a width or two.
TEST(AnalysisRows, OneComplexTransformGivesTheTwoRealOnesRows)
{
	const int AUTO = ANAL_CHIRP_AUTO, ALWAYS = ANAL_CHIRP_ALWAYS, NEVER = ANAL_CHIRP_NEVER;
	// threads 0: every core's; 1: one thread's buffers carry every row, of
	// every size, chirp-z or not, from the widest down
	struct { const char *sound; float pps; bool spectrum; int chirp; int N; float fmin, fmax; int h; int threads = 0; } cases[] = {
		{"tones", 100, true, AUTO, 0, 0, 0, 0}, {"noise", 100, true, AUTO, 0, 0, 0, 0}, {"click", 100, true, AUTO, 0, 0, 0, 0},
		{"tones", 1000, true, AUTO, 0, 0, 0, 0}, {"noise", 1000, true, AUTO, 0, 0, 0, 0},
		{"noise", 100, false, AUTO, 0, 0, 0, 0}, {"click", 1000, false, AUTO, 0, 0, 0, 0}, {"tones", 700, false, AUTO, 0, 0, 0, 0},
		{"tones", 100, true, ALWAYS, 0, 0, 0, 0}, {"noise", 100, true, ALWAYS, 0, 0, 0, 0}, {"click", 1000, true, ALWAYS, 0, 0, 0, 0},
		{"noise", 100, false, ALWAYS, 0, 0, 0, 0}, {"click", 1000, false, ALWAYS, 0, 0, 0, 0}, {"tones", 700, false, ALWAYS, 0, 0, 0, 0},
		{"tones", 100, true, NEVER, 0, 0, 0, 0}, {"noise", 700, false, NEVER, 0, 0, 0, 0},
		{"noise", 100, true, ALWAYS, 46746, 20, 1800, 280}, {"click", 100, true, ALWAYS, 46746, 20, 1800, 320},
		{"noise", 100, false, ALWAYS, 0, 0, 0, 0, 1}, {"tones", 700, false, AUTO, 0, 0, 0, 0, 1},
		{"click", 100, true, ALWAYS, 46746, 20, 1800, 320, 1},
	};
	const double TOLERANCE = 2e-6;	// of each row's peak
	int wider = 0, at_columns = 0;
	std::vector<bool> chirp_widths;	// [nb]: met in a row at 106 columns
	for (auto &c : cases) {
		SCOPED_TRACE(testing::Message() << c.sound << ", " << c.pps << " px/s, " << (c.spectrum ? "spectrum given" : "sound")
			<< ", chirp-z " << (c.chirp == AUTO ? "auto" : c.chirp == ALWAYS ? "always" : "never") << ", threads " << c.threads);
		chirp_use_t use(c.chirp);
		settings_t s;
		s.pps = c.pps;
		if (c.N) {
			s.fmin = c.fmin;
			s.fmax = c.fmax;
			s.h = c.h;
		}
		const int n = SR / 4;
		std::vector<float> snd = make_sound(c.sound, n);
		freq_axis_t axis = make_freq_axis(s.base, s.fmin / SR, s.fmax / SR);

		// The spectrum both work from: given to the analysis as it is, or
		// the one the analysis makes of the sound, which is fftf's below
		// the size where the transform is split into pieces
		int N;
		if (c.spectrum)
			N = c.N ? c.N : 60000;
		else {
			int *sizes = nullptr;
			ASSERT_GT(anal_transform_sizes(n, SR, s.h, s.fmax / SR, s.pps / SR, s.fmin / SR, s.bpo, s.min_bpo,
				s.transition_pps, s.base, 0, &sizes), 0);
			N = sizes[0];
			free(sizes);
			ASSERT_LT(N, 1 << 16) << "the reference's spectrum would not be the analysis's";
		}
		std::vector<float> spec(N, 0.f);
		std::copy(snd.begin(), snd.end(), spec.begin());
		fftf(spec.data(), spec.data(), N, 0);
		const int K = (int) round_even((double) s.pps / SR * N);

		int w = 0;
		float **im;
		if (c.spectrum) {
			float *given = (float *) malloc(N * sizeof(float));
			std::copy(spec.begin(), spec.end(), given);
			im = anal_threaded(given, n, SR, &w, s.h, N, s.fmax / SR, s.pps / SR, s.fmin / SR, s.bpo, s.min_bpo,
				s.transition_pps, s.base, 0, c.threads);
		} else
			im = anal_threaded(snd.data(), n, SR, &w, s.h, 0, s.fmax / SR, s.pps / SR, s.fmin / SR, s.bpo, s.min_bpo,
				s.transition_pps, s.base, 0, c.threads);
		ASSERT_NE(im, nullptr);
		ASSERT_EQ(w, (int) ((double) n * s.pps / SR));

		std::vector<ref_row_t> rows = plan_rows(s, &axis, N, K);
		double worst = 0.;
		for (int i = 0; i < s.h; i++) {
			const ref_row_t &r = rows[i];
			std::vector<float> want = reference_row(&axis, r, spec, N, K, w, c.spectrum);
			const float *got = im[s.h - 1 - i];
			double peak = 0., diff = 0.;
			for (int x = 0; x < w; x++) {
				peak = std::max(peak, (double) want[x]);
				diff = std::max(diff, fabs((double) got[x] - want[x]));
			}
			// the first bin of a band weighs 0, so a band of one bin gives
			// nothing but rounding, which the analysis flushes to 0; a
			// band of none (the lowest rows of 20 Hz) leaves its row 0
			if (r.nb == 0) {
				EXPECT_EQ(diff, 0.) << "row " << i;
			}
			if (r.nb == 0 || (r.nb == 1 && peak < 1e-18))
				continue;
			ASSERT_GT(peak, 0.) << "row " << i;
			EXPECT_LE(diff, TOLERANCE * peak) << "row " << i << " (m " << r.m << ", K " << K << ", " << r.nb << " bins)";
			worst = std::max(worst, diff / peak);
			(r.m > K ? wider : at_columns)++;
			if (K == 106 && r.m == K && c.chirp == ALWAYS) {
				chirp_widths.resize(std::max((int) chirp_widths.size(), r.nb + 1));
				chirp_widths[r.nb] = true;
			}
		}
		printf("%s, %g px/s, %s, chirp-z %d: %d columns (largest prime factor %d), largest difference %.3g of a row's peak\n",
			c.sound, c.pps, c.spectrum ? "spectrum given" : "sound", c.chirp, K, largest_prime_factor(K), worst);
		free_2d((void **) im, 1);
	}
	// both kinds of rows were met
	EXPECT_GT(wider, 0);
	EXPECT_GT(at_columns, 0);
	// every width a row at 106 columns can have
	ASSERT_EQ(chirp_widths.size(), 53u);
	for (int nb = 2; nb <= 52; nb++)
		EXPECT_TRUE(chirp_widths[nb]) << nb << " bins";
}
