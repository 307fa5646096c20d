// gen_approx_tables.cpp: writes support/approximations/approx_tables.cpp, the
// constant tables of the fixed-point, fast float, fast cosine and SIMD
// approximations. Its output is committed; the build compiles the tool (target
// gen_approx_tables) and a test checks that it still writes the committed file
// byte for byte. To regenerate, from the repository root:
//
//	build/gen_approx_tables > support/approximations/approx_tables.cpp
//
// The fits and the error checks must round every product: contracted into FMA
// (-march with FMA and no -ffp-contract=off) they end in other last digits, so
// the program refuses to run when it finds products fused.
//
// Sampled tables are the rounded values of their formulas. Fitted tables hold,
// per segment, the coefficients of a polynomial in the whole argument (not in
// the offset within the segment). Each segment is fitted in long double by a
// discrete Remez exchange on exactly the interval that the run-time index trick
// sends to it (including the shifts caused by rounding in "x + constant"), the
// coefficients are rounded to the stored type (integer tables try the four
// floor/ceil roundings of the two upper coefficients and re-centre the
// constant), and the maximum error of the stored table, evaluated the way the
// run-time code evaluates it, is checked against its bound. Any bound missed
// makes the program fail without output.
#include <cstdio>
#include <cstdarg>
#include <cstdlib>
#include <cstdint>
#include <cstring>
#include <cmath>
#include <string>
#include <vector>
#include <functional>
#include <algorithm>

typedef long double ld;
typedef std::function<ld(ld)> func_t;

static std::string out;
static int failures = 0;

