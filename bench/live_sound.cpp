// Live synthesis: the audio callback on 1024 frames at 571, 2000 and 4000 rows
// and 44.1 and 96 kHz, with a noise bank of its real length (two seconds), beside
// a memcpy of as many bytes as one buffer reads from the bank. "period_frac" is
// the callback's share of the buffer period; the bytes rate is the bank read.
// Building the bank for 571 rows at 44.1 kHz on every core, in wall time,
// beside its ideal: the one inverse transform of the bank's length that each
// row costs, timed on fresh data on one core in the same run, times the rows
// divided over the workers ("ratio_to_ideal" = build time / ideal). Cores
// running at once give less than that (shared caches and memory, and on a
// virtual machine shared host cores), so "together_ms" times the same
// transforms run by as many threads at once, and "ratio_to_together" = build
// time / together. Neither leaves room for the first touch of the fresh bank
// (hundreds of megabytes the kernel zeroes page by page), so "touch_ms" times
// that alone, a bank-sized block on huge pages written by as many threads,
// and "ratio_to_ideal_and_touch" = build time / (ideal + touch). The first
// build of a process also plans its transforms (about 9 ms) and takes memory
// the process never had: "first_build_ms", left out of the builds compared
// with the floors.
#include <benchmark/benchmark.h>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <sys/mman.h>
#include <thread>
#include <vector>
#include "app/sound/audio_device.h"
#include "app/fftf.h"
#include "app/sound/sound_flags.h"
#include "support/platform/platform_linux.h"
#include "app/sound/live_synthesis.h"
#include "app/sound/noise_bank.h"
#include "app/spectral/bmsq_kernel.h"
#include "bench/live_scene.h"
#include "support/memory/alloc.h"

