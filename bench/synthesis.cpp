// Block synthesis beside its floors, in the same run:
// - one noise block of 571 rows, block_w 400, block_len 177147 (100 px/s at
//   44.1 kHz) against the transforms it performs (each row's forward transform
//   and the block's inverse one);
// - one lossless block of the same size against its transforms (the padded
//   block forward and back, two per row);
// - a 60 s document of noise synthesis on all workers: the real-time factor
//   (seconds of sound per second of wall time), and the wall time against one
//   block's time times the blocks per worker that can run at once: a worker
//   per processor online is started, but no more of them run at once than
//   the process has cores ("cores", four under taskset -c 4-7).
// On a shared machine only the ratios mean anything.
#include <benchmark/benchmark.h>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>
#include "app/fftf.h"
#include "support/platform/platform_linux.h"
#include "app/sound/sound_blocks.h"
#include "app/sound/synth_threads.h"
#include "app/spectral/lossless_synthesis.h"
#include "app/spectral/noise_synthesis.h"
#include "app/spectral/freq_axis.h"
#include "support/general/parallel_rows.h"
#include "support/math/dsp.h"
#include "support/memory/alloc.h"
#include "bench/bench_clock.h"

namespace {

const int SR = 44100, H = 571, BLOCK_W = 400;
const float FMIN = 27.5f, FMAX = 20000.f, PPS = 100.f;

std::vector<float> noise(size_t n, float lo = 0.f)
{
	std::vector<float> v(n);
	unsigned r = 12345;
	for (auto &x : v)
	{
		r = r * 1664525u + 1013904223u;
		float u = (r >> 8) * (1.f / 16777216.f);
		x = lo == 0.f ? 2.f * u - 1.f : lo + u;
	}
	return v;
}

// time of the transforms of the given sizes, each once on a scratch buffer
// refilled with fresh noise (untimed) before it: transforms run one after
// another in place on the same buffer grow and shrink it into denormals,
// whose arithmetic made the floor several times slower than a real transform
double transforms_time(const std::vector<int> &sizes, std::vector<float> &scratch, const std::vector<float> &fresh, int mode)
{
	double t = 0.;
	for (int n : sizes)
	{
		memcpy(scratch.data(), fresh.data(), (size_t) n * sizeof(float));
		double t0 = bench_now_s();
		fftf(scratch.data(), scratch.data(), n, mode);
		t += bench_now_s() - t0;
		benchmark::DoNotOptimize(scratch[0]);
	}
	return t;
}

void BM_noise_block(benchmark::State &state)
{
	int bl;
	band_noise_t *bn = init_noise_array(BLOCK_W, H, &bl, SR, FMIN, PPS, FMAX, 2.f);
	std::vector<float> image = noise((size_t) H * BLOCK_W, 0.1f);
	std::vector<int> rows;
	int max_m = bl;
	for (int r = 0; r < H; r++)
		if (bn->hi[r] > bn->lo[r])
		{
			rows.push_back(bn->len[r]);
			max_m = std::max(max_m, bn->len[r]);
		}
	std::vector<float> scratch(max_m), fresh = noise(max_m);
	free(synt_noise(image.data(), BLOCK_W, H, bl, SR, bn, PPS, NULL, 100));	// plans made outside the timing
	double t_op = 0., t_floor = 0.;
	for (auto _ : state)
	{
		double t0 = bench_now_s();
		float *out = synt_noise(image.data(), BLOCK_W, H, bl, SR, bn, PPS, NULL, 100);
		t_op += bench_now_s() - t0;
		benchmark::DoNotOptimize(out[0]);
		free(out);
		t_floor += transforms_time(rows, scratch, fresh, 0) + transforms_time({bl}, scratch, fresh, 1);
	}
	state.counters["ms_per_block"] = 1e3 * t_op / state.iterations();
	state.counters["floor_ms"] = 1e3 * t_floor / state.iterations();
	state.counters["ratio_to_ffts"] = t_op / t_floor;
	free_noise_array(&bn);
}
BENCHMARK(BM_noise_block)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

void BM_lossless_block(benchmark::State &state)
{
	int bl;
	init_block_len(BLOCK_W, &bl, SR, PPS);
	std::vector<float> src = noise(bl);
	std::vector<float> mask((size_t) H * BLOCK_W, 1.f);
	float r = lossless_row_density(H, FMIN, FMAX, 2.f, SR);
	int N = lossless_transform_size(bl, SR, r, FMIN, 2.f, H);
	int len, n;
	free(filter_mask_filter(src.data(), bl, mask.data(), BLOCK_W, bl, SR, r, PPS / SR, FMIN, 2.f, &len, H, 0, 6, NULL, &n));
	// the floor: the padded block's two transforms plus two of each row's
	// size, with the sizes picked by the filter's rule restated here
	std::vector<int> sizes;
	{
		freq_axis_t ax = make_freq_axis(2., (double) FMIN / SR, (double) FMIN / SR * pow(2., (H - 1) / (double) r));
		int D = (int) nearbyint(BLOCK_W * 2.3333333), S = (int) nearbyint((double) PPS / SR * N), carried = 0;
		for (int i = 0; i < H; i++)
		{
			double u = 1. / (H - 1);
			int B = (int) nearbyint(freq_axis_pos(&ax, (i - 3) * u) * N), C = (int) nearbyint(freq_axis_pos(&ax, (i + 3) * u) * N);
			int lo = std::max(B, 1), hi = std::min(C, N / 2);
			long long Hh = 4LL * D + 2LL * (hi - lo) + 1;
			int m = Hh <= S ? S : Hh > carried ? next_fast_fft_size((int) Hh) : carried;
			carried = m;
			if (hi > lo)
				sizes.push_back(m);
		}
	}
	int max_m = N;
	for (int m : sizes)
		max_m = std::max(max_m, m);
	std::vector<float> scratch(max_m), fresh = noise(max_m);
	double t_op = 0., t_floor = 0.;
	for (auto _ : state)
	{
		double t0 = bench_now_s();
		float *out = filter_mask_filter(src.data(), bl, mask.data(), BLOCK_W, bl, SR, r, PPS / SR, FMIN, 2.f, &len, H, 0, 6, NULL, &n);
		t_op += bench_now_s() - t0;
		benchmark::DoNotOptimize(out[0]);
		free(out);
		t_floor += transforms_time({N}, scratch, fresh, 0) + transforms_time({N}, scratch, fresh, 1)
			+ transforms_time(sizes, scratch, fresh, 1) + transforms_time(sizes, scratch, fresh, 0);
	}
	state.counters["ms_per_block"] = 1e3 * t_op / state.iterations();
	state.counters["floor_ms"] = 1e3 * t_floor / state.iterations();
	state.counters["ratio_to_ffts"] = t_op / t_floor;
	state.counters["N"] = N;
}
BENCHMARK(BM_lossless_block)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// A 60 s document of 6000 x 571 rendered by the workers on every core
void BM_document_60s(benchmark::State &state)
{
	core_count();
	image_state_t img{};
	sound_state_t s{};
	ks_mutex_init(&img.image_mutex);
	ks_mutex_init(&s.claim_mutex);
	ks_mutex_init(&s.stream_mutex);
	s.img = &img;
	img.w = 6000;
	img.h = H;
	img.composite = calloc_2d_contig_t(float, H, img.w);
	std::vector<float> v = noise((size_t) H * img.w, 0.f);
	for (int y = 0; y < H; y++)
		for (int x = 0; x < img.w; x++)
			img.composite[y][x] = fabsf(v[(size_t) y * img.w + x]);
	s.fmin = FMIN;
	s.fmax = FMAX;
	s.pps = PPS;
	s.logbase = 2.f;
	s.length = (int) nearbyintf(img.w * SR / PPS);
	resize_sound(&s, NULL, s.length);
	set_block_geometry(&s, img.w, H, 0);
	s.band_noise = init_noise_array(s.block_w, H, &s.block_len, SR, s.fmin, s.pps, s.fmax, s.logbase);

	// one block on this thread, for the ideal parallel time
	std::vector<float> blk((size_t) H * s.block_w);
	image_block(img.composite, blk.data(), H, img.w, s.block_w, 3);
	free(synt_noise(blk.data(), s.block_w, H, s.block_len, SR, s.band_noise, s.pps, NULL, 100));
	double t0 = bench_now_s();
	free(synt_noise(blk.data(), s.block_w, H, s.block_len, SR, s.band_noise, s.pps, NULL, 100));
	double t_block = bench_now_s() - t0;

	double t_wall = 0.;
	for (auto _ : state)
	{
		clear_synth_blocks(&s);
		double t1 = bench_now_s();
		start_sound_threads(&s, 0, 0);
		join_sound_threads(&s);
		t_wall += bench_now_s() - t1;
	}
	double wall = t_wall / state.iterations();
	int cores = parallel_thread_count(), parallel = std::max(1, std::min(s.worker_count, cores));
	int per_worker = (s.block_count + parallel - 1) / parallel;
	state.counters["workers"] = s.worker_count;
	state.counters["cores"] = cores;
	state.counters["blocks"] = s.block_count;
	state.counters["wall_s"] = wall;
	state.counters["realtime_factor"] = 60. / wall;
	state.counters["ratio_to_ideal"] = wall / (t_block * per_worker);
	free_synth_state(&s);
	free_sound_blocks(&s);
	free_2d((void **) img.composite, 1);
}
BENCHMARK(BM_document_60s)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

}

BENCHMARK_MAIN();
