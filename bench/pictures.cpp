// Picture files: reading and writing a 4096 x 4096 grey float TIFF beside a raw
// read and write of the same bytes (the floor), and TIFF LZW decoding
// throughput beside memcpy of the decoded bytes, and building the tiled
// mipmaps of a 2048 x 2048 picture beside a memcpy of its pixels (the copy
// into level 0 that every builder makes). Ratios are printed as counters.
#include <benchmark/benchmark.h>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>
#include "support/picture_files/tiff.h"
#include "support/fileio/open.h"
#include "support/fileio/file_management.h"
#include "support/graphics/mipmap.h"
#include "support/graphics/sqrgb.h"

static const xyi_t DIM = xyi(4096, 4096);

static const std::vector<float> &picture()
{
	static std::vector<float> p;
	if (p.empty())
	{
		p.resize((size_t) DIM.x * DIM.y);
		for (size_t i = 0; i < p.size(); i++)
			p[i] = std::sin(i * 0.001f) * 0.5f + 0.5f;
	}
	return p;
}

static std::string path(const char *name) { return std::string("/tmp/miravolantex_bench_") + name; }

static void BM_tiff_write(benchmark::State &st)
{
	const std::vector<float> &p = picture();
	for (auto _ : st)
		benchmark::DoNotOptimize(save_image_tiff(path("w.tif").c_str(), p.data(), DIM, 1, 1, 32));
	st.SetBytesProcessed(st.iterations() * p.size() * 4);
}

static void BM_raw_write(benchmark::State &st)
{
	const std::vector<float> &p = picture();
	for (auto _ : st)
	{
		// The same safe save: temporary file, write, rename
		char *tmp;
		FILE *f = save_file_open(path("w.raw").c_str(), "wb", &tmp);
		benchmark::DoNotOptimize(save_file_close(f, path("w.raw").c_str(), tmp, fwrite(p.data(), 4, p.size(), f) == p.size()));
	}
	st.SetBytesProcessed(st.iterations() * p.size() * 4);
}

static void BM_tiff_read(benchmark::State &st)
{
	save_image_tiff(path("r.tif").c_str(), picture().data(), DIM, 1, 1, 32);
	for (auto _ : st)
	{
		xyi_t dim;
		int ch = 1;
		float *p = load_tiff_file(path("r.tif").c_str(), &dim, &ch);
		benchmark::DoNotOptimize(p);
		free(p);
	}
	st.SetBytesProcessed(st.iterations() * picture().size() * 4);
}

static void BM_raw_read(benchmark::State &st)
{
	save_image_tiff(path("r.tif").c_str(), picture().data(), DIM, 1, 1, 32);
	for (auto _ : st)
	{
		size_t size;
		void *p = load_raw_file(path("r.tif").c_str(), &size);
		benchmark::DoNotOptimize(p);
		free(p);
	}
	st.SetBytesProcessed(st.iterations() * picture().size() * 4);
}

// A TIFF LZW encoder (codes MSB first, a clear code before the table would
// need 13 bits) to make the decoder's input
static std::vector<uint8> lzw_encode(const std::vector<uint8> &in)
{
	std::vector<uint8> out;
	uint64 acc = 0;
	int nacc = 0, width = 9, next = 258;
	auto put = [&](int code) {
		acc = acc << width | code;
		nacc += width;
		while (nacc >= 8)
		{
			out.push_back(acc >> (nacc - 8));
			nacc -= 8;
		}
	};
	std::unordered_map<uint32, int> dict;
	put(256);
	int cur = in[0];
	for (size_t i = 1; i < in.size(); i++)
	{
		uint32 key = (uint32) cur << 8 | in[i];
		auto it = dict.find(key);
		if (it != dict.end())
		{
			cur = it->second;
			continue;
		}
		put(cur);
		dict[key] = next++;
		// The decoder makes each entry one code later than the encoder, so it widens
		// after entry 2^width - 2 while the encoder widens after 2^width - 1
		if (next >= (1 << width) && width < 12)
			width++;
		if (next >= 4094)
		{
			put(256);
			dict.clear();
			next = 258;
			width = 9;
		}
		cur = in[i];
	}
	put(cur);
	put(257);
	if (nacc)
		out.push_back(acc << (8 - nacc));
	return out;
}

struct lzw_case_t { std::vector<uint8> plain, coded; };

static const lzw_case_t &lzw_case()
{
	static lzw_case_t c;
	if (c.plain.empty())
	{
		c.plain.resize(16 << 20);
		uint32 r = 1;
		for (size_t i = 0; i < c.plain.size(); i++)
		{
			r = r * 1103515245u + 12345u;
			c.plain[i] = (uint8) ((i % 4096) / 64 + ((r >> 28) & 3));	// a noisy gradient
		}
		c.coded = lzw_encode(c.plain);
		buffer_t check = {};
		tiff_lzw_decode(c.coded.data(), c.coded.size(), &check, c.plain.size());
		if (check.len != c.plain.size() || memcmp(check.buf, c.plain.data(), check.len) != 0)
			fprintf(stderr, "LZW round trip failed (%zu bytes)\n", check.len);
		free_buf(&check);
	}
	return c;
}