namespace {

struct LiveSetup {
	image_state_t img{};
	sound_state_t s{};
	LiveSetup(int rows, int rate)
	{
		audio_format_restore({rate, SOUND_BUFFERLEN});
		bmsq_lut();
		image_state_init(&img);
		ks_mutex_init(&s.stream_mutex);
		s.img = &img;
		s.gain = 1.f;
		s.pps = 100.f;
		s.norm = 1000.f;
		s.paused = 0;
		live_scene(&s, &img, rows);	// at rate, set above
		live_synth_reset();
		synthesis_set_live(1);
		sound_flags.loop_on = 1;
	}
	~LiveSetup()
	{
		synthesis_set_live(0);
		sound_flags.loop_on = 0;
		noise_bank_publish(&s, NULL, 0, 0, NULL);
		free_image(&img, 1);
		free(img.layers);
	}
};

void BM_live_callback_1024(benchmark::State &st)
{
	int rows = (int) st.range(0), rate = (int) st.range(1);
	LiveSetup L(rows, rate);
	std::vector<float> buf(2048);
	for (auto _ : st)
	{
		audio_callback(&L.s, buf.data(), (int) (buf.size() * sizeof(float)));
		benchmark::DoNotOptimize(buf.data());
	}
	st.SetBytesProcessed((int64_t) st.iterations() * 1024 * rows * (int64_t) sizeof(float));
	st.counters["period_frac"] = benchmark::Counter(1024. / rate, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_live_callback_1024)->ArgsProduct({{571, 2000, 4000}, {44100, 96000}})->Unit(benchmark::kMicrosecond);

// The floor: copying one buffer's worth of bank bytes, moving through a bank-sized source
void BM_memcpy_bank_read(benchmark::State &st)
{
	int rows = (int) st.range(0), rate = (int) st.range(1);
	size_t len = (size_t) noise_bank_length(LIVE_BLOCK_W, rate, LIVE_PPS), chunk = (size_t) 1024 * rows;
	size_t total = len * rows;
	float *src = (float *) malloc(total * sizeof(float)), *dst = (float *) malloc(chunk * sizeof(float));
	memset(src, 1, total * sizeof(float));
	size_t at = 0;
	for (auto _ : st)
	{
		if (at + chunk > total)
			at = 0;
		memcpy(dst, src + at, chunk * sizeof(float));
		benchmark::DoNotOptimize(dst);
		at += chunk;
	}
	st.SetBytesProcessed((int64_t) st.iterations() * (int64_t) (chunk * sizeof(float)));
	free(src);
	free(dst);
}
BENCHMARK(BM_memcpy_bank_read)->ArgsProduct({{571, 2000, 4000}, {44100, 96000}})->Unit(benchmark::kMicrosecond);

// Seconds of one inverse transform of len, each run on fresh data (in place
// transforms in a row drift into denormals), the mean of reps
double inverse_transform_s(int len, int reps)
{
	std::vector<float> fresh((size_t) len), buf((size_t) len);
	unsigned r = 777;
	for (float &v : fresh)
	{
		r = r * 1664525u + 1013904223u;
		v = (r >> 8) * (1.f / 8388608.f) - 1.f;
	}
	fftf(buf.data(), buf.data(), len, 1);	// the plan, outside the timing
	double t = 0.;
	for (int i = 0; i < reps; i++)
	{
		memcpy(buf.data(), fresh.data(), (size_t) len * sizeof(float));
		auto t0 = std::chrono::steady_clock::now();
		fftf(buf.data(), buf.data(), len, 1);
		t += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
		benchmark::DoNotOptimize(buf.data());
	}
	return t / reps;
}

// Seconds of rows inverse transforms of len shared by workers threads that
// run them at once, each on fresh data in its own buffer: what the cores give
// together, which is less than workers times one core alone when they share
// caches, memory or the host's cores
double parallel_transforms_s(int len, int rows, int workers)
{
	std::vector<float> fresh((size_t) len);
	unsigned r = 777;
	for (float &v : fresh)
	{
		r = r * 1664525u + 1013904223u;
		v = (r >> 8) * (1.f / 8388608.f) - 1.f;
	}
	std::vector<std::vector<float>> buf((size_t) workers, std::vector<float>((size_t) len));
	fftf(buf[0].data(), buf[0].data(), len, 1);	// the plan, outside the timing
	std::atomic<int> go{0};
	std::vector<std::thread> th;
	for (int k = 0; k < workers; k++)
		th.emplace_back([&, k] {
			while (go.load() == 0)
				;
			for (int i = rows * k / workers; i < rows * (k + 1) / workers; i++)
			{
				memcpy(buf[k].data(), fresh.data(), (size_t) len * sizeof(float));
				fftf(buf[k].data(), buf[k].data(), len, 1);
			}
		});
	auto t0 = std::chrono::steady_clock::now();
	go.store(1);
	for (auto &t : th)
		t.join();
	return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// Seconds to write a fresh block of count floats on huge pages from workers
// threads, each its own slice: the first touch every new bank pays
double fresh_touch_s(size_t count, int workers)
{
	const size_t huge = (size_t) 2 << 20;
	size_t bytes = (count * sizeof(float) + huge - 1) / huge * huge;
	auto t0 = std::chrono::steady_clock::now();
	void *p = NULL;
	if (posix_memalign(&p, huge, bytes) != 0)
		return 0.;
	madvise(p, bytes, MADV_HUGEPAGE);
	std::vector<std::thread> th;
	for (int k = 0; k < workers; k++)
		th.emplace_back([=] {
			size_t a = count * k / workers, b = count * (k + 1) / workers;
			float *f = (float *) p;
			for (size_t i = a; i < b; i++)
				f[i] = (float) (i & 255);
		});
	for (auto &t : th)
		t.join();
	benchmark::DoNotOptimize(p);
	free(p);
	return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void BM_build_bank_571_44k(benchmark::State &st)
{
	noise_bank_params_t p = {LIVE_BLOCK_W, 571, 44100, 27.5f, 14080.f, LIVE_PPS, 2.f, core_count()};
	// the first build of a process also plans the transforms and takes new
	// memory, which the floors leave out: timed apart
	double first = 0.;
	{
		float *bank, *rms;
		int len;
		auto t0 = std::chrono::steady_clock::now();
		noise_bank_build(&p, &bank, &rms, &len, NULL);
		first = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
		free(bank);
		free(rms);
	}
	double t_build = 0.;
	for (auto _ : st)
	{
		float *bank, *rms;
		int len;
		auto t0 = std::chrono::steady_clock::now();
		noise_bank_build(&p, &bank, &rms, &len, NULL);
		t_build += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
		free(bank);
		free(rms);
	}
	int len = noise_bank_length(LIVE_BLOCK_W, 44100, LIVE_PPS);
	double ideal = inverse_transform_s(len, 20) * p.h / p.workers;
	double touch = 0., together = 0.;
	for (int i = 0; i < 3; i++)
	{
		touch += fresh_touch_s((size_t) len * p.h, p.workers) / 3;
		together += parallel_transforms_s(len, p.h, p.workers) / 3;
	}
	st.counters["workers"] = p.workers;
	st.counters["first_build_ms"] = first * 1e3;
	st.counters["ideal_ms"] = ideal * 1e3;
	st.counters["ratio_to_ideal"] = t_build / st.iterations() / ideal;
	st.counters["touch_ms"] = touch * 1e3;
	st.counters["together_ms"] = together * 1e3;
	st.counters["ratio_to_together"] = t_build / st.iterations() / together;
	st.counters["ratio_to_ideal_and_touch"] = t_build / st.iterations() / (ideal + touch);
}
BENCHMARK(BM_build_bank_571_44k)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// The floor of the build: the one inverse transform of the bank's length that each row costs
void BM_fftf_inverse_bank_length(benchmark::State &st)
{
	int len = noise_bank_length(LIVE_BLOCK_W, 44100, LIVE_PPS);
	std::vector<float> buf((size_t) len, 0.f);
	for (int i = 0; i < len; i++)
		buf[i] = (float) (i % 7) - 3.f;
	for (auto _ : st)
	{
		fftf(buf.data(), buf.data(), len, 1);
		benchmark::DoNotOptimize(buf.data());
	}
	st.counters["rows_per_core"] = 571. / (core_count() < 1 ? 1 : core_count());
}
BENCHMARK(BM_fftf_inverse_bank_length)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
