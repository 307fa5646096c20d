// Reading a 10-minute 16-bit stereo WAV from memory beside memcpy of the same
// bytes into a fresh block of the result's size, with 4 KB pages and with the
// huge-page hint the reader's own block takes ("ratio_to_hugepage_memcpy" is
// the reader's time over the second, measured in the same benchmark); from a
// file (in the page cache) beside the least work reading it must do (the
// file's bytes read in the reader's slices into one small block, and the
// result's size written into a fresh block got as the reader gets its own);
// the cold first read of a fresh process, the median and spread of several
// forked children each reading the file once (the figure a user opening one
// file sees), beside the same floor in children alike; and
// resampling 60 s from 48 kHz to 44.1 kHz beside the two bare FFTs of those sizes.
#include "app/io/sound_files.h"
#include "app/io/document_io.h"
#include "app/fftf.h"
#include "bench/bench_clock.h"
#include "bench/read_floor.h"

#include <benchmark/benchmark.h>
#include <algorithm>
#include <cstdio>
#include <sys/wait.h>
#include <sys/mman.h>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <cstring>
#include <vector>

static std::vector<uint8> make_wav_10min()
{
	const uint32 frames = 44100 * 600, bytes = frames * 4;
	std::vector<uint8> v(44 + (size_t) bytes);
	const uint8 head[44] = { 'R','I','F','F', 0,0,0,0, 'W','A','V','E','f','m','t',' ', 16,0,0,0, 1,0, 2,0,
		0x44,0xAC,0,0, 0x10,0xB1,0x02,0, 4,0, 16,0, 'd','a','t','a' };
	memcpy(v.data(), head, 44);
	for (int i = 0; i < 4; i++)
		v[40 + i] = bytes >> (8 * i);
	for (size_t i = 44; i < v.size(); i++)
		v[i] = (uint8) (i * 2654435761u >> 13);
	return v;
}

// The floor of the memory reader: both halves of a result-sized fresh block
// filled by memcpy, the block given the same huge-page hint as the reader's
static double hugepage_memcpy_s(const std::vector<uint8> &f)
{
	const size_t huge = (size_t) 2 << 20;
	double t0 = bench_now_s();
	uint8 *d = (uint8 *) malloc(f.size() * 2);
	uintptr_t from = ((uintptr_t) d + huge - 1) & ~(uintptr_t) (huge - 1);
	uintptr_t to = ((uintptr_t) d + f.size() * 2) & ~(uintptr_t) (huge - 1);
	madvise((void *) from, to - from, MADV_HUGEPAGE);
	memcpy(d, f.data(), f.size());
	memcpy(d + f.size(), f.data(), f.size());
	benchmark::DoNotOptimize(d);
	free(d);
	return bench_now_s() - t0;
}

static void BM_read_wav(benchmark::State &st)
{
	static std::vector<uint8> f = make_wav_10min();
	double t_op = 0., t_floor = 0.;
	int it = 0;
	for (auto _ : st)
	{
		// Whichever runs second finds the huge pages the first just gave
		// back, and the first may wait for the kernel to assemble them: so
		// the two take turns at going first
		if (it++ % 2)
			t_floor += hugepage_memcpy_s(f);
		size_t n;
		int ch, rate;
		double t0 = bench_now_s();
		float *s = load_sound_wav_mem(f.data(), f.size(), &n, &ch, &rate);
		benchmark::DoNotOptimize(s);
		free(s);
		t_op += bench_now_s() - t0;
		if (it % 2)
			t_floor += hugepage_memcpy_s(f);
	}
	st.SetBytesProcessed(st.iterations() * (int64_t) f.size());
	st.counters["hugepage_memcpy_ms"] = t_floor / st.iterations() * 1e3;
	st.counters["ratio_to_hugepage_memcpy"] = t_op / t_floor;
}
BENCHMARK(BM_read_wav)->Iterations(6)->Unit(benchmark::kMillisecond);

static void BM_read_wav_floor_memcpy(benchmark::State &st)
{
	static std::vector<uint8> f = make_wav_10min();
	for (auto _ : st)
	{
		// the reader's output is twice the input, so copy into a fresh block of that size
		uint8 *d = (uint8 *) malloc(f.size() * 2);
		memcpy(d, f.data(), f.size());
		memcpy(d + f.size(), f.data(), f.size());
		benchmark::DoNotOptimize(d);
		free(d);
	}
	st.SetBytesProcessed(st.iterations() * (int64_t) f.size());
}
BENCHMARK(BM_read_wav_floor_memcpy)->Unit(benchmark::kMillisecond);

// The 10-minute file on disk once, removed at exit
static const char *wav_10min_path()
{
	static std::string path;
	if (path.empty())
	{
		path = "/tmp/bench_sound_files_" + std::to_string(getpid()) + ".wav";
		std::vector<uint8> v = make_wav_10min();
		FILE *f = fopen(path.c_str(), "wb");
		if (f)
		{
			fwrite(v.data(), 1, v.size(), f);
			fclose(f);
		}
		atexit([] { remove(path.c_str()); });
	}
	return path.c_str();
}