static void BM_lzw_decode(benchmark::State &st)
{
	const lzw_case_t &c = lzw_case();
	// The strip is decoded into room made once, as the reader makes it
	buffer_t out = {};
	buf_alloc_enough(&out, c.plain.size() + 1);
	for (auto _ : st)
	{
		out.len = 0;
		tiff_lzw_decode(c.coded.data(), c.coded.size(), &out, c.plain.size());
		benchmark::DoNotOptimize(out.buf);
	}
	st.SetBytesProcessed(st.iterations() * c.plain.size());
	free_buf(&out);
	st.counters["compressed_ratio"] = (double) c.coded.size() / c.plain.size();
}

static void BM_lzw_floor_memcpy(benchmark::State &st)
{
	const lzw_case_t &c = lzw_case();
	std::vector<uint8> out(c.plain.size());
	for (auto _ : st)
	{
		memcpy(out.data(), c.plain.data(), out.size());
		benchmark::DoNotOptimize(out.data());
	}
	st.SetBytesProcessed(st.iterations() * out.size());
}

static raster_t mipmap_source(int mode)
{
	xyi_t dim = xyi(2048, 2048);
	raster_t r = make_raster(NULL, dim, xyi(0, 0), mode);
	for (size_t i = 0; i < (size_t) dim.x * dim.y; i++)
	{
		float v = std::sin(i * 0.001f) * 0.5f + 0.5f;
		frgb_t f = {v, v * 0.5f, 1.f - v, 1.f};
		if (r.f)	r.f[i] = f;
		if (r.srgb)	r.srgb[i] = frgb_to_srgb(f);
		if (r.sq)	r.sq[i] = frgb_to_sqrgb(f);
	}
	return r;
}

// arg 0: the builder (0 plain, 1 backwards), arg 1: the raster mode
static void BM_mipmap_build(benchmark::State &st)
{
	int mode = st.range(1);
	raster_t r = mipmap_source(mode);
	size_t bytes = (size_t) r.dim.x * r.dim.y * get_raster_mode_elem_size(mode);
	auto start = std::chrono::steady_clock::now();
	for (auto _ : st)
	{
		mipmap_t m = st.range(0) ? raster_to_tiled_mipmaps_fast_backwards(r, xyi(512, 512), xyi(4, 4), mode)
			: raster_to_tiled_mipmaps_fast(r, xyi(512, 512), xyi(4, 4), mode);
		benchmark::DoNotOptimize(m.lvl);
		free_mipmap(&m);
	}
	double build = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / st.iterations();
	st.SetBytesProcessed(st.iterations() * bytes);

	// The floor: memcpy of the pixels into a block already in memory
	void *d = malloc(bytes);
	memset(d, 1, bytes);
	double t0 = 0.;
	int n = 0;
	for (; n < 5; n++)
	{
		auto a = std::chrono::steady_clock::now();
		memcpy(d, get_raster_buffer_for_mode(mode, r), bytes);
		benchmark::DoNotOptimize(d);
		benchmark::ClobberMemory();
		t0 += std::chrono::duration<double>(std::chrono::steady_clock::now() - a).count();
	}
	free(d);

	// and into a fresh block, whose pages the system has to supply as the
	// builders' blocks (a large block is new memory every time)
	double t1 = 0.;
	for (int i = 0; i < n; i++)
	{
		auto a = std::chrono::steady_clock::now();
		void *f = malloc(bytes);
		memcpy(f, get_raster_buffer_for_mode(mode, r), bytes);
		benchmark::DoNotOptimize(f);
		free(f);
		t1 += std::chrono::duration<double>(std::chrono::steady_clock::now() - a).count();
	}
	st.counters["memcpy_ms"] = t0 / n * 1e3;
	st.counters["fresh_memcpy_ms"] = t1 / n * 1e3;
	st.counters["ratio_to_fresh_memcpy"] = build / (t1 / n);
	st.counters["ratio_to_memcpy"] = build / (t0 / n);
	free_raster(&r);
}

BENCHMARK(BM_tiff_write)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_raw_write)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_tiff_read)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_raw_read)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_lzw_decode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_lzw_floor_memcpy)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_mipmap_build)->Unit(benchmark::kMillisecond)->ArgNames({"backwards", "mode"})
	->Args({0, IMAGE_USE_FRGB})->Args({1, IMAGE_USE_FRGB})->Args({0, IMAGE_USE_SQRGB})->Args({1, IMAGE_USE_SQRGB})->Args({1, IMAGE_USE_SRGB});
BENCHMARK_MAIN();
