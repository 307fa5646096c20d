// Reading a 10-minute 16-bit stereo WAV from memory beside memcpy of the same
// bytes, and from a file (in the page cache) beside reading the file into a
// fresh block of the result's size, and resampling 60 s from 48 kHz to 44.1 kHz beside the two bare FFTs
// of those sizes.
#include "app/io/sound_files.h"
#include "app/io/document_io.h"
#include "app/fftf.h"

#include <benchmark/benchmark.h>
#include <cstdio>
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

static void BM_read_wav(benchmark::State &st)
{
	static std::vector<uint8> f = make_wav_10min();
	for (auto _ : st)
	{
		size_t n;
		int ch, rate;
		float *s = load_sound_wav_mem(f.data(), f.size(), &n, &ch, &rate);
		benchmark::DoNotOptimize(s);
		free(s);
	}
	st.SetBytesProcessed(st.iterations() * (int64_t) f.size());
}
BENCHMARK(BM_read_wav)->Unit(benchmark::kMillisecond);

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

static void BM_read_wav_file_floor_fread(benchmark::State &st)
{
	const char *path = wav_10min_path();
	size_t bytes = 0;
	for (auto _ : st)
	{
		// the file's bytes into a fresh block as large as the result, no conversion
		FILE *f = fopen(path, "rb");
		fseek(f, 0, SEEK_END);
		bytes = ftell(f);
		rewind(f);
		uint8 *d = (uint8 *) malloc(bytes * 2);
		size_t got = fread(d, 1, bytes, f);
		memset(d + got, 0, bytes);
		fclose(f);
		benchmark::DoNotOptimize(d);
		free(d);
	}
	st.SetBytesProcessed(st.iterations() * (int64_t) bytes);
}
BENCHMARK(BM_read_wav_file_floor_fread)->Unit(benchmark::kMillisecond);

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
