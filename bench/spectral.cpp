// The spectral engine's costs beside their floors, in the same run:
// - fftf against fftwf_execute of the same FFTW plan (what fftf adds is the
//   plan look-up, the move between layouts and the 1/sqrt(n) scaling);
// - the analysis of 180 s of mono noise at the default analysis settings against
//   the sum of the transforms it performs, on one thread and on all. The floor
//   is serial, so the all-threads run reports its speed-up over the one-thread
//   run of the same process ("speedup") and its time against the floor shared
//   by the threads that can run at once ("ratio_per_thread" = time / (floor /
//   parallel), parallel the fewer of the threads and of the cores this
//   process may run on, "cores": under taskset -c 4-7 four, however many
//   threads the analysis starts). Beside
//   the wall time, the process's CPU time of the analysis ("cpu_ms"), and for
//   the all-threads run its CPU time over the one-thread run's
//   ("cpu_over_one_thread"): what the threads cost beyond one thread's work,
//   which a busy machine's share of cores does not change.
// - the reduction of a row's envelope of m values to K columns
//   (blackman_downsampling), m from 1.2 K to 50 K, at the column counts of
//   3 minutes, 10 minutes and an hour: "ns_per_input" is its time per value in.
// On a shared machine only the ratios mean anything.
#include <benchmark/benchmark.h>
#include <fftw3.h>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>
#include <unistd.h>
#include "app/fftf.h"
#include "app/spectral/analysis.h"
#include "support/general/parallel_rows.h"
#include "support/memory/alloc.h"
#include "bench/bench_clock.h"

static std::vector<float> noise(size_t n)
{
	std::vector<float> v(n);
	unsigned r = 12345;
	for (auto &x : v) {
		r = r * 1664525u + 1013904223u;
		x = (r >> 8) * (1.f / 8388608.f) - 1.f;
	}
	return v;
}

// fftf beside the raw execution of the FFTW plan it runs (r2c forward, c2r
// inverse, on the same arrays), and beside FFTW's own half-complex kind (r2r),
// which gives the layout directly but runs slower.
static void BM_fftf_vs_fftw(benchmark::State &state)
{
	int n = state.range(0), inverse = state.range(1);
	std::vector<float> src = noise(n);
	float *buf = (float *) fftwf_malloc(n * sizeof(float));
	fftwf_complex *c = (fftwf_complex *) fftwf_malloc((n / 2 + 1) * sizeof(fftwf_complex));
	fftwf_plan plan = inverse ? fftwf_plan_dft_c2r_1d(n, c, buf, FFTW_ESTIMATE) : fftwf_plan_dft_r2c_1d(n, buf, c, FFTW_ESTIMATE);
	fftwf_plan r2r = fftwf_plan_r2r_1d(n, buf, buf, inverse ? FFTW_HC2R : FFTW_R2HC, FFTW_ESTIMATE);
	fftf(buf, buf, n, inverse);	// fftf makes its plan outside the timing too

	double t_op = 0., t_floor = 0., t_r2r = 0.;
	for (auto _ : state) {
		memcpy(buf, src.data(), n * sizeof(float));
		double t0 = bench_now_s();
		fftf(buf, buf, n, inverse);
		double t1 = bench_now_s();
		benchmark::DoNotOptimize(buf[1]);

		memcpy(buf, src.data(), n * sizeof(float));
		if (inverse)
			memcpy(c, src.data(), std::min((size_t) n, (size_t) (n / 2 + 1) * 2) * sizeof(float));
		double t2 = bench_now_s();
		fftwf_execute(plan);
		double t3 = bench_now_s();
		benchmark::DoNotOptimize(buf[1]);

		memcpy(buf, src.data(), n * sizeof(float));
		double t4 = bench_now_s();
		fftwf_execute(r2r);
		double t5 = bench_now_s();
		benchmark::DoNotOptimize(buf[1]);

		t_op += t1 - t0;
		t_floor += t3 - t2;
		t_r2r += t5 - t4;
		state.SetIterationTime(t1 - t0);
	}
	double it = state.iterations();
	state.counters["op_ms"] = t_op / it * 1e3;
	state.counters["floor_ms"] = t_floor / it * 1e3;
	state.counters["ratio"] = t_op / t_floor;
	state.counters["r2r_ms"] = t_r2r / it * 1e3;
	state.counters["ratio_r2r"] = t_op / t_r2r;
	fftwf_destroy_plan(plan);
	fftwf_destroy_plan(r2r);
	fftwf_free(c);
	fftwf_free(buf);
}
BENCHMARK(BM_fftf_vs_fftw)->ArgsProduct({{90000, 177147, 874800}, {0, 1}})->UseManualTime()->Unit(benchmark::kMillisecond);