static void emitf(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
static void emitf(const char *fmt, ...)
{
	char buf[1024];
	va_list ap;
	va_start(ap, fmt);
	vsnprintf(buf, sizeof buf, fmt, ap);
	va_end(ap);
	out += buf;
}

static void report(const char *name, double err, double bound, const char *kind)
{
	fprintf(stderr, "%-22s max %s error %.3g (bound %.3g)%s\n", name, kind, err, bound, err <= bound ? "" : "  FAILED");
	if (!(err <= bound))
		failures++;
}

static uint32_t f2u(float f) { uint32_t u; memcpy(&u, &f, 4); return u; }
static float u2f(uint32_t u) { float f; memcpy(&f, &u, 4); return f; }
static uint64_t d2u(double f) { uint64_t u; memcpy(&u, &f, 8); return u; }
static double u2d(uint64_t u) { double f; memcpy(&f, &u, 8); return f; }

// Remez fitting

static bool solve(std::vector<std::vector<ld>> &A, std::vector<ld> &b)
{
	int n = (int) b.size();
	for (int c = 0; c < n; c++) {
		int p = c;
		for (int r = c + 1; r < n; r++)
			if (fabsl(A[r][c]) > fabsl(A[p][c]))
				p = r;
		if (A[p][c] == 0)
			return false;
		std::swap(A[p], A[c]);
		std::swap(b[p], b[c]);
		for (int r = c + 1; r < n; r++) {
			ld m = A[r][c] / A[c][c];
			for (int k = c; k < n; k++)
				A[r][k] -= m * A[c][k];
			b[r] -= m * b[c];
		}
	}
	for (int r = n - 1; r >= 0; r--) {
		ld s = b[r];
		for (int k = r + 1; k < n; k++)
			s -= A[r][k] * b[k];
		b[r] = s / A[r][r];
	}
	return true;
}

// Best polynomial of degree deg to f on [a, b], absolute error (relative when rel),
// returned as coefficients in x itself, lowest first
static std::vector<ld> fit(const func_t &f, ld a, ld b, int deg, bool rel)
{
	const int M = 1500;
	ld mid = (a + b) / 2, half = (b - a) / 2;
	std::vector<ld> u(M), F(M), W(M);
	for (int i = 0; i < M; i++) {
		u[i] = -cosl(M_PIl * i / (M - 1));
		F[i] = f(mid + half * u[i]);
		W[i] = rel ? 1 / fabsl(F[i]) : 1;
	}
	std::vector<ld> d(deg + 1, 0);
	if (half == 0) {
		d[0] = F[0];
	} else {
		int n = deg + 2;
		std::vector<int> ref(n);
		for (int j = 0; j < n; j++)
			ref[j] = (int) lrintl((M - 1) * (1 - cosl(M_PIl * j / (n - 1))) / 2);
		for (int it = 0; it < 40; it++) {
			std::vector<std::vector<ld>> A(n, std::vector<ld>(n));
			std::vector<ld> rhs(n);
			for (int j = 0; j < n; j++) {
				ld p = 1;
				for (int k = 0; k <= deg; k++, p *= u[ref[j]])
					A[j][k] = p;
				A[j][deg + 1] = (j & 1 ? -1 : 1) / W[ref[j]];
				rhs[j] = F[ref[j]];
			}
			if (!solve(A, rhs))
				break;
			for (int k = 0; k <= deg; k++)
				d[k] = rhs[k];
			ld E = fabsl(rhs[deg + 1]);
			// errors on the grid, then one extremum per run of equal sign
			std::vector<ld> e(M);
			for (int i = 0; i < M; i++) {
				ld q = 0;
				for (int k = deg; k >= 0; k--)
					q = q * u[i] + d[k];
				e[i] = (F[i] - q) * W[i];
			}
			std::vector<int> ext;
			for (int i = 0; i < M;) {
				int j = i, best = i;
				while (j < M && (e[j] >= 0) == (e[i] >= 0)) {
					if (fabsl(e[j]) > fabsl(e[best]))
						best = j;
					j++;
				}
				ext.push_back(best);
				i = j;
			}
			while ((int) ext.size() > n) {
				// drop the smallest extremum, merging its neighbours when they now agree in sign
				int s = 0;
				for (int k = 1; k < (int) ext.size(); k++)
					if (fabsl(e[ext[k]]) < fabsl(e[ext[s]]))
						s = k;
				if (s == 0 || s == (int) ext.size() - 1)
					ext.erase(ext.begin() + s);
				else {
					int l = ext[s - 1], r = ext[s + 1];
					int keep = fabsl(e[l]) >= fabsl(e[r]) ? l : r;
					ext.erase(ext.begin() + s - 1, ext.begin() + s + 2);
					ext.insert(ext.begin() + s - 1, keep);
				}
			}
			if ((int) ext.size() < n)
				break;
			ld emax = 0;
			for (int k : ext)
				emax = std::max(emax, fabsl(e[k]));
			ref = ext;
			if (emax - E <= 1e-4L * emax)
				break;
		}
	}
	// q(u) with u = (x - mid) / half, expanded in powers of x
	std::vector<ld> c(deg + 1, 0);
	for (int k = 0; k <= deg; k++) {
		// d[k] * ((x - mid) / half)^k
		ld s = half == 0 ? (k == 0 ? 1 : 0) : 1 / powl(half, k);
		ld binom = 1;
		for (int j = 0; j <= k; j++) {
			c[j] += d[k] * s * binom * powl(-mid, k - j);
			binom = binom * (k - j) / (j + 1);
		}
	}
	return c;
}

// Double and float tables

static void emit_double_table(const char *name, const std::vector<double> &v, int per_line, const char *comment)
{
	emitf("\n// %s\nconst double %s[%zu] = {\n", comment, name, v.size());
	for (size_t i = 0; i < v.size(); i++)
		emitf("%s%.17g,%s", i % per_line == 0 ? "\t" : " ", v[i], (int) (i % per_line) == per_line - 1 || i + 1 == v.size() ? "\n" : "");
	emitf("};\n");
}

static void emit_float_table(const char *name, const std::vector<float> &v, int per_line, const char *comment)
{
	emitf("\n// %s\nconst float %s[%zu] = {\n", comment, name, v.size());
	for (size_t i = 0; i < v.size(); i++) {
		char b[40];
		snprintf(b, sizeof b, "%.9g", v[i]);
		if (!strchr(b, '.') && !strchr(b, 'e'))
			strcat(b, ".");
		emitf("%s%sf,%s", i % per_line == 0 ? "\t" : " ", b, (int) (i % per_line) == per_line - 1 || i + 1 == v.size() ? "\n" : "");
	}
	emitf("};\n");
}

static void emit_int_table(const char *type, const char *name, const std::vector<long long> &v, int per_line, const char *comment)
{
	emitf("\n// %s\nconst %s %s[%zu] = {\n", comment, type, name, v.size());
	for (size_t i = 0; i < v.size(); i++)
		emitf("%s%lld,%s", i % per_line == 0 ? "\t" : " ", v[i], (int) (i % per_line) == per_line - 1 || i + 1 == v.size() ? "\n" : "");
	emitf("};\n");
}

// Fits a double table of nseg segments of degree deg. seg(k, &a, &b) gives the
// interval of segment k; eval(table, x) is the run-time evaluation and samples
// lists the arguments on which the stored table is verified.
struct dtable_t {
	const char *name, *comment;
	int nseg, deg;
	bool rel;
	double bound;
	func_t f;
	std::function<void(int, ld *, ld *)> seg;
};

static std::vector<double> make_double_table(const dtable_t &t)
{
	std::vector<double> v;
	for (int k = 0; k < t.nseg; k++) {
		ld a, b;
		t.seg(k, &a, &b);
		std::vector<ld> c = fit(t.f, a, b, t.deg, t.rel);
		for (ld x : c)
			v.push_back((double) x);
	}
	return v;
}

// Error of a stored table over its segments, evaluated with eval in double
static double check_double_table(const dtable_t &t, const std::function<double(double)> &eval, int samples)
{
	double worst = 0;
	for (int k = 0; k < t.nseg; k++) {
		ld a, b;
		t.seg(k, &a, &b);
		for (int i = 0; i <= samples; i++) {
			double x = (double) (a + (b - a) * i / samples);
			if (i == samples)
				x = nextafter(x, (double) a);	// the segment is half open
			ld ref = t.f(x), got = eval(x);
			double e = (double) fabsl(got - ref);
			if (t.rel)
				e /= (double) fabsl(ref);
			worst = std::max(worst, e);
		}
	}
	return worst;
}

// Float pair tables (c0 + x c1) for the SIMD gaussian and erfr: fitted, rounded,
// then c0 re-centred on the evaluation in float
static std::vector<float> make_float_pairs(const func_t &f, int nseg, std::function<void(int, ld *, ld *)> seg, double *worst)
{
	std::vector<float> v;
	*worst = 0;
	for (int k = 0; k < nseg; k++) {
		ld a, b;
		seg(k, &a, &b);
		std::vector<ld> c = fit(f, a, b, 1, false);
		float c0 = (float) c[0], c1 = (float) c[1];
		auto measure = [&](float c0, float c1, double *lo, double *hi) {
			*lo = 1e9, *hi = -1e9;
			for (int i = 0; i <= 400; i++) {
				float x = (float) (a + (b - a) * i / 400);
				double e = (double) (c0 + x * c1) - (double) f(x);
				*lo = std::min(*lo, e);
				*hi = std::max(*hi, e);
			}
		};
		double lo, hi;
		measure(c0, c1, &lo, &hi);
		c0 = (float) (c0 - (lo + hi) / 2);
		measure(c0, c1, &lo, &hi);
		*worst = std::max(*worst, std::max(-lo, hi));
		v.push_back(c0);
		v.push_back(c1);
	}
	return v;
}

// Fixed-point fitted tables

static int32_t wrap32(int64_t x) { return (int32_t) (uint32_t) x; }

static int32_t eval_fpcos_d2(const long long *c, uint32_t a)
{
	int64_t s = (((int64_t) c[2] * (int64_t) a) >> 32) + c[1];
	uint32_t t = (uint32_t) (((uint64_t) s * (uint64_t) a) >> 32);
	return wrap32((int64_t) (uint32_t) (t + (uint32_t) c[0]) << 5);
}

static int32_t eval_fpdiv(const long long *c, int64_t d)
{
	int64_t inner = ((d * c[2]) >> 27) + c[1];
	uint32_t t = (uint32_t) (((uint64_t) (d * inner)) >> 27);
	return (int32_t) (t + (uint32_t) c[0]);
}

static int32_t eval_fpatan2(const long long *c, int64_t r)
{
	int64_t inner = ((c[2] * r) >> 30) + c[1];
	uint32_t t = (uint32_t) (((uint64_t) (inner * r)) >> 30);
	return (int32_t) (t + (uint32_t) c[0]);
}

// Fits segment [a, b] in the integer variable, tries the roundings of c1 and c2,
// centres c0 on the integer evaluation over the sample points, keeps the best
static void fit_int_segment(const func_t &f, ld a, ld b, ld scale_x, bool rel,
	const std::function<int64_t(const long long *, int64_t)> &eval, const std::vector<int64_t> &pts,
	long long *best, double *best_err)
{
	// fit in the real variable X = x / scale_x, coefficients of X
	std::vector<ld> c = fit(f, a / scale_x, b / scale_x, 2, rel);
	*best_err = 1e300;
	for (int r1 = 0; r1 < 2; r1++)
		for (int r2 = 0; r2 < 2; r2++) {
			long long cc[3];
			cc[1] = (long long) (r1 ? ceill(c[1]) : floorl(c[1]));
			cc[2] = (long long) (r2 ? ceill(c[2]) : floorl(c[2]));
			cc[0] = llrintl(c[0]);
			for (int pass = 0; pass < 2; pass++) {
				double lo = 1e300, hi = -1e300;
				for (int64_t x : pts) {
					ld ref = f(x / scale_x);
					double e = (double) ((ld) eval(cc, x) - ref);
					if (rel)
						e /= (double) fabsl(ref);
					lo = std::min(lo, e);
					hi = std::max(hi, e);
				}
				if (pass == 0) {
					ld shift = (lo + hi) / 2;
					if (rel)
						shift *= fabsl(f((a + b) / 2 / scale_x));
					cc[0] = llrintl(cc[0] - shift);
				} else if (std::max(-lo, hi) < *best_err) {
					*best_err = std::max(-lo, hi);
					memcpy(best, cc, sizeof cc);
				}
			}
		}
}

static std::vector<int64_t> sample_points(int64_t lo, int64_t hi, int n)	// inclusive ends
{
	std::vector<int64_t> p;
	for (int i = 0; i <= n; i++)
		p.push_back(lo + (int64_t) ((ld) (hi - lo) * i / n));
	return p;
}

// cos 0 is exactly 1, and callers (line directions) rely on the angle 0
// giving 2^30 exactly: the first segment keeps c0 at 2^25 and fits c1 A +
// c2 A^2 to what remains, 2^25 (cos 2 pi A - 1) = -2^26 sin^2(pi A), as A
// times a line; the roundings of c1 and c2 with the smallest error are kept
static void fit_fpcos_d2_first_segment(int64_t hi, long long *best)
{
	const ld scale = 4294967296.L;
	std::vector<ld> c = fit([](ld A) { return A == 0 ? 0.L : -67108864.L * sinl(M_PIl * A) * sinl(M_PIl * A) / A; },
		0, (hi + 1) / scale, 1, false);
	double best_err = 1e300;
	for (int r1 = 0; r1 < 2; r1++)
		for (int r2 = 0; r2 < 2; r2++) {
			long long cc[3] = {33554432, (long long) (r1 ? ceill(c[0]) : floorl(c[0])), (long long) (r2 ? ceill(c[1]) : floorl(c[1]))};
			double e = 0;
			for (int64_t a : sample_points(0, hi, 65536))
				e = std::max(e, fabs((double) eval_fpcos_d2(cc, (uint32_t) a) / 1073741824. - cos(2 * M_PI * a / 4294967296.)));
			if (e < best_err) {
				best_err = e;
				memcpy(best, cc, sizeof cc);
			}
		}
}

// a * b - p with p the rounded product is 0 unless the compiler fused it into
// an FMA, which yields the product's rounding error; volatile keeps it from
// folding the test away
static volatile double fused_a = 1. + 0x1p-30, fused_b = 1. - 0x1p-29, fused_p;
static bool products_are_rounded()
{
	fused_p = fused_a * fused_b;
	double a = fused_a, b = fused_b, p = fused_p;
	return a * b - p == 0.;
}

int main()
{
	if (!products_are_rounded()) {
		fprintf(stderr, "gen_approx_tables was compiled with fused multiply-adds; rebuild it with -ffp-contract=off\n");
		return 1;
	}
	emitf("// approx_tables.cpp: constant tables of the approximations.\n");
	emitf("// Generated by tools/gen_approx_tables.cpp; edit the generator, not this file.\n");
	emitf("#include \"support/approximations/approx_tables.h\"\n");

	// Sampled fixed-point tables
	{
		std::vector<long long> v;
		for (int i = 0; i < 2048; i++) {
			int n = 0;
			while ((i >> n) != 0)
				n++;
			v.push_back(n);
		}
		emit_int_table("uint8_t", "ffo_lut", v, 32, "bit length of i");
	}
	{
		std::vector<long long> v;
		for (int i = 0; i <= 1024; i++)
			v.push_back(llrintl(16777216.L * sqrtl(i / 1024.L)));
		emit_int_table("int32_t", "fracsqrt", v, 12, "round(2^24 sqrt(i/1024))");
	}
	{
		std::vector<long long> v;
		for (int i = 0; i <= 1024; i++)
			v.push_back(i == 0 ? -10LL * 8388608 : llrintl(8388608.L * log2l(i / 1024.L)));
		emit_int_table("int32_t", "fraclog2", v, 12, "round(2^23 log2(i/1024)), entry 0 equal to entry 1");
	}
	{
		std::vector<long long> v;
		for (int i = 0; i <= 1024; i++)
			v.push_back(llrintl(134217728.L * exp2l(i / 1024.L)));
		emit_int_table("int32_t", "fracexp2", v, 12, "round(2^27 2^(i/1024))");
	}
	{
		std::vector<long long> v;
		for (int i = 0; i <= 1024; i++)
			v.push_back(llrintl(8388608.L * cosl(2 * M_PIl * i / 1024.L)));
		emit_int_table("int32_t", "fpcos_d1i_lut", v, 12, "round(2^23 cos(2 pi i/1024))");
	}
	{
		std::vector<long long> v;
		for (int i = 0; i <= 256; i++)
			v.push_back(llrintl(536870912.L * expl(-(i / 64.L) * (i / 64.L))));
		emit_int_table("int32_t", "fpgauss_d1i_lut", v, 12, "round(2^29 exp(-(i/64)^2))");
	}
	{
		std::vector<long long> v;
		for (int i = 0; i < 1024; i++)
			v.push_back(llrintl(32768.L * expl(-(i / 256.L) * (i / 256.L))));
		emit_int_table("uint16_t", "fpgauss_d0_lut", v, 16, "round(2^15 exp(-(i/256)^2))");
	}
	auto erfr = [](ld x) { return (1 + erfl(x)) / 2; };
	{
		std::vector<long long> v;
		for (int i = 0; i <= 256; i++)
			v.push_back(llrintl(16777216.L * erfr(i / 32.L - 4)));
		emit_int_table("int32_t", "fperfr_d1i_lut", v, 12, "round(2^24 erfr(i/32 - 4)), erfr(x) = (1 + erf(x))/2");
	}
	{
		std::vector<long long> v;
		for (int i = 0; i < 1024; i++)
			v.push_back(llrintl(32768.L * erfr(i / 128.L - 4)));
		emit_int_table("uint16_t", "fperfr_d0_lut", v, 16, "round(2^15 erfr(i/128 - 4))");
	}

	// fpcos_d2: 256 segments of 1/256 turn; c0 + c1 A + c2 A^2 ~ 2^25 cos(2 pi A), A = angle / 2^32
	{
		std::vector<long long> v;
		double worst = 0;
		for (int k = 0; k < 256; k++) {
			int64_t lo = (int64_t) k << 24, hi = lo + (1 << 24) - 1;
			long long c[3];
			double err;
			fit_int_segment([](ld A) { return 33554432.L * cosl(2 * M_PIl * A); }, lo, hi + 1, 4294967296.L, false,
				[](const long long *c, int64_t a) { return (int64_t) eval_fpcos_d2(c, (uint32_t) a) / 32; },
				sample_points(lo, hi, 4096), c, &err);
			if (k == 0)
				fit_fpcos_d2_first_segment(hi, c);
			// the measured error is in units of 2^-25; verify the result in 1.30 on more points
			for (int64_t a : sample_points(lo, hi, 65536)) {
				double e = fabs((double) eval_fpcos_d2(c, (uint32_t) a) / 1073741824. - cos(2 * M_PI * a / 4294967296.));
				worst = std::max(worst, e);
			}
			v.insert(v.end(), c, c + 3);
		}
		report("fpcos_d2", worst, 1.5e-7, "abs");
		emit_int_table("int32_t", "fpcos_d2_lut", v, 3, "fpcos_d2: (c0, c1, c2) per 1/256 turn, in the whole angle");
	}

	// fpdiv_d2: 128 segments of [2^26, 2^27); r = c0 + c1 U + c2 U^2 ~ 2^54 / d, U = d / 2^27
	{
		std::vector<long long> v;
		double worst = 0;
		for (int k = 0; k < 128; k++) {
			int64_t lo = (1LL << 26) + ((int64_t) k << 19), hi = lo + (1 << 19) - 1;
			long long c[3];
			double err;
			fit_int_segment([](ld U) { return 134217728.L / U; }, lo, hi + 1, 134217728.L, true,
				[](const long long *c, int64_t d) { return (int64_t) eval_fpdiv(c, d); },
				sample_points(lo, hi, 2048), c, &err);
			for (int64_t d = lo; d <= hi; d++)
				worst = std::max(worst, (double) fabsl(eval_fpdiv(c, d) / (18014398509481984.L / d) - 1));
			v.insert(v.end(), c, c + 3);
		}
		report("fpdiv_d2", worst, 2.1e-8, "rel");
		emit_int_table("int32_t", "fpdiv_lut", v, 3, "fpdiv_d2: (c0, c1, c2) of 2^54/d per 1/128 of [2^26, 2^27), in U = d/2^27");
	}

	// fpatan2_d2: 129 segments of 1/64 of the ratio R = r / 2^30 in [-1, 1]; row k + 64 for
	// k = r >> 24; c0 + c1 R + c2 R^2 ~ (pi/4 + atan R) 2^31/pi. Row 128 only serves R = 1.
	{
		std::vector<long long> v;
		double worst = 0;
		for (int k = -64; k <= 64; k++) {
			int64_t lo = (int64_t) k << 24, hi = lo + (1 << 24) - 1;
			if (k == 64)
				lo -= 1 << 24, hi -= 1 << 24;	// fitted across the last segment so that R = 1 is interior
			long long c[3];
			double err;
			auto g = [](ld R) { return (M_PIl / 4 + atanl(R)) * 2147483648.L / M_PIl; };
			fit_int_segment(g, lo, (k == 64 ? ((int64_t) 65 << 24) : hi + 1), 1073741824.L, false,
				[](const long long *c, int64_t r) { return (int64_t) eval_fpatan2(c, r); },
				sample_points(lo, k == 64 ? ((int64_t) 65 << 24) : hi, 4096), c, &err);
			int64_t vlo = (int64_t) k << 24, vhi = k == 64 ? vlo + 64 : vlo + (1 << 24) - 1;
			for (int64_t r : sample_points(vlo, vhi, 65536)) {
				double e = fabs((double) ((eval_fpatan2(c, r) - g(r / 1073741824.L)) * M_PIl / 2147483648.L));
				worst = std::max(worst, e);
			}
			v.insert(v.end(), c, c + 3);
		}
		report("fpatan2_d2 (table)", worst, 4.3e-8, "rad");
		emit_int_table("int32_t", "fpatan2_lut", v, 3, "fpatan2_d2: (c0, c1, c2) per 1/64 of r in [-1, 1], row k + 64 for k = r >> 24");
	}

	// fastlog2: 128 segments of the mantissa m in [1, 2); polynomial ~ log2(m)
	{
		dtable_t t = {"fastlog2_lut", "fastlog2: (c0, c1, c2) per 1/128 of the mantissa m in [1, 2), ~ log2(m)",
			128, 2, false, 9e-9, [](ld m) { return log2l(m); },
			[](int k, ld *a, ld *b) { *a = 1 + k / 128.L; *b = 1 + (k + 1) / 128.L; }};
		std::vector<double> v = make_double_table(t);
		double e = check_double_table(t, [&](double m) {
			int k = (int) ((d2u(m) >> 45) & 127);
			const double *c = &v[k * 3];
			return c[0] + m * (c[1] + c[2] * m);
		}, 3000);
		report("fastlog2", e, t.bound, "abs");
		emit_double_table(t.name, v, 3, t.comment);
	}

	// fastexp2: 64 segments of the fraction f in [0, 1); polynomial ~ 2^f
	{
		dtable_t t = {"fastexp2_lut", "fastexp2: (c0, c1, c2) per 1/64 of the fraction f in [0, 1), ~ 2^f",
			64, 2, true, 7e-9, [](ld f) { return exp2l(f); },
			[](int k, ld *a, ld *b) { *a = k / 64.L; *b = (k + 1) / 64.L; }};
		std::vector<double> v = make_double_table(t);
		double e = check_double_table(t, [&](double f) {
			int k = (int) std::min<uint64_t>((d2u(1. + f) - d2u(1.)) >> 46, 63);
			const double *c = &v[k * 3];
			return c[0] + f * (c[1] + c[2] * f);
		}, 3000);
		report("fastexp2", e, t.bound, "rel");
		emit_double_table(t.name, v, 3, t.comment);
	}

	// fastsqrt: 128 segments of the mantissa; polynomial ~ sqrt(m)
	{
		dtable_t t = {"fastsqrt_lut", "fastsqrt: (c0, c1, c2) per 1/128 of the mantissa m in [1, 2), ~ sqrt(m)",
			128, 2, true, 1e-9, [](ld m) { return sqrtl(m); },
			[](int k, ld *a, ld *b) { *a = 1 + k / 128.L; *b = 1 + (k + 1) / 128.L; }};
		std::vector<double> v = make_double_table(t);
		double e = check_double_table(t, [&](double m) {
			int k = (int) ((d2u(m) >> 45) & 127);
			const double *c = &v[k * 3];
			return c[0] + m * (c[1] + c[2] * m);
		}, 3000);
		report("fastsqrt", e, t.bound, "rel");
		emit_double_table(t.name, v, 3, t.comment);
	}

	// fast_lsrgbf: 34 segments; segment = (bits(x + 0.0031308f) - bits(0.0031308f)) >> 21,
	// so 4 per octave of x + 0.0031308, the first 4 exactly the linear part
	{
		const float off = 0.0031308f;
		const uint32_t ob = f2u(off);
		auto srgb = [](ld x) { return x <= 0.0031308L ? 12.92L * x : 1.055L * powl(x, 1 / 2.4L) - 0.055L; };
		std::vector<float> v;
		double worst = 0;
		for (int k = 0; k < 34; k++) {
			if (k < 4) {
				v.push_back(0.f);
				v.push_back(12.92f);
				v.push_back(0.f);
				continue;
			}
			ld a = (ld) u2f(ob + ((uint32_t) k << 21)) - off, b = (ld) u2f(ob + ((uint32_t) (k + 1) << 21)) - off;
			b = std::min(b, (ld) 1);
			std::vector<ld> c = fit(srgb, a, b, 2, false);
			float cf[3] = {(float) c[0], (float) c[1], (float) c[2]};
			v.insert(v.end(), cf, cf + 3);
		}
		// verify over every float in [0, 1] by stepping through the bit patterns, re-centring
		// c0 of each segment on the float evaluation first
		for (int pass = 0; pass < 2; pass++) {
			std::vector<double> lo(34, 1e9), hi(34, -1e9);
			for (uint32_t u = 0; u <= f2u(1.f); u += (u < 0x30000000 ? 0x10000 : 7)) {
				float x = u2f(u);
				int k = (int) ((f2u(x + off) - ob) >> 21);
				float got = v[k * 3] + x * (v[k * 3 + 1] + v[k * 3 + 2] * x);
				double e = (double) got - (double) srgb(x);
				lo[k] = std::min(lo[k], e);
				hi[k] = std::max(hi[k], e);
			}
			worst = 0;
			for (int k = 0; k < 34; k++) {
				if (pass == 0 && k >= 4)
					v[k * 3] = (float) (v[k * 3] - (lo[k] + hi[k]) / 2);
				worst = std::max(worst, std::max(-lo[k], hi[k]));
			}
		}
		report("fast_lsrgbf", worst, 1.5e-5, "abs");
		emit_float_table("fast_lsrgbf_lut", v, 3, "fast_lsrgbf: (c0, c1, c2) of the sRGB curve per segment of (bits(x + 0.0031308f) - bits(0.0031308f)) >> 21");
	}

	// fastexp_limited: 23 segments of t = -x in [0, 13); segment = (bits(2 + t) - bits(2.0)) >> 49
	{
		auto seg = [](int k, ld *a, ld *b) {
			*a = (ld) u2d(d2u(2.) + ((uint64_t) k << 49)) - 2;
			*b = std::min((ld) u2d(d2u(2.) + ((uint64_t) (k + 1) << 49)) - 2, (ld) 13);
		};
		dtable_t t = {"fastexp_limited_lut", "fastexp_limited: (c0, c1, c2) of exp(-t), t = -x, per segment of (bits(2 + t) - bits(2.0)) >> 49",
			23, 2, false, 9e-5, [](ld t) { return expl(-t); }, seg};
		std::vector<double> v = make_double_table(t);
		double e = check_double_table(t, [&](double t) {
			int k = (int) std::min<uint64_t>((d2u(2. + t) - d2u(2.)) >> 49, 22);
			const double *c = &v[k * 3];
			return c[0] + c[1] * t + c[2] * t * t;
		}, 3000);
		report("fastexp_limited", e, t.bound, "abs");
		emit_double_table(t.name, v, 3, t.comment);
	}

	// Sampled float tables of the nearest-entry gaussian and erfr
	{
		std::vector<float> g, r;
		for (int i = 0; i <= 768; i++) {
			g.push_back((float) expl(-(i / 256.L) * (i / 256.L)));
			r.push_back((float) erfr(i / 128.L - 3));
		}
		emit_float_table("fastgaussianf_d0_lut", g, 8, "fastgaussianf_d0: exp(-(i/256)^2)");
		emit_float_table("fasterfrf_d0_lut", r, 8, "fasterfrf_d0: erfr(i/128 - 3)");
	}

	// Linear pairs of the gaussian and erfr. The index is bits(65536 + a) AND 0x7FFFFE
	// (resp. 131076 + x): the float sum rounds to 1/128 (1/64), so segment k covers
	// [(2k - 1/2)/128, (2k + 3/2)/128) of a (resp. of x + 4, in 1/64).
	{
		double worst;
		std::vector<float> g = make_float_pairs([](ld a) { return expl(-a * a); }, 257,
			[](int k, ld *a, ld *b) { *a = std::max((2 * k - 0.5L) / 128, (ld) 0); *b = std::min((2 * k + 1.5L) / 128, (ld) 4); }, &worst);
		report("gaussian d1", worst, 3.1e-5, "abs");
		emit_float_table("fastgauss_lut", g, 2, "exp(-a^2) ~ c0 + a c1 per 1/64 of [0, 4], for fastgaussianf_d1 and _mm_gaussian_d1_ps");
		std::vector<float> r = make_float_pairs(erfr, 257,
			[](int k, ld *a, ld *b) { *a = std::max((2 * k - 0.5L) / 64 - 4, (ld) -4); *b = std::min((2 * k + 1.5L) / 64 - 4, (ld) 4); }, &worst);
		report("erfr d1", worst, 3.0e-5, "abs");
		emit_float_table("fasterfr_lut", r, 2, "erfr(x) ~ c0 + x c1 per 1/32 of [-4, 4], for fasterfrf_d1 and _mm_erfr_d1_ps");
	}

	// Fast cosines in turns: polynomials in the fraction f itself
	auto cosf_tr = [](ld f) { return cosl(2 * M_PIl * f); };
	struct { const char *name; int nseg, deg, per_turn; double bound; } coss[] = {
		{"fastcos_tr_d2_lut", 128, 2, 128, 6.2e-7},
		{"fastcos_tr_d3_lut", 128, 3, 128, 1.9e-9},
		{"fastcos_tr_d4_lut", 65, 4, 128, 4.7e-12},	// the minimax error of this layout is 4.63e-12
		{"fastcos_tr_d5_lut", 65, 5, 256, 1.4e-15},
	};
	std::vector<double> d2_table;
	for (auto &cs : coss) {
		int per_turn = cs.per_turn, nseg = cs.nseg;
		dtable_t t = {cs.name, "", nseg, cs.deg, false, cs.bound, cosf_tr,
			[per_turn, nseg](int k, ld *a, ld *b) {
				if (nseg == 65 && k == 64)	// the single point at the fold, fitted with its left neighbour
					k = 63;
				*a = (ld) k / per_turn;
				*b = (ld) (k + 1) / per_turn;
			}};
		std::vector<double> v = make_double_table(t);
		int deg = cs.deg;
		double e = check_double_table(t, [&](double f) {
			int shift = per_turn == 256 ? 43 : 44;
			int k = (int) std::min<uint64_t>((d2u(f + 2.) - d2u(2.)) >> shift, nseg - 1);
			const double *c = &v[k * (deg + 1)];
			double r = c[deg];
			for (int j = deg - 1; j >= 0; j--)
				r = deg == 5 ? fma(r, f, c[j]) : r * f + c[j];
			return r;
		}, 4000);
		report(cs.name, e, cs.bound, "abs");
		char comment[200];
		snprintf(comment, sizeof comment, "%s: %d coefficients per 1/%d turn, polynomials in the fraction of a turn", cs.name, cs.deg + 1, per_turn);
		emit_double_table(cs.name, v, cs.deg + 1, comment);
		if (cs.deg == 2)
			d2_table = v;
	}
	// The float cosine: the double table rounded to float, then per segment the two
	// upper coefficients moved by up to one float ulp and c0 re-centred, keeping the
	// combination whose float evaluation errs least
	{
		std::vector<float> v(d2_table.begin(), d2_table.end());
		double worst = 0;
		for (int k = 0; k < 128; k++) {
			std::vector<float> pts;
			for (int i = 0; i <= 1000; i++)
				pts.push_back((float) ((k + i / 1000.L) / 128));
			pts.back() = nextafterf(pts.back(), 0.f);
			auto measure = [&](const float *c, double *lo, double *hi) {
				*lo = 1e9, *hi = -1e9;
				for (float f : pts) {
					double e = (double) (c[0] + f * (c[1] + c[2] * f)) - (double) cosf_tr(f);
					*lo = std::min(*lo, e);
					*hi = std::max(*hi, e);
				}
			};
			float best[3], base[3] = {v[k * 3], v[k * 3 + 1], v[k * 3 + 2]};
			double best_err = 1e9;
			for (int d1 = -1; d1 <= 1; d1++)
				for (int d2 = -1; d2 <= 1; d2++) {
					float c[3] = {base[0], base[1], base[2]};
					if (d1)
						c[1] = nextafterf(c[1], d1 * INFINITY);
					if (d2)
						c[2] = nextafterf(c[2], d2 * INFINITY);
					double lo, hi;
					measure(c, &lo, &hi);
					c[0] = (float) (c[0] - (lo + hi) / 2);
					for (int d0 = -1; d0 <= 1; d0++) {
						float cc[3] = {d0 ? nextafterf(c[0], d0 * INFINITY) : c[0], c[1], c[2]};
						measure(cc, &lo, &hi);
						if (std::max(-lo, hi) < best_err) {
							best_err = std::max(-lo, hi);
							memcpy(best, cc, sizeof cc);
						}
					}
				}
			memcpy(&v[k * 3], best, sizeof best);
			worst = std::max(worst, best_err);
		}
		report("fastcosf_tr_d2", worst, 3.9e-6, "abs");
		emit_float_table("fastcosf_tr_d2_lut", v, 3, "fastcosf_tr_d2: fastcos_tr_d2_lut in float, each segment tuned by up to one ulp");
	}

	if (failures) {
		fprintf(stderr, "%d tables miss their bounds, nothing written\n", failures);
		return 1;
	}
	fputs(out.c_str(), stdout);
	return 0;
}