static void BM_read_wav_file(benchmark::State &st)
{
	const char *path = wav_10min_path();
	size_t bytes = 0;
	for (auto _ : st)
	{
		size_t n;
		int ch, rate;
		float *s = load_sound_wav_file(path, &n, &ch, &rate);
		benchmark::DoNotOptimize(s);
		bytes = n * ch * 2 + 44;
		free(s);
	}
	st.SetBytesProcessed(st.iterations() * (int64_t) bytes);
}
BENCHMARK(BM_read_wav_file)->Unit(benchmark::kMillisecond);

// The least work reading the file must do (read_floor.h)
static void BM_read_wav_file_floor(benchmark::State &st)
{
	const char *path = wav_10min_path();
	size_t bytes = 0;
	for (auto _ : st)
		bytes = read_file_floor(path);
	st.SetBytesProcessed(st.iterations() * (int64_t) bytes);
}
BENCHMARK(BM_read_wav_file_floor)->Unit(benchmark::kMillisecond);

// The same copy into a block that asks for huge pages, as the reader's own
// result block does: what is left of the floor once first touches are cheap
static void BM_read_wav_floor_memcpy_hugepages(benchmark::State &st)
{
	static std::vector<uint8> f = make_wav_10min();
	const size_t huge = (size_t) 2 << 20;
	for (auto _ : st)
	{
		uint8 *d = (uint8 *) malloc(f.size() * 2);
		uintptr_t from = ((uintptr_t) d + huge - 1) & ~(uintptr_t) (huge - 1);
		uintptr_t to = ((uintptr_t) d + f.size() * 2) & ~(uintptr_t) (huge - 1);
		madvise((void *) from, to - from, MADV_HUGEPAGE);
		memcpy(d, f.data(), f.size());
		memcpy(d + f.size(), f.data(), f.size());
		benchmark::DoNotOptimize(d);
		free(d);
	}
	st.SetBytesProcessed(st.iterations() * (int64_t) f.size());
}
BENCHMARK(BM_read_wav_floor_memcpy_hugepages)->Unit(benchmark::kMillisecond);

// Seconds of one call of what in a forked child: a fresh process, whose first
// touches of every page are its own. -1 when the child couldn't be run.
template <typename F>
static double in_fresh_process(F what)
{
	int fd[2];
	if (pipe(fd) != 0)
		return -1.;
	pid_t pid = fork();
	if (pid == 0)
	{
		close(fd[0]);
		double t0 = bench_now_s();
		what();
		double t = bench_now_s() - t0;
		ssize_t w = write(fd[1], &t, sizeof t);
		_exit(w == (ssize_t) sizeof t ? 0 : 1);
	}
	close(fd[1]);
	double t = -1.;
	if (pid < 0 || read(fd[0], &t, sizeof t) != (ssize_t) sizeof t)
		t = -1.;
	close(fd[0]);
	if (pid > 0)
		waitpid(pid, NULL, 0);
	return t;
}

// The cold first read: each iteration forks children that read the whole file
// once; reported are the median, the fastest and the slowest, and the median
// of the floor (read_file_floor) run in children alike
static void BM_read_wav_file_cold(benchmark::State &st)
{
	const char *path = wav_10min_path();
	const int children = 9;
	std::vector<double> op, fl;
	for (auto _ : st)
		for (int i = 0; i < children; i++)
		{
			op.push_back(in_fresh_process([&] {
				size_t n;
				int ch, rate;
				free(load_sound_wav_file(path, &n, &ch, &rate));
			}));
			fl.push_back(in_fresh_process([&] { read_file_floor(path); }));
		}
	std::sort(op.begin(), op.end());
	std::sort(fl.begin(), fl.end());
	st.counters["median_ms"] = op[op.size() / 2] * 1e3;
	st.counters["fastest_ms"] = op.front() * 1e3;
	st.counters["slowest_ms"] = op.back() * 1e3;
	st.counters["floor_median_ms"] = fl[fl.size() / 2] * 1e3;
	st.counters["ratio_median"] = op[op.size() / 2] / fl[fl.size() / 2];
}
BENCHMARK(BM_read_wav_file_cold)->Iterations(1)->Unit(benchmark::kMillisecond);

static void BM_resample_60s(benchmark::State &st)
{
	const size_t len = 48000 * 60;
	std::vector<float> src(len);
	for (size_t i = 0; i < len; i++)
		src[i] = (float) ((i * 2654435761u >> 7) & 0xFFFF) / 65536.f - 0.5f;
	for (auto _ : st)
	{
		// the input the resampler takes over is made outside the timing
		st.PauseTiming();
		float *s = (float *) malloc(len * sizeof(float));
		memcpy(s, src.data(), len * sizeof(float));
		st.ResumeTiming();
		size_t n = len;
		s = resample_fft(s, &n, 48000, 44100);
		benchmark::DoNotOptimize(s);
		free(s);
	}
}
BENCHMARK(BM_resample_60s)->Unit(benchmark::kMillisecond);

static void BM_resample_floor_two_ffts(benchmark::State &st)
{
	std::vector<float> a(48000 * 60, 0.25f), b(44100 * 60, 0.f);
	for (auto _ : st)
	{
		fftf(a.data(), a.data(), a.size(), 0);
		fftf(b.data(), b.data(), b.size(), 1);
		benchmark::DoNotOptimize(a.data());
		benchmark::DoNotOptimize(b.data());
	}
}
BENCHMARK(BM_resample_floor_two_ffts)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