// The reduction of a row: m = K * range(1) / 10 magnitudes (positive, a
// few tones' worth of peaks over noise) down to K = range(0) columns
static void BM_blackman_downsampling(benchmark::State &state)
{
	int K = state.range(0), m = (int) ((long long) K * state.range(1) / 10);
	std::vector<float> in = noise(m);
	for (int j = 0; j < m; j++)
		in[j] = fabsf(in[j]) * 0.1f + fabsf(sinf(j * 0.0007f)) * fabsf(sinf(j * 0.013f));
	double t = 0.;
	for (auto _ : state) {
		double t0 = bench_now_s();
		float *out = blackman_downsampling(in.data(), m, K);
		t += bench_now_s() - t0;
		benchmark::DoNotOptimize(out[K / 2]);
		free(out);
	}
	state.counters["ns_per_input"] = t / state.iterations() / m * 1e9;
}
BENCHMARK(BM_blackman_downsampling)->ArgsProduct({{18000, 60000, 360000}, {12, 20, 30, 50, 80, 110, 500}})->Unit(benchmark::kMicrosecond);

// Default analysis settings: 27.5 Hz - 20 kHz, 100 px/s, 60 px/octave,
// minimum 24 px/octave, transition 100 px/s, base 2
static const int SR = 44100;
static const float FMIN = 27.5f, FMAX = 20000.f, PPS = 100.f, BPO = 60.f, MIN_BPO = 24.f, TRANSITION_PPS = 100.f;

// The one-thread run's wall and CPU time per analysis, for the all-threads run after it
static double single_thread_s = 0., single_thread_cpu_s = 0.;

static double process_cpu_s()
{
	timespec t;
	clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
	return t.tv_sec + t.tv_nsec * 1e-9;
}

static void BM_anal_180s_noise(benchmark::State &state)
{
	int threads = state.range(0);
	std::vector<float> snd = noise((size_t) 180 * SR);
	int h = (int) ((log2(FMAX) - log2(FMIN)) * BPO + 1.5), n = snd.size();

	// The floor: the transforms the analysis performs, one after another
	int *sizes = NULL, count = anal_transform_sizes(n, SR, h, FMAX / SR, PPS / SR, FMIN / SR, BPO, MIN_BPO, TRANSITION_PPS, 2.f, 0, &sizes);
	int max_size = 0;
	for (int i = 0; i < count; i++)
		max_size = std::max(max_size, sizes[i]);
	std::vector<float> buf(max_size);
	for (int i = 0; i < count; i++)	// plans made outside the timing
		fftf(buf.data(), buf.data(), sizes[i], i == 0 ? 0 : 1);

	double t_op = 0., t_floor = 0., t_cpu = 0.;
	for (auto _ : state) {
		int w;
		double c0 = process_cpu_s(), t0 = bench_now_s();
		float **im = anal_threaded(snd.data(), n, SR, &w, h, 0, FMAX / SR, PPS / SR, FMIN / SR, BPO, MIN_BPO, TRANSITION_PPS, 2.f, 0, threads);
		double t1 = bench_now_s();
		t_cpu += process_cpu_s() - c0;
		benchmark::DoNotOptimize(im[h / 2][w / 2]);
		free_2d((void **) im, 1);

		// Each transform on fresh data: transforms in place one after another
		// drift into denormals, which would make the floor slow
		double floor_time = 0.;
		for (int i = 0; i < count; i++) {
			memcpy(buf.data(), snd.data(), std::min(sizes[i], n) * sizeof(float));
			if (sizes[i] > n)	// zero-padded, as the analysis pads the sound
				memset(&buf[n], 0, (sizes[i] - n) * sizeof(float));
			double a = bench_now_s();
			fftf(buf.data(), buf.data(), sizes[i], i == 0 ? 0 : 1);
			floor_time += bench_now_s() - a;
		}
		t_op += t1 - t0;
		t_floor += floor_time;
		state.SetIterationTime(t1 - t0);
	}
	double it = state.iterations();
	state.counters["rows"] = h;
	state.counters["transforms"] = count;
	state.counters["op_ms"] = t_op / it * 1e3;
	state.counters["floor_ms"] = t_floor / it * 1e3;
	state.counters["ratio"] = t_op / t_floor;
	// The analysis starts a thread per processor online, but only as many as
	// the process has cores can run at once, and the floor shares out among those
	int used = threads > 0 ? threads : (int) sysconf(_SC_NPROCESSORS_ONLN);
	int cores = parallel_thread_count(), parallel = std::min(used, cores);
	state.counters["threads"] = used;
	state.counters["cores"] = cores;
	state.counters["cpu_ms"] = t_cpu / it * 1e3;
	if (threads == 1) {
		single_thread_s = t_op / it;
		single_thread_cpu_s = t_cpu / it;
	} else {
		state.counters["ratio_per_thread"] = t_op / (t_floor / parallel);
		if (single_thread_s > 0.) {
			state.counters["speedup"] = single_thread_s / (t_op / it);
			state.counters["cpu_over_one_thread"] = t_cpu / it / single_thread_cpu_s;
		}
	}
	free(sizes);
}
// range: threads for the rows (1 = the calling thread only, 0 = one per processor)
BENCHMARK(BM_anal_180s_noise)->Arg(1)->Arg(0)->Iterations(2)->UseManualTime()->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
